#pragma once
#include <memory>
#include <vector>

#include "analysis/AccompHarmRhythmConfig.h"
#include "framework/GdiTypes.h"
#include "analysis/ui/AreaControl.h"

class QMenu;

// The editor of one accompaniment configuration, drawn as one bar: the
// harmony strip (upper third) shows the spans between harmony bounds, the
// rhythm strip below shows each rhythm area with a drawing of its pattern.
// Inner bounds are dragged in quarter beats; everything else is edited
// through context menus whose actions carry the command ids below.
//
// configNotify(0) goes to the parent for WM_APP+5 after every change; the
// parent takes the result with getConfig.
class CAccompHarmRhythmControl : public CAreaControl {
  Q_OBJECT
 public:
  enum : unsigned {
    ID_NEW_HARM_BOUND = 50100,
    ID_DELETE_HARM_BOUND = 50101,
    ID_NEW_RHYTHM_BOUND = 50102,
    ID_DELETE_RHYTHM_BOUND = 50103,
    ID_REST = 50104,
    ID_HELD = 50105,
    ID_REPEATED_1 = 50106,  // .. 50111: grid 1 .. 32
    ID_BROKEN_1 = 50116,    // .. 50121
    ID_ALL_LOUD = 50126,
    ID_ALL_LOUD_CHORD = 50127,
    ID_ALL_CHORD = 50128,
    ID_SPECIAL_ACTIVE = 50129,
    ID_SPECIAL_1 = 50130,  // .. 50133: highest .. 4th highest
    ID_UP_DOWN = 50140,
    ID_DOWN_UP = 50141,
    ID_NO_SUSTAIN = 50142,
    ID_SUSTAIN_AREA = 50143,
    ID_SUSTAIN_HARMONY = 50144,
  };
  // Hit kinds.
  enum { hitNone = -1, hitHarmBound = 0, hitRhythmBound = 1, hitHarmSegment = 2, hitArea = 3 };

  CAccompHarmRhythmControl();

  // A null parent ends the program. Shows the control in rect.
  bool Create(const CRect& rect, QWidget* parent);
  void setConfig(const CAccompHarmRhythmConfig& config);
  void getConfig(CAccompHarmRhythmConfig& out) const { out = m_config; }
  int getHarmStripHeight() const { return m_stripH; }

  int getBeatX(double beat) const;
  double getXBeat(int x) const;
  double getHover() const { return m_hover; }
  int getHitKind() const { return m_hitKind; }
  int getHitIndex() const { return m_hitIndex; }

  // One drawn note of an area's pattern: its ends, lane (0 highest) and the
  // end of its sustain tail (-1: none).
  struct NoteMark {
    int x0, x1, lane, sustainEnd;
  };
  std::vector<NoteMark> getAreaNotes(int area) const;

  // The menu for what is hovered now (null: none is offered).
  std::unique_ptr<QMenu> buildContextMenu();
  // A menu command; false when it changed nothing.
  bool OnCommand(unsigned id);

 signals:
  void configNotify(int code);

 protected:
  void OnDrawBuffer(CDC* dc) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void drawArea(QPainter& g, int area) const;
  void dropPointer() override;
  bool applyAreaCommand(unsigned id, CAccompPatternRecord& p);
  void changed();

  CAccompHarmRhythmConfig m_config;
  int m_W = 300, m_H = 50, m_stripH = 16;
  double m_hover = -1;
  int m_hitKind = hitNone;
  int m_hitIndex = 0;
  bool m_menuOpen = false;
};
