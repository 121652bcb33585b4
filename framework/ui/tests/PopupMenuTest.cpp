#include "framework/ui/PopupMenu.h"

#include "framework/ui/CoolMDIFrameWnd.h"
#include "framework/ui/tests/PopupChoice.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using popuptest::Answer;
using popuptest::Choose;

// A dialog with the program's OK and Abbrechen buttons.
int runDialog(QWidget* parent, const QString& title) {
  QDialog d(parent);
  d.setWindowTitle(title);
  auto* layout = new QHBoxLayout(&d);
  auto* ok = new QPushButton("OK");
  ok->setObjectName("ctl1");
  auto* cancel = new QPushButton("Abbrechen");
  cancel->setObjectName("ctl2");
  layout->addWidget(ok);
  layout->addWidget(cancel);
  QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
  return d.exec();
}

class PopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  QWidget host;
};

// An entry that opens a dialog, at the top and in a submenu, chosen by keys
// and by mouse and the dialog closed each way: the popup lives through its
// handler and goes after it.
TEST_F(PopupMenuTest, AnEntryThatOpensADialogLeavesThePopupUntilItsHandlerReturned) {
  for (bool inSubmenu : {false, true})
    for (Choose how : {Choose::keys, Choose::mouse})
      for (Answer answer : {Answer::ok, Answer::cancel, Answer::escape}) {
        SCOPED_TRACE(std::string(inSubmenu ? "submenu, " : "top, ") + popuptest::nameOf(how) + ", " +
                     popuptest::nameOf(answer));
        QPointer<CPopupMenu> menu = new CPopupMenu(&host);
        menu->addAction("&Vorher");
        int result = -1;
        QAction* top = menu->addAction("&Eigenschaften...");
        QObject::connect(top, &QAction::triggered, [&] { result = runDialog(&host, "Eigenschaften"); });
        auto* sub = new CPopupMenu(menu);
        sub->setTitle("&Weiteres");
        sub->addAction("&Nichts");
        QAction* deep = sub->addAction("&Löschen...");
        QObject::connect(deep, &QAction::triggered, [&] { result = runDialog(&host, "Löschen"); });
        menu->addMenu(sub);
        QPointer<CPopupMenu> subGuard = sub;

        menu->popup(host.mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const std::vector<QAction*> path =
            inSubmenu ? std::vector<QAction*>{sub->menuAction(), deep} : std::vector<QAction*>{top};
        const popuptest::Outcome out = popuptest::choose(menu, path, how, answer);
        ASSERT_TRUE(out.reached);
        EXPECT_EQ(out.modals, std::vector<std::string>{inSubmenu ? "Löschen" : "Eigenschaften"});
        EXPECT_FALSE(out.freedWhileDelivering);
        EXPECT_EQ(result, answer == Answer::ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); })) << "the popup stays";
        EXPECT_TRUE(subGuard.isNull());
      }
}

// Closed without a choice, by Escape or by a click beside it, or told to
// delete itself on close as Qt's own callers do: freed once, afterwards.
TEST_F(PopupMenuTest, APopupClosedWithoutAChoiceGoesAfterwards) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    QPointer<CPopupMenu> menu = new CPopupMenu(&host);
    bool destroyedInside = false, inside = false;
    QObject::connect(menu, &QObject::destroyed, [&] { destroyedInside = inside; });
    bool ran = false;
    QObject::connect(menu->addAction("&Eintrag"), &QAction::triggered, [&] { ran = true; });
    if (way == 2) menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(host.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    inside = true;
    if (way == 1) QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(menu->width() + 40, menu->height() + 40));
    else QTest::keyClick(menu, Qt::Key_Escape);
    inside = false;
    EXPECT_FALSE(destroyedInside);
    EXPECT_FALSE(ran);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  }
}

// The main window's popup of its bars is one of ours, with Qt's entries:
// the bars' own switches.
TEST_F(PopupMenuTest, TheMainWindowsBarPopupIsOneOfOurs) {
  CCoolMDIFrameWnd window;
  QToolBar* bar = window.addToolBar("Standard");
  bar->addAction("A");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), bar->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(bar, &e);
  QPointer<CPopupMenu> menu = qobject_cast<CPopupMenu*>(QApplication::activePopupWidget());
  ASSERT_FALSE(menu.isNull());
  EXPECT_EQ(menu->actions(), QList<QAction*>{bar->toggleViewAction()});
  const popuptest::Outcome out = popuptest::choose(menu, bar->toggleViewAction(), Choose::keys, Answer::ok);
  EXPECT_TRUE(out.reached);
  EXPECT_FALSE(out.freedWhileDelivering);
  EXPECT_FALSE(bar->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
}

}  // namespace
