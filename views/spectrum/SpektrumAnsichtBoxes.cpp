// The spectrum view's box commands: the menu "Bo&xen" and the box context
// menus. The box dialogs come through boxDialogHooks().
#include "app/Rahmen.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/BoxCommands.h"

namespace {

constexpr int kFirstBoxCommand = 40093, kLastBoxCommand = 40105;

// The main frame's remembered targets, or the program's own without a frame.
CSpektrumSettings& boxSettings() {
  static CSpektrumSettings own;
  CRahmen* frame = mainFrame();
  return frame ? frame->config().spectrumSettings : own;
}

}  // namespace

bool CSpektrumAnsicht::hasBoxCommand(int id) { return id >= kFirstBoxCommand && id <= kLastBoxCommand; }

bool CSpektrumAnsicht::onBoxCommand(int id) {
  if (!hasBoxCommand(id) || !GetDocument()) return false;
  CSpektrumSettings& s = boxSettings();
  CBoxCommands boxes(m_model, s.m_boxDuplicate, s.m_boxesDuplicate, [this] { updateSound(); });
  switch (id) {
    case 40098: boxes.editHoveredBox(); break;
    case 40099: boxes.duplicateHoveredBox(); break;
    case 40100: boxes.duplicateHoveredBoxToProfile(); break;
    case 40101: boxes.duplicateRangeToProfile(); break;
    case 40102: boxes.deleteHoveredBox(); break;
    case 40103: boxes.deleteRange(); break;
    case 40104: boxes.stretchHoveredBoxTime(); break;
    case 40105: boxes.stretchHoveredBoxVertical(); break;
    default: {
      const int kind = newBoxKind(id, m_model.m_viewMode);
      if (kind >= 0) boxes.insertNewBox(kind);
    }
  }
  return true;
}

bool CSpektrumAnsicht::onUpdateBoxCommand(int id, CCmdUI& ui) {
  if (!hasBoxCommand(id)) return false;
  ui.enabled = GetDocument() != nullptr;
  if (id >= 40093 && id <= 40097) ui.enabled = ui.enabled && newBoxKind(id, m_model.m_viewMode) >= 0;
  return true;
}
