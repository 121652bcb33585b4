#pragma once
#include <memory>

#include "audio/SpecSample.h"
#include "audio/WaveSpectrum.h"

// A spectrum of the instrument-key format (4096-point FFT at 44.1 kHz,
// Gauss 2.0, real frequencies) of a synthesised harmonic tone at a MIDI
// pitch: partials n = 1..count with amplitude amp / n, half a second long.
std::unique_ptr<CWaveSpectrum> synthToneSpectrum(double pitch, int count = 12, double amp = 0.3);
// Its sample in the middle of the tone.
const CSpecSample& middleSample(const CWaveSpectrum& spectrum);
