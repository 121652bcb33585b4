/*
 * Follows one spectral line through time and evaluates an amplitude envelope over frequency.
 * getFrqLine() starts at a given sample and bin, tracks the line backward and forward into a
 * CFrqLine whose middle point is the start, and then has the means calculated. CFrqEnvelope takes
 * one amplitude per multiple of f0, directly or from a spectrum, and interpolates between them; it
 * must be initialised before calcValue().
 */
#include "audio/FrqLine.h"

#include <algorithm>

#include "audio/Interpolator.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"

CFrqLine::CFrqLine() : m_points{CFrqLinePoint{1.0, 100.0, 0}} {}

void CFrqLine::setSize(int n) {
  if (n < 1 || n % 2 == 0) fatalError("CFrqLine::setSize - Invalid size");
  // Existing points keep their values, so after getFrqLine() those outside the set range may stem
  // from an earlier line.
  m_points.resize(static_cast<size_t>(n), CFrqLinePoint{});
}

void CFrqLine::setRange(int back, int forward) {
  m_back = back;
  m_forward = forward;
}

void CFrqLine::calcMeanAmpl() {
  const int c = getCentre();
  double sum = 0.0;
  // Lost points count as 0 here: levels 4, 2 and 0 give a mean of 2.
  for (int i = c - m_back; i <= c + m_forward; ++i) sum += m_points[i].ampl;
  m_meanAmpl = sum / (m_back + m_forward + 1);
}

void CFrqLine::calcMeanFrq() {
  const int c = getCentre();
  double sum = m_points[c].frq;
  int count = 1;
  // Each side ends at its first lost point, whose frequency is meaningless. The centre is counted
  // unconditionally, so the divisor is at least 1.
  for (int i = c - 1; i >= c - m_back && m_points[i].ampl != 0.0; --i, ++count)
    sum += m_points[i].frq;
  for (int i = c + 1; i <= c + m_forward && m_points[i].ampl != 0.0; ++i, ++count)
    sum += m_points[i].frq;
  m_meanFrq = sum / count;
}

void CWaveSpectrum::getFrqLine(int first, int last, int start, int frqIndex, int halfLength,
                               int searchWidth, CFrqLine& line) const {
  if (start < first || start > last)
    fatalError("CWaveSpectrum::getFrqLine - Invalid sample indices");
  if (getFrq(frqIndex) == 0.0) fatalError("CWaveSpectrum::getFrqLine - Frq index is DC");
  const auto level = [&](int s, int i) { return levelValues[m_samples[s][i].amplCode]; };
  if (level(start, frqIndex) == 0.0)
    fatalError("CWaveSpectrum::getFrqLine - Start point ampl is 0");

  const int width = std::max(searchWidth, 1);
  const int h = halfLength;
  line.setSize(2 * h + 1);
  // Clipped to the allowed samples: with first 0, start 3 and h 5 only three points lie before the
  // centre.
  const int back = std::min(h, start - first);
  const int forward = std::min(h, last - start);
  line.setRange(back, forward);
  const auto pointOf = [&](int s, int i) {
    return CFrqLinePoint{level(s, i), getFrq(i) + decodeRange16(1, m_samples[s][i].frqOffsetCode),
                         i};
  };
  line[h] = pointOf(start, frqIndex);

  // Keeps the search off bin 0 when that is DC.
  const int lowest = getFrq(0) == 0.0 ? 1 : 0;
  // Both directions start afresh from frqIndex, so a loss on one side leaves the other alone.
  for (int dir : {-1, 1}) {
    const int count = dir < 0 ? back : forward;
    int i = frqIndex;
    bool lost = false;
    for (int k = 1; k <= count; ++k) {
      const int s = start + dir * k;
      CFrqLinePoint& p = line[h + dir * k];
      // The bin is kept as long as it has any level, even beside a louder neighbour. Once the line
      // is lost, it stays lost to the end of this direction.
      if (!lost && level(s, i) == 0.0) {
        lost = true;
        for (int d = 1; d <= width; ++d) {
          const bool lowValid = i - d >= lowest;
          const bool highValid = i + d < m_frqCount;
          const double lo = lowValid ? level(s, i - d) : 0.0;
          const double hi = highValid ? level(s, i + d) : 0.0;
          if (!(lowValid && lo != 0.0) && !(highValid && hi != 0.0)) continue;
          // The nearest distance with a level wins, then the louder side, and the upper one on a
          // tie: 0.2 below and 0.5 above moves up. The next sample continues from the new bin.
          i = lowValid && (!highValid || lo > hi) ? i - d : i + d;
          lost = false;
          break;
        }
      }
      if (lost) {
        // Only the level marks a lost point; its other fields mean nothing.
        p.ampl = 0.0;
        continue;
      }
      p = pointOf(s, i);
    }
  }
  line.calcMeanAmpl();
  line.calcMeanFrq();
}

CFrqEnvelope::CFrqEnvelope() = default;
CFrqEnvelope::~CFrqEnvelope() = default;

void CFrqEnvelope::initFromOT(double f0, const std::vector<double>& amplitudes, int mode) {
  if (!(f0 > 0.0)) fatalError("CFrqEnvelope::initFromOT - Invalid f0 value");
  if (amplitudes.empty()) fatalError("CFrqEnvelope::initFromOT - Invalid ampl count");
  if (mode != 0 && mode != 1) fatalError("CFrqEnvelope::initFromOT - Invalid mode");
  // The interpolator is replaced only when the mode changes; otherwise the existing one is
  // initialised again.
  if (mode != m_mode) {
    m_lin.reset();
    m_poly.reset();
    if (mode == 0)
      m_lin = std::make_unique<CInterLin>();
    else
      m_poly = std::make_unique<CInterPoly>();
  }
  m_f0 = f0;
  m_mode = mode;
  m_amplCount = static_cast<int>(amplitudes.size());
  if (mode == 0)
    m_lin->init(amplitudes);
  else
    m_poly->init(amplitudes);
}

void CFrqEnvelope::initFromSpec(double f0, int partialCount, const CWaveSpectrum* spectrum,
                                const CSpecSample* sample0, const CSpecSample* sample1,
                                int mode) {
  if (!spectrum) fatalError("CFrqEnvelope::initFromSpec - No spectrum specified");
  std::vector<double> amplitudes;
  spectrum->calcOTAmpl(sample0, f0, partialCount, amplitudes, sample1);
  initFromOT(f0, amplitudes, mode);
}

double CFrqEnvelope::calcValue(double frequency) const {
  if (m_mode == -1) fatalError("CFrqEnvelope::calcValue - Not init");
  // Index 0 belongs to f0 itself: with f0 = 200, a frequency of 500 gives x = 1.5, midway between
  // the second and third amplitudes.
  const double x = std::min(frequency / m_f0 - 1.0, static_cast<double>(m_amplCount));
  const double v = m_mode == 0 ? m_lin->eval(x) : m_poly->eval(x);
  return v < 0.0 ? 0.0 : v;
}
