/*
 * Builds the window around a wave view and connects it to its document, its MDI sub-window and the
 * main window's menus. createWaveFrame() first makes sure the area has its command registry, then
 * wraps a new frame in a sub-window and has the frame watch it; initialUpdate() afterwards
 * attaches the document if needed and shows the window. From then on the event filter passes keys
 * to the view and decides on closing, which may ask to save. The registry exists once per area and
 * looks up the active wave frame whenever it needs a target, so the wave windows share one set of
 * menu entries. Placements travel as raw 44-byte records.
 */
#include "views/wave/WaveRahmen.h"

#include "app/Rahmen.h"
#include "documents/WaveDok.h"
#include "platform/MessageService.h"
#include "views/wave/WaveAnsicht.h"
#include "views/wave/WaveRegelung.h"

#include <fmt/format.h>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <cstring>

namespace {
// The show states as Windows numbers them, since they are written into the placement record.
constexpr uint32_t SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3;
}  // namespace

CWaveRahmen::CWaveRahmen(CDocument* doc, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("waveRahmen"));
  // F1 and Shift+F1 on the view: the wave window's page.
  setProperty("helpContext", 0x20000 + 102);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_splitter->setChildrenCollapsible(true);
  layout->addWidget(m_splitter);
  m_regelung = new CWaveRegelung(m_splitter);
  m_ansicht = new CWaveAnsicht(m_splitter);
  // Before the document is attached, so the pane already knows its view when the first updates
  // arrive.
  m_regelung->setAnsicht(m_ansicht);
  m_splitter->addWidget(m_regelung);
  m_splitter->addWidget(m_ansicht);
  // Extra width goes to the view; the control pane keeps its size when the window grows.
  m_splitter->setStretchFactor(0, 0);
  m_splitter->setStretchFactor(1, 1);
  m_splitter->setSizes({CWaveRegelung::defaultWidth, 600});
  // The pane never stays wider than its default.
  connect(m_regelung, &CWaveRegelung::tooWide, this, [this] {
    // tooWide comes out of the pane's resizeEvent, while the splitter is still laying out. The
    // zero timer puts the correction off until control is back in the event loop, and with this as
    // context it lapses if the frame is destroyed first.
    QTimer::singleShot(0, this, [this] { setControlPaneWidth(CWaveRegelung::defaultWidth); });
  });
  // Both are watched because events can be delivered to the scroll area itself or to its viewport.
  m_ansicht->installEventFilter(this);
  m_ansicht->viewport()->installEventFilter(this);
  if (doc) doc->AddView(m_ansicht);
}

CWaveRahmen::~CWaveRahmen() = default;

int CWaveRahmen::controlPaneWidth() const { return m_splitter->sizes().value(0); }

void CWaveRahmen::setControlPaneWidth(int w) {
  QList<int> sizes = m_splitter->sizes();
  if (sizes.size() < 2) return;
  const int total = sizes[0] + sizes[1];
  // The sum stays the same, so the view takes what the pane gives up: 100 and 600 with w = 61
  // become 61 and 639. A width beyond the sum is cut to it and leaves the view 0.
  sizes[0] = std::min(w, total);
  sizes[1] = total - sizes[0];
  m_splitter->setSizes(sizes);
}

void CWaveRahmen::watchKeysOf(QWidget* window) {
  // From here on keyWindow() means this window for title, visibility and placement. The pointer is
  // guarded: once the window is destroyed, keyWindow() falls back to the frame.
  m_window = window;
  if (window && window != this) window->installEventFilter(this);
}

bool CWaveRahmen::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_window && watched != this && e->type() == QEvent::Close) {
    // The question comes before the player is stopped, so a cancelled close leaves playback
    // running. Returning false lets the close event go on to the window; ignoring it and returning
    // true keeps the window open.
    if (canCloseFrame()) {
      m_ansicht->stopPlayer();
      return false;
    }
    e->ignore();
    return true;
  }
  if (watched == m_ansicht || watched == m_ansicht->viewport()) {
    // Ctrl+Tab belongs to the main window, which switches its windows with it.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
        isWindowSwitchKey(*static_cast<QKeyEvent*>(e)))
      return false;
    // Qt sends this event ahead of matching shortcuts. It is not consumed here; it merely serves
    // to refresh the states, because a command still disabled from an earlier update would not
    // react to its key.
    if (e->type() == QEvent::ShortcutOverride) {
      // The shortcuts are tried next: their commands' states as of now.
      if (auto* sub = qobject_cast<QMdiSubWindow*>(m_window.data()))
        if (CSpectrumCommands* commands = sub->mdiArea() ? waveCommandsOf(sub->mdiArea()) : nullptr)
          if (commands->entriesShown()) commands->updateUi();
    } else if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      // A key the view has handled ends here; the others continue on Qt's normal way.
      if (m_ansicht->onKeyDown(true, k->key(), k->modifiers())) return true;
    } else if (e->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (m_ansicht->onKeyDown(false, k->key(), k->modifiers())) return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void CWaveRahmen::updateTitle() {
  // The base class's GetDocument() is named explicitly because the view has its own, which returns
  // the wave document type.
  if (const CDocument* doc = m_ansicht->CView::GetDocument())
    keyWindow()->setWindowTitle(QString::fromStdString(doc->GetTitle()));
}

void CWaveRahmen::initialUpdate(CDocument* doc, bool makeVisible) {
  // The constructor may have attached the same document already; a second AddView() would register
  // the view twice.
  if (doc && m_ansicht->CView::GetDocument() != doc) doc->AddView(m_ansicht);
  updateTitle();
  if (makeVisible) keyWindow()->show();
  m_ansicht->OnInitialUpdate();
  if (makeVisible) m_ansicht->setFocus();
}

bool CWaveRahmen::canCloseFrame() {
  CDocument* doc = m_ansicht->CView::GetDocument();
  // With further views the document stays open after this window closes, so there is nothing to
  // ask yet.
  if (!doc || doc->getViews().size() > 1 || !doc->IsModified()) return true;
  const int r = AfxMessageBox(fmt::format("Änderungen in {} speichern?", doc->GetTitle()),
                              MB_YESNOCANCEL | MB_ICONWARNING);
  if (r == IDCANCEL) return false;
  if (r != IDYES) return true;
  // The result of saving decides: if it fails, false goes back to the event filter and the window
  // stays open with its changes.
  if (auto* pool = dynamic_cast<CWaveDok*>(doc)) return pool->DoSave(pool->GetPathName(), true);
  return doc->OnSaveDocument(doc->GetPathName());
}

void CWaveRahmen::fillPlacement(std::array<int32_t, 11>& out) const {
  const QWidget* w = keyWindow();
  const QRect normal = w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  WINDOWPLACEMENT wp;
  // If the normal geometry is still the one applyPlacement() left behind, the stored record is
  // returned, including fields that a widget cannot supply, such as the minimized and maximized
  // positions.
  if (m_placed && normal == m_placedGeometry) {
    wp = m_placement;
  } else {
    wp.showCmd = w->isMaximized() ? SW_SHOWMAXIMIZED : w->isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    wp.ptMinPosition = {-1, -1};
    wp.ptMaxPosition = {-1, -1};
    // The right and bottom edges of the record are exclusive, while QRect::right() is left + width
    // - 1. Left 10 and width 700 must give 710, not 709, hence the sums.
    wp.rcNormalPosition =
        CRect(normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height());
  }
  wp.length = 44;
  // 11 values of 4 bytes are the 44 bytes of length. The copy relies on both sizes agreeing, so a
  // changed structure stops the build here.
  static_assert(sizeof(wp) == sizeof(out));
  std::memcpy(out.data(), &wp, sizeof(wp));
}

void CWaveRahmen::applyPlacement(const std::array<int32_t, 11>& in) {
  WINDOWPLACEMENT wp;
  std::memcpy(static_cast<void*>(&wp), in.data(), sizeof(wp));
  QWidget* w = keyWindow();
  const CRect& r = wp.rcNormalPosition;
  // An empty, inverted or absurdly large rectangle is passed over and the window keeps its
  // geometry; the show state is applied regardless.
  if (r.width() > 0 && r.height() > 0 && r.width() < 100000 && r.height() < 100000)
    w->setGeometry(r.left, r.top, r.width(), r.height());
  if (wp.showCmd == SW_SHOWMAXIMIZED) w->showMaximized();
  else if (wp.showCmd == SW_SHOWMINIMIZED) w->showMinimized();
  m_placement = wp;
  // Read back from the window instead of taken from the record, since the window may have adjusted
  // the size. fillPlacement() compares against this value, so it must be taken after the show
  // calls.
  m_placedGeometry = w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  m_placed = true;
}

// ---- the wave windows in the main frame's client area ----

void assembleWaveMenus(CSpectrumCommands& c) {
  const QString edit = QStringLiteral("&Bearbeiten");
  const QString grid = QStringLiteral("&Ansicht/&Zeitraster");
  const QString play = QStringLiteral("&Vorspielen");
  c.add(57642, edit, QStringLiteral("Alles &markieren\tStrg+A"));
  c.add(40041, grid, QStringLiteral("&Aus"), true);
  c.add(40042, grid, QStringLiteral("10 Sek&unden"), true);
  c.add(40043, grid, QStringLiteral("1 Se&kunde"), true);
  c.add(40044, grid, QStringLiteral("0.1 S&ekunden"), true);
  c.add(40045, grid, QStringLiteral("0.01 &Sekunden"), true);
  c.add(40072, play, QStringLiteral("Ab &Anfang\tEingabe"));
  c.add(40073, play, QStringLiteral("Ab Play-&Cursor\tUmschalt+Eingabe"));
  c.add(40074, play, QStringLiteral("&Bereich (Loop)\tStrg+Eingabe"));
  c.add(40076, play, QStringLiteral("S&topp\tEsc"));
  c.add(40090, play, QStringLiteral("Mit&lesen\tStrg+Alt+U"), true);
  // Removed from the window's menu at start-up: commands without a place.
  c.add(40068, QString(), QStringLiteral("Au&fnehmen"));
  c.add(40069, QString(), QStringLiteral("Auf&nehmen: Bereich"));
  assembleWaveEditMenus(c);
}

namespace {
CWaveRahmen* activeWaveFrame(QMdiArea* area) {
  // Null without an area, without an active sub-window, or when the active one holds another kind
  // of window.
  QMdiSubWindow* sub = area ? area->activeSubWindow() : nullptr;
  return sub ? qobject_cast<CWaveRahmen*>(sub->widget()) : nullptr;
}
}  // namespace

CSpectrumCommands* waveCommandsOf(QMdiArea* area) {
  auto* main = area ? qobject_cast<QMainWindow*>(area->window()) : nullptr;
  if (!main) return nullptr;
  // The object name is what makes the registry unique per area: it is searched for here and set
  // right after creation below. Changing one without the other would create a new registry at each
  // call.
  if (auto* existing =
          area->viewport()->findChild<CSpectrumCommands*>(QStringLiteral("waveCommands"), Qt::FindDirectChildrenOnly))
    return existing;
  auto* commands = new CSpectrumCommands(main, area->viewport());
  commands->setObjectName(QStringLiteral("waveCommands"));
  assembleWaveMenus(*commands);
  if (auto* rahmen = qobject_cast<CRahmen*>(main))
    for (int i = 0; i < 3; ++i) commands->carriedBy(CRahmen::clipboardCommand(0, i), rahmen->clipboardAction(i));
  // The callback below may be called after the area is gone; the guarded pointer is then null and
  // the list of targets empty.
  QPointer<QMdiArea> guarded(area);
  commands->setTargets([guarded]() -> std::vector<CCommandTarget*> {
    CWaveRahmen* frame = activeWaveFrame(guarded);
    if (!frame) return {};
    return {frame->getAnsicht()};
  });
  commands->showWhile(area, [](QMdiSubWindow* sub) { return qobject_cast<CWaveRahmen*>(sub->widget()) != nullptr; });
  // With commands as the context object the connection ends together with the registry. sub is
  // null when no window is active any more.
  QObject::connect(area, &QMdiArea::subWindowActivated, commands, [](QMdiSubWindow* sub) {
    const bool wave = sub && qobject_cast<CWaveRahmen*>(sub->widget());
    CRahmen* f = mainFrame();
    if (!wave || !f) return;
    f->updateViewToolbarButtons(0);
    // An assistant window that asks for it closes when a window is activated.
    if (f->assistCtrl().getCloseOnActivate()) f->assistCtrl().closeWnd();
  });
  followMainFrameStates(commands, main);
  return commands;
}

CWaveRahmen* createWaveFrame(CDocument* doc, QMdiArea* area) {
  if (!area) return nullptr;
  // Before the sub-window is added, so the registry is already listening when the new window is
  // activated.
  waveCommandsOf(area);
  auto* frame = new CWaveRahmen(doc);
  QMdiSubWindow* sub = area->addSubWindow(frame);
  // Closing deletes the sub-window and with it the frame, its child. Callers must not keep the
  // returned pointer beyond that.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  if (doc) sub->setWindowTitle(QString::fromStdString(doc->GetTitle()));
  const QSize room = area->viewport()->size();
  // Nine tenths of the free area, but at least 700 by 400: an area of 1000 by 600 gives 900 by
  // 540, one of 600 by 400 gives 700 by 400.
  sub->resize(std::max(room.width() * 9 / 10, 700), std::max(room.height() * 9 / 10, 400));
  frame->watchKeysOf(sub);
  return frame;
}
