#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Mouse events as the window system delivers them to a widget, with the
// buttons held. A double click arrives as Qt sends it: press, release,
// press, double click, release.
inline void sendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button,
                      Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void mouseMove(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::NoButton) {
  sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
inline void mousePress(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  sendMouse(w, QEvent::MouseButtonPress, p, b, b);
}
inline void mouseRelease(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  sendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
inline void mouseClick(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  mouseMove(w, p);
  mousePress(w, p, b);
  mouseRelease(w, p, b);
}
inline void mouseDoubleClick(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
  mouseClick(w, p, b);
  mousePress(w, p, b);
  sendMouse(w, QEvent::MouseButtonDblClick, p, b, b);
  mouseRelease(w, p, b);
}
// Press at from, move to to with the button held, release there.
inline void mouseDrag(QWidget* w, QPoint from, QPoint to) {
  mouseMove(w, from);
  mousePress(w, from);
  mouseMove(w, to, Qt::LeftButton);
  mouseRelease(w, to);
}
inline void mouseLeave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}
