#pragma once
// The view's recognition commands: tone-by-tone and holistic recognition of
// the marked range, voice detection of marked tones, and the options of one
// voice. Qt-free; the dialogs and the assistant come through the hooks.
#include "analysis/ToneCognParam.h"
#include "documents/SpektrumVoice.h"
#include "recognition/ToneExtractParam.h"
#include "recognition/ToneTable.h"

#include <functional>
#include <vector>

class CNotationConfig;
class CSpectrumViewModel;

// Dialog results of the recognition dialogs.
enum { kRecogOk = 1, kRecogCancel = 2, kRecogKeepParams = 10 };

struct CRecognitionHooks {
  // "Töne erkennen (Ton für Ton)" on a copy of the settings: 1, 2 or 10.
  // step1Done: the dialog ran step 1 over the marked range with the
  // settings it returns. Absent: cancelled.
  std::function<int(CSpectrumViewModel& view, int channel, CToneExtractParam& param, bool& step1Done)>
      toneRecogDialog;
  // "Ganzheitliche Tonerkennung" on copies of the parameters, the notation
  // and the voices; it writes its own settings record back unless it ends
  // with 2. Absent: cancelled.
  std::function<int(CSpectrumViewModel& view, int channel, bool guided, int exampleSong, CToneCognParam& param,
                    CNotationConfig& notation, std::vector<CSpektrumVoice>& voices, bool& step1Done)>
      toneCognDialog;
  // The assistant's step window: whether it shows the recognition step;
  // put aside while a recognition dialog is open, then brought back.
  std::function<bool()> assistantAtRecognitionStep;
  std::function<void()> assistantSuspend;
  std::function<void()> assistantResume;
  // "Optionen Stimme" for one voice of the copy; true on OK. checkChannel:
  // OK refuses a channel another named voice uses.
  std::function<bool(std::vector<CSpektrumVoice>& voices, int voice, int mode, bool checkChannel)> voiceOptions;
  // The wait cursor on (true) and off.
  std::function<void(bool on)> waitCursor;
  // The document's other windows repaint.
  std::function<void()> repaintOtherViews;
};
CRecognitionHooks& recognitionHooks();

// The voice each pitch goes to: for every (MIDI pitch, preferred notation
// -1/0/1) the candidate voice whose staff places it nearest to the middle
// line, the lower number on a tie. The transposition of a voice applies
// before placing. candidates in increasing order, never empty.
std::vector<int> placeInVoices(const std::vector<CSpektrumVoice>& voices, const std::vector<int>& candidates,
                               const CNotationConfig& notation, const std::vector<std::pair<int, int>>& pitches);

// Command 40060. Returns true when tones were entered (also partly).
bool recognizeTonesCommand(CSpectrumViewModel& view);
// Command 40062.
bool holisticRecognitionCommand(CSpectrumViewModel& view);
// Command 40061: the marked tones in the tone view.
bool detectVoicesCommand(CSpectrumViewModel& view);
// Every tone of the list to its best voice among the voices enabled for
// recognition in this window; one undo step. True when something changed.
bool recognizeVoices(CSpectrumViewModel& view, const std::vector<CToneRange>& tones);
// The options of one voice through its dialog; OK stores that voice with an
// undo step. True on OK.
bool configureVoice(CSpectrumViewModel& view, int voice, int mode);
