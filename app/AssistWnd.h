#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/BaseDialog.h"
#include "framework/ui/ButtonPool.h"
#include "framework/ui/ToolTipCtrl.h"

#include <QColor>
#include <QPixmap>

#include <functional>
#include <optional>
#include <vector>

class CAssistCtrl;
class CSpektrumAnsicht;
struct CAssistPage;

// What the step window needs of the project's view, its document and its
// frame; the spectrum window installs them (the shell cannot see the view).
struct CAssistViewServices {
  // A menu command of the view or of its frame.
  std::function<void(CSpektrumAnsicht*, int commandId)> runCommand;
  std::function<void(CSpektrumAnsicht*, int staff)> setToneViewMode;
  std::function<void(CSpektrumAnsicht*)> showZoomSliders;
  std::function<void(CSpektrumAnsicht*, int voice, int mode)> configureVoice;
  std::function<bool(CSpektrumAnsicht*)> tempoCurveShown;
  std::function<bool(CSpektrumAnsicht*)> metronomeOn;
  std::function<void(CSpektrumAnsicht*, int prepare)> preparePostProcessing;
  std::function<void(CSpektrumAnsicht*)> newToneProperties;
  // The first voice's colour (COLORREF), none without voices.
  std::function<std::optional<COLORREF>(CSpektrumAnsicht*)> firstVoiceColor;
  // The project's remembered script, express flag and step; marks it modified.
  std::function<void(CSpektrumAnsicht*, int script, int express, int step)> storeStep;
  // Clears the project's shown flag; marks it modified.
  std::function<void(CSpektrumAnsicht*)> clearShown;
  // Pane 2 of the view's frame.
  std::function<void(CSpektrumAnsicht*, bool show)> showPane2;
};
CAssistViewServices& assistViewServices();

class QPainter;
// The numbered step circles of a step window, each filled as fill says.
void drawStepCircles(QPainter& p, const std::vector<CRect>& rects, const std::function<QColor(int step)>& fill);
// The squares of a step strip of count steps along the anchor control's
// top, spaced to fit the window's width.
std::vector<CRect> stepStripRects(int windowWidth, const QRect& anchor, int count);
// The fill of the current step's circle.
inline QColor currentStepColour() { return QColor(0x50, 0xFF, 0x50); }

// The modeless window of one assistant step: the common frame (logo,
// script box, step strip, heading, back/next/help) and the step's page.
// Navigation never changes the window in place: the controller makes a new one.
class CAssistWnd : public CBaseDialog, private CNotifyTarget {
  Q_OBJECT
 public:
  // Dialog units of the page layouts in pixels.
  static constexpr double unitX = 1.5, unitY = 1.625;
  static constexpr COLORREF bkColor = 0xFBF3EB;
  static constexpr COLORREF blue = 0xC04020;
  static constexpr COLORREF red = 0x2000C0;

  CAssistWnd(CAssistCtrl* controller, int script, int express, int step, CSpektrumAnsicht* view);
  ~CAssistWnd() override;

  int script() const { return m_script; }
  int express() const { return m_express; }
  int step() const { return m_step; }
  CSpektrumAnsicht* view() const { return m_view; }
  int templateId() const { return m_template; }
  const std::vector<CRect>& stepRects() const { return m_stepRects; }
  const CButtonPool& pool() const { return m_pool; }
  CToolTipCtrl* tooltips() const { return m_tooltips; }

  int gotoStep(int script, int express, int step);
  // A pool button's command; a link (a step circle below 1000).
  void onButtonPoolCommand(int id);
  void onLinkClicked(int id) override;
  // A click on a push button, the script box or back/next.
  bool onCommand(int id);
  void onCancel();
  // Esc and the close box.
  void reject() override;
  static QRect fromUnits(int x, int y, int w, int h);
  // Context help: 40700 + n for command button n under the point, else 0.
  unsigned helpCommandAt(QPoint p) const;
  // F1: the command of the held button (0x10000 + 40700 + n), else the
  // page (0x20000 + its template).
  unsigned long helpData() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void onHelp() override;

 private:
  void postMessage(unsigned, WPARAM, LPARAM) override {}
  LRESULT sendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
  void buildFrame(int height);
  void buildPage();
  void initDialog();
  void activateMain();
  void drawPicture(QPainter& p, const std::string& file, int ctrlId);

  CAssistCtrl* m_controller;
  int m_script, m_express, m_step;
  CSpektrumAnsicht* m_view;
  int m_template;
  const CAssistPage* m_page;
  QPixmap m_background;
  std::vector<CRect> m_stepRects;
  CToolTipCtrl* m_tooltips;
  CButtonPool m_pool;
};
