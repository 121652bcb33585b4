#pragma once
#include <initializer_list>
#include <memory>

#include "audio/WaveSpectrum.h"
#include "recognition/OTStructure.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneRecog.h"
#include "recognition/ToneTable.h"

// A spectrum project in miniature: spectra, carpet and tone table of one
// size, and a recogniser bound to them.
struct CarpetProject {
  std::unique_ptr<CWaveSpectrum> left;
  std::unique_ptr<CWaveSpectrum> right;
  CToneCarpet carpet;
  CToneTable table;
  CToneRecog recog;

  // Sizes carpet and table after the spectra and binds the recogniser.
  void bind(double stdPitch = 440.0);
};

// An FFT spectrum of silent samples: 44100 Hz, fftSize bins, 100 samples/s.
std::unique_ptr<CWaveSpectrum> makeFFTSpectrum(int samples, int fftSize = 4096);

// Adds a sinusoid of frequency f and amplitude a to a sample, as a Gauss
// window analysis with real frequencies shows it: a lobe over five bins,
// every bin carrying the partial's real frequency.
void addPartial(const CWaveSpectrum& spec, CSpecSample& sample, double f, double a);
// Partials n f0 with amplitude a / n, n = 1..count, below the top bin.
void addHarmonicTone(const CWaveSpectrum& spec, CSpecSample& sample, double f0, double a,
                     int count = 16);

// An overtone structure with the given leading values, the rest 0.
COTStructure structureOf(std::initializer_list<double> values);

// Fine cell (440 Hz scale) of a MIDI pitch.
int fineCellOf(double pitch);
// The cell index of the loudest cell of a carpet sample (mixed channels),
// -1 for an empty sample; *level gets its level.
int strongestCell(const CToneCarpetSample& s, double* level = nullptr);
// Level of the cell at fine pitch index p, 0.0 when absent.
double cellLevelAt(const CToneCarpetSample& s, int p);

// A carpet cell at fine index p (440 Hz scale) with channel-0 levels; the
// channel-1 codes stay absent.
CToneCarpetCell carpetCellAt(int p, double level, const COTStructure& s = COTStructure(),
                             double onset = 0.0);
// Overtone k alone.
COTStructure unitOT(int k);

// A project of n silent samples whose carpet is filled by hand.
struct HandCarpet : CarpetProject {
  explicit HandCarpet(int n, double stdPitch = 440.0, int channels = 1);
  // Cells must be added in ascending pitch within a sample.
  void add(int s, const CToneCarpetCell& c) { carpet.getSample(s).getCells().push_back(c); }
};
