/*
 * Adds up weighted spectrum samples in plain doubles and turns the sums back into codes only when
 * a result is read, so rounding to codes does not pile up from one add to the next. The mono and
 * the stereo class share the helpers accumulate and readChannel. Reading changes no sums, so more
 * samples may be added after it.
 */
#include "audio/SampleAddition.h"

#include <algorithm>

#include "audio/SpecSample.h"
#include "framework/Error.h"
#include "framework/FastMath.h"

namespace {

const uint8_t zeroPhase = encodeRange8(1, 0.0);

double amplOf(const CSpecPoint& p) { return levelValues[p.amplCode]; }
double additionOffsetOf(const CSpecPoint& p) { return rangeValues16[1][p.frqOffsetCode]; }

// Amplitude and offset sums of one channel.
void accumulate(const CSpecSample& s, double factor, int m, int dc, std::vector<double>& ampl,
                std::vector<double>& offset) {
  if (dc && m >= 1) ampl[0] += amplOf(s[0]) * factor;
  for (int i = dc; i < m; ++i) {
    const double a = amplOf(s[i]) * factor;
    ampl[i] += a;
    // Weighted by amplitude here and divided by the amplitude sum in readChannel: 0.2 at offset
    // 0.5 and 0.6 at offset -0.1 give 0.04 / 0.8 = 0.05.
    offset[i] += additionOffsetOf(s[i]) * a;
  }
}

void readChannel(int n, int dc, const std::vector<double>& ampl, const std::vector<double>& offset,
                 const std::vector<uint8_t>& phase, CSpecSample& out) {
  if (out.getSize() != n) out.setSize(n);
  if (dc && n >= 1) {
    out[0].amplCode = encodeLevel(ampl[0]);
    out[0].phaseCode = zeroPhase;
    out[0].frqOffsetCode = encodeRange16(1, 0.0);
  }
  for (int i = dc; i < n; ++i) {
    out[i].amplCode = encodeLevel(ampl[i]);
    // A point without amplitude has no mean; the threshold avoids dividing by zero and gives it
    // offset 0.
    out[i].frqOffsetCode = encodeRange16(1, ampl[i] > 1e-9 ? offset[i] / ampl[i] : 0.0);
    out[i].phaseCode = phase[i];
  }
}

}  // namespace

CSampleAddition::CSampleAddition(int frqCount, int dc)
    : m_n(std::max(frqCount, 0)),
      m_dc(dc != 0 ? 1 : 0),
      m_ampl(m_n, 0.0),
      m_offset(m_n, 0.0),
      m_phase(m_n, zeroPhase),
      m_max(m_n, 0.0) {}

void CSampleAddition::add(const CSpecSample& sample, double factor) {
  if (factor == 0.0) return;
  const int m = std::min(m_n, sample.getSize());
  accumulate(sample, factor, m, m_dc, m_ampl, m_offset);
  for (int i = m_dc; i < m; ++i) {
    const double a = amplOf(sample[i]) * factor;
    // Strictly greater: on a tie the earlier phase stays, and a contribution not above 0 never
    // sets one.
    if (a > m_max[i]) {
      m_max[i] = a;
      m_phase[i] = sample[i].phaseCode;
    }
  }
}

void CSampleAddition::clearRange(int first, int last) {
  for (int i = std::max(first, 0); i <= last && i < m_n; ++i) {
    // The maximum must go too, or weaker samples added later could not set the phase.
    m_ampl[i] = m_offset[i] = m_max[i] = 0.0;
    m_phase[i] = zeroPhase;
  }
}

void CSampleAddition::getSample(CSpecSample& out) const {
  readChannel(m_n, m_dc, m_ampl, m_offset, m_phase, out);
}

CSampleAdditionStereo::CSampleAdditionStereo(int frqCount, int dc)
    : m_n(std::max(frqCount, 0)), m_dc(dc != 0 ? 1 : 0), m_max(m_n, 0.0) {
  for (int c = 0; c < 2; ++c) {
    m_ampl[c].assign(m_n, 0.0);
    m_offset[c].assign(m_n, 0.0);
    m_phase[c].assign(m_n, zeroPhase);
  }
}

void CSampleAdditionStereo::add(const CSpecSample& left, const CSpecSample& right,
                                double factor) {
  // Checked before the factor, so unequal sizes are fatal even with factor 0.
  if (left.getSize() != right.getSize())
    fatalError("CSampleAdditionStereo::add - Sample sizes must be equal");
  if (factor == 0.0) return;
  const int m = std::min(m_n, left.getSize());
  accumulate(left, factor, m, m_dc, m_ampl[0], m_offset[0]);
  accumulate(right, factor, m, m_dc, m_ampl[1], m_offset[1]);
  for (int i = m_dc; i < m; ++i) {
    // Left 0.8 with right 0 counts as 0.4 and loses to 0.5 on both sides. Taking both phases from
    // one contribution keeps the phase relation between the channels.
    const double a = (amplOf(left[i]) + amplOf(right[i])) * factor * 0.5;
    if (a > m_max[i]) {
      m_max[i] = a;
      m_phase[0][i] = left[i].phaseCode;
      m_phase[1][i] = right[i].phaseCode;
    }
  }
}

void CSampleAdditionStereo::clearRange(int first, int last) {
  for (int i = std::max(first, 0); i <= last && i < m_n; ++i) {
    m_max[i] = 0.0;
    for (int c = 0; c < 2; ++c) {
      m_ampl[c][i] = m_offset[c][i] = 0.0;
      m_phase[c][i] = zeroPhase;
    }
  }
}

void CSampleAdditionStereo::getSample(CSpecSample& left, CSpecSample& right) const {
  readChannel(m_n, m_dc, m_ampl[0], m_offset[0], m_phase[0], left);
  readChannel(m_n, m_dc, m_ampl[1], m_offset[1], m_phase[1], right);
}
