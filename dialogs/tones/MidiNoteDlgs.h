#pragma once
#include "dialogs/records/BarLineDlgConf.h"
#include "framework/ui/BaseDialog.h"

#include <cstdint>
#include <vector>

class CSpektrumDok;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The tone view's dialogs on MIDI notes. Each edits a copy of its record
// (or the values the caller filled in); after OK the caller takes them back
// and changes the document.

// 441 "Stimme(n) markieren": which voices' tones to mark, optionally only
// within a pitch range. The caller fills m_vAvailable (1 for a voice that
// exists and shows its MIDI notes) before showing; flags of the other
// voices are cleared when the dialog starts.
class CVoiceMarkDlg : public CBaseDialog {
  Q_OBJECT
 public:
  static constexpr int voiceCount = CVoiceMarkDlgConf::voiceCount;

  explicit CVoiceMarkDlg(const CSpektrumDok& doc, QWidget* parent = nullptr);
  CVoiceMarkDlgConf m_conf;
  std::vector<int32_t> m_vAvailable = std::vector<int32_t>(voiceCount, 0);

  bool isAvailable(int voice) const;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void start();
  // Controls into the record; false after the message (record unchanged).
  bool takeValues();
  void showValues();
  void setAllFlags(bool on);
  void updateEnabled();

  const CSpektrumDok& m_doc;
  bool m_started = false;
  QCheckBox* m_check[voiceCount];
  QWidget* m_square[voiceCount];
  QLabel* m_number[voiceCount];
  QLabel* m_name[voiceCount];
  QCheckBox* m_filter;
  QLineEdit* m_lowest;
  QLineEdit* m_highest;
};

// 442 "Midi-Noten Lautstärke": scale the velocities by a factor (mode 0) or
// shift them by an offset (mode 1).
class CMidiNoteVolumeDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CMidiNoteVolumeDlg(const CMidiNoteVolumeDlgConf& conf, QWidget* parent = nullptr);
  CMidiNoteVolumeDlgConf m_conf;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void showValues();
  void setMode(int mode);

  QRadioButton* m_scale;
  QRadioButton* m_shift;
  QLineEdit* m_factor;
  QLineEdit* m_offset;
};

// 443 "Midi-Noten Tonhöhe": a shift in semitones.
class CMidiNotePitchDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CMidiNotePitchDlg(const CMidiNotePitchDlgConf& conf, QWidget* parent = nullptr);
  CMidiNotePitchDlgConf m_conf;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* m_shift;
};

// A note field over the marked notes: mixed when they disagree.
struct CMixedNoteValue {
  int32_t m_bMixed = 0;
  int32_t m_nValue = 0;
  bool operator==(const CMixedNoteValue&) const = default;
};

// 444 "Notendarstellung": the note-display fields of the marked notes. A
// mixed field shows no choice; left so, it stays mixed after OK and every
// note keeps its own value. Values: grid 255 = the voice's setting, else a
// denominator 1..32; smallest rest 255 = voice's, 0 = none, else 1..32;
// triplets 255 = voice's, 0 not allowed, 1 allowed; alteration 0 = global,
// -1 flats, 1 sharps.
class CNoteViewToneDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CNoteViewToneDlg(QWidget* parent = nullptr);
  CMixedNoteValue m_grid{0, 255};
  CMixedNoteValue m_smallestRest{0, 255};
  CMixedNoteValue m_triplets{0, 255};
  CMixedNoteValue m_alteration{0, 0};
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QComboBox* m_combo[4];
};
