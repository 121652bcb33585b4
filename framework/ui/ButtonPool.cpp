/*
 * Draws small image buttons inside a window that paints itself, and turns that window's mouse
 * events into click messages. init must come first; the drawing and mouse calls do nothing before
 * it. Buttons live in one vector, and m_pressed holds an index into it from mouse down to mouse up
 * or cancel. During a press, mouse moves switch m_pressedLook, which draw uses to choose the strip
 * row and OnLButtonUp uses to decide whether the click counts. A change of look repaints the
 * owner, whose paint code calls draw with a device context.
 */
#include "framework/ui/ButtonPool.h"

#include "framework/Error.h"
#include "framework/ui/ToolTipCtrl.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace {

QString promptOf(const QString& text) {
  const int lf = text.indexOf('\n');
  return lf < 0 ? text : text.left(lf);
}

// Text without a line feed serves as both prompt and tooltip: "Open" gives "Open" twice, while
// "Open\n" gives an empty tooltip and so no tool.
QString tooltipOf(const QString& text) {
  const int lf = text.indexOf('\n');
  return lf < 0 ? text : text.mid(lf + 1);
}

}  // namespace

CButtonPool::~CButtonPool() { capture(false); }

void CButtonPool::init(QWidget* owner, CToolTipCtrl* tooltips, QWidget* statusWindow,
                       int buttonWidth, int buttonHeight, const QImage* strip,
                       const QString& pngFile, int symbolWidth, int symbolHeight,
                       CNotifyTarget* notify) {
  if (!owner) fatalError("CButtonPool::init - No window specified");
  if (buttonWidth < 1 || buttonHeight < 1) fatalError("CButtonPool::init - Invalid button size");
  if (!strip) {
    if (pngFile.isEmpty()) fatalError("CButtonPool::init - No png file specified");
    if (symbolWidth < 1 || symbolHeight < 1) fatalError("CButtonPool::init - Invalid symbol size");
  }
  // The old tools go while m_owner, m_tooltips and the button list still describe them. The
  // capture is likewise released before m_owner changes, or the wrong window would be asked to let
  // go.
  if (m_initialised)
    for (const CButtonPoolButton& b : m_buttons) removeToolTip(b);
  capture(false);
  m_buttons.clear();
  m_owner = owner;
  m_notify = notify ? notify : dynamic_cast<CNotifyTarget*>(owner);
  m_tooltips = tooltips;
  m_statusWindow = statusWindow;
  m_buttonWidth = buttonWidth;
  m_buttonHeight = buttonHeight;
  m_strip = std::make_unique<QImage>(
      strip ? strip->copy()
            : createButtonStrip(pngFile, buttonWidth, buttonHeight, symbolWidth, symbolHeight));
  m_pressed = -1;
  m_pressedLook = false;
  m_initialised = true;
}

QImage CButtonPool::createButtonStrip(const QString& pngFile, int buttonWidth, int buttonHeight,
                                      int symbolWidth, int symbolHeight) {
  QImage png;
  const bool loaded = png.load(pngFile, "PNG");
  // A PNG 64 wide with symbols 16 wide gives 4 columns. When loading fails there is a single
  // column of button faces without a symbol.
  const int count = loaded ? std::max(1, png.width() / symbolWidth) : 1;
  QImage strip(buttonWidth * count, buttonHeight * 3, QImage::Format_RGB32);
  strip.fill(toQColor(0xC8D0D4));
  CDC dc(&strip);
  const QPen white(Qt::white), grey(toQColor(0x808080)), dark(toQColor(0x404040));
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < count; ++c) {
      const int x0 = c * buttonWidth, x1 = x0 + buttonWidth - 1;
      const int y0 = row * buttonHeight, y1 = y0 + buttonHeight - 1;
      if (row != 1) {
        dc.setPen(white);
        drawLine(&dc, x0, y0, x1, y0);
        drawLine(&dc, x0, y0, x0, y1);
        dc.setPen(grey);
        drawLine(&dc, x1 - 1, y0 + 1, x1 - 1, y1);
        drawLine(&dc, x0 + 1, y1 - 1, x1, y1 - 1);
        dc.setPen(dark);
        drawLine(&dc, x1, y0, x1, y1 + 1);
        drawLine(&dc, x0, y1, x1 + 1, y1);
      } else {
        dc.setPen(dark);
        drawLine(&dc, x0, y0, x1, y0);
        drawLine(&dc, x0, y0, x0, y1);
        dc.setPen(grey);
        drawLine(&dc, x0 + 1, y0 + 1, x1 - 1, y0 + 1);
        drawLine(&dc, x0 + 1, y0 + 1, x0 + 1, y1 - 1);
        dc.setPen(white);
        drawLine(&dc, x1, y0, x1, y1 + 1);
        drawLine(&dc, x0, y1, x1 + 1, y1);
      }
      if (!loaded) continue;
      const int sx = c * symbolWidth, sy = row == 2 ? symbolHeight : 0;
      const int shift = row == 1 ? 1 : 0;
      // Centres the symbol inside the bevel, which in the raised rows is one pixel thick at the
      // top left and two at the bottom right. With a button 24 wide and a symbol 16 wide the
      // offset is (24 - 16 - 3) / 2 + 1 = 3, and 4 in the pressed row.
      const int px = x0 + (buttonWidth - symbolWidth - 3) / 2 + 1 + shift;
      const int py = y0 + (buttonHeight - symbolHeight - 3) / 2 + 1 + shift;
      dc.drawImage(QRect(px, py, symbolWidth, symbolHeight), png,
                   QRect(sx, sy, symbolWidth, symbolHeight));
    }
  dc.end();
  return strip;
}

CRect CButtonPool::buttonRect(const CButtonPoolButton& b) const {
  return CRect(b.x, b.y, b.x + m_buttonWidth, b.y + m_buttonHeight);
}

// removeToolTip tests the same conditions, so callers remove the tool before they change position
// or visibility and add it again afterwards.
void CButtonPool::addToolTip(const CButtonPoolButton& b) {
  const QString tip = tooltipOf(b.text);
  if (m_tooltips && !tip.isEmpty() && b.visible)
    m_tooltips->addTool(m_owner, tip, buttonRect(b), unsigned(b.id));
}

void CButtonPool::removeToolTip(const CButtonPoolButton& b) {
  if (m_tooltips && !tooltipOf(b.text).isEmpty() && b.visible)
    m_tooltips->delTool(m_owner, unsigned(b.id));
}

void CButtonPool::addButton(int bitmapNumber, int id, int x, int y, const QString& text) {
  if (!m_initialised) return;
  if (bitmapNumber < 0) fatalError("CButtonPool::addButton - bitmap-nr < 0");
  if (id <= 0) fatalError("CButtonPool::addButton - Invalid ID");
  // A new button starts visible and in state 0. A double id is accepted here but ends in
  // fatalError once getButInd looks it up.
  m_buttons.push_back({bitmapNumber, id, x, y, text, true, 0});
  addToolTip(m_buttons.back());
}

void CButtonPool::setButtonPos(int id, int x, int y) {
  if (!m_initialised) return;
  CButtonPoolButton& b = m_buttons[getButInd(id)];
  removeToolTip(b);
  b.x = x;
  b.y = y;
  addToolTip(b);
}

void CButtonPool::showButton(int id, bool visible) {
  if (!m_initialised) return;
  CButtonPoolButton& b = m_buttons[getButInd(id)];
  removeToolTip(b);
  b.visible = visible;
  addToolTip(b);
}

void CButtonPool::setButtonState(int id, int state) {
  if (state < 0 || state > 2) fatalError("CButtonPool::setButtonState - Invalid state");
  if (!m_initialised) return;
  m_buttons[getButInd(id)].state = state;
}

// Scans the whole list instead of stopping at the first hit, so that a double id is noticed.
int CButtonPool::getButInd(int id) const {
  int found = -1;
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i].id == id) {
      if (found >= 0) fatalError("CButtonPool::getButInd - double ID");
      found = int(i);
    }
  if (found < 0) fatalError("CButtonPool::getButInd - ID not found");
  return found;
}

int CButtonPool::buttonIndexAt(int x, int y) const {
  if (!m_initialised) return -1;
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i].visible && buttonRect(m_buttons[i]).contains(x, y)) return int(i);
  return -1;
}

int CButtonPool::getButtonAt(int x, int y) const {
  const int i = buttonIndexAt(x, y);
  return i < 0 ? -1 : m_buttons[i].id;
}

int CButtonPool::getPressedId() const {
  return m_initialised && m_pressed >= 0 ? m_buttons[m_pressed].id : -1;
}

void CButtonPool::draw(CDC* dc) {
  if (!m_initialised) return;
  if (!dc) {
    repaintNow();
    return;
  }
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    const CButtonPoolButton& b = m_buttons[i];
    if (!b.visible) continue;
    // A held button shows row 1 whatever its state. With buttons 24 by 22, bitmapNumber 2 in state
    // 2 is taken from (48, 44).
    const int row = int(i) == m_pressed && m_pressedLook ? 1 : b.state;
    dc->drawImage(QPoint(b.x, b.y), *m_strip,
                  QRect(b.bitmapNumber * m_buttonWidth, row * m_buttonHeight, m_buttonWidth,
                        m_buttonHeight));
  }
}

void CButtonPool::repaintNow() {
  // Qt paints only from the paint handler: the owner repaints at once and
  // its paint code draws the pool.
  if (m_owner) m_owner->repaint();
}

void CButtonPool::capture(bool on) {
  if (on == m_captured) return;
  // Set even where no real grab takes place, so hasCapture reports a press on offscreen windows
  // too.
  m_captured = on;
  // Offscreen windows cannot grab; Qt's implicit grab of a held button
  // serves there.
  if (!m_owner || !m_owner->isVisible() || QGuiApplication::platformName() == "offscreen") return;
  if (on) m_owner->grabMouse();
  else m_owner->releaseMouse();
}

bool CButtonPool::OnLButtonDown(Qt::KeyboardModifiers, int x, int y) {
  if (!m_initialised) return false;
  if (m_pressed >= 0) return true;
  const int i = buttonIndexAt(x, y);
  if (i < 0) return false;
  m_pressed = i;
  // A disabled button still takes the press and the capture, but does not look pressed and so does
  // not click. m_pressable keeps the state found at mouse down for the moves that follow.
  m_pressable = m_pressedLook = m_buttons[i].state < 2;
  capture(true);
  if (m_pressedLook) repaintNow();
  return true;
}

bool CButtonPool::OnMouseMove(Qt::KeyboardModifiers, int x, int y) {
  if (!m_initialised) return false;
  bool handled = false;
  if (m_statusWindow) {
    // The held button's prompt stays up even when the pointer is over another button.
    const int i = m_pressed >= 0 ? m_pressed : buttonIndexAt(x, y);
    if (i >= 0) {
      setWindowText(m_statusWindow, promptOf(m_buttons[i].text));
      handled = true;
    }
  }
  if (m_pressed >= 0) {
    const bool look = m_pressable && buttonRect(m_buttons[m_pressed]).contains(x, y);
    if (look != m_pressedLook) {
      m_pressedLook = look;
      repaintNow();
    }
  }
  return handled;
}

// The release position is ignored: m_pressedLook, last set by mouse down or move, tells whether
// the pointer was on the button.
bool CButtonPool::OnLButtonUp(Qt::KeyboardModifiers, int, int) {
  if (!m_initialised || m_pressed < 0) return false;
  capture(false);
  const int i = m_pressed;
  m_pressed = -1;
  if (m_pressedLook) {
    m_pressedLook = false;
    repaintNow();
    const CButtonPoolButton& b = m_buttons[i];
    // The button may have been hidden or disabled while it was held, so both are tested again. The
    // handler runs inside sendMessage and may change the button list; b is not used after it.
    if (b.visible && b.state < 2 && m_notify)
      m_notify->sendMessage(WM_BUTTON_POOL_CLICK, WPARAM(b.id), LPARAM(this));
  }
  return true;
}

bool CButtonPool::OnCancelMode() {
  if (!m_initialised || m_pressed < 0) return false;
  capture(false);
  m_pressed = -1;
  if (m_pressedLook) {
    m_pressedLook = false;
    repaintNow();
  }
  return true;
}
