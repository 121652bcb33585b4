/*
 * Builds a strip of picture buttons from one table, filtered by the strip's kind, and ties it to
 * the spectrum view. Mouse events go to m_pool, whose click message comes back through m_notify to
 * OnButtonPoolClick, which changes the view's mode. UpdateButtons goes the other way and derives
 * the pressed button and the visibility from the view. Create must succeed first: without a view,
 * updates, clicks and the context menu do nothing.
 */
#include "views/panes/ButtonPoolWnd.h"

#include "app/Rahmen.h"
#include "framework/ui/PopupMenu.h"
#include "views/panes/PaneSupport.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>

#include <algorithm>
#include <array>

namespace {

struct StripButton {
  int kind;
  int id;
  int image;
  const char* text;
};

// The order within a kind matters: a button's position among those of its kind is the index that
// UpdateButtons and OnButtonPoolClick translate to and from the view's modes. The ids run on
// across the kinds, so kind 1 has ids 5 to 9 at positions 0 to 4.
constexpr std::array<StripButton, 12> stripButtons{{
    {0, 1, 0, "Zeigt die Frequenzen des Spektrums an\nFrequenzansicht [F2]"},
    {0, 2, 1, "Zeigt eine Klaviatur mit gewünschtem Hintergrund und den erkannten Tönen an\nTonansicht (Klaviatur) [F3]"},
    {0, 3, 2, "Zeigt ein Notensystem mit gewünschtem Hintergrund und den erkannten Tönen an\nTonansicht (Notensystem) [F3]"},
    {0, 4, 8, "Blendet Regler zum Zoomen der Ansicht ein (Ausblenden erfolgt automatisch)\nZoom anzeigen [Z]"},
    {1, 5, 3, "Zeigt die Amplituden (des Spektrums oder des Hintergrunds in der Tonansicht) an\nAmplituden-Diagramm [Umschalt+F7]"},
    {1, 6, 5, "Zeigt die rohe Obertonstruktur des Spektrums an\nRohe Obertonstruktur [Umschalt+F7]"},
    {1, 7, 6, "Zeigt die erkannte, zugeordnete Obertonstruktur des Spektrums an (Tonteppich)\nTonteppich [Umschalt+F7]"},
    {1, 8, 7, "Zeigt die erkannten Töne an\nErkannte Töne [Umschalt+F7]"},
    {1, 9, 4, "Zeigt Eigenschaften der markierten Töne an\nToneigenschaften [Umschalt+F7]"},
    {2, 10, 5, "Zeigt die rohe Obertonstruktur des Spektrums an\nRohe Obertonstruktur [Umschalt+F6]"},
    {2, 11, 6, "Zeigt die erkannte, zugeordnete Obertonstruktur des Spektrums an (Tonteppich)\nTonteppich [Umschalt+F6]"},
    {2, 12, 7, "Zeigt die erkannten Töne an\nErkannte Töne [Umschalt+F6]"},
}};

constexpr int ID_STRIP_AUTO_SHOW = 40208;
// Id of the one button that depends on the tone view: UpdateButtons gives it a state of its own in
// the spectrum view, and OnButtonPoolClick ignores it there.
constexpr int toneProperties = 9;

}  // namespace

CButtonPoolWnd::CButtonPoolWnd(QWidget* parent) : QWidget(parent) {
  m_notify.setHandler([this](unsigned msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg == WM_BUTTON_POOL_CLICK) OnButtonPoolClick(int(wParam));
    return 0;
  });
}

CButtonPoolWnd::~CButtonPoolWnd() {
  // The frame keeps a plain pointer to the strip whose menu opened last; it is cleared only if it
  // still names this strip, so another strip's registration survives.
  if (CRahmen* frame = mainFrame(); frame && frame->contextButtonStrip() == this) frame->setContextButtonStrip(nullptr);
}

bool CButtonPoolWnd::Create(CSpektrumAnsicht* view, QWidget* parent, int kind) {
  // The kind later indexes the model's per-strip flags, so only 0 to 2 may pass.
  if (!view || !parent || kind < 0 || kind > 2) return false;
  m_pView = view;
  m_nType = kind;
  setParent(parent);
  setGeometry(0, 0, 20, 20);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);

  m_nMargin = 2;
  m_clrFrame = RGB(128, 128, 255);
  m_clrBorder = RGB(220, 220, 255);
  m_ids.clear();
  for (const StripButton& b : stripButtons)
    if (b.kind == kind) m_ids.push_back(b.id);
  const int n = int(m_ids.size());
  // Kind 1 has five buttons: 23 * 5 + 2 * 2 = 119 wide and 22 + 2 * 2 = 26 high.
  int width = buttonWidth * n + 2 * m_nMargin;
  const int height = 2 * m_nMargin + buttonHeight;
  // Kind 0 sets its last button (zoom) apart in a box of its own, which adds two margins and a
  // one-pixel line: 96 + 5 = 101 wide. The line stands at x = 92 + 4 - 23 = 73, and the zoom
  // button starts at 2 + 69 + 5 = 76.
  if (kind == 0) {
    width += 2 * m_nMargin + 1;
    m_xSeparator = buttonWidth * n + 2 * m_nMargin - buttonWidth;
  }
  m_rect = CRect(5, 5, 5 + width, 5 + height);

  m_pool.init(this, &m_toolTip, paneStatusWindow(), buttonWidth, buttonHeight, nullptr,
              poolButtonsPath(), 16, 15, &m_notify);
  int i = 0;
  for (const StripButton& b : stripButtons) {
    if (b.kind != kind) continue;
    int x = m_nMargin + buttonWidth * i;
    if (kind == 0 && i == n - 1) x += 2 * m_nMargin + 1;
    m_pool.addButton(b.image, b.id, x, m_nMargin, QString::fromUtf8(b.text));
    ++i;
  }
  installEventFilter(&m_toolTip);
  return true;
}

void CButtonPoolWnd::UpdateButtons() {
  if (!m_pView) return;
  setGeometry(m_rect.left, m_rect.top, m_rect.width(), m_rect.height());
  setVisible(m_pView->model().m_stripVisible[size_t(m_nType)]);
  int pressed = -1;
  const bool toneView = m_pView->model().m_viewMode != 0;
  switch (m_nType) {
    // Position 0 is the spectrum view, 1 the tone view with background 0, 2 the tone view with
    // another background. Zoom, at position 3, is an action and never shows as pressed.
    case 0: pressed = toneView ? (m_pView->model().m_toneBackground == 0 ? 1 : 2) : 0; break;
    case 1: pressed = m_pView->getRightPaneMode(); break;
    // The bottom pane's modes are one above the positions; mode 0 gives -1, so no button is
    // pressed.
    case 2: pressed = m_pView->getBottomPaneMode() - 1; break;
  }
  for (size_t i = 0; i < m_ids.size(); ++i) {
    int state = int(i) == pressed ? 1 : 0;
    // This comes after the pressed state and replaces it, even if the right pane's mode is the
    // tone properties.
    if (m_nType == 1 && !toneView && m_ids[i] == toneProperties) state = 2;
    m_pool.setButtonState(m_ids[i], state);
  }
  update();
}

void CButtonPoolWnd::GetLayout(CRect& rect, COLORREF& color) const {
  rect = CRect(m_rect.left - 1, m_rect.top - 1, m_rect.right + 1, m_rect.bottom + 1);
  color = m_clrFrame;
}

bool CButtonPoolWnd::autoShow() const {
  return m_pView && m_pView->model().m_stripHidden[size_t(m_nType)];
}

void CButtonPoolWnd::setAutoShow(bool on) {
  if (!m_pView) return;
  m_pView->model().setStripHidden(m_nType, on);
  UpdateButtons();
}

void CButtonPoolWnd::ToggleOption() { setAutoShow(!autoShow()); }

void CButtonPoolWnd::OnButtonPoolClick(int id) {
  if (!m_pView) return;
  const auto it = std::find(m_ids.begin(), m_ids.end(), id);
  // An id that belongs to another kind of strip is ignored.
  if (it == m_ids.end()) return;
  const int i = int(it - m_ids.begin());
  switch (m_nType) {
    case 0:
      if (i == 0) m_pView->setViewMode(false, -1);
      else if (i == 1) m_pView->setViewMode(true, 0);
      else if (i == 2) m_pView->setViewMode(true, 1);
      else m_pView->showZoomSliders();
      break;
    case 1:
      if (id == toneProperties && m_pView->model().m_viewMode == 0) break;
      m_pView->setRightPaneMode(i);
      break;
    case 2: m_pView->setBottomPaneMode(i + 1); break;
  }
}

unsigned CButtonPoolWnd::OnCommandHelp() const {
  const int id = m_pool.getPressedId();
  // A negative id means no button, so the sum is formed only for a real one: button 5 gives
  // 0x19E39.
  return id < 0 ? 0 : helpBase + unsigned(id);
}

unsigned CButtonPoolWnd::OnHelpHitTest(int x, int y) const {
  const int id = m_pool.getButtonAt(x, y);
  return id < 0 ? 0 : helpBase + unsigned(id);
}

void CButtonPoolWnd::paintEvent(QPaintEvent*) {
  CDC dc(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!dc.isActive()) return;
  dc.setBrush(Qt::NoBrush);
  dc.setPen(toQColor(m_clrBorder));
  const int w = width(), h = height();
  // Draws the margin as nested one-pixel rectangles over the columns x0 to x1 - 1. drawRect covers
  // one pixel more than the width it is given, hence the - 1.
  auto box = [&](int x0, int x1) {
    for (int inset = 0; inset < m_nMargin; ++inset)
      dc.drawRect(x0 + inset, inset, x1 - x0 - 2 * inset - 1, h - 2 * inset - 1);
  };
  if (m_nType == 0) {
    box(0, m_xSeparator);
    box(m_xSeparator + 1, w);
    dc.setPen(toQColor(m_clrFrame));
    dc.drawLine(m_xSeparator, 0, m_xSeparator, h - 1);
  } else {
    box(0, w);
  }
  m_pool.draw(&dc);
}

void CButtonPoolWnd::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // While the menu flag is set a press does not reach the buttons; the next mouse move over the
  // strip clears it.
  if (!m_bMenuOpen) m_pool.OnLButtonDown(e->modifiers(), e->position().toPoint().x(), e->position().toPoint().y());
}

void CButtonPoolWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_pool.OnLButtonUp(e->modifiers(), e->position().toPoint().x(), e->position().toPoint().y());
}

void CButtonPoolWnd::mouseMoveEvent(QMouseEvent* e) {
  m_bMenuOpen = false;
  m_pool.OnMouseMove(e->modifiers(), e->position().toPoint().x(), e->position().toPoint().y());
}

void CButtonPoolWnd::contextMenuEvent(QContextMenuEvent* e) {
  // No menu opens while a button is held down.
  if (!m_pView || m_pool.getPressedId() >= 0) return;
  if (m_menu) m_menu->close();
  m_menu = new CPopupMenu(this);
  QAction* a = m_menu->addAction(QStringLiteral("&Umschaltfenster automatisch ein-/ausblenden"));
  a->setData(ID_STRIP_AUTO_SHOW);
  a->setCheckable(true);
  // The main frame receives the command and asks the strip that
  // registered last; a strip outside the program toggles itself.
  connect(a, &QAction::triggered, this, [this] {
    if (CRahmen* frame = mainFrame()) frame->OnButtonStripAutoShow();
    else ToggleOption();
  });
  // Drawn like the program's other menus.
  if (CRahmen* frame = mainFrame()) frame->prepareMenu(m_menu);
  QAction* option = a;
  m_bMenuOpen = true;
  m_pView->m_contextMenu = true;
  if (CRahmen* frame = mainFrame()) {
    // Registered before the update below, since the frame asks the registered strip for the check
    // mark.
    frame->setContextButtonStrip(this);
    frame->OnButtonStripAutoShowUpdate(option);
  } else {
    option->setChecked(OnUpdateOption());
  }
  // popup returns at once, so the menu must outlive this call: it is a child of the strip, and
  // m_menu becomes null when it is deleted.
  m_menu->popup(e->globalPos());
}
