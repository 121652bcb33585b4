/*
 * Checks dialogs and the status bar through palettes, fonts, grabbed pixels and hand-made mouse
 * and key events. For links the order of events matters: a move decides which link is hovered, and
 * a press then reports that link through onLinkClicked, which LinkDialog records. Help requests go
 * to a handler set for the whole program and arrive through the event loop, so the tests pump
 * events before looking at them.
 */
#include "framework/ui/BaseDialog.h"

#include "TestDriver.h"
#include "TestImages.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A dialog with three labels named for the ids 1000 to 1002, which is how control() finds them.
// Clicked links are collected in the order they are reported.
class LinkDialog : public CBaseDialog {
 public:
  LinkDialog() {
    auto* layout = new QVBoxLayout(this);
    for (int id : {1000, 1001, 1002}) {
      auto* label = new QLabel(QStringLiteral("Text %1").arg(id), this);
      label->setObjectName(ctlName(id));
      layout->addWidget(label);
    }
    resize(300, 200);
  }
  std::vector<int> clicked;
  // Hides QWidget::move: it sends a mouse move at this point of the dialog and leaves the window
  // where it is.
  void move(int x, int y) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), mapToGlobal(QPointF(x, y)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(this, &e);
  }
  // Sends the press alone, without a move before it, so it acts on whatever link was hovered last.
  void press(int x, int y) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(this, &e);
  }

 protected:
  void onLinkClicked(int id) override { clicked.push_back(id); }
};

// Reads the palette and not the painted pixels, so it also works before the dialog is shown.
QColor textColorOf(QWidget* w) { return w->palette().color(QPalette::WindowText); }

TEST(BaseDialogTest, ControlColoursReplaceEarlierSettingsAndMoveToTheEnd) {
  LinkDialog dlg;
  const QColor defaultText = dlg.palette().color(QPalette::WindowText);
  dlg.setCtrlColors(1000, RGB(255, 0, 0), CLR_NONE);
  dlg.setCtrlColors(1001, CLR_NONE, RGB(0, 255, 0));
  // The second setting for 1000 drops its first entry and appends a new one. The ids become 1001,
  // 1000, and the blue is found at index 1.
  dlg.setCtrlColors(1000, RGB(0, 0, 255), CLR_NONE);
  EXPECT_EQ(dlg.ctrlColors().ids(), (std::vector<int>{1001, 1000}));
  EXPECT_EQ(dlg.ctrlColors().textColors()[1], RGB(0, 0, 255));
  EXPECT_EQ(textColorOf(dlg.control(1000)), QColor(Qt::blue));
  // Background only: the text keeps the dialog's colour.
  EXPECT_EQ(textColorOf(dlg.control(1001)), defaultText);
  EXPECT_EQ(dlg.control(1001)->palette().color(QPalette::Window), QColor(Qt::green));
  // A plain label does not paint its own background, so the palette colour alone would stay
  // invisible.
  EXPECT_TRUE(dlg.control(1001)->autoFillBackground());
  // Both unset: the control paints as the dialog's default again.
  dlg.setCtrlColors(1000, CLR_NONE, CLR_NONE);
  EXPECT_EQ(textColorOf(dlg.control(1000)), defaultText);

  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  saveTestImage(dlg.grab().toImage(), "BaseDialogColours");
  const QImage img = dlg.control(1001)->grab().toImage();
  // A pixel near the corner lies clear of the text and shows the background.
  EXPECT_EQ(rgbAt(img, 1, 1), 0x00FF00u);
}

TEST(BaseDialogTest, FontVariantKeepsWhatIsNotGiven) {
  LinkDialog dlg;
  // Italic is set on the control itself first, to show that the variant starts from the control's
  // current font.
  QFont f = dlg.control(1002)->font();
  f.setItalic(true);
  dlg.control(1002)->setFont(f);
  // -1 keeps a property as it is. Here only the weight changes, and the next call keeps that
  // weight, clears italic with 0 and sets underline with 1.
  dlg.setCtrlFont(1002, 700, -1, -1);
  EXPECT_TRUE(dlg.control(1002)->font().bold());
  EXPECT_TRUE(dlg.control(1002)->font().italic());
  EXPECT_FALSE(dlg.control(1002)->font().underline());
  dlg.setCtrlFont(1002, -1, 0, 1);
  EXPECT_TRUE(dlg.control(1002)->font().bold());
  EXPECT_FALSE(dlg.control(1002)->font().italic());
  EXPECT_TRUE(dlg.control(1002)->font().underline());
}

TEST(BaseDialogTest, LinksHoverFirstRegisteredAndReportClicks) {
  LinkDialog dlg;
  // The two areas overlap for x from 40 to 59 and y from 20 to 29, so the point (45, 25) lies in
  // both.
  const CRect a(10, 10, 60, 30), b(40, 20, 100, 50);
  const QCursor hand(Qt::PointingHandCursor);
  dlg.setLinkRect(7, &a, &hand);
  dlg.setLinkRect(8, &b, nullptr);

  dlg.press(5, 5);  // nothing hovered: nothing sent
  EXPECT_TRUE(dlg.clicked.empty());

  dlg.move(45, 25);  // inside both: the first registered wins
  // This is the position in the list of links and not the id, so link 7 is 0 here. The clicks
  // report the ids.
  EXPECT_EQ(dlg.hoveredLink(), 0);
  EXPECT_EQ(dlg.cursor().shape(), Qt::PointingHandCursor);
  dlg.press(45, 25);
  dlg.move(80, 40);  // only b, which has no cursor of its own
  EXPECT_EQ(dlg.hoveredLink(), 1);
  EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);
  dlg.press(80, 40);
  // 60 is the right edge of a and no longer belongs to it, and 15 lies above the top of b, which
  // is 20.
  dlg.move(60, 15);  // right edge is outside
  EXPECT_EQ(dlg.hoveredLink(), -1);
  EXPECT_EQ(dlg.clicked, (std::vector<int>{7, 8}));

  dlg.move(45, 25);
  dlg.setLinkRect(7, nullptr, nullptr);  // removed, and no link is hovered
  EXPECT_EQ(dlg.hoveredLink(), -1);
  // The point lies inside b, but no move has come since the removal, so nothing is hovered and
  // nothing is reported.
  dlg.press(45, 25);
  EXPECT_EQ(dlg.clicked.size(), 2u);
  dlg.move(45, 25);
  EXPECT_EQ(dlg.hoveredLink(), 0);  // b is the only link now
}

TEST(BaseDialogTest, LinkControlFollowsTheControlsPlace) {
  LinkDialog dlg;
  // The layout gives the labels their final places when the dialog is shown, and the centre is
  // taken after that.
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const QCursor hand(Qt::PointingHandCursor);
  dlg.setLinkCtrl(1001, &hand);
  const QPoint c = dlg.control(1001)->geometry().center();
  dlg.move(c.x(), c.y());
  EXPECT_EQ(dlg.hoveredLink(), 0);
  dlg.press(c.x(), c.y());
  EXPECT_EQ(dlg.clicked, (std::vector<int>{1001}));
}

TEST(BaseDialogTest, HelpButtonAndPropertyPageF1) {
  std::vector<QWidget*> asked;
  // The handler refers to the local list, so it has to be taken out again before the test ends.
  setDialogHelpHandler([&](QWidget* w) { asked.push_back(w); });

  LinkDialog dlg;
  auto* help = new QPushButton(QStringLiteral("Hilfe"), &dlg);
  help->setObjectName(ctlName(IDHELP));
  dlg.show();
  help->click();
  ASSERT_TRUE(pumpUntil([&] { return asked.size() == 1; }));
  EXPECT_EQ(asked[0], &dlg);

  QWidget sheet;
  // The page belongs to the sheet, which deletes it.
  auto* page = new CBasePropertyPage(&sheet);
  sheet.show();
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(page, &f1);
  EXPECT_TRUE(f1.isAccepted());  // swallowed
  // Gives a request that was queued by mistake the chance to arrive before the count is checked.
  QApplication::processEvents();
  EXPECT_EQ(asked.size(), 1u);
  page->enableHelp();
  QKeyEvent f1b(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(page, &f1b);
  ASSERT_TRUE(pumpUntil([&] { return asked.size() == 2; }));
  // The page passes on its parent sheet as the window that needs help, and not itself.
  EXPECT_EQ(asked[1], &sheet);
  setDialogHelpHandler({});
}

TEST(MainStatusBarTest, MessagePaneIsDrawnInItsColourOnePixelFromTheLeft) {
  CMainStatusBar bar;
  // A missing indicator list is refused, and the same bar can still be set up afterwards.
  EXPECT_FALSE(bar.setup(nullptr, 0));
  const unsigned indicators[] = {0, 0xE701, 0xE702, 0xE703};
  ASSERT_TRUE(bar.setup(indicators, 4));
  EXPECT_NE(bar.findChild<QLabel*>(ctlName(0xE702)), nullptr);
  bar.setTextColor(0xFF0000);  // blue
  // Panes are addressed by their position in the list: 2 is the one named for 0xE702, as the last
  // check confirms.
  bar.setPaneText(2, QStringLiteral("NUM"));
  bar.setPaneText(0, QStringLiteral("Bereit"));
  bar.resize(400, 24);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  const QImage img = bar.grab().toImage();
  saveTestImage(img, "MainStatusBar");
  // The blue ink of the message starts right after the pane's left edge.
  int firstBlue = -1;
  // Goes column by column from the left, so the first hit is the leftmost blue ink. Without a hit
  // the value stays -1 and fails the lower bound.
  for (int x = 0; x < 60 && firstBlue < 0; ++x)
    for (int y = 0; y < img.height(); ++y) {
      const QColor c = img.pixelColor(x, y);
      // The limits are loose because smoothed glyph edges are not pure blue.
      if (c.blue() > 150 && c.red() < 100 && c.green() < 100) {
        firstBlue = x;
        break;
      }
    }
  EXPECT_GE(firstBlue, 1);
  EXPECT_LE(firstBlue, 1 + 3);  // the glyph's own side bearing
  EXPECT_EQ(bar.findChild<QLabel*>(ctlName(0xE702))->text(), QStringLiteral("NUM"));
}

}  // namespace
