/*
 * Helpers for widgets, menus and toolbars that offer window-style operations on top of Qt. They
 * cover geometry and screen placement, scroll limits, deferred calls after a modal window, a timed
 * wait that keeps handling events, and menu and toolbar upkeep. Menu and toolbar commands are
 * identified by the id in the action's data, which appendMenuItem() sets and the lookup functions
 * compare.
 */
#include "framework/ui/WndHelpers.h"

#include "framework/StopWatch.h"
#include "framework/ui/BaseDialog.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Lives as a child of the modal widget and queues its call once, when that widget hides or is
// destroyed, whichever comes first.
class AfterModal : public QObject {
 public:
  AfterModal(QWidget* modal, std::function<void()> then, const char* name)
      : QObject(modal), m_then(std::move(then)) {
    if (name) setObjectName(QString::fromLatin1(name));
    modal->installEventFilter(this);
  }
  // Covers a widget destroyed without a hide; after a hide the call is already spent and fire()
  // does nothing.
  ~AfterModal() override { fire(); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) {
      fire();
      deleteLater();
    }
    return false;
  }

 private:
  void fire() {
    if (!m_then) return;
    // Spent: a later call of the same name waits anew.
    setObjectName(QString());
    // Queued, so the call runs from the event loop and not inside the hide handler. The context is
    // the application, so the call outlives the modal widget. The exchange empties m_then, which
    // keeps it from running twice.
    QTimer::singleShot(0, qApp, std::exchange(m_then, {}));
  }
  std::function<void()> m_then;
};
}  // namespace

bool callAfterModal(QWidget* modal, std::function<void()> then, const char* name) {
  // While a call of this name is pending on the widget, the new one is dropped and false returned.
  if (name && modal->findChild<QObject*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)) return false;
  new AfterModal(modal, std::move(then), name);
  return true;
}

void getClientSize(QWidget* w, int* width, int* height) {
  QSize s = w->size();
  // A scroll area's client size is its viewport, without scroll bars and frame.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) s = area->viewport()->size();
  if (width) *width = s.width();
  if (height) *height = s.height();
}

void getWindowRectInParent(QWidget* w, CRect* r) {
  // The right and bottom edges are exclusive: left 10 and width 100 give 110, where QRect::right()
  // would give 109.
  const QRect g = w->frameGeometry();
  *r = CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

void moveWindowRect(QWidget* w, int x, int y, bool repaint) {
  w->move(x, y);
  if (repaint) w->update();
}

void showWindow(QWidget* w, bool show) { w->setVisible(show); }

// Chooses the work area that shares the most pixels with the frame, or the nearest centre on a
// tie, and moves the frame into it.
QPoint keepOnScreen(const QRect& frame, const std::vector<QRect>& workAreas) {
  const QRect* best = nullptr;
  // Below zero, so the first non-empty area is taken even when it shares nothing with the frame.
  qint64 bestArea = -1;
  qint64 bestDistance = 0;
  for (const QRect& area : workAreas) {
    if (area.isEmpty()) continue;
    const QRect common = area.intersected(frame);
    const qint64 shared = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    const QPoint d = area.center() - frame.center();
    const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    if (shared > bestArea || (shared == bestArea && distance < bestDistance)) {
      best = &area;
      bestArea = shared;
      bestDistance = distance;
    }
  }
  if (!best) return frame.topLeft();
  const QRect& a = *best;
  // In an area from 0 with width 1920, a frame at 1800 of width 400 moves to 1520. One 2000 wide
  // would get -80; the outer max keeps its left edge at 0.
  const int x = std::max(a.left(), std::min(frame.left(), a.left() + a.width() - frame.width()));
  const int y = std::max(a.top(), std::min(frame.top(), a.top() + a.height() - frame.height()));
  return {x, y};
}

QPoint keepOnScreen(const QRect& frame) {
  std::vector<QRect> areas;
  for (QScreen* s : QGuiApplication::screens()) areas.push_back(s->availableGeometry());
  return keepOnScreen(frame, areas);
}

// Asks for the widget's own state: a child that is not hidden itself counts as visible even while
// its parent is not shown.
bool hasVisibleStyle(QWidget* w) { return !w->isHidden(); }

namespace {
int scrollLimit(QWidget* w, Qt::Orientation o) {
  const QScrollBar* bar = qobject_cast<QScrollBar*>(w);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
    const Qt::ScrollBarPolicy policy =
        o == Qt::Horizontal ? area->horizontalScrollBarPolicy() : area->verticalScrollBarPolicy();
    if (policy == Qt::ScrollBarAlwaysOff) return 0;
    bar = o == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
  }
  // A missing, disabled or differently oriented bar counts as nothing to scroll.
  if (!bar || bar->orientation() != o || !bar->isEnabled()) return 0;
  return bar->maximum();
}

// Takes quit requests out of the queue while a wait pumps events.
class QuitCatcher : public QObject {
 public:
  explicit QuitCatcher(QEventLoop* loop) : m_loop(loop) {}
  bool caught = false;
  bool eventFilter(QObject* o, QEvent* e) override {
    // A filter on the application object sees the events of other objects too, hence the check of
    // the receiver.
    if (o == QCoreApplication::instance() && e->type() == QEvent::Quit) {
      caught = true;
      m_loop->quit();
      return true;
    }
    return false;
  }

 private:
  QEventLoop* m_loop;
};
}  // namespace

int getHorzScrollLimit(QWidget* w) { return scrollLimit(w, Qt::Horizontal); }
int getVertScrollLimit(QWidget* w) { return scrollLimit(w, Qt::Vertical); }

void addDlgItemToolTip(QWidget* dialog, int controlId, const QString& text) {
  if (QWidget* c = dialog->findChild<QWidget*>(ctlName(controlId))) c->setToolTip(text);
}

void waitPumpingMessages(double seconds) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  CStopWatch watch;
  watch.start();
  QEventLoop loop;
  QuitCatcher catcher(&loop);
  app->installEventFilter(&catcher);
  // Handles pending events once even for a wait of zero. A quit caught here cannot stop the loop,
  // which is not running yet, so the condition below tests caught.
  QCoreApplication::processEvents();
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  // Measures again after each round in case the timer fired early. Rounding up keeps a rest of 0.4
  // ms from becoming a timer of 0.
  for (double left = seconds - watch.getSeconds(); !catcher.caught && left > 0;
       left = seconds - watch.getSeconds()) {
    timer.start(static_cast<int>(std::ceil(left * 1000.0)));
    loop.exec();
    // A single-shot timer that fired is inactive, so an active one means something else ended the
    // loop.
    if (timer.isActive()) break;  // the application is ending its loops
  }
  app->removeEventFilter(&catcher);
  // The quit was only held back; it is posted again for the loops outside this wait.
  if (catcher.caught) QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
}

void removeSurplusSeparators(QMenu* menu) {
  for (QAction* a : menu->actions())
    if (a->menu()) removeSurplusSeparators(a->menu());
  QList<QAction*> items = menu->actions();
  for (int i = 0; i < items.size();) {
    // Of neighbouring separators the last stays, unless it ends the menu. The index stands still
    // after a removal, so the item that moved up is tested next.
    const bool surplus = items[i]->isSeparator() &&
                         (i == 0 || i == items.size() - 1 || items[i + 1]->isSeparator());
    if (surplus) {
      QAction* sep = items.takeAt(i);
      menu->removeAction(sep);
      // An action owned elsewhere is only taken out of this menu.
      if (sep->parent() == menu) delete sep;
    } else {
      ++i;
    }
  }
}

QAction* appendMenuItem(QMenu* menu, const QString& text, unsigned id, bool enabled, bool checked) {
  QAction* a = menu->addAction(text);
  a->setData(id);
  a->setEnabled(enabled);
  // An entry added unchecked is not checkable, so choosing it does not toggle a mark.
  a->setCheckable(checked);
  a->setChecked(checked);
  return a;
}

// Switches the entry that opens the submenu holding the command, not the command itself. Commands
// directly in the given menu are not considered, and the search ends at the first match.
bool enableSubmenuByCommand(QMenu* menu, unsigned commandId, bool enable) {
  for (QAction* item : menu->actions()) {
    QMenu* sub = item->menu();
    if (!sub) continue;
    for (QAction* a : sub->actions())
      if (!a->menu() && !a->isSeparator() && a->data().isValid() && a->data().toUInt() == commandId) {
        item->setEnabled(enable);
        return true;
      }
    if (enableSubmenuByCommand(sub, commandId, enable)) return true;
  }
  return false;
}

// Takes the bars out and docks them again in rows at the top, visible ones first. Hidden bars get
// a place as well and are hidden again at the end.
void dockBarsSideBySide(QMainWindow* frame, const std::vector<QToolBar*>& bars, bool groupFit,
                        int gap) {
  gap = std::max(gap, 0);
  std::vector<QToolBar*> order;
  std::vector<bool> wasHidden;
  for (QToolBar* b : bars)
    if (!b->isHidden()) order.push_back(b);
  const size_t visibleCount = order.size();
  for (QToolBar* b : bars)
    if (b->isHidden()) order.push_back(b);
  // Recorded before the loop below, which shows every bar.
  for (QToolBar* b : order) wasHidden.push_back(b->isHidden());

  std::vector<int> widths;
  for (QToolBar* b : order) {
    frame->removeToolBar(b);
    b->setOrientation(Qt::Horizontal);
    b->show();
    widths.push_back(b->sizeHint().width());
  }
  const int frameWidth = frame->width();
  std::vector<bool> placed(order.size(), false);
  int rowRight = -1;  // right edge of the bar placed last; -1 before the first
  for (size_t k = 0; k < order.size(); ++k) {
    std::vector<size_t> candidates;
    for (size_t i = 0; i < order.size(); ++i) {
      if (placed[i]) continue;
      if (k == 0) {
        candidates.push_back(i);
        break;
      }
      // Without groupFit the bars keep their order. With it, any unplaced bar of the same
      // visibility may fill the row, the first that fits being taken.
      if (!groupFit) {
        if (i == k) candidates.push_back(i);
        continue;
      }
      const bool visibleGroup = k < visibleCount;
      if ((i < visibleCount) == visibleGroup) candidates.push_back(i);
    }
    if (candidates.empty())
      for (size_t i = 0; i < order.size(); ++i)
        if (!placed[i]) {
          candidates.push_back(i);
          break;
        }
    size_t pick = candidates.front();
    bool fits = false;
    // In a frame 800 wide with rowRight 500 and gap 10, a bar of 300 needs 815 and does not fit;
    // one of 250 needs 765 and does, making rowRight 760. If none fits, the first candidate starts
    // a new row.
    if (rowRight >= 0)
      for (size_t c : candidates)
        if (rowRight + gap + widths[c] + 5 <= frameWidth) {
          pick = c;
          fits = true;
          break;
        }
    if (!fits && rowRight >= 0) frame->addToolBarBreak(Qt::TopToolBarArea);
    frame->addToolBar(Qt::TopToolBarArea, order[pick]);
    order[pick]->show();
    placed[pick] = true;
    rowRight = (fits ? rowRight + gap : 0) + widths[pick];
  }
  for (size_t i = 0; i < order.size(); ++i)
    if (wasHidden[i]) order[i]->hide();
}

QAction* findCommand(QWidget* w, unsigned id) {
  // Valid data is required because an action without data would read as id 0.
  for (QAction* a : w->actions())
    if (a->data().isValid() && a->data().toUInt() == id) return a;
  return nullptr;
}

// Gives the first action found under one of the ids the new id; later lookups must use that one.
// If it already has newId, the search still ends there.
void switchToolBarCommand(QToolBar* bar, const std::vector<unsigned>& ids, unsigned newId) {
  for (unsigned id : ids)
    if (QAction* a = findCommand(bar, id)) {
      if (id != newId) a->setData(newId);
      return;
    }
}

void getBitmapSize(const QImage& bitmap, int* width, int* height) {
  if (width) *width = bitmap.width();
  if (height) *height = bitmap.height();
}

// The caller owns the returned image, whose pixels are a deep copy; source must not be null.
QImage* copyBitmap(const QImage* source) { return new QImage(source->copy()); }
