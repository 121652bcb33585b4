#pragma once
// Key events as a platform hands them to a window: one event at a time,
// through the window to its focus widget, with the modifier state the
// platform gives it. X11 gives the event of Shift, Ctrl or Alt itself the
// state before the key: a press of Shift carries no Shift, its release
// carries Shift. (QTest's key calls with modifiers send several events, the
// modifier keys' own among them.)
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace wskeys {

// A press or release of key to w, focused in its shown window, carrying
// the modifiers given.
inline void sendKey(QWidget* w, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers carried) {
  w->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(w->window()->focusWidget(), w);
  ASSERT_NE(w->window()->windowHandle(), nullptr);
  QTest::simulateEvent(w->window()->windowHandle(), type == QEvent::KeyPress, key, carried, QString(), false);
}

// Shift, Ctrl or Alt pressed or let go of on w as X11 sends it; before is
// the state of the modifier keys before the key.
inline void x11Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers before = {}) {
  sendKey(w, QEvent::KeyPress, key, before);
}
inline void x11Release(QWidget* w, Qt::Key key, Qt::KeyboardModifiers before) {
  sendKey(w, QEvent::KeyRelease, key, before);
}

}  // namespace wskeys
