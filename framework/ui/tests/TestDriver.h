#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

// Processes events until the condition holds or the time is up.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Once a modal window shows (also one opened inside the call that follows),
// hands it to act; polls every few milliseconds.
inline void whenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(w);
      // A dialog that refuses what the test did would block the test forever.
      QTimer::singleShot(5000, [guard = QPointer<QWidget>(w)] {
        if (!guard || !guard->isVisible()) return;
        ADD_FAILURE() << "a modal dialog stayed open after the test acted on it";
        if (auto* dlg = qobject_cast<QDialog*>(guard.data())) dlg->reject(); else guard->close();
      });
    }
  });
  timer->start();
}

inline void clickChild(QWidget* w, const char* objectName) {
  if (auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(objectName))) b->click();
}
