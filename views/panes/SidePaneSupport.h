#pragma once
#include "audio/ClavSoundSettings.h"
#include "framework/GdiTypes.h"
#include "recognition/OTStructure.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CClaviature;
class CSpektrumAnsicht;
class CSpektrumPane;
class CWavePool;
class QPainter;
class QWidget;

// What the scale, keyboard and amplitude panes share: their keyboards'
// sound, the switch strip's frame, the grey ramp of the bars and the test
// tone of a column.

// The keyboard of a pane sounds the wave instrument "Klavier [Std]" through
// the main frame's devices (440 Hz, volume 0.4, velocity 80); without a
// main frame it stays silent.
void startPaneKeyboardSound(CClaviature& clav, QWidget* host);

// The sound settings of a pane's keyboard as the window record keeps them.
// The keyboard's sound mode starts with the pane's first showing; what is
// set before waits for it.
class CPaneKeyboardSound {
 public:
  explicit CPaneKeyboardSound(CClaviature& clav) : m_clav(clav) {}
  // startPaneKeyboardSound, once, then the settings set so far.
  void start(QWidget* host);
  bool started() const { return m_started; }
  // Lets a sounding key go and ends the sound mode for good; the settings
  // stay for the window record.
  void stop();
  void setSettings(const CClavSoundSettings& s);
  void setStdPitch(double hz);
  CClavSoundSettings settings() const;

 private:
  CClaviature& m_clav;
  bool m_started = false;
  std::optional<CClavSoundSettings> m_settings;
  std::optional<double> m_stdPitch;
};

// The frame around the pane's switch strip while the view shows strips.
void drawPaneStripFrame(QPainter& p, const CSpektrumPane& pane, const CSpektrumAnsicht* view);

// The grey of intensity i (0..255): 255 - i in each colour.
inline uint32_t paneGrey(int i) {
  const uint32_t g = static_cast<uint32_t>(255 - i);
  return 0xFF000000u | (g << 16) | (g << 8) | g;
}

// The 0.5 s test tone of a column: with overtone n (1..16) that overtone
// alone at n times the frequency with the amplitude (level / 100)^2, with 0
// all sixteen at the structure's relative amplitudes.
std::unique_ptr<CWavePool> makeColumnTone(const COTStructure& s, int n, double frequency, int level);

// Plays the pool to its end on the main frame's sound device under a wait
// cursor; a failure shows the player's text. Tests replace the player.
void playPaneTone(QWidget* parent, const CWavePool& pool);
// The sound options' level of the test tones (default 20).
int paneToneLevel();
