#pragma once
#include "audio/DurSoundSynth.h"
#include "audio/SpecSample.h"
#include "audio/WaveSpectrum.h"
#include "framework/ui/BaseDialog.h"

#include <QImage>

#include <array>

class CDirectSoundDevice;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

// 471 "Obertondemo": two tones, each a fundamental and sixteen overtones,
// sound together while the user changes the overtones' levels; the pitch
// and frequency of every overtone and where the overtones of both tones
// fall on a keyboard strip are shown. Each tone plays through a synthesiser
// of its own; a device that cannot take a second stream gets both tones
// mixed into one.
class COvertoneDemoDlg : public CBaseDialog {
  Q_OBJECT
 public:
  // latency in seconds; the device stays the caller's.
  COvertoneDemoDlg(CDirectSoundDevice* device, double latency, QWidget* parent = nullptr);
  ~COvertoneDemoDlg() override;

  // Overtone k (0..15) of tone t: frequency and pitch, rounded to whole
  // semitones when asked.
  void overtone(int t, int k, double& frequency, double& pitch) const;
  // The sample of tone t as it sounds: 16 points.
  CSpecSample buildSample(int t) const;
  // The amplitude code of a level (0..100) at a volume (0..100).
  static uint8_t amplitudeCode(int level, int volume);
  // The strip's pitches: lowest and highest.
  void pitchRange(int& low, int& high) const;
  // The key width (at least 2) and the number of keys drawn for n
  // semitones in W pixels.
  static void keyLayout(int W, int n, int& keyWidth, int& keys);
  // Both tones sounding (or their mix).
  bool tonesRunning() const;
  bool mixed() const { return m_mixed; }
  // Stops both, takes the fields and starts both again; false when a value
  // is out of range or a tone cannot start.
  bool restartTones();
  // The strip area in dialog coordinates.
  QRect diagramRect() const;

  int m_sampleRate = 44100;
  double m_standardPitch = 440.0;
  int m_roundToSemitones = 0;
  std::array<double, 2> m_pitch{60.0, 60.0};
  std::array<int, 2> m_volume{100, 100};
  std::array<std::array<int, 16>, 2> m_overtones{};
  std::array<CDurSoundSynth, 2> m_synth;
  std::array<CWaveSpectrum, 2> m_spectrum;

  void accept() override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void setupSpectrum(int t);
  bool startTone(int t);
  bool startMixed();
  void stopTones();
  void refreshLabels();
  bool takeFields();
  void levelChanged(int t);
  void drawDiagram(QPainter& p);
  CSpecSample mixedSample() const;

  CDirectSoundDevice* m_device;
  double m_latency;
  bool m_mixed = false;
  CWaveSpectrum m_mixSpectrum;
  std::array<QLineEdit*, 2> m_pitchEdit{};
  std::array<QSlider*, 2> m_volumeSlider{};
  std::array<QLabel*, 2> m_volumeLabel{};
  std::array<std::array<QSlider*, 16>, 2> m_levelSlider{};
  std::array<std::array<QLabel*, 16>, 2> m_levelLabel{}, m_pitchLabel{}, m_frqLabel{};
  QLineEdit *m_rateEdit = nullptr, *m_stdPitchEdit = nullptr;
  QCheckBox* m_round = nullptr;
  QWidget* m_line = nullptr;
  QImage m_ear;
};

class CRahmen;
// "Obertondemo...": the dialog on the main frame's sound device with the
// sound options' latency, modal.
void runOvertoneDemo(CRahmen& frame);
