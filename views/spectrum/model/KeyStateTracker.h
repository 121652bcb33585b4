#pragma once
#include <array>
#include <cstdint>

// Which keys are held, by Windows virtual-key code: fed by the key events
// that reach the spectrum window, read where a mouse action depends on a
// held letter. Tests set it directly.
class CKeyStateTracker {
 public:
  void setDown(int virtualKey, bool down) {
    if (virtualKey > 0 && virtualKey < kKeys) m_down[static_cast<size_t>(virtualKey)] = down;
  }
  bool isDown(int virtualKey) const {
    return virtualKey > 0 && virtualKey < kKeys && m_down[static_cast<size_t>(virtualKey)];
  }
  // Focus left the window: no key counts as held any more.
  void releaseAll() { m_down.fill(false); }

 private:
  static constexpr int kKeys = 256;
  std::array<bool, kKeys> m_down{};
};
