#include "framework/ui/GuardedApplication.h"

#include "framework/OutOfMemory.h"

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
}  // namespace

CGuardedApplication::CGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
  CGuardFrame::setLoopLevelSource(&qtLoopLevel);
  takeOutOfMemoryReserve();
}

CGuardedApplication::~CGuardedApplication() { CGuardFrame::setLoopLevelSource(nullptr); }

bool CGuardedApplication::notify(QObject* receiver, QEvent* event) {
  // Only the user-interface thread runs the user's commands; the events of
  // other threads get the box without asking the watch.
  CGuardFrame frame(CGuardFrame::event, QThread::currentThread() == thread());
  const bool paint = event->type() == QEvent::Paint;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  frame.ranOutOfMemory(paint);
  return false;
}
