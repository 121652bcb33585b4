#include "app/Anwendung.h"
#include "app/Rahmen.h"
#include "framework/OutOfMemory.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/DocHelpers.h"
#include "platform/Document.h"

#include <QAction>
#include <QChildEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <algorithm>

namespace {

// The documents' own save, which asks for a name when path is empty.
bool doSave(CDocument* doc, const std::string& path) {
  if (auto* project = dynamic_cast<CSpektrumDok*>(doc)) return project->DoSave(path, true);
  if (auto* pool = dynamic_cast<CWaveDok*>(doc)) return pool->DoSave(path, true);
  return doSaveDocument(doc, path, true, {});
}

QMdiSubWindow* subWindowOf(const CView* view) {
  for (auto* w = dynamic_cast<const QWidget*>(view); w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(const_cast<QWidget*>(w))) return sub;
  return nullptr;
}

// A document window's system menu holds its close keys (the keyboard
// scheme's: Ctrl+F4 and Ctrl+W, or under X11 only Ctrl+W). Ctrl+F4 is the
// frame's and Ctrl+W a command's, so the menu keeps only the text, as the
// system menu of such a window shows it.
void leaveCloseKeysToTheFrame(QMdiSubWindow* sub) {
  QMenu* menu = sub->systemMenu();
  if (!menu) return;
  const QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
  for (QAction* a : menu->actions()) {
    const QList<QKeySequence> keys = a->shortcuts();
    if (keys.isEmpty()) continue;
    const bool close = std::any_of(keys.begin(), keys.end(), [&](const QKeySequence& k) {
      return closeKeys.contains(k) || k == QKeySequence(Qt::CTRL | Qt::Key_F4);
    });
    a->setShortcuts({});
    if (close) a->setText(a->text().section('\t', 0, 0) + "\tStrg+F4");
  }
}

void leaveCloseKeysToTheFrame(QMdiArea* area) {
  for (QMdiSubWindow* sub : area->subWindowList()) leaveCloseKeysToTheFrame(sub);
}

// A window's keys go before it is shown: it may never become the active
// one. It is whole only when polished; when added it is still being made.
class NewWindowKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::ChildPolished)
      if (auto* sub = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(e)->child()))
        leaveCloseKeysToTheFrame(sub);
    return QObject::eventFilter(watched, e);
  }
};

}  // namespace

void CRahmen::buildFileCommands() {
  QMenu* file = m_menus[0];
  QAction* open = commandAction(57601);
  const QList<QAction*> entries = file->actions();
  const qsizetype at = entries.indexOf(open);
  QAction* before = at >= 0 && at + 1 < entries.size() ? entries[at + 1] : nullptr;
  auto add = [&](int id, const char* text, const char* keys, void (CRahmen::*handler)()) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString("cmd%1").arg(id));
    a->setData(id);
    if (keys) a->setShortcut(QKeySequence(QString::fromUtf8(keys)));
    connect(a, &QAction::triggered, this, [this, handler] { runCommandGuarded([&] { (this->*handler)(); }); });
    file->insertAction(before, a);
    return a;
  };
  add(57603, "&Speichern", "Ctrl+S", &CRahmen::OnFileSave);
  add(57604, "Speichern &unter...", nullptr, &CRahmen::OnFileSaveAs);

  // The shortcut of a document window's system menu, which has no menu here.
  auto* close = new QAction(this);
  close->setObjectName("closeActiveWindow");
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
  close->setShortcutContext(Qt::WindowShortcut);
  connect(close, &QAction::triggered, this, &CRahmen::OnCloseActiveWindow);
  addAction(close);

  m_mdiArea->viewport()->installEventFilter(new NewWindowKeys(this));
  // The toolbar buttons follow the active window, not only the menus.
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
    leaveCloseKeysToTheFrame(m_mdiArea);
    updateCommandUi();
  });
}

CDocument* CRahmen::activeMdiDocument() const {
  QMdiSubWindow* current = m_mdiArea ? m_mdiArea->currentSubWindow() : nullptr;
  if (!current || !AfxGetApp()) return nullptr;
  for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
    for (CDocument* d : t->getDocuments())
      for (CView* v : d->getViews())
        if (subWindowOf(v) == current) return d;
  return nullptr;
}

bool CRahmen::activateDocumentWindow(CDocument* doc) {
  if (!doc) return false;
  for (CView* v : doc->getViews()) {
    QMdiSubWindow* sub = subWindowOf(v);
    if (!sub) continue;
    if (sub->isMinimized()) sub->showNormal();
    else sub->show();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    return true;
  }
  return false;
}

void CRahmen::OnFileSave() {
  CDocument* doc = activeMdiDocument();
  if (!doc) return;
  const std::string path = doc->GetPathName();
  // A file the user may not write is saved under a new name, as one
  // without a name is.
  const QFileInfo info(QString::fromStdString(path));
  if (path.empty() || (info.exists() && !info.isWritable())) OnFileSaveAs();
  else doSave(doc, path);
}

void CRahmen::OnFileSaveAs() {
  CDocument* doc = activeMdiDocument();
  if (!doc || !doSave(doc, {})) return;
  // The new name joins the recent files, as one opened does.
  if (auto* app = dynamic_cast<CAnwendung*>(AfxGetApp())) {
    app->recentFiles().add(QString::fromStdString(doc->GetPathName()));
    app->recentFiles().save();
  }
}

void CRahmen::OnFileSaveUpdate(QAction* action) {
  if (action) action->setEnabled(activeMdiDocument() != nullptr);
}

void CRahmen::OnCloseActiveWindow() {
  leaveCloseKeysToTheFrame(m_mdiArea);
  if (QMdiSubWindow* current = m_mdiArea->currentSubWindow()) current->close();
}
