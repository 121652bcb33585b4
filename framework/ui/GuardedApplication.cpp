#include "framework/ui/GuardedApplication.h"

#include "framework/OutOfMemory.h"

#include <QMouseEvent>
#include <QThread>

#include <exception>

namespace {
int qtLoopLevel() noexcept {
  try {
    return QThread::currentThread()->loopLevel();
  } catch (...) {
    return 0;
  }
}

// A press not yet released, as the user-interface thread's events tell it.
bool g_buttonHeld = false;

bool isPointerMoveOrButton(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
}

// A drag changes the document on its moves after its press recorded the
// step: everything outermost from the press to its release (the moves, a
// view's timer ticks, the repaints) stays in the press's scope, so that a
// failure there is judged against the press. Outside a drag each outermost
// event is a scope of its own: a repaint after a command is none of it.
CGuardFrame::Kind outermostKind(const QEvent* event) noexcept {
  const QEvent::Type type = event->type();
  if (!isPointerMoveOrButton(type)) return g_buttonHeld ? CGuardFrame::continuation : CGuardFrame::event;
  const auto* mouse = static_cast<const QMouseEvent*>(event);
  const Qt::MouseButtons held = mouse->buttons();
  const bool wasHeld = g_buttonHeld;
  g_buttonHeld = held != Qt::NoButton;
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Another button during a drag belongs to it; a press alone begins one.
      return wasHeld && (held.toInt() & ~static_cast<int>(mouse->button())) != 0 ? CGuardFrame::continuation
                                                                                 : CGuardFrame::event;
    case QEvent::MouseButtonRelease:
      return wasHeld ? CGuardFrame::continuation : CGuardFrame::event;
    default:
      return wasHeld && g_buttonHeld ? CGuardFrame::continuation : CGuardFrame::event;
  }
}

// A release inside a nested loop (a popup opened by the press, a box) ends
// the drag as well: the buttons are up when the press's event returns.
void noteNestedButtons(const QEvent* event) noexcept {
  if (isPointerMoveOrButton(event->type()) && static_cast<const QMouseEvent*>(event)->buttons() == Qt::NoButton)
    g_buttonHeld = false;
}

}  // namespace

CGuardedApplication::AfterFailure CGuardedApplication::afterFailure(QEvent::Type type) noexcept {
  switch (type) {
    // Their default action goes ahead unless a handler refuses it: a window
    // closes, the program quits, a drag is taken or dropped.
    case QEvent::Close:
    case QEvent::Quit:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return AfterFailure::refused;
    // Ignored, they would go on to the parent or to Qt's fallbacks (a
    // shortcut for the key, a context menu for the menu key, a mouse event
    // made from a touch): an action the user did not ask for.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
      return AfterFailure::consumed;
    default:
      return AfterFailure::asLeft;
  }
}

CGuardedApplication::CGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
  CGuardFrame::setLoopLevelSource(&qtLoopLevel);
  takeOutOfMemoryReserve();
}

CGuardedApplication::~CGuardedApplication() { CGuardFrame::setLoopLevelSource(nullptr); }

bool CGuardedApplication::notify(QObject* receiver, QEvent* event) {
  // Only the user-interface thread runs the user's commands; the events of
  // other threads get the box without asking the watch.
  const bool ui = QThread::currentThread() == thread();
  CGuardFrame::Kind kind = CGuardFrame::event;
  if (ui) {
    if (!CGuardFrame::anyOpen()) kind = outermostKind(event);
    else noteNestedButtons(event);
  }
  CGuardFrame frame(kind, ui);
  const bool paint = event->type() == QEvent::Paint;
  FailureCause cause = FailureCause::none;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    cause = causeToTell(e);
    if (cause == FailureCause::none) throw;
  }
  // A handler that failed has not decided: its event does nothing.
  switch (afterFailure(event->type())) {
    case AfterFailure::refused:
      event->ignore();
      break;
    case AfterFailure::consumed:
      event->accept();
      break;
    case AfterFailure::asLeft:
      break;
  }
  frame.caught(cause, paint);
  return false;
}
