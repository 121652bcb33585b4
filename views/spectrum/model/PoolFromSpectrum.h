#pragma once
#include "audio/WavePool.h"
#include "views/spectrum/model/EditedSample.h"

#include <functional>
#include <memory>
#include <string>

class CBackgrWorkProt;
class CSpektrumDok;
class CSpectrumViewModel;
class CWaveDok;

// What the "Erzeugen Wave-Pool" dialog chose.
struct CPoolSpecChoice {
  int profile = 0;
  bool freqBoxes = false;
  bool toneBoxes = false;
  bool targetWaves = false;
  // Offered only for a stereo project that shows a stereo filter.
  bool stereoFilterAvailable = false;
  bool stereoFilter = false;
};

// The work handed to the background worker.
struct CPoolWorkParam {
  CSpektrumDok* doc = nullptr;
  CSpectrumViewModel* view = nullptr;
  int first = 0;
  int last = 0;
  int channels = 1;
  CEditedSampleOptions options;
  bool stereoFilter = false;
  std::unique_ptr<CWavePool> pools[2];
  std::string error;
};

// Resynthesises param's range with the chosen edits by inverse FFT. 1, or 0
// with the error text on cancel or failure.
int createPoolSpec_backgr(void* param, CBackgrWorkProt* prot);

// The dialog's defaults from the view.
CPoolSpecChoice defaultPoolSpecChoice(const CSpectrumViewModel& view);

// Makes a wave-pool document from the spectrum (the marked range only with
// rangeOnly). choose shows the dialog on the defaults and returns false on
// Cancel; null takes the defaults. The new document, or null.
CWaveDok* createPoolSpec(CSpectrumViewModel& view, bool rangeOnly,
                         const std::function<bool(CPoolSpecChoice&)>& choose = {});
