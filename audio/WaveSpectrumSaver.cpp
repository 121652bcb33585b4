/*
 * Writes spectra to an archive in compressed form and reads them back, with one function for both
 * directions. A header of counts, frequencies, flags, window and sample times comes first, then
 * each channel's DC amplitudes, if there is a DC line, and its other lines in blocks. On the way
 * out a point's phase is taken against a running reference, turned into two Cartesian codes by
 * table, and the differences are Huffman coded. Loading undoes these steps in the same order, so
 * both halves must change together. The tables are shared by all savers, and loaded data replaces
 * the caller's spectra as the last step.
 */
#include "audio/WaveSpectrumSaver.h"

#include "audio/HuffmanCoding.h"
#include "audio/WaveSpectrum.h"
#include "framework/BackgrWorkProt.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr int32_t currentVersion = 2;
// Differences of two 8-bit codes run from -255 to 255; adding 255 gives the symbols 0 to 510.
constexpr int symbolCount = 511;
// Both directions cut the lines into blocks of this size, so changing it makes stored records
// unreadable.
constexpr int blockLines = 10;
constexpr uint8_t zeroPhaseCode = 127;
constexpr double saverTwoPi = 2.0 * std::numbers::pi;

[[noreturn]] void refuseSaver(const char* what) {
  throw CArchiveException(CArchiveException::badFormat, what);
}

// Fills the polar to Cartesian tables first, then an inverse chosen so that converting its result
// forward again gives the same x and y.
std::unique_ptr<CWaveSpectrumSaver::Tables> buildTables() {
  auto t = std::make_unique<CWaveSpectrumSaver::Tables>();
  *t = {};
  static bool valid[256][256];
  static bool reached[256][256];
  for (auto& row : valid) std::fill(std::begin(row), std::end(row), false);
  for (auto& row : reached) std::fill(std::begin(row), std::end(row), false);
  for (int a = 0; a < 256; ++a) {
    if (levelValues[a] < 0.0) continue;
    const long double v = levelValues[a];
    for (int p = 0; p < 256; ++p) {
      const long double phi = rangeValues8[1][p];
      const uint8_t x = encodeLevel(static_cast<double>(v * std::cos(phi)));
      const uint8_t y = encodeLevel(static_cast<double>(v * std::sin(phi)));
      t->cartX[a][p] = x;
      t->cartY[a][p] = y;
      valid[a][p] = true;
      reached[x][y] = true;
    }
  }
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) {
      if (!reached[x][y]) continue;
      const double re = levelValues[x], im = levelValues[y];
      t->polarAmpl[x][y] = encodeLevel(std::hypot(re, im));
      t->polarPhase[x][y] = encodeRange8(1, std::atan2(im, re));
    }
  // The valid test matters because skipped amplitude rows are still zero and would seem to map to
  // x = 0, y = 0.
  auto maps = [&](int a, int p, int x, int y) {
    return valid[a][p] && t->cartX[a][p] == x && t->cartY[a][p] == y;
  };
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) {
      if (!reached[x][y]) continue;
      const int a = t->polarAmpl[x][y], p = t->polarPhase[x][y];
      if (maps(a, p, x, y)) continue;
      bool found = false;
      // When rounding makes the direct inverse miss, the search widens around it, by amplitude
      // distance first and phase distance second. Amplitudes are clamped while phases wrap: from
      // phase 3 a distance of 5 tries 254 and 8. In the end all amplitudes and phases are covered,
      // so a reached pair has a match.
      for (int k = 0; k < 256 && !found; ++k)
        for (int aa : {std::max(a - k, 0), std::min(a + k, 255)}) {
          for (int j = 0; j < 256 && !found; ++j)
            for (int pp : {(p - j + 256) % 256, (p + j) % 256})
              if (maps(aa, pp, x, y)) {
                t->polarAmpl[x][y] = static_cast<uint8_t>(aa);
                t->polarPhase[x][y] = static_cast<uint8_t>(pp);
                found = true;
                break;
              }
          if (found) break;
        }
      if (!found) fatalError("CWaveSpectrumSaver::CWaveSpectrumSaver - Internal error 1");
    }
  return t;
}

const CWaveSpectrumSaver::Tables& sharedTables() {
  static const std::unique_ptr<CWaveSpectrumSaver::Tables> tables = buildTables();
  return *tables;
}

// The cyclic phase code of the advance per spectrum sample of line f.
uint8_t phaseStepOf(const CWaveSpectrum& s, int f) {
  // Store and load add up the same rounded step, so its rounding error cancels out.
  return encodeRange8(1, -saverTwoPi * s.getFrq(f) * s.getSamplePeriod());
}

// Restores the progress sub-range however the call ends.
class CSubRangeGuard {
 public:
  explicit CSubRangeGuard(CBackgrWorkProt* prot) : m_prot(prot) {
    if (m_prot) m_prot->getSubRange(m_from, m_to);
  }
  ~CSubRangeGuard() {
    if (m_prot) m_prot->setSubRange(m_from, m_to);
  }
  CSubRangeGuard(const CSubRangeGuard&) = delete;
  CSubRangeGuard& operator=(const CSubRangeGuard&) = delete;
  void enterChannel(int c, int channels) {
    // A stereo range of 0 to 1 gives channel 0 the part 0 to 0.5 and channel 1 the rest; mono
    // keeps the whole range.
    if (!m_prot || channels < 2) return;
    const double mid = (m_from + m_to) / 2.0;
    if (c == 0) m_prot->setSubRange(m_from, mid); else m_prot->setSubRange(mid, m_to);
  }

 private:
  CBackgrWorkProt* m_prot;
  double m_from = 0.0, m_to = 1.0;
};

void writeCoded(CArchive& ar, const std::vector<double>& counts, const std::vector<int>& symbols,
                CHuffmanCoding& coder, CBitVector& bits) {
  coder.init(counts);
  // The tree goes out before the bits, as readCoded expects. The bit vector is reused from block
  // to block, hence the clear below.
  coder.saveInit(ar, false);
  coder.createEncodeTab();
  bits.clear();
  coder.encode(symbols, bits);
  bits.serialize(ar);
}

// Reads a code tree and its bit vector and decodes at least `needed` symbols.
void readCoded(CArchive& ar, CHuffmanCoding& coder, CBitVector& bits, std::vector<uint16_t>& out,
               uint64_t needed) {
  coder.loadInit(ar);
  if (coder.getSymbolCount() != symbolCount) refuseSaver("code tree of another symbol count");
  bits.serialize(ar);
  // A symbol takes at least one bit, so too few bits are refused before decoding; the test after
  // decoding catches longer codes that run out early.
  if (static_cast<uint64_t>(bits.getCount()) < needed) refuseSaver("coded symbols missing");
  coder.decode(bits, out);
  if (out.size() < needed) refuseSaver("coded symbols missing");
}

}  // namespace

CWaveSpectrumSaver::CWaveSpectrumSaver() : m_tables(sharedTables()) {}

bool CWaveSpectrumSaver::serializeSpectrum(CArchive& ar, CWaveSpectrum* const* spectra,
                                           CBackgrWorkProt* prot) {
  if (!spectra || !spectra[0])
    fatalError("CWaveSpectrumSaver::serializeSpectrum - No wave spectrum specified");
  const int channels = spectra[1] ? 2 : 1;
  if (channels == 2 && (spectra[1]->getFrqCount() != spectra[0]->getFrqCount() ||
                        spectra[1]->getSampleCount() != spectra[0]->getSampleCount()))
    fatalError("CWaveSpectrumSaver::serializeSpectrum - Stereo spectrum format inconsistency");
  const Tables& t = m_tables;
  CHuffmanCoding coder;
  CBitVector bits;

  if (ar.IsStoring()) {
    // Channel 0 supplies the whole header, and on loading channel 1 gets a copy of it. The channel
    // count itself is not written.
    const CWaveSpectrum& h = *spectra[0];
    const int32_t n = h.getSampleCount(), m = h.getFrqCount();
    ar << currentVersion << n << m << h.getSampleRate();
    for (double f : h.frequencies()) ar << f;
    for (int f = 0; f < m; ++f) ar << static_cast<int32_t>(h.getFrqFlag(f));
    int windowType;
    double windowParam;
    h.getWindow(windowType, windowParam);
    ar << h.getWaveSampleRate() << static_cast<int32_t>(h.getFFT())
       << static_cast<int32_t>(windowType) << windowParam;
    for (int s = 0; s < n; ++s) ar << h.getSample(s).getTime();
    if (n < 1 || m < 1) return true;  // no lines to store

    CSubRangeGuard range(prot);
    const int first = h.getFrq(0) == 0.0 ? 1 : 0;
    std::vector<double> counts;
    std::vector<int> symbols;
    for (int c = 0; c < channels; ++c) {
      const CWaveSpectrum& spec = *spectra[c];
      range.enterChannel(c, channels);
      if (first == 1) {
        // Each symbol starts with a tiny weight so that none has a count of zero; all 511 together
        // come to 0.511, less than one real occurrence.
        counts.assign(symbolCount, 0.001);
        symbols.clear();
        uint8_t prev = spec.getSample(0)[0].amplCode;
        ar << prev;
        for (int s = 1; s < n; ++s) {
          const uint8_t a = spec.getSample(s)[0].amplCode;
          // A change from 100 to 97 gives symbol 252.
          const int symbol = a - prev + 255;
          symbols.push_back(symbol);
          counts[symbol] += 1.0;
          prev = a;
        }
        writeCoded(ar, counts, symbols, coder, bits);
      }
      for (int b = first; b < m; b += blockLines) {
        // With 25 lines, the first of them DC, the blocks are 1 to 10, 11 to 20 and 21 to 24.
        const int e = std::min(b + blockLines - 1, m - 1);
        counts.assign(symbolCount, 0.001);
        symbols.clear();
        for (int f = b; f <= e; ++f) {
          const uint8_t step = phaseStepOf(spec, f);
          uint8_t r = zeroPhaseCode;
          auto cartesian = [&](int s, uint8_t& x, uint8_t& y) {
            const CSpecPoint& pt = spec.getSample(s)[f];
            const uint8_t a = levelValues[pt.amplCode] < 0.0 ? uint8_t{127} : pt.amplCode;
            // The phase is taken relative to r, which turns by step per sample. A steady sine at
            // the line's frequency keeps nearly the same q, so its differences gather around
            // symbol 255, which then gets a short code.
            const uint8_t q = phaseDiffCodes[pt.phaseCode][r];
            x = t.cartX[a][q];
            y = t.cartY[a][q];
          };
          uint8_t x, y;
          cartesian(0, x, y);
          // The start pairs of all lines in the block go out raw here, ahead of the code tree that
          // writeCoded adds after the loop.
          ar << x << y;
          for (int s = 1; s < n; ++s) {
            r = phaseSumCodes[r][step];
            uint8_t x1, y1;
            cartesian(s, x1, y1);
            const int sx = x1 - x + 255, sy = y1 - y + 255;
            symbols.push_back(sx);
            symbols.push_back(sy);
            counts[sx] += 1.0;
            counts[sy] += 1.0;
            x = x1;
            y = y1;
          }
          if (prot && !prot->setProgress(static_cast<double>(f) / m)) return false;
        }
        writeCoded(ar, counts, symbols, coder, bits);
      }
    }
    return true;
  }

  // Loading: into new spectra that replace the given ones only when complete.
  int32_t version = 0, n = 0, m = 0;
  ar >> version >> n >> m;
  if (n < 0 || m < 0) refuseSaver("negative sample or frequency count");
  // Before anything is allocated: the least the counts take in the archive,
  // at least m - 1 Cartesian lines whose coded differences take a bit each.
  {
    // With m 513 and n 100 the header takes 6984 bytes and a channel 1024 + 12672, so a mono
    // record with fewer than 20680 bytes left is refused.
    const uint64_t header = 8 + 12 * static_cast<uint64_t>(m) + 20 + 8 * static_cast<uint64_t>(n);
    const uint64_t cart = m > 0 ? static_cast<uint64_t>(m - 1) : 0;
    const uint64_t perChannel =
        n > 0 ? 2 * cart + (static_cast<uint64_t>(n - 1) * 2 * cart) / 8 : 0;
    if (header + perChannel * channels > ar.bytesLeft())
      throw CArchiveException(CArchiveException::endOfFile, "counts larger than the archive");
  }
  CWaveSpectrum loaded[2];
  CWaveSpectrum& h = loaded[0];
  h.init(n, m);
  double sampleRate;
  ar >> sampleRate;
  h.setSampleRate(sampleRate);
  std::vector<double> frequencies(m);
  for (double& f : frequencies) ar >> f;
  h.setFrequencies(frequencies);
  std::vector<int32_t> flags(m);
  for (int32_t& f : flags) ar >> f;
  h.setFrqFlags(flags);
  int32_t waveRate, fft, windowType;
  double windowParam;
  ar >> waveRate >> fft >> windowType >> windowParam;
  h.setWaveSampleRate(waveRate);
  h.setFFT(fft);
  h.setWindow(windowType, windowParam);
  for (int s = 0; s < n; ++s) {
    double time;
    ar >> time;
    h.getSample(s).setTime(time);
  }
  // The recomputed frequency offsets need finite frequencies and sample
  // distances of a whole number of wave samples that an int holds.
  for (double f : frequencies)
    if (!std::isfinite(f)) refuseSaver("frequency not finite");
  for (int s = 0; s + 1 < n; ++s) {
    const double hop = (h.getSampleTime(s + 1) - h.getSampleTime(s)) * waveRate;
    // The negated comparison refuses a NaN distance as well.
    if (!(std::abs(hop) < 1e9)) refuseSaver("sample times out of range");
  }
  // The phase time offset is not in the record, so the target's own value is carried over before
  // the target is replaced.
  h.setPhaseTimeOffset(spectra[0]->getPhaseTimeOffset());
  if (channels == 2) {
    loaded[1] = h;
    loaded[1].setPhaseTimeOffset(spectra[1]->getPhaseTimeOffset());
  }

  if (n > 0 && m > 0) {
    CSubRangeGuard range(prot);
    const int first = h.getFrq(0) == 0.0 ? 1 : 0;
    std::vector<uint16_t> symbols;
    std::vector<uint8_t> start;
    for (int c = 0; c < channels; ++c) {
      CWaveSpectrum& spec = loaded[c];
      range.enterChannel(c, channels);
      if (first == 1) {
        uint8_t a0;
        ar >> a0;
        readCoded(ar, coder, bits, symbols, static_cast<uint64_t>(n - 1));
        // Summed as an int, so that a value outside 0 to 255 is noticed before it is narrowed.
        int a = a0;
        spec.getSample(0)[0].amplCode = a0;
        for (int s = 1; s < n; ++s) {
          a += symbols[s - 1] - 255;
          if (a < 0 || a > 255) refuseSaver("amplitude code out of range");
          CSpecPoint& pt = spec.getSample(s)[0];
          pt.amplCode = static_cast<uint8_t>(a);
          pt.phaseCode = encodeRange8(1, 0.0);
          pt.frqOffsetCode = encodeRange16(1, 0.0);
        }
      }
      for (int b = first; b < m; b += blockLines) {
        const int e = std::min(b + blockLines - 1, m - 1);
        const int lines = e - b + 1;
        start.resize(2 * static_cast<size_t>(lines));
        ar.readExact(start.data(), start.size());
        readCoded(ar, coder, bits, symbols, 2 * static_cast<uint64_t>(n - 1) * lines);
        size_t next = 0;
        for (int f = b; f <= e; ++f) {
          const uint8_t step = phaseStepOf(spec, f);
          // Records before version 2 have their reference computed from the sample time directly
          // instead of from the accumulated rounded steps.
          auto reference = [&](int s, uint8_t r) {
            return version < 2 ? encodeRange8(1, -saverTwoPi * spec.getFrq(f) * spec.getSampleTime(s)) : r;
          };
          uint8_t r = zeroPhaseCode;
          int x = start[2 * (f - b)], y = start[2 * (f - b) + 1];
          for (int s = 0; s < n; ++s) {
            if (s > 0) {
              r = phaseSumCodes[r][step];
              x += symbols[next++] - 255;
              y += symbols[next++] - 255;
              // x and y index the polar tables next, so they are checked at each step.
              if (x < 0 || x > 255 || y < 0 || y > 255) refuseSaver("Cartesian code out of range");
            }
            CSpecPoint& pt = spec.getSample(s)[f];
            pt.amplCode = t.polarAmpl[x][y];
            pt.phaseCode = phaseSumCodes[reference(s, r)][t.polarPhase[x][y]];
          }
          // Frequency offsets are not stored; they are worked out once all phases of the line are
          // in place.
          spec.calcFrqOffsets(f, f == first);
          if (prot && !prot->setProgress(static_cast<double>(f) / m)) return false;
        }
      }
    }
  }
  // Up to this point a stop or an exception has affected just the local spectra.
  for (int c = 0; c < channels; ++c) *spectra[c] = std::move(loaded[c]);
  return true;
}
