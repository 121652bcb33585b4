/*
 * Checks how the recogniser turns carpet cells into cached per-pitch codes, and how the cache
 * hands those objects out. Each test binds a small project, writes cells straight into the carpet,
 * fetches a sample and compares its arrays. A fetched object stays locked until it is unlocked, so
 * each get is paired with an unlock. Cells have to be written before the first fetch of their
 * sample, because a cached object keeps the codes it was built from.
 */
#include "recognition/CarpetCacheSample.h"

#include <gtest/gtest.h>

#include <numeric>

#include "framework/FastMath.h"
#include "recognition/tests/CarpetTestUtil.h"

namespace {

// A cell at pitch index p with the given codes and overtone 2 at code 200.
CToneCarpetCell cellAt(int p, uint8_t level0, uint8_t onset0, uint8_t level1 = 0,
                       uint8_t onset1 = 0) {
  CToneCarpetCell c;
  c.level[0] = level0;
  c.onsetLevel[0] = onset0;
  c.level[1] = level1;
  c.onsetLevel[1] = onset1;
  c.otCode[1] = 200;
  c.pitchIndex = static_cast<int16_t>(p);
  return c;
}

// A project whose spectrum is small: the carpet caches read only the carpet.
void makeProject(CarpetProject& p, int samples, bool stereo, double stdPitch = 440.0) {
  p.left = std::make_unique<CWaveSpectrum>();
  p.left->init(samples, 16);
  if (stereo) {
    p.right = std::make_unique<CWaveSpectrum>();
    p.right->init(samples, 16);
  }
  p.bind(stdPitch);
}

TEST(CarpetCache, OneChannelSampleUnpacksCellsOntoTheTunedScale) {
  CarpetProject p;
  // 12 * log2(440 / 415.3) is about 1.0 semitone, so cell 0 lands at index 10, 300 at 310 and 875
  // at 885, outside the 880 entries.
  makeProject(p, 3, false, 415.3);  // shift +10 tenths
  p.carpet.getSample(1).getCells() = {cellAt(0, 200, 150), cellAt(300, 180, 127),
                                      cellAt(875, 220, 220)};
  CCarpetCacheSample* s = p.recog.getCarpetCacheSample(1);
  ASSERT_EQ(s->getNumPitches(), 880);
  EXPECT_TRUE(s->chanToneCodes.empty());
  EXPECT_TRUE(s->chanOnsetCodes.empty());
  EXPECT_EQ(s->toneCodes[10], 200);
  EXPECT_EQ(s->onsetCodes[10], 150);
  EXPECT_EQ(s->toneCodes[310], 180);
  EXPECT_EQ(s->onsetCodes[310], 127);
  // Entry k of a structure belongs to overtone k + 1: index 1 holds the cell's overtone 2, and
  // index 0, the fundamental, is 1.0.
  EXPECT_EQ(s->getStructure(310)[1], decodeLevel(200));
  EXPECT_EQ(s->getStructure(310)[0], 1.0);
  // Index 885 lies beyond the scale; untouched entries are silent.
  EXPECT_EQ(s->toneCodes[0], 127);
  EXPECT_EQ(s->toneCodes[879], 127);
  EXPECT_EQ(s->getStructure(0)[0], 1.0);
  EXPECT_EQ(s->getStructure(0)[1], 0.0);
  p.recog.unlockCarpetCacheSample(s);
}

TEST(CarpetCache, CellsOutsideTheTunedRangeLeaveTheDefaults) {
  CarpetProject p;
  makeProject(p, 2, false, 466.16);  // shift -10 tenths
  // Shifted by -10 these cells fall on -10 and -1. Index 9 is the last one still lost; cell 10
  // would reach entry 0.
  p.carpet.getSample(0).getCells() = {cellAt(0, 200, 150), cellAt(9, 200, 150)};
  CCarpetCacheSample* s = p.recog.getCarpetCacheSample(0);
  const COTStructure fresh;
  for (int i = 0; i < 880; ++i) {
    ASSERT_EQ(s->toneCodes[i], 127) << i;
    ASSERT_EQ(s->onsetCodes[i], 127) << i;
    const COTStructure st = s->getStructure(i);
    for (int k = 0; k < 16; ++k) ASSERT_EQ(st[k], fresh[k]);
  }
  p.recog.unlockCarpetCacheSample(s);
}

TEST(CarpetCache, TwoChannelSampleHoldsMixedAndChannelCodes) {
  CarpetProject p;
  makeProject(p, 2, true);
  // Four different codes make a swap of channels, or of tone and onset, visible.
  p.carpet.getSample(0).getCells() = {cellAt(400, 200, 180, 160, 140)};
  CCarpetCacheSample* s = p.recog.getCarpetCacheSample(0);
  const CToneCarpetSample& cs = p.carpet.getSample(0);
  ASSERT_EQ(s->chanToneCodes.size(), 2u);
  ASSERT_EQ(s->chanOnsetCodes.size(), 2u);
  // Channel -1 asks the carpet for the mixed code, so the expected value comes from the carpet's
  // own mixing and not from a number fixed here.
  EXPECT_EQ(s->toneCodes[400], cs.getCellCodes(-1, 0));
  EXPECT_EQ(s->onsetCodes[400], cs.getCellCodesR(-1, 0));
  EXPECT_EQ(s->chanToneCodes[0][400], 200);
  EXPECT_EQ(s->chanToneCodes[1][400], 160);
  EXPECT_EQ(s->chanOnsetCodes[0][400], 180);
  EXPECT_EQ(s->chanOnsetCodes[1][400], 140);
  EXPECT_EQ(s->chanToneCodes[1][401], 127);
  p.recog.unlockCarpetCacheSample(s);
}

TEST(CarpetCache, WindowOfTwoThousandSamplesMovesAndRecomputes) {
  CarpetProject p;
  makeProject(p, 2001, false);
  // Fetching and unlocking 0 to 1999 fills the window while every carpet sample is still empty, so
  // sample 0 is cached as silence.
  for (int i = 0; i < 2000; ++i) p.recog.unlockCarpetCacheSample(p.recog.getCarpetCacheSample(i));

  // A cached sample does not see later carpet changes...
  p.carpet.getSample(0).getCells() = {cellAt(100, 200, 150)};
  // Still inside the window: the old silent object comes back although the carpet now has a cell.
  // It stays locked for the next step.
  CCarpetCacheSample* held = p.recog.getCarpetCacheSample(0);
  EXPECT_EQ(held->toneCodes[100], 127);

  // ...until it left the window; a locked object survives its leaving.
  p.recog.unlockCarpetCacheSample(p.recog.getCarpetCacheSample(2000));
  EXPECT_EQ(held->toneCodes[100], 127);
  // Index 2000 was one more than the window holds and pushed out sample 0. This fetch therefore
  // builds a new object from the changed carpet, while the held one keeps its old codes.
  CCarpetCacheSample* fresh = p.recog.getCarpetCacheSample(0);
  EXPECT_NE(fresh, held);
  EXPECT_EQ(fresh->toneCodes[100], 200);
  p.recog.unlockCarpetCacheSample(fresh);
  p.recog.unlockCarpetCacheSample(held);
}

TEST(CarpetCache, DoubleLockNeedsTwoUnlocksAndSurvivesAClear) {
  CarpetProject p;
  makeProject(p, 10, false);
  // Two gets of one index return the same object and count as two locks, which is why a and b are
  // each unlocked below.
  CCarpetCacheSample* a = p.recog.getCarpetCacheSample(5);
  CCarpetCacheSample* b = p.recog.getCarpetCacheSample(5);
  EXPECT_EQ(a, b);
  p.carpet.getSample(5).getCells() = {cellAt(50, 190, 150)};
  p.recog.clearCarpetCache();
  // The clear drops the cached entry but not the locked object, so index 5 now has a new object
  // with code 190 beside the old one with 127.
  CCarpetCacheSample* c = p.recog.getCarpetCacheSample(5);
  EXPECT_NE(c, a);
  EXPECT_EQ(c->toneCodes[50], 190);
  EXPECT_EQ(a->toneCodes[50], 127);
  p.recog.unlockCarpetCacheSample(a);
  p.recog.unlockCarpetCacheSample(b);
  p.recog.unlockCarpetCacheSample(c);
  // The single lock on c was given back just before, so one more unlock is fatal.
  EXPECT_EXIT(p.recog.unlockCarpetCacheSample(c), testing::ExitedWithCode(1),
              "CEnvCache::unlockObject - Specified object is not locked");
}

TEST(CarpetCache, ToneProfileCacheIsClearedOnRequest) {
  CarpetProject p;
  // The tone profile is computed from the spectrum, so this test needs a real FFT spectrum with a
  // tone in it, not the 16-bin one of makeProject.
  p.left = makeFFTSpectrum(4);
  addHarmonicTone(*p.left, p.left->getSample(2), 220.0, 0.3);
  p.bind();
  std::vector<double>* before = p.recog.getToneProfileCacheSample(0, 2, false);
  const double sum = std::accumulate(before->begin(), before->end(), 0.0);
  EXPECT_GT(sum, 0.0);
  p.recog.unlockToneProfileCacheSample(before, 0, false);

  p.left->getSample(2).resetPoints(1, 0, 0);
  p.recog.clearToneProfileCache();
  std::vector<double>* after = p.recog.getToneProfileCacheSample(0, 2, false);
  // The first sum was above 0, so exactly 0.0 can only come from a profile computed anew after the
  // sample was emptied.
  EXPECT_EQ(std::accumulate(after->begin(), after->end(), 0.0), 0.0);
  p.recog.unlockToneProfileCacheSample(after, 0, false);
}

TEST(CarpetCache, FailuresAreFatal) {
  CarpetProject p;
  makeProject(p, 3, false);
  // The project has one channel, so 0 is the only valid channel number.
  EXPECT_EXIT(p.recog.getToneProfileCacheSample(1, 0, false), testing::ExitedWithCode(1),
              "CToneRecog::getToneProfileCacheSample - Invalid channel");
  // The channel is checked first: the message names it although the pointer is null too.
  EXPECT_EXIT(p.recog.unlockToneProfileCacheSample(nullptr, -1, true), testing::ExitedWithCode(1),
              "CToneRecog::unlockToneProfileCacheSample - Invalid channel");
  // Three samples allow the indices 0 to 2; 3 is the first one refused.
  EXPECT_EXIT(p.recog.getToneProfileCacheSample(0, 3, false), testing::ExitedWithCode(1),
              "CEnvCache::getObject - Invalid index");
  EXPECT_EXIT(p.recog.getCarpetCacheSample(-1), testing::ExitedWithCode(1),
              "CEnvCache::getObject - Invalid index");
  EXPECT_EXIT(
      {
        CCarpetCacheSampleCreator creator;
        delete creator.createObject(0);
      },
      testing::ExitedWithCode(1), "CCarpetCacheSampleCreator::createObject - Not init");
}

}  // namespace
