/*
 * Checks the tool bar, the frame window that holds it and the owner-drawn menus fed from the same
 * symbol strip. The fixture builds a frame with one registered bar; menu tests then add entries
 * whose data is a command id, convert them through the frame, show the popup and compare grabbed
 * pixels with symbols cut straight from the strip. Other checks ask the menu support directly for
 * its records and measured sizes. An open popup is hidden again before its test ends.
 */
#include "framework/ui/CoolBar.h"
#include "framework/ui/CoolMDIFrameWnd.h"

#include "TestImages.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString kStrip = QStringLiteral(QS_IMAGES_DIR "/toolbar-main.png");
// The numbers do not follow the order of the strip: the copy id is below the cut id, yet its
// symbol comes after it. The place in the button list decides.
enum : unsigned { ID_NEW = 57600, ID_OPEN = 57601, ID_SAVE = 57603, ID_CUT = 57635,
                  ID_COPY = 57634, ID_PASTE = 57637, ID_PRINT = 57607 };

// Cuts one 16 x 15 cell from the strip: row 0 holds the normal symbols, row 1 the disabled ones.
// The fixed format allows a direct comparison with the images the bar returns.
QImage pngSymbol(int column, int row) {
  return QImage(kStrip).convertToFormat(QImage::Format_ARGB32).copy(column * 16, row * 15, 16, 15);
}

// Gives each test a fresh frame with a seven-button bar. The bar is a child of the frame, so the
// frame deletes it and the pointer here must not.
struct Frame : ::testing::Test {
  void SetUp() override {
    bar = new CCoolBar(true, &frame);
    // Zeros are separators. The nine entries hold seven commands, one for each symbol column of
    // the strip.
    bar->setButtons({ID_NEW, ID_OPEN, ID_SAVE, 0, ID_CUT, ID_COPY, ID_PASTE, 0, ID_PRINT});
    ASSERT_TRUE(bar->loadImages(128, kStrip));
    frame.addToolBar(bar);
    frame.setCentralWidget(new QLabel("Mitte"));
    frame.registerToolBar(bar);
    frame.resize(400, 200);
  }
  CCoolMDIFrameWnd frame;
  CCoolBar* bar = nullptr;
};

// Draws a red square as the symbol of whatever it is asked for.
class SymbolWindow : public CNotifyTarget {
 public:
  void postMessage(unsigned, WPARAM, LPARAM) override {}
  // The request travels as a pointer in the last parameter. Returning 1 says that the symbol was
  // drawn, 0 that the message was not handled.
  LRESULT sendMessage(unsigned msg, WPARAM, LPARAM l) override {
    if (msg != WM_DRAW_MENU_SYMBOL) return 0;
    auto* req = reinterpret_cast<CMenuSymbolRequest*>(l);
    requests.push_back(req->commandId);
    // The inset of 4 leaves the border of the symbol field free: a 20 x 20 field gets a 12 x 12
    // square.
    req->dc->fillRect(toQRect(req->rect).adjusted(4, 4, -4, -4), Qt::red);
    return 1;
  }
  std::vector<unsigned> requests;
};

// Uses popup, which returns at once, since exec would block the test. The short wait lets the menu
// lay itself out and paint. The menu stays open, so that the caller can ask for entry geometry and
// must hide it afterwards.
QImage showAndGrab(QMenu& menu, const char* name) {
  menu.popup(QPoint(0, 0));
  QTest::qWait(20);
  const QImage img = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
  saveTestImage(img, name);
  return img;
}

TEST_F(Frame, ToolbarImagesComeFromBothRowsOfTheStrip) {
  EXPECT_EQ(QImage(kStrip).width() / 16, 7);  // 112 pixels: seven symbols
  // New, open and save take 0 to 2; the separator is skipped, so cut follows with 3.
  EXPECT_EQ(bar->imageIndexOf(ID_CUT), 3);    // separators hold no image
  EXPECT_EQ(bar->imageIndexOf(ID_PRINT), 6);
  EXPECT_EQ(bar->imageIndexOf(4711), -1);
  EXPECT_EQ(bar->commandImage(ID_SAVE, true, Qt::white), pngSymbol(2, 0));
  EXPECT_EQ(bar->commandImage(ID_SAVE, false, Qt::white), pngSymbol(2, 1));
  bar->setPngHasDisabledRow(false);  // embossed from the normal row instead
  const QImage embossed = bar->commandImage(ID_SAVE, false, Qt::white);
  EXPECT_NE(embossed, pngSymbol(2, 1));
  // The corner of the symbol is empty, so it shows the background colour passed in.
  EXPECT_EQ(embossed.pixelColor(0, 0), QColor(Qt::white));
  bar->setPngHasDisabledRow(true);

  // Disabled, checked and marked buttons are set up before the window is shown, so one grab covers
  // all three looks.
  bar->actionOf(ID_SAVE)->setEnabled(false);
  bar->actionOf(ID_COPY)->setCheckable(true);
  bar->actionOf(ID_COPY)->setChecked(true);
  bar->setMarkedButton(0);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  saveTestImage(shot, "CoolBar");
  // Cuts out the area where a button's symbol is expected, centred in the button: for a width of
  // 23, (23 - 16) / 2 = 3 from the left. The shift follows a pressed symbol.
  const auto symbolAt = [&](unsigned id, int shift) {
    QWidget* b = bar->widgetForAction(bar->actionOf(id));
    const QRect r = b->geometry();
    return shot.copy(r.left() + (r.width() - 16) / 2 + shift, r.top() + (r.height() - 15) / 2 + shift,
                     16, 15);
  };
  // Compares the fully opaque pixels of the symbol and ignores the others, through which the
  // button face shows. An empty symbol counts as a failure, as it would otherwise match anything.
  const auto sameInk = [](const QImage& drawn, const QImage& symbol) {
    int same = 0, ink = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 16; ++x)
        if (qAlpha(symbol.pixel(x, y)) == 255) {
          ++ink;
          same += (drawn.pixel(x, y) & 0xFFFFFF) == (symbol.pixel(x, y) & 0xFFFFFF);
        }
    return ink > 0 && same == ink;
  };
  EXPECT_TRUE(sameInk(symbolAt(ID_OPEN, 0), pngSymbol(1, 0)));
  EXPECT_TRUE(sameInk(symbolAt(ID_SAVE, 0), pngSymbol(2, 1)));  // disabled row
  EXPECT_TRUE(sameInk(symbolAt(ID_COPY, 1), pngSymbol(4, 0)));  // down: one further
  // The marked button's blue inner frame.
  const QRect first = bar->widgetForAction(bar->actionOf(ID_NEW))->geometry();
  EXPECT_EQ(shot.pixel(first.left() + 1, first.center().y()) & 0xFFFFFF, 0x0000FFu);

  // drawCommandImage for other windows; nothing for a foreign command.
  QImage canvas(40, 20, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  bar->drawCommandImage(&p, ID_PRINT, 2, 3, true, 0xFFFFFF);
  bar->drawCommandImage(&p, 4711, 20, 3, true, 0xFFFFFF);
  // Painting has to end before the canvas is read.
  p.end();
  EXPECT_TRUE(sameInk(canvas.copy(2, 3, 16, 15), pngSymbol(6, 0)));
  // The right half, 20 x 20 = 400 pixels, is still white: the unknown command painted nothing.
  EXPECT_EQ(countColor(canvas.copy(20, 0, 20, 20), 0xFFFFFF), 400);
}

TEST_F(Frame, HotFrameFollowsTheMouseAndLeavesWithinATimerTick) {
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QWidget* open = bar->widgetForAction(bar->actionOf(ID_OPEN));
  QTest::mouseMove(open, open->rect().center());
  // Counts positions in the button list, where open comes second.
  EXPECT_EQ(bar->getHotButton(), 1);
  const QImage hot = open->grab().toImage();
  saveTestImage(hot, "CoolBarHot");
  EXPECT_EQ(hot.pixelColor(0, 0), CCoolColors::of(bar->palette()).btnHighlight);  // raised
  // Moves the pointer to another widget, so the bar itself gets no further mouse move that could
  // clear the hot button.
  QTest::mouseMove(frame.centralWidget(), QPoint(50, 50));
  // The bar's timer clears it; the bound only catches a timer that never
  // fires (a busy machine may be late by far more than a tick).
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->getHotButton() == -1; }, 60000));
}

TEST_F(Frame, MenusAreOwnerDrawnWithSymbolsAndAccelerators) {
  auto* menuBar = new QMenuBar;
  QMenu* file = menuBar->addMenu("&Datei");
  QAction* wizard = file->addAction("&Neues Projekt (Assistent)...\tStrg+N");
  // An id that the tool bar does not have, so this entry has no symbol there.
  wizard->setData(4001);
  QAction* open = file->addAction("Ö&ffnen...\tStrg+O");
  open->setData(ID_OPEN);
  file->addSeparator();
  QAction* save = file->addAction("&Speichern\tStrg+S");
  save->setData(ID_SAVE);
  save->setEnabled(false);
  QMenu* recent = file->addMenu("&Zuletzt geöffnet");
  QAction* checkedNoSymbol = recent->addAction("&Nur lesen");
  checkedNoSymbol->setData(4002);
  checkedNoSymbol->setCheckable(true);
  checkedNoSymbol->setChecked(true);
  QAction* neu = file->addAction("&Neu\tStrg+Alt+N");
  neu->setData(ID_NEW);
  // Converts the menus; the records queried below come from this step.
  frame.setCoolMenuBar(menuBar);
  CCoolMenuSupport& support = frame.menuSupport();

  // Bar titles stay ordinary; the submenu title inside a popup is owner-drawn.
  EXPECT_EQ(support.recordOf(menuBar->actions()[0]), nullptr);
  // Asserted rather than expected, because the next line dereferences the record.
  ASSERT_NE(support.recordOf(recent->menuAction()), nullptr);
  EXPECT_EQ(support.recordOf(recent->menuAction())->id, CCoolMenuSupport::idPopupTitle);
  EXPECT_EQ(support.recordOf(file->actions()[2])->id, CCoolMenuSupport::idSeparator);
  EXPECT_EQ(support.recordOf(open)->id, int(ID_OPEN));
  EXPECT_EQ(support.toolBarOf(ID_OPEN), bar);
  EXPECT_EQ(support.toolBarOf(4001), nullptr);

  // Label and accelerator are measured apart: label + accel + 20, then the
  // symbol column.
  QStyleOptionMenuItem opt;
  opt.font = file->font();
  opt.text = wizard->text();
  const QSize size = support.measureItem(&opt, wizard);
  const QFontMetrics fm(opt.font);
  // Entries are at least 20 pixels high, so the symbol always fits; a larger font makes them
  // higher.
  const int h = std::max(20, fm.height());
  EXPECT_EQ(size.height(), h);
  // The mnemonic sign and the tab count for nothing. With a height of 20 the entry is both text
  // widths + 20 + 2 + 20 wide.
  EXPECT_EQ(size.width(), fm.horizontalAdvance("Neues Projekt (Assistent)...") +
                              fm.horizontalAdvance("Strg+N") + 20 + 2 + std::max(h, 16));
  opt.text = QString();
  // A separator has a fixed size that does not depend on the font.
  EXPECT_EQ(support.measureItem(&opt, file->actions()[2]), QSize(10, 6));

  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const QImage img = showAndGrab(*file, "CoolMenu");
  // The open entry shows the toolbar's symbol in its symbol column.
  const QRect openRect = file->actionGeometry(open);
  const QImage symbol = pngSymbol(1, 0);
  // The symbol column is a square as wide as the entry is high, with the symbol centred in it: at
  // a height of 20, x is (20 - 16) / 2 = 2 and y is (20 - 15) / 2 = 2.
  const int sx = openRect.left() + (openRect.height() - 16) / 2;
  const int sy = openRect.top() + (openRect.height() - 15) / 2;
  int same = 0, ink = 0;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 16; ++x)
      if (qAlpha(symbol.pixel(x, y)) == 255) {
        ++ink;
        same += (img.pixel(sx + x, sy + y) & 0xFFFFFF) == (symbol.pixel(x, y) & 0xFFFFFF);
      }
  // Without this check a symbol with no opaque pixel would pass as 0 of 0.
  EXPECT_GT(ink, 0);
  EXPECT_EQ(same, ink);
  // "Strg+N" ends 14 pixels before the entry's right edge.
  const QRect wizardRect = file->actionGeometry(wizard);
  const QColor menuColor = CCoolColors::of(file->palette()).menu;
  // The box is relative to the entry, because the entry was copied out first.
  const QRect ink2 = inkBox(img.copy(wizardRect), menuColor.rgb() & 0xFFFFFF);
  // The tolerance allows for a last letter that does not fill its advance width.
  EXPECT_NEAR(ink2.right(), wizardRect.width() - 14 - 1, 2);
  file->hide();
}

TEST_F(Frame, DocumentSystemMenuStaysOrdinary) {
  QMenu system;
  system.addAction("&Wiederherstellen");
  system.addAction("S&chließen\tStrg+F4");
  frame.prepareMenu(&system);
  // Without a record an entry is not owner-drawn.
  for (QAction* a : system.actions()) EXPECT_EQ(frame.menuSupport().recordOf(a), nullptr);
}

// Both entries claim the letter N. A plain QMenu would merely select one of them and wait; here
// the first must run at once and close the menu.
TEST_F(Frame, MnemonicRunsTheFirstEntryWithThatLetter) {
  QMenu file("&Datei");
  QAction* wizard = file.addAction("&Neues Projekt (Assistent)...\tStrg+N");
  wizard->setData(4001);
  QAction* neu = file.addAction("&Neu");
  neu->setData(ID_NEW);
  int wizardRuns = 0, newRuns = 0;
  QObject::connect(wizard, &QAction::triggered, [&] { ++wizardRuns; });
  QObject::connect(neu, &QAction::triggered, [&] { ++newRuns; });
  frame.prepareMenu(&file);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  file.popup(QPoint(0, 0));
  // The key press needs a popup that is already on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&file));
  QTest::keyClick(&file, Qt::Key_N);
  EXPECT_EQ(wizardRuns, 1);
  EXPECT_EQ(newRuns, 0);
  EXPECT_FALSE(file.isVisible());
}

TEST_F(Frame, RegisteredWindowsDrawTheirSymbolsAndCheckedEntriesShowMarks) {
  SymbolWindow voices;
  QMenu menu;
  QAction* voice = menu.addAction("Stimme &1");
  voice->setData(5001);
  QAction* mark = menu.addAction("&Markiert");
  mark->setData(5002);
  mark->setCheckable(true);
  mark->setChecked(true);
  QAction* copy = menu.addAction("&Kopieren\tStrg+C");
  copy->setData(ID_COPY);
  copy->setCheckable(true);
  copy->setChecked(true);
  frame.registerMenuSymbols(5001, &voices);
  frame.registerMenuSymbols(5001, &voices);  // replaces, not duplicates
  frame.prepareMenu(&menu);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const QImage img = showAndGrab(menu, "CoolMenuSymbols");
  ASSERT_FALSE(voices.requests.empty());
  EXPECT_EQ(voices.requests.front(), 5001u);
  const QRect v = menu.actionGeometry(voice);
  // The symbol column is the square at the entry's left end. A threshold well below the full
  // square keeps the check independent of the exact field size.
  EXPECT_GT(countColor(img.copy(v.left(), v.top(), v.height(), v.height()), 0xFF0000), 20);
  // The check mark in the button shadow colour.
  const QRect m = menu.actionGeometry(mark);
  const QColor shadow = CCoolColors::of(menu.palette()).btnShadow;
  EXPECT_GT(countColor(img.copy(m.left(), m.top(), m.height(), m.height()), shadow.rgb() & 0xFFFFFF),
            10);
  // A checked toolbar command: sunken frame with the dither behind.
  const QRect c = menu.actionGeometry(copy);
  // A sunken frame has its shadow colour at the top left, here one pixel inside the entry.
  EXPECT_EQ(img.pixel(c.left() + 1, c.top() + 1) & 0xFFFFFF, shadow.rgb() & 0xFFFFFF);
  menu.hide();
  // The symbol window is local to this test, while the frame outlives it, so the frame must forget
  // the pointer first.
  frame.clearMenuSymbols();
  EXPECT_EQ(frame.menuSupport().symbolWindowOf(5001), nullptr);
}

// Modifiers come out in the order Strg, Umschalt, Alt, whatever order they were combined in, and
// an empty sequence gives an empty text.
TEST(CoolMenuText, ShortcutsReadAsTheMenusShowThem) {
  const std::pair<QKeySequence, const char*> cases[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_S), "Strg+S"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_S), "Strg+Umschalt+Alt+S"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), "Strg+Umschalt+W"},
      {QKeySequence(Qt::SHIFT | Qt::Key_F1), "Umschalt+F1"},
      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F4), "Strg+Alt+F4"},
      {QKeySequence(Qt::CTRL | Qt::Key_Return), "Strg+Eingabe"},
      {QKeySequence(Qt::Key_Space), "Leertaste"},
      {QKeySequence(Qt::Key_Delete), "Entf"},
      {QKeySequence(), ""},
  };
  for (const auto& [keys, text] : cases) EXPECT_EQ(menuShortcutText(keys), QString::fromUtf8(text)) << text;
}

// Every entry is as wide as the widest one measures, however the menu adds
// room for its accelerators; an entry with a shortcut and no tab shows the
// shortcut after one.
TEST_F(Frame, MenusAreAsWideAsTheirWidestEntry) {
  auto* menuBar = new QMenuBar;
  QMenu& help = *menuBar->addMenu("&Hilfe");
  QAction* contents = help.addAction("In&halt");
  QAction* quick = help.addAction("Schnellstart Notenerkennung (Song '&Epitaphs')");
  QAction* tutorials = help.addMenu("&Lehrgang")->menuAction();
  tutorials->menu()->addAction("Lehrgang &1");
  help.addSeparator();
  QAction* direct = help.addAction("&Direkthilfe");
  // This entry gets its accelerator as a shortcut, the one below as text after a tab; the
  // conversion brings both to the same form.
  direct->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
  QAction* save = help.addAction("&Speichern\tStrg+Umschalt+Alt+S");
  save->setData(ID_SAVE);
  frame.setCoolMenuBar(menuBar);
  EXPECT_EQ(direct->text(), "&Direkthilfe\tUmschalt+F1");
  // Qt derives a missing tool tip from the entry's text, so the appended shortcut could have ended
  // up in it.
  EXPECT_EQ(direct->toolTip(), "Direkthilfe");

  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const QImage img = showAndGrab(help, "CoolMenuWidths");
  int widest = 0;
  for (QAction* a : help.actions()) {
    QStyleOptionMenuItem opt;
    // Nothing but the font is filled in, so the measured text must come from the action itself.
    opt.font = help.font();
    widest = std::max(widest, frame.menuSupport().measureItem(&opt, a).width());
  }
  // Windows' check mark width (12) on top, which the entries leave free.
  for (QAction* a : {contents, quick, tutorials, direct, save})
    EXPECT_EQ(help.actionGeometry(a).width(), widest + 12) << a->text().toStdString();
  // The long entry's text ends inside its entry.
  const QRect q = help.actionGeometry(quick);
  const QColor menuColor = CCoolColors::of(help.palette()).menu;
  const QRect ink = inkBox(img.copy(q), menuColor.rgb() & 0xFFFFFF);
  // Ink up to the edge would mean that the text was cut off.
  EXPECT_LT(ink.right(), q.width() - 5);
  help.hide();
}

// The undo entry is renamed by its update handler after the menu was made
// owner-drawn: it is measured and drawn with its new text, whose
// accelerator keeps clear of the label.
TEST_F(Frame, AnEntryRenamedAfterConversionShowsItsNewText) {
  auto* menuBar = new QMenuBar;
  QMenu& edit = *menuBar->addMenu("&Bearbeiten");
  QAction* undo = edit.addAction("&Rückgängig: Nicht möglich\tStrg+Z");
  undo->setData(57643);
  edit.addAction("Markierter &Bereich...\tStrg+Umschalt+B")->setData(40014);
  frame.setCoolMenuBar(menuBar);
  // Kept without the mnemonic sign, so that its measured width is that of the visible text.
  const QString label = "Rückgängig: Bereich: Feste Taktstriche löschen und noch etwas mehr";
  // As a window's update handlers do, after the menu's conversion.
  QObject::connect(&edit, &QMenu::aboutToShow, [&] { undo->setText("&" + label + "\tStrg+Z"); });

  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const QImage img = showAndGrab(edit, "CoolMenuRenamed");
  const QFontMetrics fm(edit.font());
  const QRect r = edit.actionGeometry(undo);
  // The symbol column and its gap, both texts and the 20 pixels between them must fit the new
  // text, not the shorter one present at conversion.
  EXPECT_GE(r.width(), r.height() + 2 + fm.horizontalAdvance(label) + fm.horizontalAdvance("Strg+Z") + 20);
  // Between the label's ink and the accelerator's ink a blank run of columns.
  const QColor menuColor = CCoolColors::of(edit.palette()).menu;
  const QImage row = img.copy(r);
  // Where the label should end: symbol column, gap of 2, text inset of 3, then the label. At a
  // height of 20 that is 25 plus the label's width.
  const int labelEnd = r.height() + 2 + 3 + fm.horizontalAdvance(label);
  int blank = 0, longest = 0;
  // Stops where the accelerator begins, which ends 14 pixels before the right edge.
  for (int x = labelEnd; x < row.width() - 14 - fm.horizontalAdvance("Strg+Z"); ++x) {
    bool ink = false;
    // A column counts as ink as soon as one of its pixels differs from the menu colour.
    for (int y = 0; y < row.height(); ++y) ink = ink || (row.pixel(x, y) & 0xFFFFFF) != (menuColor.rgb() & 0xFFFFFF);
    // An ink column resets the run, so stray antialiased pixels next to the label do not add to
    // the gap.
    blank = ink ? 0 : blank + 1;
    longest = std::max(longest, blank);
  }
  // Half of the 20 pixels reserved in the measurement, which leaves room for glyphs that reach
  // past their advance width.
  EXPECT_GE(longest, 10);
  edit.hide();
}

}  // namespace
