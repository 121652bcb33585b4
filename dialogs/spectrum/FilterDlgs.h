#pragma once
#include "audio/FilterKernel.h"
#include "dialogs/records/FilterDlgConf.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "framework/ui/BaseDialog.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class CSpecSample;
class CWaveSpectrum;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

// The frame shared by the filter dialogs with preview: explanations, the
// filter's own controls, the preview buttons "Änderung" (2000), "Original"
// (2001) and "Aus" (2002), "Standardwerte..." and OK/Cancel/Help. The
// dialog registers its preview callback while it is shown.
class CFilterPreviewDlg : public CBaseDialog {
  Q_OBJECT
 public:
  void accept() override;
  void reject() override;
  // Whether the change is being previewed.
  bool previewingChange() const { return m_mode == 2; }

 protected:
  CFilterPreviewDlg(CSpectrumPreviewHooks hooks, QWidget* parent);
  // Explanations from 10000 on, then params, the preview group, the
  // defaults button (its id) and the button row.
  void buildFrame(const QString& caption, int helpId, const QStringList& texts, QLayout* params,
                  int defaultsId = 3000);
  void showEvent(QShowEvent* e) override;
  // Reads and checks the controls into the record; false after the message.
  virtual bool readFields() = 0;
  virtual void showFields() = 0;
  virtual void resetRecord() = 0;
  virtual CPreviewCallback callback() = 0;
  void preview(int mode);
  // A radio button or combo box changed: the previewed change follows.
  void refreshPreview();

  CSpectrumPreviewHooks m_hooks;
  QVBoxLayout* m_main = nullptr;
  bool m_registered = false;
  int m_mode = 0;
  int m_explanations = 0;
};

// 424 "Filter: Schwellwert".
class CFilterThresholdDlg : public CFilterPreviewDlg {
  Q_OBJECT
 public:
  CFilterThresholdDlg(const CFilterThresholdDlgConf& conf, CSpectrumPreviewHooks hooks, QWidget* parent = nullptr);
  CFilterThresholdDlgConf m_conf;

 private:
  bool readFields() override;
  void showFields() override;
  void resetRecord() override { m_conf = {}; }
  CPreviewCallback callback() override;
  QLineEdit* m_edit;
};

// 428 "Filter: Vordergrund/Hintergrund"; m_nFirst, m_nLast: the marked range.
class CFilterForeBackgroundDlg : public CFilterPreviewDlg {
  Q_OBJECT
 public:
  CFilterForeBackgroundDlg(const CFilterForeBackgroundDlgConf& conf, int first, int last,
                           CSpectrumPreviewHooks hooks, QWidget* parent = nullptr);
  CFilterForeBackgroundDlgConf m_conf;
  int m_nFirst, m_nLast;
  double m_dWindowParam = 2.0;

 private:
  bool readFields() override;
  void showFields() override;
  void resetRecord() override { m_conf = {}; }
  CPreviewCallback callback() override;
  QRadioButton* m_isolate[2];
  QComboBox* m_window;
  QLineEdit* m_half;
};

// 429 "Filter: Tonhöhenglättung".
class CFilterPitchSmoothDlg : public CFilterPreviewDlg {
  Q_OBJECT
 public:
  CFilterPitchSmoothDlg(const CFilterPitchSmoothDlgConf& conf, CSpectrumPreviewHooks hooks, QWidget* parent = nullptr);
  CFilterPitchSmoothDlgConf m_conf;
  double m_dWindowParam = 2.0;

 private:
  bool readFields() override;
  void showFields() override;
  void resetRecord() override { m_conf = {}; }
  CPreviewCallback callback() override;
  QComboBox* m_window;
  QLineEdit* m_half;
};

// 430 and 431: harmonic or noise part, by the min/max or the peak method.
class CFilterHarmNoiseBaseDlg : public CFilterPreviewDlg {
  Q_OBJECT
 protected:
  CFilterHarmNoiseBaseDlg(CSpectrumPreviewHooks hooks, QWidget* parent);
  void build(const QString& caption, int helpId, const QStringList& texts, const QString& windowLabel,
             const QString& valueLabel);
  bool readInto(CFilterHarmNoiseDlgConf& conf, double valueMin, double valueMax);
  void showFrom(const CFilterHarmNoiseDlgConf& conf);
  QRadioButton* m_isolate[2];
  QLineEdit *m_half, *m_value;
};

class CFilterHarmNoiseMinMaxDlg : public CFilterHarmNoiseBaseDlg {
  Q_OBJECT
 public:
  CFilterHarmNoiseMinMaxDlg(const CFilterHarmNoiseDlgConf& conf, CSpectrumPreviewHooks hooks,
                            QWidget* parent = nullptr);
  CFilterHarmNoiseDlgConf m_conf;
  int m_nWindowType = 1;
  double m_dWindowParam = 2.0;

 private:
  bool readFields() override { return readInto(m_conf, 0.0, 100.0); }
  void showFields() override { showFrom(m_conf); }
  void resetRecord() override { m_conf = {}; }
  CPreviewCallback callback() override;
};

class CFilterHarmNoisePeakDlg : public CFilterHarmNoiseBaseDlg {
  Q_OBJECT
 public:
  CFilterHarmNoisePeakDlg(const CFilterHarmNoisePeakDlgConf& conf, CSpectrumPreviewHooks hooks,
                          QWidget* parent = nullptr);
  CFilterHarmNoisePeakDlgConf m_conf;

 private:
  bool readFields() override { return readInto(m_conf, -1.0, 1.0); }
  void showFields() override { showFrom(m_conf); }
  void resetRecord() override { m_conf = {}; }
  CPreviewCallback callback() override;
};

// 432 "Filter: Auflösungsverbesserung"; realSample is the view's tone
// recogniser's real-frequency sample (mode = keep contours).
class CFilterResolutionDlg : public CFilterPreviewDlg {
  Q_OBJECT
 public:
  CFilterResolutionDlg(const CFilterResolutionDlgConf& conf, std::function<void(int mode, CSpecSample&)> realSample,
                       CSpectrumPreviewHooks hooks, QWidget* parent = nullptr);
  CFilterResolutionDlgConf m_conf;

 private:
  bool readFields() override;
  void showFields() override;
  void resetRecord() override { m_conf = {}; }
  CPreviewCallback callback() override;
  std::function<void(int, CSpecSample&)> m_realSample;
  QCheckBox* m_keep;
};

// 436 "Filter: Bearbeitungsprofil": which edits of the current profile to
// apply; no preview.
class CFilterEditProfileDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CFilterEditProfileDlg(QWidget* parent = nullptr);
  std::string m_strProfileName;
  bool m_bFreqBoxes = true, m_bToneBoxes = true, m_bTargetWaveLines = true;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLabel* m_name;
  QCheckBox* m_check[3];
};

// The equaliser's curve editor: the curve over a piano keyboard, nodes
// added and removed with the right button, moved with the left.
class CEqualizerGraph : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kNone = static_cast<int>(0x80000000);
  CEqualizerGraph(CWaveEqualizer& eq, double stdPitch, QWidget* parent = nullptr);

  // Geometry from the widget's size and the curve's area and floor.
  void layoutGraph();
  int colWidth() const { return m_nColWidth; }
  int graphTop() const { return m_nGraphTop; }
  int graphBase() const { return m_nGraphBase; }
  int levelLo() const { return m_nLevelLo; }
  int levelHi() const { return m_nLevelHi; }
  int pitchX(int pitch) const;
  int levelToY(double level) const;
  double yToLevel(int y) const;
  // "+3.0 dB", "0.0 dB", with " = 0" below the floor.
  QString levelText(double level, int decimals) const;
  QString infoText() const { return m_info; }
  int selectedPitch() const { return m_nSelPitch; }
  void clearSelection();
  // Beeps of refused clicks, counted for whoever listens.
  std::function<void()> onBeep;
  std::function<void(const QString&)> onInfo;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool inGraph(int x, int y) const;
  void select(int x, int y);
  void setInfo(const QString& t);
  void updateInfo(int x, int y);
  void beep();

  CWaveEqualizer& m_eq;
  double m_dStdPitch;
  int m_lo = 12, m_hi = 144;
  int m_nColWidth = 1, m_nKbTop = 0, m_nKbHeight = 0, m_nGraphTop = 15, m_nGraphBase = 0;
  int m_nLevelLo = -3, m_nLevelHi = 3;
  int m_nSelPitch = kNone;
  bool m_bDragging = false;
  int m_dragDx = 0, m_dragDy = 0;
  CWaveEqualizer m_eqBackup;
  QString m_info;
};

// 425 "Filter: Equalizer".
class CFilterEqualizerDlg : public CFilterPreviewDlg {
  Q_OBJECT
 public:
  CFilterEqualizerDlg(const CFilterEqualizerDlgConf& conf, double stdPitch, CSpectrumPreviewHooks hooks,
                      QWidget* parent = nullptr);
  CFilterEqualizerDlgConf m_eq;
  double m_dStdPitch;
  CEqualizerGraph* graph() const { return m_graph; }
  void loadFile();
  void saveFile();

 private:
  bool readFields() override;
  void showFields() override;
  void resetRecord() override { m_eq = {}; }
  CPreviewCallback callback() override;
  CEqualizerGraph* m_graph;
  QLabel* m_infoLine;
  QRadioButton* m_mode[2];
};

// The 7 × 7 fields of a mask (time column c, frequency row r counted up
// from the lowest: id 1000 + 7 × (6 − r) + c) and their compilation.
class CMaskGrid {
 public:
  void build(QWidget* parent, QLayout* into);
  void show(const CTextGrid& grid);
  // The fields into grid and kernel (7 × 7, centre 3, 3); an entry that is
  // no number, or outside 0..1 with unitRange, is refused with the message
  // and the focus on its field.
  bool compile(CTextGrid& grid, CFilterKernel& kernel, bool unitRange);
  std::array<std::array<QLineEdit*, 7>, 7> fields{};
};

// 433 "Filter: Maske"; spectrum: the first channel's, whose frequencies the
// strengths follow.
class CFilterMaskDlg : public CFilterPreviewDlg {
  Q_OBJECT
 public:
  CFilterMaskDlg(const CFilterMaskDlgConf& conf, const CWaveSpectrum* spectrum, int first, int last,
                 CSpectrumPreviewHooks hooks, QWidget* parent = nullptr);
  CFilterMaskDlgConf m_conf;
  CFilterKernel m_kernel;
  std::vector<double> m_vWeights;
  const CWaveSpectrum* m_pSpectrum;
  int m_nFirst, m_nLast;
  bool compileMask();
  void loadFile();
  void saveFile();

 private:
  bool readFields() override { return compileMask(); }
  void showFields() override;
  void resetRecord() override { m_conf = {}; }
  CPreviewCallback callback() override;
  CMaskGrid m_grid;
  QLineEdit* m_divisor;
  QRadioButton* m_modes[3];
  QLineEdit* m_frq[2];
  QLineEdit* m_strength[4];
};

// 434 "Filter: Morphologie"; no preview.
class CFilterMorphDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CFilterMorphDlg(const CFilterMorphDlgConf& conf, QWidget* parent = nullptr);
  CFilterMorphDlgConf m_conf;
  CFilterKernel m_kernel;
  bool compileMask();
  void accept() override;
  void loadFile();
  void saveFile();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void showFields();
  CMaskGrid m_grid;
  QComboBox* m_operation;
  QLineEdit* m_iterations;
};
