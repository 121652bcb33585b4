/*
 * Fills the assistant's service table with callbacks that act on whichever spectrum view the
 * caller passes. They capture nothing, so no callback is tied to a particular window. Most forward
 * straight to the view or its model; those that need the document or the frame check for null
 * first. Menu commands go through runCommand, which asks the view before its frame.
 */
#include "app/AssistWnd.h"
#include "documents/SpektrumDok.h"
#include "framework/OutOfMemory.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/AssistViewServices.h"
#include "views/spectrum/SpektrumAnsicht.h"

namespace {

// Runs a menu command as its menu entry would: by the view, else by its
// frame, and only while the command is enabled.
void runCommand(CSpektrumAnsicht* view, int id) {
  CSpektrumRahmen* frame = view->getRahmen();
  for (CCommandTarget* t : {static_cast<CCommandTarget*>(view), static_cast<CCommandTarget*>(frame)}) {
    if (!t || !t->hasCommand(id)) continue;
    CCmdUI ui;
    // A target that reports the command as disabled ends the search, so the frame is not asked
    // after it. When the target has no update answer, the command runs.
    if (t->onUpdateCommand(id, ui) && !ui.enabled) return;
    // Starts true so that a guarded call that ends before the assignment counts as handled and the
    // frame does not run the command again.
    bool taken = true;
    runCommandGuarded([&] { taken = t->onCommand(id); });
    if (taken) return;
  }
}

}  // namespace

void installAssistViewServices() {
  CAssistViewServices& s = assistViewServices();
  s.runCommand = runCommand;
  s.setToneViewMode = [](CSpektrumAnsicht* v, int staff) { v->setViewMode(true, staff); };
  s.showZoomSliders = [](CSpektrumAnsicht* v) { v->showZoomSliders(); };
  s.configureVoice = [](CSpektrumAnsicht* v, int voice, int mode) { v->configureVoice(voice, mode); };
  s.tempoCurveShown = [](CSpektrumAnsicht* v) { return v->model().m_showTempoCurve; };
  s.metronomeOn = [](CSpektrumAnsicht* v) { return v->model().m_metronome; };
  // The new-tone properties dialog is the view's command 40153.
  s.newToneProperties = [](CSpektrumAnsicht* v) { runCommand(v, 40153); };
  s.firstVoiceColor = [](CSpektrumAnsicht* v) -> std::optional<COLORREF> {
    CSpektrumDok* doc = v->GetDocument();
    if (!doc || doc->m_voices.empty()) return std::nullopt;
    // Keeps the low 24 bits: 0xFF102030 becomes 0x102030.
    return COLORREF(doc->m_voices[0].colour) & 0xFFFFFF;
  };
  s.storeStep = [](CSpektrumAnsicht* v, int script, int express, int step) {
    if (CSpektrumDok* doc = v->GetDocument()) {
      doc->m_nAssistScript = script;
      doc->m_bAssistExpress = express;
      doc->m_nAssistStep = step;
      doc->setModified();
    }
  };
  s.clearShown = [](CSpektrumAnsicht* v) {
    if (CSpektrumDok* doc = v->GetDocument()) {
      doc->m_bAssistStepWnd = 0;
      doc->setModified();
    }
  };
  s.showPane2 = [](CSpektrumAnsicht* v, bool show) {
    if (CSpektrumRahmen* frame = v->getRahmen()) frame->showPane(2, show);
  };
  s.preparePostProcessing = [](CSpektrumAnsicht* v, int prepare) { v->preparePostProcessing(prepare != 0); };
}
