#pragma once
#include "documents/SpektrumSettings.h"
#include "framework/UndoCache.h"

#include <functional>
#include <string>

class CRecogProfDatabase;
class CSpektrumContentCache;
class CVoiceRecog;
class CDocument;

// The transformation options the spectrum creation reads.
struct CDocTransformOptions {
  // 0 the FFT size is given ("manuell"), 1 it follows the window duration.
  int windowMode = 1;
  int fftSize = 2048;
  double windowSeconds = 0.1;
  double specRate = 100.0;
  int improvedRes = 1;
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
// The main frame's voice recogniser (attribute entries of new profiles).
CVoiceRecog& docVoiceRecog();
CSpektrumContentCache& docContentCache();
