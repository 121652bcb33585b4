#pragma once
#include "audio/SpecSample.h"
#include "audio/WaveSpectrum.h"

#include <array>
#include <vector>

class CSpectrumViewModel;

// Which edits of an edit profile a heard or resynthesised sample gets.
struct CEditedSampleOptions {
  int profile = 0;
  bool freqBoxes = false;
  bool toneBoxes = false;
  bool targetWaves = false;
  // The bar-line tap dialog's click while it listens to playback: beat
  // period in spectrum samples (0: no click) and volume in percent.
  int tapPeriod = 0;
  double tapVolume = 100.0;
};

// One sample of the project's spectrum with the boxes of an edit profile
// applied on the fly. channel -1 with out1 null gives the view's mix; with
// out1 both channels are computed. changed, when given, flags the
// frequencies whose content comes mainly from shifted or bridged content.
// work: scratch spectra in the project's format (null: the view's).
void getEditedSpecSample(CSpectrumViewModel& view, int channel, int index, const CEditedSampleOptions& options,
                         CSpecSample* out0, CSpecSample* out1, std::vector<int>* changed = nullptr,
                         std::array<CWaveSpectrum, 2>* work = nullptr, bool inner = false);
