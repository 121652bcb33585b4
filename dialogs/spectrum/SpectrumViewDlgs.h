#pragma once
#include "analysis/model/KeyRecog.h"
#include "dialogs/records/ExportDlgConf.h"
#include "framework/ui/BaseDialog.h"

#include <functional>
#include <vector>

class CWaveSpectrum;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

// Changes one played sample: index in the source, the source spectrum and
// a one-sample working spectrum whose sample 0 is what is heard.
using CPreviewCallback = std::function<void(int index, const CWaveSpectrum& source, CWaveSpectrum& work)>;

// What a dialog with sound preview asks of its spectrum view. Unset members
// do nothing (a view without playback).
struct CSpectrumPreviewHooks {
  // Registers the dialog's callback; an empty one unregisters it.
  std::function<void(CPreviewCallback)> setPreviewDialog;
  // 0 off, 1 the marked range unchanged, 2 through the callback. False when
  // the view refused (it has told the user why).
  std::function<bool(int mode)> setPreviewMode;
  // The play cursor (sample index) and moving it; playback keeps running.
  std::function<int()> playCursor;
  std::function<void(int)> setPlayCursor;
};

// 181 "Tonansicht: Hintergrund": what the tone view shows behind its tones.
class CToneViewBackgroundDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CToneViewBackgroundDlg(QWidget* parent = nullptr);
  int m_nBackground = 0;       // 0..6
  int m_nCarpetDisplay = 0;    // 0..4
  int m_nSmoothHalfWidth = 3;  // 1..20
  int m_nHarmHalfWidth = 3;    // 1..20
  bool m_bStereo = true;       // in: two channels
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QRadioButton* m_background[7];
  QRadioButton* m_carpet[5];
  QLineEdit *m_smooth, *m_harm;
};

// The view's four bar-line display settings.
struct CBarLineDisplay {
  bool m_bBarLines = true;
  bool m_bBarNumbers = true;
  bool m_bBeats = false;
  int m_nBeatIntensity = 128;  // 0..255
  friend bool operator==(const CBarLineDisplay&, const CBarLineDisplay&) = default;
};

// 182 "Ansicht Taktstriche und Taktschläge": every change goes into the
// view at once (apply writes it and repaints); Cancel puts back what the
// view had.
class CBarLineViewDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CBarLineViewDlg(const CBarLineDisplay& current, std::function<void(const CBarLineDisplay&)> apply,
                  QWidget* parent = nullptr);
  CBarLineDisplay m_values;
  void accept() override;
  void reject() override;

 private:
  void changed();
  CBarLineDisplay m_saved;
  std::function<void(const CBarLineDisplay&)> m_apply;
  QCheckBox* m_check[3];
  QSlider* m_intensity;
  QLabel* m_value;
};

// The shared part of 184 and 190: one edit, the preview buttons 2000..2002
// and "Standardwerte...".
class CPreviewValueDlg : public CBaseDialog {
  Q_OBJECT
 public:
  void accept() override;
  void reject() override;

 protected:
  CPreviewValueDlg(CSpectrumPreviewHooks hooks, QWidget* parent);
  void build(const QString& caption, int helpId, const QString& label, const QString& unit,
             const QString& text1, const QString& text2);
  void showEvent(QShowEvent* e) override;
  // Reads and checks the edit into the record; false after the message.
  virtual bool readValue() = 0;
  virtual void showValue() = 0;
  virtual void resetValue() = 0;
  virtual CPreviewCallback callback() = 0;
  void preview(int mode);

  CSpectrumPreviewHooks m_hooks;
  QLineEdit* m_edit = nullptr;
  bool m_registered = false;
};

// 184 "Lautstärke" on the marked range.
class CVolumeDlg : public CPreviewValueDlg {
  Q_OBJECT
 public:
  CVolumeDlg(const CVolumeDlgConf& conf, CSpectrumPreviewHooks hooks, QWidget* parent = nullptr);
  CVolumeDlgConf m_conf;

 private:
  bool readValue() override;
  void showValue() override;
  void resetValue() override { m_conf = CVolumeDlgConf(); }
  CPreviewCallback callback() override;
};

// 190 "Pitch-Shifting" on the marked range; mode and halfWidth are the
// project's pitch-shift settings the command also uses.
class CPitchShiftDlg : public CPreviewValueDlg {
  Q_OBJECT
 public:
  CPitchShiftDlg(const CPitchShiftDlgConf& conf, int mode, int halfWidth, CSpectrumPreviewHooks hooks,
                 QWidget* parent = nullptr);
  CPitchShiftDlgConf m_conf;

 private:
  bool readValue() override;
  void showValue() override;
  void resetValue() override { m_conf = CPitchShiftDlgConf(); }
  CPreviewCallback callback() override;
  int m_mode, m_halfWidth;
};

// 189 "Time-Stretching" of the whole file.
class CTimeStretchDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CTimeStretchDlg(QWidget* parent = nullptr);
  CTimeStretchDlgConf m_conf;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* m_edit;
};

// 191 "Stimmung ermitteln": the tuning found; "Übernehmen" is IDOK.
class CTuningDetectDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CTuningDetectDlg(QWidget* parent = nullptr);
  double m_dStdPitch = 440.0;  // Hz
  double m_dStdDev = 0.0;      // semitones

 protected:
  void showEvent(QShowEvent* e) override;
};

// 192 "Tonart ermitteln": the keys found, best first (up to three shown);
// m_nChoice is the chosen one after "Übernehmen". An empty list offers
// nothing to take.
class CKeyDetectDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CKeyDetectDlg(QWidget* parent = nullptr);
  std::vector<CKeyInfo> m_vKeys;
  int m_nChoice = -1;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QRadioButton* m_radio[3];
};

// "440 Hz + 0.25 Halbtöne" in brackets: the line under a tuning.
QString tuningDeviationText(double stdPitch);
