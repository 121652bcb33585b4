/*
 * Checks the settings records of the tone-wave dialogs: the bytes they store and load, the ranges
 * that loading enforces, and the vibrato and trill curves computed from them. Records are default
 * objects with a few fields changed, or are loaded from hand-written byte streams that begin with
 * the integer 1. For trills, parseSequence() must succeed before the length or single values are
 * read, while getCurveValues() is called straight on the texts. Expected curves are recomputed
 * here from the formula or the sequence.
 */
#include "dialogs/records/ToneWaveDlgConf.h"

#include "RecordTestUtil.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace record_test;

namespace {

TEST(ToneWaveDlgConfTest, GoldenBytesRoundTripAndTruncation) {
  {
    CToneWaveDuplicateDlgConf c;
    // In each block the byte list and the object differ: here the bytes hold 0 while c holds 4, so
    // the bytes are not the image of c.
    c.m_nSourceProfile = 4;
    expectArchive(ByteWriter().i32(1).i32(0).get(), c);
  }
  {
    CToneWaveFromSpecDlgConf c;
    c.m_bAmplitude = 0;
    expectArchive(ByteWriter().i32(1).i32(1).i32(1).get(), c);
  }
  {
    CToneWaveAmplScaleDlgConf c;
    c.m_bInterp = 1;
    c.m_nMode = 1;
    c.m_dRelative[1] = 3.0;
    c.m_dAbsolute[0] = 0.5;
    expectArchive(ByteWriter().i32(1).i32(0).i32(0).f64(1.0).f64(0.01).get(), c);
    CToneWavePitchShiftDlgConf p;
    p.m_dRelative[0] = p.m_dRelative[1] = -24.0;
    expectArchive<CToneWavePitchShiftDlgConf>(ByteWriter().i32(1).i32(0).i32(0).f64(0.0).f64(60.0).get(), p);
  }
  {
    CToneWaveSmoothDlgConf c;
    c.m_dHalfSize = 12.0;
    expectArchive(ByteWriter().i32(1).i32(1).f64(0.1).get(), c);
  }
  {
    CToneWaveFluctDlgConf c;
    c.m_bInterp = 1;
    c.m_dFactor[1] = 2.5;
    expectArchive(ByteWriter().i32(1).i32(0).f64(1.0).get(), c);
  }
  {
    CToneWaveAmplVibratoDlgConf a;
    a.m_nForm = 3;
    a.m_nSmoothing = 100;
    expectArchive<CToneWaveAmplVibratoDlgConf>(
        ByteWriter().i32(1).i32(0).f64(10.0).f64(5.0).f64(0.0).i32(0).i32(0).get(), a);
    CToneWavePitchVibratoDlgConf p;
    p.m_bInterp = 1;
    p.m_dAmplitude[1] = 1.0;
    expectArchive<CToneWavePitchVibratoDlgConf>(
        ByteWriter().i32(1).i32(0).f64(0.2).f64(5.0).f64(0.0).i32(0).i32(0).get(), p);
  }
  {
    CToneWavePitchTrillDlgConf c;
    c.m_strStart = "1";
    c.m_nRepeats = 1000000;
    c.m_nSpeedMode = 0;
    ByteWriter w;
    // Each text is a length byte followed by its characters: 0 for the empty start, 11 for "0, 2,
    // 0, -2" and 10 for "0, 0, 0, 0". A wrong count would shift the repeats, smoothing, speed mode
    // and frequency that follow.
    w.i32(1).u8(0).u8(11).bytes(Bytes{'0', ',', ' ', '2', ',', ' ', '0', ',', ' ', '-', '2'});
    w.u8(10).bytes(Bytes{'0', ',', ' ', '0', ',', ' ', '0', ',', ' ', '0'});
    w.i32(1).i32(0).i32(1).f64(10.0);
    expectArchive(w.get(), c);
  }
  {
    CToneWaveTuneDlgConf c;
    c.m_dThreshold = 0.3;
    expectArchive(ByteWriter().i32(1).f64(0.0).get(), c);
  }
}

TEST(ToneWaveDlgConfTest, InterpolationFlagDecidesHowManyEntriesAreStored) {
  CToneWaveFluctDlgConf c;
  c.m_dFactor[0] = 2.0;
  c.m_dFactor[1] = 3.0;
  // With the flag at 0 the stream ends after the left factor 2.0; the right factor 3.0 is not
  // written and is lost on a round trip.
  EXPECT_EQ(store([&](CArchive& ar) { c.serialize(ar); }), ByteWriter().i32(1).i32(0).f64(2.0).get());
  c.m_bInterp = 1;
  const Bytes both = store([&](CArchive& ar) { c.serialize(ar); });
  EXPECT_EQ(both, ByteWriter().i32(1).i32(1).f64(2.0).f64(3.0).get());
  const CToneWaveFluctDlgConf back = loaded<CToneWaveFluctDlgConf>(both);
  EXPECT_EQ(back.m_dFactor[1], 3.0);
  // Without the flag the right entry follows the left one.
  EXPECT_EQ(loaded<CToneWaveFluctDlgConf>(ByteWriter().i32(1).i32(0).f64(4.0).get()).m_dFactor[1], 4.0);
}

TEST(ToneWaveDlgConfTest, LoadedValuesAreBroughtIntoTheDialogRanges) {
  const double inf = std::numeric_limits<double>::infinity();
  // The flag 7 loads as 1, and because it is set the stream must carry two amplitudes. Finite
  // values outside a range go to its nearest end: -1.0 becomes 0.0, smoothing 500 becomes 100.
  // Infinity loads as 10.0 and NaN as 0.0, and the form 9 falls back to 0.
  const auto v = loaded<CToneWaveAmplVibratoDlgConf>(
      ByteWriter().i32(1).i32(7).f64(-1.0).f64(inf).f64(0.0).f64(std::nan("")).i32(9).i32(500).get());
  EXPECT_EQ(v.m_bInterp, 1);
  EXPECT_EQ(v.m_dAmplitude[0], 0.0);
  EXPECT_EQ(v.m_dAmplitude[1], 10.0);
  EXPECT_EQ(v.m_dFrequency, 0.001);
  EXPECT_EQ(v.m_dPhase, 0.0);
  EXPECT_EQ(v.m_nForm, 0);
  EXPECT_EQ(v.m_nSmoothing, 100);
  const auto s = loaded<CToneWaveAmplScaleDlgConf>(
      ByteWriter().i32(1).i32(0).i32(2).f64(-3.0).f64(2.0).get());
  EXPECT_EQ(s.m_nMode, 0);
  EXPECT_EQ(s.m_dRelative[0], 0.0);
  EXPECT_EQ(s.m_dAbsolute[0], 1.0);
  const auto p = loaded<CToneWavePitchShiftDlgConf>(
      ByteWriter().i32(1).i32(0).i32(0).f64(-30.0).f64(200.0).get());
  EXPECT_EQ(p.m_dRelative[0], -30.0);
  EXPECT_EQ(p.m_dAbsolute[0], 200.0);
  const auto f = loaded<CToneWaveFromSpecDlgConf>(ByteWriter().i32(1).i32(0).i32(0).get());
  // Both flags arrive as 0 and both must come back as 1, so loading cannot yield a record with
  // neither set.
  EXPECT_EQ(f.m_bOTStructure + f.m_bAmplitude, 2);
  ByteWriter tw;
  tw.i32(1).u8(0).u8(1).u8('0').u8(0).i32(-4).i32(101).i32(3).f64(0.0);
  const auto t = loaded<CToneWavePitchTrillDlgConf>(tw.get());
  EXPECT_EQ(t.m_nRepeats, 0);
  EXPECT_EQ(t.m_nSmoothing, 100);
  EXPECT_EQ(t.m_nSpeedMode, 1);
  EXPECT_EQ(t.m_dFrequency, 0.001);
  EXPECT_EQ(loaded<CToneWaveDuplicateDlgConf>(ByteWriter().i32(1).i32(-1).get()).m_nSourceProfile, 0);
}

TEST(ToneWaveDlgConfTest, VibratoCurves) {
  CToneWavePitchVibratoDlgConf pitch;
  std::vector<double> out;
  pitch.getCurveValues(201, 0.01, out);
  ASSERT_EQ(out.size(), 201u);
  for (int i = 0; i < 201; ++i)
    EXPECT_NEAR(out[i], 0.2 * std::sin(2 * std::numbers::pi * 5.0 * i * 0.01), 1e-12);
  EXPECT_GT(out[1], 0.0);

  CToneWaveAmplVibratoDlgConf ampl;
  ampl.m_dPhase = 90.0;
  ampl.getCurveValues(3, 0.01, out);
  // The phase is subtracted from the angle: 10 * sin(-90 degrees) = -10.
  EXPECT_NEAR(out[0], -10.0, 1e-12);

  // Interpolated envelope from 0 to 1: a square wave shows it directly.
  ampl.m_dPhase = 0.0;
  // At 0.001 Hz a period lasts 1000 s, so the 0.1 s covered here stays in the first half of the
  // square wave, where it is constantly +1 and only the envelope i / 10 remains.
  ampl.m_nForm = 1;
  ampl.m_bInterp = 1;
  ampl.m_dAmplitude[0] = 0.0;
  ampl.m_dAmplitude[1] = 1.0;
  ampl.m_dFrequency = 0.001;
  ampl.getCurveValues(11, 0.01, out);
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(out[i], i / 10.0, 1e-12);

  EXPECT_EQ(CToneWaveVibratoDlgConf::getFormCount(), 4);
  EXPECT_EQ(CToneWaveVibratoDlgConf::getFormName(2), "Dreieck (steigend)");
  EXPECT_EQ(CToneWaveVibratoDlgConf::getFormName(4), "");
}

TEST(ToneWaveDlgConfTest, VibratoSmoothingUsesTheFullWindowAroundEachValue) {
  // 100 % at 5 Hz and dt 0.01: h = 5. A smoothed sine keeps its period and
  // shrinks by the window's gain, and is odd around the start like the raw one.
  CToneWavePitchVibratoDlgConf v;
  v.m_nSmoothing = 100;
  std::vector<double> out;
  v.getCurveValues(40, 0.01, out);
  double wsum = 0.0, gain = 0.0;
  for (int o = -5; o <= 5; ++o) {
    // The weights fall from 1 in the centre to exp(-2), about 0.135, at offsets -5 and 5. The gain
    // needs only the cosine, because the sine parts of opposite offsets cancel.
    const double w = std::exp(-0.5 * (2.0 * o / 5) * (2.0 * o / 5));
    wsum += w;
    gain += w * std::cos(2 * std::numbers::pi * 5.0 * o * 0.01);
  }
  for (int i = 0; i < 40; ++i)
    EXPECT_NEAR(out[i], gain / wsum * 0.2 * std::sin(2 * std::numbers::pi * 0.05 * i), 1e-12);
}

TEST(ToneWaveDlgConfTest, TrillSequenceParsing) {
  struct Case {
    const char *start, *middle, *end;
    int repeats, speedMode;
    double frequency;
    int result;
    int64_t length;
  };
  using T = CToneWavePitchTrillDlgConf;
  // An empty text is legal and adds no values, but a gap between commas, a missing comma or a
  // non-finite number is an error. Zero repeats drop the middle part, so "1, 2" with nothing
  // around it counts as empty. A zero frequency is refused in speed mode 0 and accepted in mode 1.
  // Lengths are start + repeats * middle + end: 1 + 1000000 * 3 + 1 = 3000002.
  for (const Case& c : {
           Case{"", "0, 2, 0, -2", "0, 0, 0, 0", 1, 1, 10.0, T::parseOk, 8},
           Case{"", "0, 2,, -2", "", 1, 1, 10.0, T::parseBadMiddle, 0},
           Case{"", "", "", 1, 1, 10.0, T::parseEmpty, 0},
           Case{"", "1, 2", "", 0, 1, 10.0, T::parseEmpty, 0},
           Case{"x", "1", "", 1, 1, 10.0, T::parseBadStart, 0},
           Case{"1", "1", "2 3", 1, 1, 10.0, T::parseBadEnd, 0},
           Case{"1", "1", "inf", 1, 1, 10.0, T::parseBadEnd, 0},
           Case{"1", "1", "", -1, 1, 10.0, T::parseBadCount, 0},
           Case{"1", "1", "", 1, 0, 0.0, T::parseBadCount, 0},
           Case{"1", "1", "", 1, 1, 0.0, T::parseOk, 2},
           Case{"5", "1, 2, 3", "9", 1000000, 1, 10.0, T::parseOk, 3000002},
       }) {
    SCOPED_TRACE(std::string(c.start) + "|" + c.middle + "|" + c.end);
    T t;
    t.m_strStart = c.start;
    t.m_strMiddle = c.middle;
    t.m_strEnd = c.end;
    t.m_nRepeats = c.repeats;
    t.m_nSpeedMode = c.speedMode;
    t.m_dFrequency = c.frequency;
    EXPECT_EQ(t.parseSequence(), c.result);
    if (c.result == T::parseOk) {
      EXPECT_EQ(t.getSequenceLength(), c.length);
    }
  }
  // The repeated middle part by index: 5, (1 2 3) x 10^6, 9.
  T t;
  t.m_strStart = "5";
  t.m_strMiddle = "1, 2, 3";
  t.m_strEnd = "9";
  t.m_nRepeats = 1000000;
  ASSERT_EQ(t.parseSequence(), T::parseOk);
  EXPECT_EQ(t.getSequenceValue(0), 5.0);
  EXPECT_EQ(t.getSequenceValue(1), 1.0);
  // Without the one start value the index is 2999998, which leaves 1 when divided by 3: the second
  // middle value.
  EXPECT_EQ(t.getSequenceValue(2999999), 2.0);
  EXPECT_EQ(t.getSequenceValue(3000000), 3.0);
  EXPECT_EQ(t.getSequenceValue(3000001), 9.0);
}

TEST(ToneWaveDlgConfTest, TrillCurves) {
  CToneWavePitchTrillDlgConf t;
  std::vector<double> out;
  double maxShift = -1.0, segment = -1.0;
  // The sequence is spread over the whole curve: 80 values of 0.125 s make 10 s, which gives each
  // of the 8 entries 1.25 s, or 10 values.
  t.getCurveValues(80, 0.125, out, &maxShift, &segment);
  const double seq[] = {0, 2, 0, -2, 0, 0, 0, 0};
  ASSERT_EQ(out.size(), 80u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(out[i], seq[i / 10]) << i;
  EXPECT_EQ(segment, 1.25);
  EXPECT_EQ(maxShift, 2.0);

  // Mode 0 at 10 Hz over a tone longer than the sequence: the last shift
  // continues to the end.
  t.m_nSpeedMode = 0;
  t.m_strEnd = "0, 1";
  // An entry now lasts 1 / 10 Hz = 0.1 s, so value 10 falls in the second entry and value 55 in
  // the sixth and last. Both output pointers may be null.
  t.getCurveValues(200, 0.01, out, nullptr, nullptr);
  EXPECT_EQ(out[10], 2.0);
  EXPECT_EQ(out[55], 1.0);
  EXPECT_EQ(out[199], 1.0);

  // A million passes of the middle part stay cheap: only indices are used.
  t.m_nSpeedMode = 1;
  t.m_nRepeats = 1000000;
  t.getCurveValues(1000, 0.01, out, &maxShift, &segment);
  EXPECT_EQ(out.size(), 1000u);
  EXPECT_DOUBLE_EQ(segment, 10.0 / 4000002);

  // Smoothing 100 % of a two-value sequence: h = half a segment; the edges
  // keep their values where the window sees only one of them.
  CToneWavePitchTrillDlgConf s;
  s.m_strMiddle = "0, 1";
  s.m_strEnd = "";
  s.m_nSmoothing = 100;
  s.getCurveValues(40, 0.01, out, nullptr, &segment);
  EXPECT_DOUBLE_EQ(segment, 0.2);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[39], 1.0);
  // The step lies between values 19 and 20, so the symmetric window makes them mirror each other
  // around 0.5.
  EXPECT_NEAR(out[19] + out[20], 1.0, 1e-12);
  EXPECT_LT(out[19], 0.5);
}

TEST(ToneWaveDlgConfDeathTest, TrillCurveOfInvalidTextsIsAnInternalError) {
  CToneWavePitchTrillDlgConf t;
  t.m_strMiddle = "a";
  std::vector<double> out;
  // getCurveValues() has no result code for bad texts and ends the process instead, so callers
  // have to check parseSequence() first.
  EXPECT_DEATH(t.getCurveValues(10, 0.01, out, nullptr, nullptr), "Invalid values");
}

}  // namespace
