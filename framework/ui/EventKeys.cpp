#include "framework/ui/EventKeys.h"

#include <QInputEvent>
#include <QWidget>

CEventKeys::CEventKeys(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }

bool CEventKeys::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      m_held = static_cast<QInputEvent*>(e)->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
      break;
    default: break;
  }
  return false;
}
