#pragma once
#include <QEvent>

#include "framework/ui/BufferView.h"

// A strip of areas edited with the mouse: its drag state, its cursor id and
// the hover it forgets when it is disabled.
class CAreaControl : public CBufferView {
 public:
  bool isDragging() const { return m_dragging; }
  int getCursorId() const { return m_cursor; }

 protected:
  CAreaControl() : CBufferView(nullptr) {}

  void changeEvent(QEvent* e) override {
    CBufferView::changeEvent(e);
    if (e->type() != QEvent::EnabledChange) return;
    if (!isEnabled()) dropPointer();
    update();
  }
  // Ends hover and drag.
  virtual void dropPointer() = 0;
  // 0 the arrow, any other id the horizontal size cursor.
  virtual void setCursorId(int id) {
    if (id == m_cursor) return;
    m_cursor = id;
    if (id)
      setCursor(Qt::SizeHorCursor);
    else
      unsetCursor();
  }

  bool m_dragging = false;
  int m_cursor = 0;
};
