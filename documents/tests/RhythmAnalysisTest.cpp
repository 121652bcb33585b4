/*
 * Checks the rhythm analysis at two levels. The worker is called directly with an artificial
 * carpet whose onsets are known, so that its curves, its stopping and its release of fetched
 * samples can be verified. The document's own call is then run with a work service that refuses
 * every job, which shows what remains after a cancellation and when no job is needed at all.
 */
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/BackgrWork.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "platform/MessageService.h"
#include "recognition/CarpetCacheSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Carpet samples of a stand-in recogniser: key 40 sounds for 30 samples
// from every onset; counts what is fetched and not yet released.
class FakeCarpet : public CRhythmCarpetSource {
 public:
  // With a period of 50, samples 0 to 29 sound, 30 to 49 are silent and 50 is the next onset.
  FakeCarpet(int n, int period) : m_n(n), m_period(period) {}
  CCarpetCacheSample* fetch(int s) override {
    EXPECT_LT(s, m_n);
    auto* c = new CCarpetCacheSample;
    c->toneCodes.assign(880, encodeLevel(0.0));
    // Ten codes belong to a key, so key 40 fills the codes 400 to 409 of 880.
    if (s % m_period < 30)
      for (int p = 0; p < 10; ++p) c->toneCodes[static_cast<size_t>(400 + p)] = encodeLevel(0.5);
    ++held;
    maxHeld = std::max(maxHeld, held);
    return c;
  }
  // Each fetched sample is owned by the caller until it comes back here, once; the counters are
  // plain ints, so calls must not overlap.
  void release(CCarpetCacheSample* c) override {
    --held;
    delete c;
  }
  int held = 0, maxHeld = 0;

 private:
  int m_n, m_period;
};

void monoProject(CSpektrumDok& doc, int n) {
  doc.m_nNumChan = 1;
  doc.m_pSpectrum[0]->setFFTFrqs(22050, 1024);
  // A transform of 1024 points has 1024 / 2 + 1 = 513 frequency lines.
  doc.m_pSpectrum[0]->init(n, 513);
  doc.m_pSpectrum[0]->setSampleRate(100.0);
}

TEST(RhythmAnalysisTest, OnsetCurvePeaksAtTheOnsets) {
  CSpektrumDok doc;
  const int n = 400;
  monoProject(doc, n);
  FakeCarpet carpet(n, 50);  // every 500 ms at 100 samples per second
  std::vector<std::vector<float>> curves;
  ASSERT_EQ(analyzeRhythmWorker(&doc, carpet, curves, nullptr), 1);
  ASSERT_EQ(curves.size(), 3u);
  for (const auto& c : curves) ASSERT_EQ(c.size(), static_cast<size_t>(n));
  // Runs over the onsets 50 to 350. Onset 0 is left out because its window would begin before the
  // curve.
  for (int onset = 50; onset + 20 < n; onset += 50) {
    // The window of 40 samples is shorter than the period of 50, so a neighbouring onset cannot
    // supply the maximum.
    const auto from = curves[0].begin() + onset - 20, to = curves[0].begin() + onset + 20;
    const int peak = static_cast<int>(std::max_element(from, to) - curves[0].begin());
    EXPECT_NEAR(peak, onset, 1);
    EXPECT_GT(curves[0][static_cast<size_t>(peak)], 0.0f);
  }
  // At t = 0 the "before" window is empty: the energies of samples 0..4.
  EXPECT_GT(curves[0][0], 0.0f);
  EXPECT_EQ(carpet.held, 0);
  // The worker has to give samples back as it advances; holding all 400 would fail here.
  EXPECT_LE(carpet.maxHeld, 10);
  // No chord anywhere: the harmonic-change curve rests at 120.
  for (float v : curves[2]) EXPECT_GE(v, 120.0f);
}

TEST(RhythmAnalysisTest, StopEndsTheWorkerWithZero) {
  CSpektrumDok doc;
  monoProject(doc, 50);
  FakeCarpet carpet(50, 50);
  CBackgrWorkProt prot;
  // The stop is requested before the worker starts, so it must return 0 and still hold nothing.
  prot.requestStop();
  std::vector<std::vector<float>> curves;
  EXPECT_EQ(analyzeRhythmWorker(&doc, carpet, curves, &prot), 0);
  EXPECT_EQ(carpet.held, 0);
}

// A progress dialog whose user cancels at once.
class CancellingService : public IBackgrWorkService {
 public:
  bool run(const BackgrWorkRequest&) override { return false; }
};

TEST(RhythmAnalysisTest, CancelledAnalysisLeavesTheEvenDivision) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  CancellingService service;
  setBackgrWorkService(&service);
  CSpektrumDok doc;
  CBarLineAutoConf conf;
  conf.adaptToSound = 1;
  conf.maxTempoChangeBars = 20;
  EXPECT_FALSE(doc.analyzeRhythm(nullptr, false, conf));
  // The service is a local object, so it is unregistered before it goes out of scope. The check
  // above is an EXPECT, which lets this line run even when it fails.
  setBackgrWorkService(nullptr);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(doc.m_rhythmCurves.size(), 3u);
  for (const auto& c : doc.m_rhythmCurves) EXPECT_TRUE(c.empty());
  // Only the adaptation is switched off; the other settings of conf are kept, as the 20 shows.
  EXPECT_EQ(doc.m_barLineAutoConf.adaptToSound, 0);
  EXPECT_EQ(doc.m_barLineAutoConf.maxTempoChangeBars, 20);
}

TEST(RhythmAnalysisTest, PresentCurvesAreKeptUnlessForced) {
  CancellingService service;
  setBackgrWorkService(&service);
  CSpektrumDok doc;
  doc.m_rhythmCurves = {{1.0f}, {2.0f}, {3.0f}};
  CBarLineAutoConf conf;
  conf.adaptToSound = 1;
  // Success proves that no job was started, since this service would have made it fail.
  EXPECT_TRUE(doc.analyzeRhythm(nullptr, false, conf));
  setBackgrWorkService(nullptr);
  EXPECT_EQ(doc.m_rhythmCurves[1], std::vector<float>{2.0f});
  EXPECT_EQ(doc.m_barLineAutoConf.adaptToSound, 1);
}

}  // namespace
