#include "app/Anwendung.h"

#include "app/FrameHelpers.h"
#include "documents/WaveDok.h"
#include "framework/FileHelpers.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

CAnwendung::CAnwendung(CAppFolders folders)
    : CWinApp("quintor sonolab"), m_folders(std::move(folders)) {}

CAnwendung::~CAnwendung() {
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
  m_waveTemplate = AddDocTemplate(std::make_unique<CWaveDokTemplate>([this](CDocument* doc, bool visible) {
    return m_waveFrameFactory ? m_waveFrameFactory(doc, visible) : true;
  }));
  m_spectrumTemplate = AddDocTemplate(std::make_unique<CSpektrumDokTemplate>([this](CDocument* doc) {
    return m_spectrumFrameFactory ? m_spectrumFrameFactory(doc) : nullptr;
  }));

  m_frame = std::make_unique<CRahmen>(m_folders);
  m_frame->create();
  QObject::connect(m_frame.get(), &CRahmen::fileOpenRequested, [this] { onFileOpen(); });

  // A file that does not open is reported there; the program starts anyway.
  for (const std::string& f : files) openDocumentFile(f);

  if (m_frame->applyPlacement()) {
    m_frame->restoreToolbarState();
    if (m_frame->config().toolbarsAutoArrange) m_frame->arrangeToolbars();
  } else {
    m_frame->showDefaultToolbars();
    m_frame->arrangeToolbars();
    m_frame->showMaximized();
  }
  m_frame->setAcceptDrops(true);
  QTimer::singleShot(0, m_frame.get(), [f = m_frame.get()] { f->showWelcome(); });
  return true;
}

CDocument* CAnwendung::openDocumentFile(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (CDocTemplate* t : getDocTemplates()) {
    std::string own = t->getFilterExt();
    std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!own.empty() && own == ext) return t->OpenDocumentFile(path);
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
