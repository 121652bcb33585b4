#include "app/Anwendung.h"
#include "app/AssistWnd.h"

#include "app/FrameHelpers.h"
#include "documents/DocServices.h"
#include "documents/WaveDok.h"
#include "framework/FileHelpers.h"
#include "framework/OutOfMemory.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// Context help picks the wave pool's topic while a wave pool is active.
bool activeDocumentIsWavePool() {
  if (!AfxGetApp()) return false;
  auto* app = dynamic_cast<CAnwendung*>(AfxGetApp());
  if (!app || !app->frame()) return false;
  auto* mdi = app->frame()->findChild<QMdiArea*>();
  QMdiSubWindow* active = mdi ? mdi->activeSubWindow() : nullptr;
  if (!active) return false;
  for (CDocument* d : app->waveTemplate()->getDocuments())
    for (CView* v : d->getViews())
      if (auto* w = dynamic_cast<QWidget*>(v); w && active->isAncestorOf(w)) return true;
  return false;
}
bool sameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}
}  // namespace

CDocument* CAnwendung::findOpenDocument(const std::string& path) const {
  for (CDocTemplate* t : getDocTemplates())
    for (CDocument* d : t->getDocuments())
      if (sameFile(d->GetPathName(), path)) return d;
  return nullptr;
}

void CAnwendung::installRecentFileMenu() {
  QMenu* file = m_frame->menu(0);
  QObject::connect(file, &QMenu::aboutToShow, m_frame.get(), [this, file] {
    for (QAction* a : file->actions())
      if (a->property("recentFile").isValid()) {
        file->removeAction(a);
        a->deleteLater();
      }
    // Before the separator that precedes "Beenden".
    QAction* before = nullptr;
    const QList<QAction*> actions = file->actions();
    for (int i = 0; i < actions.size(); ++i)
      if (actions[i]->objectName() == "cmd57665") before = i > 0 && actions[i - 1]->isSeparator()
                                                               ? actions[i - 1] : actions[i];
    const QStringList entries = m_recent.entries();
    if (!entries.isEmpty()) {
      auto* sep = new QAction(file);
      sep->setSeparator(true);
      sep->setProperty("recentFile", QString());
      file->insertAction(before, sep);
    }
    for (int i = 0; i < entries.size(); ++i) {
      auto* a = new QAction(CRecentFileList::menuText(i, entries[i]), file);
      a->setData(CRecentFileList::firstCommand + static_cast<unsigned>(i));
      a->setProperty("recentFile", entries[i]);
      file->insertAction(before, a);
      QObject::connect(a, &QAction::triggered, m_frame.get(), [this, path = entries[i]] {
        runCommandGuarded([&] {
          if (openDocumentFile(path.toStdString())) return;
          // A file that no longer opens leaves the list.
          m_recent.remove(static_cast<int>(m_recent.entries().indexOf(path)));
          m_recent.save();
        });
      });
    }
  });
}

CAnwendung::CAnwendung(CAppFolders folders)
    : CWinApp("quintor sonolab"), m_folders(std::move(folders)) {
  // A command that runs out of memory half-way leaves what it changed marked.
  setCommandWatch(&docCommandWatch());
}

CAnwendung::~CAnwendung() {
  setCommandWatch(nullptr);
  if (m_frame) m_frame->setHelpSystem(nullptr);
  m_help.reset();
  m_frame.reset();
}

bool CAnwendung::initInstance(const std::vector<std::string>& files) {
  // One program per user: a lock named after the instance mutex.
  std::error_code ec;
  fs::create_directories(m_folders.company(), ec);
  m_lock = std::make_unique<QLockFile>(
      QString::fromStdString(m_folders.company() + "/quintor-software qntSonolab.lock"));
  m_lock->setStaleLockTime(0);
  if (!m_lock->tryLock(0)) {
    AfxMessageBox("Das Programm ist bereits gestartet. Mehrmaliges Starten ist nicht möglich.",
                  MB_ICONERROR);
    m_lock.reset();
    return false;
  }
  m_recent.load();
  m_waveTemplate = AddDocTemplate(std::make_unique<CWaveDokTemplate>([this](CDocument* doc, bool visible) {
    return m_waveFrameFactory ? m_waveFrameFactory(doc, visible) : true;
  }));
  m_spectrumTemplate = AddDocTemplate(std::make_unique<CSpektrumDokTemplate>([this](CDocument* doc) {
    if (m_spectrumFrameFactory) return m_spectrumFrameFactory(doc);
    AfxMessageBox("Fehler: Spektrum-Projekte können in dieser Version noch nicht in einem Fenster "
                  "angezeigt werden.",
                  MB_ICONERROR);
    return static_cast<CSpektrumFrameLayout*>(nullptr);
  }));

  m_frame = std::make_unique<CRahmen>(m_folders);
  m_frame->create();
  QObject::connect(m_frame.get(), &CRahmen::fileOpenRequested, [this] { runCommandGuarded([this] { onFileOpen(); }); });
  m_help = std::make_unique<CHelpSystem>(m_folders.program, m_frame.get());
  m_help->wavePoolActive = [] { return activeDocumentIsWavePool(); };
  m_frame->setHelpSystem(m_help.get());
  m_help->assistantWindowRect = [this] {
    const QWidget* w = m_frame->assistCtrl().getWnd();
    return w && w->isVisible() ? w->frameGeometry() : QRect();
  };
  if (QMenu* help = m_frame->findChild<QMenu*>("menuHelp")) buildHelpMenu(m_frame.get(), help, *m_help);
  removeUnavailableMenuItems(m_frame.get());
  installRecentFileMenu();
  // The frame hid its menus that were empty when it was made, the help menu
  // among them; a first dialog is modal before any later update.
  m_frame->refreshCommandUi();

  const bool placed = m_frame->applyPlacement();
  if (placed) {
    m_frame->restoreToolbarState();
    if (m_frame->config().toolbarsAutoArrange) m_frame->arrangeToolbars();
  } else {
    m_frame->showMaximized();
    m_frame->showDefaultToolbars();
    m_frame->arrangeToolbars();
  }
  m_frame->setAcceptDrops(true);
  // The files come once the window shows: a sound file's questions and its
  // project window need their owner on the screen. A file that does not
  // open is reported there; the program starts anyway.
  // No event encloses them: each is a command of its own.
  for (const std::string& f : files) runCommandGuarded([&] { openDocumentFile(f); });
  // The window system maximises later than asked: arrange once more at the
  // real width; from then on a width change arranges (timer 1).
  const bool arrange = !placed || m_frame->config().toolbarsAutoArrange;
  QTimer::singleShot(0, m_frame.get(), [f = m_frame.get(), arrange] {
    if (arrange) f->arrangeToolbars();
    f->showWelcome();
  });
  return true;
}

CDocument* CAnwendung::openDocumentFile(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (CDocTemplate* t : getDocTemplates()) {
    std::string own = t->getFilterExt();
    std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!own.empty() && own == ext) {
      // A document open already gets its window back, not a second copy.
      if (CDocument* open = findOpenDocument(path)) {
        m_frame->activateDocumentWindow(open);
        return open;
      }
      CDocument* doc = t->OpenDocumentFile(path);
      if (doc) {
        m_recent.add(QString::fromStdString(path));
        m_recent.save();
      }
      return doc;
    }
  }
  if (isSoundFileExtension(ext)) return m_frame->openWaveFileDlg(path);
  AfxMessageBox("Fehler: Ungültiges Dateiformat - der gewünschte Dateityp kann mit diesem Programm "
                "nicht geöffnet werden.",
                MB_ICONERROR);
  return nullptr;
}

void CAnwendung::onFileOpen() {
  std::vector<std::pair<std::string, std::string>> templates;
  for (CDocTemplate* t : getDocTemplates()) templates.emplace_back(t->getFilterName(), t->getFilterExt());
  const FileOpenFilter f = buildFileOpenFilter(templates, getAppName());
  CAppConfig& cfg = m_frame->config();
  const int count = static_cast<int>(f.defaultExts.size());
  const int index = clampFilterIndex(cfg.fileOpenFilterIndex, count);
  FileDialogRequest r;
  r.openFileDialog = true;
  r.defaultExt = f.defaultExts[static_cast<size_t>(index)].substr(
      f.defaultExts[static_cast<size_t>(index)].empty() ? 0 : 1);
  r.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  r.filter = f.filter;
  r.filterIndex = index + 1;
  r.initialFolder = cfg.fileOpenFolder;
  const auto result = fileDialogService().promptFileName(r);
  if (!result) return;
  std::string folder = fs::path(result->path).parent_path().string();
  removeTrailingSlash(folder);
  cfg.fileOpenFolder = folder;
  cfg.fileOpenFilterIndex = result->filterIndex - 1;
  openDocumentFile(result->path);
}
