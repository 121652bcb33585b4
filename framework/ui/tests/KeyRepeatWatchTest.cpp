// The held keys of a window's key-repeat watch, and where the window's
// releases stop coming to it.
#include "framework/ui/KeyRepeatWatch.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Presses and releases of a key as X delivers them; scan 0 for a system
// that names no scan code.
bool pressed(CKeyRepeatWatch& watch, Qt::Key key, quint64 time, quint32 scan = 0,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, modifiers, scan, 0, 0);
  e.setTimestamp(time);
  return watch.press(e);
}
void released(CKeyRepeatWatch& watch, Qt::Key key, quint64 time, quint32 scan = 0) {
  QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier, scan, 0, 0);
  e.setTimestamp(time);
  watch.release(e);
}
bool held(const CKeyRepeatWatch& watch, Qt::Key key, quint32 scan = 0) {
  return watch.isHeld(QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, scan, 0, 0));
}

struct Window {
  QWidget window;
  QLineEdit* first = new QLineEdit(&window);
  QLineEdit* second = new QLineEdit(&window);
  Window() {
    auto* column = new QVBoxLayout(&window);
    column->addWidget(first);
    column->addWidget(second);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
  }
};

TEST(KeyRepeatWatch, HeldKeysAreForgottenWhereTheirReleaseGoesElsewhere) {
  QWidget other;
  const struct {
    const char* what;
    std::function<void(Window&)> act;
    bool forgotten;
  } cases[] = {
      {"the focus moves inside the window", [](Window& w) { w.second->setFocus(); }, false},
      {"another window is activated",
       [&](Window&) {
         other.show();
         other.activateWindow();
         EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
       },
       true},
      // The focus widget stays; the popup takes the keyboard.
      {"a popup opens",
       [](Window& w) {
         auto* menu = new QMenu(&w.window);
         menu->addAction("Eintrag");
         menu->popup(w.first->mapToGlobal(QPoint(0, 0)));
         ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
         ASSERT_EQ(QApplication::focusWidget(), w.first);
         menu->close();
       },
       true},
      {"the window is deactivated",
       [](Window& w) {
         QEvent deactivate(QEvent::WindowDeactivate);
         QApplication::sendEvent(&w.window, &deactivate);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    CKeyRepeatWatch watch;
    watch.watchWindow(&w.window);
    EXPECT_FALSE(pressed(watch, Qt::Key_T, 100));
    ASSERT_TRUE(held(watch, Qt::Key_T));
    c.act(w);
    EXPECT_EQ(held(watch, Qt::Key_T), !c.forgotten);
    // Pressed again without a release: a repeat only while still held.
    EXPECT_EQ(pressed(watch, Qt::Key_T, 200), !c.forgotten);
    other.hide();
  }
}

// The window gone first: the watch neither fails nor forgets.
TEST(KeyRepeatWatch, AWatchOutlivingItsWindowKeepsItsKeys) {
  CKeyRepeatWatch watch;
  {
    QWidget window;
    watch.watchWindow(&window);
  }
  QWidget elsewhere;
  elsewhere.show();
  EXPECT_FALSE(pressed(watch, Qt::Key_D, 1));
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&elsewhere, &deactivate);
  EXPECT_TRUE(pressed(watch, Qt::Key_D, 2));
}

// Shift+1 on a German keyboard goes down as "!" and, with Shift let go of
// first, comes up as "1": the same key on the keyboard, which is then up.
TEST(KeyRepeatWatch, AKeyWhoseSymbolChangedWithShiftIsReleased) {
  constexpr quint32 one = 10;  // the X key code of the key 1
  CKeyRepeatWatch watch;
  quint64 t = 100;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_FALSE(pressed(watch, Qt::Key_Exclam, t, one, Qt::ShiftModifier));
    released(watch, Qt::Key_1, t += 80, one);
    EXPECT_FALSE(held(watch, Qt::Key_Exclam, one));
    t += 300;
  }
  // Held: its repeats, whatever symbol they carry, are repeats.
  EXPECT_FALSE(pressed(watch, Qt::Key_Exclam, t, one, Qt::ShiftModifier));
  EXPECT_TRUE(pressed(watch, Qt::Key_1, t += 33, one));
  // Another key on the keyboard is a press of its own.
  EXPECT_FALSE(pressed(watch, Qt::Key_1, t += 33, one + 1));
}

}  // namespace
