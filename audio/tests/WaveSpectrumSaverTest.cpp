/*
 * Stores random and hand-made wave spectra with CWaveSpectrumSaver into byte arrays, loads them
 * back and checks what survives, how the bytes are laid out and which records are refused. The
 * helpers store() and load() wrap the saver in memory archives, with a null second spectrum
 * standing for mono. walk() reads a record without the saver, so that the layout is checked
 * independently of the code under test. Random spectra start from a fixed seed and come out the
 * same in each run. Loading rounds the points to a Cartesian grid, so the tests compare stored
 * bytes or loud levels instead of expecting the original codes back.
 */
#include "audio/WaveSpectrumSaver.h"

#include "analysis/model/tests/ArchiveTestUtil.h"
#include "audio/HuffmanCoding.h"
#include "audio/WaveSpectrum.h"
#include "framework/BackgrWorkProt.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "testsupport/SweepSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using archive_test::ByteWriter;
using archive_test::Bytes;

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// An FFT spectrum (DC at index 0 unless shifted) with random codes; a few
// DC amplitudes and one other point are negative levels.
CWaveSpectrum randomSpectrum(int samples, int frqs, uint64_t seed, bool dc = true) {
  // Seeding first makes the codes depend on the arguments alone; an added or reordered random01()
  // call below would change the codes drawn after it.
  seedRandom(seed);
  CWaveSpectrum s;
  s.init(samples, frqs);
  s.setSampleRate(86.13);
  s.setWaveSampleRate(22050);
  s.setFFT(1);
  // An FFT length of 2 * (frqs - 1) gives exactly frqs lines from DC to half the rate: 25 lines
  // mean 48 points and a spacing of 22050 / 48 = 459.375 Hz.
  s.setFFTFrqs(22050, 2 * (frqs - 1));
  // Moving the grid up by 5 Hz leaves no line at exactly 0.0, the value by which walk() recognises
  // a DC line.
  if (!dc) {
    std::vector<double> f = s.frequencies();
    for (double& v : f) v += 5.0;
    s.setFrequencies(f);
  }
  s.setWindow(2, 3.5);
  std::vector<int32_t> flags(frqs);
  for (int f = 0; f < frqs; ++f) flags[f] = f % 4;
  s.setFrqFlags(flags);
  for (int i = 0; i < samples; ++i) {
    CSpecSample& smp = s.getSample(i);
    // Samples 0, 3, 6 and so on carry a real time, the others -1.0, so a round trip has to keep
    // both kinds.
    smp.setTime(i % 3 ? -1.0 : i / 86.13);
    for (int f = 0; f < frqs; ++f) {
      // Amplitude code 127 is level 0 and higher codes are positive levels, so these points start
      // out without negative levels.
      smp[f].amplCode = static_cast<uint8_t>(127 + random01() * 128);
      smp[f].phaseCode = static_cast<uint8_t>(random01() * 255);
    }
    // Odd samples get a DC code below 127, a negative level, which the DC line has to keep through
    // a round trip.
    if (dc && i % 2) smp[0].amplCode = static_cast<uint8_t>(random01() * 127);
  }
  // The negative level off the DC line: the Cartesian coding cannot hold it, and it comes back as
  // code 127.
  if (frqs > 3) s.getSample(0)[3].amplCode = 50;
  return s;
}

Bytes store(CWaveSpectrum* a, CWaveSpectrum* b = nullptr) {
  CWaveSpectrum* spectra[2] = {a, b};
  return archive_test::store([&](CArchive& ar) {
    EXPECT_TRUE(CWaveSpectrumSaver().serializeSpectrum(ar, spectra, nullptr));
  });
}

// Expects the record to be read exactly to its end, so it does not suit loads that stop early or
// throw; those tests build their own archive. The saver's return value goes to result if one is
// given.
void load(const Bytes& bytes, CWaveSpectrum* a, CWaveSpectrum* b = nullptr,
          CBackgrWorkProt* prot = nullptr, bool* result = nullptr) {
  CWaveSpectrum* spectra[2] = {a, b};
  EXPECT_TRUE(archive_test::load(bytes, [&](CArchive& ar) {
    const bool done = CWaveSpectrumSaver().serializeSpectrum(ar, spectra, prot);
    if (result) *result = done;
  }));
}

// Compares the sizes and the three codes of each point. Times, frequencies and flags are left out,
// so callers that care about them must check them separately.
bool samePoints(const CWaveSpectrum& a, const CWaveSpectrum& b) {
  if (a.getSampleCount() != b.getSampleCount() || a.getFrqCount() != b.getFrqCount()) return false;
  for (int s = 0; s < a.getSampleCount(); ++s)
    for (int f = 0; f < a.getFrqCount(); ++f) {
      const CSpecPoint &p = a.getSample(s)[f], &q = b.getSample(s)[f];
      if (p.amplCode != q.amplCode || p.phaseCode != q.phaseCode ||
          p.frqOffsetCode != q.frqOffsetCode)
        return false;
    }
  return true;
}

// Walks a stored record: the bit counts of each channel's coded sections
// (DC line first when present) and whether it ends exactly at the end.
struct Layout {
  std::vector<int> lineCounts;  // lines per coded section
  std::vector<int> symbolCounts;
  std::vector<int> treeSymbols;
  bool exact = false;
};

// Header order: version, sample count, line count, sample rate, the frequencies, one flag per
// line, three integers and a double, then one time per sample. The coded sections follow, first
// those of one channel, then those of the next.
Layout walk(const Bytes& bytes, int channels) {
  Layout out;
  out.exact = archive_test::load(bytes, [&](CArchive& ar) {
    int32_t version, n, m, i32;
    double d;
    ar >> version >> n >> m >> d;
    std::vector<double> frqs(m);
    for (double& f : frqs) ar >> f;
    for (int f = 0; f < m; ++f) ar >> i32;
    ar >> i32 >> i32 >> i32 >> d;
    for (int s = 0; s < n; ++s) ar >> d;
    // A first frequency of exactly 0.0 means a DC line, which has a section of its own ahead of
    // the blocks.
    const int first = frqs[0] == 0.0 ? 1 : 0;
    // A section holds the codes of the first sample as plain bytes, then the Huffman tree, then
    // the bit vector with the differences from sample to sample. The reads must keep this order,
    // since nothing in the record marks where a part begins.
    auto section = [&](int lines, int startBytes) {
      std::vector<uint8_t> start(startBytes);
      ar.readExact(start.data(), start.size());
      CHuffmanCoding h;
      h.loadInit(ar);
      CBitVector bits;
      bits.serialize(ar);
      std::vector<uint16_t> symbols;
      h.decode(bits, symbols);
      out.lineCounts.push_back(lines);
      out.symbolCounts.push_back(static_cast<int>(symbols.size()));
      out.treeSymbols.push_back(h.getSymbolCount());
    };
    for (int c = 0; c < channels; ++c) {
      if (first) section(1, 1);
      // Blocks take ten lines and the last one the rest: with 25 lines and DC they start at 1, 11
      // and 21 and hold 10, 10 and 4 lines. A line needs two start bytes, one per coordinate.
      for (int b = first; b < m; b += 10) {
        const int lines = std::min(b + 9, m - 1) - b + 1;
        section(lines, 2 * lines);
      }
    }
  });
  return out;
}

}  // namespace

// Several polar pairs can fall into one Cartesian cell, so the inverse need not return the pair it
// came from. It has to return a pair that maps to the same cell again, which is what makes a
// second store repeat the first.
TEST(WaveSpectrumSaver, InverseTablesMapBackToTheSamePair) {
  const auto& t = CWaveSpectrumSaver().tables();
  bool reached[256][256] = {};
  for (int a = 127; a < 256; ++a)
    for (int p = 0; p < 256; ++p) reached[t.cartX[a][p]][t.cartY[a][p]] = true;
  int count = 0;
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) {
      const int a = t.polarAmpl[x][y], p = t.polarPhase[x][y];
      if (!reached[x][y]) {
        EXPECT_EQ(a + p, 0) << x << "," << y;
        continue;
      }
      ++count;
      ASSERT_GE(a, 127);
      EXPECT_EQ(t.cartX[a][p], x);
      EXPECT_EQ(t.cartY[a][p], y);
    }
  // Guards against a pass without substance: with nearly empty tables the loop above would skip
  // almost all its checks.
  EXPECT_GT(count, 10000);
  // Negative levels have no Cartesian code, so their table rows hold 0; one phase per table is
  // probed.
  for (int a = 0; a < 127; ++a) EXPECT_EQ(t.cartX[a][5] + t.cartY[a][200], 0);
  EXPECT_EQ(t.polarAmpl[127][127], 127);
}

// The first store rounds the points, but the loaded codes are fixed points of that rounding, so
// storing them again must give identical bytes.
TEST(WaveSpectrumSaver, MonoRoundTripKeepsTheDcLineAndStoresBackTheSameBytes) {
  CWaveSpectrum orig = randomSpectrum(7, 25, 3);
  const Bytes bytes = store(&orig);
  CWaveSpectrum back;
  back.setPhaseTimeOffset(0.25);
  load(bytes, &back);
  ASSERT_EQ(back.getSampleCount(), 7);
  ASSERT_EQ(back.getFrqCount(), 25);
  EXPECT_EQ(back.frequencies(), orig.frequencies());
  std::vector<int32_t> fa, fb;
  orig.getFrqFlags(fa);
  back.getFrqFlags(fb);
  EXPECT_EQ(fa, fb);
  EXPECT_EQ(back.getSampleRate(), orig.getSampleRate());
  EXPECT_EQ(back.getWaveSampleRate(), 22050);
  EXPECT_EQ(back.getFFT(), 1);
  EXPECT_EQ(back.getPhaseTimeOffset(), 0.25);  // not stored: the spectrum keeps its own
  for (int s = 0; s < 7; ++s) {
    EXPECT_EQ(back.getSample(s).getTime(), orig.getSample(s).getTime());
    EXPECT_EQ(back.getSample(s)[0].amplCode, orig.getSample(s)[0].amplCode) << s;
    // The DC section stores amplitudes alone, so phase and offset come back as the fixed codes 127
    // and 32767.
    EXPECT_EQ(back.getSample(s)[0].phaseCode, 127);
    EXPECT_EQ(back.getSample(s)[0].frqOffsetCode, 32767);
    for (int f = 1; f < 25; ++f) {
      const CSpecPoint& p = back.getSample(s)[f];
      // A loud point keeps its level within the Cartesian coding.
      const double a0 = levelValues[orig.getSample(s)[f].amplCode];
      if (a0 > 0.3) {
        EXPECT_NEAR(levelValues[p.amplCode], a0, 0.05) << s << "," << f;
      }
    }
  }
  EXPECT_EQ(back.getSample(0)[3].amplCode, 127);  // a negative level becomes 0
  CWaveSpectrum offsets = back;
  // The record holds no frequency offsets; loading derives them. Calculating them again on a copy
  // must therefore change nothing.
  offsets.calcAllFrqOffsets();
  EXPECT_TRUE(samePoints(offsets, back));
  EXPECT_EQ(store(&back), bytes);
}

TEST(WaveSpectrumSaver, StoredLayoutPerBlock) {
  struct Case {
    int samples, frqs;
    bool dc;
    std::vector<int> lines;
  } cases[] = {
      {5, 25, true, {1, 10, 10, 4}},
      {5, 21, false, {10, 10, 1}},
      {1, 12, true, {1, 10, 1}},
  };
  for (const Case& c : cases) {
    CWaveSpectrum s = randomSpectrum(c.samples, c.frqs, 4, c.dc);
    const Layout l = walk(store(&s), 1);
    EXPECT_TRUE(l.exact);
    EXPECT_EQ(l.lineCounts, c.lines);
    for (size_t k = 0; k < l.lineCounts.size(); ++k) {
      const bool dcSection = c.dc && k == 0;
      // The first sample is in the start bytes, so the symbols cover samples - 1 steps: one per
      // step for DC, two per line otherwise. Five samples and ten lines give 2 * 4 * 10 = 80, a
      // single sample gives 0.
      EXPECT_EQ(l.symbolCounts[k], (dcSection ? 1 : 2) * (c.samples - 1) * l.lineCounts[k]);
      // Two codes of 0 to 255 differ by -255 to 255, which makes 511 possible symbols; symbol 255
      // stands for no change.
      EXPECT_EQ(l.treeSymbols[k], 511);
    }
  }
  // With one sample the coded sections are empty, and the record must still load and store back
  // unchanged.
  CWaveSpectrum one = randomSpectrum(1, 12, 4);
  Bytes bytes = store(&one);
  CWaveSpectrum back;
  load(bytes, &back);
  EXPECT_EQ(store(&back), bytes);
}

TEST(WaveSpectrumSaver, StereoPairAndStopThroughTheProtocol) {
  CWaveSpectrum left = randomSpectrum(6, 14, 5), right = randomSpectrum(6, 14, 6);
  const Bytes bytes = store(&left, &right);
  EXPECT_EQ(walk(bytes, 2).lineCounts, (std::vector<int>{1, 10, 3, 1, 10, 3}));
  CWaveSpectrum l, r;
  load(bytes, &l, &r);
  EXPECT_EQ(store(&l, &r), bytes);
  // Shows that the second channel was not filled from the first one's data.
  EXPECT_FALSE(samePoints(l, r));

  // A stop while storing or loading: false, the sub-range as before, and a
  // load leaves the spectra as they were.
  CBackgrWorkProt prot;
  // Every report goes out, however fast the spectra are walked.
  uint64_t tick = 0;
  prot.setClock([&] { return tick += 10; });
  prot.setSubRange(0.2, 0.6);
  // The stop is requested before the work begins, so the first report that goes out already ends
  // it.
  prot.requestStop();
  CWaveSpectrum* spectra[2] = {&left, &right};
  archive_test::store([&](CArchive& ar) {
    EXPECT_FALSE(CWaveSpectrumSaver().serializeSpectrum(ar, spectra, &prot));
  });
  double from, to;
  prot.getSubRange(from, to);
  EXPECT_EQ(from, 0.2);
  EXPECT_EQ(to, 0.6);
  // A report goes out at most once per clock tick, so the load gets a
  // protocol of its own whose first report is sure to go out.
  CBackgrWorkProt loadProt;
  loadProt.setSubRange(0.2, 0.6);
  loadProt.requestStop();
  CWaveSpectrum keptL = left, keptR = right;
  CMemFile file(bytes);
  CArchive ar(file, CArchive::load);
  EXPECT_FALSE(CWaveSpectrumSaver().serializeSpectrum(ar, spectra, &loadProt));
  EXPECT_TRUE(samePoints(left, keptL));
  EXPECT_TRUE(samePoints(right, keptR));
  loadProt.getSubRange(from, to);
  EXPECT_EQ(to, 0.6);
}

// Reads the same bytes as version 2 and as older versions. The amplitudes must agree, and the
// phases must differ by exactly the reference phase that version 2 advances from sample to sample.
TEST(WaveSpectrumSaver, VersionOneTakesReferencePhasesFromTheSampleTimes) {
  CWaveSpectrum orig = randomSpectrum(6, 8, 7);
  for (int s = 0; s < 6; ++s) orig.getSample(s).setTime(0.0);
  Bytes bytes = store(&orig);
  CWaveSpectrum v2, v1;
  load(bytes, &v2);
  // Versions below 1 are read like version 1. The version is the first four bytes, so overwriting
  // these leaves the rest of the record as it was.
  for (int32_t version : {1, 0, -3}) {
    std::memcpy(bytes.data(), &version, 4);
    load(bytes, &v1);
    for (int f = 1; f < 8; ++f) {
      const uint8_t step = encodeRange8(1, -twoPi * orig.getFrq(f) / orig.getSampleRate());
      uint8_t r = 127;
      for (int s = 0; s < 6; ++s) {
        // The reference is summed in codes, starting at 127 for phase 0, so the rounding of step
        // adds up with the samples. Summing exact angles and encoding at the end could miss the
        // expected code.
        if (s) r = phaseSumCodes[r][step];
        // Every reference of version 1 is phase 0 here (all times 0.0).
        EXPECT_EQ(v2.getSample(s)[f].amplCode, v1.getSample(s)[f].amplCode);
        EXPECT_EQ(v2.getSample(s)[f].phaseCode, phaseSumCodes[r][v1.getSample(s)[f].phaseCode])
            << version << " " << s << "," << f;
      }
    }
  }
}

TEST(WaveSpectrumSaver, DamagedRecordsAreRefusedAndKeepTheSpectra) {
  CWaveSpectrum small = randomSpectrum(3, 12, 8);
  const Bytes valid = store(&small);
  // Its size of 2 x 5 differs from the 3 x 12 of the valid record, so even a load that merely
  // resized the target would be noticed.
  const CWaveSpectrum held = randomSpectrum(2, 5, 9);
  auto refused = [&](const Bytes& bytes) {
    CWaveSpectrum target = held;
    CWaveSpectrum* spectra[2] = {&target, nullptr};
    CMemFile file(bytes);
    CArchive ar(file, CArchive::load);
    bool threw = false;
    try {
      CWaveSpectrumSaver().serializeSpectrum(ar, spectra, nullptr);
    } catch (const CArchiveException&) {
      threw = true;
    }
    return threw && samePoints(target, held) && target.frequencies() == held.frequencies();
  };
  for (size_t n = 0; n < valid.size(); n += sweep::step())
    EXPECT_TRUE(refused(Bytes(valid.begin(), valid.begin() + static_cast<long>(n)))) << n;

  // Hand-made records of one 100 Hz line of two samples: start codes, a tree,
  // the coded differences.
  auto record = [](int32_t n, int32_t m, uint8_t x0, const Bytes& tree, const std::vector<int>& symbols,
                   int dropBits = 0) {
    // Negative counts go into the header as they are but write no array entries. The symbols are
    // encoded with a 511-symbol coder whatever tree is passed, so a wrong tree is the one fault in
    // its record.
    ByteWriter w;
    w.i32(2).i32(n).i32(m).f64(100.0);
    for (int f = 0; f < std::max(m, 0); ++f) w.f64(100.0 * (f + 1));
    for (int f = 0; f < std::max(m, 0); ++f) w.i32(1);
    w.i32(22050).i32(1).i32(1).f64(2.0);
    for (int s = 0; s < std::max(n, 0); ++s) w.f64(-1.0);
    w.u8(x0).u8(127).bytes(tree);
    CHuffmanCoding h;
    h.init(std::vector<double>(511, 1.0));
    CBitVector bits;
    h.encode(symbols, bits);
    bits.resize(bits.getCount() - dropBits);
    w.bytes(archive_test::store([&](CArchive& ar) { bits.serialize(ar); }));
    return w.get();
  };
  auto tree = [](int count) {
    CHuffmanCoding h;
    h.init(std::vector<double>(count, 1.0));
    return archive_test::store([&](CArchive& ar) { h.saveInit(ar, false); });
  };
  const Bytes good = record(2, 1, 127, tree(511), {255, 255});
  CWaveSpectrum ok;
  load(good, &ok);
  // Proves the recipe valid before it is damaged: symbol 255 adds 0 to the start code 127.
  EXPECT_EQ(ok.getSample(1)[0].amplCode, 127);
  // Offset 20 is the first frequency, after three integers and a double. Offset 60 is the time of
  // the second sample: 20 + 8 + 4 + 12 + 8 = 52 is the first time, and 8 more the second.
  auto patched = [&](size_t at, double v) {
    Bytes b = good;
    std::memcpy(b.data() + at, &v, 8);
    return b;
  };
  // The two code cases leave the byte range by the differences: 10 + 0 - 255 = -245 and 250 + 510
  // - 255 = 505.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"frequency not finite", patched(20, std::nan(""))},
      {"sample time out of range", patched(60, 1e300)},
      {"symbol count 510", record(2, 1, 127, tree(510), {255, 255})},
      {"symbol count 512", record(2, 1, 127, tree(512), {255, 255})},
      {"bits shorter than the counts", record(2, 1, 127, tree(511), {255, 255}, 1)},
      {"code below 0", record(2, 1, 10, tree(511), {0, 255})},
      {"code above 255", record(2, 1, 250, tree(511), {510, 255})},
      {"negative sample count", record(-2, 1, 127, tree(511), {255, 255})},
      {"negative frequency count", record(2, -1, 127, tree(511), {255, 255})},
      {"samples beyond the archive", ByteWriter().i32(2).i32(1 << 30).i32(1).f64(1.0).bytes(good).get()},
      {"lines beyond the archive", ByteWriter().i32(2).i32(2000).i32(200000).f64(1.0).bytes(good).get()},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(c.bytes)) << c.what;

  // Garbage: refused or loaded, never a crash.
  seedRandom(10);
  for (int round = 0; round < 400; ++round) {
    Bytes junk = valid;
    const int flips = 1 + static_cast<int>(random01() * 6);
    for (int k = 0; k < flips; ++k)
      junk[static_cast<size_t>(random01() * junk.size())] = static_cast<uint8_t>(random01() * 256);
    CWaveSpectrum target = held;
    CWaveSpectrum* spectra[2] = {&target, nullptr};
    CMemFile file(junk);
    CArchive ar(file, CArchive::load);
    // A changed byte may still give a valid record, so a load without an exception passes. Another
    // exception type is not caught and fails the test.
    try {
      CWaveSpectrumSaver().serializeSpectrum(ar, spectra, nullptr);
    } catch (const CArchiveException&) {
      EXPECT_TRUE(samePoints(target, held));
    }
  }
}

TEST(WaveSpectrumSaverDeathTest, MisuseIsFatal) {
  // Equal line counts but 3 against 4 samples, so the sample count alone makes the pair
  // inconsistent.
  CWaveSpectrum a = randomSpectrum(3, 5, 1), b = randomSpectrum(4, 5, 1);
  EXPECT_EXIT(store(nullptr), testing::ExitedWithCode(1),
              "CWaveSpectrumSaver::serializeSpectrum - No wave spectrum specified");
  EXPECT_EXIT(store(&a, &b), testing::ExitedWithCode(1),
              "CWaveSpectrumSaver::serializeSpectrum - Stereo spectrum format inconsistency");
}
