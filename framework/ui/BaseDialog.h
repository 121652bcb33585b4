#pragma once
#include "framework/GdiTypes.h"
#include "platform/MessageService.h"  // IDOK, IDCANCEL
#include "platform/NotifyTarget.h"

#include <QCursor>
#include <QDialog>
#include <QStatusBar>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// Sent to a dialog when the user presses the left button over a link area:
// wParam the link id.
constexpr unsigned WM_LINK_CLICKED = WM_APP + 4;

constexpr int IDHELP = 9;

class QPushButton;

// The object name of a dialog control: "ctl" + its id.
QString ctlName(int id);

// The "Standardwerte..." button of a dialog or page, named "ctl" + id. It
// never takes Enter for itself: with the focus on it Enter still does what
// the dialog's default button does.
QPushButton* newDefaultsButton(int id, QWidget* parent = nullptr);

// Help requests of dialogs and property pages go to the application's help;
// the program installs the handler (the window that asks is given).
void setDialogHelpHandler(std::function<void(QWidget*)> handler);
void requestDialogHelp(QWidget* window);

// Buttons below root that show a symbol and no text take their tooltip as
// their name for screen readers, and keep following it. Dialogs and pages
// do it when they show.
void nameSymbolButtons(QWidget* root);

// Text and background colours per control, kept in registration order; a
// new setting for a control replaces its old one and moves to the end.
class CCtrlColors {
 public:
  void set(QWidget* owner, int ctrlId, COLORREF text, COLORREF back);
  // Applies every registration to the controls that exist now.
  void applyAll(QWidget* owner) const;
  const std::vector<int>& ids() const { return m_ids; }
  const std::vector<COLORREF>& textColors() const { return m_text; }
  const std::vector<COLORREF>& backColors() const { return m_back; }

 private:
  void apply(QWidget* owner, size_t index) const;
  std::vector<int> m_ids;
  std::vector<COLORREF> m_text;
  std::vector<COLORREF> m_back;
};

// The base of the program's dialogs: colours and font variants per control
// and link areas, which show their cursor while hovered and report a left
// click through onLinkClicked. Controls are found by their object names.
class CBaseDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CBaseDialog(QWidget* parent = nullptr);
  ~CBaseDialog() override;

  QWidget* control(int id) const;

  // CLR_NONE leaves that colour alone; both CLR_NONE: the dialog's default.
  void setCtrlColors(int ctrlId, COLORREF text, COLORREF back);
  // A variant of the control's font; -1 keeps the font's own value.
  void setCtrlFont(int ctrlId, int weight, int italic, int underline);
  // A link area in client coordinates; null removes the link of that id.
  // Either way no link is hovered afterwards. A null cursor keeps the
  // dialog's cursor.
  void setLinkRect(int linkId, const CRect* rect, const QCursor* cursor);
  // The control's rectangle in the dialog, as it is when the mouse moves.
  void setLinkCtrl(int ctrlId, const QCursor* cursor);
  // Index of the hovered link, -1 for none.
  int hoveredLink() const { return m_hovered; }
  const CCtrlColors& ctrlColors() const { return m_colors; }

 protected:
  // WM_LINK_CLICKED: the link under the mouse was pressed.
  virtual void onLinkClicked(int linkId);
  // The Help button (ctl9).
  virtual void onHelp();

  void showEvent(QShowEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  struct Link {
    int id;
    CRect rect;
    bool fromCtrl;
    std::optional<QCursor> cursor;
  };
  CRect linkRect(const Link& link) const;
  void removeLink(int id);
  void updateCursor();

  CCtrlColors m_colors;
  std::vector<Link> m_links;
  int m_hovered = -1;
  bool m_helpConnected = false;
};

// A page of a property sheet (a tab of a dialog's QTabWidget) with colours
// per control and F1 help that is off until enabled; F1 does nothing else.
class CBasePropertyPage : public QWidget {
  Q_OBJECT
 public:
  explicit CBasePropertyPage(QWidget* parent = nullptr);
  void setCtrlColors(int ctrlId, COLORREF text, COLORREF back);
  void enableHelp() { m_helpEnabled = true; }
  bool isHelpEnabled() const { return m_helpEnabled; }
  const CCtrlColors& ctrlColors() const { return m_colors; }

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  CCtrlColors m_colors;
  bool m_helpEnabled = false;
};

// The main frame's status bar: pane 0 (the message) is drawn 1 pixel from
// its left edge in a text colour of its own; the indicator panes are
// labels named "ctl" + id.
class CMainStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit CMainStatusBar(QWidget* parent = nullptr);
  // indicators[0] is the message pane; false for no indicators.
  bool setup(const unsigned* indicators, int count);
  void setTextColor(COLORREF color);
  COLORREF getTextColor() const { return m_textColor; }
  // Pane 0 is the message; the others the indicator labels.
  void setPaneText(int index, const QString& text);
  // The rectangle of pane 0.
  QRect messagePaneRect() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  COLORREF m_textColor = 0;
  std::vector<QWidget*> m_panes;
};
