#pragma once
#include <QApplication>

// The application of the program and of the widget tests. Every event of
// every window passes its notify: a handler that fails for want of memory
// or of a thread (failureCauseOf: a key, a click, a drag, a paint, a timer,
// a posted message, an event inside a dialog's or a popup's own exec()
// loop) ends that event with the German box (framework/OutOfMemory.h), its
// default action does not go ahead, and nothing of it leaves notify into
// Qt's event loop. Other exceptions pass as before.
class CGuardedApplication : public QApplication {
 public:
  CGuardedApplication(int& argc, char** argv);
  ~CGuardedApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // What becomes of an event whose handler failed: refused (ignored: a
  // close, a drop), consumed (accepted, so that no parent and no fallback
  // of Qt's acts on it: keys, the mouse) or left as the handler left it.
  enum class AfterFailure { refused, consumed, asLeft };
  static AfterFailure afterFailure(QEvent::Type type) noexcept;
};
