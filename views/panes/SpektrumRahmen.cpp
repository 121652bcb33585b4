/*
 * Builds the window of a spectrum project from nested splitters and keeps the side panes' pixel
 * sizes while the spectrum view absorbs a resize. Pane commands, window records and resizes all
 * end in splitter sizes, which are read back into the panes' own size fields; a size of 0 means
 * hidden. An event filter on the surrounding window offers keys to the view before shortcuts are
 * tried and asks about unsaved changes on closing. The factory at the end first makes the main
 * window's command registry, then the frame in its sub-window, and then moves the filter to that
 * sub-window.
 */
#include "views/panes/SpektrumRahmen.h"

#include "app/Rahmen.h"
#include "documents/SpektrumDok.h"
#include "platform/MessageService.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumSkala.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/AssistViewServices.h"
#include "views/spectrum/SpectrumDialogHooks.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <QStyle>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

// ---- CSpektrumSplitter ----

class CSpektrumSplitterHandle : public QSplitterHandle {
 public:
  CSpektrumSplitterHandle(Qt::Orientation o, CSpektrumSplitter* parent)
      : QSplitterHandle(o, parent), m_splitter(parent) {}

 protected:
  // The sizes are noted before the base class handles the press, so each later move is worked out
  // from the start of the drag and not from the step before.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) m_splitter->m_dragStart = m_splitter->sizes();
    QSplitterHandle::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The base class goes first because without opaque resizing it moves the bar only now, and
    // that move still needs the start sizes.
    QSplitterHandle::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) m_splitter->m_dragStart.clear();
  }

 private:
  CSpektrumSplitter* m_splitter;
};

CSpektrumSplitter::CSpektrumSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
  // splitterMoved comes from moving a handle and not from setSizes, so the correction in
  // TrackRowSize does not call itself.
  connect(this, &QSplitter::splitterMoved, this, [this](int, int index) {
    // Handle 1 lies under row 0.
    if (index == 1) TrackRowSize(sizes().value(0), 0);
  });
}

QSplitterHandle* CSpektrumSplitter::createHandle() {
  return new CSpektrumSplitterHandle(orientation(), this);
}

// The notation row gives or takes what the top row gains or loses; the bottom row shrinks only
// once the notation is used up. From {300, 100, 80}, y = 340 gives {340, 60, 80}, and y = 420
// gives {420, 0, 60}. Without a recorded drag the present sizes are the start.
void CSpektrumSplitter::TrackRowSize(int y, int row) {
  if (row != 0 || count() < 3) return;
  const QList<int> start = m_dragStart.size() == 3 ? m_dragStart : sizes();
  const int total = start[0] + start[1] + start[2];
  y = std::clamp(y, 0, total);
  const int delta = y - start[0];
  const int noten = std::max(0, start[1] - delta);
  const int klav = std::max(0, total - y - noten);
  setSizes({y, noten, klav});
}

// ---- CSpektrumRahmen ----

CSpektrumRahmen::CSpektrumRahmen(CDocument* doc, QWidget* parent) : QWidget(parent) {
  // Shift+F1 on the view and what the panes leave: the spectrum window.
  setProperty("helpContext", 0x20000 + 103);
  // A QSplitter numbers its children in the order they are made, and the rest of the class relies
  // on those positions: the control and scale panes are 0 and 1 in the top splitter, equal to
  // their pane indices, and the view is 2.
  m_outer = new QSplitter(Qt::Horizontal, this);
  m_rows = new CSpektrumSplitter(m_outer);
  m_rows->m_pFrame = this;
  m_top = new QSplitter(Qt::Horizontal, m_rows);
  m_regelung = new CSpektrumRegelung(m_top);
  m_skala = new CSpektrumSkala(m_top);
  m_ansicht = new CSpektrumAnsicht(m_top);
  m_noten = new CSpektrumNoten(m_rows);
  m_klav = new CSpektrumKlav(m_rows);
  m_amplDiagr = new CSpektrumAmplDiagr(m_outer);
  m_outer->setObjectName(QStringLiteral("outerSplitter"));
  m_rows->setObjectName(QStringLiteral("rowSplitter"));
  m_top->setObjectName(QStringLiteral("topSplitter"));

  // Only the part with the spectrum view stretches.
  m_outer->setStretchFactor(0, 1);
  m_outer->setStretchFactor(1, 0);
  m_rows->setStretchFactor(0, 1);
  m_rows->setStretchFactor(1, 0);
  m_rows->setStretchFactor(2, 0);
  m_top->setStretchFactor(0, 0);
  m_top->setStretchFactor(1, 0);
  m_top->setStretchFactor(2, 1);
  // The side panes must be able to shrink to 0, which is how hiding works here; the spectrum view
  // is exempt so that it cannot be dragged shut.
  for (QSplitter* s : {m_outer, static_cast<QSplitter*>(m_rows), m_top}) s->setChildrenCollapsible(true);
  m_top->setCollapsible(2, false);

  m_amplDiagr->createSwitchStrip(m_ansicht, 1);
  m_klav->createSwitchStrip(m_ansicht, 2);
  // Without a document the view stays unattached until initialUpdate brings one.
  if (doc) doc->AddView(m_ansicht);
  setFocusProxy(m_ansicht);

  // The keys stand in the order of the pane indices and of paneCommands, so one index picks key,
  // command and pane: 2 is F7, 40022 and the right pane.
  static const char* const paneKeys[] = {"F4", "Shift+F4", "F7", "F5", "F6"};
  for (int i = 0; i < 5; ++i) {
    auto* a = new QAction(this);
    // dropOwnShortcuts recognizes the frame's own actions by this number.
    a->setData(paneCommands[size_t(i)]);
    a->setShortcut(QKeySequence(QString::fromLatin1(paneKeys[i])));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, [this, i] { showPane(i, !isPaneShown(i)); });
    addAction(a);
  }
  auto* strips = new QAction(this);
  strips->setData(CSpektrumAnsicht::ID_VIEW_SWITCH_STRIPS);
  strips->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
  strips->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(strips, &QAction::triggered, m_ansicht, &CSpektrumAnsicht::OnShowSwitchStrips);
  addAction(strips);

  // The frame watches itself until createSpektrumFrame hands it the sub-window.
  watchKeysOf(this);
  m_bSplittersCreated = true;
}

// The work stops here, while the panes still exist; Qt deletes them as children only after this
// body has run.
CSpektrumRahmen::~CSpektrumRahmen() {
  stopAllWork();
  if (m_window && m_window != this) m_window->removeEventFilter(this);
}

void CSpektrumRahmen::stopAllWork() {
  m_ansicht->stopViewWork();
  m_amplDiagr->stopTonInfoWork();
  // A sounding key is let go through the devices while they are there.
  for (CPaneKeyboardSound* keyboard : {&m_skala->keyboardSound(), &m_amplDiagr->keyboardSound(), &m_klav->keyboardSound()})
    keyboard->stop();
}

// Moves the event filter from the old window to the new one, so only one window is watched at a
// time. Null means the frame itself.
void CSpektrumRahmen::watchKeysOf(QWidget* window) {
  if (m_window) m_window->removeEventFilter(this);
  m_window = window ? window : this;
  m_window->installEventFilter(this);
  m_repeats.watchWindow(m_window);
}

void CSpektrumRahmen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool keep = m_bSplittersCreated && m_defaultsApplied;
  // The sizes are read before the splitters get their new geometry, because that layout may change
  // them; afterwards they are put back, which leaves the difference to the spectrum view.
  const int right = paneSize(paneAmplDiagr), noten = paneSize(paneNoten), klav = paneSize(paneKlav);
  m_outer->setGeometry(rect());
  // A frame without an area keeps its defaults for later, as they could not be shared out sensibly
  // now.
  if (width() <= 0 || height() <= 0) return;
  if (!m_defaultsApplied) {
    applyDefaultSizes();
    return;
  }
  if (keep) {
    setRightPaneWidth(right);
    setBottomRowHeights(noten, klav);
  }
}

// Runs once, at the first resize with a real area. What remains after the fixed panes and the
// handles goes to the part with the view: with a width of 1200, a right pane of 250 and handles of
// 5, the left part gets 945.
void CSpektrumRahmen::applyDefaultSizes() {
  m_defaultsApplied = true;
  const int h = m_outer->handleWidth();
  const int W = width(), H = height();
  const int right = CSpektrumAmplDiagr::GetDefaultWidth();
  m_outer->setSizes({std::max(0, W - right - h), right});
  const int noten = CSpektrumNoten::getHeightForStaves(2);
  const int klav = CSpektrumKlav::GetDefaultHeight();
  m_rows->setSizes({std::max(0, H - noten - klav - 2 * h), noten, klav});
  // The top row is shared out from the width the outer splitter really granted, not from the one
  // asked for.
  const int left = m_outer->sizes().value(0);
  const int regelung = CSpektrumRegelung::GetDefaultWidth();
  const int skala = CSpektrumSkala::GetDefaultWidth();
  m_top->setSizes({regelung, skala, std::max(0, left - regelung - skala - 2 * h)});
  m_regelung->m_nPaneSize = m_regelung->m_nHiddenSize = regelung;
}

// Answers from the pane's stored size, not from the splitter, so whoever changes a splitter by
// code must update that field too.
int CSpektrumRahmen::paneSize(int pane) const {
  switch (pane) {
    case paneRegelung: return m_regelung->m_nPaneSize;
    case paneSkala: return m_skala->m_nPaneSize;
    case paneAmplDiagr: return m_amplDiagr->m_nPaneSize;
    case paneNoten: return m_noten->m_nPaneSize;
    case paneKlav: return m_klav->m_nPaneSize;
  }
  return 0;
}

// Returns a reference so that callers can store through it. An index outside 0 to 4 ends at the
// bottom pane, so callers must check the range first.
int& CSpektrumRahmen::hiddenSize(int pane) {
  switch (pane) {
    case paneRegelung: return m_regelung->m_nHiddenSize;
    case paneSkala: return m_skala->m_nHiddenSize;
    case paneAmplDiagr: return m_amplDiagr->m_nHiddenSize;
    case paneNoten: return m_noten->m_nHiddenSize;
    default: return m_klav->m_nHiddenSize;
  }
}

// The left part pays for the change: {945, 250} with cx = 300 becomes {895, 300}, and with cx = 0
// it becomes {1195, 0}. The width is then read back, as the splitter may grant another one, for
// instance because of a minimum size.
void CSpektrumRahmen::setRightPaneWidth(int cx) {
  cx = std::max(0, cx);
  QList<int> sizes = m_outer->sizes();
  const int current = sizes.value(1);
  if (current == cx || sizes.size() < 2) return;
  sizes[0] = std::max(0, sizes[0] + current - cx);
  sizes[1] = cx;
  m_outer->setSizes(sizes);
  m_amplDiagr->m_nPaneSize = m_outer->sizes().value(1);
}

// Both heights change in one step at the top row's expense: {500, 150, 100} with a notation height
// of 0 and a bottom height of 100 becomes {650, 0, 100}. The granted heights are read back into
// the panes.
void CSpektrumRahmen::setBottomRowHeights(int cyNoten, int cyKlav) {
  cyNoten = std::max(0, cyNoten);
  cyKlav = std::max(0, cyKlav);
  QList<int> sizes = m_rows->sizes();
  if (sizes.size() < 3) return;
  const int d1 = sizes[1] - cyNoten, d2 = sizes[2] - cyKlav;
  if (d1 == 0 && d2 == 0) return;
  sizes[0] = std::max(0, sizes[0] + d1 + d2);
  sizes[1] = cyNoten;
  sizes[2] = cyKlav;
  m_rows->setSizes(sizes);
  const QList<int> now = m_rows->sizes();
  m_noten->m_nPaneSize = now.value(1);
  m_klav->m_nPaneSize = now.value(2);
}

bool CSpektrumRahmen::isPaneShown(int pane) const { return paneSize(pane) > 0; }

// Hiding stores the present size as the one to return to, and showing takes it from there. A call
// that would change nothing returns at once; otherwise hiding twice would overwrite the stored
// size with 0.
void CSpektrumRahmen::showPane(int pane, bool show) {
  if (pane < 0 || pane > 4 || show == isPaneShown(pane)) return;
  int size = 0;
  if (show) {
    size = hiddenSize(pane);
  } else {
    hiddenSize(pane) = paneSize(pane);
  }
  switch (pane) {
    case paneRegelung:
    case paneSkala: {
      // The pane index serves as the splitter position here, and the view at position 2 balances
      // the change: hiding pane 0 in {80, 60, 805} gives {0, 60, 885}.
      QList<int> sizes = m_top->sizes();
      const int current = sizes.value(pane);
      sizes[pane] = size;
      sizes[2] = std::max(0, sizes[2] + current - size);
      m_top->setSizes(sizes);
      const int now = m_top->sizes().value(pane);
      if (pane == paneRegelung) m_regelung->m_nPaneSize = now;
      else m_skala->m_nPaneSize = now;
      // A pane squeezed to 0 is not hidden in Qt's sense, so a field in it would keep the focus
      // and go on receiving keys out of sight.
      if (pane == paneRegelung && !show && m_regelung->isAncestorOf(QApplication::focusWidget()))
        m_ansicht->setFocus();
      break;
    }
    case paneAmplDiagr: setRightPaneWidth(size); break;
    // The other row's present height is passed along so that it stays as it is.
    case paneNoten: setBottomRowHeights(size, paneSize(paneKlav)); break;
    case paneKlav: setBottomRowHeights(paneSize(paneNoten), size); break;
  }
}

// ---- Commands ----

namespace {
// The position in paneCommands is the pane index, so 40023 gives 3, the notation; -1 marks a
// command that belongs to no pane.
int paneOfCommand(int id) {
  for (size_t i = 0; i < CSpektrumRahmen::paneCommands.size(); ++i)
    if (CSpektrumRahmen::paneCommands[i] == id) return static_cast<int>(i);
  return -1;
}
}  // namespace

bool CSpektrumRahmen::hasCommand(int id) const { return paneOfCommand(id) >= 0; }

void CSpektrumRahmen::dropOwnShortcuts() {
  // actions() returns a copy of the list, so removing entries inside the loop does not disturb it.
  for (QAction* a : actions()) {
    const int id = a->data().toInt();
    if (id == CSpektrumAnsicht::ID_VIEW_SWITCH_STRIPS || paneOfCommand(id) >= 0) {
      removeAction(a);
      a->deleteLater();
    }
  }
}

// The pane commands are toggles; false tells the caller that the command is not the frame's.
bool CSpektrumRahmen::onCommand(int id) {
  const int pane = paneOfCommand(id);
  if (pane < 0) return false;
  showPane(pane, !isPaneShown(pane));
  return true;
}

bool CSpektrumRahmen::onUpdateCommand(int id, CCmdUI& ui) {
  const int pane = paneOfCommand(id);
  if (pane < 0) return false;
  ui.checked = isPaneShown(pane);
  return true;
}

// ---- Keys ----

bool CSpektrumRahmen::keyToView(QKeyEvent* e, bool down) {
  // The flag alone misses most repeats under X (see CKeyRepeatWatch).
  bool repeat = false;
  // The watch is told before any of the returns below, so it also learns of keys that the view is
  // not offered.
  if (down) repeat = m_repeats.press(*e);
  else m_repeats.release(*e);
  // Ctrl+Tab belongs to the main window, which switches its windows with it.
  if (isWindowSwitchKey(*e)) return false;
  const int vk = virtualKeyOf(*e);
  if (vk == 0) return false;
  // A field of the tone properties panel keeps its keys (Enter applies it);
  // Esc stays the window's, which stops playback wherever the focus is.
  if (CSpektrumAmplDiagr* p = getAmplDiagr(); p && p->tonInfoHasEditFocus() && e->key() != Qt::Key_Escape)
    return false;
  // A release is never passed on as a repeat.
  return m_ansicht->handleKeyDown(down, down && repeat, vk, e->modifiers());
}

// Two objects can be watched: the window for good, and for a short time the widget with the focus,
// whose next press must be dropped. A key the view takes passes through here twice, first as
// ShortcutOverride, where the view acts on it, then as KeyPress, which is swallowed at the focus
// widget or at the window.
bool CSpektrumRahmen::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_swallowTarget && watched != m_window && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Only the remembered key is dropped, and only once; the filter on the widget goes with it.
    if (k->key() == m_swallowKey) {
      m_swallowTarget->removeEventFilter(this);
      m_swallowTarget = nullptr;
      m_swallowKey = 0;
      return true;
    }
  }
  if (watched != m_window) return QWidget::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::Close:
      // The filter has to ignore the event itself when the window stays, since returning true
      // keeps it from the window's own close handling.
      if (canCloseFrame()) return false;
      e->ignore();
      return true;
    case QEvent::ShortcutOverride: {
      // Comes before the shortcuts are tried; the press itself follows
      // only when no shortcut took the key.
      auto* k = static_cast<QKeyEvent*>(e);
      // Noted whether or not the view takes the key, so that a refused press reaching the window
      // later is not offered a second time.
      m_checkedKey = k->key();
      if (!keyToView(k, true)) return false;
      k->accept();
      QObject* target = QApplication::focusWidget();
      // An earlier target may still be watched if its press never arrived; its filter must go
      // before the new target replaces it.
      if (m_swallowTarget && m_swallowTarget != m_window) m_swallowTarget->removeEventFilter(this);
      m_swallowTarget = target;
      m_swallowKey = k->key();
      if (target && target != m_window) target->installEventFilter(this);
      return true;
    }
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      // Reached when the window itself is the target, or when the press came to it by another way
      // than the focus widget.
      if (m_swallowKey == k->key()) {
        m_swallowKey = 0;
        return true;
      }
      if (m_checkedKey == k->key()) {
        // The view had it at the shortcut check already.
        m_checkedKey = 0;
        return false;
      }
      // A press that had no shortcut check before it, such as one sent straight to the window,
      // gets its only offer here.
      return keyToView(k, true);
    }
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(e);
      // Some platforms send a release with each repeat of a held key; the view must see just the
      // final one, or a held key would look like many short ones.
      if (k->isAutoRepeat()) return false;
      m_checkedKey = 0;
      return keyToView(k, false);
    }
    default: return false;
  }
}

bool CSpektrumRahmen::canCloseFrame() {
  CDocument* doc = m_ansicht->CView::GetDocument();
  // While another view shows the document, closing this one loses nothing, so there is no
  // question.
  if (!doc || doc->getViews().size() > 1 || !doc->IsModified()) return true;
  const int r = AfxMessageBox(fmt::format("Änderungen in {} speichern?", doc->GetTitle()),
                              MB_YESNOCANCEL | MB_ICONWARNING);
  if (r == IDCANCEL) return false;
  // Any answer other than Yes and Cancel closes the window without saving.
  if (r != IDYES) return true;
  // The result of saving is the answer, so a failed save keeps the window open.
  if (auto* project = dynamic_cast<CSpektrumDok*>(doc)) return project->DoSave(project->GetPathName(), true);
  return doc->OnSaveDocument(doc->GetPathName());
}

// ---- CSpektrumFrameLayout ----

void CSpektrumRahmen::updateTitle() {
  if (const CDocument* doc = m_ansicht->CView::GetDocument())
    keyWindow()->setWindowTitle(QString::fromStdString(doc->GetTitle()));
}

// The constructor may have attached the view already, and the comparison avoids adding it twice.
// The window is shown before the view's first update, and the focus comes last.
void CSpektrumRahmen::initialUpdate(CDocument* doc, bool makeVisible) {
  if (doc && m_ansicht->CView::GetDocument() != doc) doc->AddView(m_ansicht);
  updateTitle();
  QWidget* w = keyWindow();
  if (makeVisible) w->show();
  m_ansicht->OnInitialUpdate(makeVisible);
  if (makeVisible) m_ansicht->setFocus();
}

namespace {
constexpr uint32_t SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3;
}  // namespace

void CSpektrumRahmen::setWindowPlacement(const WINDOWPLACEMENT& placement) {
  QWidget* w = keyWindow();
  const CRect& r = placement.rcNormalPosition;
  // An empty rectangle leaves the geometry alone. The normal geometry is set before maximizing or
  // minimizing, so that the window has it to return to.
  if (r.width() > 0 && r.height() > 0) w->setGeometry(r.left, r.top, r.width(), r.height());
  if (placement.showCmd == SW_SHOWMAXIMIZED) w->showMaximized();
  else if (placement.showCmd == SW_SHOWMINIMIZED) w->showMinimized();
  m_placement = placement;
  // Taken from the window after the change, because it may have settled on other values than
  // asked; fillWindowRecord compares against these.
  m_placedGeometry = w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  m_placedState = w->windowState();
  m_placed = true;
}

std::array<int32_t, 5> CSpektrumRahmen::paneRestoreSizes() const {
  std::array<int32_t, 5> sizes{};
  for (int i = 0; i < 5; ++i) {
    const int now = paneSize(i);
    // The cast is needed only because hiddenSize returns a writable reference; nothing is written
    // here.
    sizes[static_cast<size_t>(i)] = now > 0 ? now : const_cast<CSpektrumRahmen*>(this)->hiddenSize(i);
  }
  return sizes;
}

// Entries of 0 or less are skipped, so a pane keeps its earlier restore size instead of coming
// back with no size at all.
void CSpektrumRahmen::setPaneRestoreSizes(const std::array<int32_t, 5>& sizes) {
  for (int i = 0; i < 5; ++i)
    if (sizes[static_cast<size_t>(i)] > 0) hiddenSize(i) = sizes[static_cast<size_t>(i)];
}

void CSpektrumRahmen::fillWindowRecord(CSpektrumViewConf& record) const {
  const QWidget* w = keyWindow();
  const QRect normal = w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  // If neither normal geometry nor state has changed since the placement was applied, the original
  // record is written back instead of one rebuilt from Qt's values.
  if (m_placed && normal == m_placedGeometry && w->windowState() == m_placedState) {
    record.m_placement = m_placement;
  } else {
    WINDOWPLACEMENT wp;
    wp.showCmd = w->isMaximized() ? SW_SHOWMAXIMIZED : w->isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    wp.ptMinPosition = {-1, -1};
    wp.ptMaxPosition = {-1, -1};
    // The right edge is left plus width because QRect::right() is one less: left 100 and width 800
    // must give 900, not 899, or the window would shrink by a pixel with each save and restore.
    wp.rcNormalPosition = CRect(normal.left(), normal.top(), normal.left() + normal.width(),
                                normal.top() + normal.height());
    record.m_placement = wp;
  }
  // The splitters as the template applies them: the outer one's left
  // column, the rows' top and score rows, the top row's two side panes.
  const QList<int> outer = m_outer->sizes(), rows = m_rows->sizes(), top = m_top->sizes();
  record.m_splitterSizes = {outer.value(0), rows.value(0), rows.value(1), top.value(0), top.value(1)};
  record.m_amplDiagrColWidth = outer.value(1);
  record.m_lowerRowsHeight = rows.value(2);
  record.m_paneSizes = paneRestoreSizes();
}

// The same numbers index m_pendingSizes: 0 is the outer splitter, 1 the rows, 2 the top row.
QSplitter* CSpektrumRahmen::splitterAt(int index) const {
  switch (index) {
    case 0: return m_outer;
    case 1: return m_rows;
    case 2: return m_top;
  }
  return nullptr;
}

// Only collects a size; nothing moves until recalcSplitterLayout. The last column or row is
// refused because it is computed there, and the first call starts from the present sizes so that
// entries not set keep theirs.
void CSpektrumRahmen::setSplitterSize(int splitter, int index, int size) {
  QSplitter* s = splitterAt(splitter);
  if (!s || index < 0 || index >= s->count() - 1 || size < 0) return;
  QList<int>& pending = m_pendingSizes[size_t(splitter)];
  if (pending.isEmpty()) pending = s->sizes();
  pending[index] = size;
}

void CSpektrumRahmen::recalcSplitterLayout(int splitter) {
  QSplitter* s = splitterAt(splitter);
  if (!s) return;
  QList<int>& pending = m_pendingSizes[size_t(splitter)];
  if (pending.isEmpty()) return;
  // The last column or row takes the rest.
  const QList<int> now = s->sizes();
  // With present sizes {80, 60, 805} the total is 945; pending first entries of 100 and 0 leave
  // 845 for the last. If the fixed entries exceed the total, the last gets 0.
  int total = 0, fixed = 0;
  for (int v : now) total += v;
  for (int i = 0; i + 1 < pending.size(); ++i) fixed += pending[i];
  pending.back() = std::max(0, total - fixed);
  s->setSizes(pending);
  pending.clear();
  // All side panes are read back, not just those of this splitter, since a change to the outer one
  // also resizes what is nested in it.
  m_regelung->m_nPaneSize = m_top->sizes().value(0);
  m_skala->m_nPaneSize = m_top->sizes().value(1);
  m_amplDiagr->m_nPaneSize = m_outer->sizes().value(1);
  m_noten->m_nPaneSize = m_rows->sizes().value(1);
  m_klav->m_nPaneSize = m_rows->sizes().value(2);
}

void CSpektrumRahmen::setLowerRowsHeight(int height) {
  setBottomRowHeights(paneSize(paneNoten), height);
}

void CSpektrumRahmen::restoreWindowLayout(const CSpektrumViewConf& record) {
  m_ansicht->restoreWindowLayout(record);
}

// ---- Factory ----

namespace {

// A new window takes most of the room and cascades from the top left below
// the title bars of the windows already shown, starting over where the
// next step would leave the room.
void placeNewWindow(QMdiSubWindow* sub, const QMdiArea* area) {
  // In a room of 1000 by 700 the window gets 900 by 630. With a step of 28 the smaller remainder,
  // 70, allows 70 / 28 + 1 = 3 places, so with four windows shown the next one has offset (4 % 3)
  // * 28 = 28.
  const QSize room = area->viewport()->size();
  const QSize size(std::max(room.width() * 9 / 10, 800), std::max(room.height() * 9 / 10, 560));
  const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) + 4;
  int shown = 0;
  for (const QMdiSubWindow* w : area->subWindowList())
    if (w != sub && w->isVisible()) ++shown;
  // Three steps at least, so that the title bars stay apart even when the
  // windows are larger than the room.
  const int steps =
      std::max(3, std::min(room.width() - size.width(), room.height() - size.height()) / step + 1);
  const int offset = (shown % steps) * step;
  sub->setGeometry(QRect(QPoint(offset, offset), size));
}

// A window made while its area is hidden has neither room nor a place yet:
// it gets both once the area is shown and laid out.
class PlaceWhenShown : public QObject {
 public:
  // Being a child of the sub-window, the helper goes with it if that closes before the area is
  // ever shown.
  PlaceWhenShown(QMdiSubWindow* sub, QMdiArea* area) : QObject(sub), m_sub(sub), m_area(area) {
    area->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == m_area && (e->type() == QEvent::Show || e->type() == QEvent::Resize) && m_area->isVisible()) {
      // The filter goes first, so that further show or resize events cannot place the window
      // again.
      m_area->removeEventFilter(this);
      deleteLater();
      // The zero timer lets the area finish its layout before its size is read. The call is
      // dropped if the sub-window goes first, and it holds its own copies because the helper is
      // deleted meanwhile.
      QTimer::singleShot(0, m_sub, [sub = m_sub, area = m_area] {
        if (area) placeNewWindow(sub, area);
      });
    }
    return false;
  }

 private:
  QMdiSubWindow* m_sub;
  QPointer<QMdiArea> m_area;
};

}  // namespace

namespace {

// The main window's title with the active window's project, as the frame
// style that adds the document title does.
void followActiveTitle(QMdiArea* area) {
  QWidget* main = area->window();
  // Closing windows of a main window on its way out name nothing.
  if (!main->layout()) return;
  // Always built from the stored base title, never from the present one, or project names would
  // pile up: "Main" and "Take 1" give "Main - Take 1", and no active window gives "Main" again.
  const QString base = main->property("qsBaseTitle").toString();
  const QMdiSubWindow* sub = area->activeSubWindow();
  const QString project = sub ? sub->windowTitle() : QString();
  main->setWindowTitle(project.isEmpty() ? base : base + QStringLiteral(" - ") + project);
}

}  // namespace

namespace {

// The main window's commands after the view's and the frame's; the main
// frame's tone clipboard for the view's paste entry.
void installFrameServices(CSpectrumCommands& commands, QMainWindow* main) {
  // Null when the main window is of another class; the steps that need a CRahmen are then left
  // out.
  auto* rahmen = qobject_cast<CRahmen*>(main);
  QPointer<CRahmen> guarded(rahmen);
  commands.setApplicationTarget(std::make_unique<CMainFrameCommands>(main, &commands, [guarded] {
    if (guarded) guarded->updateCommandUi();
  }));
  installSpectrumDialogHooks();
  installAssistViewServices();
  if (rahmen && !rahmen->waveInstrumentsDialog) installWaveInstrumentsDialog(*rahmen);
  if (rahmen)
    spectrumViewHooks().toneClipboardFilled = [] {
      // The main frame is looked up at each call instead of being captured, so the hook can
      // outlive it and then answers false.
      CRahmen* frame = mainFrame();
      return frame && !frame->clipboards.tones.empty();
    };
}

}  // namespace

CSpectrumCommands* spectrumCommandsOf(QMdiArea* area) {
  auto* main = area ? qobject_cast<QMainWindow*>(area->window()) : nullptr;
  if (!main) return nullptr;
  if (auto* existing = area->viewport()->findChild<CSpectrumCommands*>(QStringLiteral("spectrumCommands"),
                                                                       Qt::FindDirectChildrenOnly))
    return existing;
  // A child of the area's client before any window: when the area goes, it
  // goes first, so no window's end reaches it.
  auto* commands = new CSpectrumCommands(main, area->viewport());
  // Found by its name later: one that fails half-way goes again, or every
  // later window would take it as made.
  std::unique_ptr<CSpectrumCommands> unfinished(commands);
  assembleSpectrumMenus(*commands);
  if (auto* rahmen = qobject_cast<CRahmen*>(main))
    for (int i = 0; i < 3; ++i) commands->carriedBy(CRahmen::clipboardCommand(1, i), rahmen->clipboardAction(i));
  installFrameServices(*commands, main);
  // The plain title must be stored before the first activation, since followActiveTitle changes
  // the window title from then on.
  main->setProperty("qsBaseTitle", main->windowTitle());
  QPointer<QMdiArea> guarded(area);
  // The targets are worked out when asked for, so they follow the active window. The view comes
  // before its frame; a sub-window with other content yields none.
  commands->setTargets([guarded]() -> std::vector<CCommandTarget*> {
    QMdiSubWindow* sub = guarded ? guarded->activeSubWindow() : nullptr;
    auto* frame = sub ? qobject_cast<CSpektrumRahmen*>(sub->widget()) : nullptr;
    if (!frame) return {};
    return {frame->getAnsicht(), frame};
  });
  commands->showWhile(area, [](QMdiSubWindow* sub) { return qobject_cast<CSpektrumRahmen*>(sub->widget()) != nullptr; });
  QObject::connect(area, &QMdiArea::subWindowActivated, commands, [area, commands](QMdiSubWindow* sub) {
    auto* frame = sub ? qobject_cast<CSpektrumRahmen*>(sub->widget()) : nullptr;
    // The main window names the active window, also when it is renamed
    // while active (a wave pool made of a project takes the project's
    // name after its window came).
    if (sub && !sub->property("qsTitleFollowed").toBool()) {
      // Activation happens again and again; the mark keeps it to one connection per sub-window.
      sub->setProperty("qsTitleFollowed", true);
      QObject::connect(sub, &QWidget::windowTitleChanged, commands, [area] { followActiveTitle(area); });
    }
    followActiveTitle(area);
    if (frame && frame->getAnsicht()) frame->getAnsicht()->OnActivateView();
  });
  followMainFrameStates(commands, main);
  // Everything is set up, so the guard lets go, and the area's viewport remains the owner as
  // parent.
  unfinished.release();
  return commands;
}

// The frame comes back placed but not shown; initialUpdate does that. The registry is asked for
// first because it must exist before the area's first window.
CSpektrumFrameLayout* createSpektrumFrame(CDocument* doc, QMdiArea* area) {
  if (!area) return nullptr;
  CSpectrumCommands* commands = spectrumCommandsOf(area);
  auto* frame = new CSpektrumRahmen(doc);
  QMdiSubWindow* sub = area->addSubWindow(frame);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  if (doc) sub->setWindowTitle(QString::fromStdString(doc->GetTitle()));
  placeNewWindow(sub, area);
  if (!area->isVisible()) new PlaceWhenShown(sub, area);
  // Close events go to the sub-window and not to the frame inside, so without this the question
  // about unsaved changes would never come.
  frame->watchKeysOf(sub);
  // Without a registry no menu carries the pane keys, so the frame keeps its own.
  if (commands) frame->dropOwnShortcuts();
  return frame;
}
