// The spectrum view's exports: MIDI file (with Ctrl+Shift the pitch curve)
// and score. The files are written by the project's export functions; here
// are the dialogs, the file choice and the messages.
#include "app/Rahmen.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/export/ExportDialogs.h"
#include "documents/MidiExport.h"
#include "documents/PitchCurveExport.h"
#include "documents/ScoreExport.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumSettings.h"
#include "framework/FileHelpers.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "views/panes/PaneSupport.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QApplication>

namespace {

constexpr int kMidiExport = 40004;
constexpr int kNoteExport = 40005;

// The last chosen paths, until the program ends.
std::string g_midiPath, g_notePath, g_pitchCurvePath;

const char* const kNoVoice = "Fehler: Es ist keine einzige Stimme für den Export verfügbar.";
const char* const kDone = "Export erfolgreich durchgeführt.";
const char* const kNoNote =
    "Warnung: Export erfolgreich durchgeführt, aber die Datei enthält keine einzige Note. "
    "Wiederholen Sie ggf. den Export, und wählen Sie dabei andere Stimmen aus.";

// The settings the exports keep between runs: the main frame's, or the
// program's own when there is no frame (tests of a lone window).
CSpektrumSettings& exportSettings() {
  // Kept in a function-local static, so without a frame the values still last from one call to the
  // next. The reference returned is the stored record itself: the exports assign the accepted
  // dialog values through it.
  static CSpektrumSettings own;
  CRahmen* frame = mainFrame();
  return frame ? frame->config().spectrumSettings : own;
}

// Empty when the user cancels, and the exports then end without a message. The proposal may be
// empty, as it is before the first export of a run. The question about overwriting an existing
// file is left to the file dialog through its flag.
std::optional<std::string> askSavePath(const std::string& title, const std::string& ext,
                                       const std::string& filter, const std::string& proposal) {
  FileDialogRequest r;
  r.title = title;
  r.defaultExt = ext;
  r.fileName = proposal;
  r.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  r.filter = filter;
  const auto chosen = fileDialogService().promptFileName(r);
  if (!chosen) return std::nullopt;
  return chosen->path;
}

// Qt keeps override cursors on a stack, so each set needs its restore; the destructor does that on
// every way out of the scope. The exports put it in a block of its own that ends before the
// message box, which therefore appears with the normal cursor.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

bool CSpektrumAnsicht::hasExportCommand(int id) { return id == kMidiExport || id == kNoteExport; }

bool CSpektrumAnsicht::onExportCommand(int id) {
  // False means not handled: either the id belongs to others or the view has no document. The
  // export methods below use the document without testing it again, so this check has to come
  // first.
  if (!hasExportCommand(id) || !GetDocument()) return false;
  if (id == kMidiExport) OnMidiExport();
  else OnNoteExport();
  return true;
}

bool CSpektrumAnsicht::onUpdateExportCommand(int id, CCmdUI& ui) {
  CSpektrumDok* doc = GetDocument();
  if (!hasExportCommand(id) || !doc) return false;
  // The score needs beats, the MIDI file does without them. OnNoteExport tests the same condition
  // again before it does anything.
  ui.enabled = id == kMidiExport || !doc->m_beatList.beats.empty();
  return true;
}

void CSpektrumAnsicht::OnMidiExport() {
  // The keys are read before a dialog opens, so what counts is what is held when the command
  // arrives. Ctrl and Shift must both be down; further modifiers make no difference.
  const Qt::KeyboardModifiers held = paneKeyModifiers();
  if ((held & Qt::ControlModifier) && (held & Qt::ShiftModifier)) {
    exportPitchCurve();
    return;
  }
  CSpektrumDok* doc = GetDocument();
  CSpektrumSettings& settings = exportSettings();
  CMidiExportDlg dlg(this);
  dlg.m_bHasBarLines = !doc->m_beatList.beats.empty();
  dlg.m_nDeterminedTempo = calcAverageTempo(*doc);
  dlg.m_conf = settings.m_midiExport;
  if (dlg.exec() != QDialog::Accepted) return;
  // Stored as soon as the dialog is accepted, so the choices are kept even if no voice is found,
  // the file dialog is cancelled or the writing fails.
  settings.m_midiExport = dlg.m_conf;
  const std::vector<int> voices = getExportVoices(*doc, dlg.m_conf.m_nVoices, m_model.m_voiceViewFlags);
  // Tested before a file is asked for, so the user does not pick a name for an export that cannot
  // take place.
  if (voices.empty()) {
    AfxMessageBox(kNoVoice, MB_ICONERROR);
    return;
  }
  const auto path = askSavePath("Midi-Export", "mid", "Midi-Dateien (*.mid)|*.mid|", g_midiPath);
  if (!path) return;
  // Remembered before the writing, so a failed export proposes the same path next time.
  g_midiPath = *path;
  CMidiExportResult result;
  {
    WaitCursor wait;
    result = exportMidiFile(*doc, dlg.m_conf, voices, m_model.m_editProfile, *path);
  }
  // The order matters: the note count is looked at after a successful write. A file without notes
  // still counts as written and brings a warning instead of an error.
  if (!result.written) AfxMessageBox(result.error, MB_ICONERROR);
  else if (result.notes == 0) AfxMessageBox(kNoNote, MB_ICONWARNING);
  else AfxMessageBox(kDone, MB_ICONINFORMATION);
}

void CSpektrumAnsicht::exportPitchCurve() {
  CSpektrumDok* doc = GetDocument();
  // The view changes before the question is asked, so the user sees what will be exported. It
  // stays in this mode if the question is then cancelled.
  if (m_model.setViewMode(1, -1)) invalidateView(true, true);
  if (AfxMessageBox("Der Tonteppich wird als einstimmige Tonhöhenverlaufskurve im XML-Format "
                    "exportiert.",
                    MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
    return;
  std::vector<double> levels, onsets, pitches;
  const int n = doc->getNumSamples();
  // The conditions run from left to right. With n = 0 neither the recognition is set up nor the
  // curve calculated, so the last index n - 1 never becomes -1; with n = 500 the range is 0 to
  // 499. The curve is calculated before the file choice, so an empty carpet is reported first.
  const bool found = n > 0 && m_model.initToneRecog() &&
                     m_model.m_toneRecog.calcPitchCurve(-1, 0, n - 1, levels, onsets, pitches);
  if (!found) {
    AfxMessageBox("Fehler: Der Export kann nicht erfolgen, da der Tonteppich keinen Inhalt "
                  "enthält. Sie müssen den Tonteppich erkennen, bevor Sie diese Funktion "
                  "verwenden.",
                  MB_ICONERROR);
    return;
  }
  const auto path = askSavePath("Tonhöhenexport", "xml", "XML-Dateien (*.xml)|*.xml|", g_pitchCurvePath);
  if (!path) return;
  g_pitchCurvePath = *path;
  std::string error;
  bool written = false;
  {
    WaitCursor wait;
    written = writePitchCurveFile(*path, doc->m_dStdPitch, doc->m_pSpectrum[0]->getSamplePeriod(),
                                  levels, onsets, pitches, error);
  }
  if (!written) AfxMessageBox(error, MB_ICONERROR);
  else AfxMessageBox(kDone, MB_ICONINFORMATION);
}

void CSpektrumAnsicht::OnNoteExport() {
  CSpektrumDok* doc = GetDocument();
  // Ends silently without beats, the case in which the command is shown disabled.
  if (doc->m_beatList.beats.empty()) return;
  CSpektrumSettings& settings = exportSettings();
  CNoteExportDlg dlg(this);
  // Bounded by both the constant and the real size of the list, so a document with fewer voices is
  // not read past its end.
  for (int v = 0; v < CSpektrumDok::kVoices && v < static_cast<int>(doc->m_voices.size()); ++v) {
    // Voices without a name are left out, so a position in the dialog's list is not a voice
    // number. With names on voices 0 and 2 the ids are {0, 2}; ids and names must be pushed
    // together to stay parallel.
    if (doc->m_voices[static_cast<size_t>(v)].name.empty()) continue;
    dlg.m_vVoiceIds.push_back(v);
    dlg.m_vVoiceNames.push_back(doc->m_voices[static_cast<size_t>(v)].name);
  }
  dlg.m_bHasChords = !doc->m_chordList.entries.empty();
  dlg.m_nDeterminedTempo = calcAverageTempo(*doc);
  dlg.m_conf = settings.m_noteExport;
  if (dlg.exec() != QDialog::Accepted) return;
  settings.m_noteExport = dlg.m_conf;
  // Refers to the stored record, which has just taken the dialog's values.
  const CNoteExportDlgConf& conf = settings.m_noteExport;
  const std::vector<int> voices = getExportVoices(*doc, conf.m_nVoices, m_model.m_voiceViewFlags);
  if (voices.empty()) {
    AfxMessageBox(kNoVoice, MB_ICONERROR);
    return;
  }
  // Format 1 is MusicXML; any other value leads to QntXML, here and in the two choices below.
  const bool music = conf.m_nFormat == 1;
  std::string proposal = g_notePath;
  // Both formats share one remembered path, so its extension is replaced to fit the format: after
  // "song.xml" a QntXML export proposes "song.qntx" in the same folder. An empty path stays empty
  // and does not become a bare extension.
  if (!proposal.empty()) {
    std::string drive, dir, name;
    splitPath(proposal, &drive, &dir, &name, nullptr);
    proposal = drive + dir + name + (music ? ".xml" : ".qntx");
  }
  const auto path = music ? askSavePath("Notenexport", "xml", "MusicXML-Dateien (*.xml)|*.xml|", proposal)
                          : askSavePath("Notenexport", "qntx", "QntXML-Dateien (*.qntx)|*.qntx|", proposal);
  if (!path) return;
  g_notePath = *path;
  CScoreExportResult result;
  {
    WaitCursor wait;
    result = exportScoreFile(*doc, conf, voices, *path);
  }
  if (!result.written) AfxMessageBox(result.error, MB_ICONERROR);
  else if (!result.hasNotes) AfxMessageBox(kNoNote, MB_ICONWARNING);
  else AfxMessageBox(kDone, MB_ICONINFORMATION);
}
