#pragma once
#include "audio/WavePool.h"
#include "views/spectrum/model/EditedSample.h"

#include <functional>
#include <memory>
#include <string>

class CBackgrWorkProt;
class CInstrDatabase;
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
  // For the tones: only the marked ones, and where instrument voices find
  // their instruments (may be null).
  bool markedOnly = false;
  const CInstrDatabase* instruments = nullptr;
  std::unique_ptr<CWavePool> pools[2];
  std::string error;
};

// Resynthesises param's range with the chosen edits by inverse FFT. 1, or 0
// with the error text on cancel or failure.
int createPoolSpec_backgr(void* param, CBackgrWorkProt* prot);

// Synthesises the recognised tones of param's range as wave sound (one
// channel). 1, or 0 with the error text on cancel or failure.
int createPoolTones_backgr(void* param, CBackgrWorkProt* prot);

// What the tones' "Erzeugen Wave-Pool" dialog chose.
struct CPoolToneChoice {
  int profile = 0;
  bool markedOnly = false;
};

// Makes a one-channel wave-pool document from the recognised tones, as
// createPoolSpec does from the spectrum.
CWaveDok* createPoolTones(CSpectrumViewModel& view, bool rangeOnly, const CInstrDatabase* instruments,
                          const std::function<bool(CPoolToneChoice&)>& choose = {});

// The dialog's defaults from the view.
CPoolSpecChoice defaultPoolSpecChoice(const CSpectrumViewModel& view);

// Makes a wave-pool document from the spectrum (the marked range only with
// rangeOnly). choose shows the dialog on the defaults and returns false on
// Cancel; null takes the defaults. The new document, or null.
CWaveDok* createPoolSpec(CSpectrumViewModel& view, bool rangeOnly,
                         const std::function<bool(CPoolSpecChoice&)>& choose = {});
