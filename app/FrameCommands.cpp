/*
 * Wires the main frame's commands to their handlers and carries out those for new projects, wave
 * pools, toolbars, options and the assistant. buildFrameCommands creates the assistant and the
 * actions, so it has to run before newProjectFromWave and the assistant handlers, which
 * dereference m_assist. Actions are named by command number; commandAction finds them by that name
 * and updateCommandUi refreshes their state before a menu opens. Choices are kept in m_config, and
 * syncDocOptions copies them to the options shared with the documents. A wave file becomes a
 * project or a pool document, with null returned on failure or cancel.
 */
#include "app/ButtonStripToggle.h"
#include "app/FrameHelpers.h"
#include "app/HelpWnd.h"
#include "app/OptionDialogs.h"
#include "app/Rahmen.h"
#include "framework/OutOfMemory.h"
#include "app/WelcomeDlg.h"
#include "audio/SoundServices.h"
#include "audio/WavePool.h"
#include "documents/ContentCache.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/WaveDok.h"
#include "documents/ui/SpecCreateDlg.h"
#include "framework/BackgrWork.h"
#include "framework/FileHelpers.h"
#include "platform/Document.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace {

// The file chosen last in "Wave-Datei auswählen" while the program runs.
std::string g_lastSoundFile;

// The unsigned char parameter matters: std::toupper is undefined for negative values, which plain
// chars of non-ASCII file names can have.
std::string upperAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Returns the first template whose filter extension equals ext exactly, dot and case included, or
// null; callers have to test the result.
CDocTemplate* templateWithExt(const char* ext) {
  if (!AfxGetApp()) return nullptr;
  for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
    if (t->getFilterExt() == ext) return t;
  return nullptr;
}

bool frameAnyDocumentOpen() {
  if (!AfxGetApp()) return false;
  for (CDocTemplate* t : AfxGetApp()->getDocTemplates())
    if (!t->getDocuments().empty()) return true;
  return false;
}

// The request is both input and output: settings and storage are written back on acceptance, while
// a cancelled dialog leaves r as it was. syncDocOptions installs this function as the documents'
// dialog callback.
bool runSpecCreateDialog(CSpecCreateRequest& r) {
  CRahmen* frame = mainFrame();
  CSpecCreateDlg d(frame);
  if (frame) d.setImagesFolder(QString::fromStdString(frame->folders().program + "/Images"));
  d.m_bRangeOnly = r.rangeOnly;
  d.m_bStereoSource = r.stereoSource;
  d.m_settings = r.settings;
  d.m_strRecoveryFile = QString::fromStdString(r.recoveryFile);
  d.m_nStorage = r.storage;
  if (d.exec() != QDialog::Accepted) return false;
  r.settings = d.m_settings;
  r.storage = d.m_nStorage;
  return true;
}

}  // namespace

// With the name empty, the next file dialog of newProjectFromWave opens without a preset file.
void CRahmen::forgetChosenSoundFile() { g_lastSoundFile.clear(); }

// Needs m_folders set and m_menus filled up to index 10, since it extends the menus 0, 3 and 10 in
// place.
void CRahmen::buildFrameCommands() {
  m_assist = std::make_unique<CAssistCtrl>(m_folders.program + "/Images");
  CAssistEnvironment env;
  env.clientArea = [this] {
    const QWidget* client = centralWidget() ? centralWidget() : static_cast<const QWidget*>(this);
    return QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
  };
  env.activateMainFrame = [this] { activateWindow(); };
  env.dialogParent = this;
  // The assistant gets the address of the config field, not a copy, so m_config has to stay alive
  // for as long as the assistant uses it.
  env.newProjectCollapsed = &m_config.newProjectDlgCollapsed;
  env.background = [this](int w, int h) { return createBackgroundBitmap(w, h); };
  env.soundOptions = [this] { OnOptionsSound(); };
  env.showHelpTopic = [this](const std::string& topic, int mode) {
    if (m_help) m_help->showHelpTopic(0, mode, topic);
  };
  // This menu is built on the spot and has no aboutToShow connection, so the check marks are
  // refreshed by hand before it opens.
  env.modeMenu = [this](QPoint at) {
    updateCommandUi();
    QMenu menu(this);
    menu.addAction(commandAction(40206));
    menu.addAction(commandAction(40207));
    menu.exec(at);
  };
  env.closeHintOff = &m_config.misc.m_bHintOff[CMiscOptions::hintAssistClose];
  m_assist->setEnvironment(std::move(env));
  m_assist->registerWithDocuments();
  m_config.newProjectScript = m_assist->defaultScript();

  // Creates one command action. The frame is its parent and the name is "cmd" plus the number, as
  // commandAction expects. Without a menu the action is added to the frame itself, because a Qt
  // shortcut works only once its action belongs to a widget.
  auto add = [this](QMenu* menu, int id, const char* text, const char* keys, auto handler) {
    QAction* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString("cmd%1").arg(id));
    if (keys) a->setShortcut(QKeySequence(QString::fromUtf8(keys)));
    connect(a, &QAction::triggered, this, [handler] { runCommandGuarded(handler); });
    if (menu) menu->addAction(a);
    else addAction(a);
    return a;
  };

  QMenu* file = m_menus[0];
  // value(0) yields null for an empty menu, and inserting before null appends, so the new entries
  // also work there. Otherwise the order becomes project, pool, separator, old first entry.
  QAction* first = file->actions().value(0);
  QAction* newProject =
      add(nullptr, 40001, "&Neues Projekt (Assistent)...", "Ctrl+N", [this] { OnNewProjectAssist(); });
  QAction* newPool = add(nullptr, 40002, "Neuer &Wave-Pool", "Ctrl+Shift+W", [this] { OnNewWavePool(); });
  file->insertAction(first, newProject);
  file->insertAction(first, newPool);
  file->insertSeparator(first);

  QMenu* bars = m_menus[3]->addMenu("&Symbolleisten");
  bars->setObjectName("menuToolbars");
  for (int i = 0; i < toolbarCount; ++i) {
    // The toolbar index is encoded in the command number: index 2 becomes 40212, and
    // OnToggleToolbar subtracts 40210 to get it back. i is captured by value because the loop
    // variable is gone when the action fires.
    QAction* a = add(bars, 40210 + i, toolbarInfos[static_cast<size_t>(i)].menuTitle, nullptr,
                     [this, i] { OnToggleToolbar(40210 + i); });
    a->setCheckable(true);
  }
  bars->addSeparator();
  add(bars, 40015, "Automatisch ano&rdnen", "Ctrl+Alt+A", [this] { OnToolbarsAutoArrange(); })
      ->setCheckable(true);

  QMenu* extras = m_menus[10];
  const char* optionKeys[3] = {"Ctrl+Shift+Alt+S", "Ctrl+Shift+Alt+T", "Ctrl+Shift+Alt+V"};
  const int optionIds[3] = {40162, 40163, 40166};
  for (int k = 0; k < 3; ++k)
    if (QAction* a = findChild<QAction*>(QString("options%1").arg(k))) {
      // These entries already exist under the names "options0" to "options2" and keep them, so the
      // command number goes into a property instead of the object name.
      a->setShortcut(QKeySequence(optionKeys[k]));
      a->setProperty("commandId", optionIds[k]);
    }
  add(extras, 40164, "Wave-&Instrumente...", "Ctrl+I", [this] { OnWaveInstruments(); });
  add(extras, 40168, "O&bertondemo...", "Ctrl+Shift+O", [this] { OnOvertoneDemo(); });

  // Context-menu entries of the step window and of the button strips.
  add(nullptr, 40206, "Assistent: &Normalmodus", nullptr, [this] { OnAssistNormalMode(); })->setCheckable(true);
  add(nullptr, 40207, "Assistent: &Expressmodus", nullptr, [this] { OnAssistExpressMode(); })->setCheckable(true);
  add(nullptr, 40208, "&Umschaltfenster automatisch ein-/ausblenden", nullptr, [this] { OnButtonStripAutoShow(); })
      ->setCheckable(true);

  for (QMenu* m : m_menus) connect(m, &QMenu::aboutToShow, this, [this] { updateCommandUi(); });
  // The toolbar submenu is not an element of m_menus, so the loop above does not cover it.
  connect(bars, &QMenu::aboutToShow, this, [this] { updateCommandUi(); });
  connect(this, &CRahmen::optionsRequested, this, [this](int which) {
    if (which == 0) OnOptionsSound();
    else if (which == 1) OnOptionsTransform();
    else OnOptionsMisc();
  });
}

// Remembers each found action so that later calls skip the search through the children. A QPointer
// turns null when its action is deleted, and a null entry is searched again, so a command added
// later is still found. Returns null for an unknown number.
QAction* CRahmen::commandAction(int id) const {
  QPointer<QAction>& known = m_commandActions[id];
  if (!known) known = findChild<QAction*>(QString("cmd%1").arg(id));
  return known;
}

void CRahmen::updateCommandUi() {
  for (int i = 0; i < toolbarCount; ++i) OnToggleToolbarUpdate(40210 + i, commandAction(40210 + i));
  OnToolbarsAutoArrangeUpdate(commandAction(40015));
  OnAssistModeUpdate(commandAction(40206), 0);
  OnAssistModeUpdate(commandAction(40207), 1);
  OnButtonStripAutoShowUpdate(commandAction(40208));
  // These two commands depend on installed callbacks and stay grey while the callback is empty;
  // their handlers test the same condition.
  if (QAction* a = commandAction(40164)) a->setEnabled(static_cast<bool>(waveInstrumentsDialog));
  if (QAction* a = commandAction(40168)) a->setEnabled(static_cast<bool>(overtoneDemoDialog));
  OnFileSaveUpdate(commandAction(57603));
  OnFileSaveUpdate(commandAction(57604));
}

// The option values are copied, so a change in m_config reaches docOptions only with the next
// call. The recognition profiles are passed by address and need no such refresh.
void CRahmen::syncDocOptions() {
  CDocOptions& d = docOptions();
  const CTransformOptions& t = m_config.transform;
  d.transform.windowMode = t.m_nWindowMode;
  d.transform.fftSize = t.m_nFftSize;
  d.transform.windowSeconds = t.m_dWindowDuration;
  d.transform.specRate = t.m_dSpecSampleRate;
  d.transform.improvedRes = t.m_bImprovedFft;
  d.specCreate = m_config.spectrumSettings.m_specCreate;
  d.specCreateDialog = runSpecCreateDialog;
  d.saveHintMode = m_config.misc.m_nSaveHint;
  d.saveHintHours = m_config.misc.m_nSaveHintHours;
  d.assistScript = m_config.newProjectScript;
  d.recogProfiles = &m_profDb;
}

// ---- New project and wave pools ----

CDocument* CRahmen::newProjectFromWave(const std::string& path) {
  CAssistCtrl& a = *m_assist;
  // Saved here for fail, which puts the state back. Closing on activation is switched off
  // meanwhile, and the old position is read before it may be replaced below.
  a.saveState();
  a.setCloseOnActivate(0);
  a.closeWnd();
  const QPoint position = a.getWndPos();
  // The creation steps appear at the default place, the corner of the
  // document area; but a main window moved aside for the step window has
  // that corner inside it: there the step window keeps its place.
  if (!CAssistCtrl::keepsPlaceBeside(position, a.shownRect().size(), frameGeometry(),
                                     isMaximized() || isFullScreen()))
    a.setWndPos(CAssistCtrl::noPosition, 0);
  // Common exit for a cancelled or failed creation: closes the step window, then restores
  // position, activation behaviour and saved state. It returns null so that callers can write
  // "return fail()".
  auto fail = [&]() -> CDocument* {
    a.closeWnd();
    a.setWndPos(position.x(), position.y());
    a.setCloseOnActivate(1);
    a.restoreState();
    return nullptr;
  };

  // Local copies, so that cancelling the dialog leaves the remembered script and mode unchanged.
  int script = m_config.newProjectScript, express = m_config.newProjectExpress;
  if (!a.runNewProjectDlg(script, express)) return fail();
  m_config.newProjectScript = script;
  m_config.newProjectExpress = express;
  syncDocOptions();  // the chosen script is the frame's current one

  std::string file = path;
  if (file.empty()) {
    a.showStep(script, express, 0, nullptr);
    std::vector<std::string> filters, exts;
    std::vector<int> groups;
    getSoundFileFilter(filters, exts, groups);
    FileDialogRequest r;
    r.openFileDialog = true;
    r.title = "Wave-Datei auswählen";
    for (const std::string& f : filters) r.filter += f;
    r.filter += "|";
    // Drops the extension's first character, so ".wav" would become "wav". getSoundFileFilter has
    // to deliver at least one non-empty extension: front() needs an element and substr(1) throws
    // on an empty string.
    r.defaultExt = exts.front().substr(1);
    r.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    r.fileName = g_lastSoundFile;
    const auto chosen = fileDialogService().promptFileName(r);
    if (!chosen) return fail();
    // Stored before the format check, so even a file rejected below is preset next time. A path
    // passed in by the caller is not remembered.
    g_lastSoundFile = chosen->path;
    file = chosen->path;
  }
  std::string ext;
  splitPath(file, nullptr, nullptr, nullptr, &ext);
  if (!isSoundFileExtension(ext)) {
    AfxMessageBox("Fehler: Ungültiges Dateiformat - der gewünschte Dateityp kann mit diesem Programm nicht "
                  "geöffnet werden.",
                  MB_ICONERROR);
    return fail();
  }
  syncDocOptions();
  // The callback shows step 1 in normal mode only; in express mode it does nothing.
  CDocument* doc = newProjectFromSoundFile(file, script, express != 0, [&] {
    if (!express) a.showStep(script, 0, 1, nullptr);
  });
  // The preset and the dialog's choices are remembered.
  m_config.spectrumSettings.m_specCreate = docOptions().specCreate;
  // The choices above are stored before this test, so they are kept even when no document results.
  if (!doc) return fail();
  return doc;
}

// Imports first and creates the document afterwards, so a failed import leaves no empty pool
// document behind. The file time is read at the start and later stored as the source's time.
CDocument* CRahmen::openWaveAsPool(const std::string& path) {
  std::string drive, dir, name, ext;
  splitPath(path, &drive, &dir, &name, &ext);
  FILETIME time;
  if (!getFileWriteTime(path, &time)) {
    AfxMessageBox(fmt::format("Fehler beim Zugriff auf Datei '{}': Kann Dateidatum nicht lesen.", path),
                  MB_ICONERROR);
    return nullptr;
  }
  CImportParams ip;
  ip.path = path;
  // Upper-casing makes the test independent of case: ".wav" and ".Wav" do not use the media
  // reader, ".mp3" does.
  ip.useMediaReader = upperAscii(ext) != ".WAV";
  // Has to exist before the import starts, since it is asked afterwards whether a memory box
  // appeared meanwhile.
  const COutOfMemoryBoxes memoryBoxes;
  const bool ok = doBackgrWork(importSoundFileWorker, &ip, "", "Importiere Wave-Datei...", {}, {}, nullptr, nullptr, 100);
  // Ownership is taken before the result is tested, so the early returns also free pools that a
  // cancelled import had already created.
  std::unique_ptr<CWavePool> left(ip.pool0), right(ip.pool1);
  if (!ok || !left) {
    // After the memory box no second one.
    if (!memoryBoxes.shown())
      AfxMessageBox(ip.error.empty() ? std::string("Aktion abgebrochen.") : ip.error, MB_ICONERROR);
    return nullptr;
  }
  CDocTemplate* pools = templateWithExt(".wavp");
  auto* doc = pools ? dynamic_cast<CWaveDok*>(pools->OpenDocumentFile("")) : nullptr;
  if (!doc) return nullptr;
  doc->m_strFilePath = path;
  setDocTitleFromPath(doc, path);
  // Must come before the moves below, which leave right empty; a stereo file would otherwise count
  // as one channel.
  doc->m_nNumChan = right ? 2 : 1;
  doc->setChannelPool(0, std::move(left));
  if (right) doc->setChannelPool(1, std::move(right));
  else doc->m_pPool[1] = nullptr;
  doc->m_strSrcFolder = drive + dir;
  removeTrailingSlash(doc->m_strSrcFolder);
  doc->m_strSrcName = name + ext;
  doc->m_srcTime = time;
  doc->m_nDeriveMode = CWaveDok::kWholeFile;
  // Cleared after the fields are filled, so the freshly imported document starts out unmodified.
  doc->SetModifiedFlag(false);
  // The document was opened empty, so its first view is told to update now that the pools are in
  // place.
  if (!doc->getViews().empty()) doc->getViews().front()->OnUpdate(nullptr, 0, nullptr);
  return doc;
}

// An installed openWaveQuestion replaces the dialog and must answer with the same codes: 1000 for
// a project, 1001 for a pool. Other results open nothing and give null.
CDocument* CRahmen::openWaveFileDlg(const std::string& path) {
  int result = IDCANCEL;
  if (openWaveQuestion) {
    result = openWaveQuestion();
  } else {
    COpenWaveDlg d(this);
    const int r = d.exec();
    result = r == QDialog::Rejected ? IDCANCEL : r;
  }
  if (result == 1000) return newProjectFromWave(path);
  if (result == 1001) return openWaveAsPool(path);
  return nullptr;
}

void CRahmen::OnNewProjectAssist() { newProjectFromWave({}); }

void CRahmen::OnNewWavePool() {
  if (CDocTemplate* pools = templateWithExt(".wavp")) pools->OpenDocumentFile("");
}

// ---- Toolbars ----

void CRahmen::OnToggleToolbar(int id) {
  const int i = id - 40210;
  if (i < 0 || i >= toolbarCount) return;
  QToolBar* tb = m_toolbars[static_cast<size_t>(i)];
  // isVisibleTo reports the toolbar's own state even while the main window is hidden, where
  // isVisible would be false.
  tb->setVisible(!tb->isVisibleTo(this));
  if (m_config.toolbarsAutoArrange) arrangeToolbars();
}

void CRahmen::OnToggleToolbarUpdate(int id, QAction* action) {
  const int i = id - 40210;
  if (!action || i < 0 || i >= toolbarCount) return;
  action->setText(QString::fromUtf8(toolbarInfos[static_cast<size_t>(i)].menuTitle));
  action->setChecked(m_toolbars[static_cast<size_t>(i)]->isVisibleTo(this));
}

void CRahmen::OnToolbarsAutoArrange() {
  m_config.toolbarsAutoArrange = !m_config.toolbarsAutoArrange;
  // Switching the option off leaves the toolbars where they are.
  if (m_config.toolbarsAutoArrange) arrangeToolbars();
}

void CRahmen::OnToolbarsAutoArrangeUpdate(QAction* action) {
  if (action) action->setChecked(m_config.toolbarsAutoArrange != 0);
}

// ---- Options and tools ----

void CRahmen::OnOptionsSound() {
  stopAllSound();
  // Without a sound object both lists stay empty and the dialog still opens.
  std::vector<std::string> waves, midis;
  if (m_sound) {
    m_sound->getSoundDevice().getDeviceNames(waves);
    m_sound->getMidiDevice().getDeviceNames(midis);
  }
  CSoundOptionsDlg d(m_config.sound, waves, midis, frameAnyDocumentOpen(), this);
  if (d.exec() != QDialog::Accepted) return;
  m_config.sound = d.m_options;
  openDevices();
  initUndoCache();  // keeps the documents' reserved MIDI channel in step
}

void CRahmen::OnOptionsTransform() {
  stopAllSound();
  // Stays 0 unless the active document is a wave document with a first channel pool.
  int rate = 0;
  if (auto* pool = dynamic_cast<CWaveDok*>(activeDocument ? activeDocument() : nullptr))
    if (pool->m_pPool[0]) rate = pool->m_pPool[0]->getSampleRate();
  CTransformOptionsDlg d(m_config.transform, rate, this);
  if (d.exec() == QDialog::Accepted) m_config.transform = d.m_options;
}

void CRahmen::OnOptionsMisc() {
  stopAllSound();
  CMiscOptionsDlg d(m_config.misc, this);
  if (d.exec() != QDialog::Accepted) return;
  m_config.misc = d.m_options;
  // The new options are stored first; the caches and the timer are then set up again, and
  // syncDocOptions passes the save hint settings on to the documents.
  initContentCache();
  initUndoCache();
  startHelpSwitchTimer();
  syncDocOptions();
}

void CRahmen::OnWaveInstruments() {
  if (!waveInstrumentsDialog) return;
  stopAllSound();
  waveInstrumentsDialog(m_instrDb);
  // Set after every run of the dialog, whether or not the database changed.
  m_instrDlgUsed = true;
}

void CRahmen::OnOvertoneDemo() {
  if (overtoneDemoDialog) overtoneDemoDialog();
}

// ---- Assistant and button strips ----

void CRahmen::OnAssistNormalMode() { m_assist->setExpressMode(0); }

void CRahmen::OnAssistExpressMode() { m_assist->setExpressMode(1); }

void CRahmen::OnAssistModeUpdate(QAction* action, int express) {
  // Comparing both as truth values checks exactly one of the two entries: with mode 1, command
  // 40206 (express 0) is unchecked and 40207 (express 1) checked.
  if (action) action->setChecked((m_assist->getExpressMode() != 0) == (express != 0));
}

void CRahmen::OnButtonStripAutoShow() {
  if (m_contextStrip) m_contextStrip->setAutoShow(!m_contextStrip->autoShow());
}

// With no registered strip the entry is disabled and unchecked.
void CRahmen::OnButtonStripAutoShowUpdate(QAction* action) {
  if (!action) return;
  action->setEnabled(m_contextStrip != nullptr);
  action->setChecked(m_contextStrip && m_contextStrip->autoShow());
}
