#include "framework/ui/KeyRepeatWatch.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Sees the focus and activation events of every widget: a focus-out goes
// to the widget that had the focus, not to its window.
class FocusWatch : public QObject {
 public:
  FocusWatch(CKeyRepeatWatch& watch, QWidget* window) : m_watch(watch), m_window(window) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::FocusOut && type != QEvent::WindowDeactivate) return false;
    if (!m_window || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (type == QEvent::WindowDeactivate) {
      if (w == m_window->window() || inWindow(w)) m_watch.forget();
      return false;
    }
    // A popup leaves the focus widget as it is; a move inside the window
    // keeps the keys where they are.
    if (inWindow(w) && (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason ||
                        !inWindow(QApplication::focusWidget())))
      m_watch.forget();
    return false;
  }

 private:
  bool inWindow(const QWidget* w) const { return w && (w == m_window || m_window->isAncestorOf(w)); }

  CKeyRepeatWatch& m_watch;
  QPointer<QWidget> m_window;
};

}  // namespace

int CKeyRepeatWatch::keyOf(const QKeyEvent& e) {
  // Scan codes below zero, apart from the key codes.
  const quint32 scan = e.nativeScanCode();
  return scan != 0 && scan <= 0x7fffffffu ? -static_cast<int>(scan) : e.key();
}

bool CKeyRepeatWatch::press(const QKeyEvent& e) {
  if (e.isAutoRepeat()) return true;
  const int key = keyOf(e);
  const std::uint64_t time = e.timestamp();
  const bool sameMoment = time != 0 && key == m_releasedKey && time == m_releasedAt;
  const bool held = isHeld(key);
  if (!held) m_held.push_back(key);
  return held || sameMoment;
}

void CKeyRepeatWatch::release(const QKeyEvent& e) {
  const int key = keyOf(e);
  m_held.erase(std::remove(m_held.begin(), m_held.end(), key), m_held.end());
  m_releasedKey = key;
  m_releasedAt = e.timestamp();
}

CKeyRepeatWatch::CKeyRepeatWatch() = default;
CKeyRepeatWatch::~CKeyRepeatWatch() = default;

void CKeyRepeatWatch::watchWindow(QWidget* window) {
  m_focusWatch.reset();
  if (window && qApp) m_focusWatch = std::make_unique<FocusWatch>(*this, window);
}
