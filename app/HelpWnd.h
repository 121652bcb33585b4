#pragma once
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <string>

class QMainWindow;
class QMenu;
class QTextBrowser;
class QListWidget;
class QSplitter;
class QUrl;

// One window of the manual: the manual (index 0) has a contents pane left
// of its page; the quick starts (1 to 3) show their page alone.
class CHelpWnd : public QWidget {
  Q_OBJECT
 public:
  CHelpWnd(int index, const QString& folder, QWidget* parent = nullptr);
  int index() const { return m_index; }
  // Shows the page at the anchor (empty: its top).
  void showPage(const QString& file, const QString& anchor);
  QString currentPage() const;
  QString currentAnchor() const { return m_anchor; }
  // The page pane, where the text begins.
  QTextBrowser* pagePane() const { return m_browser; }
  QListWidget* contentsPane() const { return m_contents; }
  // How far right of the window's left edge the page pane begins.
  int pageOffset() const;

 private:
  void markShownPage(const QUrl& url);

  int m_index;
  QString m_folder;
  QString m_anchor;
  QTextBrowser* m_browser = nullptr;
  QListWidget* m_contents = nullptr;
  QSplitter* m_splitter = nullptr;
};

// The program's manual in windows of its own beside the main window: the
// Help menu's topics, context help and the arrangement of the two windows.
// HTML pages in the program folder's "Doc/qntSonolab-2-de" (or
// "Doku/Handbuch/qntSonolab-2-de"); a topic is a page of that name or an
// anchor of that name in any page.
class CHelpSystem {
 public:
  enum Mode { showTopic = 0, showAndArrange = 1, contents = 2, keywordIndex = 3 };
  enum Command : unsigned { helpContext = 1, helpIndex = 3 };
  static constexpr int windowCount = 4;

  CHelpSystem(std::string programFolder, QMainWindow* mainWindow);
  ~CHelpSystem();

  std::string getHelpFilePath(int index) const;
  bool showHelpTopic(int index, int mode, const std::string& topic);
  // index -1: the first open help window.
  bool arrangeHelpWindow(int index);
  // helpData: a resource id + 0x20000 or a command id + 0x10000.
  void winHelp(unsigned long helpData, unsigned command);
  void closeHelpWindows();
  // The window the last display call gave; null when none.
  CHelpWnd* getHelpWindow() const { return m_helpWindow; }
  CHelpWnd* openWindow(int index) const;
  void switchActivationByMouse(bool towardsHelp);

  // The topic of a help id; wavePoolActive picks the wave pool's topic
  // where a command has one of each kind. Empty: no topic.
  static std::string topicOf(unsigned long helpData, bool wavePoolActive);
  // The dialog's resource id for context help (0 when unknown).
  static int dialogResourceId(const QWidget* dialog);
  // Whether the arrangement or a new help window still places w again as
  // the window manager changes its frame.
  static bool placing(const QWidget* w);

  // Whether the active document is a wave pool, for context help.
  std::function<bool()> wavePoolActive;
  // The assistant's step window, when one is open (null rect: none).
  std::function<QRect()> assistantWindowRect;

 private:
  QString folder() const;
  // The page and anchor a topic stands in, or an empty page.
  std::pair<QString, QString> resolve(const QString& topic, int index) const;
  void indexTopics() const;
  QRect paneRect(const CHelpWnd* w) const;
  QRect workArea() const;
  // The client rectangle of a help window right of the split whose frame, of
  // these margins, reaches from top to the work area's bottom and right edge.
  static QRect besideRect(const CHelpWnd* w, int split, int top, const QRect& work, const QMargins& frame);
  void placeNewWindow(CHelpWnd* w) const;
  void keepUsableBesideDialog(CHelpWnd* w) const;

  std::string m_program;
  QPointer<QMainWindow> m_main;
  std::array<QPointer<CHelpWnd>, windowCount> m_windows;
  QPointer<CHelpWnd> m_helpWindow;
  mutable std::map<QString, QString> m_anchors;  // anchor -> page
  mutable bool m_indexed = false;
};

// The Help menu's entries and their commands, and F1 / Shift+F1 on the
// frame; dialogs' help buttons reach the same help.
void buildHelpMenu(QMainWindow* frame, QMenu* help, CHelpSystem& system);
// Removes the entries this edition does not offer (File/New, recognition
// profiles, laboratory options) and the separators left over.
void removeUnavailableMenuItems(QMainWindow* frame);
