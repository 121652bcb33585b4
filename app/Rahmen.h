#pragma once
#include "app/AssistCtrl.h"
#include "app/FrameServices.h"
#include "documents/AppConfig.h"
#include "framework/ui/CoolMDIFrameWnd.h"
#include "recognition/InstrDatabase.h"
#include "recognition/RecogProfDatabase.h"
#include "recognition/VoiceRecog.h"

#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QToolBar;
class QMenu;
class QMdiArea;
class CSoundServices;
class CWavePool;
class CDocument;
class QAction;
class CButtonStripToggle;
class CHelpSystem;

// Where the program finds its own files and keeps the user's.
struct CAppFolders {
  std::string program;    // databases, metronome, "Images", "Symbols", copied folders
  std::string appData;    // the user's application-data folder
  std::string documents;  // the user's documents folder
  std::string company() const { return appData + "/quintor-software"; }
  std::string user() const { return company() + "/quintor sonolab"; }
  std::string docs() const { return documents + "/quintor sonolab 2.0"; }
  // Where the example songs are copied; file dialogs start there.
  std::string examples() const { return docs() + "/Beispiele"; }
  static CAppFolders fromSystem();
};

// The main window: owns every service that outlives a document, reads the
// configuration file while it is built and writes it when it closes.
class CRahmen : public CCoolMDIFrameWnd {
  Q_OBJECT
 public:
  static constexpr int toolbarCount = 11;
  struct ToolbarInfo {
    const char* menuTitle;
    const char* strip;
    int controlId;
  };
  static const std::array<ToolbarInfo, toolbarCount> toolbarInfos;

  explicit CRahmen(const CAppFolders& folders);
  // The start picture while the frame is built (tests switch it off).
  static void setSplashShown(bool shown);
  // The sound file chosen last for a new project is kept for the run of the
  // program; a test that starts a program of its own starts without it.
  static void forgetChosenSoundFile();
  ~CRahmen() override;

  // The creation steps after the window exists: folders, configuration,
  // caches, databases, devices, metronome.
  void create();

  CAppConfig& config() { return m_config; }
  const CAppFolders& folders() const { return m_folders; }
  QToolBar* toolbar(int i) const { return m_toolbars[static_cast<size_t>(i)]; }
  QMenu* menu(int i) const { return m_menus[static_cast<size_t>(i)]; }
  ConfigLoad configLoad() const { return m_configLoad; }
  CInstrDatabase& instrumentDb() { return m_instrDb; }
  CRecogProfDatabase& profileDb() { return m_profDb; }
  CWavePool* metronome(int i) const { return m_metronome[static_cast<size_t>(i)]; }
  bool started() const { return m_started; }
  CSoundServices* soundServices() const { return m_sound.get(); }
  // The client area that holds the document windows.
  QMdiArea* mdiArea() const { return m_mdiArea; }

  // Visible toolbars first in index order, then the hidden ones, side by
  // side on the top dock area.
  void arrangeToolbars();
  // Applies the configuration's placement when it is valid and its title
  // bar lies on a present screen; false when it was not applied.
  bool applyPlacement();
  void showDefaultToolbars();
  void saveToolbarState();
  bool restoreToolbarState();

  void initContentCache();
  void initUndoCache();
  void openDevices();

  // Runs once the event loop runs (posted by the application).
  void showWelcome();
  // What the welcome dialog's result asks for; replaced by tests.
  std::function<int()> runWelcomeDialog;

  // The views of every open document stop playing (WM_APP+15).
  void stopAllSound();
  // Timer 2: activation follows the mouse between program and help window
  // while the option asks for it.
  void startHelpSwitchTimer();
  bool helpSwitchTimerRunning() const { return m_helpSwitchTimer.isActive(); }
  void setHelpSystem(CHelpSystem* help) { m_help = help; }
  CHelpSystem* helpSystem() const { return m_help; }
  // WM_APP+16 from a newly opened view with its frame window: the note
  // that it covers the previous window.
  void onNewWindowDlg(QWidget* frameWindow);
  // Shows "Neues Fenster" and returns its check box; replaced by tests.
  std::function<bool()> runNewWindowDialog;
  CFrameClipboards clipboards;

  // The active view's text for the undo button's tooltip; empty: the
  // command's own text.
  std::string undoToolTip;

  // The three clipboard buttons of "Bearbeiten": range commands (kind 0,
  // wave view) or tone commands (kind 1, spectrum view). A button carries
  // its command as its data; the commands of the active window's kind give
  // it its state and run when it is clicked.
  void updateViewToolbarButtons(int kind);
  QAction* clipboardAction(int i) const { return m_clipboard[static_cast<size_t>(i)]; }
  // The command of button i (0 cut, 1 copy, 2 paste) for a kind of view.
  static int clipboardCommand(int kind, int i) { return 40006 + 3 * (kind ? 1 : 0) + i; }
  // The file name without folder and extension, or the default.
  static std::string makeDisplayName(const CDocument* doc, const std::string& defaultName);
  // Title + " (" + path + ")" when the path is not empty.
  static void setDocTitleFromPath(CDocument* doc, const std::string& path);
  // At least 1 x 1; the background image's top-left part stretched over it.
  QPixmap createBackgroundBitmap(int width, int height) const;

  // ---- Commands of the frame (FrameCommands.cpp) ----
  CAssistCtrl& assistCtrl() { return *m_assist; }
  // The road from a sound file (empty: asked for) to a new project through
  // the assistant; null after a message or a cancel, the assistant as before.
  CDocument* newProjectFromWave(const std::string& path);
  CDocument* openWaveAsPool(const std::string& path);
  // Asks whether the sound file becomes a project or a wave pool.
  CDocument* openWaveFileDlg(const std::string& path);
  void OnNewProjectAssist();
  void OnNewWavePool();
  void OnToggleToolbar(int id);
  void OnToggleToolbarUpdate(int id, QAction* action);
  void OnToolbarsAutoArrange();
  void OnToolbarsAutoArrangeUpdate(QAction* action);
  void OnOptionsSound();
  void OnOptionsTransform();
  void OnOptionsMisc();
  void OnWaveInstruments();
  void OnOvertoneDemo();
  void OnAssistNormalMode();
  void OnAssistExpressMode();
  void OnAssistModeUpdate(QAction* action, int express);
  void OnButtonStripAutoShow();
  void OnButtonStripAutoShowUpdate(QAction* action);
  // The strip that last opened its context menu; null when it goes away.
  void setContextButtonStrip(CButtonStripToggle* strip) { m_contextStrip = strip; }
  CButtonStripToggle* contextButtonStrip() const { return m_contextStrip; }
  // Runs the update handlers of every command entry.
  void updateCommandUi();
  // The entry of a command id ("cmd" + id), or null.
  QAction* commandAction(int id) const;
  // The active window's document (activeMdiDocument unless replaced).
  std::function<CDocument*()> activeDocument;
  // The dialogs that come with the side panes; unset: their entries are off.
  std::function<void(CInstrDatabase&)> waveInstrumentsDialog;
  std::function<void()> overtoneDemoDialog;
  // The answer of "Wave-Datei öffnen" (1000, 1001 or cancel); unset: the dialog.
  std::function<int()> openWaveQuestion;
  // Copies the options the documents read (transformation, save hint,
  // assistant script, recognition profiles); after start-up, the
  // miscellaneous options and before a spectrum is created.
  void syncDocOptions();

  // ---- File and window commands (FrameFileCommands.cpp) ----
  // The document of the current document window, or null.
  CDocument* activeMdiDocument() const;
  // Shows and activates the first window of an open document; false when
  // it has none.
  bool activateDocumentWindow(CDocument* doc);
  // "Speichern": the active document under its own name (asked for when it
  // has none or may not be written); "Speichern unter": always asked for.
  void OnFileSave();
  void OnFileSaveAs();
  void OnFileSaveUpdate(QAction* action);
  // Ctrl+F4: the current document window closes (its questions first).
  void OnCloseActiveWindow();

  // ---- Window menu and command states (FrameWindows.cpp) ----
  // The states of the menu entries and toolbar buttons are brought up to
  // date once the events now queued have run: after a command, an input, a
  // window's message (then after delayMs), as the frame's idle time does.
  void requestCommandUiUpdate(int delayMs = 0);
  // At once: the frame's update handlers and the windows' (see
  // addCommandUpdater), the window list; menus without entries hide.
  void refreshCommandUi();
  // Update handlers of a kind of window, run while owner lives.
  void addCommandUpdater(QObject* owner, std::function<void()> update);
  QMenu* windowMenu() const { return m_windowMenu; }
  // "Fenster": cascade, one below the other, side by side, the minimised
  // ones in a row at the bottom.
  void OnWindowCascade();
  void OnWindowTileHorz();
  void OnWindowTileVert();
  void OnWindowArrange();

 signals:
  void fileOpenRequested();
  void optionsRequested(int which);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void buildMenusAndToolbars();
  void buildWindowMenu();
  void updateWindowList();
  void hideEmptyMenus();
  void buildFrameCommands();
  void buildFileCommands();
  void createFolders();
  void loadDatabases();
  void loadMetronome();
  // Saves what the program keeps; the windows' work stops first, before
  // the devices close and the metronome and databases go.
  void shutDown();
  void stopWindowsWork();
  CWindowPlacement currentPlacement() const;

  // What the undo cache was last set up with.
  struct UndoSetup {
    int memoryKB = -1, diskKB = -1;
    std::string folder;
    bool waveOnDisk = false, specOnDisk = false;
    bool operator==(const UndoSetup&) const = default;
  };

  CAppFolders m_folders;
  CAppConfig m_config;
  std::optional<UndoSetup> m_undoSetup;
  ConfigLoad m_configLoad = ConfigLoad::missing;
  std::array<QToolBar*, toolbarCount> m_toolbars{};
  std::array<QMenu*, toolbarCount> m_menus{};
  CInstrDatabase m_instrDb;
  bool m_instrDlgUsed = false;
  CVoiceRecog m_voiceRecog;
  CRecogProfDatabase m_profDb;
  std::unique_ptr<CSoundServices> m_sound;
  std::array<CWavePool*, 2> m_metronome{};
  bool m_started = false;
  bool m_shutDown = false;
  int m_lastWidth = 0;
  QImage m_background;
  std::array<QAction*, 3> m_clipboard{};
  QTimer m_arrangeTimer;
  void onHelpSwitchTimer();
  // Changed predefined database entries live in per-user copies, read
  // before the program's files (DatabaseCopies.cpp).
  void loadPredefCopies();
  void takeDatabaseSnapshots();
  void savePredefCopies();
  bool instrumentUserPartChanged();
  std::vector<uint8_t> m_instrPredefBytes, m_instrUserBytes, m_profPredefBytes;
  QTimer m_helpSwitchTimer;
  int m_mouseOver = 0;  // 1 over the main window, 2 over the help window
  CHelpSystem* m_help = nullptr;
  std::unique_ptr<CAssistCtrl> m_assist;
  CButtonStripToggle* m_contextStrip = nullptr;
  QMdiArea* m_mdiArea = nullptr;
  QMenu* m_windowMenu = nullptr;
  std::optional<QStringList> m_windowListKey;
  // The command entries found so far: the states are asked for after every
  // input, and a search goes through every widget of every window.
  mutable QHash<int, QPointer<QAction>> m_commandActions;
  QTimer m_commandUiTimer;
  QObject* m_idleFilter = nullptr;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_commandUpdaters;
};

CRahmen* mainFrame();
// The main frame's sound services; the process's without a main frame or
// without services of its own.
CSoundServices& programSoundServices();
