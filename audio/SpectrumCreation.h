#pragma once
#include <string>

class CBackgrWorkProt;
class CWavePool;
class CWaveSpectrum;

// Turns one or two wave pools into an FFT spectrum of the mono signal that
// stereoMode makes of them (0 mean, 1 left, 2 right, 3 half difference),
// over the wave samples first..last. One worker per area of spectrum samples
// (workerCount 0: one per processor); the calling thread reports progress
// through prot (may be null) and stops the workers when it answers stop.
// Window: type and parameter of the analysis window (the project uses Gauss,
// 2.0). realFrq: compute every point's frequency offset afterwards. improved:
// blend a four times shorter FFT into the higher bins. maxFrq: 0, or the
// frequency that a decimated grid must still reach.
// A spectrum rate above the (decimated) wave rate, a hop below one wave
// sample, is refused like a rate of 0 or less.
// Returns the spectrum (the caller owns it), or null with the German reason
// in *error ("Aktion abgebrochen." after a stop; then no worker runs any more).
CWaveSpectrum* createSpectrumFromPools(const CWavePool* pool0, const CWavePool* pool1,
                                       int stereoMode, int first, int last, int fftSize,
                                       double spectrumRate, int windowType, double windowParam,
                                       int realFrq, int improved, double maxFrq,
                                       std::string* error, CBackgrWorkProt* prot,
                                       int workerCount = 0);

// The checks of createSpectrumFromPools without computing: 1 with the sample
// count, bin count, spectrum rate and (decimated) wave rate filled in, or 0
// with the German reason. The window arguments and flags are not checked.
int checkSpectrumParams(const CWavePool* pool0, const CWavePool* pool1, int stereoMode, int first,
                        int last, int fftSize, double spectrumRate, int windowType,
                        double windowParam, int realFrq, int improved, double maxFrq,
                        std::string* error, int* sampleCount, int* binCount,
                        double* spectrumRateOut, int* waveRate);

// The power of two nearest to seconds * rate (the lower on a tie), at least 2.
int getNearestFFTSize(double seconds, int waveRate);
