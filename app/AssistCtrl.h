#pragma once
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CAssistWnd;
class CSpektrumAnsicht;
class QWidget;

// One step window: script, express flag, step and the view it works on
// (null for the steps that run while a project is being created).
struct CAssistStep {
  int script = -1;
  int express = 0;
  int step = 0;
  CSpektrumAnsicht* view = nullptr;
  bool operator==(const CAssistStep&) const = default;
};

// A monitor and the part of it that windows may use.
struct CAssistScreen {
  QRect geometry;
  QRect workArea;
};

// What the placement of the step window needs of the desktop and of the
// main frame; the frame installs the real ones, tests their own.
struct CAssistEnvironment {
  std::function<std::vector<CAssistScreen>()> screens;
  // The main frame's document area in screen coordinates.
  std::function<QRect()> clientArea;
  // Gives the keyboard back to the main frame after the step window showed.
  std::function<void()> activateMainFrame;
  // Runs the new-project dialog; true on OK with the choices written back.
  // Unset: the program's dialog over `dialogParent`.
  std::function<bool(int& script, int& express)> newProjectDialog;
  // The main frame: parent of the assistant's dialogs and owner of the
  // step window.
  QWidget* dialogParent = nullptr;
  // The main frame's remembered collapsed flag of the new-project dialog.
  int* newProjectCollapsed = nullptr;
  // A client-sized background for the assistant's dialogs.
  std::function<QPixmap(int w, int h)> background;
  // What the step window offers of the main frame: the sound options, a
  // help topic (mode 1 arranges program and help side by side), the mode
  // menu at a screen point, and the flag that stops the close question.
  std::function<void()> soundOptions;
  std::function<void(const std::string& topic, int mode)> showHelpTopic;
  std::function<void(QPoint)> modeMenu;
  int* closeHintOff = nullptr;
  // Runs the close question; true on OK with its check box. Unset: the
  // program's dialog.
  std::function<bool(int& dontShowAgain)> closeDialog;
};

// The assistant: the four scripts of steps, the one step window and where
// it appears, and one saved state for modal work.
class CAssistCtrl {
 public:
  static constexpr int noPosition = 0x7fffffff;
  static constexpr int scriptCount = 4;
  // The step window's nominal frame (its outer size) and the height of
  // its caption.
  static constexpr int stepWndWidth = 270, stepWndHeight = 420, stepWndCaption = 22;

  // imageFolder: the program's "Images" folder.
  explicit CAssistCtrl(std::string imageFolder = {});
  ~CAssistCtrl();
  CAssistCtrl(const CAssistCtrl&) = delete;
  CAssistCtrl& operator=(const CAssistCtrl&) = delete;

  void setEnvironment(CAssistEnvironment env) { m_env = std::move(env); }
  CAssistEnvironment& environment() { return m_env; }
  // Lets the documents close the window, ask for default steps and check
  // stored steps; undone by the destructor.
  void registerWithDocuments();

  const std::string& scriptTitle(int script) const;
  const std::string& scriptImage(int script) const;
  const std::string& imageFolder() const { return m_imageFolder; }
  int stepCount(int script) const;
  bool stepNeedsView(int script, int step) const;
  bool stepInExpress(int script, int step) const;
  int defaultScript() const { return m_defaultScript; }
  int defaultStep(int script) const;

  std::string getStepName(int script, int step) const;
  int prevAvailableStep(int script, int express, int step) const;
  int nextAvailableStep(int script, int express, int step) const;

  void showStep(int script, int express, int step, CSpektrumAnsicht* view);
  void closeWnd();
  void setWndPos(int x, int y) { m_wndPos = QPoint(x, y); }
  QPoint getWndPos() const { return m_wndPos; }
  void setCloseOnActivate(int flag) { m_closeOnActivate = flag; }
  int getCloseOnActivate() const { return m_closeOnActivate; }
  void setExpressMode(int express);
  int getExpressMode() const { return m_shown ? m_shown->express : 0; }
  bool isAtRecognitionStep() const;
  bool runNewProjectDlg(int& script, int& express);
  void saveState();
  void restoreState();
  // The step window; null when none shows.
  CAssistWnd* getWnd() const { return m_wnd; }

  // The step that a window would show now, and its frame rectangle.
  const std::optional<CAssistStep>& shownStep() const { return m_shown; }
  QRect shownRect() const { return m_shownRect; }
  // How many times a window was (re)created; a repeated showStep of the
  // same step does not count.
  int windowsCreated() const { return m_created; }

  // Top-left corner for a window of frame `r` whose client area starts
  // `captionHeight` below its top: the remembered corner when the middle of
  // its caption there lies inside the work area of the screen it touches
  // most, else the top-right corner of `client` with 5 pixels margin, moved
  // onto the screen where the client area reaches past it.
  static QPoint placeWindow(const QRect& r, int captionHeight, QPoint remembered,
                            const std::vector<CAssistScreen>& screens, const QRect& client);
  // Whether a step window of `size` (empty: the nominal one) at the
  // remembered corner stands clear of a main window that is neither
  // maximised nor full screen: a new project keeps it there.
  static bool keepsPlaceBeside(QPoint remembered, QSize size, const QRect& mainFrame, bool mainMaximised);

 private:
  std::vector<CAssistScreen> screens() const;
  QRect clientArea() const;

  std::string m_imageFolder;
  std::vector<std::string> m_scriptTitles;
  std::vector<std::string> m_scriptImages;
  std::vector<int> m_stepCounts;
  std::vector<std::vector<int>> m_stepNeedsView;
  std::vector<std::vector<int>> m_stepInExpress;
  int m_defaultScript = 0;
  std::vector<int> m_defaultSteps;
  std::optional<CAssistStep> m_shown;
  QRect m_shownRect;
  QPoint m_wndPos{noPosition, 0};
  int m_closeOnActivate = 1;
  CAssistStep m_savedState;
  CAssistEnvironment m_env;
  int m_created = 0;
  CAssistWnd* m_wnd = nullptr;
  bool m_registered = false;
};
