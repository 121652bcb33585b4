/*
 * Tests the edited spectrum view and the wave pools rendered from it, using a small synthetic
 * project. The first group of tests asks getEditedSpecSample for single time indices and compares
 * the returned codes with the stored source, after placing boxes or setting options and view
 * state. The second group runs createPoolSpec_backgr directly and checks block sizes, cancelling
 * and agreement with a plain inverse FFT. The last group goes through createPoolSpec, which needs
 * an application with a registered wave template, and inspects the opened document. Expected
 * levels are worked out in the tests from the untouched source, so edits must leave the document's
 * own spectra unchanged.
 */
#include "audio/CreatePoolFromSamples_iFFT.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/model/EditedSample.h"
#include "views/spectrum/model/PoolFromSpectrum.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr int kFft = 64;
constexpr int kFrqs = kFft / 2 + 1;
constexpr uint8_t kSilent = 127;  // level 0.0

// A small FFT project of random content (fixed seed): 8000 Hz, 64-point
// frames every 32 samples.
struct Project {
  // The model is given a pointer to doc, so doc must be declared first: members are destroyed in
  // reverse order, and the model goes before the document it points to.
  CSpektrumDok doc;
  CSpectrumViewModel model;

  explicit Project(int samples = 10, int channels = 2) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ampl(150, 230), phase(0, 254);
    // Every spectrum is filled, even when channels is 1; only the channel count set further down
    // makes the project mono.
    for (auto& spec : doc.m_pSpectrum) {
      spec->init(samples, kFrqs);
      spec->setFFTFrqs(8000, kFft);
      spec->setWaveSampleRate(8000);
      spec->setSampleRate(8000.0 / 32);
      spec->setFFT(1);
      spec->setWindow(1, 2.0);
      spec->setPhaseTimeOffset(spec->getWindowDuration() / 2.0);
      for (int s = 0; s < samples; ++s)
        for (int k = 0; k < kFrqs; ++k) {
          CSpecPoint& p = spec->getSample(s)[k];
          // Codes 150 to 230 all lie above kSilent, so a silenced bin can never be mistaken for an
          // untouched one.
          p.amplCode = static_cast<uint8_t>(ampl(rng));
          p.phaseCode = static_cast<uint8_t>(phase(rng));
        }
    }
    doc.m_nNumChan = channels;
    doc.toneTable()->setNumSamples(samples);
    doc.m_pToneCarpet->setNumChan(channels);
    doc.m_pToneCarpet->setNumSamples(samples);
    // The model is attached last, once spectra, channel count and carpet sizes are in place, so
    // anything it reads from the document here is already valid.
    model.setDocument(&doc);
    model.resetState();
    model.initWorkSpectra();
  }

  // A frequency-view box of frequency indices lo..hi (rows count from the top).
  CSpecBoxHandle& addFreqBox(int profile, std::unique_ptr<CFreqViewBox> box, int first, int end, int lo, int hi) {
    // Time runs from first up to but not including end. Rows are flipped against frequency indices
    // and high is exclusive too: lo 4 and hi 10 give low = 32 - 10 = 22 and high = 33 - 4 = 29,
    // which is seven rows for seven bins.
    CSpecBoxHandle h;
    h.first = first;
    h.end = end;
    h.low = kFrqs - 1 - hi;
    h.high = kFrqs - lo;
    // The kind must be read before the box is moved into the handle, because the local pointer is
    // empty afterwards and the kind selects the list.
    const int kind = box->getKind();
    h.box = std::move(box);
    auto& list = doc.m_freqBoxes[static_cast<size_t>(profile)][static_cast<size_t>(kind)];
    list.push_back(std::move(h));
    return list.back();
  }

  // Level of the stored, unedited spectrum, used as the base for expected values.
  double source(int channel, int index, int k) const {
    return decodeLevel(doc.m_pSpectrum[channel]->getSample(index)[k].amplCode);
  }
};

// Only amplitude codes are collected, so comparisons made through this helper say nothing about
// phases.
std::vector<uint8_t> codesOf(const CSpecSample& s) {
  std::vector<uint8_t> v;
  for (int i = 0; i < s.getSize(); ++i) v.push_back(s[i].amplCode);
  return v;
}

// Within one level step of the expected amplitude.
::testing::AssertionResult nearLevel(uint8_t code, double expected) {
  // Levels are stored as 8-bit codes, so an exact match with a computed amplitude can't be
  // expected; the neighbouring codes on both sides bound the rounding error.
  const double lo = code > 0 ? decodeLevel(static_cast<uint8_t>(code - 1)) : 0.0;
  // From code 254 upwards there is no upper neighbour to compare with, so the bound is left open
  // and an expected value beyond the top of the scale still passes.
  const double hi = code < 254 ? decodeLevel(static_cast<uint8_t>(code + 1)) : 1e300;
  if (expected >= lo && expected <= hi) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "code " << int(code) << " (" << decodeLevel(code) << ") for " << expected;
}

// Profile 1 is the default because the tests put their boxes there; a box in another profile's
// list has no effect on the result.
CEditedSampleOptions withFreqBoxes(int profile = 1) {
  CEditedSampleOptions o;
  o.profile = profile;
  o.freqBoxes = true;
  return o;
}

TEST(EditedSpecSample, NothingToApplyGivesTheSourceOrThePreview) {
  Project p;
  p.addFreqBox(1, createFreqViewBox(1), 0, 10, 0, kFrqs - 1);  // not applied: options off
  CSpecSample a, b;
  CEditedSampleOptions none;
  none.profile = 1;
  // Filled beforehand so that the check below proves the call empties the list, not merely that it
  // leaves it alone.
  std::vector<int> changed{1, 2};
  // Channel -1 asks for both channels, the left into a and the right into b. With a single
  // channel, the result goes into the first sample and the second may be null.
  getEditedSpecSample(p.model, -1, 3, none, &a, &b, &changed);
  EXPECT_EQ(codesOf(a), codesOf(p.doc.m_pSpectrum[0]->getSample(3)));
  EXPECT_EQ(codesOf(b), codesOf(p.doc.m_pSpectrum[1]->getSample(3)));
  EXPECT_TRUE(changed.empty());
  // Target waves are off in the actual profile, so nothing applies there.
  none.profile = 0;
  none.targetWaves = true;
  getEditedSpecSample(p.model, 1, 4, none, &a, nullptr);
  EXPECT_EQ(codesOf(a), codesOf(p.doc.m_pSpectrum[1]->getSample(4)));

  p.model.m_previewOn = true;
  p.model.m_previewDialog = [](int, int, CSpecSample& s) {
    for (CSpecPoint& pt : s.getPoints()) pt.amplCode = 17;
  };
  getEditedSpecSample(p.model, 0, 2, none, &a, nullptr);
  EXPECT_EQ(codesOf(a), std::vector<uint8_t>(kFrqs, 17));
}

TEST(EditedSpecSample, TapClickIsSilentInTheFirstPeriodAndDecays) {
  Project p;
  CEditedSampleOptions o;
  o.tapPeriod = 4;
  o.tapVolume = 100.0;
  CSpecSample s;
  // With period 4, index 3 still lies before the first click. All bins are silent although the
  // source is not, so the tap sound replaces the spectrum instead of being mixed into it.
  getEditedSpecSample(p.model, 0, 3, o, &s, nullptr);
  EXPECT_EQ(codesOf(s), std::vector<uint8_t>(kFrqs, kSilent));
  // Middle C's fundamental at 440 Hz tuning: bin round(261.63 / 125) = 2.
  getEditedSpecSample(p.model, 0, 4, o, &s, nullptr);
  EXPECT_TRUE(nearLevel(s[2].amplCode, 1.0));
  // Index 7 is three indices after the click at 4. At 250 indices per second the expected level is
  // exp(-0.375), about 0.69.
  getEditedSpecSample(p.model, 0, 7, o, &s, nullptr);
  EXPECT_TRUE(nearLevel(s[2].amplCode, std::exp(-0.0005 * 3 * 250)));
  // A stored period of 0 must not divide.
  o.tapPeriod = 0;
  getEditedSpecSample(p.model, 0, 7, o, &s, nullptr);
  EXPECT_EQ(codesOf(s), codesOf(p.doc.m_pSpectrum[0]->getSample(7)));
}

TEST(EditedSpecSample, IsolationKeepsTheRowsAndTheLargerOfOverlappingBoxes) {
  // A negative marker can't collide with a real factor, and 0.0 is already taken for bins that
  // must be silenced.
  constexpr double kUntouched = -1.0;  // outside every box
  Project p;
  auto half = createFreqViewBox(0);
  static_cast<CFreqIsolBox&>(*half).factor[0] = 0.5;
  p.addFreqBox(1, std::move(half), 2, 6, 4, 10);
  p.addFreqBox(1, createFreqViewBox(0), 3, 5, 8, 12);  // factor 1
  struct Case {
    int index, k;
    double factor;
  };
  // The first box spans indices 2 to 5 and bins 4 to 10, the second indices 3 and 4 and bins 8 to
  // 12. At 2/12 only the first is active and misses the bin, so it is silenced; at 3/9 both cover
  // it and max(0.5, 1) wins; at 6/8 no box is active in time, so the source stays.
  for (const Case& c : {Case{2, 4, 0.5}, Case{2, 8, 0.5}, Case{2, 12, 0.0}, Case{3, 6, 0.5}, Case{3, 9, 1.0},
                        Case{4, 12, 1.0}, Case{4, 3, 0.0}, Case{5, 8, 0.5}, Case{6, 8, kUntouched}}) {
    SCOPED_TRACE(testing::Message() << c.index << "/" << c.k);
    CSpecSample a, b;
    getEditedSpecSample(p.model, -1, c.index, withFreqBoxes(), &a, &b);
    for (int ch = 0; ch < 2; ++ch) {
      const uint8_t code = (ch ? b : a)[c.k].amplCode;
      if (c.factor == kUntouched)
        EXPECT_EQ(code, p.doc.m_pSpectrum[ch]->getSample(c.index)[c.k].amplCode);
      else if (c.factor == 0.0)
        EXPECT_EQ(code, kSilent);
      else
        EXPECT_TRUE(nearLevel(code, c.factor * p.source(ch, c.index, c.k)));
    }
  }
  // Another profile's boxes do not apply.
  CSpecSample a;
  getEditedSpecSample(p.model, 0, 3, withFreqBoxes(2), &a, nullptr);
  EXPECT_EQ(codesOf(a), codesOf(p.doc.m_pSpectrum[0]->getSample(3)));
}

TEST(EditedSpecSample, ToneIsolationOnlyWhereTheCarpetIsComputed) {
  Project p;
  CSpecBoxHandle h;
  h.first = 2;
  h.end = 5;
  h.low = 300;
  h.high = 400;
  h.box = createToneViewBox(0);
  p.doc.m_toneBoxes[1][0].push_back(std::move(h));
  CEditedSampleOptions o;
  o.profile = 1;
  o.toneBoxes = true;
  CSpecSample s;
  // An empty carpet has nothing in the box's rows.
  getEditedSpecSample(p.model, 0, 3, o, &s, nullptr);
  EXPECT_EQ(codesOf(s), std::vector<uint8_t>(kFrqs, kSilent));
  // Index 5 equals the box's exclusive end, so isolation no longer applies and the source comes
  // through.
  getEditedSpecSample(p.model, 0, 5, o, &s, nullptr);
  EXPECT_EQ(codesOf(s), codesOf(p.doc.m_pSpectrum[0]->getSample(5)));
  p.doc.m_bContentOutside = 1;  // carpet computed nowhere
  getEditedSpecSample(p.model, 0, 3, o, &s, nullptr);
  EXPECT_EQ(codesOf(s), codesOf(p.doc.m_pSpectrum[0]->getSample(3)));
}

TEST(EditedSpecSample, VolumeRampBlendsFromTheFirstToTheLastIndex) {
  Project p;
  auto box = createFreqViewBox(1);
  auto& v = static_cast<CFreqVolumeBox&>(*box);
  v.n = 1;
  v.factor[0] = 0.0;
  v.factor[1] = 2.0;
  p.addFreqBox(1, std::move(box), 1, 6, 5, 5);  // last index 5
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    CSpecSample s;
    getEditedSpecSample(p.model, 0, i, withFreqBoxes(), &s, nullptr);
    // The ramp reaches its end value at the last index inside the box, not at the exclusive end:
    // indices 1 to 5 give 0, 0.5, 1, 1.5 and 2.
    const double f = 2.0 * (i - 1) / 4.0;
    if (f == 0.0) EXPECT_EQ(s[5].amplCode, kSilent);
    else EXPECT_TRUE(nearLevel(s[5].amplCode, f * p.source(0, i, 5)));
    EXPECT_EQ(s[6].amplCode, p.doc.m_pSpectrum[0]->getSample(i)[6].amplCode);
  }
}

TEST(EditedSpecSample, BridgeCrossfadesTheEdgesOnlyStrictlyInside) {
  Project p;
  p.addFreqBox(1, createFreqViewBox(2), 2, 7, 3, 20);  // from 0 % to 100 %: p1 = 2, p2 = 6
  p.addFreqBox(1, createFreqViewBox(2), 8, 9, 3, 20);  // one index wide
  // Indices 2 and 6 are the edges the bridge blends from, so they keep their content. In the box
  // at 8, both edges coincide and nothing lies between them.
  for (int i : {2, 6, 8}) {
    SCOPED_TRACE(i);
    CSpecSample s;
    std::vector<int> changed;
    getEditedSpecSample(p.model, 1, i, withFreqBoxes(), &s, nullptr, &changed);
    EXPECT_EQ(codesOf(s), codesOf(p.doc.m_pSpectrum[1]->getSample(i)));
    EXPECT_TRUE(changed.empty());
  }
  for (int i = 3; i <= 5; ++i) {
    SCOPED_TRACE(i);
    CSpecSample s;
    std::vector<int> changed;
    getEditedSpecSample(p.model, 1, i, withFreqBoxes(), &s, nullptr, &changed);
    // The content at i itself plays no part; only the two edges count. Index 3 gives t = 0.25, so
    // three quarters of index 2 plus one quarter of index 6.
    const double t = (i - 2) / 4.0;
    for (int k : {3, 10, 20})
      EXPECT_TRUE(nearLevel(s[k].amplCode, (1 - t) * p.source(1, 2, k) + t * p.source(1, 6, k)));
    for (int k : {2, 21}) EXPECT_EQ(s[k].amplCode, p.doc.m_pSpectrum[1]->getSample(i)[k].amplCode);
    // When a bridge applies, the list holds one flag per bin, 1 inside the box's bins 3 to 20 and
    // 0 outside; when nothing applies it is empty.
    ASSERT_EQ(changed.size(), size_t(kFrqs));
    EXPECT_EQ(changed[0], 0);
    EXPECT_EQ(changed[10], 1);
    EXPECT_EQ(changed[21], 0);
  }
}

TEST(EditedSpecSample, TransposeMovesTheBoxContentUpAnOctave) {
  Project p;
  // Silence everything but one partial at bin 4 (500 Hz).
  for (auto& spec : p.doc.m_pSpectrum)
    for (int k = 0; k < kFrqs; ++k) spec->getSample(3)[k].amplCode = k == 4 ? 230 : kSilent;
  auto box = createFreqViewBox(3);
  // Twelve semitones double the frequency, so 500 Hz in bin 4 moves to 1000 Hz in bin 8. That lies
  // above the box's top bin 6: the result may land outside the box.
  static_cast<CFreqTransposeBox&>(*box).semitones[0] = 12.0;
  p.addFreqBox(1, std::move(box), 3, 4, 2, 6);
  CSpecSample a, b;
  std::vector<int> changed;
  getEditedSpecSample(p.model, -1, 3, withFreqBoxes(), &a, &b, &changed);
  for (const CSpecSample* s : {&a, &b}) {
    EXPECT_EQ((*s)[4].amplCode, kSilent);  // old factor 0
    EXPECT_GT(decodeLevel((*s)[8].amplCode), 0.5 * decodeLevel(230));
  }
  ASSERT_EQ(changed.size(), size_t(kFrqs));
  EXPECT_EQ(changed[8], 1);
  // Bin 4 was silenced yet is not flagged, so the flags can't be read as a list of all bins whose
  // amplitude differs from the source.
  EXPECT_EQ(changed[4], 0);
}

TEST(PoolFromSpectrum, UneditedIsThePlainInverseFftScaled) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    Project p(10, channels);
    CPoolWorkParam param;
    param.doc = &p.doc;
    param.view = &p.model;
    param.first = 0;
    param.last = 9;
    param.channels = channels;
    ASSERT_EQ(createPoolSpec_backgr(&param, nullptr), 1) << param.error;
    for (int c = 0; c < channels; ++c) {
      std::string error;
      // The reference is built for the same inclusive range and then scaled and clipped as the
      // worker's result is expected to be; changing the gain in the worker means changing 0.65
      // here.
      auto ref = createPoolFromSpectrumIFFT(p.doc.m_pSpectrum[c].get(), 0, 9, error, nullptr, 1);
      ASSERT_TRUE(ref) << error;
      ref->scale(0.65);
      ref->clip(0);
      ASSERT_TRUE(param.pools[c]);
      ASSERT_EQ(param.pools[c]->getSize(), ref->getSize());
      for (int i = 0; i < ref->getSize(); ++i) ASSERT_NEAR((*param.pools[c])[i], (*ref)[i], 1e-6) << i;
    }
    // A mono project must leave the second pool empty, since callers can tell the channel count
    // from it.
    EXPECT_EQ(param.pools[1] != nullptr, channels == 2);
  }
}

TEST(PoolFromSpectrum, OneIndexGivesOneBlockAndCancelStops) {
  Project p(10, 2);
  CPoolWorkParam param;
  param.doc = &p.doc;
  param.view = &p.model;
  // The range includes both ends, so equal values still mean one frame: no hops plus 64 samples.
  param.first = param.last = 4;
  param.channels = 2;
  param.options = withFreqBoxes();
  ASSERT_EQ(createPoolSpec_backgr(&param, nullptr), 1);
  EXPECT_EQ(param.pools[0]->getSize(), kFft);
  EXPECT_EQ(param.pools[1]->getSize(), kFft);

  CPoolWorkParam cancelled;
  cancelled.doc = &p.doc;
  cancelled.view = &p.model;
  cancelled.last = 9;
  CBackgrWorkProt prot;
  // The stop is requested before the work starts, which makes the outcome independent of timing.
  // The worker then returns 0 and puts the reason in error.
  prot.requestStop();
  EXPECT_EQ(createPoolSpec_backgr(&cancelled, &prot), 0);
  EXPECT_EQ(cancelled.error, "Aktion abgebrochen.");
}

class PoolDocument : public ::testing::Test {
 protected:
  // Declaration order matters: scoped refers to messages, so it has to be constructed after it and
  // is destroyed before it.
  CWinApp app;
  ScriptedMessageService messages;
  ScopedMessageService scoped{messages};
  // Pools open without a window here; the tests read the document.
  void SetUp() override {
    app.AddDocTemplate(std::make_unique<CWaveDokTemplate>([](CDocument*, bool) { return true; }));
  }
};

TEST_F(PoolDocument, OpensAsAWavePoolOfTheProjectsLength) {
  Project p(10, 2);
  p.doc.m_dStdPitch = 442.0;
  p.model.m_channelDisplay = 0;
  CWaveDok* wave = createPoolSpec(p.model, false);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->m_nNumChan, 2);
  ASSERT_TRUE(wave->m_pPool[0] && wave->m_pPool[1]);
  // 9 hops of 32 samples plus one frame.
  EXPECT_EQ(wave->m_pPool[0]->getSize(), 9 * 32 + kFft);
  EXPECT_EQ(wave->m_pPool[1]->getSize(), wave->m_pPool[0]->getSize());
  EXPECT_DOUBLE_EQ(wave->m_dStdPitch, 442.0);
  EXPECT_TRUE(wave->m_strFilePath.empty());
  // The new document has no path and counts as modified, as its content exists only in memory.
  EXPECT_TRUE(wave->IsModified());
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(PoolDocument, StereoFilterGivesMonoAndCancelOrNoRangeGivesNothing) {
  Project p(10, 2);
  // With this display setting the stereo filter is offered and preselected, and the two channels
  // are reduced to one pool.
  p.model.m_channelDisplay = 4;
  CPoolSpecChoice seen;
  CWaveDok* wave = createPoolSpec(p.model, false, [&](CPoolSpecChoice& c) {
    seen = c;
    return true;
  });
  EXPECT_TRUE(seen.stereoFilterAvailable);
  EXPECT_TRUE(seen.stereoFilter);
  EXPECT_EQ(seen.profile, p.model.m_editProfile);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->m_nNumChan, 1);
  EXPECT_FALSE(wave->m_pPool[1]);

  // Counted after the first pool was opened, so the final check shows that neither the refused
  // choice nor the missing range left a document behind.
  const size_t before = app.getDocTemplates().front()->getDocuments().size();
  EXPECT_EQ(createPoolSpec(p.model, false, [](CPoolSpecChoice&) { return false; }), nullptr);
  p.model.m_rangeMarkOn = false;
  bool asked = false;
  // The assignment also returns true, so had the question been asked, the call would have gone on.
  // A missing range must be noticed before the user is asked anything.
  EXPECT_EQ(createPoolSpec(p.model, true, [&](CPoolSpecChoice&) { return asked = true; }), nullptr);
  EXPECT_FALSE(asked);
  p.model.m_rangeMarkOn = true;
  p.model.m_rangeStart = 6;
  // Start and end are deliberately reversed; indices 4 to 6 are still rendered, giving two hops of
  // 32 plus one frame, 128 samples.
  p.model.m_rangeEnd = 4;
  wave = createPoolSpec(p.model, true);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->m_pPool[0]->getSize(), 2 * 32 + kFft);
  EXPECT_EQ(app.getDocTemplates().front()->getDocuments().size(), before + 1);
}

}  // namespace
