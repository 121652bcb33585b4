/*
 * Subtracts the weighted level of one spectrum from that of another and stores the result as
 * amplitude codes. Both entry points check that the formats match and share separatedCode, one for
 * a single sample into a separate output, the other for the whole spectrum in place through a
 * lookup table.
 */
#include "documents/ChannelSeparation.h"

#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <array>
#include <vector>

namespace {

struct Factors {
  double suppress;
  double volume;
};

// The suppression is negated: 0 dB gives factor 1, and a larger value subtracts less of channel 0.
Factors factorsOf(const CDoubleRange& r) { return {fromDecibel(-r.m_dSuppressDb), fromDecibel(r.m_dVolumeDb)}; }

uint8_t separatedCode(uint8_t c0, uint8_t c1, const Factors& f) {
  double x = (decodeLevel(c1) - decodeLevel(c0) * f.suppress) * f.volume;
  // A level cannot be negative. With both factors 1, levels 0.5 in c1 and 0.2 in c0 give 0.3,
  // while the reverse gives -0.3 and so 0.
  if (x < 0) x = 0.0;
  return encodeLevel(x);
}

// The constant part at 0 Hz is silenced rather than separated.
int firstSeparatedIndex(const CWaveSpectrum& spec) { return spec.getFrq(0) == 0.0 ? 1 : 0; }

void checkPair(const CWaveSpectrum& spec0, const CWaveSpectrum& spec1) {
  if (spec0.getSampleCount() != spec1.getSampleCount() || spec0.getFrqCount() != spec1.getFrqCount())
    fatalError("applyChannelSeparation : Spectra of different format");
}

}  // namespace

void applyChannelSeparationAt(const CWaveSpectrum& spec0, const CWaveSpectrum& spec1, int i,
                              const CDoubleRange& range, CSpecSample& out) {
  checkPair(spec0, spec1);
  const CSpecSample& s0 = spec0.getSample(i);
  const CSpecSample& s1 = spec1.getSample(i);
  out.setSize(s1.getSize());
  // The copy brings along whatever else the cells hold, as only amplCode is replaced below.
  out.copyFrom(s1);
  const Factors f = factorsOf(range);
  const int first = firstSeparatedIndex(spec1);
  if (first == 1 && out.getSize() > 0) out[0].amplCode = encodeLevel(0.0);
  for (int k = first; k < out.getSize(); ++k) out[k].amplCode = separatedCode(s0[k].amplCode, s1[k].amplCode, f);
}

void applyChannelSeparation(const CWaveSpectrum& spec0, CWaveSpectrum& spec1, const CDoubleRange& range) {
  checkPair(spec0, spec1);
  const Factors f = factorsOf(range);
  // Codes are bytes, so 65536 entries cover each possible pair and the loop below needs no level
  // conversion per cell.
  std::vector<std::array<uint8_t, 256>> table(256);
  for (int c0 = 0; c0 < 256; ++c0)
    for (int c1 = 0; c1 < 256; ++c1)
      table[c0][c1] = separatedCode(static_cast<uint8_t>(c0), static_cast<uint8_t>(c1), f);
  const int first = firstSeparatedIndex(spec1);
  const uint8_t silent = encodeLevel(0.0);
  for (int i = 0; i < spec1.getSampleCount(); ++i) {
    const CSpecSample& s0 = spec0.getSample(i);
    CSpecSample& s1 = spec1.getSample(i);
    // Keeps both samples within bounds; cells of s1 beyond the end of s0 keep their codes.
    const int n = std::min(s0.getSize(), s1.getSize());
    if (first == 1 && n > 0) s1[0].amplCode = silent;
    for (int k = first; k < n; ++k) s1[k].amplCode = table[s0[k].amplCode][s1[k].amplCode];
  }
}
