#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class QObject;
class QWidget;

// Whether a key press is the system's repetition of a held key. Under X
// without detectable auto-repeat only some repeats carry the flag; the
// others come as a release and a press with one timestamp, or as a press of
// a key that was never released. Keys by Qt key code; time 0 is unknown.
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
  bool press(int key, std::uint64_t time, bool flagged) {
    if (flagged) return true;
    const bool sameMoment = time != 0 && key == m_releasedKey && time == m_releasedAt;
    const bool held = isHeld(key);
    if (!held) m_held.push_back(key);
    return held || sameMoment;
  }
  void release(int key, std::uint64_t time) {
    m_held.erase(std::remove(m_held.begin(), m_held.end(), key), m_held.end());
    m_releasedKey = key;
    m_releasedAt = time;
  }
  void forget() {
    m_held.clear();
    m_releasedKey = 0;
    m_releasedAt = 0;
  }
  bool isHeld(int key) const { return std::find(m_held.begin(), m_held.end(), key) != m_held.end(); }

 private:
  std::vector<int> m_held;
  int m_releasedKey = 0;
  std::uint64_t m_releasedAt = 0;
  std::unique_ptr<QObject> m_focusWatch;
};
