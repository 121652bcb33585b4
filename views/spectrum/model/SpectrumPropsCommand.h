#pragma once
// "Eigenschaften" of the Spektrum menu (40067): channel format, length and
// sample rate of the spectrum, standard pitch with an optional
// transposition, phase correction and the recovery link. Qt-free; the
// dialogs come through the hooks.
#include <functional>
#include <string>

class CSpectrumViewModel;
class CSpektrumDok;
class CSpektrumSettings;

// What the properties dialog edits.
struct CSpectrumPropsValues {
  int format = 0;  // channel count - 1
  int size = 0;
  double sampleRate = 0.0;  // shown rounded to 6 decimals
  double stdPitch = 440.0;
  int transpose = 0;   // semitones for tones, chord symbols and key
  int phaseCorr = 0;   // -2..2
  bool recoveryLinked = false;  // false after "Verweis löschen"
  std::string recoveryPath;
};

struct CSpectrumPropsHooks {
  // Dialog 409 on the values, which the hook prefilled from the document.
  std::function<bool(const CSpektrumDok& doc, CSpectrumPropsValues& values)> properties;
  // Dialogs 410 (toMono false) and 411 on the remembered choice.
  std::function<bool(bool toMono, int& mode)> channelFormat;
  std::function<void(bool on)> waitCursor;
  std::function<CSpektrumSettings*()> settings;
};
CSpectrumPropsHooks& spectrumPropsHooks();

// The values the dialog starts with.
CSpectrumPropsValues currentSpectrumProps(const CSpektrumDok& doc);
// True when the project changed.
bool spectrumPropertiesCommand(CSpectrumViewModel& view);
