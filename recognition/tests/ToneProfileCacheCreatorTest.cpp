/*
 * Checks that profiles fetched through a CEnvCache with this creator equal those that
 * getToneProfileFromSpectrum computes directly. The creator needs init with a spectrum and a
 * format before it can create anything.
 */
#include "recognition/ToneProfileCacheCreator.h"

#include <gtest/gtest.h>

#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "recognition/ToneProfile.h"

namespace {

TEST(ToneProfileCacheCreator, MakesTheToneProfileOfASampleForTheCache) {
  CWaveSpectrum spectrum;
  spectrum.init(3, 4);
  spectrum.setFrequencies({0.0, 110.0, 220.0, 440.0});
  // Each sample has its one sounding point in a different bin, so a profile made from the wrong
  // sample would not match.
  for (int s = 0; s < 3; ++s) spectrum.getSample(s)[1 + s].amplCode = static_cast<uint8_t>(200 + s);
  COTProfileFormat format;
  format.initExtToneScala(21, 108, 158, 10, 440.0);

  CToneProfileCacheCreator creator;
  creator.init(&spectrum, format);
  CEnvCache<std::vector<double>> cache;
  cache.init(0, 2, &creator);
  for (int s : {2, 0, 1}) {
    CEnvCacheLock<std::vector<double>> profile(cache, s);
    std::vector<double> expected;
    getToneProfileFromSpectrum(&spectrum, spectrum.getSample(s), format, expected);
    EXPECT_EQ(*profile, expected) << "sample " << s;
    // Pitches 21 to 158 at ten steps each give 138 * 10 = 1380 entries.
    EXPECT_EQ(profile->size(), 1380u);
  }
}

TEST(ToneProfileCacheCreatorDeathTest, NotInitOrOutsideTheSpectrum) {
  CToneProfileCacheCreator creator;
  EXPECT_EXIT(creator.createObject(0), testing::ExitedWithCode(1),
              "CToneProfileCacheCreator::createObject - Not init");
  CWaveSpectrum spectrum;
  creator.init(&spectrum, COTProfileFormat());
  EXPECT_EXIT(creator.createObject(200), testing::ExitedWithCode(1),
              "CToneProfileCacheCreator::createObject - Invalid sample index");
}

}  // namespace
