#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class QKeyEvent;
class QObject;
class QWidget;

// Whether a key press is the system's repetition of a held key. Under X
// without detectable auto-repeat only some repeats carry the flag; the
// others come as a release and a press with one timestamp, or as a press of
// a key that was never released. Time 0 is unknown.
class CKeyRepeatWatch {
 public:
  CKeyRepeatWatch();
  ~CKeyRepeatWatch();
  CKeyRepeatWatch(const CKeyRepeatWatch&) = delete;
  CKeyRepeatWatch& operator=(const CKeyRepeatWatch&) = delete;

  // The window whose keys the watch sees. A release that goes elsewhere
  // never comes back here: the held keys are forgotten when the window is
  // deactivated, when the focus leaves it, and when a popup takes the
  // keyboard (a menu opened by Alt+letter takes that letter's release
  // without moving the focus). Null: no window.
  void watchWindow(QWidget* window);

  // True when the press repeats a held key. A press without the flag makes
  // the key held; a flagged one tells nothing of where the key went down.
  bool press(const QKeyEvent& e);
  void release(const QKeyEvent& e);
  void forget() {
    m_held.clear();
    m_releasedKey = 0;
    m_releasedAt = 0;
  }
  bool isHeld(const QKeyEvent& e) const { return isHeld(keyOf(e)); }

 private:
  // The key on the keyboard: its scan code where the system gives one. The
  // key code changes with Shift between a press and its release ("!" goes
  // down, "1" comes up when Shift was let go of first).
  static int keyOf(const QKeyEvent& e);
  bool isHeld(int key) const { return std::find(m_held.begin(), m_held.end(), key) != m_held.end(); }

  std::vector<int> m_held;
  int m_releasedKey = 0;
  std::uint64_t m_releasedAt = 0;
  std::unique_ptr<QObject> m_focusWatch;
};
