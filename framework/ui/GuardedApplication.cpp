#include "framework/ui/GuardedApplication.h"

#include "framework/OutOfMemory.h"

#include <QMouseEvent>
#include <QThread>

#include <new>
#include <stdexcept>

namespace {
int qtLoopLevel() noexcept {
  try {
    return QThread::currentThread()->loopLevel();
  } catch (...) {
    return 0;
  }
}

// A drag changes the document on its moves after its press recorded the
// step: the moves, the release and the repaints between them stay in the
// press's scope, so that a move out of memory is marked as the press's.
bool continuesScope(const QEvent* event) noexcept {
  switch (event->type()) {
    case QEvent::MouseMove:
      return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    case QEvent::MouseButtonRelease:
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::HoverMove:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Expose:
      return true;
    default:
      return false;
  }
}
}  // namespace

CGuardedApplication::CGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
  CGuardFrame::setLoopLevelSource(&qtLoopLevel);
  takeOutOfMemoryReserve();
}

CGuardedApplication::~CGuardedApplication() { CGuardFrame::setLoopLevelSource(nullptr); }

bool CGuardedApplication::notify(QObject* receiver, QEvent* event) {
  // Only the user-interface thread runs the user's commands; the events of
  // other threads get the box without asking the watch.
  CGuardFrame frame(continuesScope(event) ? CGuardFrame::continuation : CGuardFrame::event,
                    QThread::currentThread() == thread());
  const bool paint = event->type() == QEvent::Paint;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  frame.ranOutOfMemory(paint);
  return false;
}
