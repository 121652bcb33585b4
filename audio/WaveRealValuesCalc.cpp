/*
 * Measures amplitude, phase and frequency of one partial by adding the complex phasors of
 * neighbouring spectrum points. init must run first: it tabulates the phasors at each time and
 * again 1 microsecond later, plus a factor per time that undoes the window's weighting.
 * calcRealValues then adds up table entries through sum and gets the frequency from the phase
 * difference between the two tables.
 */
#include "audio/WaveRealValuesCalc.h"

#include "audio/FFT.h"
#include "audio/WaveSpectrum.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"

#include <cmath>
#include <numbers>

namespace {
constexpr int kCorrectionWindowSize = 1024;
}

void CWaveRealValuesCalc::init(const CWaveSpectrum* spec, const std::vector<double>& times) {
  if (!spec) fatalError("CWaveRealValuesCalc::init - No spectrum specified");
  if (!spec->getFFT()) fatalError("CWaveRealValuesCalc::init - Spectrum is no FFT spectrum");
  if (times.empty()) fatalError("CWaveRealValuesCalc::init - Time vector size must >= 1");

  // Stays 0 until the tables are complete, so that an exception in between leaves calcRealValues
  // refusing to run.
  m_init = 0;
  m_timeStep = 1e-6;
  m_spec = spec;
  m_frqCount = spec->getFrqCount();

  const int timeCount = static_cast<int>(times.size());
  // 4 times and 1000 frequencies make 1024000 entries in each table; the cast keeps larger
  // products from overflowing int.
  const size_t size = static_cast<size_t>(timeCount) * m_frqCount * 256;
  m_phasorsA.assign(size, {});
  m_phasorsB.assign(size, {});
  const double twoPi = 2.0 * std::numbers::pi;
  for (int j = 0; j < timeCount; ++j) {
    for (int f = 0; f < m_frqCount; ++f) {
      const double frq = spec->getFrq(f);
      const double shiftA = twoPi * frq * times[j];
      const double shiftB = twoPi * frq * (times[j] + m_timeStep);
      std::complex<double>* a = m_phasorsA.data() + (static_cast<size_t>(j) * m_frqCount + f) * 256;
      std::complex<double>* b = m_phasorsB.data() + (static_cast<size_t>(j) * m_frqCount + f) * 256;
      for (int c = 0; c < 256; ++c) {
        a[c] = std::polar(1.0, rangeValues8[1][c] - shiftA);
        b[c] = std::polar(1.0, rangeValues8[1][c] - shiftB);
      }
    }
  }

  // Amplitudes are divided by the analysis window's value at each time.
  int windowType = 0;
  double windowParam = 0.0;
  spec->getWindow(windowType, windowParam);
  CDoubleVector window;
  window.resize(kCorrectionWindowSize, windowType, windowParam);
  const double duration = spec->getWindowDuration();
  m_amplCorrections.assign(timeCount, 0.0);
  for (int j = 0; j < timeCount; ++j) {
    // With a window of 0.1 s, an offset of 0.05 s and time 0, k is 512, half of the table size.
    const int k = roundToInt((spec->getPhaseTimeOffset() + times[j]) / duration *
                             kCorrectionWindowSize);
    const double w = window.get(k);
    // A weight of 0.5 gives the factor 2; at a weight of 0 the amplitude becomes 0 instead of
    // infinite.
    m_amplCorrections[j] = w > 0.0 ? 1.0 / w : 0.0;
  }
  m_init = 1;
}

std::complex<double> CWaveRealValuesCalc::sum(const std::vector<std::complex<double>>& table,
                                              const CSpecSample& sample, int first, int last,
                                              int timeIndex) const {
  std::complex<double> z;
  for (int i = first; i <= last; ++i) {
    const CSpecPoint& point = sample[i];
    z += levelValues[point.amplCode] * row(table, timeIndex, i)[point.phaseCode];
  }
  return z;
}

void CWaveRealValuesCalc::calcRealValues(const CSpecSample& sample, int first, int last,
                                         int timeIndex, double* amplitude, double* phase,
                                         double* frequency) const {
  if (!m_init) fatalError("CWaveRealValuesCalc::calcRealValues - Not init");
  // Indices are the caller's; a wrong one would read outside the tables.
  if (timeIndex < 0 || timeIndex >= getTimeCount() || first < 0 || last >= m_frqCount ||
      last >= sample.getSize())
    fatalError("CWaveRealValuesCalc::calcRealValues - Invalid index");

  // An empty range sums to 0 and yields amplitude 0 and phase 0.
  const std::complex<double> z = sum(m_phasorsA, sample, first, last, timeIndex);
  const double phi = std::atan2(z.imag(), z.real());
  if (amplitude) *amplitude = std::abs(z) * m_amplCorrections[timeIndex];
  if (phase) *phase = phi;
  if (!frequency) return;

  const std::complex<double> z2 = sum(m_phasorsB, sample, first, last, timeIndex);
  // The tabulated phase falls by 2 pi F t, so the earlier angle minus the later one is positive:
  // 440 Hz gives about 0.002765 rad in 1 microsecond. The wrap is for angles that lie on either
  // side of the atan2 jump at pi.
  const double d = wrapAngle(phi - std::atan2(z2.imag(), z2.real()));
  if (d > 0.0) {
    *frequency = d / (2.0 * std::numbers::pi * m_timeStep);
    return;
  }
  // No measurable advance: the real frequency of the loudest point.
  double best = -1.0;
  int bestIndex = -1;
  for (int i = first; i <= last; ++i) {
    const double level = levelValues[sample[i].amplCode];
    // Strictly greater, so of equally loud points the lowest index wins. Starting below 0 lets
    // even a point of level 0 be chosen; an empty range leaves the frequency unchanged.
    if (level > best) {
      best = level;
      bestIndex = i;
    }
  }
  if (bestIndex >= 0)
    *frequency = m_spec->getFrq(bestIndex) +
                 decodeRange16(1, sample[bestIndex].frqOffsetCode);
}
