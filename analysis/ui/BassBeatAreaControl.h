#pragma once
#include <memory>

#include "analysis/BassBeatAreaConfig.h"
#include "framework/GdiTypes.h"
#include "analysis/ui/AreaControl.h"

class QMenu;

// The tone-cognition dialog's editor of one bass beat-area configuration:
// one bar as a row of rounded boxes, one per area, over a shading of the
// beats. Inner bounds are dragged in quarter beats; the context menu deletes
// a bound ("Teilung löschen", 50101) or adds one ("Neue Teilung", 50100).
// Mode 0 ("Erlaubte Tonwechsel") and mode 1 ("Erzwungene Wiederanschläge")
// differ in the box colour.
//
// configNotify(0) goes to the parent for WM_APP+5 after every change by the
// user; the parent takes the result with getConfig.
class CBassBeatAreaControl : public CAreaControl {
  Q_OBJECT
 public:
  enum : unsigned { ID_NEW_BOUND = 50100, ID_DELETE_BOUND = 50101 };

  CBassBeatAreaControl();

  // A null parent ends the program. Shows the control in rect.
  bool Create(const CRect& rect, QWidget* parent, int mode);
  void setConfig(const CBassBeatAreaConfig& config);
  void getConfig(CBassBeatAreaConfig& out) const { out = m_config; }

  int getBeatX(double beat) const;
  double getXBeat(int x) const;

  double getHoverBeat() const { return m_hoverBeat; }
  // -1 nothing, 0 an inner bound, 1 an area.
  int getHoverKind() const { return m_hoverKind; }
  int getHoverIndex() const { return m_hoverIndex; }

  // The menu for what is hovered now (null: none is offered); its actions
  // carry their command ids as data.
  std::unique_ptr<QMenu> buildContextMenu();
  // A menu command; false when it did not apply.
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
  void dropPointer() override;
  void changed();

  int m_mode = 0;
  CBassBeatAreaConfig m_config;
  int m_W = 300, m_H = 50;
  double m_hoverBeat = -1;
  int m_hoverKind = -1;
  int m_hoverIndex = 0;
  bool m_menuShown = false;
};
