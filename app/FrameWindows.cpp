#include "app/Rahmen.h"
#include "framework/OutOfMemory.h"

#include "framework/ui/QtNotifyTarget.h"
#include "framework/ui/WndHelpers.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

namespace {

// The frame's idle time: user input and the windows' messages (workers,
// playback ticks) leave command states that may have changed. A key comes
// to the shortcuts before the idle time: their entries' states are brought
// up to date when the key is asked for as a shortcut override, at its
// first stop; a disabled entry would drop its key.
class CommandUiIdle : public QObject {
 public:
  explicit CommandUiIdle(CRahmen* frame) : QObject(frame), m_frame(frame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<const QKeyEvent*>(e);
      if ((key != m_lastOverride || key->timestamp() != m_lastOverrideTime) && watched->isWidgetType() &&
          static_cast<QWidget*>(watched)->window() == m_frame) {
        m_lastOverride = key;
        m_lastOverrideTime = key->timestamp();
        m_frame->refreshCommandUi();
      }
      return false;
    }
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // The next override is another key's, wherever its event lies.
        m_lastOverride = nullptr;
        m_frame->requestCommandUiUpdate();
        break;
      case QEvent::MouseButtonRelease:
      case QEvent::Wheel:
        m_frame->requestCommandUiUpdate();
        break;
      default:
        // A playback tick comes many times a second: its states follow at a
        // slower pace.
        if (e->type() >= QEvent::User && qobject_cast<QtNotifyTarget*>(watched))
          m_frame->requestCommandUiUpdate(100);
        break;
    }
    return false;
  }

 private:
  CRahmen* m_frame;
  const QKeyEvent* m_lastOverride = nullptr;
  quint64 m_lastOverrideTime = 0;
};

// An entry or submenu the user can see and choose.
bool hasEntries(const QMenu* menu) {
  for (const QAction* a : menu->actions()) {
    if (!a->isVisible() || a->isSeparator()) continue;
    if (!a->menu() || hasEntries(a->menu())) return true;
  }
  return false;
}

void hideEmptySubmenus(QMenu* menu) {
  for (QAction* a : menu->actions())
    if (QMenu* sub = a->menu()) {
      hideEmptySubmenus(sub);
      a->setVisible(hasEntries(sub));
    }
}

std::vector<QMdiSubWindow*> shownWindows(QMdiArea* area, bool minimised) {
  std::vector<QMdiSubWindow*> out;
  for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
    if (!w->isHidden() && w->isMinimized() == minimised) out.push_back(w);
  return out;
}

}  // namespace

void CRahmen::buildWindowMenu() {
  m_commandUiTimer.setSingleShot(true);
  connect(&m_commandUiTimer, &QTimer::timeout, this, [this] { refreshCommandUi(); });
  m_idleFilter = new CommandUiIdle(this);
  qApp->installEventFilter(m_idleFilter);
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] { requestCommandUiUpdate(); });

  auto add = [this](int id, const char* text, void (CRahmen::*handler)()) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString("cmd%1").arg(id));
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, handler] { runCommandGuarded([&] { (this->*handler)(); }); });
    m_windowMenu->addAction(a);
    return a;
  };
  add(57650, "Ü&berlappend", &CRahmen::OnWindowCascade);
  add(57651, "&Untereinander", &CRahmen::OnWindowTileHorz);
  add(57652, "&Nebeneinander", &CRahmen::OnWindowTileVert);
  add(57649, "&Symbole anordnen", &CRahmen::OnWindowArrange);
  connect(m_windowMenu, &QMenu::aboutToShow, this, [this] { updateWindowList(); });

  // The next and the previous window, also from inside a window that has
  // the keyboard focus.
  auto* next = new QAction(this);
  next->setObjectName("windowNext");
  next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
  connect(next, &QAction::triggered, m_mdiArea, &QMdiArea::activateNextSubWindow);
  addAction(next);
  auto* previous = new QAction(this);
  previous->setObjectName("windowPrevious");
  previous->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
  connect(previous, &QAction::triggered, m_mdiArea, &QMdiArea::activatePreviousSubWindow);
  addAction(previous);
  // The frame's own commands change states too.
  for (QAction* a : findChildren<QAction*>())
    connect(a, &QAction::triggered, this, [this] { requestCommandUiUpdate(); });
}

void CRahmen::requestCommandUiUpdate(int delayMs) {
  if (m_shutDown) return;
  if (m_commandUiTimer.isActive() && m_commandUiTimer.remainingTime() <= delayMs) return;
  m_commandUiTimer.start(delayMs);
}

void CRahmen::addCommandUpdater(QObject* owner, std::function<void()> update) {
  m_commandUpdaters.emplace_back(owner, std::move(update));
}

void CRahmen::refreshCommandUi() {
  if (m_shutDown) return;
  m_commandUiTimer.stop();
  // A dialog's own work may be half done: its end brings the next round.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    QPointer<CRahmen> self(this);
    callAfterModal(modal, [self] {
      if (self) self->requestCommandUiUpdate();
    }, "refreshAfterModal");
    return;
  }
  updateCommandUi();
  std::erase_if(m_commandUpdaters, [](const auto& u) { return !u.first; });
  const auto updaters = m_commandUpdaters;
  for (const auto& [owner, update] : updaters)
    if (owner) update();
  updateWindowList();
  hideEmptyMenus();
}

void CRahmen::hideEmptyMenus() {
  // Each window shows its own menus: those that hold none of its entries go.
  for (QAction* a : menuBar()->actions())
    if (QMenu* m = a->menu()) {
      hideEmptySubmenus(m);
      a->setVisible(hasEntries(m));
    }
}

void CRahmen::updateWindowList() {
  const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
  QMdiSubWindow* active = m_mdiArea->activeSubWindow();
  // The entries are made anew only when the list has changed.
  QStringList key;
  for (QMdiSubWindow* w : windows)
    key << QString("%1 %2 %3").arg(quintptr(w)).arg(w == active).arg(w->windowTitle());
  if (key == m_windowListKey) return;
  m_windowListKey = key;
  for (QAction* a : m_windowMenu->actions())
    if (a->objectName().startsWith("windowEntry") || a->objectName() == "windowSeparator") {
      m_windowMenu->removeAction(a);
      a->deleteLater();
    }
  for (int id : {57650, 57651, 57652, 57649})
    if (QAction* a = commandAction(id)) a->setEnabled(!windows.isEmpty());
  if (windows.isEmpty()) return;
  m_windowMenu->addSeparator()->setObjectName("windowSeparator");
  int n = 0;
  for (QMdiSubWindow* w : windows) {
    ++n;
    QString title = w->windowTitle();
    title.replace('&', "&&");
    auto* a = new QAction(n <= 9 ? QString("&%1 %2").arg(n).arg(title) : QString("%1 %2").arg(n).arg(title), this);
    a->setObjectName(QString("windowEntry%1").arg(n));
    a->setCheckable(true);
    a->setChecked(w == active);
    QPointer<QMdiSubWindow> guarded(w);
    connect(a, &QAction::triggered, this, [this, guarded] {
      if (!guarded) return;
      if (guarded->isMinimized()) guarded->showNormal();
      m_mdiArea->setActiveSubWindow(guarded);
      guarded->widget() ? guarded->widget()->setFocus() : guarded->setFocus();
      requestCommandUiUpdate();
    });
    m_windowMenu->addAction(a);
  }
}

void CRahmen::OnWindowCascade() {
  for (QMdiSubWindow* w : shownWindows(m_mdiArea, false))
    if (w->isMaximized()) w->showNormal();
  m_mdiArea->cascadeSubWindows();
}

// The shown windows in equal strips, one above the other or side by side.
static void tileWindows(QMdiArea* area, bool sideBySide) {
  const std::vector<QMdiSubWindow*> windows = shownWindows(area, false);
  const QRect room = area->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  const int length = sideBySide ? room.width() : room.height();
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = windows[static_cast<size_t>(i)];
    if (w->isMaximized()) w->showNormal();
    const int from = length * i / n, to = length * (i + 1) / n;
    if (sideBySide)
      w->setGeometry(from, 0, to - from, room.height());
    else
      w->setGeometry(0, from, room.width(), to - from);
  }
}

void CRahmen::OnWindowTileHorz() { tileWindows(m_mdiArea, false); }

void CRahmen::OnWindowTileVert() { tileWindows(m_mdiArea, true); }

void CRahmen::OnWindowArrange() {
  const QRect room = m_mdiArea->viewport()->rect();
  int x = 0, top = -1;
  for (QMdiSubWindow* w : shownWindows(m_mdiArea, true)) {
    const QSize s = w->size();
    if (top < 0) top = room.bottom() + 1 - s.height();
    if (x > 0 && x + s.width() > room.width()) {
      x = 0;
      top -= s.height();
    }
    w->move(x, top);
    x += s.width();
  }
}
