#pragma once
#include <QMargins>
#include <QRect>
#include <QtCore/qnamespace.h>

#include <functional>

class CChannelSepFinalDlgConf;
class CMusicKey;
class CSpektrumAnsicht;
class QWidget;

// What the set-up of a new spectrum window uses from the dialogs and the
// tuning and key detection; the program connects them. An unset dialog is
// skipped ("später durchführen" for the offer, OK for the hint), an unset
// detection fails without a word.
struct CDeferredSetupHooks {
  // "Kanalauftrennung: Abschließender Schritt" on the record; only OK.
  std::function<void(CSpektrumAnsicht& view, CChannelSepFinalDlgConf& conf)> channelSepFinal;
  // "Kanalauftrennung: Hinweise".
  std::function<void(CSpektrumAnsicht& view)> channelSepHint;
  // "Neues Spektrum: Tonteppich und Zubehör": IDOK "Jetzt berechnen",
  // IDCANCEL "später durchführen".
  std::function<int(CSpektrumAnsicht& view)> carpetOffer;
  // "Tonteppich und Zubehör: Hinweise": IDOK or IDCANCEL; dontShowAgain is
  // the check box at OK.
  std::function<int(CSpektrumAnsicht& view, bool& dontShowAgain)> carpetHint;
  // "Tonteppich und Zubehör: Erfolg" with the project's tuning and key.
  std::function<void(CSpektrumAnsicht& view, double stdPitch, const CMusicKey& key)> carpetSuccess;
  // Tuning, then key detection; withDialog false in the express manner.
  // True when each found and set its result.
  std::function<bool(CSpektrumAnsicht& view, bool withDialog)> detectTuning;
  std::function<bool(CSpektrumAnsicht& view, bool withDialog)> detectKey;
  // The main frame's new-window hint (WM_APP+16) for the window; unset:
  // the main frame's own.
  std::function<void(QWidget* window)> newWindowHint;
  // The do-not-show-again flag of the hint; null: the main frame's.
  int* hintOff = nullptr;
};

CDeferredSetupHooks& deferredSetupHooks();

// Set-up kinds of a new window.
enum : int { setupPlain = 1, setupNewProject = 2, setupAssistant = 3, setupNone = 4 };

// Where the maximised main window goes beside the assistant window in the
// work area: the client rectangle (what setGeometry takes) whose frame, of
// the given margins, fills the work area's height from its left edge to 5
// pixels left of the assistant; its menu bar menusWidth wide at the least.
// A null rectangle where it stays maximised (no room for it, or for its
// menus).
QRect mainWindowBesideAssistant(const QRect& work, const QRect& assist, int menusWidth,
                                const QMargins& frame = {});

// The maximised main window moved beside the assistant window. A window
// manager may frame a maximised window thinner than a restored one (no
// borders): the first placement takes the margins the window has; once the
// restored window reports a frame of other margins, it is placed again by
// those, so that the whole frame stays in the work area.
class CBesideAssistantPlacement {
 public:
  CBesideAssistantPlacement(const QRect& work, const QRect& assist, int menusWidth)
      : m_work(work), m_assist(assist), m_menus(menusWidth) {}
  // The client rectangle for a frame of these margins; null where the
  // window stays maximised.
  QRect place(const QMargins& frame);
  // The window's state and frame margins as the window system reports them
  // after the placement: the client rectangle to place it at again, or a
  // null one. Done after one such placement, or once the window is no
  // longer restored.
  QRect reported(Qt::WindowStates state, const QMargins& frame);
  bool done() const { return m_done; }

 private:
  QRect m_work, m_assist;
  int m_menus;
  QMargins m_used;
  bool m_done = false;
};
