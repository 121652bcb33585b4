#include "framework/ui/EventKeys.h"

#include <QKeyEvent>
#include <QWidget>

namespace {

constexpr Qt::KeyboardModifiers watchedKeys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

Qt::KeyboardModifier modifierOf(int key) {
  switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    default: return Qt::NoModifier;
  }
}

}  // namespace

CEventKeys::CEventKeys(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }

bool CEventKeys::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
      m_held = static_cast<QInputEvent*>(e)->modifiers() & watchedKeys;
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // X11 gives the event of Shift, Ctrl or Alt itself the state before
      // the key, other sources the state after it; QKeyEvent::modifiers()
      // turns the key's bit over, right only for the first. The key is held
      // after its press and free after its release, whatever is carried.
      const auto* k = static_cast<QKeyEvent*>(e);
      Qt::KeyboardModifiers held = k->QInputEvent::modifiers() & watchedKeys;
      if (const Qt::KeyboardModifier own = modifierOf(k->key()); own != Qt::NoModifier)
        held.setFlag(own, e->type() == QEvent::KeyPress);
      m_held = held;
      break;
    }
    default: break;
  }
  return false;
}
