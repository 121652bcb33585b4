#pragma once
#include "documents/AppOptions.h"
#include "framework/ui/BaseDialog.h"

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QSlider;
class QLabel;
class QLineEdit;
class QRadioButton;
class QCheckBox;
class CRahmen;

// "Optionen Sound": edits a copy of the sound options.
class CSoundOptionsDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CSoundOptionsDlg(const CSoundOptions& options, std::vector<std::string> waveDevices,
                   std::vector<std::string> midiDevices, bool documentOpen, QWidget* parent = nullptr);
  CSoundOptions m_options;
  void accept() override;

 private:
  void showValues(const CSoundOptions& o);
  QComboBox *m_wave, *m_midi, *m_rate;
  QSlider *m_atten, *m_midiVol, *m_toneVol, *m_metro;
  QLineEdit *m_channel, *m_waveLat, *m_midiLat, *m_timer, *m_keyLat;
  QRadioButton *m_page, *m_scroll;
  std::vector<std::string> m_waveDevices, m_midiDevices;
  bool m_documentOpen;
  int m_startChannel;
};

// "Optionen Transformation": edits a copy of the transformation options.
class CTransformOptionsDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CTransformOptionsDlg(const CTransformOptions& options, int sampleRate, QWidget* parent = nullptr);
  CTransformOptions m_options;
  void accept() override;
  void updateInfo();

 private:
  void showValues(const CTransformOptions& o);
  int m_rate;
  QRadioButton *m_manual, *m_auto;
  QComboBox* m_size;
  QLineEdit *m_duration, *m_specRate;
  QCheckBox* m_improved;
  QLabel *m_info1007, *m_info1008, *m_info1011;
};

// "Optionen Verschiedenes": edits a copy of the miscellaneous options.
class CMiscOptionsDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CMiscOptionsDlg(const CMiscOptions& options, QWidget* parent = nullptr);
  CMiscOptions m_options;
  void accept() override;
  void updateEnabled();

 private:
  void showValues(const CMiscOptions& o);
  QLineEdit *m_cache, *m_memLimit, *m_diskLimit, *m_undoFolder, *m_stereoCache, *m_toneCache, *m_hours;
  QRadioButton *m_waveRam, *m_waveDisk, *m_specRam, *m_specDisk, *m_always, *m_never, *m_every;
  QCheckBox *m_restore, *m_maximised, *m_arrange, *m_preview, *m_helpSwitch;
};

// The nearest FFT size for a duration at a rate: below 3 samples 2, else
// the nearer power of two, the lower one on a tie.
int nearestFftSize(double rate, double seconds);
// Range check of a numeric edit with the German messages; false after the
// message.
// OK ("ctl1"), "Abbrechen" ("ctl2"), "Hilfe" ("ctl9") and "Standardwerte..."
// with its id, which asks before it calls onDefaults.
QDialogButtonBox* dialogButtonBox(QDialog* d, int defaultsId, std::function<void()> onDefaults);
bool checkIntRange(QLineEdit* edit, int lo, int hi, int& value);
bool checkDoubleRange(QLineEdit* edit, double lo, double hi, double& value);
