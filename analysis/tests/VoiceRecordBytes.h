/*
 * Writes a voice record field by field as it is laid out in a chosen version. voiceRecord holds
 * the field order and the version gates. It splices in nested records from pitchArea and clef,
 * whose layout is fixed, and from bytesOf, which lets the accompaniment and bass configurations
 * serialize themselves, so none of these depend on v.
 */
#pragma once
// Hand-built voice records for the archive tests of the voice and the set.
#include "analysis/ToneCognVoice.h"
#include "analysis/model/tests/ArchiveTestUtil.h"

namespace voice_bytes {

using archive_test::Bytes;
using archive_test::ByteWriter;
using archive_test::store;

inline CTimeSignature ts(int n, int d) {
  CTimeSignature t;
  t.numerator = n;
  t.denominator = d;
  return t;
}

inline Bytes pitchArea(int a, int b, int c, int d, int lo, int hi, int mode, int shift) {
  return ByteWriter().i32(3).i32(a).i32(b).i32(c).i32(d).i32(lo).i32(hi).i32(mode).i32(shift).get();
}
inline Bytes clef(int type, int shift) { return ByteWriter().i32(1).i32(type).i32(shift).get(); }

inline CAccompHarmRhythmConfig storedAccomp() {
  CAccompHarmRhythmConfig c;
  c.setPreset(13, ts(4, 4));
  return c;
}
inline CBassBeatAreaConfig storedBass(int index) {
  CBassBeatAreaConfig c;
  c.setPreset(9, index, ts(4, 4));
  return c;
}
// Works on its own copy, so a temporary can be passed and serialize need not be const.
template <typename T>
inline Bytes bytesOf(T record) {
  return store([&](CArchive& ar) { record.serialize(ar); });
}

// A standalone voice record of the given version with a distinct value in
// every field it holds.
inline Bytes voiceRecord(int v) {
  // The order of the writes is the layout. With v = 1 the first part is just 1, 0.5, the five
  // values from 100 to 7 and the clef.
  ByteWriter w;
  w.i32(v);
  if (v >= 100) w.i32(1).i32(0);
  // The 12 is the length of the text that follows, so both must change together.
  if (v >= 105) w.u8(12).bytes(Bytes{'B', 'e', 'g', 'l', 'e', 'i', 't', 'u', 'n', 'g', ' ', 'x'});
  w.f64(0.5);
  if (v >= 102) w.f64(0.25);
  if (v >= 2) w.bytes(pitchArea(50, 52, 70, 72, 55, 65, 1, 1));
  if (v >= 3) w.i32(0).i32(1);
  if (v >= 101) w.i32(0);
  if (v >= 3) {
    w.i32(16).i32(4).i32(1);
    // Present in versions 3 to 105 only.
    if (v <= 105) w.i32(77);
    w.i32(3).f64(0.75);
  }
  w.i32(100).i32(1).i32(90).f64(600).i32(7);
  if (v >= 3) w.i32(-1);
  w.bytes(clef(3, 0));
  if (v >= 104) w.i32(1);

  w.f64(0.02).bytes(pitchArea(44, 49, 74, 79, 58, 70, 0, 0)).bytes(bytesOf(storedAccomp())).i32(0);
  if (v >= 103) w.i32(0);
  w.i32(70).i32(1).i32(60).f64(3000).i32(5).bytes(clef(1, 0));
  if (v >= 104) w.i32(1);

  w.f64(0.03).bytes(pitchArea(22, 30, 47, 52, 30, 50, 0, 0))
      .bytes(bytesOf(storedBass(0))).bytes(bytesOf(storedBass(1)));
  w.i32(75).i32(1).i32(70).f64(1500).i32(33).bytes(clef(3, -1));
  if (v >= 104) w.i32(1);
  return w.get();
}

}  // namespace voice_bytes
