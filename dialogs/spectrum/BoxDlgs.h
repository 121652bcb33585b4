#pragma once
#include "dialogs/records/FilterDlgConf.h"
#include "framework/ui/BaseDialog.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CSpektrumDok;
class CFreqIsolBox;
class CFreqVolumeBox;
class CFreqBridgeBox;
class CFreqTransposeBox;
class CToneIsolBox;
class CToneVolumeBox;
class CToneTransposeBox;
class CToneMultiTransposeBox;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The property dialogs of the boxes laid over the spectrum and the tone
// carpet. They only collect values: the caller copies the box's values in
// (fromBox), runs the dialog and after OK records the undo step
// "Boxeigenschaften" and writes them back (toBox).

// The ARGB colours in which the spectrum view draws the box kinds; each
// dialog shows its kind's colour in static 1000.
namespace boxcolour {
constexpr uint32_t isolation = 0x3700FF00;
constexpr uint32_t volume = 0x37FF0000;
constexpr uint32_t bridge = 0x23FF00FF;
constexpr uint32_t transposition = 0x7DFFCC00;
constexpr uint32_t multiTransposition = 0x3700FFFF;
}  // namespace boxcolour

// The dialogs whose values come as a left/right pair: without
// "Interpolations-Modus" (4000) only [0] shows and is taken; [1] keeps what
// it had. Fields: left 1010 + row, right 2010 + row, "/" 3010 + row.
class CBoxPairDlgBase : public CBaseDialog {
  Q_OBJECT
 public:
  int32_t m_bInterp = 0;
  void accept() override;

 protected:
  CBoxPairDlgBase(int resourceId, const QString& caption, uint32_t argb, const QString& explanation,
                  QWidget* parent);
  // One pair row bound to values[2]; unranged rows take any number.
  void addRow(const QString& label, double* values, bool ranged, double lo, double hi);
  // Rows 0..2 of a transposition box: "Halbtöne" (any number, with its
  // hint 10001), then the old and the new content's factor (0..100000; the
  // old one unranged where it may go below 0). Their hints are the caller's.
  void addTransposeRows(double* semitones, const QString& oldLabel, double* oldFactor, bool oldRanged,
                        const QString& newLabel, double* newFactor);
  // A box's pairs into the rows' values and back, in the order of addRow,
  // with the box's interpolation flag.
  void pairsFromBox(int32_t interp, std::initializer_list<const double*> pairs);
  void pairsToBox(int32_t& interp, std::initializer_list<double*> pairs) const;
  // A hint static in the hint colour.
  QLabel* hint(int id, const QString& t);
  QGridLayout* rows() const { return m_rows; }
  QVBoxLayout* body() const { return m_body; }
  void showEvent(QShowEvent* e) override;
  // More to check after the pairs; false after the message.
  virtual bool takeMore() { return true; }
  virtual void showMore() {}

 private:
  struct Row {
    double* values;
    bool ranged;
    double lo, hi;
    QLineEdit* left;
    QLabel* slash;
    QLineEdit* right;
  };
  void updateVisible();

  std::vector<Row> m_vRows;
  std::vector<int> m_hints;
  QCheckBox* m_interp;
  QGridLayout* m_rows;
  QVBoxLayout* m_body;
};

// 413 / 414 / 417: a factor 0..100000 per edge.
class CFactorBoxDlg : public CBoxPairDlgBase {
  Q_OBJECT
 public:
  double m_dFactor[2] = {1.0, 1.0};

 protected:
  CFactorBoxDlg(int resourceId, const QString& caption, uint32_t argb, const QString& explanation,
                QWidget* parent);
};

// 413 "Eigenschaften Isolierbox" of the frequency view.
class CIsolBoxFrqDlg : public CFactorBoxDlg {
  Q_OBJECT
 public:
  explicit CIsolBoxFrqDlg(QWidget* parent = nullptr);
  void fromBox(const CFreqIsolBox& b);
  void toBox(CFreqIsolBox& b) const;
};

// 414 "Eigenschaften Lautstärkebox" of the frequency view.
class CVolBoxFrqDlg : public CFactorBoxDlg {
  Q_OBJECT
 public:
  explicit CVolBoxFrqDlg(QWidget* parent = nullptr);
  void fromBox(const CFreqVolumeBox& b);
  void toBox(CFreqVolumeBox& b) const;
};

// 417 "Eigenschaften Isolierbox" of the tone view.
class CIsolBoxToneDlg : public CFactorBoxDlg {
  Q_OBJECT
 public:
  explicit CIsolBoxToneDlg(QWidget* parent = nullptr);
  void fromBox(const CToneIsolBox& b);
  void toBox(CToneIsolBox& b) const;
};

// 416 "Eigenschaften Transponier-Box" of the frequency view.
class CTransBoxFrqDlg : public CBoxPairDlgBase {
  Q_OBJECT
 public:
  explicit CTransBoxFrqDlg(QWidget* parent = nullptr);
  double m_dSemitones[2] = {0.0, 0.0};
  double m_dOldFactor[2] = {0.0, 0.0};
  double m_dNewFactor[2] = {1.0, 1.0};
  void fromBox(const CFreqTransposeBox& b);
  void toBox(CFreqTransposeBox& b) const;
};

// 418 "Eigenschaften Lautstärkebox" of the tone view.
class CVolBoxToneDlg : public CBoxPairDlgBase {
  Q_OBJECT
 public:
  explicit CVolBoxToneDlg(QWidget* parent = nullptr);
  double m_dFactor[2] = {-5.0, -5.0};
  double m_dCompensation[2] = {0.0, 0.0};
  void fromBox(const CToneVolumeBox& b);
  void toBox(CToneVolumeBox& b) const;
};

// 419 "Eigenschaften Transponierbox" of the tone view.
class CTransBoxToneDlg : public CBoxPairDlgBase {
  Q_OBJECT
 public:
  explicit CTransBoxToneDlg(QWidget* parent = nullptr);
  double m_dSemitones[2] = {0.0, 0.0};
  double m_dOldFactor[2] = {-5.0, -5.0};
  double m_dNewFactor[2] = {1.0, 1.0};
  int32_t m_bFormantCorr = 0;
  void fromBox(const CToneTransposeBox& b);
  void toBox(CToneTransposeBox& b) const;

 protected:
  bool takeMore() override;
  void showMore() override;

 private:
  QCheckBox* m_formant;
};

// 415 "Eigenschaften Brückenbox": the transition's range in percent of the
// box width, 0 <= from <= to <= 100, drawn as a step in static 1012.
class CBridgeBoxDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CBridgeBoxDlg(QWidget* parent = nullptr);
  double m_dFrom = 0.0;
  double m_dTo = 100.0;
  void fromBox(const CFreqBridgeBox& b);
  void toBox(CFreqBridgeBox& b) const;
  void accept() override;

  // The diagram's x of a percentage for a static of the given left edge
  // and width.
  static int diagramX(int left, int width, double percent);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void reread();
  QLineEdit* m_from;
  QLineEdit* m_to;
  QWidget* m_diagram;
  bool m_bFilling = false;
};

// 420 "Eigenschaften Multitransponierbox": a pitch shift per key, drawn as
// arrows from the upper keyboard (source) to the lower one (target). The
// arrows and "Setzen" change the members while the dialog runs: take them
// only after OK.
class CMultiTransBoxDlg : public CBaseDialog {
  Q_OBJECT
 public:
  static constexpr int kKeys = 88;
  static constexpr int kLowest = 21;
  static constexpr int kHighest = 108;

  explicit CMultiTransBoxDlg(QWidget* parent = nullptr);
  ~CMultiTransBoxDlg() override;

  std::vector<double> m_vShifts = std::vector<double>(kKeys, 0.0);
  double m_dOldFactor = -5.0;
  double m_dNewFactor = 1.0;
  double m_dThreshold = 0.0001;
  int m_nRangeLo = kLowest;
  int m_nRangeHi = kHighest;
  int m_nPitchClass = 12;  // 0..11 c .. h, 12 "[alle]"
  QString m_strShift = "0";

  void fromBox(const CToneMultiTransposeBox& b);
  void toBox(CToneMultiTransposeBox& b) const;
  void accept() override;

  // The arrow's label: "+ %.1f" or "- %.1f" with the absolute value.
  static QString shiftLabel(double shift);

  // The drawing area and its layout, in area coordinates (for the tests
  // and the mouse).
  QWidget* drawingArea() const { return m_area; }
  int keyWidth() const;
  int upperKeyboardTop() const;
  int lowerKeyboardTop() const;
  int keyLength() const;
  QPoint anchor(int key) const;
  QPoint arrowEnd(int key) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  friend class CMultiTransArea;
  void onSet();
  void rangeEdited();
  void showRange();
  bool readRange(int& lo, int& hi) const;

  struct Drawing;
  // The drawing laid out for the area's present size.
  const Drawing& laidOut() const;
  std::unique_ptr<Drawing> m_draw;
  QWidget* m_area;
  QLineEdit* m_old;
  QLineEdit* m_new;
  QLineEdit* m_threshold;
  QComboBox* m_pitchClass;
  QLineEdit* m_lo;
  QLineEdit* m_hi;
  QLineEdit* m_shift;
  bool m_bSelfWrite = false;
};

// 422 "Box in anderes Profil duplizieren" and 423 "Boxen in anderes Profil
// duplizieren": the target among the other five edit profiles. Both edit
// m_conf (CBoxesDuplicateDlgConf adds nothing to it: the caller copies its
// record in and out).
class CBoxDuplicateDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CBoxDuplicateDlg(const CSpektrumDok& doc, int currentProfile, QWidget* parent = nullptr);
  CBoxDuplicateDlgConf m_conf;
  void accept() override;

 protected:
  // viewMode < 0: the one-box dialog 422; 0 frequency, 1 tone view: 423.
  CBoxDuplicateDlg(const CSpektrumDok& doc, int currentProfile, int viewMode, QWidget* parent);
  void showEvent(QShowEvent* e) override;

 private:
  void showTarget(int fallback);
  std::string profileName(int i) const;

  const CSpektrumDok& m_doc;
  int m_nCurrent;
  bool m_bStarted = false;
  QComboBox* m_target;
};

class CBoxesDuplicateDlg : public CBoxDuplicateDlg {
  Q_OBJECT
 public:
  CBoxesDuplicateDlg(const CSpektrumDok& doc, int currentProfile, int viewMode, QWidget* parent = nullptr);
};
