/*
 * Runs the spectrum properties command on a small mono project, with lambdas standing in for its
 * dialogs. A test first installs its answers in the global hooks, then calls the command and reads
 * the outcome straight from the document. The return value tells a change (true) from a cancel or
 * an unchanged OK (false), and a change can be taken back with one undo. Hooks and undo cache are
 * global, so the fixture clears what it put there before its document goes away.
 */
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumPropsCommand.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <gtest/gtest.h>

namespace {

// Holds one project with the hooks bound to it. The lambdas capture this, so the destructor must
// empty the hooks, and the undo steps are filed under the address of doc, so they are dropped
// before doc dies. messages stands before scope because scope refers to it and has to be destroyed
// first.
struct PropsProject {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  CSpektrumSettings settings;
  ScriptedMessageService messages;
  ScopedMessageService scope{messages};
  int dialogs = 0, formatDialogs = 0;
  explicit PropsProject(int samples = 100) {
    modeltest::sizeProject(doc, samples, 1);
    // The unused second channel is left shorter than the project, so a switch to stereo has to
    // resize it from 10 to 100 samples.
    doc.m_pSpectrum[1]->setSampleCount(10);
    model.setDocument(&doc);
    model.resetState();
    spectrumPropsHooks() = {};
    spectrumPropsHooks().settings = [this] { return &settings; };
  }
  ~PropsProject() {
    spectrumPropsHooks() = {};
    docUndoCache().clearDoc(&doc);
  }
  // The dialog answers OK after edit changed the values it was given.
  void answer(std::function<void(CSpectrumPropsValues&)> edit) {
    // edit is captured by value because the hook outlives this call. A later answer replaces the
    // hook, while dialogs keeps counting.
    spectrumPropsHooks().properties = [this, edit](const CSpektrumDok&, CSpectrumPropsValues& v) {
      ++dialogs;
      edit(v);
      return true;
    };
  }
  // All cells point at the one note, so a test sees a transposition through the returned pointer.
  // The tone covers s0 to s0 + length - 1.
  CToneNote* addTone(int s0, int length, int pitch) {
    CToneNote* note = doc.toneTable()->addNote();
    note->midiPitch = static_cast<uint8_t>(pitch);
    std::vector<CTableTone> cells(static_cast<size_t>(length));
    for (CTableTone& c : cells) c.note = note;
    int first = -1;
    doc.toneTable()->insertTone(cells, s0, &first);
    return note;
  }
};

}  // namespace

TEST(SpectrumProps, OkWithoutChangeRecordsNothing) {
  PropsProject p;
  // A rate within the rounding and a pitch within a thousandth count as
  // unchanged.
  p.answer([](CSpectrumPropsValues& v) {
    v.sampleRate += 0.00005;
    v.stdPitch += 0.0005;
    // Transposing goes with a new pitch: 440.0005 still counts as 440, so these 3 semitones alone
    // make no change.
    v.transpose = 3;
  });
  EXPECT_FALSE(spectrumPropertiesCommand(p.model));
  EXPECT_EQ(p.dialogs, 1);
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  EXPECT_FALSE(p.doc.IsModified());
  EXPECT_EQ(p.doc.m_dStdPitch, 440.0);
}

TEST(SpectrumProps, ANewPitchTransposesTonesWithinThePianoAndTheKey) {
  PropsProject p;
  CToneNote* high = p.addTone(10, 5, 107);
  CToneNote* low = p.addTone(20, 5, 60);
  p.answer([](CSpectrumPropsValues& v) {
    v.stdPitch = 392.0;
    v.transpose = 2;
    // One number carries both mode and parameter: -2 arrives in the document as mode 1 with
    // parameter 0.
    v.phaseCorr = -2;
  });
  EXPECT_TRUE(spectrumPropertiesCommand(p.model));
  // 107 + 2 would be 109, so the note stops at 108, the top key of the piano.
  EXPECT_EQ(high->midiPitch, 108);
  EXPECT_EQ(low->midiPitch, 62);
  EXPECT_EQ(p.doc.m_dStdPitch, 392.0);
  EXPECT_EQ(p.doc.m_notationConfig.key.fifths, 2);  // C major up a tone: D major
  EXPECT_EQ(p.doc.m_nPhaseCorrMode, 1);
  EXPECT_EQ(p.doc.m_nPhaseCorrParam, 0);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Eigenschaften");
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  // Transposing back by 2 would give 106 here, so the undo has to restore the stored pitch.
  EXPECT_EQ(high->midiPitch, 107);
  EXPECT_EQ(low->midiPitch, 60);
  EXPECT_EQ(p.doc.m_dStdPitch, 440.0);
  EXPECT_EQ(p.doc.m_notationConfig.key.fifths, 0);
  EXPECT_EQ(p.doc.m_nPhaseCorrMode, 2);
}

TEST(SpectrumProps, ShorteningCutsTonesBoxesLinesAndFlags) {
  PropsProject p;
  p.addTone(10, 5, 60);   // ends before the new end
  p.addTone(55, 10, 64);  // crosses it
  p.doc.m_freqBoxes.assign(CSpektrumDok::kProfiles, CSpektrumDok::BoxLists(CSpektrumDok::kBoxLists));
  CSpecBoxHandle crossing, after;
  crossing.first = 40;
  crossing.end = 80;
  after.first = 70;
  after.end = 90;
  p.doc.m_freqBoxes[1][0].push_back(crossing);
  p.doc.m_freqBoxes[1][0].push_back(after);
  // With 60 samples the last index is 59, so the line at 60 is the first to go.
  p.doc.m_fixedBarLines = {{10, 0, 0}, {59, 0, 0}, {60, 0, 0}, {80, 0, 0}};
  p.doc.m_changedSamples[0].assign(100, 0);
  p.doc.m_changedSamples[0][5] = 1;
  p.answer([](CSpectrumPropsValues& v) { v.size = 60; });
  EXPECT_TRUE(spectrumPropertiesCommand(p.model));
  EXPECT_EQ(p.doc.getNumSamples(), 60);
  EXPECT_EQ(p.doc.toneTable()->getNumSamples(), 60);
  EXPECT_EQ(p.doc.m_pToneCarpet->getNumSamples(), 60);
  EXPECT_EQ(p.doc.toneTable()->getSample(12).getNumTones(), 1);
  // The tone over 55 to 64 is removed whole, not trimmed to 59.
  EXPECT_EQ(p.doc.toneTable()->getSample(57).getNumTones(), 0);
  ASSERT_EQ(p.doc.m_freqBoxes[1][0].size(), 1u);
  // A box that starts before the cut stays and has its end pulled from 80 to 60; the one starting
  // at 70 is dropped.
  EXPECT_EQ(p.doc.m_freqBoxes[1][0][0].end, 60);
  ASSERT_EQ(p.doc.m_fixedBarLines.size(), 2u);
  EXPECT_EQ(p.doc.m_fixedBarLines.back().sample, 59);
  // A project whose content is kept outside stores one flag per sample.
  EXPECT_EQ(p.doc.m_changedSamples[0].size(), 60u);
  EXPECT_EQ(p.doc.m_changedSamples[0][5], 1);
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.doc.getNumSamples(), 100);
  EXPECT_EQ(p.doc.m_fixedBarLines.size(), 4u);
  EXPECT_EQ(p.doc.m_freqBoxes[1][0].size(), 2u);
  EXPECT_EQ(p.doc.m_changedSamples[0].size(), 100u);
  // The crossing tone is whole again.
  EXPECT_EQ(p.doc.toneTable()->getSample(57).getNumTones(), 1);
  CToneRange range;
  p.doc.toneTable()->getToneRange(55, 0, range);
  // This 64 is the tone's last sample, 55 + 10 - 1, and not its pitch, which happens to be 64 too.
  EXPECT_EQ(range[2], 64);
}

TEST(SpectrumProps, TheChannelFormatAsksAndCancelEndsTheCommand) {
  PropsProject p;
  p.settings.m_toStereo.m_nMode = 2;
  int offered = -1;
  bool offeredMono = true;
  p.answer([](CSpectrumPropsValues& v) {
    v.format = 1;
    // The shorter size is asked for together with the format, to show that cancelling the second
    // dialog discards it as well.
    v.size = 50;
  });
  spectrumPropsHooks().channelFormat = [&](bool toMono, int& mode) {
    offeredMono = toMono;
    offered = mode;
    return false;
  };
  EXPECT_FALSE(spectrumPropertiesCommand(p.model));
  EXPECT_FALSE(offeredMono);
  // The format dialog opens with the mode remembered in the settings.
  EXPECT_EQ(offered, 2);
  EXPECT_EQ(p.doc.m_nNumChan, 1);
  EXPECT_EQ(p.doc.getNumSamples(), 100);
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));

  // OK: the left channel is duplicated, the choice remembered.
  p.doc.m_pSpectrum[0]->getSample(3).getPoints()[2].amplCode = 200;
  // The comma expression stores the chosen mode through the reference, then returns true for OK.
  spectrumPropsHooks().channelFormat = [](bool, int& mode) { return mode = 0, true; };
  p.answer([](CSpectrumPropsValues& v) { v.format = 1; });
  EXPECT_TRUE(spectrumPropertiesCommand(p.model));
  EXPECT_EQ(p.doc.m_nNumChan, 2);
  EXPECT_EQ(p.doc.m_pSpectrum[1]->getSampleCount(), 100);
  EXPECT_EQ(p.doc.m_pSpectrum[1]->getSample(3).getPoints()[2].amplCode, 200);
  EXPECT_EQ(p.settings.m_toStereo.m_nMode, 0);
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.doc.m_nNumChan, 1);
}

// "Nach rechts verschieben": the mono channel goes right and the left falls
// silent; the undo takes the channel back from the right in the spectrum,
// the carpet and the tones' lines.
TEST(SpectrumProps, UndoingStereoMovedToTheRightTakesTheChannelBackFromThere) {
  PropsProject p;
  // Neighbouring samples and rows get different codes, so a shifted copy would show. The largest
  // is 50 + 99 + 4 = 153, which fits a byte.
  for (int s = 0; s < 100; ++s)
    for (int f = 0; f < 5; ++f) p.doc.m_pSpectrum[0]->getSample(s)[f].amplCode = static_cast<uint8_t>(50 + s + f);
  CToneCarpetCell cell;
  cell.level[0] = 160;
  cell.onsetLevel[0] = 150;
  for (int s = 0; s < 100; s += 7) p.doc.m_pToneCarpet->getSample(s).getCells().push_back(cell);
  int first = 0;
  modeltest::insertTone(*p.doc.toneTable(), 20, 10, 60, 0, {{0, 20, 29, [](int) { return 60.0; }, 0.7}}, 1, first);
  // Flattens the left channel's spectrum, carpet and tone line levels in a fixed order, so
  // comparing two vectors checks all three at once.
  auto amplitudes = [&p] {
    std::vector<int> a;
    for (int s = 0; s < 100; ++s)
      for (int f = 0; f < 5; ++f) a.push_back(p.doc.m_pSpectrum[0]->getSample(s)[f].amplCode);
    for (int s = 0; s < 100; ++s)
      for (const CToneCarpetCell& c : p.doc.m_pToneCarpet->getSample(s).getCells()) a.insert(a.end(), {c.level[0], c.onsetLevel[0]});
    for (int s = 0; s < 100; ++s)
      for (const CTableTone& t : p.doc.toneTable()->getSample(s).cells) a.push_back(t.levelCodes[0][0]);
    return a;
  };
  const std::vector<int> mono = amplitudes();
  spectrumPropsHooks().channelFormat = [](bool, int& mode) { return mode = 2, true; };
  p.answer([](CSpectrumPropsValues& v) { v.format = 1; });
  ASSERT_TRUE(spectrumPropertiesCommand(p.model));
  ASSERT_EQ(p.doc.m_nNumChan, 2);
  // Makes sure the command really altered the left channel; otherwise the comparison after the
  // undo would prove nothing.
  ASSERT_NE(amplitudes(), mono);
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.doc.m_nNumChan, 1);
  EXPECT_EQ(amplitudes(), mono);
}
