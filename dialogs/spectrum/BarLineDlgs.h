#pragma once
#include "analysis/BeatList.h"
#include "dialogs/records/BarLineDlgConf.h"
#include "dialogs/wave/WaveDialogs.h"
#include "documents/ProjectRecords.h"
#include "framework/ui/KeyRepeatWatch.h"

#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

// What the tapping dialog needs of the spectrum view: its playback and the
// project's metre. Playback speaks in spectrum samples.
class CBarLineTapHost {
 public:
  virtual ~CBarLineTapHost() = default;
  virtual int numerator() const = 0;
  // Seconds per spectrum sample.
  virtual double samplePeriod() const = 0;
  // The wave output latency of the sound options, ms.
  virtual int outputLatencyMs() const = 0;
  // The play cursor's sample.
  virtual int playPosition() const = 0;
  // The marked range, first <= last.
  virtual void markedRange(int& first, int& last) const = 0;
  // Silence with a click every clickPeriod samples from sample 0, until the
  // end of the spectrum.
  virtual void startCalibration(int clickPeriod, int volume) = 0;
  // The marked range in a loop at the given speed.
  virtual void startTapping(double speed) = 0;
  virtual void setSpeed(double speed) = 0;
  // Stops either and clears the view's flags.
  virtual void stopPlayback() = 0;
};

// 437 "Feste Taktstriche durch Mitklopfen": a calibration of the user's
// latency against a click track, then taps along with the marked range,
// each tap a fixed bar line (or beat line). Keys are taps while either
// runs; auto-repeats count nothing. The view ends either by posting
// playbackEnded() when the playback runs out.
class CBarLineTapDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  enum State { idle, calibrating, tapping };
  CBarLineTapDlg(CBarLineTapHost& host, QWidget* parent = nullptr);

  CBarLineTapDlgConf m_conf;
  std::vector<CFixedBarLine> m_newLines;
  // How long the result of a calibration shows before the section folds.
  double m_collapseDelay = 1.5;

  State state() const { return m_state; }
  int currentBeat() const { return m_beat; }
  int tapsPerBar() const { return m_taps; }
  bool calibrationCollapsed() const { return m_collapsed; }
  const std::vector<double>& tapOffsets() const { return m_offsets; }
  // One tap (a key press) at the host's play position.
  void tap();
  // The view's WM_APP+17: the playback left the range or ended.
  Q_INVOKABLE void playbackEnded();
  void setCollapsed(bool collapsed);
  void accept() override;
  void reject() override;

 protected:
  void OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class CTapBeatSquares;
  void startCalibration();
  void stopCalibration();
  void startTapping();
  void stopTapping();
  void resetDefaults();
  void showConf();
  void showStatistics();
  void showStatus();
  void updateEnabled();
  void tapsEdited();
  void beatClicked(int beat);
  int numerator() const;

  CBarLineTapHost& m_host;
  State m_state = idle;
  // A held key is one tap.
  CKeyRepeatWatch m_keys;
  int m_taps = 4;
  int m_beat = 3, m_savedBeat = 3;
  bool m_flash = false;
  bool m_collapsed = false;
  std::vector<double> m_offsets;
  int m_clickPeriod = 1;
  QWidget* m_calibration = nullptr;
  QWidget* m_indicator = nullptr;
  QWidget* m_squares = nullptr;
  QPushButton* m_collapse = nullptr;
  QSlider *m_volume = nullptr, *m_tempo = nullptr;
  QButtonGroup* m_beatLines = nullptr;
};

// 438 "Feste Taktstriche einfügen": whether tapped lines replace the fixed
// lines of the range or are added to them.
class CBarLineInsertDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CBarLineInsertDlg(QWidget* parent = nullptr);
  CBarLineInsertDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;

 private:
  QButtonGroup* m_mode;
};

// 439 "Eigenschaften fester Taktstrich": the beat the line marks (1 a real
// bar line) and how the span before it is filled.
class CBarLinePropDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CBarLinePropDlg(QWidget* parent = nullptr);
  int m_nBeat = 1;       // 1..m_nMaxBeat
  int m_nMode = 0;       // 0 "Auto-Einpassung", 1 "Direkt-Tempo"
  int m_nMaxBeat = 4;    // the numerator
  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  QButtonGroup* m_modes;
  QWidget* m_picture;
};

// 440 "Automatische Taktstriche": the project's settings of the automatic
// bar lines and whether the rhythm analysis runs again.
class CBarLineAutoDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CBarLineAutoDlg(QWidget* parent = nullptr);
  CBarLineAutoConf m_conf;
  bool m_bRerun = false;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;

 private:
  void showConf();
  void updateEnabled();
  QButtonGroup* m_mode;
  QSlider *m_bars, *m_fixed;
  QLabel *m_barsText, *m_fixedText;
  QCheckBox *m_features[3], *m_rerun;
};
