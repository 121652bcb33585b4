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
    EXPECT_FALSE(watch.press(Qt::Key_T, 100, false));
    ASSERT_TRUE(watch.isHeld(Qt::Key_T));
    c.act(w);
    EXPECT_EQ(watch.isHeld(Qt::Key_T), !c.forgotten);
    // Pressed again without a release: a repeat only while still held.
    EXPECT_EQ(watch.press(Qt::Key_T, 200, false), !c.forgotten);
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
  EXPECT_FALSE(watch.press(Qt::Key_D, 1, false));
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&elsewhere, &deactivate);
  EXPECT_TRUE(watch.press(Qt::Key_D, 2, false));
}

}  // namespace
