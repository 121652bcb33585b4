/*
 * Checks the window helpers on small menus, tool bars and widgets built in each test: menu
 * clean-up and lookup by command number, geometry and scroll limits, docking, waiting with events
 * running, and calls put off until a modal window has gone. Commands are found through the number
 * kept in an action's data, dialog controls through their object name. Several tests need the
 * event loop to run before their result can be seen, so the order of hiding, posting and
 * processEvents matters in them.
 */
#include "framework/ui/WndHelpers.h"

#include "framework/StopWatch.h"
#include "framework/ui/BaseDialog.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Lists a menu's entries in order, with "-" for a separator, so a whole menu compares in one line.
QStringList itemTexts(QMenu* m) {
  QStringList out;
  for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

TEST(WndHelpersTest, SurplusSeparatorsGoAlsoInSubmenus) {
  QMenu menu;
  menu.addSeparator();
  menu.addAction("A");
  menu.addSeparator();
  menu.addSeparator();
  QMenu* sub = menu.addMenu("B");
  sub->addSeparator();
  sub->addAction("x");
  sub->addSeparator();
  menu.addSeparator();
  // The menu reads - A - - B - before: leading and trailing separators go and the double one
  // shrinks to one. The submenu's - x - keeps only x.
  removeSurplusSeparators(&menu);
  EXPECT_EQ(itemTexts(&menu), (QStringList{"A", "-", "B"}));
  EXPECT_EQ(itemTexts(sub), (QStringList{"x"}));
}

TEST(WndHelpersTest, MenuItemsAndSubmenusByCommand) {
  QMenu menu;
  // The two flags are enabled and checked. An unchecked item is not made checkable at all.
  QAction* plain = appendMenuItem(&menu, "Datei", 100, false, false);
  EXPECT_FALSE(plain->isEnabled());
  EXPECT_FALSE(plain->isCheckable());
  QAction* checked = appendMenuItem(&menu, "Ansicht", 101, true, true);
  EXPECT_TRUE(checked->isChecked());
  EXPECT_EQ(checked->data().toUInt(), 101u);

  QMenu* outer = menu.addMenu("Extras");
  QMenu* inner = outer->addMenu("Filter");
  appendMenuItem(inner, "Glätten", 40500, true, false);
  // The command sits two levels down; only the menu directly around it is switched, so Extras
  // stays enabled.
  EXPECT_TRUE(enableSubmenuByCommand(&menu, 40500, false));
  EXPECT_FALSE(inner->menuAction()->isEnabled());  // the submenu holding the command
  EXPECT_TRUE(outer->menuAction()->isEnabled());
  EXPECT_FALSE(enableSubmenuByCommand(&menu, 100, true));  // not inside a submenu
  EXPECT_FALSE(enableSubmenuByCommand(&menu, 99999, true));
}

TEST(WndHelpersTest, ToolBarCommandSwitch) {
  QToolBar bar;
  QAction* play = bar.addAction("Play");
  play->setData(32800u);
  switchToolBarCommand(&bar, {32900, 32901}, 32801);  // none on the bar
  EXPECT_EQ(play->data().toUInt(), 32800u);
  // Either listed command may be on the bar; the action that has it gets the new number, 32800
  // becoming 32801, and stays the same object.
  switchToolBarCommand(&bar, {32900, 32800}, 32801);
  EXPECT_EQ(play->data().toUInt(), 32801u);
  EXPECT_EQ(findCommand(&bar, 32801), play);
}

TEST(WndHelpersTest, WindowsAndScrollLimits) {
  QWidget parent;
  parent.resize(300, 200);
  auto* child = new QLabel("x", &parent);
  child->setGeometry(10, 20, 50, 30);
  CRect r;
  getWindowRectInParent(child, &r);
  // Right and bottom lie just past the widget: 10 + 50 = 60 and 20 + 30 = 50.
  EXPECT_EQ(r, CRect(10, 20, 60, 50));
  // A move keeps the size: 40 + 50 = 90 and 5 + 30 = 35.
  moveWindowRect(child, 40, 5, true);
  getWindowRectInParent(child, &r);
  EXPECT_EQ(r, CRect(40, 5, 90, 35));
  EXPECT_TRUE(hasVisibleStyle(child));  // its own flag, though the parent is hidden
  showWindow(child, false);
  EXPECT_FALSE(hasVisibleStyle(child));

  QAbstractScrollArea area;
  area.resize(100, 100);
  area.horizontalScrollBar()->setRange(0, 500);
  EXPECT_EQ(getHorzScrollLimit(&area), 500);
  EXPECT_EQ(getVertScrollLimit(&area), 0);
  // The range still reaches to 500, but a disabled bar counts as no scrolling.
  area.horizontalScrollBar()->setEnabled(false);
  EXPECT_EQ(getHorzScrollLimit(&area), 0);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.verticalScrollBar()->setRange(0, 70);
  // A bar whose policy is always off gives 0 despite its range of 70, and so does a widget that is
  // no scroll area, below.
  EXPECT_EQ(getVertScrollLimit(&area), 0);
  EXPECT_EQ(getHorzScrollLimit(&parent), 0);
  int w = 0, h = 0;
  getClientSize(&parent, &w, &h);
  EXPECT_EQ(QSize(w, h), QSize(300, 200));

  CBaseDialog dlg;
  auto* ctl = new QLabel("y", &dlg);
  // The name must be set first, since the tool tip helper is given only the number 1020 to find
  // the control by.
  ctl->setObjectName(ctlName(1020));
  addDlgItemToolTip(&dlg, 1020, "Auswahl Stereokanäle");
  EXPECT_EQ(ctl->toolTip(), QStringLiteral("Auswahl Stereokanäle"));
}

TEST(WndHelpersTest, DockingFillsRowsVisibleBarsFirst) {
  QMainWindow frame;
  frame.resize(400, 300);
  std::vector<QToolBar*> bars;
  for (int i = 0; i < 4; ++i) {
    auto* b = new QToolBar(QStringLiteral("bar%1").arg(i), &frame);
    for (int k = 0; k < 5; ++k) b->addAction(QStringLiteral("Knopf%1").arg(k));
    // The bars start on the left, so finding them in the top area proves that the call moved them.
    frame.addToolBar(Qt::LeftToolBarArea, b);
    bars.push_back(b);
  }
  bars[1]->hide();
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  dockBarsSideBySide(&frame, bars, true, 20);
  QApplication::processEvents();
  for (QToolBar* b : bars) EXPECT_EQ(frame.toolBarArea(b), Qt::TopToolBarArea);
  // Docking must not show a hidden bar, though it is placed in the top area like the others.
  EXPECT_TRUE(bars[1]->isHidden());
  EXPECT_FALSE(bars[2]->isHidden());
  // Too wide for one row beside each other: each bar starts a row of its own.
  EXPECT_LT(bars[0]->y(), bars[2]->y());
}

TEST(WndHelpersTest, WaitPumpingRunsPendingEventsAndEndsAtAQuit) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  // Even a wait of no length runs what is already pending.
  waitPumpingMessages(0.0);
  EXPECT_TRUE(ran);

  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  CStopWatch watch;
  watch.start();
  waitPumpingMessages(0.15);
  EXPECT_GE(watch.getSeconds(), 0.15);
  // A 20 ms timer could fire about seven times in 150 ms; asking for two leaves room for a slow
  // machine.
  EXPECT_GE(ticks, 2);
  timer.stop();

  // A quit request ends the wait at once and stays queued.
  struct QuitSeen : QObject {
    int seen = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Quit) {
        ++seen;
        // Swallows the event, so the application itself does not act on the quit.
        return true;
      }
      return false;
    }
  } seen;
  QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
  watch.reset();
  waitPumpingMessages(30.0);
  // Far below the 30 s asked for, yet wide enough for a busy machine.
  EXPECT_LT(watch.getSeconds(), 20.0);
  // Installed only after the wait: the filter then counts the quit only if it is still in the
  // queue.
  qApp->installEventFilter(&seen);
  QCoreApplication::processEvents();
  qApp->removeEventFilter(&seen);
  EXPECT_EQ(seen.seen, 1);
}

TEST(WndHelpersTest, BitmapCopyAndSize) {
  QImage img(7, 3, QImage::Format_RGB32);
  img.fill(Qt::red);
  // The copy belongs to the caller, hence the delete at the end.
  QImage* copy = copyBitmap(&img);
  int w = 0, h = 0;
  getBitmapSize(*copy, &w, &h);
  EXPECT_EQ(QSize(w, h), QSize(7, 3));
  EXPECT_EQ(*copy, img);
  delete copy;
}


TEST(WndHelpersTest, AWindowPlacedOffTheScreenComesBackIntoItsWorkArea) {
  // Two screens side by side; the second one's work area leaves a panel at its top.
  const std::vector<QRect> areas{QRect(0, 0, 1024, 740), QRect(1024, 30, 1280, 994)};
  struct Case {
    QRect frame;
    QPoint expected;
  } cases[] = {
      {QRect(-263, 20, 300, 500), QPoint(0, 20)},         // left of the first screen
      {QRect(800, 600, 300, 200), QPoint(724, 540)},      // over the bottom-right corner
      {QRect(100, 100, 300, 200), QPoint(100, 100)},      // already inside: unchanged
      {QRect(2200, 0, 300, 200), QPoint(2004, 30)},       // past the second screen, under its panel
      {QRect(-50, -40, 1200, 900), QPoint(0, 0)},         // larger than its area: top-left kept in
      {QRect(5000, 5000, 100, 100), QPoint(2204, 924)},   // on no screen: the nearest one
  };
  // The frame is pushed in just far enough: over the corner x is 1024 - 300 = 724 and y is 740 -
  // 200 = 540. On the second screen the right edge is 1024 + 1280 = 2304, so a frame 300 wide
  // lands at 2004, and y is at least 30.
  for (const Case& c : cases) EXPECT_EQ(keepOnScreen(c.frame, areas), c.expected) << c.frame.x();
  // Without any work area the position is left as it was.
  EXPECT_EQ(keepOnScreen(QRect(-263, 20, 300, 500), {}), QPoint(-263, 20));
}

// A call waits for its window to go, one per name; a call that has run no
// longer stands in the way of the next of its name.
TEST(WndHelpersTest, CallsAfterAModalWindowRunOnceItHasGone) {
  QWidget modal;
  modal.show();
  // Each call adds its own power of ten, so the sum tells which ones ran and how often.
  int calls = 0;
  EXPECT_TRUE(callAfterModal(&modal, [&] { calls += 1; }, "refresh"));
  // Refused while the first refresh is waiting. The unnamed call below is taken regardless.
  EXPECT_FALSE(callAfterModal(&modal, [&] { calls += 1000; }, "refresh"));
  EXPECT_TRUE(callAfterModal(&modal, [&] { calls += 10; }));
  modal.hide();
  EXPECT_EQ(calls, 0) << "from the event loop";
  QCoreApplication::processEvents();
  // 1 + 10: the refused call's 1000 is absent.
  EXPECT_EQ(calls, 11);
  EXPECT_TRUE(callAfterModal(&modal, [&] { calls += 100; }, "refresh"));
  modal.show();
  modal.hide();
  QCoreApplication::processEvents();
  // 11 + 100: the new refresh ran, and the earlier calls did not run again when the window went a
  // second time.
  EXPECT_EQ(calls, 111);
}

}  // namespace
