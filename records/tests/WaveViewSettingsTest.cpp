#include "records/WaveViewSettings.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

using namespace archive_test;

namespace {

// The default archive with the given count field and the first `emitted`
// members.
ByteWriter defaultMembers(int count, int emitted = 9) {
  ByteWriter w;
  w.i32(count);
  const std::function<void()> members[] = {
      [&] { w.i32(1).i32(1); },           // export: 16 bit
      [&] { w.i32(1).f64(1.0).i32(1); },  // volume
      [&] { w.i32(1).f64(0.0); },         // DC offset
      [&] {
        w.i32(1).i32(0).i32(0).f64(440.0).f64(0.0).f64(0.1).f64(0.0).i32(1).i32(1)
            .f64(0.0).f64(1.0).f64(0.0).f64(0.0).f64(1.0).f64(0.0);
      },                                  // add signal
      [&] { w.i32(1).f64(0.1); },         // noise
      [&] { w.i32(1).i32(0); },           // mono to stereo
      [&] { w.i32(1).i32(0); },           // stereo to mono
      [&] { w.i32(1).i32(0).f64(0.0).f64(1.0).i32(0); },            // paste
      [&] { w.i32(1).f64(1.0).f64(0.0).f64(0.0).f64(1.0).i32(0); },  // channel mix
  };
  for (int i = 0; i < emitted; ++i) members[i]();
  return w;
}

void loadInto(CWaveViewSettings& s, const Bytes& b) {
  EXPECT_TRUE(load(b, [&](CArchive& ar) { s.serialize(ar); }));
}

TEST(WaveViewSettingsTest, DefaultArchiveGoldenBytesAndRoundTrip) {
  CWaveViewSettings s;
  EXPECT_EQ(s.m_addSignal.m_dFrequency, 440.0);
  const Bytes bytes = store([&](CArchive& ar) { s.serialize(ar); });
  EXPECT_EQ(bytes, defaultMembers(9).get());

  CWaveViewSettings changed;
  changed.m_paste.m_nMode = 2;
  changed.m_channelMix.m_dB = -0.5;
  changed.m_stereoToMono.m_nMode = 3;
  const Bytes b2 = store([&](CArchive& ar) { changed.serialize(ar); });
  CWaveViewSettings back;
  loadInto(back, b2);
  EXPECT_EQ(back, changed);
  expectEveryPrefixRefused(b2, changed, [](CArchive& ar, CWaveViewSettings& x) { x.serialize(ar); });
}

TEST(WaveViewSettingsTest, ShortCountRestoresLeadingMembersAndDefaultsTheRest) {
  // Written with 7 members: paste and channel mix keep their defaults, even
  // over values held before the read.
  Bytes b = defaultMembers(7, 7).get();
  b[8] = 0;  // export: 8 bit
  CWaveViewSettings s;
  s.m_paste.m_nMode = 3;
  s.m_channelMix.m_dA = 7.0;
  loadInto(s, b);
  EXPECT_EQ(s.m_export.m_nSampleWidth, 0);
  EXPECT_EQ(s.m_paste, CWavePasteDlgConf());
  EXPECT_EQ(s.m_channelMix, CWaveChannelMixDlgConf());

  // Count 0 reads nothing more; a negative count likewise.
  for (int count : {0, -5}) {
    CWaveViewSettings t;
    t.m_noise.m_dAmplitude = 0.5;
    loadInto(t, ByteWriter().i32(count).get());
    EXPECT_EQ(t, CWaveViewSettings());
  }
  // A count above 9 reads the nine known members only.
  CWaveViewSettings u;
  Bytes more = defaultMembers(12).get();
  loadInto(u, more);
  EXPECT_EQ(u, CWaveViewSettings());
}

TEST(WaveViewSettingsTest, LoadedFieldsAreBroughtIntoTheDialogRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CWaveViewSettings s;
  ByteWriter w;
  w.i32(9);
  w.i32(1).i32(7);                   // sample width 7 -> default 16 bit
  w.i32(1).f64(-3.0).i32(9);         // factor below 0 -> 0, overflow -> default
  w.i32(1).f64(5.0);                 // DC offset -> 1
  w.i32(1).i32(3).i32(-1).f64(0.0).f64(nan).f64(2.0).f64(0.0).i32(0).i32(5)
      .f64(4.0).f64(0.0).f64(0.0).f64(-1.0).f64(0.0).f64(0.0);
  w.i32(1).f64(0.0);                 // noise below 1e-6
  w.i32(1).i32(3);                   // mono to stereo has modes 0..2
  w.i32(1).i32(3);                   // stereo to mono has 0..3
  w.i32(1).i32(4).f64(2e6).f64(nan).i32(-2);
  w.i32(1).f64(std::numeric_limits<double>::infinity()).f64(0.5).f64(0.5).f64(1.0).i32(1);
  loadInto(s, w.get());
  EXPECT_EQ(s.m_export.m_nSampleWidth, 1);
  EXPECT_EQ(s.m_volume.m_dFactor, 0.0);
  EXPECT_EQ(s.m_volume.m_nOverflow, 1);
  EXPECT_EQ(s.m_dcOffset.m_dValue, 1.0);
  const CWaveAddSignalDlgConf& a = s.m_addSignal;
  EXPECT_EQ(a.m_nShape, 0);
  EXPECT_EQ(a.m_nPeriodInput, 0);
  EXPECT_EQ(a.m_dFrequency, 0.001);
  EXPECT_EQ(a.m_dPitch, 0.0);
  EXPECT_EQ(a.m_dAmplitude, 1.0);
  EXPECT_EQ(a.m_nHarmonics, 1);
  EXPECT_EQ(a.m_bDecreasing, 1);
  EXPECT_EQ(a.m_dAMAmplitude, 1.0);
  EXPECT_EQ(a.m_dAMFrequency, 0.001);
  EXPECT_EQ(a.m_dFMAmplitude, 0.0);
  EXPECT_EQ(s.m_noise.m_dAmplitude, 1e-6);
  EXPECT_EQ(s.m_monoToStereo.m_nMode, 0);
  EXPECT_EQ(s.m_stereoToMono.m_nMode, 3);
  EXPECT_EQ(s.m_paste.m_nMode, 0);
  EXPECT_EQ(s.m_paste.m_dOldFactor, 1e6);
  EXPECT_EQ(s.m_paste.m_dPasteFactor, 1.0);
  EXPECT_EQ(s.m_paste.m_nOverflow, 0);
  EXPECT_EQ(s.m_channelMix.m_dA, 1.0);
  EXPECT_EQ(s.m_channelMix.m_dB, 0.5);
  EXPECT_EQ(s.m_channelMix.m_nOverflow, 1);
}

}  // namespace
