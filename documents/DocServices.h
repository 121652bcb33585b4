#pragma once
#include "documents/SpektrumSettings.h"
#include "framework/UndoCache.h"

#include <functional>
#include <memory>
#include <string>

class CRecogProfDatabase;
class CSpektrumContentCache;
class CVoiceRecog;
class CWaveFileDesc;
class CSpecCreateDesc;
class CWaveSpectrum;
class CDocument;

// The transformation options the spectrum creation reads.
struct CDocTransformOptions {
  // 0 the FFT size is given ("manuell"), 1 it follows the window duration.
  int windowMode = 1;
  int fftSize = 2048;
  double windowSeconds = 0.1;
  double specRate = 100.0;
  int improvedRes = 1;
  // Workers of the transformation; 0 one per processor.
  int workers = 0;
};

// What "Erzeugen Spektrum" shows and returns.
struct CSpecCreateRequest {
  bool rangeOnly = false;
  bool stereoSource = true;
  std::string recoveryFile;
  CSpecCreateSettings settings;
  // 0 in the content cache, 1 embedded in the project file.
  int storage = 0;
};

// What the documents need of the application while the main frame is not
// there to own it: the undo cache and the options the documents read. The
// main frame takes them over and keeps the options in step with its own.
struct CDocOptions {
  // Undo steps of wave pools and of spectrum projects in undo files.
  bool wavePoolUndoInFiles = false;
  bool projectUndoInFiles = false;
  // "Beim Laden einer Datei die vorherigen Ansichtseinstellungen (von
  // letzter Speicherung) wiederherstellen"
  bool restoreViewLayouts = true;
  // The General MIDI channel that no voice may use (0..15).
  int reservedMidiChannel = 15;
  // "Speichern: Hinweis" for projects whose content is kept outside:
  // 0 always, 1 never, 2 on "Speichern unter" or after saveHintHours.
  int saveHintMode = 2;
  double saveHintHours = 24.0;
  // The assistant's current script (0..3) and the default step of a script.
  int assistScript = 0;
  std::function<int(int script)> assistDefaultStep = [](int) { return 0; };
  // File names (without folder) of the two example songs.
  std::string exampleSongs[2] = {"Beispiel1.wav", "Beispiel2.wav"};
  // The predefined recognition profiles, when loaded.
  CRecogProfDatabase* recogProfiles = nullptr;
  // Closes the assistant's step window.
  std::function<void()> closeAssistWnd;
  // Whether a step of a script (0..3) may be current, in express mode or not.
  std::function<bool(int script, int step, bool express)> assistStepAvailable = [](int, int step, bool) {
    return step >= 0;
  };
  // Fills the spectra of a project whose content is kept outside, from the
  // content cache or recomputed from the sound file. May replace the
  // objects in spectra; sets refsChanged when the recovery references
  // changed. False after it told the user why.
  // The program's own: the content cache's provision (once its folder is set).
  std::function<bool(CWaveFileDesc& source, CSpecCreateDesc& format, std::string& recoveryPath,
                     std::unique_ptr<CWaveSpectrum> spectra[2], const std::string& projectFolder,
                     bool& refsChanged)>
      provideSpecContent;
  // Real frequency offsets of loaded spectra; false when cancelled. Unset:
  // nothing is computed. The program's own: the content cache's.
  std::function<bool(int numChan, CWaveSpectrum* spec0, CWaveSpectrum* spec1)> calcRealFrqOffsets;
  // Shows "Speichern: Hinweis": project file name, recovery file, folder.
  std::function<void(const std::string&, const std::string&, const std::string&)> showSaveHint;
  CDocTransformOptions transform;
  // The remembered settings of "Erzeugen Spektrum".
  CSpecCreateSettings specCreate;
  // Shows "Erzeugen Spektrum"; true on OK. Without it the request is taken
  // as it is.
  std::function<bool(CSpecCreateRequest&)> specCreateDialog;
  // Shows a new project's first frame; without it nothing is shown.
  std::function<void(CDocument*)> showFirstFrame;
  // "Wiederherstellungsdatei für Spektrum": recorded name and time, chosen
  // name and time; true to use the chosen file. Without it the file is used.
  std::function<bool(const std::string&, const FILETIME&, const std::string&, const FILETIME&)> confirmRecoveryFile;
};

CDocOptions& docOptions();
CUndoCache& docUndoCache();
// The watch over the user's commands for the documents of docUndoCache: the
// program sets it (setCommandWatch), and so do tests of commands that run
// out of memory.
CCommandWatch& docCommandWatch();
// The main frame's voice recogniser (attribute entries of new profiles).
CVoiceRecog& docVoiceRecog();
CSpektrumContentCache& docContentCache();
