#pragma once
#include "app/ButtonStripToggle.h"
#include "framework/GdiTypes.h"
#include "framework/ui/ButtonPool.h"
#include "framework/ui/HelpHitTest.h"
#include "framework/ui/QtNotifyTarget.h"
#include "framework/ui/ToolTipCtrl.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class CSpektrumAnsicht;
class QMenu;

// The switch strip ("Umschaltfenster") in the top left corner of a
// spectrum-window view: kind 0 in the spectrum view, 1 in the right and 2 in
// the bottom multifunction pane. It shows and sets the spectrum view's state.
class CButtonPoolWnd : public QWidget, public CButtonStripToggle, public CHelpHitTest {
  Q_OBJECT
 public:
  static constexpr int buttonWidth = 23;
  static constexpr int buttonHeight = 22;
  static constexpr unsigned helpBase = 0x19E34;

  explicit CButtonPoolWnd(QWidget* parent = nullptr);
  ~CButtonPoolWnd() override;

  // Creates the strip as a child of parent, at (0, 0, 20, 20) until the
  // first UpdateButtons.
  bool Create(CSpektrumAnsicht* view, QWidget* parent, int kind);
  // Places the strip at (5, 5), shows it by the view's shown-flag of its
  // kind and sets the pressed button from the view's modes.
  void UpdateButtons();
  // The strip's rectangle grown by one pixel on each side, and the frame
  // colour the owner draws around it.
  void GetLayout(CRect& rect, COLORREF& color) const;
  void ToggleOption();
  bool OnUpdateOption() const { return autoShow(); }

  // CButtonStripToggle: the view's auto-hide option of this kind.
  bool autoShow() const override;
  void setAutoShow(bool on) override;

  // What a press of the button with that command id does.
  void OnButtonPoolClick(int id);
  // Help context of the pressed button, 0 when none is pressed.
  unsigned OnCommandHelp() const;
  unsigned OnHelpHitTest(int x, int y) const;
  unsigned long helpHitTest(QPoint local) const override { return OnHelpHitTest(local.x(), local.y()); }

  int kind() const { return m_nType; }
  const std::vector<int>& ids() const { return m_ids; }
  CButtonPool& pool() { return m_pool; }
  // The popup shown last, while it lives.
  QMenu* contextMenu() const { return m_menu; }

  int m_nMargin = 2;
  COLORREF m_clrFrame = RGB(128, 128, 255);
  COLORREF m_clrBorder = RGB(220, 220, 255);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  CSpektrumAnsicht* m_pView = nullptr;
  int m_nType = 0;
  std::vector<int> m_ids;
  CRect m_rect;
  int m_xSeparator = 0;
  CToolTipCtrl m_toolTip;
  CButtonPool m_pool;
  QtNotifyTarget m_notify;
  bool m_bMenuOpen = false;
  QPointer<QMenu> m_menu;
};
