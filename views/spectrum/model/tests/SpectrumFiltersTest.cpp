/*
 * Runs the spectrum filter commands by id on a small stereo spectrum of random codes and checks
 * which samples and channels change, which undo step is recorded and whether undo restores the
 * content. A test sets the range or channel display, assigns a dialog hook that edits the settings
 * and returns whether to go on, calls run and compares with the copy FilterProject took at the
 * start. Amplitude and phase are compared as stored codes, so an undo must be exact.
 */
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/SpectrumFilters.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int kFft = 64;
// An FFT of 64 gives bins 0 to 32, of which 32 is the Nyquist bin.
constexpr int kFrqs = kFft / 2 + 1;

std::vector<uint8_t> ampls(const CWaveSpectrum& s, int i) {
  std::vector<uint8_t> v;
  for (int k = 0; k < s.getFrqCount(); ++k) v.push_back(s.getSample(i)[k].amplCode);
  return v;
}
// Phase correction silences the Nyquist bin of an FFT spectrum.
std::vector<uint8_t> amplsBelowNyquist(const CWaveSpectrum& s, int i) {
  std::vector<uint8_t> v = ampls(s, i);
  v.pop_back();
  return v;
}
std::vector<uint8_t> phases(const CWaveSpectrum& s, int i) {
  std::vector<uint8_t> v;
  for (int k = 0; k < s.getFrqCount(); ++k) v.push_back(s.getSample(i)[k].phaseCode);
  return v;
}

// A stereo FFT project of random content (fixed seed), the range 4..11 of
// 20 samples marked.
struct FilterProject {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  CSpektrumSettings settings;
  CFilterDialogHooks hooks;
  // Must be declared after the three members it is built from. It sees later changes to hooks,
  // which is why a test can assign a hook after construction.
  CSpectrumFilterCommands filters{model, settings, hooks};
  std::array<CWaveSpectrum, 2> before;

  explicit FilterProject(bool fft = true) {
    // The fixed seed makes each run alike. Amplitude codes lie between 120 and 230, so a code of 0
    // found later is a real change.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> ampl(120, 230), phase(0, 254);
    for (auto& spec : doc.m_pSpectrum) {
      spec->init(20, kFrqs);
      spec->setFFTFrqs(8000, kFft);
      spec->setWaveSampleRate(8000);
      // A step of 32 wave samples, half the FFT length, gives 250 spectrum samples per second.
      spec->setSampleRate(8000.0 / 32);
      spec->setFFT(fft ? 1 : 0);
      spec->setWindow(1, 2.0);
      spec->setPhaseTimeOffset(spec->getWindowDuration() / 2.0);
      for (int s = 0; s < 20; ++s)
        for (int k = 0; k < kFrqs; ++k) {
          CSpecPoint& p = spec->getSample(s)[k];
          p.amplCode = static_cast<uint8_t>(ampl(rng));
          p.phaseCode = static_cast<uint8_t>(phase(rng));
        }
    }
    doc.m_nNumChan = 2;
    doc.toneTable()->setNumSamples(20);
    doc.m_pToneCarpet->setNumChan(2);
    doc.m_pToneCarpet->setNumSamples(20);
    model.setDocument(&doc);
    model.resetState();
    mark(4, 11);
    before = {*doc.m_pSpectrum[0], *doc.m_pSpectrum[1]};
  }
  ~FilterProject() { docUndoCache().clearDoc(&doc); }
  // Both ends belong to the range, so 4 to 11 marks eight samples.
  void mark(int first, int last) {
    model.m_rangeMarkOn = true;
    model.m_rangeStart = first;
    model.m_rangeEnd = last;
  }
  CWaveSpectrum& spec(int c) { return *doc.m_pSpectrum[c]; }
  bool unchanged(int c, int i) const {
    return ampls(*doc.m_pSpectrum[c], i) == ampls(before[size_t(c)], i) &&
           phases(*doc.m_pSpectrum[c], i) == phases(before[size_t(c)], i);
  }
  bool allRestored() const {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 20; ++i)
        if (!unchanged(c, i)) return false;
    return true;
  }
};

// Display 2 shows the left channel. The undo step must hold that channel alone, or undoing it
// would overwrite a later change on the right.
TEST(SpectrumFilters, WithTheLeftChannelShownOnlyChannelZeroChangesAndIsUndone) {
  FilterProject p;
  p.model.m_channelDisplay = 2;
  p.hooks.threshold = [](CFilterThresholdDlgConf& c) {
    c.m_dThreshold = 0.5;
    return true;
  };
  ASSERT_TRUE(p.filters.run(40106));
  EXPECT_EQ(p.settings.m_filterThreshold.m_dThreshold, 0.5);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(p.unchanged(1, i)) << i;
    const bool inRange = i >= 4 && i <= 11;
    // Checks both directions: samples outside the range stay as they were, and each sample from 4
    // to 11 must have changed.
    EXPECT_EQ(p.unchanged(0, i), !inRange) << i;
  }
  for (int k = 1; k < kFrqs; ++k) {
    const double l = decodeLevel(p.spec(0).getSample(5)[k].amplCode);
    EXPECT_TRUE(l == 0.0 || l >= 0.5) << k;
  }
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Schwellwert");
  // Someone else changes the right channel: the step restores only the left.
  p.spec(1).getSample(5)[3].amplCode = 0;
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(p.unchanged(0, i)) << i;
  EXPECT_EQ(p.spec(1).getSample(5)[3].amplCode, 0);
}

// The hook writes 0.9 before it refuses, so 0.001 in the settings afterwards shows that a refused
// edit is not kept.
TEST(SpectrumFilters, CancelChangesNothingAndRecordsNothing) {
  FilterProject p;
  p.hooks.threshold = [](CFilterThresholdDlgConf& c) {
    c.m_dThreshold = 0.9;
    return false;
  };
  EXPECT_FALSE(p.filters.run(40106));
  EXPECT_EQ(p.settings.m_filterThreshold.m_dThreshold, 0.001);
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  EXPECT_TRUE(p.allRestored());
  // No range and the question refused: no dialog at all.
  p.model.m_rangeMarkOn = false;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  messages.answer(IDCANCEL);
  int asked = 0;
  p.hooks.threshold = [&](CFilterThresholdDlgConf&) { return ++asked, true; };
  EXPECT_FALSE(p.filters.run(40106));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(messages.shown().size(), 1u);
}

TEST(SpectrumFilters, MorphologyCorrectsPhasesExceptAfterErosion) {
  struct Case {
    const char* name;
    int operation, first, last;
    bool phasesChange;
  };
  for (const Case c : {Case{"erosion", 1, 4, 11, false}, Case{"dilation", 0, 4, 11, true},
                       Case{"closing", 3, 4, 11, true}}) {
    SCOPED_TRACE(c.name);
    FilterProject p;
    p.mark(c.first, c.last);
    p.hooks.morph = [&](CFilterMorphDlgConf& conf, CFilterKernel& kernel) {
      conf.m_nOperation = c.operation;
      conf.m_nIterations = 2;
      kernel.rows() = {{1.0}, {1.0}, {1.0}};
      // Three rows of a single column, with the origin on the middle one.
      kernel.setOrigin(1, 0);
      return true;
    };
    ASSERT_TRUE(p.filters.run(40116));
    // Both flags gather over the two channels and the whole range, so one changed code sets them;
    // after erosion not a single phase in the range may differ.
    bool phaseChanged = false, amplChanged = false;
    for (int c2 = 0; c2 < 2; ++c2)
      for (int i = c.first; i <= c.last; ++i) {
        phaseChanged |= phases(p.spec(c2), i) != phases(p.before[size_t(c2)], i);
        amplChanged |= ampls(p.spec(c2), i) != ampls(p.before[size_t(c2)], i);
      }
    EXPECT_EQ(phaseChanged, c.phasesChange);
    EXPECT_TRUE(amplChanged);
    EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Morphologie");
    ASSERT_TRUE(docUndoCache().undo(&p.doc));
    EXPECT_TRUE(p.allRestored());
  }
}

TEST(SpectrumFilters, ResolutionAndPitchShiftRefuseASpectrumThatIsNotFft) {
  // Both commands must refuse before their dialog opens. One counter serves both hooks, as a call
  // to either would be wrong.
  for (int id : {40114, 40056}) {
    FilterProject p(false);
    ScriptedMessageService messages;
    ScopedMessageService scope(messages);
    int asked = 0;
    p.hooks.resolution = [&](CFilterResolutionDlgConf&) { return ++asked, true; };
    p.hooks.pitchShift = [&](CPitchShiftDlgConf&, int, int) { return ++asked, true; };
    EXPECT_FALSE(p.filters.run(id));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, id == 40114 ? "Auflösungsverbesserung bei diesem Spektrum ist nicht möglich, "
                                                      "da es sich um kein FFT-Spektrum handelt."
                                                    : "Pitch-Shifting bei diesem Spektrum ist nicht möglich, da es "
                                                      "sich um kein FFT-Spektrum handelt.");
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  }
}

// Factor 1 leaves the codes as they were but still records a step, so both undos at the end must
// succeed.
TEST(SpectrumFilters, VolumeOneStillRecordsAStepAndTwoScalesTheRange) {
  FilterProject p;
  double factor = 1.0;
  p.hooks.volume = [&](CVolumeDlgConf& c) {
    c.m_dFactor = factor;
    return true;
  };
  p.doc.SetModifiedFlag(false);
  ASSERT_TRUE(p.filters.run(40048));
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Lautstärke");
  EXPECT_TRUE(p.doc.IsModified());
  EXPECT_TRUE(p.allRestored());
  factor = 2.0;
  ASSERT_TRUE(p.filters.run(40048));
  EXPECT_EQ(p.settings.m_volume.m_dFactor, 2.0);
  // The starting copy is still the right base, since factor 1 changed nothing. Sample 11 is the
  // last in the range and 12 the first after it. The tolerance leaves room for levels being stored
  // as byte codes.
  const double was = decodeLevel(p.before[1].getSample(11)[5].amplCode);
  EXPECT_NEAR(decodeLevel(p.spec(1).getSample(11)[5].amplCode) / was, 2.0, 0.05);
  EXPECT_TRUE(p.unchanged(1, 12));
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_TRUE(p.allRestored());
}

// Acts on the whole spectrum, not just the marked range: the 20 samples stay and the rate falls
// from 250 to 125 per second, so sample 19 comes at twice its time. Undo must bring back the rate
// as well as the codes.
TEST(SpectrumFilters, TimeStretchKeepsTheSamplesAndChangesTheRate) {
  FilterProject p;
  p.hooks.timeStretch = [](CTimeStretchDlgConf& c) {
    c.m_dFactor = 2.0;
    return true;
  };
  const double rate = p.spec(0).getSampleRate();
  const double duration = p.spec(0).getSampleTime(19);
  ASSERT_TRUE(p.filters.run(40054));
  for (int c = 0; c < 2; ++c) {
    EXPECT_DOUBLE_EQ(p.spec(c).getSampleRate(), rate / 2.0);
    EXPECT_EQ(p.spec(c).getSampleCount(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(amplsBelowNyquist(p.spec(c), i), amplsBelowNyquist(p.before[size_t(c)], i));
  }
  EXPECT_NEAR(p.spec(0).getSampleTime(19), 2.0 * duration, 1e-3);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Time-Stretching");
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_DOUBLE_EQ(p.spec(0).getSampleRate(), rate);
  EXPECT_DOUBLE_EQ(p.spec(1).getSampleRate(), rate);
  EXPECT_TRUE(p.allRestored());
}

// With only samples 7 and 8 marked, any spill into 6 or 9 would show.
TEST(SpectrumFilters, PitchShiftWithTheRightChannelShownChangesOnlyItsRange) {
  FilterProject p;
  p.mark(7, 8);
  p.model.m_channelDisplay = 3;
  p.hooks.pitchShift = [](CPitchShiftDlgConf& c, int, int) {
    c.m_dSemitones = 3.0;
    return true;
  };
  ASSERT_TRUE(p.filters.run(40056));
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(p.unchanged(0, i)) << i;
    if (i < 7 || i > 8) {
      EXPECT_TRUE(p.unchanged(1, i)) << i;
    }
  }
  EXPECT_FALSE(p.unchanged(1, 7));
  EXPECT_EQ(p.settings.m_pitchShift.m_dSemitones, 3.0);
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_TRUE(p.allRestored());
}

TEST(SpectrumFilters, EditProfileComputesEveryEditedSampleFromTheUnchangedSpectrum) {
  FilterProject p;
  p.model.m_editProfile = 1;
  // A bridge box reads the samples at its edges, which lie in the range.
  CSpecBoxHandle h;
  h.first = 5;
  h.end = 10;
  h.low = 0;
  h.high = kFrqs;
  h.box = createFreqViewBox(2);
  p.doc.m_freqBoxes[1][2].push_back(std::move(h));
  CEditedSampleOptions o;
  o.profile = 1;
  o.freqBoxes = true;
  p.model.initWorkSpectra();
  // Worked out before the filter runs. If results were written back while later samples still had
  // to read the spectrum, samples that depend on the box's edges would differ from these.
  std::vector<std::vector<uint8_t>> expected[2];
  for (int i = 4; i <= 11; ++i) {
    CSpecSample a, b;
    // Channel -1 fills a and b, one for each channel.
    getEditedSpecSample(p.model, -1, i, o, &a, &b);
    std::vector<uint8_t> va, vb;
    for (int k = 0; k < kFrqs - 1; ++k) va.push_back(a[k].amplCode), vb.push_back(b[k].amplCode);
    expected[0].push_back(va);
    expected[1].push_back(vb);
  }
  std::string shownName;
  // Switches off tone boxes and target waves and leaves the rest of opt as the command filled it
  // in. The name must be the entry of m_profileNames at m_editProfile, here 1.
  p.hooks.editProfile = [&](const std::string& name, CEditedSampleOptions& opt) {
    shownName = name;
    opt.toneBoxes = false;
    opt.targetWaves = false;
    return true;
  };
  p.doc.m_profileNames = {"[Ist-Zustand]", "Soll 1", "Soll 2", "Soll 3", "Soll 4", "Soll 5"};
  ASSERT_TRUE(p.filters.run(40118));
  EXPECT_EQ(shownName, "Soll 1");
  for (int c = 0; c < 2; ++c)
    for (int i = 4; i <= 11; ++i) EXPECT_EQ(amplsBelowNyquist(p.spec(c), i), expected[c][size_t(i - 4)]) << c << " " << i;
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Wende Bearbeitungsprofil an");
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_TRUE(p.allRestored());
}

// Enabled only with display 4 and two channels together. It asks a yes/no question: IDNO ends
// without an undo step, while IDYES makes the amplitudes of both channels equal within the range.
TEST(SpectrumFilters, StereoFilterOnlyForTwoChannelsShownThroughIt) {
  FilterProject p;
  EXPECT_FALSE(p.filters.isEnabled(40120));
  p.model.m_channelDisplay = 4;
  EXPECT_TRUE(p.filters.isEnabled(40120));
  p.doc.m_nNumChan = 1;
  EXPECT_FALSE(p.filters.isEnabled(40120));
  p.doc.m_nNumChan = 2;
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  messages.answer(IDNO);
  EXPECT_FALSE(p.filters.run(40120));
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));
  messages.answer(IDYES);
  ASSERT_TRUE(p.filters.run(40120));
  for (int i = 4; i <= 11; ++i) EXPECT_EQ(ampls(p.spec(0), i), ampls(p.spec(1), i)) << i;
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_TRUE(p.allRestored());
}

}  // namespace
