// The spectrum view's recognition commands and its voices dialogs: the model
// does the work, the view supplies the dialogs, the assistant and the
// cursor.
#include "app/AssistCtrl.h"
#include "app/Rahmen.h"
#include "dialogs/voices/VoicesDlgs.h"
#include "documents/DocServices.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/UndoCache.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/RecognitionCommands.h"

#include <QApplication>

namespace {
constexpr int kRecognizeTones = 40060;
constexpr int kDetectVoices = 40061;
constexpr int kHolistic = 40062;
constexpr int kVoices = 40064;

// Fills the hooks the program has not set otherwise (tests set their own).
void provideHooks(CSpektrumAnsicht* view) {
  CRecognitionHooks& h = recognitionHooks();
  if (!h.waitCursor)
    h.waitCursor = [](bool on) {
      if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
      else QApplication::restoreOverrideCursor();
    };
  if (!h.assistantSuspend)
    h.assistantSuspend = [] {
      if (CRahmen* f = mainFrame()) {
        f->assistCtrl().saveState();
        f->assistCtrl().setCloseOnActivate(0);
        f->assistCtrl().closeWnd();
      }
    };
  if (!h.assistantResume)
    h.assistantResume = [] {
      if (CRahmen* f = mainFrame()) {
        f->assistCtrl().setCloseOnActivate(1);
        f->assistCtrl().restoreState();
      }
    };
  if (!h.assistantAtRecognitionStep)
    h.assistantAtRecognitionStep = [] { return mainFrame() && mainFrame()->assistCtrl().isAtRecognitionStep(); };
  if (!h.voiceOptions)
    h.voiceOptions = [view](std::vector<CSpektrumVoice>& voices, int voice, int mode, bool checkChannel) {
      CVoiceOptionsDlg d(view);
      d.m_nFocusHint = mode;
      d.m_bCheckChannel = checkChannel ? 1 : 0;
      d.m_nVoice = voice;
      d.m_voices = voices;
      if (CRahmen* f = mainFrame()) d.m_nGeneralMidiChannel = f->config().sound.m_nMidiChannel;
      d.m_instrumentNames = view->model().m_carpetSound.instrumentNames;
      if (d.exec() != QDialog::Accepted) return false;
      voices = d.m_voices;
      return true;
    };
  if (!h.repaintOtherViews) h.repaintOtherViews = [view] { view->invalidateOtherViews(); };
}

}  // namespace

bool CSpektrumAnsicht::hasRecogCommand(int id) {
  return id == kRecognizeTones || id == kDetectVoices || id == kHolistic || id == kVoices;
}

bool CSpektrumAnsicht::onRecogCommand(int id) {
  if (!hasRecogCommand(id) || !GetDocument()) return false;
  provideHooks(this);
  switch (id) {
    case kRecognizeTones: recognizeTonesCommand(m_model); break;
    case kHolistic: holisticRecognitionCommand(m_model); break;
    case kDetectVoices: detectVoicesCommand(m_model); break;
    case kVoices: editVoices(); break;
  }
  invalidateView();
  return true;
}

bool CSpektrumAnsicht::onUpdateRecogCommand(int id, CCmdUI& ui) {
  if (!hasRecogCommand(id)) return false;
  ui.enabled = GetDocument() != nullptr;
  if (id == kDetectVoices) ui.enabled = ui.enabled && m_model.m_viewMode == 1 && !m_model.m_markedTones.empty();
  return true;
}

bool CSpektrumAnsicht::configureVoice(int voice, int mode) {
  provideHooks(this);
  return ::configureVoice(m_model, voice, mode);
}

bool CSpektrumAnsicht::editVoices() {
  CSpektrumDok* doc = GetDocument();
  if (!doc) return false;
  CVoicesDlg d(doc, this);
  d.m_voices = doc->m_voices;
  d.m_voiceFlags = m_model.m_voiceViewFlags;
  if (CRahmen* f = mainFrame()) d.m_nGeneralMidiChannel = f->config().sound.m_nMidiChannel;
  d.m_instrumentNames = m_model.m_carpetSound.instrumentNames;
  if (d.exec() != QDialog::Accepted) return false;
  notifyDocViews(doc);
  docUndoCache().pushStep(new CSpektrumUndoVoices(doc, "Stimmen konfigurieren"));
  doc->m_voices = d.m_voices;
  m_model.m_voiceViewFlags = d.m_voiceFlags;
  doc->setModified();
  doc->UpdateAllViews(nullptr, 79);
  return true;
}
