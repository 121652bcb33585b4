// The spectrum view's mouse: hover, button presses, wheel and auto-scroll.
#include "views/panes/PaneSupport.h"
#include "views/spectrum/SpektrumAnsicht.h"

CMousePos CSpektrumAnsicht::mousePos(int x, int y) const {
  const Qt::KeyboardModifiers mods = paneKeyModifiers();
  return m_model.mousePosAt(x, y, scrollX(), scrollY(), mods.testFlag(Qt::ControlModifier),
                            mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::AltModifier));
}

void CSpektrumAnsicht::onMouseMoveAt(int x, int y) {
  m_model.m_lastMouse = {x, y};
}

void CSpektrumAnsicht::endMouseOperation(bool cancel) {
  endBoxDrag(cancel);
  endToneDrag(cancel);
  endBarLineDrag(cancel);
  endRubberBand(cancel);
  endRangeDrag(cancel);
  endKeyAudition(cancel);
  endNewToneDrag(cancel);
  endVisibilityDrag(cancel);
}
