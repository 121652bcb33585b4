#pragma once
#include <QObject>

class QWidget;

// Shift, Ctrl and Alt as the watched widget's last mouse or key event
// carried them. A handler of a signal the widget sends from its events
// (a slider's value change) reads them here: the live keyboard may already
// say otherwise on a busy machine.
class CEventKeys : public QObject {
 public:
  explicit CEventKeys(QWidget* watched);
  Qt::KeyboardModifiers held() const { return m_held; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Qt::KeyboardModifiers m_held;
};
