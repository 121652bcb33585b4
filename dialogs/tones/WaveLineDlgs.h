#pragma once
#include "dialogs/records/ToneWaveDlgConf.h"
#include "framework/ui/BaseDialog.h"
#include "recognition/ToneTable.h"

#include <functional>
#include <memory>
#include <vector>

class CSpektrumDok;
class CTonePreview;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPainter;
class QRadioButton;
class QSize;
class QSlider;
class QVBoxLayout;

// The dialogs of the wave-line operations: where to apply the operation
// (scope and channels) and with which parameters. The caller copies the
// operation's record in (m_conf), calls setContext, runs the dialog and on
// OK takes back m_conf, m_nScope, m_area, m_nFirstChannel, m_nLastChannel.
// The vibrato and trill dialogs read what the user types into their record
// at once for the preview: take the record only after OK.
class CToneWaveBaseDlg : public CBaseDialog {
  Q_OBJECT
 public:
  // Scope codes.
  enum { scopeSection = 0, scopeWholeTone = 1, scopeAllTones = 2 };

  // tones: the marked tones as {first sample, first cell, last sample, last
  // cell}. At least one of them must have a wave line in profile, else the
  // dialog ends the program when it opens (a wrong use by the caller).
  void setContext(const CSpektrumDok* doc, bool rangeMarked, int rangeFirst, int rangeLast,
                  const std::vector<CToneRange>& tones, int profile, bool channelChoice,
                  int curFirstChannel, int curLastChannel);

  // Context.
  const CSpektrumDok* m_pDoc = nullptr;
  bool m_bRangeMarked = false;
  int m_nRangeFirst = 0, m_nRangeLast = 0;
  std::vector<CToneRange> m_vTones;
  int m_nProfile = 0;
  bool m_bChannelChoice = false;
  int m_nCurFirstChannel = 0, m_nCurLastChannel = 0;
  bool m_bContextSet = false;

  // Results, set on OK. For "Alle markierten Töne" only the two samples of
  // m_area are meaningful (its cells are 0).
  int m_nScope = 0;
  CToneRange m_area{0, 0, 0, 0};
  int m_nFirstChannel = 0, m_nLastChannel = 0;

  // The scope entries in the order of combo 1000 (filled when shown).
  std::vector<int> m_vScopeCodes;
  std::vector<CToneRange> m_vScopeAreas;

  void accept() override;

 protected:
  CToneWaveBaseDlg(int resourceId, const QString& caption, bool channelChoice, bool hasDefaults,
                   QWidget* parent);
  void showEvent(QShowEvent* e) override;
  // The concrete dialog's controls go here.
  QVBoxLayout* body() const { return m_body; }
  // Record into the controls.
  virtual void showFields() {}
  // Controls into the record with validation; false after the message.
  virtual bool takeFields() { return true; }
  // The record's defaults (after the user said yes).
  virtual void resetDefaults() {}
  // A hint static in the hint colour once shown.
  QLabel* hint(int id, const QString& t);

 private:
  void start();
  void fillScopes();

  bool m_bStarted = false;
  bool m_bHasChannelChoice;
  QVBoxLayout* m_body;
  QComboBox* m_scope;
  QLabel* m_channelLabel;
  QComboBox* m_channels;
  std::vector<int> m_hints;
};

// A left field, its "/" static and the right field of a left/right pair;
// the right ones show only in interpolation mode.
struct CToneWavePair {
  QLineEdit* left = nullptr;
  QLabel* slash = nullptr;
  QLineEdit* right = nullptr;
};

// The smoothing slider (0..100) with its "n %" static and the curve preview
// of the vibrato and trill dialogs.
struct CToneWaveCurve {
  QSlider* smooth = nullptr;
  QLabel* smoothLabel = nullptr;
  CTonePreview* preview = nullptr;
  // "Glättung:" in the grid's row: the slider (sliderId), its static (sliderId + 1).
  void addSmoothing(QGridLayout* g, int row, int sliderId);
  // The preview static (id) below the body's controls, drawn by paint.
  void addPreview(QVBoxLayout* body, int id, std::function<bool(QPainter&, QSize)> paint);
  // After the record changed: the smoothing's static and the picture follow.
  void follow(int smoothing);
  // Draws the preview now; true when it drew a curve.
  bool hasCurve() const;
};

// 448 "Wave-Verlauf: Formantkorrektur": explanation only.
class CToneWaveFormantDlg : public CToneWaveBaseDlg {
  Q_OBJECT
 public:
  explicit CToneWaveFormantDlg(QWidget* parent = nullptr);
};

// 449 "Wave-Verlauf: aus Spektrum/Tonteppich übernehmen". The warning shows
// while m_nViewProfile (the view's current edit profile; -1: m_nProfile)
// is not profile 0.
class CToneWaveFromSpecDlg : public CToneWaveBaseDlg {
  Q_OBJECT
 public:
  explicit CToneWaveFromSpecDlg(QWidget* parent = nullptr);
  CToneWaveFromSpecDlgConf m_conf;
  int m_nViewProfile = -1;
  void accept() override;

 protected:
  void showFields() override;
  bool takeFields() override;
  void resetDefaults() override { m_conf = CToneWaveFromSpecDlgConf(); }

 private:
  QCheckBox* m_ot;
  QCheckBox* m_ampl;
  QLabel* m_warning;
};

// 450 "Wave-Verlauf: Ampl skalieren" and 454 "Wave-Verlauf: Tonhöhe
// verschieben": relative or absolute, left/right pairs. The pitch dialog
// edits a CToneWavePitchShiftDlgConf through the same fields.
class CToneWaveScaleDlgBase : public CToneWaveBaseDlg {
  Q_OBJECT
 protected:
  CToneWaveScaleDlgBase(bool pitch, QWidget* parent);
  void showFields() override;
  bool takeFields() override;
  virtual CToneWaveAmplScaleDlgConf& conf() = 0;
  void updateVisible();
  void setMode(int mode);

  bool m_bPitch;
  QCheckBox* m_interp;
  QRadioButton* m_relative;
  QRadioButton* m_absolute;
  CToneWavePair m_rel, m_abs;
};
class CToneWaveAmplScaleDlg : public CToneWaveScaleDlgBase {
  Q_OBJECT
 public:
  explicit CToneWaveAmplScaleDlg(QWidget* parent = nullptr) : CToneWaveScaleDlgBase(false, parent) {}
  CToneWaveAmplScaleDlgConf m_conf;

 protected:
  CToneWaveAmplScaleDlgConf& conf() override { return m_conf; }
  void resetDefaults() override { m_conf = CToneWaveAmplScaleDlgConf(); }
};
class CToneWavePitchShiftDlg : public CToneWaveScaleDlgBase {
  Q_OBJECT
 public:
  explicit CToneWavePitchShiftDlg(QWidget* parent = nullptr) : CToneWaveScaleDlgBase(true, parent) {}
  CToneWavePitchShiftDlgConf m_conf;

 protected:
  CToneWaveAmplScaleDlgConf& conf() override { return m_conf; }
  void resetDefaults() override { m_conf = CToneWavePitchShiftDlgConf(); }
};

// 451 "Wave-Verlauf: Ampl glätten" and 455 "Wave-Verlauf: Tonhöhe glätten".
class CToneWaveSmoothDlgBase : public CToneWaveBaseDlg {
  Q_OBJECT
 public:
  CToneWaveSmoothDlgConf m_conf;

 protected:
  CToneWaveSmoothDlgBase(bool pitch, QWidget* parent);
  void showFields() override;
  bool takeFields() override;
  void resetDefaults() override { m_conf = CToneWaveSmoothDlgConf(); }

 private:
  QComboBox* m_window;
  QLineEdit* m_halfSize;
};
class CToneWaveAmplSmoothDlg : public CToneWaveSmoothDlgBase {
  Q_OBJECT
 public:
  explicit CToneWaveAmplSmoothDlg(QWidget* parent = nullptr) : CToneWaveSmoothDlgBase(false, parent) {}
};
class CToneWavePitchSmoothDlg : public CToneWaveSmoothDlgBase {
  Q_OBJECT
 public:
  explicit CToneWavePitchSmoothDlg(QWidget* parent = nullptr) : CToneWaveSmoothDlgBase(true, parent) {}
};

// 452 "Wave-Verlauf: Ampl-Schwankung skalieren" and 456 "Wave-Verlauf:
// Tonhöhen-Schwankung skalieren".
class CToneWaveFluctDlgBase : public CToneWaveBaseDlg {
  Q_OBJECT
 public:
  CToneWaveFluctDlgConf m_conf;

 protected:
  CToneWaveFluctDlgBase(bool pitch, QWidget* parent);
  void showFields() override;
  bool takeFields() override;
  void resetDefaults() override { m_conf = CToneWaveFluctDlgConf(); }

 private:
  void updateVisible();
  QCheckBox* m_interp;
  CToneWavePair m_factor;
};
class CToneWaveAmplFluctDlg : public CToneWaveFluctDlgBase {
  Q_OBJECT
 public:
  explicit CToneWaveAmplFluctDlg(QWidget* parent = nullptr) : CToneWaveFluctDlgBase(false, parent) {}
};
class CToneWavePitchFluctDlg : public CToneWaveFluctDlgBase {
  Q_OBJECT
 public:
  explicit CToneWavePitchFluctDlg(QWidget* parent = nullptr) : CToneWaveFluctDlgBase(true, parent) {}
};

// 453 "Wave-Verlauf: Ampl-Vibrato hinzufügen" (pitch false) and 457
// "Wave-Verlauf: Tonhöhen-Vibrato hinzufügen" (pitch true). The record is
// the one of the kind: conf() is a CToneWaveAmplVibratoDlgConf or a
// CToneWavePitchVibratoDlgConf.
class CToneWaveVibratoDlg : public CToneWaveBaseDlg {
  Q_OBJECT
 public:
  explicit CToneWaveVibratoDlg(bool pitch, QWidget* parent = nullptr);
  ~CToneWaveVibratoDlg() override;
  CToneWaveVibratoDlgConf& conf() { return *m_pConf; }
  bool isPitch() const { return m_bPitch; }
  // The preview's curve was drawn at its last paint.
  bool previewHasCurve() const;

 protected:
  void showFields() override;
  bool takeFields() override;
  void resetDefaults() override;

 private:
  void updateVisible();
  void reread();

  bool m_bPitch;
  std::unique_ptr<CToneWaveVibratoDlgConf> m_pConf;
  QCheckBox* m_interp;
  CToneWavePair m_ampl;
  QLabel* m_unit;
  QLabel* m_unitRight;
  QLineEdit* m_freq;
  QLineEdit* m_phase;
  QComboBox* m_form;
  CToneWaveCurve m_curve;
  bool m_bFilling = false;
};

// 458 "Wave-Verlauf: Triller/Verzierung hinzufügen".
class CToneWavePitchTrillDlg : public CToneWaveBaseDlg {
  Q_OBJECT
 public:
  explicit CToneWavePitchTrillDlg(QWidget* parent = nullptr);
  CToneWavePitchTrillDlgConf m_conf;
  void accept() override;
  bool previewHasCurve() const;

 protected:
  void showFields() override;
  bool takeFields() override;
  void resetDefaults() override { m_conf = CToneWavePitchTrillDlgConf(); }

 private:
  void reread();
  void updateEnabled();

  QLineEdit* m_start;
  QLineEdit* m_middle;
  QLineEdit* m_end;
  QLineEdit* m_repeats;
  QRadioButton* m_fixed;
  QRadioButton* m_fit;
  QLineEdit* m_rate;
  CToneWaveCurve m_curve;
  bool m_bFilling = false;
};

// 459 "Wave-Verlauf: Ton stimmen".
class CToneWaveTuneDlg : public CToneWaveBaseDlg {
  Q_OBJECT
 public:
  explicit CToneWaveTuneDlg(QWidget* parent = nullptr);
  CToneWaveTuneDlgConf m_conf;

 protected:
  void showFields() override;
  bool takeFields() override;
  void resetDefaults() override { m_conf = CToneWaveTuneDlgConf(); }

 private:
  QLineEdit* m_threshold;
};
