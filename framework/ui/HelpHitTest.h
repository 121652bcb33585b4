#pragma once
#include <QPoint>

class QWidget;

// A window that answers Shift+F1 itself: the help id (a resource id +
// 0x20000 or a command id + 0x10000) at a point of it; 0 leaves the answer
// to the window around it. A window whose answer never depends on the point
// may instead carry it in the property "helpContext".
class CHelpHitTest {
 public:
  virtual ~CHelpHitTest() = default;
  virtual unsigned long helpHitTest(QPoint local) const = 0;
  // F1 while the keyboard focus is in the window: its help id, 0 for none.
  virtual unsigned long commandHelp() const { return 0; }
};

// The answer of the innermost window under the global point that gives one,
// searched from w's deepest child there outwards; 0 when none does.
unsigned long helpHitTestAt(QWidget* w, QPoint global);

// F1's answer of the innermost window around focus that gives one (its
// commandHelp, else its "helpContext"); 0 when none does.
unsigned long commandHelpOf(QWidget* focus);
