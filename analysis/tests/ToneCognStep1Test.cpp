/*
 * Checks the first analysis step, which turns carpet levels into an amplitude, fine position and
 * sustain per key and a norm per sample. A CognFixture puts a fake carpet under the cognition; the
 * tests set levels, run the step over an inclusive sample range and read its result arrays. The
 * fake counts locks and unlocks, which shows whether carpet samples are given back when a run ends
 * normally, is stopped or throws.
 */
#include "ToneCognTestUtil.h"
#include "framework/BackgrWorkProt.h"

#include <gtest/gtest.h>

namespace {

TEST(ToneCognStep1Test, KeyLevelsFinePositionsAndNorm) {
  CognFixture fx(40, 10);
  fx.source->setLevel(fineStep(60, 3), 0, 39, 0.5);
  fx.source->setLevel(fineStep(60, 7), 0, 39, 0.25);
  fx.source->setLevel(fineStep(64, 0), 0, 39, 0.25);
  ASSERT_EQ(fx.cogn.toneCogn_step1(1, 5, 20, nullptr), 1);
  EXPECT_EQ(fx.cogn.nChannel, -1);  // one channel: always the mix
  EXPECT_EQ(fx.cogn.nFirst, 5);
  EXPECT_EQ(fx.cogn.nLast, 20);
  // Samples 5 to 20 inclusive make 16 entries, so index 0 of a result row is sample 5. Key 39 is
  // MIDI 60, as keys count from 21.
  ASSERT_EQ(fx.cogn.keyAmpl[39].size(), 16u);
  const float half = float(decodeLevel(encodeLevel(0.5)));
  const float quarter = float(decodeLevel(encodeLevel(0.25)));
  EXPECT_FLOAT_EQ(fx.cogn.keyAmpl[39][0], half);
  EXPECT_EQ(fx.cogn.keyFine[39][0], 3);
  EXPECT_EQ(fx.cogn.keyFine[43][0], 0);
  EXPECT_EQ(fx.cogn.keyAmpl[50][0], 0.0f);
  EXPECT_EQ(fx.cogn.keyFine[50][0], 5);  // silent key: the middle
  // Key 39 enters the norm only with its strongest fine step, the 0.5 at position 3; its 0.25 at
  // position 7 is left out, and the quarter here comes from MIDI 64.
  EXPECT_FLOAT_EQ(fx.cogn.sampleNorm[0], std::sqrt(half * half + quarter * quarter));
  EXPECT_EQ(fx.cogn.getFineCode(0, 39), 393);
}

TEST(ToneCognStep1Test, SustainNeedsTheLevelToLast) {
  CognFixture fx(60, 10);
  const float v = float(decodeLevel(encodeLevel(0.5)));
  fx.source->setLevel(fineStep(40), 0, 2, 0.5);   // three samples
  fx.source->setLevel(fineStep(50), 0, 7, 0.5);   // eight of ten
  fx.source->setLevel(fineStep(70), 0, 59, 0.5);  // to the carpet's end
  ASSERT_EQ(fx.cogn.toneCogn_step1(0, 0, 59, nullptr), 1);
  EXPECT_EQ(fx.cogn.keySustain[19][0], 0.0f);
  EXPECT_FLOAT_EQ(fx.cogn.keySustain[29][0], 0.1f * v);
  EXPECT_FLOAT_EQ(fx.cogn.keySustain[49][40], 0.1f * v);
  // At the last sample the window is one sample and nine zeros.
  EXPECT_EQ(fx.cogn.keySustain[49][59], 0.0f);
  EXPECT_EQ(fx.source->locks, fx.source->unlocks);
}

TEST(ToneCognStep1Test, EveryLockIsReleasedOnCancelAndError) {
  {
    CognFixture fx(50, 10);
    CBackgrWorkProt prot(0);
    prot.requestStop();
    EXPECT_EQ(fx.cogn.toneCogn_step1(0, 0, 49, &prot), 0);
    // A count above zero proves that the stop came after work had begun; otherwise equal counts
    // could just mean 0 and 0.
    EXPECT_GT(fx.source->locks, 0);
    EXPECT_EQ(fx.source->locks, fx.source->unlocks);
    EXPECT_TRUE(fx.source->held.empty());
  }
  {
    CognFixture fx(50, 10);
    // The fake throws before it counts the lock, so the failed lookup of sample 25 needs no unlock
    // and the counts must still agree.
    fx.source->throwAt = 25;
    EXPECT_THROW(fx.cogn.toneCogn_step1(0, 0, 49, nullptr), std::runtime_error);
    EXPECT_GT(fx.source->locks, 0);
    EXPECT_EQ(fx.source->locks, fx.source->unlocks);
    EXPECT_TRUE(fx.source->held.empty());
  }
  {
    CognFixture fx(50, 10);
    EXPECT_EQ(fx.cogn.toneCogn_step1(0, 0, 49, nullptr), 1);
    // Ten lookups per sample, fewer near the end.
    EXPECT_EQ(fx.source->locks, 50 * 10 - 45);
    EXPECT_EQ(fx.source->locks, fx.source->unlocks);
  }
}

TEST(ToneCognStep1DeathTest, InvalidUse) {
  CognFixture fx(30, 10);
  EXPECT_DEATH(fx.cogn.toneCogn_step1(0, 10, 9, nullptr), "Invalid sample indices");
  EXPECT_DEATH(fx.cogn.toneCogn_step1(0, -1, 9, nullptr), "Invalid sample indices");
  // The last index is inclusive, so 29 is the highest valid one with 30 samples.
  EXPECT_DEATH(fx.cogn.toneCogn_step1(0, 0, 30, nullptr), "Invalid sample indices");
  CToneCogn fresh;
  EXPECT_DEATH(fresh.toneCogn_step1(0, 0, 1, nullptr), "CToneCogn::toneCogn_step1 - Not init");
  EXPECT_DEATH(fresh.toneCogn_step2(0, nullptr, nullptr, nullptr, nullptr, nullptr),
               "CToneCogn::toneCogn_step2 - Not init");
  EXPECT_DEATH(fresh.toneCogn_step3(0, nullptr, nullptr, nullptr),
               "CToneCogn::toneCogn_step3 - Not init");
  CBeatList empty;
  std::vector<CChordSymbolEntry> symbols;
  CChordList list;
  EXPECT_DEATH(fresh.init(CMusicKey(), CTimeSignature(), &empty, &symbols, &list,
                          std::make_unique<FakeCognSource>(5)),
               "CToneCogn::init - Beat list is empty");
  EXPECT_DEATH(fresh.init(CMusicKey(), CTimeSignature(), &fx.beats, &symbols, nullptr,
                          std::make_unique<FakeCognSource>(5)),
               "CToneCogn::init - No chord list specified");
}

}  // namespace
