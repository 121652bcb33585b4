#pragma once
#include "documents/ContentCache.h"

class CWaveSpectrum;
class CSpecSample;

// "Stereo mit Kanalauftrennung": channel 0 holds the spectrum of (L − R) / 2,
// channel 1 that of (L + R) / 2. Separation subtracts the suppressed
// difference amplitude from the mean and applies the volume; only channel 1's
// amplitude codes change. Neither records undo nor marks a document.

// out becomes sample i of channel 1, separated; the spectra stay unchanged.
void applyChannelSeparationAt(const CWaveSpectrum& spec0, const CWaveSpectrum& spec1, int i,
                              const CDoubleRange& range, CSpecSample& out);
// Separates every sample of channel 1 in place (twice separates twice).
void applyChannelSeparation(const CWaveSpectrum& spec0, CWaveSpectrum& spec1, const CDoubleRange& range);
