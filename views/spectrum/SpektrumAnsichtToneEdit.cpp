// The tone menu's commands, the tone popup's and the voice popup's: the
// model does the work, the dialogs come through its hooks.
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/ToneEdit.h"

bool CSpektrumAnsicht::hasToneEditCommand(int id) { return ::hasToneEditCommand(id); }

bool CSpektrumAnsicht::onToneEditCommand(int id) {
  if (!hasToneEditCommand(id) || !GetDocument()) return false;
  doToneEditCommand(m_model, id);
  invalidateView();
  invalidateOtherViews();
  return true;
}

bool CSpektrumAnsicht::onUpdateToneEditCommand(int id, CCmdUI& ui) {
  if (!hasToneEditCommand(id)) return false;
  bool enabled = false;
  if (GetDocument()) updateToneEditCommand(m_model, id, enabled);
  ui.enabled = enabled;
  return true;
}
