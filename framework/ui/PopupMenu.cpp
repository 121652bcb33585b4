#include "framework/ui/PopupMenu.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
// Asks the menu to free itself; see releaseWhenDone().
const QEvent::Type kPopupRelease = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

CPopupMenu::CPopupMenu(QWidget* parent) : QMenu(parent) {}

CPopupMenu::~CPopupMenu() = default;

CPopupMenu* CPopupMenu::outermost() {
  CPopupMenu* top = this;
  for (QObject* p = parent(); p; p = p->parent())
    if (auto* menu = qobject_cast<CPopupMenu*>(p)) top = menu;
  return top;
}

void CPopupMenu::releaseWhenDone() {
  if (m_handlers > 0 || !m_hidden || isVisible()) return;
  m_hidden = false;
  // deleteLater() from inside a delivered event, as a delete on close
  // comes: the loop that delivered it frees the menu once control is back
  // there, also when the event came from outside any loop.
  QEvent release(kPopupRelease);
  QCoreApplication::sendEvent(this, &release);
}

bool CPopupMenu::event(QEvent* e) {
  if (e->type() == kPopupRelease) {
    deleteLater();
    return true;
  }
  // The menu is gone once this returns.
  if (e->type() == QEvent::DeferredDelete) return QMenu::event(e);
  CPopupMenu* top = outermost();
  if (this == top) {
    if (e->type() == QEvent::Show) m_hidden = false;
    if (e->type() == QEvent::Hide) m_hidden = true;
    // Qt's own callers ask for a delete on close; that delete would come
    // from inside this handler.
    if (e->type() == QEvent::Close) setAttribute(Qt::WA_DeleteOnClose, false);
  }
  ++top->m_handlers;
  bool handled = false;
  try {
    handled = QMenu::event(e);
  } catch (...) {
    --top->m_handlers;
    top->releaseWhenDone();
    throw;
  }
  --top->m_handlers;
  top->releaseWhenDone();
  return handled;
}
