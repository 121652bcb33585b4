/*
 * Runs the program's main window from start to end. The constructor builds the menus, the toolbars
 * and the client area for the documents. create() comes after it and makes the folders, reads the
 * settings file, and then sets up the caches, databases and sound devices, in that order because
 * the later steps use the settings. shutDown() is the way back: it stops the windows' work, saves
 * settings and databases and closes the devices. Both closeEvent() and the destructor call it, and
 * m_shutDown keeps a finished shutdown from running again.
 */
#include "app/Rahmen.h"

#include "app/FrameToolbars.h"
#include "app/HelpWnd.h"

#include "audio/SoundServices.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "framework/FileHelpers.h"
#include "framework/ui/CoolBar.h"
#include "framework/ui/Splash.h"
#include "framework/ui/WndHelpers.h"
#include "platform/Document.h"
#include "platform/MessageService.h"
#include "platform/SafeSave.h"

#include <QCloseEvent>
#include <QPainter>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <filesystem>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {
CRahmen* g_mainFrame = nullptr;
bool g_splashShown = true;

// Reports a failure itself, so callers need only the result. They chain calls with && so that a
// subfolder is not tried when its parent is missing.
bool ensureFolder(const std::string& path) {
  if (folderExists(path) || createDirectory(path)) return true;
  AfxMessageBox(fmt::format("Fehler: Das Verzeichnis '{}' konnte nicht angelegt werden.", path),
                MB_ICONERROR);
  return false;
}

// A user database that failed to load is copied aside before the exit
// writes the database over it.
void keepDamaged(const std::string& path, const std::string& reason) {
  // The reason is shown in any case; the sentence about the .bak file is added only when the copy
  // succeeded.
  const bool kept = copyFileSafely(path, path + ".bak");
  AfxMessageBox(reason + (!kept ? std::string()
                             : fmt::format("\nDie bisherige Datei bleibt als '{}.bak' erhalten.", path)),
                MB_ICONWARNING);
}

// The ampersand marks the shortcut letter in a menu title. The toolbar's window title goes without
// it: "S&pektrum" becomes "Spektrum".
std::string withoutAmpersands(std::string s) {
  std::erase(s, '&');
  return s;
}
}  // namespace

CRahmen* mainFrame() { return g_mainFrame; }

// Uses the frame's own services when there is a frame that has them, and theSoundServices()
// otherwise. The frame gets its services in create(), so the answer can change during the start.
CSoundServices& programSoundServices() {
  CSoundServices* own = g_mainFrame ? g_mainFrame->soundServices() : nullptr;
  return own ? *own : theSoundServices();
}

void CRahmen::setSplashShown(bool shown) { g_splashShown = shown; }

CAppFolders CAppFolders::fromSystem() {
  CAppFolders f;
  f.program = getProgramFolder();
  f.appData = getSpecialFolderPath(CSIDL_APPDATA, true);
  f.documents = getSpecialFolderPath(CSIDL_PERSONAL, true);
  return f;
}

// The position of a row is its index throughout this class: row 0 gets the open command, row 2 the
// clipboard buttons, row 10 the options, and showDefaultToolbars() picks rows by number. Moving a
// row means changing those places too. writeProgramImages() takes the names of the strip files
// from here.
const std::array<CRahmen::ToolbarInfo, CRahmen::toolbarCount> CRahmen::toolbarInfos = {{
    {"&Datei", "toolbarFile.png", 59392},
    {"&Transformation", "toolbarTransf.png", 59425},
    {"&Bearbeiten", "toolbarEdit.png", 59426},
    {"&Ansicht", "toolbarView.png", 59427},
    {"&Wave-Pool", "toolbarWPool.png", 59428},
    {"S&pektrum", "toolbarFSpec.png", 59429},
    {"F&ilter", "toolbarFilter.png", 59430},
    {"&Vorspielen", "toolbarSound.png", 59431},
    {"Bo&xen", "toolbarBox.png", 59432},
    {"Ta&kt", "toolbarBar.png", 59433},
    {"&Extras", "toolbarExtra.png", 59434},
}};

CRahmen::CRahmen(const CAppFolders& folders)
    : CCoolMDIFrameWnd(), m_folders(folders), m_config(folders.user(), getPhysicalMemory()) {
  // Set before anything is built, so that code called from the steps below already gets this frame
  // from mainFrame().
  g_mainFrame = this;
  setWindowTitle("quintor sonolab 2.0");
  // The document windows live in the client area, which scrolls when they
  // reach past it.
  m_mdiArea = new QMdiArea(this);
  m_mdiArea->setObjectName("mdiClient");
  m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_mdiArea);
  buildMenusAndToolbars();
  buildFrameCommands();
  buildFileCommands();
  buildWindowMenu();
  // The bars take the commands the menus and the frame hold by now.
  installFrameToolbars(*this);
  refreshCommandUi();
  statusBar()->setObjectName("ctl59393");
  statusBar()->showMessage("Bereit");
  // Starting a single-shot timer again restarts its wait, so the many size changes of one drag
  // lead to one arrangement at the end.
  m_arrangeTimer.setSingleShot(true);
  connect(&m_arrangeTimer, &QTimer::timeout, this, [this] { arrangeToolbars(); });
  activeDocument = [this] { return activeMdiDocument(); };
}

CRahmen::~CRahmen() {
  delete m_idleFilter;
  m_idleFilter = nullptr;
  try {
    // This does the work for a frame that is destroyed without having been closed. After an
    // accepted close it returns at once.
    shutDown();
  } catch (...) {
    // Nothing may leave a destructor: what was not saved stays unsaved.
  }
  // The documents outlive this frame in tests: no pointer to its database stays.
  if (docOptions().recogProfiles == &m_profDb) docOptions().recogProfiles = nullptr;
  // The frame owns the metronome pools that loadMetronome() left here. An entry that was never
  // loaded is null, which delete accepts.
  for (CWavePool*& p : m_metronome) {
    delete p;
    p = nullptr;
  }
  // A newer frame may have put itself here in the meantime, and its pointer must stay.
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

void CRahmen::buildMenusAndToolbars() {
  for (int i = 0; i < toolbarCount; ++i) {
    const ToolbarInfo& info = toolbarInfos[static_cast<size_t>(i)];
    QMenu* m = menuBar()->addMenu(QString::fromUtf8(info.menuTitle));
    m_menus[static_cast<size_t>(i)] = m;
    auto* tb = new CCoolBar(true, this);
    tb->setWindowTitle(QString::fromStdString(withoutAmpersands(info.menuTitle)));
    // saveState() and restoreState() recognise toolbars by their object names, so these must be
    // unique and stay the same from one run to the next.
    tb->setObjectName(QString("ctl%1").arg(info.controlId));
    addToolBar(Qt::TopToolBarArea, tb);
    m_toolbars[static_cast<size_t>(i)] = tb;
  }
  QMenu* file = m_menus[0];
  QAction* open = file->addAction("&Öffnen...");
  open->setShortcut(QKeySequence("Ctrl+O"));
  open->setObjectName("cmd57601");
  connect(open, &QAction::triggered, this, &CRahmen::fileOpenRequested);
  // Menu and toolbar share one action, so enabling or disabling it acts on both.
  m_toolbars[0]->addAction(open);
  file->addSeparator();
  QAction* quit = file->addAction("&Beenden");
  quit->setObjectName("cmd57665");
  connect(quit, &QAction::triggered, this, &QWidget::close);

  // Buttons only: the menu entries are the windows' own. Off until the
  // active window's commands take them over.
  for (int k = 0; k < 3; ++k) {
    auto* a = new QAction(this);
    a->setObjectName(QString("clipboardButton%1").arg(k));
    a->setEnabled(false);
    m_clipboard[static_cast<size_t>(k)] = a;
    m_toolbars[2]->addAction(a);
  }
  // Gives the buttons their texts and commands for the first kind, so they are not blank before a
  // window becomes active.
  updateViewToolbarButtons(0);

  QMenu* extras = m_menus[10];
  QMenu* options = extras->addMenu("&Optionen");
  const char* titles[] = {"&Sound...", "&Transformation...", "&Verschiedenes..."};
  const unsigned ids[] = {40162, 40163, 40166};
  for (int k = 0; k < 3; ++k) {
    QAction* a = options->addAction(titles[k]);
    a->setObjectName(QString("options%1").arg(k));
    a->setData(ids[k]);
    // k is captured by value because the loop variable is gone when the user picks the entry.
    connect(a, &QAction::triggered, this, [this, k] { emit optionsRequested(k); });
    m_toolbars[10]->addAction(a);
  }
  m_windowMenu = menuBar()->addMenu("&Fenster");
  m_windowMenu->setObjectName("menuWindow");
  QMenu* help = menuBar()->addMenu("&Hilfe");
  help->setObjectName("menuHelp");
}

void CRahmen::create() {
  CSplashScreen splash;
  if (g_splashShown) splash.show(150, 1.0);
  // If the picture cannot be loaded, m_background stays null and createBackgroundBitmap() gives
  // plain white.
  m_background.load(QString::fromStdString(m_folders.program + "/Images/ImageBackgr.png"));
  createFolders();
  // Defaults of the remembered values, then the file over them.
  m_config.fileOpenFolder = m_folders.examples();
  m_configLoad = loadConfigFile(m_folders.user() + "/qntSonolab2.cfg", m_config);
  m_assist->setWndPos(m_config.assistX, m_config.assistY);
  // From here on the steps read m_config, so the settings file must have been loaded.
  initContentCache();
  initUndoCache();
  loadDatabases();
  // Services that exist already are taken over, and new ones are made only when there are none.
  // This has to happen before openDevices(), which does nothing without them.
  m_sound = releaseSoundServices();
  if (!m_sound) m_sound = std::make_unique<CSoundServices>();
  openDevices();
  startHelpSwitchTimer();
  loadMetronome();
  syncDocOptions();
  splash.waitAndDestroy();
}

// Without a folder for application data nothing is made at all, not even the documents folder.
void CRahmen::createFolders() {
  if (m_folders.appData.empty()) return;
  if (ensureFolder(m_folders.company()) && ensureFolder(m_folders.user()))
    ensureFolder(m_folders.user() + "/Log");
  const std::string docs = m_folders.docs();
  // The examples are copied only when the documents folder is being made for the first time. A
  // folder that exists is left alone, so the user's changes and deletions in it last.
  if (m_folders.documents.empty() || folderExists(docs)) return;
  if (!ensureFolder(docs)) return;
  const std::pair<const char*, const char*> copies[] = {
      {"Sound-Demo", "Beispiele"}, {"Tutorial", "Lehrgang"}, {"Filter", "Filter"}};
  // The first name is the folder beside the program, the second its name in the documents folder.
  // A failed copy is reported and the next one is still tried.
  for (const auto& [from, to] : copies) {
    const std::string source = m_folders.program + "/" + from, target = docs + "/" + to;
    if (!copyFolder(source, target))
      AfxMessageBox(fmt::format("Fehler: Das Verzeichnis '{}' konnte nicht nach '{}' kopiert werden.",
                                source, target),
                    MB_ICONERROR);
  }
}

void CRahmen::initContentCache() {
  const std::string& folder = m_config.misc.m_contentCacheFolder;
  std::error_code ec;
  // With the error code passed in, create_directories reports a failure by its result instead of
  // throwing, so the start goes on after the message.
  if (!folderExists(folder) && !fs::create_directories(folder, ec))
    AfxMessageBox(fmt::format("Fehler: Das Inhalts-Cache-Verzeichnis '{}' existiert nicht und konnte "
                              "nicht angelegt werden. Bitte überprüfen Sie die Einstellungen im "
                              "Dialog 'Extras / Optionen / Verschiedenes'.",
                              folder),
                  MB_ICONERROR);
  docContentCache().setFolder(folder);
}

void CRahmen::initUndoCache() {
  const CMiscOptions& o = m_config.misc;
  const bool w = o.m_bWaveUndoOnDisk, s = o.m_bSpecUndoOnDisk;
  CDocOptions& d = docOptions();
  // These options are set before the early return below, so a change that leaves the undo storage
  // alone still takes effect.
  d.wavePoolUndoInFiles = w;
  d.projectUndoInFiles = s;
  d.restoreViewLayouts = o.m_bRestoreViewSettings;
  d.reservedMidiChannel = m_config.sound.m_nMidiChannel;
  // Setting the cache up drops every document's steps: only a change of
  // what it uses does that. The folder counts only when steps go to disk.
  UndoSetup setup{(!w || !s) ? o.m_nUndoMemoryMB * 1024 : -1, -1, {}, w, s};
  // Storage that neither kind of document uses keeps -1. With wave steps on disk, project steps in
  // memory, and limits of 100 MB memory and 500 MB disk, the setup is 102400 KB and 512000 KB.
  // With both kinds on disk the memory value is -1.
  if (w || s) {
    setup.diskKB = o.m_nUndoDiskMB * 1024;
    setup.folder = o.m_undoFolder;
  }
  // An unchanged setup ends here, and the documents keep their undo steps.
  if (m_undoSetup && *m_undoSetup == setup) return;
  if (w || s) {
    std::error_code ec;
    if (!folderExists(o.m_undoFolder) && !fs::create_directories(o.m_undoFolder, ec))
      AfxMessageBox(fmt::format("Fehler: Das Rückgängig-Cache-Verzeichnis '{}' konnte nicht angelegt "
                                "werden.",
                                o.m_undoFolder),
                    MB_ICONERROR);
  }
  const bool configured = docUndoCache().configure(setup.memoryKB, setup.diskKB, o.m_undoFolder);
  if (!configured)
    AfxMessageBox("Fehler beim Initialisieren der Rückgängig-Funktion aufgetreten. Bitte überprüfen "
                  "Sie die Einstellungen im Dialog 'Extras / Optionen / Verschiedenes'.",
                  MB_ICONERROR);
  // A failed setup is tried again by the next OK, even without a change.
  m_undoSetup.reset();
  // Remembered only after success, since this is what the comparison above relies on.
  if (configured) m_undoSetup = setup;
  // The open documents keep their steps where the options now say.
  if (!AfxGetApp()) return;
  for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
    for (CDocument* doc : t->getDocuments()) {
      // The two kinds of document follow different options, w for wave pools and s for projects.
      // Each is taken out and registered again to pass on the new choice; other documents are
      // passed over.
      if (auto* pool = dynamic_cast<CWaveDok*>(doc)) {
        docUndoCache().unregisterDoc(pool);
        docUndoCache().registerDoc(pool, w);
      } else if (auto* project = dynamic_cast<CSpektrumDok*>(doc)) {
        docUndoCache().unregisterDoc(project);
        docUndoCache().registerDoc(project, s);
      }
    }
}

// Both databases load in the same way: first the predefined part from the program folder, whose
// absence is an error, then the user's part, which may be missing without a message, as on a first
// start. A user file that exists but fails to load goes to keepDamaged(), because shutDown() may
// write to the same path.
void CRahmen::loadDatabases() {
  loadPredefCopies();
  m_instrDb.setPredefPostfix(" [Std]");
  const std::string instr0 = m_folders.program + "/InstrumentDB0.cfg";
  if (!fileExists(instr0) || !m_instrDb.loadFile(instr0, CNamedDatabase::selectPredef))
    AfxMessageBox(fmt::format("Fehler: Die Instrument-Datenbank für die vordefinierten Instrumente "
                              "wurde nicht gefunden (Datei '{}').",
                              instr0),
                  MB_ICONERROR);
  const std::string instr2 = m_folders.user() + "/InstrumentDB2.cfg";
  if (fileExists(instr2) && !m_instrDb.loadFile(instr2, CNamedDatabase::selectUser))
    keepDamaged(instr2, m_instrDb.getLastError());
  m_profDb.setPredefPostfix(" [Std]");
  const std::string prof0 = m_folders.program + "/RecogProfileDB0.cfg";
  if (!fileExists(prof0) || !m_profDb.loadFile(prof0, m_voiceRecog, CNamedDatabase::selectPredef))
    AfxMessageBox(fmt::format("Fehler: Die Erkennungsprofil-Datenbank für die vordefinierten Profile "
                              "wurde nicht gefunden (Datei '{}').",
                              prof0),
                  MB_ICONERROR);
  const std::string prof2 = m_folders.user() + "/RecogProfileDB2.cfg";
  if (fileExists(prof2) && !m_profDb.loadFile(prof2, m_voiceRecog, CNamedDatabase::selectUser))
    keepDamaged(prof2, m_profDb.getLastError());
  // Taken last, so that the snapshots show the state after loading.
  takeDatabaseSnapshots();
}

// Closes what is open first, so it can be called again with changed settings. The two devices are
// independent: if the wave device fails, the MIDI device is still tried.
void CRahmen::openDevices() {
  if (!m_sound) return;
  m_sound->closeDevices();
  // The services' messages already begin with "Fehler beim Öffnen von ... aufgetreten."
  std::string message;
  if (!m_sound->openSoundDevice(m_config.sound.m_waveDevice, m_config.sound.m_nWaveAttenuation,
                                message))
    AfxMessageBox(message, MB_ICONERROR);
  // Emptied so that a message about the wave device cannot turn up again in the one about MIDI.
  message.clear();
  if (!m_sound->openMidiDevice(m_config.sound.m_midiDevice, m_config.sound.m_nMidiVolume, message))
    AfxMessageBox(message, MB_ICONERROR);
}

void CRahmen::loadMetronome() {
  const char* names[] = {"Metronome1.wav", "MetronomeX.wav"};
  for (int i = 0; i < 2; ++i) {
    std::string error;
    CWavePool* left = nullptr;
    CWavePool* right = nullptr;
    // A successful load hands over the pools, which then belong to this frame. A file that fails
    // is reported, and the loop goes on with the other one.
    if (!loadWaveFile(m_folders.program + "/" + names[i], 0, &left, &right, error, nullptr)) {
      AfxMessageBox(error + "\nDadurch wird das Metronom nicht korrekt funktionieren.", MB_ICONERROR);
      continue;
    }
    // The click is kept from the left channel only. For a file without a right channel the pointer
    // is still null, and the delete does nothing.
    delete right;
    m_metronome[static_cast<size_t>(i)] = left;
  }
}

void CRahmen::arrangeToolbars() {
  dockBarsSideBySide(this, std::vector<QToolBar*>(m_toolbars.begin(), m_toolbars.end()), true, 20);
}

void CRahmen::showDefaultToolbars() {
  // The rows shown are Datei, Bearbeiten, Vorspielen and Boxen; the others are hidden.
  for (int i = 0; i < toolbarCount; ++i)
    m_toolbars[static_cast<size_t>(i)]->setVisible(i == 0 || i == 2 || i == 7 || i == 8);
}

void CRahmen::saveToolbarState() {
  QSettings s("quintor-software", "quintor sonolab 2.0");
  s.setValue("Toolbars", saveState());
}

// False when nothing has been saved yet, because restoreState() refuses an empty array. The caller
// can then use the default toolbars.
bool CRahmen::restoreToolbarState() {
  QSettings s("quintor-software", "quintor sonolab 2.0");
  return restoreState(s.value("Toolbars").toByteArray());
}

// False means that the window has not been touched, so the caller must place and show it in
// another way. This happens without a saved placement, with an empty rectangle, or when the screen
// it lay on is gone.
bool CRahmen::applyPlacement() {
  if (!m_config.placementValid) return false;
  const CWindowPlacement& p = m_config.placement;
  // right and bottom are the first pixels outside the window, as currentPlacement() writes them.
  // With left 100 and right 900 the width is 800.
  const QRect r(p.left, p.top, p.right - p.left, p.bottom - p.top);
  if (r.width() <= 0 || r.height() <= 0) return false;
  // The middle of the title bar must lie on a present screen.
  const QPoint title(r.center().x(), r.top() + 10);
  bool onScreen = false;
  for (QScreen* s : QGuiApplication::screens())
    onScreen = onScreen || s->availableGeometry().contains(title);
  if (!onScreen) return false;
  // Set before the window is shown maximised, so that it has this size to return to.
  setGeometry(r);
  // currentPlacement() writes 3 for a maximised and 2 for a minimised frame. A frame closed while
  // minimised therefore comes back maximised and does not start out of sight.
  const bool maximised = p.showCmd == 3 || p.showCmd == 2 || p.showCmd == 6 || p.showCmd == 7;
  if (maximised) showMaximized(); else showNormal();
  return true;
}

CWindowPlacement CRahmen::currentPlacement() const {
  CWindowPlacement p;
  // A maximised or minimised frame is saved with its normal rectangle, or the size to return to
  // would be lost.
  const QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  p.showCmd = isMaximized() ? 3 : isMinimized() ? 2 : 1;
  p.left = r.left();
  p.top = r.top();
  // QRect::right() is one less than left plus width, so the edges are computed here to match
  // applyPlacement().
  p.right = r.left() + r.width();
  p.bottom = r.top() + r.height();
  return p;
}

void CRahmen::showWelcome() {
  // Set before any of the returns below, because resizeEvent() waits for it before it starts the
  // delayed arrangement, whether or not the dialog appears.
  m_started = true;
  if (m_config.misc.m_bHintOff[CMiscOptions::hintWelcome]) return;
  // With a document already open there is nothing to offer, so the dialog is left out.
  for (CDocTemplate* t : AfxGetApp() ? AfxGetApp()->getDocTemplates() : std::vector<CDocTemplate*>{})
    if (!t->getDocuments().empty()) return;
  if (!runWelcomeDialog) return;
  const int result = runWelcomeDialog();
  // The results 1000 to 1002 open the help topics 1 to 3: 1001 gives topic 2 with the name
  // "quickstart2".
  if (result >= 1000 && result <= 1002) {
    if (m_help)
      m_help->showHelpTopic(result - 999, CHelpSystem::showAndArrange, fmt::format("quickstart{}", result - 999));
  } else if (result == 1003) {
    if (m_help) m_help->showHelpTopic(0, CHelpSystem::showTopic, "soundExamples_tab");
  } else if (result == 1004) {
    // Apart from cancel and 0, a result not named in these branches leads to the file dialog.
    newProjectFromWave({});
  } else if (result != IDCANCEL && result != 0) {
    m_config.fileOpenFilterIndex = 1;
    emit fileOpenRequested();
  }
}

namespace {
// A document without a file asks for one, as "Speichern" does.
bool saveDocument(CDocument* d) {
  if (auto* project = dynamic_cast<CSpektrumDok*>(d)) return project->DoSave(d->GetPathName(), true);
  if (auto* pool = dynamic_cast<CWaveDok*>(d)) return pool->DoSave(d->GetPathName(), true);
  return d->OnSaveDocument(d->GetPathName());
}
}  // namespace

// Asks about each changed document in turn. Cancel, or a save that fails, refuses the close at
// once; documents saved before that stay saved. With "no" the loop goes on, and shutDown() is
// reached only after the last question.
void CRahmen::closeEvent(QCloseEvent* e) {
  saveToolbarState();
  if (AfxGetApp()) {
    for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
      for (CDocument* d : t->getDocuments()) {
        if (!d->IsModified()) continue;
        const int r = AfxMessageBox(fmt::format("Änderungen in {} speichern?", d->GetTitle()),
                                    MB_YESNOCANCEL | MB_ICONWARNING);
        if (r == IDCANCEL) {
          e->ignore();
          return;
        }
        if (r == IDYES && !saveDocument(d)) {
          e->ignore();
          return;
        }
      }
  }
  shutDown();
  e->accept();
}

void CRahmen::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  const bool widthChanged = width() != m_lastWidth;
  // Stored before the return below, so that the next event compares with the present width. A
  // change of height alone moves no toolbar.
  m_lastWidth = width();
  if (!widthChanged || !m_config.toolbarsAutoArrange || m_shutDown) return;
  // A maximised frame gets its width from the window system in one step,
  // later than the start arranged for: the rows follow at once. A drag of
  // the frame's edge comes in many steps: the rows wait until it rests.
  if (isMaximized() || isFullScreen()) {
    // The rows are arranged right here, so a wait still running from an earlier drag would only do
    // it again.
    m_arrangeTimer.stop();
    arrangeToolbars();
    // The windows below the rows take their places with this size, not at
    // the next round of events: a help window placed at once goes below them.
    if (layout()) layout()->activate();
  } else if (m_started) {
    m_arrangeTimer.start(300);
  }
}

void CRahmen::shutDown() {
  if (m_shutDown) return;
  // Set before the work begins, so that a second call during it, for example while a message box
  // is open, returns at once.
  m_shutDown = true;
  // Remembered because the timer is stopped below and must run again only if it ran before.
  const bool helpSwitch = m_helpSwitchTimer.isActive();
  try {
    // The windows stop first, while the devices they play on are still open; those are closed at
    // the very end.
    stopWindowsWork();
    m_arrangeTimer.stop();
    m_commandUiTimer.stop();
    m_helpSwitchTimer.stop();
    if (m_help) m_help->closeHelpWindows();
    // Without the user's folder nothing is saved, but the devices are still closed.
    if (!m_folders.appData.empty() && folderExists(m_folders.user())) {
      m_config.placement = currentPlacement();
      m_assist->closeWnd();  // a shown window's place is the one to keep
      m_config.assistX = m_assist->getWndPos().x();
      m_config.assistY = m_assist->getWndPos().y();
      saveConfigFile(m_folders.user() + "/qntSonolab2.cfg", m_config);
      const std::string instr2 = m_folders.user() + "/InstrumentDB2.cfg";
      savePredefCopies();
      // The instrument file is written only after its dialog was used or its user part changed.
      // The profile file below is written each time.
      if ((m_instrDlgUsed || instrumentUserPartChanged()) &&
          !m_instrDb.saveFile(instr2, CNamedDatabase::selectUser))
        AfxMessageBox(fmt::format("Fehler: Die benutzerdefinierte Instrument-Datenbank (Datei '{}') "
                                  "konnte nicht gespeichert werden.",
                                  instr2),
                      MB_ICONERROR);
      const std::string prof2 = m_folders.user() + "/RecogProfileDB2.cfg";
      if (!m_profDb.saveFile(prof2, m_voiceRecog, CNamedDatabase::selectUser))
        AfxMessageBox(fmt::format("Fehler: Die benutzerdefinierte Erkennungsprofil-Datenbank (Datei "
                                  "'{}') konnte nicht gespeichert werden.",
                                  prof2),
                      MB_ICONERROR);
    }
    if (m_sound) m_sound->closeDevices();
  } catch (...) {
    // The close that failed here is refused: the program goes on as it was,
    // and the next close does all of it again.
    m_shutDown = false;
    if (helpSwitch) m_helpSwitchTimer.start();
    throw;
  }
}

void CRahmen::stopWindowsWork() {
  // The stop a closing window makes: its synthesisers may still mix a
  // metronome click and its keyboards hold keys on the devices.
  for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
    QList<QWidget*> widgets = sub->findChildren<QWidget*>();
    // findChildren lists only what lies below the window, so the window itself is added in case it
    // is a view.
    widgets.prepend(sub);
    for (QWidget* w : widgets)
      if (auto* view = dynamic_cast<CView*>(w)) view->stopBackgroundWork();
  }
}

// Kind 0 stands for the commands on an area, any other value for those on tones. The same three
// actions get new texts and command numbers, so the toolbar need not be rebuilt.
void CRahmen::updateViewToolbarButtons(int kind) {
  static const char* texts[2][3] = {
      {"Bereich ausschneiden", "Bereich kopieren", "Bei Bereich einfügen"},
      {"Töne ausschneiden", "Töne kopieren", "Töne einfügen"}};
  const int k = kind ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    QAction* a = m_clipboard[static_cast<size_t>(i)];
    const QString text = QString::fromUtf8(texts[k][i]);
    a->setText(text);
    a->setStatusTip(text);
    a->setData(clipboardCommand(k, i));
  }
}

// Drops the folder and the last extension only: "/musik/Lied.v2.wav" becomes "Lied.v2". A missing
// document or one without a file gets the default name.
std::string CRahmen::makeDisplayName(const CDocument* doc, const std::string& defaultName) {
  if (!doc || doc->GetPathName().empty()) return defaultName;
  return fs::path(doc->GetPathName()).stem().string();
}

// The path is added to the present title, so a second call would add another one.
void CRahmen::setDocTitleFromPath(CDocument* doc, const std::string& path) {
  if (!path.empty()) doc->SetTitle(doc->GetTitle() + " (" + path + ")");
}

QPixmap CRahmen::createBackgroundBitmap(int width, int height) const {
  // A pixmap with a side of 0 is null and cannot be painted on, so each side is at least 1.
  QPixmap p(std::max(width, 1), std::max(height, 1));
  p.fill(Qt::white);
  if (m_background.isNull()) return p;
  QPainter painter(&p);
  // Takes the upper left part of the picture. A size that fits inside is cut out unscaled; a
  // larger one is stretched in the direction that is too long. From a picture of 1024 by 768, a
  // request for 1200 by 600 uses 1024 by 600 and widens it.
  const QRect source(0, 0, std::min(p.width(), m_background.width()),
                     std::min(p.height(), m_background.height()));
  painter.drawImage(p.rect(), m_background, source);
  return p;
}
