#include "framework/ui/ButtonPool.h"
#include "framework/ui/GroupFrame.h"
#include "framework/ui/ToolTipCtrl.h"

#include "TestImages.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

constexpr unsigned kFace = 0xD4D0C8;  // 0xC8D0D4 as 0xRRGGBB

// Pixels within tol of the colour in every channel (text is antialiased).
int countNear(const QImage& image, unsigned rgb, int tol = 60) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const unsigned p = rgbAt(image, x, y);
      bool near = true;
      for (int shift : {0, 8, 16})
        near = near && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= tol;
      n += near;
    }
  return n;
}

// A self-painting pane that hosts a pool as the panes of the program do.
class PoolHost : public QWidget, public CNotifyTarget {
 public:
  PoolHost() {
    resize(200, 60);
    setMouseTracking(true);
  }
  CButtonPool pool;
  std::vector<std::pair<WPARAM, LPARAM>> clicks;
  int paints = 0;

  void postMessage(unsigned, WPARAM, LPARAM) override {}
  LRESULT sendMessage(unsigned msg, WPARAM w, LPARAM l) override {
    if (msg == WM_BUTTON_POOL_CLICK) clicks.emplace_back(w, l);
    return 0;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    CDC dc(this);
    dc.fillRect(rect(), Qt::white);
    pool.draw(&dc);
  }
  void mousePressEvent(QMouseEvent* e) override {
    pool.OnLButtonDown(e->modifiers(), e->pos().x(), e->pos().y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    pool.OnLButtonUp(e->modifiers(), e->pos().x(), e->pos().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    pool.OnMouseMove(e->modifiers(), e->pos().x(), e->pos().y());
  }
};

// Symbols 16 x 16: a normal row of coloured squares, a disabled row of grey.
// Written to a folder of this process: the tests run side by side as
// processes, and none may read a file that another is rewriting.
QString writeSymbolPng(int width, const char* name) {
  static const QTemporaryDir dir;
  QImage png(width, 32, QImage::Format_ARGB32);
  png.fill(Qt::transparent);
  const QColor colors[] = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta, Qt::cyan, Qt::yellow};
  for (int c = 0; c * 16 < width; ++c) {
    for (int y = 2; y < 14; ++y)
      for (int x = 2; x < 14 && c * 16 + x < width; ++x) {
        png.setPixelColor(c * 16 + x, y, colors[c % 6]);
        png.setPixelColor(c * 16 + x, 16 + y, QColor(0x80, 0x80, 0x80));
      }
  }
  const QString path = dir.filePath(name);
  png.save(path, "PNG");
  return path;
}

void initPool(PoolHost& host, CToolTipCtrl* tips, QWidget* status) {
  host.pool.init(&host, tips, status, 23, 22, nullptr, writeSymbolPng(96, "PoolSymbols.png"), 16,
                 16);
  host.pool.addButton(0, 101, 10, 10, "Eins\nErster Knopf");
  host.pool.addButton(1, 102, 40, 10, "Zwei");
  host.pool.addButton(2, 103, 70, 10, "");
}

}  // namespace

TEST(ButtonPoolTest, StripFromPngHasThreeRowsWithEdgesAndSymbols) {
  const QImage strip =
      CButtonPool::createButtonStrip(writeSymbolPng(96, "Six.png"), 23, 22, 16, 16);
  saveTestImage(strip, "ButtonPoolStrip");
  ASSERT_EQ(strip.size(), QSize(6 * 23, 66));
  // Symbol placement: (23 - 16 - 3) / 2 + 1 = 3, (22 - 16 - 3) / 2 + 1 = 2.
  EXPECT_EQ(rgbAt(strip, 3 + 2, 2 + 2), 0xFF0000u);                  // normal, first red pixel
  EXPECT_EQ(rgbAt(strip, 3 + 2 + 1, 22 + 2 + 1 + 2), 0xFF0000u);     // pressed: one further
  EXPECT_EQ(rgbAt(strip, 3 + 2, 22 + 2 + 2), kFace);
  EXPECT_EQ(rgbAt(strip, 23 + 3 + 2, 44 + 2 + 2), 0x808080u);        // disabled from row 2
  // Raised edge: white top-left, dark bottom-right; sunken the other way.
  EXPECT_EQ(rgbAt(strip, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(strip, 22, 21), 0x404040u);
  EXPECT_EQ(rgbAt(strip, 21, 20), 0x808080u);
  EXPECT_EQ(rgbAt(strip, 0, 22), 0x404040u);
  EXPECT_EQ(rgbAt(strip, 1, 23), 0x808080u);
  EXPECT_EQ(rgbAt(strip, 22, 43), 0xFFFFFFu);

  // Narrower than one symbol, or missing: one button.
  EXPECT_EQ(CButtonPool::createButtonStrip(writeSymbolPng(10, "Narrow.png"), 23, 22, 16, 16)
                .width(),
            23);
  const QImage none = CButtonPool::createButtonStrip("/nonexistent.png", 23, 22, 16, 16);
  EXPECT_EQ(none.size(), QSize(23, 66));
  EXPECT_EQ(rgbAt(none, 10, 10), kFace);
}

TEST(ButtonPoolTest, ClickUnderRealMouseEventsSendsTheCommand) {
  PoolHost host;
  QLabel status;
  CToolTipCtrl tips;
  initPool(host, &tips, &status);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  QTest::mouseMove(&host, QPoint(45, 15));
  EXPECT_EQ(status.text(), "Zwei");  // no line feed: the whole text is the prompt
  QTest::mouseMove(&host, QPoint(15, 15));
  EXPECT_EQ(status.text(), "Eins");
  QTest::mouseMove(&host, QPoint(150, 50));
  EXPECT_EQ(status.text(), "Eins");  // off every button the text stays

  QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(host.pool.getPressedId(), 101);
  EXPECT_TRUE(host.pool.hasCapture());
  EXPECT_TRUE(host.pool.hasPressedLook());
  const QImage pressed = host.grab().toImage();
  saveTestImage(pressed, "ButtonPoolPressed");
  EXPECT_EQ(rgbAt(pressed, 10, 10), 0x404040u);  // sunken frame of row 1
  QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(15, 15));
  ASSERT_EQ(host.clicks.size(), 1u);
  EXPECT_EQ(host.clicks[0].first, 101u);
  EXPECT_EQ(host.clicks[0].second, LPARAM(&host.pool));
  EXPECT_EQ(host.pool.getPressedId(), -1);
  EXPECT_FALSE(host.pool.hasCapture());
  const QImage released = host.grab().toImage();
  saveTestImage(released, "ButtonPool");
  EXPECT_EQ(rgbAt(released, 10, 10), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(released, 10 + 5, 10 + 4), 0xFF0000u);
}

TEST(ButtonPoolTest, MovingOffAndBackDecidesTheClick) {
  PoolHost host;
  initPool(host, nullptr, nullptr);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(45, 15));
  QTest::mouseMove(&host, QPoint(100, 50));
  EXPECT_FALSE(host.pool.hasPressedLook());
  QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(100, 50));
  EXPECT_TRUE(host.clicks.empty());

  QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(45, 15));
  QTest::mouseMove(&host, QPoint(100, 50));
  QTest::mouseMove(&host, QPoint(46, 16));
  EXPECT_TRUE(host.pool.hasPressedLook());
  QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(46, 16));
  ASSERT_EQ(host.clicks.size(), 1u);
  EXPECT_EQ(host.clicks[0].first, 102u);

  // Cancel mode ends the press without a click.
  QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(45, 15));
  EXPECT_TRUE(host.pool.OnCancelMode());
  EXPECT_FALSE(host.pool.OnCancelMode());
  EXPECT_EQ(host.pool.getPressedId(), -1);
  EXPECT_EQ(host.clicks.size(), 1u);
  // Letting go then clicks nothing either; and no button stays down for
  // the tests after this one in the process.
  QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(45, 15));
  EXPECT_EQ(host.clicks.size(), 1u);
}

TEST(ButtonPoolTest, DisabledButtonCapturesButNeverLooksPressedNorClicks) {
  PoolHost host;
  initPool(host, nullptr, nullptr);
  host.pool.setButtonState(102, 2);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const QImage before = host.grab().toImage();
  EXPECT_EQ(rgbAt(before, 40 + 5, 10 + 4), 0x808080u);  // the disabled symbol row

  QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(45, 15));
  EXPECT_TRUE(host.pool.hasCapture());
  EXPECT_EQ(host.pool.getPressedId(), 102);
  EXPECT_FALSE(host.pool.hasPressedLook());
  EXPECT_EQ(host.grab().toImage(), before);
  QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(45, 15));
  EXPECT_TRUE(host.clicks.empty());
  EXPECT_FALSE(host.pool.hasCapture());

  // A switched-on button (state 1) is drawn in the pressed row and clicks.
  host.pool.setButtonState(101, 1);
  const QImage down = host.grab().toImage();
  EXPECT_EQ(rgbAt(down, 10, 10), 0x404040u);
  QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(host.clicks.size(), 1u);
}

TEST(ButtonPoolTest, HitTestsTooltipsAndVisibility) {
  PoolHost host;
  CToolTipCtrl tips;
  EXPECT_EQ(host.pool.getButtonAt(15, 15), -1);  // before init
  host.pool.addButton(0, 1, 0, 0, "x");          // ignored before init
  EXPECT_TRUE(host.pool.buttons().empty());
  initPool(host, &tips, nullptr);

  const struct {
    int x, y, id;
  } hits[] = {{10, 10, 101}, {32, 31, 101}, {33, 10, -1}, {10, 32, -1}, {40, 10, 102}, {9, 10, -1}};
  for (const auto& h : hits) EXPECT_EQ(host.pool.getButtonAt(h.x, h.y), h.id) << h.x << "," << h.y;

  // "Eins\nErster Knopf" and "Zwei" register tooltips; the empty text none.
  ASSERT_EQ(tips.tools().size(), 2u);
  EXPECT_EQ(tips.textAt(&host, 15, 15), "Erster Knopf");
  EXPECT_EQ(tips.textAt(&host, 45, 15), "Zwei");

  host.pool.showButton(101, false);
  EXPECT_EQ(host.pool.getButtonAt(15, 15), -1);
  EXPECT_EQ(tips.textAt(&host, 15, 15), "");
  host.pool.showButton(101, true);
  host.pool.setButtonPos(101, 100, 30);
  EXPECT_EQ(host.pool.getButtonAt(105, 35), 101);
  EXPECT_EQ(tips.textAt(&host, 105, 35), "Erster Knopf");
  EXPECT_EQ(tips.textAt(&host, 15, 15), "");

  // A second init drops the old buttons and their tooltips.
  host.pool.init(&host, &tips, nullptr, 23, 22, host.pool.getStrip(), "", 0, 0);
  EXPECT_TRUE(host.pool.buttons().empty());
  EXPECT_TRUE(tips.tools().empty());
}

TEST(ButtonPoolDeathTest, MisuseIsFatal) {
  // Each death in a fresh process: a child forked from this one would, as it
  // exits, delete the symbol folder that later tests here write to.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PoolHost host;
  CButtonPool& pool = host.pool;
  EXPECT_EXIT(pool.init(nullptr, nullptr, nullptr, 23, 22, nullptr, "a.png", 16, 16),
              testing::ExitedWithCode(1), "No window specified");
  EXPECT_EXIT(pool.init(&host, nullptr, nullptr, 0, 22, nullptr, "a.png", 16, 16),
              testing::ExitedWithCode(1), "Invalid button size");
  EXPECT_EXIT(pool.init(&host, nullptr, nullptr, 23, 22, nullptr, "", 16, 16),
              testing::ExitedWithCode(1), "No png file specified");
  EXPECT_EXIT(pool.init(&host, nullptr, nullptr, 23, 22, nullptr, "a.png", 0, 16),
              testing::ExitedWithCode(1), "Invalid symbol size");
  pool.init(&host, nullptr, nullptr, 23, 22, nullptr, "a.png", 16, 16);
  EXPECT_EXIT(pool.addButton(-1, 5, 0, 0, ""), testing::ExitedWithCode(1), "bitmap-nr < 0");
  EXPECT_EXIT(pool.addButton(0, 0, 0, 0, ""), testing::ExitedWithCode(1), "Invalid ID");
  pool.addButton(0, 7, 0, 0, "");
  pool.addButton(1, 7, 30, 0, "");  // accepted here ...
  EXPECT_EXIT(pool.setButtonState(7, 1), testing::ExitedWithCode(1), "double ID");  // ... not later
  EXPECT_EXIT(pool.getButInd(8), testing::ExitedWithCode(1), "ID not found");
  EXPECT_EXIT(pool.setButtonState(7, 3), testing::ExitedWithCode(1), "Invalid state");
}

TEST(GroupFrameTest, EtchedFrameWithCaptionAndLabel) {
  constexpr unsigned kBack = 0xC0C0C0;
  QImage img(200, 80, QImage::Format_RGB32);
  img.fill(QColor(0xC0, 0xC0, 0xC0));
  CGroupFrame frame;
  frame.setRect(CRect(10, 10, 190, 70));
  frame.setText("Anhören");
  CTextLabel label;
  label.setRect(CRect(20, 40, 180, 60));
  label.setText("Etikett");
  label.setColor(RGB(255, 0, 0));
  {
    CDC dc(&img);
    frame.draw(&dc);
    label.draw(&dc);
  }
  saveTestImage(img, "GroupFrame");
  // Grey outer and white inner lines; bottom: grey at bottom-2, white at bottom-1.
  EXPECT_EQ(rgbAt(img, 10, 50), 0x808080u);
  EXPECT_EQ(rgbAt(img, 11, 50), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(img, 100, 68), 0x808080u);
  EXPECT_EQ(rgbAt(img, 100, 69), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(img, 188, 50), 0x808080u);
  EXPECT_EQ(rgbAt(img, 189, 50), 0xFFFFFFu);
  // The top line runs left of the caption and right of it, not through it.
  int greyTop = -1;
  for (int y = 10; y < 30 && greyTop < 0; ++y)
    if (rgbAt(img, 12, y) == 0x808080u) greyTop = y;
  ASSERT_GT(greyTop, 10);
  EXPECT_EQ(rgbAt(img, 150, greyTop), 0x808080u);
  EXPECT_EQ(rgbAt(img, 30, greyTop) == 0x808080u, false);  // inside the caption gap
  EXPECT_GT(countNear(img.copy(16, 10, 60, 20), 0x000000u), 5);  // black caption
  EXPECT_GT(countNear(img.copy(20, 40, 160, 20), 0xFF0000u), 5);  // red label

  // Too narrow: nothing at all.
  QImage narrow(60, 60, QImage::Format_RGB32);
  narrow.fill(QColor(0xC0, 0xC0, 0xC0));
  frame.setRect(CRect(0, 0, 29, 50));
  {
    CDC dc(&narrow);
    frame.draw(&dc);
  }
  EXPECT_EQ(countColor(narrow, kBack), 60 * 60);
  // Disabled label: grey text; invisible: nothing.
  label.setEnabled(false);
  QImage grey(200, 80, QImage::Format_RGB32);
  grey.fill(Qt::white);
  {
    CDC dc(&grey);
    label.draw(&dc);
    label.setVisible(false);
    label.setRect(CRect(0, 0, 200, 40));
    label.draw(&dc);
  }
  EXPECT_EQ(countNear(grey, 0xFF0000u), 0);
  EXPECT_GT(countNear(grey, 0x808080u, 30), 5);
  EXPECT_TRUE(inkBox(grey, 0xFFFFFFu).top() >= 40);
}

TEST(GroupFrameTest, RectIsNormalisedAndLongCaptionIsCut) {
  CGroupFrame frame;
  frame.setRect(CRect(50, 40, 10, 20));
  RECT r;
  frame.getRect(r);
  EXPECT_EQ(r, CRect(50, 40, 50, 40));

  QImage img(100, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  frame.setRect(CRect(0, 0, 60, 40));
  frame.setText("Eine sehr lange Überschrift, breiter als der Rahmen");
  {
    CDC dc(&img);
    frame.draw(&dc);
  }
  saveTestImage(img, "GroupFrameLongCaption");
  // The caption ends at right - 6 - 2 = 52; nothing black right of it.
  EXPECT_GT(countNear(img.copy(8, 0, 44, 20), 0x000000u), 5);
  EXPECT_EQ(countNear(img.copy(52, 0, 48, 40), 0x000000u, 100), 0);
}
