/*
 * Checks that each kind of undo step tried here brings a small spectrum document back to what it
 * was before an edit. A test pushes a step, which takes its copy of the old state when it is
 * built, then edits the document, undoes and compares, so the push has to come before the edit. A
 * recording view shows when the document announces the change and with which update hints. The
 * later tests store the steps in files or replace their stored data, and expect a failed undo to
 * leave the edited document as it was. The cache of steps is shared by the whole process, so the
 * fixtures and scoped helpers put its state and settings back.
 */
#include "documents/SpektrumUndo.h"

#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/WaveDok.h"
#include "documents/tests/ScopedUndoSettings.h"
#include "framework/FastMath.h"
#include "platform/Archive.h"
#include "platform/MessageService.h"
#include "platform/NotifyTarget.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace {

// A view that records, when it is told of the coming change, what a probe
// of the document gives, and the hints of its updates.
class RecordingView : public CView, public CNotifyTarget {
 public:
  void OnUpdate(CView*, LPARAM hint, void*) override { hints.push_back(static_cast<int>(hint)); }
  CNotifyTarget* getNotifyTarget() override { return this; }
  void postMessage(unsigned, WPARAM, LPARAM) override {}
  // The announcement comes as a sent message, so the probe runs at that very moment, before the
  // sender goes on. Without a probe a 0 is recorded, which still counts the announcement.
  LRESULT sendMessage(unsigned msg, WPARAM, LPARAM) override {
    if (msg == WM_DOC_CONTENT_CHANGING) seen.push_back(probe ? probe() : 0);
    return 0;
  }
  std::function<int()> probe;
  std::vector<int> seen;
  std::vector<int> hints;
};

class SpektrumUndoTest : public ::testing::Test {
 protected:
  // Every point gets codes that depend on its place, so data put back into the wrong channel,
  // sample or point shows up. Channel 1, sample 5, point 3 has level 100 + 5 + 1 = 106, phase 3 *
  // 7 + 1 = 22 and offset 1003; the largest level is 112 and the largest phase 106, so no byte
  // wraps around.
  SpektrumUndoTest() {
    for (int c = 0; c < 2; ++c) {
      doc.m_pSpectrum[c]->init(kSamples, 16);
      doc.m_pSpectrum[c]->setSampleRate(100.0);
      for (int s = 0; s < kSamples; ++s)
        for (int f = 0; f < 16; ++f) {
          CSpecPoint& p = doc.m_pSpectrum[c]->getSample(s)[f];
          p.amplCode = static_cast<uint8_t>(100 + s + c);
          p.phaseCode = static_cast<uint8_t>(f * 7 + c);
          p.frqOffsetCode = static_cast<uint16_t>(1000 * c + f);
        }
    }
    doc.toneTable()->setNumSamples(kSamples);
    doc.resetVoices(0);
    doc.AddView(&view);
  }
  // Members are destroyed in reverse order, the view before the document, so the view has to be
  // taken out here while both exist. The cache outlives the test, and its steps for this document
  // have to go before the document does.
  ~SpektrumUndoTest() override {
    doc.RemoveView(&view);
    docUndoCache().clearDoc(&doc);
  }
  // The cache takes the step over; the tests do not delete it. An ASSERT inside a helper ends just
  // the helper, so a failed push or undo marks the test as failed but the calling test runs on.
  void push(CUndoStep* step) { ASSERT_TRUE(docUndoCache().pushStep(step)); }
  void undo() { ASSERT_TRUE(docUndoCache().undo(&doc)); }

  // A tone of two cells at samples s, s+1 with its own note.
  CToneNote* addTone(int s, uint16_t pitch) {
    // Both cells point to the same note, which is how a tone over several samples shares one
    // voice, pitch and velocity. The note belongs to the table, and the returned pointer serves to
    // edit it and to compare it later.
    CToneNote* note = doc.toneTable()->addNote();
    note->hasWave[0] = 1;
    CTableTone a;
    a.note = note;
    a.levelCodes[0][0] = encodeLevel(0.5);
    a.pitchCodes[0] = pitch;
    std::vector<CTableTone> cells{a, a};
    int first = 0;
    doc.toneTable()->insertTone(cells, s, &first);
    return note;
  }

  static constexpr int kSamples = 12;
  CSpektrumDok doc;
  RecordingView view;
};

std::vector<uint8_t> levels(const CSpektrumDok& d, int c) {
  std::vector<uint8_t> out;
  for (int s = 0; s < d.getNumSamples(); ++s)
    for (const CSpecPoint& p : d.m_pSpectrum[c]->getSample(s).getPoints()) out.push_back(p.amplCode);
  return out;
}

TEST_F(SpektrumUndoTest, SamplesComeBackAndViewsHearBeforeTheChange) {
  doc.m_bContentOutside = 1;
  doc.m_changedSamples[0].assign(kSamples, 0);
  doc.m_changedSamples[1].assign(kSamples, 0);
  const auto before0 = levels(doc, 0), before1 = levels(doc, 1);
  // The ranges include both ends: channels 0 to 1 and samples 2 to 5 give the 8 cells counted
  // below. With the first switch alone set, just the level byte of each point is kept. That makes
  // 20 * 8 + 8 = 168 bytes, which is reported as 1 KB, so a part of a KB counts as a whole one.
  auto* step = new CSpektrumUndoSamples(&doc, "Lautstärke", 0, 1, 2, 5, true, false, false, false);
  // (1 byte × 16 points + 4) × 8 cells + 8 flags.
  EXPECT_EQ(step->getSizeKB(), 1);
  push(step);
  doc.m_pSpectrum[0]->scaleAmpl(2, 5, 0.1);
  // This point lies in sample 5, the last one of the saved range, so an end taken as exclusive
  // would leave the 0 in place after the undo.
  doc.m_pSpectrum[1]->getSample(5)[3].amplCode = 0;
  doc.markChangedSamples(0, 1, 2, 5);
  // The point held 106 before the edit and holds 0 until the undo writes to it. A view told too
  // late would record 106.
  view.probe = [&] { return doc.m_pSpectrum[1]->getSample(5)[3].amplCode; };
  undo();
  EXPECT_EQ(view.seen, std::vector<int>{0});  // told while still edited
  EXPECT_EQ(levels(doc, 0), before0);
  EXPECT_EQ(levels(doc, 1), before1);
  EXPECT_EQ(doc.m_changedSamples[0], std::vector<uint8_t>(kSamples, 0));
  EXPECT_EQ(view.hints, std::vector<int>{0x0C});
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(SpektrumUndoTest, TimeStretchPutsTheRateBackBeforeTheSamples) {
  for (int s = 0; s < kSamples; ++s) doc.m_pSpectrum[0]->getSample(s).setTime(s * 0.01);
  const auto phase = doc.m_pSpectrum[0]->getSample(4)[5].phaseCode;
  push(new CSpektrumUndoTimeStretch(&doc, "Time-Stretching"));
  for (auto& spec : doc.m_pSpectrum) spec->setSampleRate(50.0);
  doc.m_pSpectrum[0]->getSample(4)[5].phaseCode = 1;
  doc.m_pSpectrum[0]->getSample(4).setTime(9.0);
  // The rate is 100 before the edit and 50 after it, so a 50 here shows that the views are told
  // before the undo touches the rate.
  view.probe = [&] { return static_cast<int>(doc.m_pSpectrum[0]->getSampleRate()); };
  undo();
  EXPECT_EQ(view.seen, std::vector<int>{50});
  EXPECT_EQ(doc.m_pSpectrum[1]->getSampleRate(), 100.0);
  EXPECT_EQ(doc.m_pSpectrum[0]->getSample(4)[5].phaseCode, phase);
  // Sample 4 was given the time 4 * 0.01 = 0.04 and then moved to 9.0, so the step has to keep the
  // times of the samples as well as their phases.
  EXPECT_DOUBLE_EQ(doc.m_pSpectrum[0]->getSample(4).getTime(), 0.04);
}

TEST_F(SpektrumUndoTest, TonesOverTheFirstSampleWidenTheRange) {
  CToneNote* note = addTone(0, 30000);
  note->voice = 2;
  doc.m_chordSymbols.push_back({});
  // The range names sample 0 alone, but the tone, given as sample 0 and cell 0, goes on into
  // sample 1. Cells of neighbouring samples refer to each other by index, so bringing back one
  // side without the other would break the tone.
  push(new CSpektrumUndoTones(&doc, "Ton löschen", 0, 0, {{0, 0}}, true, true));
  const CUndoEntry* e = docUndoCache().getEntry(&doc, 0);
  ASSERT_NE(e, nullptr);
  // Samples 0 and 1 are saved: both cells come back.
  doc.toneTable()->getSample(0).cells.clear();
  // The cells are cleared directly and the note stays in the table. The undo must attach the cells
  // to that same note object, as the pointer comparison below checks, and not to a copy of it.
  doc.toneTable()->getSample(1).cells.clear();
  note->voice = 5;
  doc.m_chordSymbols.clear();
  undo();
  ASSERT_EQ(doc.toneTable()->getSample(0).getNumTones(), 1);
  ASSERT_EQ(doc.toneTable()->getSample(1).getNumTones(), 1);
  EXPECT_EQ(doc.toneTable()->getSample(1).cells[0].pitchCodes[0], 30000);
  EXPECT_EQ(doc.toneTable()->getSample(1).cells[0].note, note);
  EXPECT_EQ(note->voice, 2);
  EXPECT_EQ(doc.m_chordSymbols.size(), 1u);
  EXPECT_EQ(view.hints, std::vector<int>{0x0B | 0x04 | 0x40});
}

TEST_F(SpektrumUndoTest, NoteRecordsComeBack) {
  CToneNote* a = addTone(3, 30000);
  CToneNote* b = addTone(6, 31000);
  a->midiPitch = 61;
  b->velocity = 90;
  // Cells 3 and 4 are both part of note a, so one note is named twice here; the step has to cope
  // with that and still restore a and b.
  push(new CSpektrumUndoMidiNotes(&doc, "Tonhöhe von Midi-Noten ändern", {{3, 0}, {4, 0}, {6, 0}}));
  a->midiPitch = 70;
  b->velocity = 10;
  undo();
  EXPECT_EQ(a->midiPitch, 61);
  EXPECT_EQ(b->velocity, 90);
  push(new CSpektrumUndoToneVoice(&doc, "Stimme von Ton ändern", a));
  a->voice = 7;
  undo();
  EXPECT_EQ(a->voice, 0);
  // The hints are not cleared between the two undos, so the list shows one update for each of
  // them.
  EXPECT_EQ(view.hints, (std::vector<int>{0x0F, 0x0F}));
}

TEST_F(SpektrumUndoTest, TuningComesBackWithPitchCodesAndToneBoxes) {
  addTone(2, 30000);
  CSpecBoxHandle box;
  box.low = 6000;
  box.high = 6100;
  box.box = createToneViewBox(1);
  doc.m_toneBoxes[0][0].push_back(box);
  push(new CSpektrumUndoTuning(&doc, "Stimmung verändern"));
  doc.setTuning(466.0);
  // Retuning must really have moved the pitch code, otherwise finding 30000 after the undo would
  // prove nothing.
  ASSERT_NE(doc.toneTable()->getSample(2).cells[0].pitchCodes[0], 30000);
  undo();
  EXPECT_EQ(doc.m_dStdPitch, 440.0);
  EXPECT_EQ(doc.toneTable()->getSample(2).cells[0].pitchCodes[0], 30000);
  EXPECT_EQ(doc.m_toneBoxes[0][0][0], box);
  EXPECT_EQ(view.hints, std::vector<int>{0x05});
}

TEST_F(SpektrumUndoTest, BoxOperations) {
  auto& list = doc.m_freqBoxes[2][3];
  // The boxes cover 0 to 5, 10 to 15 and 20 to 25, so their order can be read from their bounds.
  // The steps below address this list as family 0, profile 2, list 3 and then the index of a box;
  // family 1 stands for the tone boxes.
  for (int i = 0; i < 3; ++i) {
    CSpecBoxHandle h;
    h.first = i * 10;
    h.end = i * 10 + 5;
    h.box = createFreqViewBox(1);
    list.push_back(h);
  }
  const auto original = list;
  // Bounds.
  push(new CSpektrumUndoBox(&doc, "Boxgrenzen", CSpektrumUndoBox::boundsChanged, 0, 2, 3, 1));
  list[1].end = 99;
  undo();
  EXPECT_EQ(list, original);
  // Properties.
  push(new CSpektrumUndoBox(&doc, "Eigenschaften", CSpektrumUndoBox::propertiesChanged, 0, 2, 3, 2));
  list[2].box = createFreqViewBox(2);
  undo();
  EXPECT_EQ(list, original);
  // Deleted, inserted again at its place.
  push(new CSpektrumUndoBox(&doc, "Box löschen", CSpektrumUndoBox::deleted, 0, 2, 3, 0));
  list.erase(list.begin());
  undo();
  EXPECT_EQ(list, original);
  // Added: the last box goes, whichever was inserted.
  push(new CSpektrumUndoBox(&doc, "Neue Box einfügen", CSpektrumUndoBox::added, 0, 2, 3, 0));
  // By their first values the boxes go from 0, 10, 20 to 20, 0, 10, 20. The undo takes the last
  // one away and leaves 20, 0, 10, which is why the test compares the size and the front element
  // and not the whole list.
  list.insert(list.begin(), list[2]);
  undo();
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], original[2]);
  // All four lists of a tone-view profile.
  doc.m_toneBoxes[4][0] = original;
  const auto profile = doc.m_toneBoxes[4];
  push(new CSpektrumUndoBoxes(&doc, "Boxen löschen", 1, 4));
  for (auto& l : doc.m_toneBoxes[4]) l.clear();
  undo();
  EXPECT_EQ(doc.m_toneBoxes[4], profile);
}

// The member steps: edit, undo, state equal, with their hints.
TEST_F(SpektrumUndoTest, MemberStepsRestoreTheirCopies) {
  // The fixture's 12 samples would not reach the bar lines at samples 200 and 300 used below, so
  // channel 0 is made longer.
  doc.m_pSpectrum[0]->init(400, 16);
  doc.m_pSpectrum[0]->setSampleRate(100.0);
  struct Case {
    const char* title;
    // A function and not a finished step, because a step copies the document when it is built;
    // made in the loop, it sees the state that the undo of the case before has left.
    std::function<CUndoStep*()> make;
    std::function<void()> edit;
    std::function<bool()> restored;
    int hint;
  };
  // These are copies and not references, so the edits below cannot change what the results are
  // compared with.
  const auto voices = doc.m_voices;
  const auto notation = doc.m_notationConfig;
  const auto staff = doc.m_staffViewConf;
  const auto names = doc.m_profileNames;
  const auto conf = doc.m_barLineAutoConf;
  doc.m_fixedBarLines = {{0, 0, 0}, {200, 0, 0}};
  // The beat list is calculated from the bar lines. Its number of beats is kept too, so that an
  // undo which restores the bar lines but leaves the beats of the edited ones is noticed.
  doc.calcBeatList();
  const auto bars = doc.m_fixedBarLines;
  const int beats = doc.m_beatList.getNumBeats();
  const Case cases[] = {
      {"Stimmen konfigurieren", [&] { return new CSpektrumUndoVoices(&doc, "v"); },
       [&] { doc.m_voices[3].name = "neu"; }, [&] { return doc.m_voices[3].name == voices[3].name; }, 0x4F},
      {"Notendarstellung konfigurieren", [&] { return new CSpektrumUndoNotation(&doc, "n"); },
       [&] {
         doc.m_notationConfig.timeSignature.numerator = 3;
         // The notation step has to cover the staff view settings as well, so both are edited and
         // both are checked.
         doc.m_staffViewConf.rowCount = 4;
       },
       [&] { return doc.m_notationConfig.timeSignature.numerator == notation.timeSignature.numerator && doc.m_staffViewConf == staff; }, 0x4F},
      {"Stimmen/Notendarstellung", [&] { return new CSpektrumUndoVoiceNotation(&doc, "vn"); },
       [&] {
         doc.m_voices[0].midiVolume = 1;
         doc.m_notationConfig.timeSignature.denominator = 8;
       },
       [&] { return doc.m_voices[0].midiVolume == voices[0].midiVolume && doc.m_notationConfig.timeSignature.denominator == notation.timeSignature.denominator; },
       0x4F},
      {"Neuer fester Taktstrich", [&] { return new CSpektrumUndoBarLines(&doc, "b"); },
       [&] {
         doc.m_fixedBarLines.push_back({300, 0, 0});
         doc.m_fixedBarLines[1].sample = 100;
         doc.calcBeatList();
       },
       [&] { return doc.m_fixedBarLines == bars && doc.m_beatList.getNumBeats() == beats; }, 0x4F},
      {"Einstellungen automatische Taktstriche", [&] { return new CSpektrumUndoBarLineAuto(&doc, "a"); },
       [&] { doc.m_barLineAutoConf.maxTempoChangeFixed = 5; }, [&] { return doc.m_barLineAutoConf == conf; }, 0x4F},
      {"Neuer Akkord", [&] { return new CSpektrumUndoChords(&doc, "c"); },
       [&] { doc.m_chordSymbols.push_back({}); }, [&] { return doc.m_chordSymbols.empty(); }, 0x4F},
      {"Bearbeitungsprofile", [&] { return new CSpektrumUndoProfiles(&doc, "p"); },
       [&] { doc.m_profileNames[5] = "Mein Profil"; }, [&] { return doc.m_profileNames == names; }, 0x0F},
  };
  for (const Case& c : cases) {
    // Each case expects exactly one hint, so those of the case before must go first.
    view.hints.clear();
    CUndoStep* step = c.make();
    EXPECT_EQ(step->getSizeKB(), 0) << c.title;
    push(step);
    c.edit();
    undo();
    EXPECT_TRUE(c.restored()) << c.title;
    EXPECT_EQ(view.hints, std::vector<int>{c.hint}) << c.title;
  }
}

// Stereo to mono, shorter, slower and retuned, as the properties dialog does
// it; the undo brings back every part.
TEST_F(SpektrumUndoTest, SpectrumPropertiesComeBack) {
  // Messages are collected here instead of being shown, so the test can check below that this undo
  // had nothing to say.
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  // Shortening to 8 samples keeps the first tone, at samples 2 and 3, and cuts off the second, at
  // 9 and 10. The undo has to correct the pitch of the one after the retuning and bring back the
  // other whole.
  addTone(2, 30000);
  addTone(9, 31000);
  doc.toneTable()->setNumChan(2);
  doc.m_pToneCarpet->setNumChan(2);
  doc.m_pToneCarpet->setNumSamples(kSamples);
  doc.m_rhythmCurves.assign(3, std::vector<float>(kSamples, 1.0f));
  const auto before0 = levels(doc, 0), before1 = levels(doc, 1);
  const uint16_t word = doc.m_pSpectrum[1]->getSample(3)[4].frqOffsetCode;
  // The step is told the coming values, 1 channel, 8 samples, rate 50 and tuning 442, while the
  // document still has the old ones. It has to be built before the first of the changes below.
  auto* step = new CSpektrumUndoSpecProps(&doc, "Eigenschaften", 1, 8, 50.0, 442.0, false, 0, 0);
  EXPECT_GE(step->getSizeKB(), 1);
  push(step);
  doc.m_nNumChan = 1;
  for (auto& spec : doc.m_pSpectrum) {
    spec->setSampleCount(8);
    spec->setSampleRate(50.0);
    // Sample 3 survives the shortening, so blanking a point in it checks that the kept samples are
    // saved too and not just the four that are cut off. In channel 1 its offset code was 1000 + 4
    // = 1004.
    spec->getSample(3)[4] = CSpecPoint{};
  }
  doc.m_pToneCarpet->setNumChan(1);
  doc.m_pToneCarpet->setNumSamples(8);
  doc.toneTable()->setNumChan(1);
  doc.toneTable()->setNumSamples(8);
  doc.setTuning(442.0);
  doc.m_rhythmCurves.assign(3, {});
  undo();
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(doc.m_nNumChan, 2);
  EXPECT_EQ(doc.getNumSamples(), kSamples);
  EXPECT_EQ(doc.m_pSpectrum[1]->getSampleRate(), 100.0);
  EXPECT_EQ(levels(doc, 0), before0);
  EXPECT_EQ(levels(doc, 1), before1);
  EXPECT_EQ(doc.m_pSpectrum[1]->getSample(3)[4].frqOffsetCode, word);
  EXPECT_EQ(doc.m_dStdPitch, 440.0);
  EXPECT_EQ(doc.toneTable()->getNumChan(), 2);
  EXPECT_EQ(doc.m_pToneCarpet->getNumSamples(), kSamples);
  ASSERT_EQ(doc.toneTable()->getSample(9).getNumTones(), 1);
  EXPECT_EQ(doc.toneTable()->getSample(9).cells[0].pitchCodes[0], 31000);
  EXPECT_EQ(doc.toneTable()->getSample(2).cells[0].pitchCodes[0], 30000);
  EXPECT_EQ(doc.m_rhythmCurves[2].size(), static_cast<size_t>(kSamples));
  EXPECT_EQ(view.hints, std::vector<int>{0x40});
}

TEST_F(SpektrumUndoTest, SpectrumPropertiesAfterANewCarpetWarn) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  doc.m_pToneCarpet->setNumChan(2);
  doc.m_pToneCarpet->setNumSamples(kSamples);
  // Length, rate and tuning stay the same, so the loss of a channel is the one change to undo.
  push(new CSpektrumUndoSpecProps(&doc, "Eigenschaften", 1, kSamples, 100.0, 440.0, false, 0, 0));
  doc.m_nNumChan = 1;
  doc.m_pToneCarpet->setNumChan(1);
  // The step already in the cache hears through this call that the carpet is no longer the one it
  // knew. Its undo then still restores the channels, but shows the hint and leaves the carpet
  // without pitches, where the test before got its carpet back without a message.
  docUndoCache().notifySteps(&doc, 1, 0);
  undo();
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, CSpektrumUndoSpecProps::kCarpetLostHint);
  EXPECT_EQ(doc.m_nNumChan, 2);
  EXPECT_EQ(doc.m_pToneCarpet->getSample(0).getNumPitches(), 0);
  EXPECT_EQ(view.hints, std::vector<int>{0x48});
}

// Undo steps kept in files, as a project keeps them when asked to; the
// files can then be damaged on disk.
class SpektrumUndoFileTest : public SpektrumUndoTest {
 protected:
  // The old limits and folder are read before configure replaces them. The document is taken out
  // of the cache and registered anew because the second argument of registerDoc decides whether
  // its steps go to files or stay in memory.
  SpektrumUndoFileTest()
      : m_mem(docUndoCache().getMemoryLimitKB()),
        m_file(docUndoCache().getFileLimitKB()),
        m_oldFolder(docUndoCache().getFolder()) {
    // A run that was broken off may have left its folder behind; files from it would mix with the
    // new ones.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    EXPECT_TRUE(docUndoCache().configure(100000, 100000, m_folder.string()));
    docUndoCache().unregisterDoc(&doc);
    docUndoCache().registerDoc(&doc, true);
  }
  // This runs before the destructor of the base fixture, which still clears the document's steps,
  // so the document has to be registered again here. The cache gets its old folder back before the
  // test folder is deleted.
  ~SpektrumUndoFileTest() override {
    docUndoCache().unregisterDoc(&doc);
    docUndoCache().registerDoc(&doc, docOptions().projectUndoInFiles);
    docUndoCache().configure(m_mem, m_file, m_oldFolder);
    std::filesystem::remove_all(m_folder);
  }
  std::string topFile() const {
    // The newest step has the highest index. Without an entry the name is empty.
    const CUndoEntry* e = docUndoCache().getEntry(&doc, docUndoCache().getStepCount(&doc) - 1);
    return e ? e->fileName : std::string();
  }
  // What the tone table holds: cells per sample with their links and
  // pitch codes, then the voices of the notes.
  std::vector<int> tableState() const {
    const CToneTable& t = *doc.toneTable();
    std::vector<int> v{t.getNumChan(), t.getNumSamples()};
    for (int s = 0; s < t.getNumSamples(); ++s) {
      // The marker separates the samples, so a cell that moves from one sample to the next changes
      // the list even when its values stay the same.
      v.push_back(-1000);
      for (const CTableTone& c : t.getSample(s).cells) v.insert(v.end(), {c.prev, c.next, c.pitchCodes[0], c.active});
    }
    for (int i = 0; i < t.getNumNotes(); ++i) v.push_back(t.getNote(i)->voice);
    return v;
  }
  void expectUndoRefused(const std::vector<int>& state) {
    view.hints.clear();
    // A refused undo has to return false, give its reason as the last error and leave table and
    // views alone. The caller's state is taken before this call, so it describes the edited
    // document.
    EXPECT_FALSE(docUndoCache().undo(&doc));
    EXPECT_NE(docUndoCache().getLastError().find("beschädigt oder unvollständig"), std::string::npos)
        << docUndoCache().getLastError();
    EXPECT_EQ(tableState(), state);
    EXPECT_TRUE(view.hints.empty());
  }

 private:
  // The name of the running test is part of the folder, so tests of this fixture running side by
  // side do not delete each other's files. The member is initialised before the constructor body
  // uses it.
  std::filesystem::path m_folder = std::filesystem::path(QS_TEST_OUT_DIR) /
                                   (std::string("spektrum-undo-") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  int m_mem, m_file;
  std::string m_oldFolder;
};

// The step's data as stored, damaged where no checksum tells it (in memory):
// the read's own checks refuse it.
TEST_F(SpektrumUndoFileTest, ADamagedToneStepFailsTheUndoAndChangesNothing) {
  docUndoCache().unregisterDoc(&doc);
  docUndoCache().registerDoc(&doc, false);
  // Replaces what the newest step has stored, so it has to be called after the push and before the
  // undo.
  const auto writeStored = [&](const std::vector<uint8_t>& bytes) {
    *docUndoCache().getEntry(&doc, docUndoCache().getStepCount(&doc) - 1)->memFile = CMemFile(bytes);
  };
  CToneNote* note = addTone(4, 30000);
  note->voice = 2;
  CToneTable& table = *doc.toneTable();
  // The step saves the note and samples 3 to 6.
  const CToneNote savedNote = *note;
  std::vector<CToneTableSample> saved;
  // saved[0] is sample 3, so the tone's two cells are in saved[1] and saved[2], and its neighbours
  // in saved[0] and saved[3]. The copies are made before the first deletion.
  for (int s = 3; s <= 6; ++s) saved.push_back(table.getSample(s));
  auto sampleBytes = [&](CToneTableSample sample) {
    CMemFile f;
    CArchive ar(f, CArchive::store);
    sample.serialize(ar, table);
    // The archive buffers what it writes; without the flush the bytes could be missing from the
    // file when they are read.
    ar.Flush();
    return f.data();
  };
  auto stepFile = [&](const std::vector<uint8_t>& sample4) {
    // Rebuilds the data in the order the step reads them, first the note and then samples 3 to 6,
    // with sample 4 exchangeable. The last case of the test confirms this layout.
    CMemFile f;
    {
      CArchive ar(f, CArchive::store);
      CToneNote n = savedNote;
      n.serialize(ar);
      ar.Flush();
    }
    std::vector<uint8_t> bytes = f.data();
    for (const auto& part : {sampleBytes(saved[0]), sample4, sampleBytes(saved[2]), sampleBytes(saved[3])})
      bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
  };
  CToneTableSample dangling = saved[1];
  dangling.cells[0].next = 7;  // sample 5 has one cell
  struct Case {
    const char* name;
    std::vector<uint8_t> sample4;
  };
  const Case cases[] = {
      // One cell of note -1.
      {"note -1", {0x01, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0x01, 0xff, 0xff, 0xff, 0xff}},
      {"dangling link", sampleBytes(dangling)},
  };
  auto deleteTone = [&] {
    push(new CSpektrumUndoTones(&doc, "Ton löschen", 4, 5, {{4, 0}}, false, false));
    table.removeTone(4, 0, nullptr);
    // The voice is changed as well, so a read that restores the note and fails later at the
    // samples would be caught by the check for 5.
    note->voice = 5;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deleteTone();
    writeStored(stepFile(c.sample4));
    // The state is taken after the deletion: a refused undo must leave the tone deleted, not half
    // restored.
    expectUndoRefused(tableState());
    EXPECT_EQ(note->voice, 5);
    // The tone again, for the next case.
    std::vector<CTableTone> cells{saved[1].cells[0], saved[2].cells[0]};
    int first = 0;
    table.insertTone(cells, 4, &first);
    note->voice = 2;
  }
  // The same data as the step wrote them bring the tone back.
  deleteTone();
  // This counter-check shows that the cases above were refused for their damage and not because
  // the rebuilt data differ from what the step expects.
  writeStored(stepFile(sampleBytes(saved[1])));
  undo();
  ASSERT_EQ(table.getSample(4).getNumTones(), 1);
  // Each of the two samples holds one cell, so both links are index 0. In the damaged case above
  // the link was 7.
  EXPECT_EQ(table.getSample(4).cells[0].next, 0);
  EXPECT_EQ(table.getSample(5).cells[0].prev, 0);
  EXPECT_EQ(note->voice, 2);
}

TEST_F(SpektrumUndoFileTest, ASampleStepCutShortOnDiskChangesNothing) {
  push(new CSpektrumUndoTimeStretch(&doc, "Time-Stretching"));
  for (auto& spec : doc.m_pSpectrum) {
    spec->setSampleRate(50.0);
    for (int s = 0; s < kSamples; ++s)
      for (CSpecPoint& p : spec->getSample(s).getPoints()) p.phaseCode = 7;
  }
  auto phases = [this](int c) {
    std::vector<uint8_t> out;
    for (int s = 0; s < kSamples; ++s)
      for (const CSpecPoint& p : doc.m_pSpectrum[c]->getSample(s).getPoints()) out.push_back(p.phaseCode);
    return out;
  };
  const auto edited0 = phases(0), edited1 = phases(1);
  // Two channels of 12 samples, each 4 + 16 + 8 bytes: cut inside the second.
  std::filesystem::resize_file(topFile(), 600);
  // By the sizes above one channel takes 12 * 28 = 336 bytes and both take 672, so the cut at 600
  // leaves the first channel complete. An undo that wrote each channel as soon as it was read
  // would have changed channel 0 by now.
  expectUndoRefused(tableState());
  EXPECT_EQ(phases(0), edited0);
  EXPECT_EQ(phases(1), edited1);
  EXPECT_EQ(doc.m_pSpectrum[0]->getSampleRate(), 50.0);
}

TEST_F(SpektrumUndoFileTest, ASpectrumPropertiesStepCutShortOnDiskChangesNothing) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  addTone(2, 30000);
  addTone(9, 31000);
  doc.m_pToneCarpet->setNumSamples(kSamples);
  // The cuts leave 4 bytes, 40 bytes and, for -1, all but the last byte, so the read fails at the
  // start, further in and at the very end. Even the last one may not have changed anything.
  for (int cut : {4, 40, -1}) {
    SCOPED_TRACE(cut);
    push(new CSpektrumUndoSpecProps(&doc, "Eigenschaften", 1, 8, 50.0, 442.0, false, 0, 0));
    doc.m_nNumChan = 1;
    for (auto& spec : doc.m_pSpectrum) {
      spec->setSampleCount(8);
      spec->setSampleRate(50.0);
    }
    doc.m_pToneCarpet->setNumSamples(8);
    doc.toneTable()->setNumChan(1);
    doc.toneTable()->setNumSamples(8);
    doc.setTuning(442.0);
    const auto size = std::filesystem::file_size(topFile());
    std::filesystem::resize_file(topFile(), cut < 0 ? size - 1 : static_cast<uintmax_t>(cut));
    // Taken after the edit, like the table state below: a failed undo has to leave the 8 samples,
    // not the 12 from before.
    const auto before = levels(doc, 0);
    expectUndoRefused(tableState());
    EXPECT_EQ(doc.m_nNumChan, 1);
    EXPECT_EQ(doc.getNumSamples(), 8);
    EXPECT_EQ(doc.m_pSpectrum[0]->getSampleRate(), 50.0);
    EXPECT_EQ(doc.m_dStdPitch, 442.0);
    EXPECT_EQ(doc.m_pToneCarpet->getNumSamples(), 8);
    EXPECT_EQ(levels(doc, 0), before);
    // Back to the start for the next cut.
    doc.m_nNumChan = 2;
    for (auto& spec : doc.m_pSpectrum) {
      spec->setSampleCount(kSamples);
      spec->setSampleRate(100.0);
    }
    doc.m_pToneCarpet->setNumSamples(kSamples);
    doc.toneTable()->setNumSamples(kSamples);
    doc.setTuning(440.0);
  }
}

// A full disk while a step is stored: the cache's message is the only one,
// each time; a step too large for the undo memory is told the same way.
TEST_F(SpektrumUndoFileTest, AStepTheDiskCannotTakeIsToldInOneMessage) {
  // Opening this Linux device works, but each write to it fails as on a full disk. Where it does
  // not exist the test is skipped.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  // This is the name the cache gives its next file. A link placed there sends the step's data to
  // the full device, and the second attempt works the same way because the failed step did not use
  // up the number.
  const std::string full = docUndoCache().getFolder() + "/UndoFile0001.bin";
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    std::filesystem::create_symlink("/dev/full", full);
    EXPECT_FALSE(docUndoCache().pushStep(
        new CSpektrumUndoSamples(&doc, "Lautstärke", 0, 1, 0, kSamples - 1, true, false, false, false)));
    // symlink_status looks at the link itself and not at its target. The link has to be gone after
    // the failure, or create_symlink would throw in the second attempt.
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(full)));
    ASSERT_EQ(messages.shown().size(), static_cast<size_t>(attempt));
    EXPECT_NE(messages.shown().back().text.find("konnte nicht gespeichert werden"), std::string::npos);
  }
  docUndoCache().unregisterDoc(&doc);
  docUndoCache().registerDoc(&doc, false);
  // With a memory limit of 0 KB even a step of 1 KB is too large. As a local object it puts the
  // limits back before the fixture's destructor configures the cache again.
  ScopedUndoSettings tiny(0, -1, "");
  EXPECT_FALSE(docUndoCache().pushStep(
      new CSpektrumUndoSamples(&doc, "Lautstärke", 0, 1, 0, kSamples - 1, true, false, false, false)));
  ASSERT_EQ(messages.shown().size(), 3u);
  EXPECT_NE(messages.shown().back().text.find("größer als der gesamte Rückgängig-Speicher"), std::string::npos);
}

}  // namespace

// Undo switched off (its setup failed and said so) is told once per
// project; a project opened later is told again, even in the place in
// memory of one closed before.
TEST(UndoLossWarning, UndoOffIsToldOncePerProject) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  ScopedUndoSettings undoOff(-1, -1, "");
  std::optional<CSpektrumDok> doc;
  for (size_t project = 1; project <= 2; ++project) {
    // emplace destroys the old document and builds the new one in the same storage, so both have
    // the same address. A warning remembered by address alone would be missing for the second
    // project.
    doc.emplace();
    for (int step = 0; step < 2; ++step)
      EXPECT_FALSE(docUndoCache().pushStep(new CSpektrumUndoVoices(&*doc, "Stimmen konfigurieren")));
    // Two steps are refused in each project, yet the number of messages equals the number of
    // projects, so the second refusal stays silent.
    ASSERT_EQ(messages.shown().size(), project);
    EXPECT_NE(messages.shown().back().text.find("Rückgängig"), std::string::npos);
  }
}
