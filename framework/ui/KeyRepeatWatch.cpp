#include "framework/ui/KeyRepeatWatch.h"

#include <QApplication>
#include <QFocusEvent>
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

CKeyRepeatWatch::CKeyRepeatWatch() = default;
CKeyRepeatWatch::~CKeyRepeatWatch() = default;

void CKeyRepeatWatch::watchWindow(QWidget* window) {
  m_focusWatch.reset();
  if (window && qApp) m_focusWatch = std::make_unique<FocusWatch>(*this, window);
}
