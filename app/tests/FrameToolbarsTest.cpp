/*
 * Checks the toolbar pictures, their texts and commands, and the button glyph, some as plain
 * functions and some on the running frame. The table behind toolbarButtons is the common
 * reference: each strip must have one cell per command id in it, and each bar of the frame must
 * list the same ids in the same order. Pictures are compared pixel by pixel in memory; the preview
 * and the menu grab are extra output that no check reads.
 */
#include "app/tests/AppFixture.h"
#include "app/ButtonGlyph.h"
#include "app/FrameToolbars.h"
#include "framework/ui/CoolBar.h"
#include "framework/ui/GdiTools.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>

#include <set>

namespace {
// Entries with id 0 are left out because they take no cell in the strip, so the position in the
// result is also the cell number.
std::vector<unsigned> tableIds(int toolbar) {
  std::vector<unsigned> ids;
  for (const ToolbarButton& b : toolbarButtons(toolbar))
    if (b.id) ids.push_back(b.id);
  return ids;
}
// Both pictures are brought to one format first, so that a different storage format alone does not
// count as a difference.
bool sameImage(const QImage& a, const QImage& b) {
  return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}
}  // namespace

TEST(ToolbarStrips, EveryButtonHasADrawnSymbolOfItsOwn) {
  // Id 1 serves as a command without a drawing, so this is the picture an undrawn command would
  // get.
  const QImage fallback = makeCommandSymbol(1);
  // Kept across all bars, so an id used on two of them is found as well as one repeated within a
  // bar.
  std::set<unsigned> seen;
  for (int t = 0; t <= internalToolbar; ++t) {
    SCOPED_TRACE(t);
    const std::vector<unsigned> ids = tableIds(t);
    const QImage strip = makeToolbarStrip(t);
    // Checked with ASSERT because the cells cut out below rely on this layout: 16 pixels per
    // button, a row of 15 for normal and one of 15 for disabled.
    ASSERT_EQ(strip.width(), 16 * static_cast<int>(ids.size()));
    ASSERT_EQ(strip.height(), 30);
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_TRUE(seen.insert(ids[i]).second) << "command on two toolbars: " << ids[i];
      // Button 2, for example, starts at x = 32, with its disabled picture 15 pixels further down.
      const QImage normal = strip.copy(static_cast<int>(i) * 16, 0, 16, 15);
      const QImage disabled = strip.copy(static_cast<int>(i) * 16, 15, 16, 15);
      EXPECT_FALSE(sameImage(normal, fallback)) << "no symbol drawn for " << ids[i];
      EXPECT_FALSE(sameImage(normal, disabled)) << ids[i];
      // Neighbours must be told apart.
      if (i > 0) {
        EXPECT_FALSE(sameImage(normal, strip.copy(static_cast<int>(i - 1) * 16, 0, 16, 15))) << ids[i];
      }
    }
  }
  // A preview of all strips, four times enlarged on the button face.
  QImage preview(4 * 16 * 17, 4 * 32 * 12, QImage::Format_RGB32);
  preview.fill(QColor(0xD4, 0xD0, 0xC8));
  QPainter p(&preview);
  for (int t = 0; t <= internalToolbar; ++t) {
    const QImage s = makeToolbarStrip(t);
    // Each strip gets a row of 128 pixels and fills 120 of them, which leaves a gap of 8 before
    // the next.
    p.drawImage(QRect(0, t * 4 * 32, s.width() * 4, s.height() * 4), s);
  }
  // The painter must let go of the image before it is saved.
  p.end();
  preview.save(QString(QS_TEST_OUT_DIR) + "/toolbar-strips.png");
}

TEST(ToolbarStrips, TooltipDropsAmpersandAcceleratorAndDots) {
  // The text from the tab on goes, then the dots; brackets inside the name stay.
  EXPECT_EQ(toolTipOfMenuText("&Neues Projekt (Assistent)...\tStrg+N"), "Neues Projekt (Assistent)");
  EXPECT_EQ(toolTipOfMenuText("Box &löschen"), "Box löschen");
  // This is the raw menu text, with mnemonic and shortcut still in it; an unknown id gives an
  // empty text.
  EXPECT_EQ(toolbarCommandText(40010), "Töne &kopieren\tStrg+C");
  EXPECT_TRUE(toolbarCommandText(12345).isEmpty());
}

TEST_F(AppFixture, ToolbarsAreCoolBarsSharingTheMenusCommands) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  for (int t = 0; t < CRahmen::toolbarCount; ++t) {
    auto* bar = qobject_cast<CCoolBar*>(f->toolbar(t));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->hasPng()) << t;
    EXPECT_EQ(bar->commandIds(), tableIds(t)) << t;
  }
  // The toolbar's Öffnen is the menu's: one action, one handler.
  auto* file = static_cast<CCoolBar*>(f->toolbar(0));
  QAction* open = file->actionOf(57601);
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(f->menu(0)->actions().contains(open));
  QSignalSpy opened(f, &CRahmen::fileOpenRequested);
  auto* button = qobject_cast<QToolButton*>(file->widgetForAction(open));
  ASSERT_NE(button, nullptr);
  // The click below opens the file dialog, which needs its answer beforehand to return.
  dialogs.answerCancel();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(opened.count(), 1);
  // A command nothing handles yet shows its button disabled.
  QAction* volume = static_cast<CCoolBar*>(f->toolbar(4))->actionOf(40047);
  ASSERT_NE(volume, nullptr);
  EXPECT_FALSE(volume->isEnabled());
  EXPECT_EQ(volume->toolTip(), "Bereich: Lautstärke");
  // Menus take their symbols from the bars, the hidden bar first.
  EXPECT_EQ(f->menuSupport().toolBarOf(57601), file);
  CCoolBar* internal = f->findChild<CCoolBar*>("ctl59520");
  ASSERT_NE(internal, nullptr);
  // Asks whether the bar itself is hidden, whether or not the frame is on screen.
  EXPECT_FALSE(internal->isVisibleTo(f));
  EXPECT_EQ(f->menuSupport().toolBarOf(40176), internal);
  EXPECT_EQ(frameCommand(*f, 40176)->text(), "In&halt");
  QMenu* fileMenu = f->menu(0);
  // popup() returns at once, unlike exec(), so the events must be processed before the menu can be
  // grabbed.
  fileMenu->popup(QPoint(0, 0));
  QApplication::processEvents();
  grab(fileMenu, "menu-file");
  fileMenu->hide();
  f->close();
}

TEST_F(AppFixture, EditToolbarSwitchesClipboardCommandsAndNamesTheUndoStep) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  CRahmen* f = app.frame();
  auto* edit = static_cast<CCoolBar*>(f->toolbar(2));
  // Taken first, because command 40006 leaves the bar when the buttons are switched.
  const QImage cut = edit->commandImage(40006, true, Qt::transparent);
  f->updateViewToolbarButtons(1);
  for (unsigned id : {40009u, 40010u, 40011u}) EXPECT_NE(edit->actionOf(id), nullptr) << id;
  EXPECT_EQ(edit->actionOf(40006), nullptr);
  // The exchanged button keeps the picture of the one it replaces.
  EXPECT_TRUE(sameImage(edit->commandImage(40009, true, Qt::transparent), cut));
  f->updateViewToolbarButtons(0);
  EXPECT_NE(edit->actionOf(40006), nullptr);

  auto* undo = qobject_cast<QToolButton*>(edit->widgetForAction(edit->actionOf(57643)));
  ASSERT_NE(undo, nullptr);
  f->undoToolTip = "Rückgängig: Töne löschen";
  // Sent by hand, so the test need not hover and wait for the tooltip delay.
  QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), undo->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(undo, &e);
  // The text comes from the frame's undoToolTip, so it can name the current step.
  EXPECT_EQ(QToolTip::text(), "Rückgängig: Töne löschen");
  QToolTip::hideText();
  f->close();
}

TEST(ButtonGlyph, ShapeAndDrawingTwiceRestores) {
  QImage img(40, 60, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    drawButtonGlyph(&p, 20, 5, 50, false, true, true);
  }
  // On white ground a drawn pixel has exactly this colour.
  const QRgb pen = toQColor(paletteColors[9]).rgb();
  auto set = [&](int x, int y) { return img.pixel(x, y) == pen; };
  // Small: triangles of 4, the line y1..y2, a diamond of half-width 6 at
  // the middle (27).
  for (int y = 5; y <= 50; ++y) EXPECT_TRUE(set(20, y)) << y;
  EXPECT_FALSE(set(20, 4));
  EXPECT_FALSE(set(20, 51));
  // The upper triangle narrows from 3 pixels beside the line at y = 5 to 1 at y = 7 and none at y
  // = 8.
  EXPECT_TRUE(set(17, 5));
  EXPECT_FALSE(set(17, 6));
  EXPECT_TRUE(set(19, 7));
  EXPECT_FALSE(set(19, 8));
  // The lower triangle is widest at y = 49, one row above the end of the line.
  EXPECT_TRUE(set(23, 49));
  EXPECT_FALSE(set(23, 50));
  EXPECT_FALSE(set(23, 48));
  // The points around (20, 27) fit |dx| + |dy| < 6: (22, 24) gives 2 + 3 = 5 and is set, (25, 26)
  // gives 5 + 1 = 6 and is not.
  EXPECT_TRUE(set(22, 24));
  EXPECT_TRUE(set(22, 30));
  EXPECT_FALSE(set(22, 31));
  EXPECT_TRUE(set(25, 27));
  EXPECT_FALSE(set(25, 26));
  EXPECT_FALSE(set(26, 27));

  // Any ground, any form: twice at one place leaves the picture as it was.
  QImage ground(60, 80, QImage::Format_RGB32);
  // The colour changes from pixel to pixel, so a restore that works on one plain colour only would
  // be noticed.
  for (int y = 0; y < ground.height(); ++y)
    for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, qRgb(x * 4, y * 3, (x * y) % 256));
  const std::vector<int> marks = {20, 40};
  struct Case {
    bool highlighted, small, withMarks;
    const std::vector<int>* marks;
  };
  for (const Case& c : {Case{false, false, false, nullptr}, Case{true, false, true, &marks},
                        Case{true, true, true, nullptr}, Case{false, false, true, nullptr}}) {
    QImage work = ground;
    QPainter p(&work);
    drawButtonGlyph(&p, 30, 10, 70, c.highlighted, c.small, c.withMarks, c.marks);
    // Without this check a function that draws nothing would pass the test.
    EXPECT_NE(work, ground);
    // Only a call with the same arguments removes the glyph; no copy of the ground is kept here.
    drawButtonGlyph(&p, 30, 10, 70, c.highlighted, c.small, c.withMarks, c.marks);
    p.end();
    EXPECT_EQ(work, ground);
  }
}
