/*
 * Pins the codes of one spectrum point and its archive layout. Coding tests compare single levels,
 * phases and offsets with fixed codes. Archive tests go through two helpers, one returning the
 * bytes a point writes and one reading a point from literal bytes, so the layout itself is fixed
 * and not just the round trip.
 */
#include "audio/SpecPoint.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "framework/FastMath.h"
#include "platform/Archive.h"

namespace {

constexpr double pi = std::numbers::pi;

TEST(SpecPoint, DefaultPointDecodesToExactZeros) {
  const CSpecPoint p;
  EXPECT_EQ(decodeLevel(p.amplCode), 0.0);
  EXPECT_EQ(decodeRange8(1, p.phaseCode), 0.0);
  EXPECT_EQ(decodeRange16(1, p.frqOffsetCode), 0.0);
}

TEST(SpecPoint, ResetChosenFields) {
  CSpecPoint p{200, 3, 100};
  p.reset(1, 0, 1);
  EXPECT_EQ(p.amplCode, 127);
  EXPECT_EQ(p.phaseCode, 3);
  EXPECT_EQ(p.frqOffsetCode, 32767);
  p.reset(0, 1, 0);
  EXPECT_EQ(p.phaseCode, 127);
}

TEST(SpecPoint, Coding) {
  // A phase step is 2 pi / 254, counted from -pi: pi / 2 lies at 190.5 steps and gets 191, -pi / 2
  // at 63.5 and gets 64. Both +pi and -pi share code 0, and 3 pi wraps round to it.
  const std::pair<double, int> phases[] = {{pi, 0}, {-pi, 0}, {0.0, 127}, {3 * pi, 0},
                                           {pi / 2, 191}, {-pi / 2, 64}};
  for (const auto& [phase, code] : phases) EXPECT_EQ(encodePhase(phase), code) << phase;
  // Offsets are clamped to -60..60, so 75 is coded like 60.
  const std::pair<double, int> offsets[] = {{75.0, 65534}, {60.0, 65534}, {-60.0, 0},
                                            {-1000.0, 0}, {0.0, 32767}};
  for (const auto& [offset, code] : offsets) EXPECT_EQ(encodeRange16(1, offset), code) << offset;
  EXPECT_EQ(decodeRange16(1, 65534), 60.0);
  EXPECT_EQ(encodeLevel(0.5), 228);
  EXPECT_NEAR(levelValues[228], 0.503, 5e-4);
}

std::vector<uint8_t> store(CSpecPoint p, int version, int a, int ph, int o) {
  CMemFile file;
  CArchive ar(file, CArchive::store);
  p.serialize(ar, version, a, ph, o);
  return file.data();
}

CSpecPoint load(const std::vector<uint8_t>& bytes, int version, int a, int ph, int o) {
  CMemFile file(bytes);
  CArchive ar(file, CArchive::load);
  // Starting from 1, 2, 3 shows which fields the flags skipped: those keep these values.
  CSpecPoint p{1, 2, 3};
  p.serialize(ar, version, a, ph, o);
  EXPECT_EQ(ar.bytesLeft(), 0u);
  return p;
}

TEST(SpecPoint, ArchiveLayout) {
  const CSpecPoint p{200, 17, 0x1234};
  EXPECT_EQ(store(p, 6, 1, 1, 1), (std::vector<uint8_t>{200, 17, 0x34, 0x12}));
  EXPECT_EQ(store(p, 6, 0, 1, 1), (std::vector<uint8_t>{17, 0x34, 0x12}));
  EXPECT_EQ(store(p, 6, 1, 0, 0), (std::vector<uint8_t>{200}));
  // Storing never writes the old layout.
  EXPECT_EQ(store(p, 5, 1, 1, 1), (std::vector<uint8_t>{200, 17, 0x34, 0x12}));

  const CSpecPoint q = load({200, 17, 0x34, 0x12}, 7, 1, 1, 1);
  EXPECT_EQ(q.amplCode, 200);
  EXPECT_EQ(q.phaseCode, 17);
  EXPECT_EQ(q.frqOffsetCode, 0x1234);
  const CSpecPoint r = load({0x34, 0x12}, 6, 0, 0, 1);
  EXPECT_EQ(r.amplCode, 1);
  EXPECT_EQ(r.frqOffsetCode, 0x1234);
}

TEST(SpecPoint, LoadsVersionFiveCodes) {
  struct Case {
    uint16_t ampl16, phase16;
    int ampl, phase;
  };
  // Version 5 holds 16-bit codes. 49151 as a level is (49151 - 32767) / 32767, about 0.5, hence
  // 228; as a phase it is 190.5 of the 8-bit steps, hence 191. The offset keeps its 16 bits.
  const Case cases[] = {
      {65534, 0, 254, 0},    {65535, 65534, 254, 0}, {49151, 32767, 228, 127},
      {32767, 16384, 127, 64}, {0, 49151, 0, 191},
  };
  for (const auto& c : cases) {
    const CSpecPoint p = load({static_cast<uint8_t>(c.ampl16), static_cast<uint8_t>(c.ampl16 >> 8),
                               static_cast<uint8_t>(c.phase16), static_cast<uint8_t>(c.phase16 >> 8),
                               0xFE, 0xFF},
                              5, 1, 1, 1);
    EXPECT_EQ(p.amplCode, c.ampl) << c.ampl16;
    EXPECT_EQ(p.phaseCode, c.phase) << c.phase16;
    EXPECT_EQ(p.frqOffsetCode, 65534);
  }
  EXPECT_EQ(load({0xFE, 0xFF}, 5, 0, 1, 0).phaseCode, 0);
}

TEST(SpecPoint, TruncatedArchiveThrows) {
  // A whole point takes 2 + 2 + 2 bytes in version 5 and 1 + 1 + 2 in version 6; each shorter
  // length must throw.
  for (int version : {5, 6})
    for (size_t n = 0; n < (version == 5 ? 6u : 4u); ++n) {
      CMemFile file(std::vector<uint8_t>(n, 0x11));
      CArchive ar(file, CArchive::load);
      CSpecPoint p;
      EXPECT_THROW(p.serialize(ar, version, 1, 1, 1), CArchiveException) << version << " " << n;
    }
}

}  // namespace
