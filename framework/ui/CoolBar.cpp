/*
 * Implements a flat toolbar whose buttons are painted here instead of by the platform style, with
 * symbols cut from a PNG strip or a bitmap. setButtons and loadImages may come in either order,
 * since each rebuilds the icons from the buttons and images then present. Mouse events on the bar
 * and, through an event filter, on its buttons set one hot index, and a timer clears it after the
 * pointer has left. The shared CCoolStyle reads the hot and marked indices at paint time, asks
 * commandImage for the symbol and takes its colours from the current palette.
 */
#include "framework/ui/CoolBar.h"

#include "framework/ui/GdiTools.h"
#include "framework/ui/Splash.h"  // loadBitmapResource

#include <QActionEvent>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

CCoolColors CCoolColors::of(const QPalette& pal) {
  CCoolColors c;
  c.menuText = pal.color(QPalette::Active, QPalette::WindowText);
  c.highlightText = pal.color(QPalette::Active, QPalette::HighlightedText);
  c.menu = pal.color(QPalette::Active, QPalette::Window);
  c.highlight = pal.color(QPalette::Active, QPalette::Highlight);
  c.grayText = pal.color(QPalette::Disabled, QPalette::WindowText);
  c.btnShadow = pal.color(QPalette::Active, QPalette::Dark);
  c.btnFace = pal.color(QPalette::Active, QPalette::Button);
  c.btnHighlight = pal.color(QPalette::Active, QPalette::Light);
  // Black to button face, white to button highlight.
  QImage pattern = coolBitmapResource(20000).convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < pattern.height(); ++y)
    for (int x = 0; x < pattern.width(); ++x)
      pattern.setPixelColor(x, y, (pattern.pixel(x, y) & 0xFFFFFF) ? c.btnHighlight : c.btnFace);
  c.dither = QBrush(pattern);
  return c;
}

QImage coolBitmapResource(unsigned id) {
  if (id == 20000) {
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) img.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    return img;
  }
  if (id == 20001) {
    // Grey (menu) ground, a blue (shadow) tick with a light (highlight) edge.
    QImage img(19, 19, QImage::Format_RGB32);
    img.fill(QColor(0x80, 0x80, 0x80));
    // Each pair is the top of one tick column: {7, 11} sets blue at y 11 to 13 and the light edge
    // at y 14. checkMarkImage finds the parts by these exact colours.
    const int tick[][2] = {{5, 9}, {6, 10}, {7, 11}, {8, 10}, {9, 9}, {10, 8}, {11, 7}, {12, 6}, {13, 5}};
    for (const auto& t : tick)
      for (int k = 0; k < 3; ++k) {
        img.setPixel(t[0], t[1] + k, 0xFF0000FFu);
        img.setPixel(t[0], t[1] + 3, 0xFFC0C0C0u);
      }
    return img;
  }
  return QImage();
}

// The colours of the source serve as keys: blue becomes shadow, light grey becomes highlight, and
// the grey ground matches neither and stays transparent.
QImage checkMarkImage(const CCoolColors& c) {
  const QImage src = coolBitmapResource(20001);
  QImage img(src.size(), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      const unsigned p = src.pixel(x, y) & 0xFFFFFF;
      if (p == 0x0000FF) img.setPixelColor(x, y, c.btnShadow);
      else if (p == 0xC0C0C0) img.setPixelColor(x, y, c.btnHighlight);
    }
  return img;
}

namespace {

// One-pixel frame. The bottom and right lines come last and so own the top-right and bottom-left
// corners. Swapping the two colours turns a raised edge into a sunken one.
void drawEdge(QPainter* p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p->fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
  p->fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
  p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
  p->fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

}  // namespace

QImage embossImage(const QImage& symbol, const QColor& background, const QColor& highlight,
                   const QColor& shadow) {
  const QImage src = symbol.convertToFormat(QImage::Format_ARGB32);
  QImage out(src.size(), QImage::Format_ARGB32);
  out.fill(background);
  const QRgb hl = highlight.rgb() & 0xFFFFFF, bg = background.rgb() & 0xFFFFFF;
  const auto ink = [&](int x, int y) {
    const QRgb p = src.pixel(x, y);
    const QRgb rgb = p & 0xFFFFFF;
    // Pixels in an opaque background's colour do not count as ink. The test is skipped for a
    // transparent background, whose rgb is 0: otherwise black ink would vanish from the symbol.
    return qAlpha(p) > 0 && rgb != hl && !(background.alpha() == 255 && rgb == bg);
  };
  // The highlight pass runs first so that the shadow pass overwrites it where the shifted copy
  // falls on ink. Ink in the last column or row casts no highlight, as the target would lie
  // outside the image.
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      if (ink(x, y) && x + 1 < src.width() && y + 1 < src.height())
        out.setPixelColor(x + 1, y + 1, highlight);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      if (ink(x, y)) out.setPixelColor(x, y, shadow);
  return out;
}

// ---- CCoolBar ----

CCoolBar::CCoolBar(bool gripper, QWidget* parent) : QToolBar(parent), m_gripper(gripper) {
  setStyle(coolStyle());
  setMovable(gripper);
  setIconSize(QSize(symbolWidth, symbolHeight));
  setMouseTracking(true);
  // In milliseconds. setHot restarts the timer, and onHotTimer then polls until the pointer has
  // left the bar.
  m_hotTimer.setInterval(200);
  connect(&m_hotTimer, &QTimer::timeout, this, [this] { onHotTimer(); });
}

CCoolBar::~CCoolBar() = default;

void CCoolBar::setButtons(const std::vector<unsigned>& ids) {
  clear();
  for (unsigned id : ids) {
    // A separator takes an action index but no image: {100, 0, 101} has actions 0 to 2, and
    // command 101 uses image 1.
    if (id == 0) {
      addSeparator();
      continue;
    }
    QAction* a = addAction(QString());
    a->setData(id);
  }
  updateIcons();
}

bool CCoolBar::loadImages(unsigned bitmapId, const QString& pngFile) {
  m_bitmapId = int(bitmapId);
  m_bitmap = loadBitmapResource(bitmapId);
  m_png = QImage();
  if (!pngFile.isEmpty() && QFile::exists(pngFile)) m_png.load(pngFile, "PNG");
  updateIcons();
  update();
  return !m_png.isNull() || !m_bitmap.isNull();
}

void CCoolBar::setPngHasDisabledRow(bool has) {
  m_pngDisabledRow = has;
  updateIcons();
  update();
}

void CCoolBar::setMarkedButton(int index) {
  m_marked = index;
  update();
}

int CCoolBar::imageIndexOf(unsigned commandId) const {
  int image = 0;
  for (QAction* a : actions()) {
    if (a->isSeparator()) continue;
    if (a->data().toUInt() == commandId) return image;
    ++image;
  }
  return -1;
}

QAction* CCoolBar::actionOf(unsigned commandId) const {
  for (QAction* a : actions())
    if (!a->isSeparator() && a->data().toUInt() == commandId) return a;
  return nullptr;
}

std::vector<unsigned> CCoolBar::commandIds() const {
  std::vector<unsigned> ids;
  for (QAction* a : actions())
    if (!a->isSeparator()) ids.push_back(a->data().toUInt());
  return ids;
}

// Returns a null image when the bar lacks the command or has no images. The third button,
// separators left out, is image 2: enabled it is cut from the PNG at (32, 0), disabled at (32, 15)
// if there is a disabled row. The background matters only for a symbol that must be embossed.
QImage CCoolBar::commandImage(unsigned commandId, bool enabled, const QColor& background) const {
  const int index = imageIndexOf(commandId);
  if (index < 0) return QImage();
  const CCoolColors c = CCoolColors::of(palette());
  QImage symbol;
  if (!m_png.isNull()) {
    const bool disabledRow = !enabled && m_pngDisabledRow;
    symbol = m_png.convertToFormat(QImage::Format_ARGB32)
                 .copy(index * symbolWidth, disabledRow ? symbolHeight : 0, symbolWidth,
                       symbolHeight);
    if (enabled || disabledRow) return symbol;
  } else if (!m_bitmap.isNull()) {
    // The image list's mask colour is the button face.
    symbol = m_bitmap.copy(index * symbolWidth, 0, symbolWidth, symbolHeight)
                 .convertToFormat(QImage::Format_ARGB32);
    // Alpha 0 makes the ground see-through and also keeps embossImage from taking it for ink.
    for (int y = 0; y < symbol.height(); ++y)
      for (int x = 0; x < symbol.width(); ++x)
        if ((symbol.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0) symbol.setPixel(x, y, 0);
    if (enabled) return symbol;
  } else {
    return QImage();
  }
  return embossImage(symbol, background, c.btnHighlight, c.btnShadow);
}

void CCoolBar::drawCommandImage(QPainter* dc, unsigned commandId, int x, int y, bool enabled,
                                COLORREF background) const {
  const QImage img = commandImage(commandId, enabled, toQColor(background));
  if (!img.isNull()) dc->drawImage(x, y, img);
}

void CCoolBar::updateIcons() {
  for (QAction* a : actions()) {
    if (a->isSeparator()) continue;
    const unsigned id = a->data().toUInt();
    QIcon icon;
    // These icons serve when the bar is not flat; the flat path in CCoolStyle calls commandImage
    // itself. Without an image the empty icon replaces an earlier one.
    const QImage normal = commandImage(id, true, Qt::transparent);
    if (!normal.isNull()) {
      icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
      icon.addPixmap(QPixmap::fromImage(commandImage(id, false, Qt::transparent)),
                     QIcon::Disabled);
    }
    a->setIcon(icon);
  }
}

void CCoolBar::actionEvent(QActionEvent* e) {
  // The base class creates the button for the new action here, so widgetForAction would find
  // nothing before this call.
  QToolBar::actionEvent(e);
  if (e->type() != QEvent::ActionAdded) return;
  if (QWidget* w = widgetForAction(e->action())) {
    w->setStyle(coolStyle());
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
}

// Yields an index among the bar's actions, separators included, as for the marked button. A
// disabled button counts as no button and does not become hot.
int CCoolBar::hotIndexAt(QPoint p) const {
  if (auto* b = qobject_cast<QToolButton*>(childAt(p)))
    if (QAction* a = b->defaultAction(); a && a->isEnabled() && !a->isSeparator())
      return int(actions().indexOf(a));
  return -1;
}

bool CCoolBar::eventFilter(QObject* watched, QEvent* e) {
  // The button's centre in bar coordinates stands in for the event position, which is relative to
  // the button.
  if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter)
    if (auto* b = qobject_cast<QToolButton*>(watched)) setHot(hotIndexAt(b->geometry().center()));
  return QToolBar::eventFilter(watched, e);
}

void CCoolBar::mouseMoveEvent(QMouseEvent* e) {
  // Buttons pass their moves on to the bar.
  setHot(hotIndexAt(e->position().toPoint()));
  QToolBar::mouseMoveEvent(e);
}

void CCoolBar::setHot(int index) {
  if (index != m_hot) {
    // update only queues a paint, so both buttons are drawn after m_hot has its new value. The
    // range test covers an old index left over from a longer button list.
    for (int i : {m_hot, index})
      if (i >= 0 && i < actions().size())
        if (QWidget* w = widgetForAction(actions()[i])) w->update();
    m_hot = index;
  }
  m_hotTimer.start();
}

void CCoolBar::onHotTimer() {
  // While the pointer is over the bar the timer keeps running. The first tick after it has left
  // clears the hot button and stops the timer.
  if (underMouse()) return;
  if (m_hot >= 0 && m_hot < actions().size())
    if (QWidget* w = widgetForAction(actions()[m_hot])) w->update();
  m_hot = -1;
  m_hotTimer.stop();
}

// ---- CCoolStyle ----

CCoolStyle::CCoolStyle() : QProxyStyle() {}

CCoolStyle* coolStyle() {
  // Created at the first call, which must come after the QApplication exists for the parent to be
  // set.
  static CCoolStyle* style = [] {
    auto* s = new CCoolStyle;
    s->setParent(qApp);  // lives as long as the application
    return s;
  }();
  return style;
}

void CCoolStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt,
                                    QPainter* p, const QWidget* w) const {
  const auto* button = qobject_cast<const QToolButton*>(w);
  const auto* bar = button ? qobject_cast<const CCoolBar*>(button->parentWidget()) : nullptr;
  if (cc != CC_ToolButton || !bar || !bar->isFlat() || !button->defaultAction()) {
    QProxyStyle::drawComplexControl(cc, opt, p, w);
    return;
  }
  const CCoolColors c = CCoolColors::of(w->palette());
  const QRect r = opt->rect;
  QAction* action = button->defaultAction();
  const int index = int(bar->actions().indexOf(action));
  const bool down = (opt->state & State_On) || (opt->state & State_Sunken);
  const bool enabled = opt->state & State_Enabled;
  const bool hot = index >= 0 && index == bar->getHotButton();
  const bool indeterminate = opt->state & State_NoChange;
  p->fillRect(r, c.btnFace);
  if (enabled) {
    if (down) drawEdge(p, r, c.btnShadow, c.btnHighlight);
    else if (hot) drawEdge(p, r, c.btnHighlight, c.btnShadow);
  }
  // Three layers from the outside in: the edge on r, a one-pixel frame that is blue for the marked
  // button, and the fill two pixels in. A checked button is dithered only while it is not hot.
  const QRect inner = r.adjusted(1, 1, -1, -1);
  drawEdge(p, inner, index == bar->getMarkedButton() ? QColor(0, 0, 255) : c.btnFace,
           index == bar->getMarkedButton() ? QColor(0, 0, 255) : c.btnFace);
  const QRect fill = r.adjusted(2, 2, -2, -2);
  if (enabled && !hot && (indeterminate || down)) p->fillRect(fill, c.dither);
  else p->fillRect(fill, c.btnFace);
  const QImage img = bar->commandImage(action->data().toUInt(), enabled, c.btnFace);
  if (!img.isNull()) {
    const int shift = down ? 1 : 0;
    // In a button 24 by 23 at (0, 0) the symbol starts at (4, 4), and at (5, 5) while down, so
    // that it moves with the sunken edge.
    p->drawImage(r.left() + (r.width() - CCoolBar::symbolWidth) / 2 + shift,
                 r.top() + (r.height() - CCoolBar::symbolHeight) / 2 + shift, img);
  }
}

void CCoolStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                               const QWidget* w) const {
  // No surface to be had (memory short): nothing is drawn.
  if (!p->isActive()) return;
  const auto* bar = qobject_cast<const CCoolBar*>(w);
  if (bar && pe == PE_IndicatorToolBarSeparator) {
    const CCoolColors c = CCoolColors::of(w->palette());
    const QRect r = opt->rect;
    if (opt->state & State_Horizontal) {
      // State_Horizontal describes the bar, so the groove itself is vertical: a rect 8 wide from x
      // 0 gets shadow at x 3 and highlight at x 4.
      const int x = r.center().x();
      p->fillRect(QRect(x, r.top(), 1, r.height()), c.btnShadow);
      p->fillRect(QRect(x + 1, r.top(), 1, r.height()), c.btnHighlight);
    } else {
      const int y = r.center().y();
      p->fillRect(QRect(r.left(), y, r.width(), 1), c.btnShadow);
      p->fillRect(QRect(r.left(), y + 1, r.width(), 1), c.btnHighlight);
    }
    return;
  }
  if (bar && pe == PE_IndicatorToolBarHandle) {
    if (!bar->hasGripper() || bar->isFloating()) return;
    const CCoolColors c = CCoolColors::of(w->palette());
    const QRect r = opt->rect;
    const bool horizontal = opt->state & State_Horizontal;
    // Two bars, each 3 pixels thick: on a horizontal bar they cover x offsets 1 to 3 and 4 to 6,
    // within the handle extent of 10 that pixelMetric reserves.
    for (int k = 0; k < 2; ++k) {
      const QRect g = horizontal ? QRect(r.left() + 1 + 3 * k, r.top() + 3, 3, r.height() - 6)
                                 : QRect(r.left() + 3, r.top() + 1 + 3 * k, r.width() - 6, 3);
      drawEdge(p, g, c.btnHighlight, c.btnShadow);
    }
    return;
  }
  QProxyStyle::drawPrimitive(pe, opt, p, w);
}

int CCoolStyle::pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const {
  if (pm == PM_ToolBarHandleExtent && qobject_cast<const CCoolBar*>(w))
    return static_cast<const CCoolBar*>(w)->hasGripper() ? 10 : 0;
  return QProxyStyle::pixelMetric(pm, opt, w);
}
