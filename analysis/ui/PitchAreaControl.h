#pragma once
#include <vector>

#include "analysis/PitchAreaConfig.h"
#include "analysis/ui/ClavDrawing.h"
#include "framework/GdiTypes.h"
#include "analysis/ui/AreaControl.h"
#include "framework/ui/GdiTools.h"

// The tone-cognition dialog's editor of one pitch area over a piano
// keyboard: the upper bar "Analyse" shows the analysis trapezoid, the lower
// bar "Notation" the notation range; other voices' areas can be shown behind
// it. Corners, slopes and range ends are dragged by their handles; when the
// notation follows the analysis area by octaves, two buttons step the shift.
//
// configNotify(code) goes to the parent for WM_APP+5: 0 after every change
// by the user (the parent takes the result with getConfig), 1..3 when the
// bar under the mouse changed (none, "Analyse", "Notation"), the latter only
// when created with notifyHover.
class CPitchAreaControl : public CAreaControl {
  Q_OBJECT
 public:
  // Handle numbers: 0..3 corners a, b, c, d; 4 and 5 the two slopes; 6 and 7
  // the notation ends; 8 and 9 the octave buttons.
  enum { handleCount = 8, leftButton = 8, rightButton = 9 };

  CPitchAreaControl();

  // A null parent ends the program. Shows the control in rect.
  bool Create(const CRect& rect, QWidget* parent, COLORREF background, bool analysisEditable,
              bool notifyHover);
  void setConfig(const CPitchAreaConfig& config, COLORREF colour);
  void getConfig(CPitchAreaConfig& out) const { out = m_config; }
  // Sizes must match, else the program ends.
  void setPassiveConfigs(const std::vector<CPitchAreaConfig>& configs,
                         const std::vector<COLORREF>& colours);
  // -1 none, 0 "Analyse", 1 "Notation": red circles around its handles.
  void setMarkedArea(int bar);
  int markedArea() const { return m_markedBar; }

  // Geometry, in client pixels.
  int getKeyWidth() const { return m_w; }
  int getPitchX(int pitch) const { return 3 + (pitch - 21) * m_w + (m_w - 1) / 2; }
  QPoint getHandlePos(int handle) const;
  CRect getButtonRect(int button) const { return button == leftButton ? m_leftBtn : m_rightBtn; }
  // "+%d Okt." / "-%d Okt." of the shift.
  static QString getOctaveLabel(int shift);

  int getHoverHandle() const { return m_hoverHandle; }
  int getHoverBar() const { return m_hoverBar; }

 signals:
  void configNotify(int code);

 protected:
  void OnDrawBuffer(CDC* dc) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void updateLayout();
  void updateOctaveLabel();
  bool canDrag(int handle) const;
  void updateHover(QPoint p);
  void setHoverBar(int bar);
  void dropPointer() override;
  // 0, or the system cursor shown over a handle (32644) or button (32649).
  void setCursorId(int id) override;
  void endDrag();
  void dragTo(int x);
  void stepOctaveShift(int step);
  void changed();
  void drawArea(QPainter& g, const CPitchAreaConfig& c, COLORREF colour, int alpha) const;

  CPitchAreaConfig m_config;
  COLORREF m_colour = 255;
  std::vector<CPitchAreaConfig> m_passive;
  std::vector<COLORREF> m_passiveColours;
  int m_markedBar = -1;
  COLORREF m_background = RGB(255, 255, 255);
  bool m_analysisEditable = true;
  bool m_notifyHover = false;
  int m_width = 300, m_height = 50;
  int m_w = 3, m_K = 0, m_T0 = 0, m_T1 = 0, m_B1 = 0;
  CClavDrawing m_keyboard;
  CFont m_labelFont;
  int m_labelCentre = 0;
  CRect m_leftBtn, m_rightBtn;
  int m_hoverHandle = -1;
  QPoint m_dragStart;
  CPitchAreaConfig m_dragConfig;
  int m_hoverBar = -1;
};
