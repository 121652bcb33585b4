#pragma once
#include <QApplication>

// The application of the program and of the widget tests. Every event of
// every window passes its notify: memory running out in any handler (a key,
// a click, a drag, a paint, a timer, a posted message, an event inside a
// dialog's or a popup's own exec() loop) ends that event with the German
// box (framework/OutOfMemory.h), and nothing of it leaves notify into Qt's
// event loop. Other exceptions pass as before.
class CGuardedApplication : public QApplication {
 public:
  CGuardedApplication(int& argc, char** argv);
  ~CGuardedApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;
};
