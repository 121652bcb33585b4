// Recognition of the marked range and assignment of tones to voices.
#include "views/spectrum/model/RecognitionCommands.h"

#include "analysis/model/AlterationSet.h"
#include "analysis/model/MusicPitch.h"
#include "analysis/model/NotationConfig.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/AppConstants.h"
#include "framework/BackgrWork.h"
#include "framework/OutOfMemory.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <cstdlib>

// Runs the view's recognition commands on the marked range or the marked tones. A recognition
// command first checks its preconditions, then lets a dialog edit copies of the settings, stores
// them, and drives the recognizer through three steps. Steps 1 and 3 go through a background
// worker that receives its arguments as a void pointer, while step 2 is called directly. The undo
// step for the tones is pushed after step 2 or just before it, but in either case ahead of step 3,
// which writes into the document. Voice detection needs no worker: it collects notes, computes a
// voice for each and writes it back. The commands reach dialogs, assistant and cursor through one
// shared hooks object, whose members may be unset and are tested before a call.
CRecognitionHooks& recognitionHooks() {
  static CRecognitionHooks hooks;
  return hooks;
}

namespace {

// Argument block for the step 1 worker. It lives on the stack of the command and owns nothing, so
// the recognizer and the parameters must outlive the run.
struct Step1Work {
  CToneRecog* recog;
  const CToneExtractParam* param;
  int channel, first, last;
};

// Besides the inputs this block carries results back: step 3 fills starts and cells, and starts[i]
// with cells[i] names one entered tone. The command reads them after the worker has ended.
struct Step3Work {
  CToneRecog* recog;
  const CToneExtractParam* param;
  int profile;
  std::vector<int> starts, cells;
};

struct CognStep1Work {
  CToneCogn* cogn;
  int channel, first, last;
};

struct CognStep3Work {
  CToneCogn* cogn;
  int profile;
};

// The cast is unchecked: the pointer given to runWork together with this worker must be a
// Step1Work. The same pairing holds for the three workers below, each with its own block.
int toneRecogStep1Backgr(void* arg, CBackgrWorkProt* prot) {
  auto* w = static_cast<Step1Work*>(arg);
  return w->recog->toneRecog_step1(*w->param, w->channel, w->first, w->last, prot);
}

int toneRecogStep3Backgr(void* arg, CBackgrWorkProt* prot) {
  auto* w = static_cast<Step3Work*>(arg);
  return w->recog->toneRecog_step3(*w->param, w->profile, w->starts, w->cells, prot);
}

int toneCognStep1Backgr(void* arg, CBackgrWorkProt* prot) {
  auto* w = static_cast<CognStep1Work*>(arg);
  return w->cogn->toneCogn_step1(w->channel, w->first, w->last, prot);
}

// The positions of the entered tones are received in local lists and dropped, because the holistic
// command does not mark its result as the tone-by-tone command does.
int toneCognStep3Backgr(void* arg, CBackgrWorkProt* prot) {
  auto* w = static_cast<CognStep3Work*>(arg);
  std::vector<int> starts, cells;
  return w->cogn->toneCogn_step3(w->profile, &starts, &cells, prot);
}

// The callers take true as a run that went through to its end, and false as one that broke off,
// whether by the user or for lack of memory.
bool runWork(BackgrWorker worker, void* arg, const std::string& text) {
  return doBackgrWork(std::move(worker), arg, "", text, {}, {}, nullptr, nullptr, 100);
}

// The wait cursor while the tones are entered; it goes however that ends.
class RecogWaitCursor {
 public:
  RecogWaitCursor() {
    if (recognitionHooks().waitCursor) recognitionHooks().waitCursor(true);
  }
  ~RecogWaitCursor() {
    if (recognitionHooks().waitCursor) recognitionHooks().waitCursor(false);
  }
  // A copy would switch the cursor off a second time, so there is exactly one object for each
  // on/off pair.
  RecogWaitCursor(const RecogWaitCursor&) = delete;
  RecogWaitCursor& operator=(const RecogWaitCursor&) = delete;
};

void recogStop(const std::string& text) { AfxMessageBox(text, MB_OK | MB_ICONERROR); }

const std::string& standardVoiceName() { return appConstants.defaultVoiceName; }

// The marked range inside the spectrum.
void rangeOf(const CSpectrumViewModel& view, int& first, int& last) {
  // The two ends of the marking may lie in either order and beyond the samples. With 30 samples,
  // start 40 and end 10 give first 10 and last 29. With no samples both become 0, and max(n - 1,
  // 0) keeps the bounds of clamp in order; the loops that use the range test the sample count
  // again.
  const int n = view.getNumSamples();
  first = std::clamp(std::min(view.m_rangeStart, view.m_rangeEnd), 0, std::max(n - 1, 0));
  last = std::clamp(std::max(view.m_rangeStart, view.m_rangeEnd), 0, std::max(n - 1, 0));
}

// Stops at the first sample that holds a pitch. The document must have a tone carpet, as the
// pointer is not tested; a carpet shorter than the range just ends the search early.
bool carpetHasContent(const CSpektrumDok& doc, int first, int last) {
  const CToneCarpet& carpet = *doc.m_pToneCarpet;
  for (int s = first; s <= last && s < carpet.getNumSamples(); ++s)
    if (carpet.getSample(s).getNumPitches() > 0) return true;
  return false;
}

// Looks for an active cell whose note belongs to voice 0, the voice the messages call by the
// standard name. Cells without a note are passed over.
bool rangeHoldsStandardVoice(const CSpektrumDok& doc, int first, int last) {
  const CToneTable& table = *doc.toneTable();
  for (int s = first; s <= last && s < table.getNumSamples(); ++s)
    for (const CTableTone& cell : table.getSample(s).cells)
      if (cell.active && cell.note && cell.note->voice == 0) return true;
  return false;
}

const char* const kEmptyCarpet =
    "Diese Funktion kann im Moment nicht eingesetzt werden, da der Tonteppich im markierten Bereich keinen "
    "Inhalt enthält. Erkennen Sie zunächst den Tonteppich in diesem Bereich.";

// Puts the assistant aside for the lifetime of the object. The callers give it a block of its own
// around the dialog, so the assistant is back before the long work starts, and also when the
// dialog throws.
struct AssistantAside {
  AssistantAside() {
    if (recognitionHooks().assistantSuspend) recognitionHooks().assistantSuspend();
  }
  ~AssistantAside() {
    if (recognitionHooks().assistantResume) recognitionHooks().assistantResume();
  }
};

}  // namespace

// A false result does not mean that the document is untouched: a dialog that ends with
// kRecogKeepParams has its parameters stored, yet no tones are entered. Failed checks leave at
// most the changed view mode and marking behind.
bool recognizeTonesCommand(CSpectrumViewModel& view) {
  CSpektrumDok* doc = view.document();
  if (!doc) return false;
  view.setViewMode(1, -1);
  if (!view.ensureMarkedRange()) return false;
  if (!isVoiceMidiVisible(doc->m_voices, view.m_voiceViewFlags, 0)) {
    recogStop("Diese Funktion kann im Moment nicht eingesetzt werden, da die " + standardVoiceName() +
         " nicht midi-sichtbar ist. Verwenden Sie den Dialog 'Stimmen', um dies zu ändern.");
    return false;
  }
  // The test for an empty list has to come first, since the second half reads voice 0.
  if (doc->m_voices.empty() || !doc->m_voices[0].midiOn) {
    recogStop("Diese Funktion kann im Moment nicht eingesetzt werden, da der Midi-Sound der " + standardVoiceName() +
         " nicht aktiviert ist. Verwenden Sie den Dialog 'Stimmen', um dies zu ändern.");
    return false;
  }
  int first = 0, last = 0;
  rangeOf(view, first, last);
  if (!carpetHasContent(*doc, first, last)) {
    recogStop(kEmptyCarpet);
    return false;
  }
  // The question appears only if voice 0 already has notes in the range. Any answer but OK leaves
  // before the recognizer is set up.
  if (rangeHoldsStandardVoice(*doc, first, last) &&
      AfxMessageBox("Warnung: Der markierte Bereich enthält bereits Midi-Noten der " + standardVoiceName() +
                        ". Wenn Sie fortfahren, werden die neu erkannten Töne zusätzlich zu den bisherigen "
                        "eingefügt, was eher selten beabsichtigt ist.",
                    MB_OKCANCEL | MB_ICONWARNING) != IDOK)
    return false;
  const int channel = view.getSingleChannel();
  std::string error;
  // The recognizer must be ready before the dialog opens, because the dialog may run step 1 on it.
  // Steps 2 and 3 then continue with the same m_toneRecog.
  if (!view.initToneRecog(&error)) {
    AfxMessageBox(error, MB_OK | MB_ICONERROR);
    return false;
  }

  CToneExtractParam param = doc->m_toneExtractParam;
  bool step1Done = false;
  // Starting with cancel makes an unset dialog hook behave like a cancelled dialog.
  int result = kRecogCancel;
  {
    AssistantAside aside;
    if (recognitionHooks().toneRecogDialog)
      result = recognitionHooks().toneRecogDialog(view, channel, param, step1Done);
    // OK and kRecogKeepParams both store the parameters. This happens without an undo step, so
    // undoing the recognition later takes back the tones and not these settings.
    if (result != kRecogCancel) {
      doc->setModified();
      doc->m_toneExtractParam = param;
    }
  }
  if (result != kRecogOk) return false;

  CToneRecog& recog = view.m_toneRecog;
  // If the dialog already ran step 1 with the settings it returned, the recognizer still holds
  // that result and the slow part is not repeated.
  if (!step1Done) {
    Step1Work w{&recog, &doc->m_toneExtractParam, channel, first, last};
    const COutOfMemoryBoxes memoryBoxes;
    // Step 1 only analyses; it runs ahead of the undo step, so breaking it off here leaves no
    // entry in the undo list.
    if (!runWork(toneRecogStep1Backgr, &w, "")) {
      // After the memory box no second one.
      if (!memoryBoxes.shown())
        AfxMessageBox("Die Tonerkennung wurde abgebrochen. Der Inhalt der Datei ist unverändert.",
                      MB_OK | MB_ICONINFORMATION);
      return false;
    }
  }
  const RecogWaitCursor wait;
  notifyDocViews(doc);
  // The step must record the range while the old tones are still there, hence before step 3. The
  // object is handed over to the undo cache and not deleted here.
  docUndoCache().pushStep(new CSpektrumUndoTones(doc, "Töne erkennen", first, last, {}, false, false));
  recog.toneRecog_step2(doc->m_toneExtractParam, nullptr);
  Step3Work w3{&recog, &doc->m_toneExtractParam, view.m_editProfile, {}, {}};
  // While the worker enters the tones the views have no table to read: the
  // marks of before are cleared only afterwards and name cells that step 3
  // moves.
  bool complete = false;
  const COutOfMemoryBoxes memoryBoxes;
  {
    // The guard must end with this block. The update, the clearing and the setting of marks below
    // need the tone table to be readable again.
    CSpektrumDok::CEnteringTones entering(*doc);
    complete = runWork(toneRecogStep3Backgr, &w3,
                       doc->m_toneExtractParam.recogWaveLines ? "Hole Wave-Verläufe..."
                                                              : "Trage erkannte Töne in Dokument ein...");
  }
  // Done even after a broken-off run, because the tones entered until then stay in the document
  // and can be undone.
  doc->setModified();
  doc->UpdateAllViews(nullptr, 0x0B);
  view.clearMarkedTones();
  // Runs to the shorter of the two lists, so each mark has both a start and a cell: three starts
  // with two cells give two marks.
  for (size_t i = 0; i < w3.starts.size() && i < w3.cells.size(); ++i)
    view.setToneMarked(w3.starts[i], w3.cells[i], true);
  view.invalidateView(false, false);
  if (recognitionHooks().repaintOtherViews) recognitionHooks().repaintOtherViews();
  // After the memory box no second one.
  if (!complete && !memoryBoxes.shown())
    recogStop("Die Eintragung der erkannten Töne wurde abgebrochen und ist nicht komplett. Löschen Sie ggf. die "
         "eingetragenen Töne, und wiederholen Sie den Erkennungsvorgang.");
  // Success is judged by the entered tones and not by complete: a run broken off after some tones
  // still gives true, a full run that found none gives false.
  return !w3.starts.empty();
}

// Differs from the tone-by-tone command in what it needs and changes. It requires bar lines, does
// not ask about existing notes, and may also replace notation and voices, so a full run leaves two
// undo steps: one for that configuration and one for the tones.
bool holisticRecognitionCommand(CSpectrumViewModel& view) {
  CSpektrumDok* doc = view.document();
  if (!doc) return false;
  view.setViewMode(1, -1);
  if (doc->m_beatList.getNumBeats() == 0) {
    recogStop("Diese Funktion kann erst verwendet werden, nachdem Taktstriche gesetzt wurden. Siehe dazu z.B. den "
         "zugehörigen Schritt im Assistenten.");
    return false;
  }
  if (!view.ensureMarkedRange()) return false;
  int first = 0, last = 0;
  rangeOf(view, first, last);
  if (!carpetHasContent(*doc, first, last)) {
    recogStop(kEmptyCarpet);
    return false;
  }
  const int channel = view.getSingleChannel();
  std::string error;
  if (!view.initToneRecog(&error)) {
    AfxMessageBox(error, MB_OK | MB_ICONERROR);
    return false;
  }
  view.initToneCogn();
  const int exampleSong = doc->getExampleSongIndex();
  // Guided if the assistant stands at the recognition step or the document is an example song. The
  // index 0 already counts as a song; a negative one means none.
  const bool guided = (recognitionHooks().assistantAtRecognitionStep &&
                       recognitionHooks().assistantAtRecognitionStep()) ||
                      exampleSong >= 0;

  // The dialog works on copies, which are stored in two stages: the parameters right after it,
  // notation and voices only once the undo step has recorded the old ones.
  CToneCognParam param = doc->m_toneCognParam;
  CNotationConfig notation = doc->m_notationConfig;
  std::vector<CSpektrumVoice> voices = doc->m_voices;
  bool step1Done = false;
  int result = kRecogCancel;
  {
    AssistantAside aside;
    if (recognitionHooks().toneCognDialog)
      result = recognitionHooks().toneCognDialog(view, channel, guided, exampleSong, param, notation, voices,
                                                 step1Done);
    if (result != kRecogCancel) {
      doc->setModified();
      doc->m_toneCognParam = param;
    }
  }
  // Only cancel leaves here. kRecogKeepParams goes on until notation and voices are stored, and
  // ends at the second test of the result.
  if (result == kRecogCancel) return false;
  notifyDocViews(doc);
  // Must be created before the two assignments below, as it records what they overwrite.
  docUndoCache().pushStep(
      new CSpektrumUndoVoiceNotation(doc, "Stimmen/Notendarstellung durch Tonerkennung konfigurieren"));
  doc->m_notationConfig = notation;
  doc->m_voices = voices;
  doc->setModified();
  doc->UpdateAllViews(nullptr, 0x4F);
  if (result != kRecogOk) return false;

  CToneCogn& cogn = view.m_toneCogn;
  if (!step1Done) {
    CognStep1Work w{&cogn, channel, first, last};
    const COutOfMemoryBoxes memoryBoxes;
    // Breaking off here leaves the new configuration and its undo step in place; just the tones
    // are unchanged, which is what the message says.
    if (!runWork(toneCognStep1Backgr, &w, "")) {
      // After the memory box no second one.
      if (!memoryBoxes.shown())
        AfxMessageBox("Die Tonerkennung wurde abgebrochen. Der Toninhalt der Datei ist unverändert.",
                      MB_OK | MB_ICONINFORMATION);
      return false;
    }
  }
  const RecogWaitCursor wait;
  cogn.toneCogn_step2(0, &doc->m_toneCognParam, nullptr, nullptr, nullptr, nullptr);
  // The marked range is only the starting value. The recognizer may adjust it to the area step 3
  // will touch, and the undo step has to cover that area rather than the marking.
  int undoFirst = first, undoLast = last;
  cogn.toneCogn_step3_getUndoArea(&undoFirst, &undoLast);
  notifyDocViews(doc);
  docUndoCache().pushStep(
      new CSpektrumUndoTones(doc, "Ganzheitliche Tonerkennung", undoFirst, undoLast, {}, false, true));
  CognStep3Work w3{&cogn, view.m_editProfile};
  bool complete = false;
  const COutOfMemoryBoxes memoryBoxes;
  {
    CSpektrumDok::CEnteringTones entering(*doc);
    complete = runWork(toneCognStep3Backgr, &w3, "Trage erkannte Töne in Dokument ein...");
  }
  // The chords are derived anew after the guard has ended and before the views update, so that
  // they are drawn from the tones now in the table. This is also needed after a partial run.
  doc->calcChordList();
  doc->setModified();
  doc->UpdateAllViews(nullptr, 0x4B);
  // After the memory box no second one.
  if (!complete && !memoryBoxes.shown())
    recogStop("Die Eintragung der erkannten Töne wurde abgebrochen und ist nicht komplett. Wiederholen Sie ggf. den "
         "Erkennungsvorgang.");
  // Once step 3 was started the answer is true, even if it broke off or entered nothing.
  return true;
}

bool detectVoicesCommand(CSpectrumViewModel& view) {
  if (view.m_viewMode != 1 || view.m_markedTones.empty()) return false;
  // A copy of the marks, so that the list stays as it is while recognizeVoices notifies and
  // updates the views.
  const std::vector<CToneRange> tones = view.m_markedTones;
  return recognizeVoices(view, tones);
}

// Spells each pitch once per candidate, in that voice's transposed key, and compares how far the
// resulting step lies from the middle of its staff. The candidates must be valid indices into
// voices, because they are used unchecked.
std::vector<int> placeInVoices(const std::vector<CSpektrumVoice>& voices, const std::vector<int>& candidates,
                               const CNotationConfig& notation, const std::vector<std::pair<int, int>>& pitches) {
  // Three ways to spell notes outside the key, ordered by preferred notation: lowered at 0, the
  // document's own alterations at 1, raised at 2.
  CAlterationSet sets[3];
  sets[0].setAllLowered();
  sets[1] = notation.alterations;
  sets[2].setAllRaised();
  std::vector<int> stepTables[3], alterTables[3];
  for (int i = 0; i < 3; ++i) sets[i].getStepAlterTables(stepTables[i], alterTables[i]);
  std::vector<CMusicKey> keys(candidates.size(), notation.key);
  std::vector<std::vector<int>> keyAlters(candidates.size());
  for (size_t j = 0; j < candidates.size(); ++j) {
    // The key moves by the same amount that is later added to the pitch. For a transposition of 2,
    // MIDI 60 is spelled as 62 in a key that is also shifted by 2. This depends on the voice
    // alone, so it is done once outside the pitch loop.
    keys[j].transpose(voices[static_cast<size_t>(candidates[j])].notation.transposition);
    keys[j].getStepAlterations(keyAlters[j]);
  }
  std::vector<int> out;
  out.reserve(pitches.size());
  for (const auto& [midi, preferred] : pitches) {
    // Maps -1, 0 and 1 to the tables 0, 1 and 2; a value outside is clamped first, so 5 counts as
    // 1 and picks table 2.
    const size_t table = static_cast<size_t>(std::clamp(preferred, -1, 1) + 1);
    int best = candidates.front(), bestDist = -1;
    for (size_t j = 0; j < candidates.size(); ++j) {
      const CSpektrumVoice& v = voices[static_cast<size_t>(candidates[j])];
      CMusicPitch pitch;
      int step = 0;
      pitch.setFromMidi(keys[j], keyAlters[j], stepTables[table], alterTables[table],
                        midi + v.notation.transposition, &step);
      const int dist = std::abs(v.notation.clef.getStaffPos(step));
      // The -1 lets the first candidate through whatever its distance. The strict comparison then
      // keeps the earlier voice on a tie: distances 4, 2, 2 choose the second candidate.
      if (bestDist < 0 || dist < bestDist) {
        bestDist = dist;
        best = candidates[j];
      }
    }
    out.push_back(best);
  }
  return out;
}

// Resolves the list to notes first and changes nothing until at least one is found. The result is
// then true, even if each note already had the voice it is given.
bool recognizeVoices(CSpectrumViewModel& view, const std::vector<CToneRange>& tones) {
  CSpektrumDok* doc = view.document();
  if (!doc || tones.empty()) return false;
  view.initToneRecog();
  std::vector<int> candidates;
  // Voice 0 is left out, as it is the one that freshly recognized tones belong to. The flags of
  // the window may be fewer than the voices of the document, so their size is tested before the
  // access.
  for (int v = 1; v <= 13 && v < static_cast<int>(doc->m_voices.size()); ++v)
    if (!doc->m_voices[static_cast<size_t>(v)].name.empty() &&
        v < static_cast<int>(view.m_voiceViewFlags.size()) &&
        view.m_voiceViewFlags[static_cast<size_t>(v)].recognitionOn)
      candidates.push_back(v);
  if (candidates.empty()) {
    recogStop("Es ist im Moment keine einzige Stimme für die Erkennung freigeschaltet. Verwenden Sie den Dialog "
         "'Stimmen', um dies zu ändern.");
    return false;
  }
  CToneTable& table = *doc->toneTable();
  std::vector<CToneNote*> notes;
  std::vector<CToneRef> refs;
  std::vector<std::pair<int, int>> pitches;
  for (const CToneRange& t : tones) {
    // Skips entries that no longer fit the table. The sample index must be tested before getSample
    // uses it for the tone count.
    if (t[0] < 0 || t[0] >= table.getNumSamples() || t[1] < 0 || t[1] >= table.getSample(t[0]).getNumTones())
      continue;
    CToneNote* note = table.getCell(t[0], t[1]).note;
    if (!note) continue;
    notes.push_back(note);
    refs.emplace_back(t[0], t[1]);
    pitches.emplace_back(note->midiPitch, note->preferredNotation);
  }
  // Without a single note there is nothing to change, and an empty undo step is avoided.
  if (notes.empty()) return false;
  notifyDocViews(doc);
  docUndoCache().pushStep(new CSpektrumUndoMidiNotes(doc, "Stimmen erkennen", refs));
  const std::vector<int> placed = placeInVoices(doc->m_voices, candidates, doc->m_notationConfig, pitches);
  // The voices lie between 1 and 13, so the cast loses nothing. notes, refs and pitches were
  // filled together, hence index i means the same tone in each. A note listed twice gets the same
  // voice twice, as the choice depends only on its pitch and preferred notation.
  for (size_t i = 0; i < notes.size(); ++i) notes[i]->voice = static_cast<uint8_t>(placed[i]);
  doc->setModified();
  doc->UpdateAllViews(nullptr, 0x0F);
  return true;
}

bool configureVoice(CSpectrumViewModel& view, int voice, int mode) {
  CSpektrumDok* doc = view.document();
  if (!doc || voice < 0 || voice >= static_cast<int>(doc->m_voices.size()) || !recognitionHooks().voiceOptions)
    return false;
  // The dialog gets the full list because its channel check compares the voice with the others.
  std::vector<CSpektrumVoice> voices = doc->m_voices;
  if (!recognitionHooks().voiceOptions(voices, voice, mode, true)) return false;
  notifyDocViews(doc);
  docUndoCache().pushStep(new CSpektrumUndoVoices(doc, "Stimme konfigurieren"));
  // Only the chosen voice is taken over; whatever the dialog did to other entries of the copy is
  // dropped.
  doc->m_voices[static_cast<size_t>(voice)] = voices[static_cast<size_t>(voice)];
  doc->setModified();
  doc->UpdateAllViews(nullptr, 0x4F);
  return true;
}
