// The spectrum view's commands on its project through the main frame: undo
// and the assistant.
#include "app/AssistCtrl.h"
#include "app/Rahmen.h"
#include "documents/DocServices.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QApplication>

#include <algorithm>

namespace {
constexpr int kUndo = 57643;
constexpr int kAssistant = 40016;
}  // namespace

bool CSpektrumAnsicht::hasDocCommand(int id) { return id == kUndo || id == kAssistant; }

bool CSpektrumAnsicht::onDocCommand(int id) {
  CSpektrumDok* doc = GetDocument();
  if (!doc || !hasDocCommand(id)) return false;
  if (id == kUndo) {
    // Qt stacks override cursors, so this one is restored before the message box can open, on
    // success and failure alike.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done = docUndoCache().undo(doc);
    QApplication::restoreOverrideCursor();
    // The cache's text says why, as the wave window's does.
    if (!done) AfxMessageBox(docUndoCache().getLastError(), MB_OK | MB_ICONERROR);
    return true;
  }
  // The flag is flipped and the document marked as modified before the frame is looked up, so the
  // choice is stored even when there is no window to open or close.
  doc->m_bAssistStepWnd = doc->m_bAssistStepWnd ? 0 : 1;
  doc->setModified();
  CRahmen* frame = mainFrame();
  if (!frame) return true;
  if (!doc->m_bAssistStepWnd) frame->assistCtrl().closeWnd();
  else frame->assistCtrl().showStep(doc->m_nAssistScript, doc->m_bAssistExpress, doc->m_nAssistStep, this);
  return true;
}

bool CSpektrumAnsicht::onUpdateDocCommand(int id, CCmdUI& ui) {
  CSpektrumDok* doc = GetDocument();
  if (!doc || !hasDocCommand(id)) return false;
  if (id == kAssistant) {
    ui.checked = doc->m_bAssistStepWnd != 0;
    return true;
  }
  // The undo text is asked for only when a step exists; otherwise the entry is disabled and reads
  // "Nicht möglich".
  const bool can = docUndoCache().canUndo(doc);
  const std::string text = "&Rückgängig: " + (can ? docUndoCache().getUndoText(doc) : std::string("Nicht möglich"));
  ui.enabled = can;
  ui.text = QString::fromStdString(text + "\tStrg+Z");
  if (CRahmen* frame = mainFrame()) {
    std::string tip = text + " [Strg+Z]";
    // In the menu text '&' marks the shortcut letter. The tool tip must not show it, so each one
    // is removed, including those in the step's own text.
    tip.erase(std::remove(tip.begin(), tip.end(), '&'), tip.end());
    frame->undoToolTip = tip;
  }
  return true;
}
