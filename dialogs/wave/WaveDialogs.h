#pragma once
#include "documents/WaveEdit.h"
#include "framework/ui/BaseDialog.h"
#include "records/WaveViewSettings.h"

#include <QAbstractSpinBox>
#include <QString>

#include <functional>

class QBoxLayout;
class QButtonGroup;
class QLineEdit;
class QVBoxLayout;

// The spin control beside a semitone field: the up arrow reports MFC's
// negative delta.
class CSemitoneSpin : public QAbstractSpinBox {
 public:
  CSemitoneSpin(QWidget* parent, std::function<void(int)> onDelta);
  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  std::function<void(int)> m_onDelta;
};

// The small modal dialogs of the wave window's commands. Each edits a copy
// of its record (a public field): the caller fills it before DoModal and
// takes it back after IDOK. Values out of their range are refused with the
// German range message and the dialog stays open.
class CWaveDlgBase : public CBaseDialog {
  Q_OBJECT
 public:
  // IDOK or IDCANCEL.
  int DoModal();

 protected:
  CWaveDlgBase(int templateId, const QString& caption, QWidget* parent);
  // Fills the controls when the dialog first shows.
  virtual void OnInitDialog() {}
  void showEvent(QShowEvent* e) override;

  // Controls named "ctl" + id, added to the given layout (the dialog's
  // column when null).
  QLineEdit* addEdit(int id, const QString& label, QBoxLayout* into = nullptr, const QString& unit = {});
  QButtonGroup* addRadios(const std::vector<std::pair<int, QString>>& radios, QBoxLayout* into = nullptr,
                          const QString& title = {});
  // An explanatory text, drawn in the explanatory colour when it has an id.
  void addText(int id, const QString& text, QBoxLayout* into = nullptr);
  // OK, Abbrechen, Hilfe and, with defaults, "Standardwerte..." (3000),
  // which asks and then calls onDefaults.
  void addButtons(bool defaults);
  virtual void onDefaults() {}

  void setDouble(int id, double v);
  void setInt(int id, int v);
  // Reads a number; lo > hi: any number. False after the message, with the
  // field focused.
  bool readDouble(int id, double lo, double hi, double& v);
  bool readInt(int id, int lo, int hi, int& v);
  // Checks the radio of value in the group (none when out of range).
  static void check(QButtonGroup* group, int value);

  QVBoxLayout* m_column;

 private:
  bool m_initDone = false;
};

// "Wave-Export": 8 or 16 bits.
class CWaveExportDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CWaveExportDlg(QWidget* parent = nullptr);
  CWaveExportDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;

 private:
  QButtonGroup* m_width;
};

// "Pool-Signal einfügen": mode, the two volumes and the overflow mode.
// Without a range of two samples mixing (mode 3) is not offered.
class CWavePasteDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  CWavePasteDlg(bool hasRange, QWidget* parent = nullptr);
  CWavePasteDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;

 private:
  void showRecord();
  void updateEnabling();
  bool m_hasRange;
  QButtonGroup* m_mode;
  QButtonGroup* m_overflow;
};

// "Markierter Bereich": a time range in seconds; both -DBL_MAX open with
// empty fields.
class CMarkedRangeDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CMarkedRangeDlg(QWidget* parent = nullptr);
  double m_start;
  double m_end;
  void accept() override;

 protected:
  void OnInitDialog() override;
};

// "Lautstärke": factor and overflow mode.
class CWaveVolumeDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CWaveVolumeDlg(QWidget* parent = nullptr);
  CWaveVolumeDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;

 private:
  void showRecord();
  QButtonGroup* m_overflow;
};

// "Stereokanäle abmischen": the four factors and the overflow mode.
class CWaveChannelMixDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CWaveChannelMixDlg(QWidget* parent = nullptr);
  CWaveChannelMixDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;

 private:
  void showRecord();
  bool readRecord();
  // "Kanäle vertauschen".
  void swapChannels();
  QButtonGroup* m_overflow;
};

// "DC-Anteil hinzufügen".
class CWaveDCOffsetDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CWaveDCOffsetDlg(QWidget* parent = nullptr);
  CWaveDCOffsetDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;
};

// "Rauschen hinzufügen".
class CWaveNoiseDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CWaveNoiseDlg(QWidget* parent = nullptr);
  CWaveNoiseDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;
};

// "Signal hinzufügen": shape, frequency or pitch (coupled through the
// document's standard pitch), amplitude, phase, partials, AM and FM.
class CWaveAddSignalDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  CWaveAddSignalDlg(double stdPitch, QWidget* parent = nullptr);
  CWaveAddSignalDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;

 private:
  void showRecord();
  void updateEnabling();
  // The field that is not authoritative, from the other.
  void recomputeDependent();
  void frequencyEdited(const QString& text);
  void pitchEdited(const QString& text);
  double m_stdPitch;
  QButtonGroup* m_shape;
  QButtonGroup* m_period;
};

// "Format: Mono -> Stereo" (407) or "Format: Stereo -> Mono" (408).
class CWavePoolChannelFormatDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  CWavePoolChannelFormatDlg(bool toMono, QWidget* parent = nullptr);
  CWaveChannelFormatDlgConf m_conf;
  void accept() override;

 protected:
  void OnInitDialog() override;
  void onDefaults() override;

 private:
  bool m_toMono;
  QButtonGroup* m_mode;
};

// "Eigenschaften Wave-Pool": format, size, rate, standard pitch and the
// import information (read only).
class CWavePoolPropDlg : public CWaveDlgBase {
  Q_OBJECT
 public:
  explicit CWavePoolPropDlg(QWidget* parent = nullptr);
  CWavePoolProps m_props;
  void accept() override;
  // The spin control 1012: a negative delta raises the semitones by one,
  // any other lowers them.
  void spinSemitones(int delta);

 protected:
  void OnInitDialog() override;

 private:
  void pitchEdited(const QString& text);
  void semitonesEdited(const QString& text);
};
