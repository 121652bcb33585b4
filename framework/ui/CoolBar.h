#pragma once
#include "framework/GdiTypes.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QProxyStyle>
#include <QTimer>
#include <QToolBar>

#include <vector>

class QPainter;

// The colours toolbars and menus are drawn in, taken from the palette each
// time (so a change of the system colours shows at the next paint), and the
// dither brush of checked buttons: an 8 x 8 check pattern of button face and
// button highlight.
struct CCoolColors {
  QColor menuText, highlightText, menu, highlight, grayText, btnShadow, btnFace, btnHighlight;
  QBrush dither;
  static CCoolColors of(const QPalette& palette);
};

// The 8 x 8 dither pattern (bitmap 20000, black and white) and the 19 x 19
// check mark (bitmap 20001), drawn here.
QImage coolBitmapResource(unsigned id);
// The check mark in the system colours on a transparent ground.
QImage checkMarkImage(const CCoolColors& colors);

// A disabled symbol: where the symbol has ink (opaque pixels other than the
// highlight colour) it is drawn in the shadow colour, with the highlight
// colour one pixel down and right, on the background.
QImage embossImage(const QImage& symbol, const QColor& background, const QColor& highlight,
                   const QColor& shadow);

// A flat toolbar with hot tracking whose button images come from a PNG
// strip of 16 x 15 symbols (a normal row and, optionally, a disabled row) or
// from a bitmap, and an optional double-bar gripper. Buttons are actions
// whose data holds the command id; images are numbered over the buttons in
// order, separators left out.
class CCoolBar : public QToolBar {
  Q_OBJECT
 public:
  static constexpr int symbolWidth = 16, symbolHeight = 15;

  explicit CCoolBar(bool gripper, QWidget* parent = nullptr);
  ~CCoolBar() override;

  // The buttons: command ids in order, 0 for a separator.
  void setButtons(const std::vector<unsigned>& ids);
  // The bitmap of the bar (a null image when there is none) and, when the
  // file exists, the PNG strip, which takes precedence. True when the bar
  // has images.
  bool loadImages(unsigned bitmapId, const QString& pngFile);
  // The command's image at (x, y); nothing for a command the bar does not
  // hold. A disabled image without a disabled row is embossed on background.
  void drawCommandImage(QPainter* dc, unsigned commandId, int x, int y, bool enabled,
                        COLORREF background) const;
  // The symbol of the command (16 x 15, transparent), or a null image.
  QImage commandImage(unsigned commandId, bool enabled, const QColor& background) const;
  bool holdsCommand(unsigned commandId) const { return imageIndexOf(commandId) >= 0; }
  int imageIndexOf(unsigned commandId) const;
  QAction* actionOf(unsigned commandId) const;
  std::vector<unsigned> commandIds() const;

  void setFlat(bool flat) { m_flat = flat; update(); }
  bool isFlat() const { return m_flat; }
  void setPngHasDisabledRow(bool has);
  bool pngHasDisabledRow() const { return m_pngDisabledRow; }
  bool hasPng() const { return !m_png.isNull(); }
  // Index among the bar's actions (separators included), -1 for none.
  void setMarkedButton(int index);
  int getMarkedButton() const { return m_marked; }
  int getHotButton() const { return m_hot; }
  bool hasGripper() const { return m_gripper; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void actionEvent(QActionEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  int hotIndexAt(QPoint barPos) const;
  void setHot(int index);
  void onHotTimer();
  void updateIcons();

  QImage m_png;
  QImage m_bitmap;
  int m_bitmapId = 0;
  bool m_flat = true;
  bool m_pngDisabledRow = true;
  int m_marked = -1;
  int m_hot = -1;
  QTimer m_hotTimer;
  bool m_gripper;
};

// Draws cool bars and the owner-drawn menu entries of the frame base; every
// other element goes to the base style.
class CCoolStyle : public QProxyStyle {
  Q_OBJECT
 public:
  CCoolStyle();
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w) const override;
  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override;
  void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                   const QWidget* w) const override;
  QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                         const QWidget* w) const override;
  int pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const override;
};

// The one style of cool bars and menus.
CCoolStyle* coolStyle();
