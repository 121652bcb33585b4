/*
 * Builds small synthetic spectra and carpets for the recognition tests and reads single cells
 * back. Spectra are made first, partials are added to their samples, and bind then sizes carpet
 * and table to match and connects the recogniser.
 */
#include "recognition/tests/CarpetTestUtil.h"

#include <cmath>

#include "framework/FastMath.h"

// The left spectrum must be set and sized before the call; a right one, if present, turns the
// project into two channels.
void CarpetProject::bind(double stdPitch) {
  const int n = left->getSampleCount();
  carpet.setNumChan(right ? 2 : 1);
  carpet.setNumSamples(n);
  table.setNumSamples(n);
  recog.init(left.get(), right.get(), &carpet, &table, stdPitch, 0, 2, 1, RGB(0, 128, 128),
             RGB(255, 128, 0));
}

std::unique_ptr<CWaveSpectrum> makeFFTSpectrum(int samples, int fftSize) {
  auto spec = std::make_unique<CWaveSpectrum>();
  // A real FFT of 4096 points gives 2049 bins, from 0 Hz to half the sample rate.
  spec->init(samples, fftSize / 2 + 1);
  spec->setFFTFrqs(44100, fftSize);
  spec->setSampleRate(100.0);
  spec->setWaveSampleRate(44100);
  spec->setFFT(1);
  spec->setWindow(1, 2.0);
  spec->setPhaseTimeOffset(fftSize / 44100.0 * 0.5);
  return spec;
}

void addPartial(const CWaveSpectrum& spec, CSpecSample& sample, double f, double a) {
  const double width = spec.getFrq(1);
  const int centre = static_cast<int>(std::lround(f / width));
  // A Gauss window of parameter 2 has a main lobe of about 0.64 bins sigma.
  constexpr double sigma = 0.6366;
  for (int k = centre - 2; k <= centre + 2; ++k) {
    if (k < 1 || k >= spec.getFrqCount()) continue;
    const double d = (k * width - f) / width;
    const double v = a * std::exp(-0.5 * (d / sigma) * (d / sigma));
    CSpecPoint& p = sample[k];
    const double old = decodeLevel(p.amplCode);
    // Where lobes overlap, the bin takes the frequency of the stronger partial, so the comparison
    // has to use the level from before the sum is stored.
    if (v > old) p.frqOffsetCode = encodeRange16(1, f - k * width);
    p.amplCode = encodeLevel(old + v);
  }
}

void addHarmonicTone(const CWaveSpectrum& spec, CSpecSample& sample, double f0, double a,
                     int count) {
  for (int n = 1; n <= count; ++n) {
    if (n * f0 >= spec.getMaxFrq() - 3 * spec.getFrq(1)) break;
    addPartial(spec, sample, n * f0, a / n);
  }
}

COTStructure structureOf(std::initializer_list<double> values) {
  COTStructure s;
  // A fresh structure has 1.0 at the fundamental, which would remain if the list were empty. At
  // most 16 values fit.
  s.clear();
  int k = 0;
  for (double v : values) s[k++] = v;
  return s;
}

int fineCellOf(double pitch) {
  // Pitch 60.0 gives 395 - 0.5 = 394.5, exactly between two cells; the 1e-9 makes such ties go up
  // to 395 despite rounding errors.
  return static_cast<int>(std::lround((pitch - 20.5) / 0.1 - 0.5 + 1e-9));
}

int strongestCell(const CToneCarpetSample& s, double* level) {
  int best = -1;
  double bestLevel = 0.0;
  for (int j = 0; j < s.getNumPitches(); ++j) {
    const double l = decodeLevel(s.getCellCodes(-1, j));
    // The strict comparison keeps the first of equally loud cells, and a sample with only silent
    // cells also gives -1.
    if (l > bestLevel) {
      bestLevel = l;
      best = j;
    }
  }
  if (level) *level = bestLevel;
  return best;
}

double cellLevelAt(const CToneCarpetSample& s, int p) {
  for (int j = 0; j < s.getNumPitches(); ++j)
    if (s.getCellPitch(j, 0) == p) return decodeLevel(s.getCellCodes(-1, j));
  return 0.0;
}

CToneCarpetCell carpetCellAt(int p, double level, const COTStructure& s, double onset) {
  CToneCarpetCell c;
  c.pitchIndex = static_cast<int16_t>(p);
  c.level[0] = encodeLevel(level);
  c.onsetLevel[0] = encodeLevel(onset);
  c.otCode.encode(s);
  return c;
}

COTStructure unitOT(int k) {
  COTStructure s;
  s.clear();
  s[k] = 1.0;
  return s;
}

HandCarpet::HandCarpet(int n, double stdPitch, int channels) {
  left = makeFFTSpectrum(n, 1024);
  if (channels == 2) right = makeFFTSpectrum(n, 1024);
  bind(stdPitch);
}
