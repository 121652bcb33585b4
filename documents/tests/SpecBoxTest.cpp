/*
 * Checks the boxes laid over a spectrum and the handles that hold them: creation by kind, deep
 * copying, the arithmetic of ramps, fades and retuning, and the archive records. A handle carries
 * a half-open range of samples and rows and owns at most one box, whose kind decides what follows
 * in its record. The record tests write bytes by hand for current and older versions, and expect a
 * damaged record to be refused with the handle unchanged.
 */
#include "documents/SpecBox.h"

#include "analysis/model/tests/ArchiveTestUtil.h"

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

// The arguments follow the order of the stored record, first, low, end, high, and not pairs of
// bounds. Without a box the handle stays empty, which is a valid state.
CSpecBoxHandle handle(int first, int low, int end, int high, std::unique_ptr<CSpecBox> box = nullptr) {
  CSpecBoxHandle h;
  h.first = first;
  h.low = low;
  h.end = end;
  h.high = high;
  h.box = std::move(box);
  return h;
}

TEST(SpecBoxTest, FactoriesMakeEachKindWithItsDefaults) {
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(createFreqViewBox(k)->getKind(), k);
    EXPECT_EQ(createToneViewBox(k)->getKind(), k);
  }
  // A kind outside 0 to 3 gives a null pointer and no exception, so callers that take the kind
  // from data have to test the result.
  EXPECT_EQ(createFreqViewBox(4), nullptr);
  EXPECT_EQ(createToneViewBox(-1), nullptr);
  auto vol = createToneViewBox(1);
  EXPECT_EQ(static_cast<CToneVolumeBox&>(*vol).factor[0], -5.0);
  auto multi = createToneViewBox(3);
  EXPECT_EQ(static_cast<CToneMultiTransposeBox&>(*multi).threshold, 0.0001);
  EXPECT_EQ(static_cast<CToneMultiTransposeBox&>(*multi).setValue, "0");
}

TEST(SpecBoxTest, CopiesCloneTheBox) {
  CSpecBoxHandle a = handle(1, 2, 3, 4, createFreqViewBox(3));
  CSpecBoxHandle b = a;
  EXPECT_TRUE(b == a);
  // Changing the copy's box must not reach the original, and equality has to look into the boxes,
  // since the bounds of both handles are still the same.
  static_cast<CFreqTransposeBox*>(b.box.get())->semitones[0] = 7;
  EXPECT_EQ(static_cast<CFreqTransposeBox*>(a.box.get())->semitones[0], 0);
  EXPECT_FALSE(b == a);
  // Both boxes have kind 0, but they belong to different families, so comparing the kind number
  // alone would not be enough.
  EXPECT_FALSE(handle(1, 2, 3, 4, createFreqViewBox(0)) == handle(1, 2, 3, 4, createToneViewBox(0)));
  CSpecBoxHandle none;
  a = none;
  EXPECT_EQ(a.box, nullptr);
  EXPECT_EQ(a.first, 0);
}

TEST(SpecBoxTest, RampFadeAndPercentRange) {
  const double v[2] = {0, 1};
  // The end is exclusive, so the last sample is 110 and the ramp runs over 10 steps: sample 105
  // gives (105 - 100) / 10 = 0.5.
  const CSpecBoxHandle h = handle(100, 0, 111, 10);
  EXPECT_DOUBLE_EQ(calcBoxRampValue(h, 100, 1, v), 0);
  EXPECT_DOUBLE_EQ(calcBoxRampValue(h, 105, 1, v), 0.5);
  EXPECT_DOUBLE_EQ(calcBoxRampValue(h, 110, 1, v), 1);
  // With n at 0 there is no ramp, and the first value holds over the whole box.
  EXPECT_DOUBLE_EQ(calcBoxRampValue(h, 105, 0, v), 0);
  // A box of one sample has no distance to divide by; it gives the middle of the two values.
  EXPECT_DOUBLE_EQ(calcBoxRampValue(handle(5, 0, 6, 1), 5, 1, v), 0.5);

  CFreqBridgeBox bridge;
  const CSpecBoxHandle b = handle(0, 0, 101, 10);
  const int xs[] = {0, 50, 100};
  const double lefts[] = {1, 0.5, 0};
  for (int i = 0; i < 3; ++i) {
    double l = -1, r = -1;
    calcFadeWeights(bridge, b, xs[i], l, r);
    EXPECT_DOUBLE_EQ(l, lefts[i]);
    EXPECT_DOUBLE_EQ(r, 1 - lefts[i]);
  }
  int p1 = 0, p2 = 0;
  // For samples 0 to 100 the full range of 0 to 100 percent yields 1 and 99, so neither outermost
  // sample is returned as a bound.
  calcPercentRange(b, 0, 100, p1, p2);
  EXPECT_EQ(p1, 1);
  EXPECT_EQ(p2, 99);
}

TEST(SpecBoxTest, MultiTranspositionGroupsKeysByShift) {
  CToneMultiTransposeBox m;
  m.shifts[0] = 2;
  m.shifts[12] = 2;
  m.shifts[5] = -1;
  EXPECT_EQ(m.countNonZeroValues(), 3);
  // The 9 must vanish: the method replaces what the lists held and does not append to it.
  std::vector<double> values{9};
  std::vector<std::vector<uint8_t>> flags;
  m.groupByValue(values, flags);
  ASSERT_EQ(values, (std::vector<double>{2, -1}));
  ASSERT_EQ(flags.size(), 2u);
  // Each of the 88 keys covers ten of the 880 rows. Key 12 owns rows 120 to 129 and shares the
  // first flag list with key 0, because both are shifted by 2.
  for (int p = 0; p < 880; ++p) {
    EXPECT_EQ(flags[0][p], (p < 10 || (p >= 120 && p < 130)) ? 1 : 0) << p;
    EXPECT_EQ(flags[1][p], (p >= 50 && p < 60) ? 1 : 0) << p;
  }
}

TEST(SpecBoxTest, RetuneMovesThePitchRangeWithinTheScale) {
  CSpecBoxHandle h = handle(0, 100, 10, 880);
  // A row is a tenth of a semitone, so the shift is 120 * log2(442 / 440) = 0.79, rounded to 1.
  // The upper bound is already at 880 and stays there, which is why the way back ends at 879 and
  // not at 880.
  h.retune(440, 442);
  EXPECT_EQ(h.low, 101);
  EXPECT_EQ(h.high, 880);
  h.retune(442, 440);
  EXPECT_EQ(h.low, 100);
  EXPECT_EQ(h.high, 879);
  CSpecBoxHandle bottom = handle(0, 0, 10, 5);
  bottom.retune(440, 415.3);
  EXPECT_EQ(bottom.low, 0);
}

TEST(SpecBoxTest, FrequencyHandleBytesAndRoundTrip) {
  auto box = std::make_unique<CFreqVolumeBox>();
  box->n = 1;
  box->factor[0] = 0.5;
  box->factor[1] = 2;
  CSpecBoxHandle h = handle(10, 20, 30, 40, std::move(box));
  const Bytes bytes = store([&](CArchive& ar) { h.serializeFreq(ar, 1); });
  // After the version and the four bounds come the presence flag 1 and the kind 1, then the box's
  // own version 2, its n and both factors.
  EXPECT_EQ(bytes, ByteWriter().i32(2).i32(10).i32(20).i32(30).i32(40).i32(1).i32(1)
                       .i32(2).i32(1).f64(0.5).f64(2).get());
  CSpecBoxHandle r;
  // The list kind passed here is 0, yet a volume box comes back: from version 2 on the record
  // names the kind itself.
  EXPECT_TRUE(load(bytes, [&](CArchive& ar) { r.serializeFreq(ar, 0); }));
  ASSERT_NE(r.box, nullptr);
  EXPECT_EQ(r.box->getKind(), 1);
  EXPECT_EQ(store([&](CArchive& ar) { r.serializeFreq(ar, 1); }), bytes);

  CSpecBoxHandle empty = handle(1, 2, 3, 4);
  const Bytes emptyBytes = store([&](CArchive& ar) { empty.serializeFreq(ar, 0); });
  EXPECT_EQ(emptyBytes, ByteWriter().i32(2).i32(1).i32(2).i32(3).i32(4).i32(0).get());
}

TEST(SpecBoxTest, VersionOneFrequencyHandleTakesTheListKind) {
  // Version 1 has neither presence flag nor kind, just one number after the bounds. The same bytes
  // therefore become a volume box or a bridge box depending on the list kind the caller passes.
  const Bytes v1 = ByteWriter().i32(1).i32(0).i32(5).i32(50).i32(9).f64(0.25).get();
  CSpecBoxHandle vol;
  EXPECT_TRUE(load(v1, [&](CArchive& ar) { vol.serializeFreq(ar, 1); }));
  auto* v = dynamic_cast<CFreqVolumeBox*>(vol.box.get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->n, 0);
  EXPECT_EQ(v->factor[0], 0.25);
  CSpecBoxHandle bridge;
  EXPECT_TRUE(load(v1, [&](CArchive& ar) { bridge.serializeFreq(ar, 2); }));
  EXPECT_EQ(static_cast<CFreqBridgeBox*>(bridge.box.get())->to, 100);
}

TEST(SpecBoxTest, ToneBoxRecordsOfEveryKindRoundTrip) {
  for (int k = 0; k < 4; ++k) {
    CSpecBoxHandle h = handle(3, 100, 50, 300, createToneViewBox(k));
    if (auto* m = dynamic_cast<CToneMultiTransposeBox*>(h.box.get())) {
      m->shifts[40] = 1.5;
      m->setValue = "1,5";
    }
    const Bytes bytes = store([&](CArchive& ar) { h.serializeTone(ar); });
    CSpecBoxHandle r;
    EXPECT_TRUE(load(bytes, [&](CArchive& ar) { r.serializeTone(ar); }));
    EXPECT_EQ(store([&](CArchive& ar) { r.serializeTone(ar); }), bytes) << k;
    expectEveryPrefixRefused(bytes, 0, [](CArchive& ar, int&) {
      CSpecBoxHandle t;
      t.serializeTone(ar);
    });
  }
}

TEST(SpecBoxTest, OlderToneRecordsTakeTheirDefaults) {
  // Transposition box version 1: no n, no formant correction.
  const Bytes t1 = ByteWriter().i32(1).i32(0).i32(0).i32(1).i32(1).i32(1).i32(2)
                       .i32(1).f64(3).f64(-2).f64(0.5).get();
  // Unlike a frequency record, a version-1 tone record already carries presence flag and kind, so
  // no list kind has to be passed.
  CSpecBoxHandle h;
  EXPECT_TRUE(load(t1, [&](CArchive& ar) { h.serializeTone(ar); }));
  auto* t = dynamic_cast<CToneTransposeBox*>(h.box.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->semitones[0], 3);
  EXPECT_EQ(t->formantCorrection, 0);

  // Multi-transposition box version 1: no threshold, no "Setzen" inputs.
  ByteWriter m1;
  m1.i32(1).i32(0).i32(0).i32(1).i32(1).i32(1).i32(3).i32(1).i32(88);
  for (int i = 0; i < 88; ++i) m1.f64(i == 3 ? 2.0 : 0.0);
  m1.f64(-4).f64(2);
  CSpecBoxHandle mh;
  EXPECT_TRUE(load(m1.get(), [&](CArchive& ar) { mh.serializeTone(ar); }));
  auto* m = dynamic_cast<CToneMultiTransposeBox*>(mh.box.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->shifts[3], 2.0);
  EXPECT_EQ(m->threshold, 0.0);
  EXPECT_EQ(m->setFrom, 21);
  EXPECT_EQ(m->setValue, "0");
}

TEST(SpecBoxTest, DamagedRecordsAreRefusedAndChangeNothing) {
  const Bytes cases[] = {
      // unknown kind
      ByteWriter().i32(2).i32(0).i32(0).i32(1).i32(1).i32(1).i32(7).get(),
      // n other than 0 or 1
      ByteWriter().i32(2).i32(0).i32(0).i32(1).i32(1).i32(1).i32(0).i32(2).i32(5).f64(1).f64(1).f64(1).get(),
      ByteWriter().i32(2).i32(0).i32(0).i32(1).i32(1).i32(1).i32(0).i32(2).i32(-1).get(),
      // presence flag other than 0 or 1
      ByteWriter().i32(2).i32(0).i32(0).i32(1).i32(1).i32(9).get(),
  };
  for (const Bytes& b : cases) {
    CSpecBoxHandle h = handle(7, 8, 9, 10, createFreqViewBox(0));
    // The bounds are read before the bad field is met, so the old 7 survives only if loading fills
    // the handle after the whole record has proved valid.
    EXPECT_THROW(load(b, [&](CArchive& ar) { h.serializeFreq(ar, 0); }), CArchiveException);
    EXPECT_EQ(h.first, 7);
    ASSERT_NE(h.box, nullptr);
  }
  // A version-1 record of a list whose kind is unknown.
  CSpecBoxHandle h;
  EXPECT_THROW(load(ByteWriter().i32(1).i32(0).i32(0).i32(1).i32(1).f64(1).get(),
                    [&](CArchive& ar) { h.serializeFreq(ar, 5); }),
               CArchiveException);
  // A multi-transposition box whose key count is not 88.
  EXPECT_THROW(load(ByteWriter().i32(1).i32(0).i32(0).i32(1).i32(1).i32(1).i32(3).i32(3).i32(87).get(),
                    [&](CArchive& ar) { h.serializeTone(ar); }),
               CArchiveException);
}

}  // namespace
