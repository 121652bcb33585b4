#pragma once
#include "dialogs/recognition/ToneCognAssistPages.h"
#include "framework/GdiTypes.h"
#include "framework/ui/BaseDialog.h"

#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CToneCognDlg;
class CToneCognAssistStepWnd;
class CToolTipCtrl;
class CPitchAreaControl;
class QTimer;

// What the tone-cognition assistant needs of the program; unset entries
// fall back to the main frame and the real cursor. Tests set their own.
struct CToneCognAssistEnvironment {
  // The program's "Images" folder.
  std::function<std::string()> imageFolder;
  std::function<QPixmap(int w, int h)> background;
  // The miscellaneous option "Bei Tonerkennung-Dialog für Vorschau
  // geeignetes Fenster-Layout herstellen".
  std::function<bool()> previewLayout;
  // Whether the cursor counts as inside the recognition dialog; nothing
  // when the cursor cannot be read.
  std::function<std::optional<bool>(const CToneCognAssistStepWnd&)> cursorInside;
};
CToneCognAssistEnvironment& toneCognAssistEnvironment();

// The recognition dialog's list of assistant steps and owner of the one
// step window.
class CToneCognAssistSteps {
 public:
  static constexpr int noPosition = 0x7fffffff;

  CToneCognAssistSteps(CToneCognDlg* owner, int variant);
  ~CToneCognAssistSteps();
  CToneCognAssistSteps(const CToneCognAssistSteps&) = delete;
  CToneCognAssistSteps& operator=(const CToneCognAssistSteps&) = delete;

  // Shows the current step; a window that shows another step is replaced.
  void ShowStepWnd();
  // Remembers the window's place for the rest of the run and removes it.
  void HideStepWnd();
  bool IsStepWndShown() const { return m_wnd != nullptr; }

  int stepCount() const { return static_cast<int>(m_titles.size()); }
  const std::string& title(int step) const { return m_titles[static_cast<size_t>(step)]; }
  int variant() const { return m_variant; }
  int currentStep() const { return m_currentStep; }
  CToneCognDlg* owner() const { return m_owner; }
  CToneCognAssistStepWnd* wnd() const { return m_wnd; }
  // Another step than the shown one becomes current and is shown.
  void gotoStep(int step);

  // The place shared by all step windows of the program run.
  static QPoint sharedPosition();
  static void setSharedPosition(QPoint p);
  static void resetSharedPosition();

 private:
  CToneCognDlg* m_owner;
  int m_variant;
  int m_currentStep = 0;
  std::vector<std::string> m_titles;
  CToneCognAssistStepWnd* m_wnd = nullptr;
};

// The modeless window of one step: back and next, the step strip, the
// heading and the page, whose hot words make the dialog blink a frame
// around the control they name. It shrinks to its button row while the
// cursor is in the dialog.
class CToneCognAssistStepWnd : public CBaseDialog {
  Q_OBJECT
 public:
  static constexpr COLORREF bkColor = 0xFBF3EB;
  static constexpr COLORREF green = 0x008000;

  CToneCognAssistStepWnd(CToneCognAssistSteps& steps, int variant, int step, QWidget* parent);
  ~CToneCognAssistStepWnd() override;

  int step() const { return m_step; }
  int variant() const { return m_variant; }
  int templateId() const { return m_template; }
  const CToneCognAssistPage* page() const { return m_page; }
  const std::vector<CRect>& stepRects() const { return m_stepRects; }
  CToolTipCtrl* tooltips() const { return m_tooltips; }
  int collapsedHeight() const { return m_collapsedHeight; }
  int fullHeight() const { return m_fullHeight; }
  bool expanded() const { return m_expanded; }
  bool autoCollapse() const { return m_autoCollapse; }
  const std::vector<int>& hotWordIds() const { return m_hotWordIds; }
  const std::vector<CToneCognAssistStepId>& hotWordTargets() const { return m_hotWordTargets; }
  int highlight() const { return m_highlight; }
  // The frame drawn around hot word i, which is also where it reacts.
  QRect hotWordFrame(size_t i) const;

  // The 100 ms collapse timer's work.
  void onTimer();
  // The cursor at a client point, and the cursor gone from the window.
  void hoverAt(QPoint p);
  void mouseLeft();
  void setHighlight(int i);
  // Before the window goes: no timer, no highlight.
  void shutdown();
  // Where the real cursor is: inside the dialog, or outside over the main
  // frame, this window or nothing.
  std::optional<bool> cursorInsideNow() const;

  void onLinkClicked(int id) override;
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void build();
  int layoutBlock(const CToneCognAssistBlock& b, int y);

  CToneCognAssistSteps& m_steps;
  int m_variant, m_step, m_template;
  const CToneCognAssistPage* m_page;
  QPixmap m_background;
  std::vector<CRect> m_stepRects;
  CToolTipCtrl* m_tooltips;
  QTimer* m_timer;
  int m_collapsedHeight = 0, m_fullHeight = 0;
  bool m_expanded = true;
  bool m_cursorInside = true;
  bool m_autoCollapse = true;
  std::vector<int> m_hotWordIds;
  std::vector<CToneCognAssistStepId> m_hotWordTargets;
  int m_highlight = -1;
};

// The blinking two-pixel frame around the control of the current step: a
// transparent widget above the control that mouse events pass through.
class CToneCognAssistFrame : public QWidget {
  Q_OBJECT
 public:
  explicit CToneCognAssistFrame(QWidget* parent);
  // The framed control's rectangle in the parent's coordinates.
  void frameRect(const QRect& r);
  QRect framed() const { return m_framed; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QRect m_framed;
};

// The dialog's side: which step the frame shows and the blink of the
// dialog's 100 ms timer.
class CToneCognAssistHighlight {
 public:
  explicit CToneCognAssistHighlight(CToneCognDlg& dlg) : m_dlg(dlg) {}
  ~CToneCognAssistHighlight();

  void setRequested(const CToneCognAssistStepId& id) {
    if (!(id == m_requested)) m_requested = id;
  }
  // One tick: the blink phase toggles; a new step takes over only while
  // no frame shows.
  void tick();
  const CToneCognAssistStepId& shown() const { return m_shown; }
  const CToneCognAssistStepId& requested() const { return m_requested; }
  bool blinkOn() const { return m_blinkOn; }
  // The frame while it shows, else null.
  CToneCognAssistFrame* visibleFrame() const;
  // The control a step names, in the widget that holds it (the dialog or
  // the page); empty when none shows. The page is chosen by tick().
  QRect targetRect(const CToneCognAssistStepId& id, QWidget*& holder) const;

 private:
  void hideFrame();
  void markPitchArea(CPitchAreaControl* c, int area);

  CToneCognDlg& m_dlg;
  CToneCognAssistStepId m_shown, m_requested;
  bool m_blinkOn = false;
  QPointer<CToneCognAssistFrame> m_frame;
  QPointer<CPitchAreaControl> m_marked;
};
