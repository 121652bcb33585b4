#pragma once
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;
class QMdiArea;
class QMdiSubWindow;
class QMainWindow;

// What an update handler sets on a command's entry before a menu shows.
struct CCmdUI {
  bool enabled = true;
  std::optional<bool> checked;
  std::optional<QString> text;  // the whole entry text, shortcut after a tab
};

// A window part that handles commands by id, as a message map does.
class CCommandTarget {
 public:
  virtual ~CCommandTarget() = default;
  // Whether the part handles the command at all.
  virtual bool hasCommand(int id) const = 0;
  // True when it took the command.
  virtual bool onCommand(int id) = 0;
  // True when the command has an update handler here, which set ui.
  virtual bool onUpdateCommand(int id, CCmdUI& ui) = 0;
  // Around the update of every entry, for work the round needs once.
  virtual void beginUpdateRound() {}
  virtual void endUpdateRound() {}
};

// The commands of the spectrum window: one QAction per command id (its data
// the id, its object name "cmd" + id), routed to the active spectrum view,
// then its frame, then the application. Entries show their shortcut after a
// tab. While a spectrum window is active its entries stand in the main
// window's menus of the same titles; they leave when another window (or
// none) becomes active. Another window's set may hold the same QAction
// for an id (the toolbar button stands for both): the set that shows gives
// it its text, key and check box.
class CSpectrumCommands : public QObject {
  Q_OBJECT
 public:
  // The targets of the active spectrum window, null when none is active.
  using TargetsOf = std::function<std::vector<CCommandTarget*>()>;

  // The entries go into main's menus; parent owns the registry.
  CSpectrumCommands(QMainWindow* main, QObject* parent);
  ~CSpectrumCommands() override;

  // An entry: menu path ("&Ansicht/&Frequenzansicht"), the text with its
  // shortcut after a tab ("&Markierte Töne\tStrg+J"), checkable or not.
  // ownShortcut false: the window handles the key itself, the entry only
  // names it.
  // An empty path: a command without a menu place (its key and routing stay).
  QAction* add(int id, const QString& menuPath, const QString& text, bool checkable = false,
               bool ownShortcut = true);
  // The entry of id stands in a second menu too (one action, one state).
  void alsoIn(int id, const QString& menuPath);
  // A second key of the entry of id, which its menu text does not name.
  void alsoKey(int id, const QKeySequence& key);
  // A button of the main window that carries the command id for the kind
  // of window this set serves (it carries another set's command for
  // another kind). While this set shows and the button's data is id, the
  // button takes the entry's state and runs the command; its text and its
  // data stay the main window's.
  void carriedBy(int id, QAction* button);
  QAction* action(int id) const;
  // The application's handler, after the view and the frame.
  void setApplicationTarget(CCommandTarget* target) { m_appTarget = target; }
  void setApplicationTarget(std::unique_ptr<CCommandTarget> target) {
    m_ownedAppTarget = std::move(target);
    m_appTarget = m_ownedAppTarget.get();
  }
  // Whether a is an entry of this registry or a button standing for one.
  bool isEntryAction(const QAction* a) const;
  void setTargets(TargetsOf targets) { m_targets = std::move(targets); }

  // Routes a command; false when no target took it.
  bool route(int id);
  // Runs the update handlers of every entry (an entry no target handles is
  // disabled).
  void updateUi();
  // The entries into the main window's menus, or out of them; hiding takes
  // away only what showing put there, the main window's own entries stay.
  void showEntries(bool shown);
  bool entriesShown() const { return m_shown; }
  // The entries stand in the menus while area's active window is one that
  // serves says is this set's. On each activation all sets of the area
  // that lose it leave first and the one that gains it shows last, in
  // whatever order the sets were made.
  void showWhile(QMdiArea* area, std::function<bool(QMdiSubWindow*)> serves);

 signals:
  // A command was routed (taken or not): the states may have changed.
  void commandRouted(int id);

 private:
  struct Entry {
    int id;
    QString menuPath;
    std::vector<QString> morePaths;
    QString text;
    QAction* action;
    // The entry and the toolbar buttons that stand for the same command.
    std::vector<QAction*> aliases;
    // Buttons that carry the command by turns (carriedBy).
    std::vector<QPointer<QAction>> carriers;
    bool checkable;
    bool ownShortcut;
    QList<QKeySequence> moreKeys = {};
  };
  std::vector<CCommandTarget*> targets() const;
  bool routeToTargets(int id);
  QMenu* menuFor(const QString& path);
  // This set's text, key and check box on its entry's actions; undress
  // gives the actions it did not make their own back.
  void dress(const Entry& e);
  void undress(const Entry& e);

  QPointer<QMainWindow> m_main;
  TargetsOf m_targets;
  CCommandTarget* m_appTarget = nullptr;
  std::unique_ptr<CCommandTarget> m_ownedAppTarget;
  std::vector<Entry> m_entries;
  std::map<int, size_t> m_index;
  // Submenus made for the entries, by full path.
  std::map<QString, QPointer<QMenu>> m_menus;
  bool m_shown = false;
  // What showing put into the menus and the main window, for hiding to take.
  std::vector<std::pair<QPointer<QWidget>, QPointer<QAction>>> m_placed;
  // The main window's menus whose opening refreshes this set's entries;
  // another set that shares a menu keeps its own list.
  std::vector<QPointer<QMenu>> m_refreshedMenus;
};

// The main window's own commands as the application's target: the actions
// of the main window named "cmd" + id that no registry entry stands for.
// update refreshes their state before it is read.
class CMainFrameCommands : public CCommandTarget {
 public:
  CMainFrameCommands(QMainWindow* main, const CSpectrumCommands* registry, std::function<void()> update);
  bool hasCommand(int id) const override { return ownAction(id) != nullptr; }
  bool onCommand(int id) override;
  bool onUpdateCommand(int id, CCmdUI& ui) override;
  // The main window's states once per round, its entries found once.
  void beginUpdateRound() override;
  void endUpdateRound() override;

 private:
  QAction* ownAction(int id) const;
  QAction* findOwnAction(int id) const;
  QPointer<QMainWindow> m_main;
  const CSpectrumCommands* m_registry;
  std::function<void()> m_update;
  bool m_inRound = false;
  mutable std::map<int, QAction*> m_roundActions;
};

// The entries of the spectrum window's menus that exist so far.
void assembleSpectrumMenus(CSpectrumCommands& commands);

// The main window (when it is the program's) keeps the entries' states up
// to date with its own, and after each command routed through them.
void followMainFrameStates(CSpectrumCommands* commands, QMainWindow* main);
// Ctrl+Tab and Ctrl+Shift+Tab, with which the main window switches its
// windows: a window passes them on.
bool isWindowSwitchKey(const QKeyEvent& e);
