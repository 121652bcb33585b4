#pragma once
#include "framework/ui/BaseDialog.h"

#include <cstdint>
#include <vector>

class CToeneExtraktDlg;
class CToneExtractParam;
class CPitchEqEditor;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

// A page of recognition parameters: each parameter has an edit field
// (1200 + i) and mostly a slider (1100 + i) on a logarithmic scale, both
// showing the dialog's working record. Every change goes into the record
// at once and refreshes the dialog's preview.
class CToeneExtraktPage : public CBasePropertyPage {
  Q_OBJECT
 public:
  // How a parameter is shown and checked.
  struct Param {
    double CToneExtractParam::* value = nullptr;   // a double field, or
    int32_t CToneExtractParam::* intValue = nullptr;  // an integer field
    bool decibel = false;
    bool zeroAllowed = false;
    bool step1 = false;  // used by the first recognition step
    int steps = 1000;    // 0: no slider
    int minExp = 0, maxExp = 0;
    int intLo = 0, intHi = 0;
  };

  CToeneExtraktPage(CToeneExtraktDlg* dlg, int group, const char* className,
                    std::vector<Param> params, QWidget* parent = nullptr);

  // The double field of parameter nr; anything else is an internal error.
  double& getParamValue(int nr);
  // Controls from the record, or the record from the edit fields and
  // switches; false (with message, page in front, field focused) at the
  // first invalid entry.
  bool exchangeParams(bool toControls);
  // "Standardwerte...": the page's group back to its defaults.
  void OnReset();
  bool exchangeEdit(bool toControl, int i);
  void exchangeSlider(bool toControl, int i);

  QLineEdit* edit(int i) const { return m_edits[static_cast<size_t>(i)]; }
  QSlider* slider(int i) const { return m_sliders[static_cast<size_t>(i)]; }
  int paramCount() const { return static_cast<int>(m_params.size()); }

 protected:
  // The page's own controls: set from the record, read into it, enable.
  virtual void switchesToControls() {}
  virtual void switchesFromControls() {}
  virtual void enableControls() {}
  virtual void afterReset() {}
  // Switches refresh the preview on every page but "Standard".
  virtual bool switchesRefreshPreview() const { return true; }
  void switchClicked();

  // Lays out the parameter rows; labels[i] is the text before the edit,
  // ends[i] the slider's left and right words (may be empty), units[i]
  // the text after the edit.
  void addRows(class QGridLayout* grid, int firstRow, const std::vector<const char*>& labels,
               const std::vector<const char*>& units,
               const std::vector<std::pair<const char*, const char*>>& ends);
  void addExplanation(class QVBoxLayout* box, int id, const char* text);
  void finishPage(class QVBoxLayout* box);

  CToeneExtraktDlg* m_pDlg;
  int m_nGroup;
  const char* m_className;
  std::vector<Param> m_params;
  std::vector<QLineEdit*> m_edits;
  std::vector<QSlider*> m_sliders;
  bool m_bInitialised = false;
  bool m_bSettingText = false;
  bool m_bSettingSlider = false;

 private:
  void onEditChanged(int i);
  void onSliderChanged(int i);
  bool readValue(int i, const QString& text, double* value) const;
  CToneExtractParam& param() const;
  int m_nextExplanation = 10000;
};

// "Standard" (201).
class CToeneExtraktPage0 : public CToeneExtraktPage {
  Q_OBJECT
 public:
  explicit CToeneExtraktPage0(CToeneExtraktDlg* dlg, QWidget* parent = nullptr);

 protected:
  void switchesToControls() override;
  void switchesFromControls() override;
  bool switchesRefreshPreview() const override { return false; }

 private:
  QRadioButton *m_midiOnly, *m_waveLines;
};

// "Erweitert" (202).
class CToeneExtraktPage1 : public CToeneExtraktPage {
  Q_OBJECT
 public:
  explicit CToeneExtraktPage1(CToeneExtraktDlg* dlg, QWidget* parent = nullptr);

 protected:
  void switchesToControls() override;
  void switchesFromControls() override;
  void enableControls() override;

 private:
  QCheckBox* m_align;
};

// "Profi" (203), with the pitch-weighting curve.
class CToeneExtraktPage2 : public CToeneExtraktPage {
  Q_OBJECT
 public:
  explicit CToeneExtraktPage2(CToeneExtraktDlg* dlg, QWidget* parent = nullptr);
  CPitchEqEditor* editor() const { return m_editor; }

 protected:
  void switchesToControls() override;
  void afterReset() override;

 private:
  CPitchEqEditor* m_editor;
  QLabel* m_nodeLabel;
};

// "Experte" (204).
class CToeneExtraktPage3 : public CToeneExtraktPage {
  Q_OBJECT
 public:
  explicit CToeneExtraktPage3(CToeneExtraktDlg* dlg, QWidget* parent = nullptr);

 protected:
  void switchesToControls() override;
  void switchesFromControls() override;
  void enableControls() override;

 private:
  QCheckBox *m_octave, *m_semitone;
};

// "[ Laden / Speichern ]" (205).
class CToeneExtraktPageFile : public CBasePropertyPage {
  Q_OBJECT
 public:
  explicit CToeneExtraktPageFile(CToeneExtraktDlg* dlg, QWidget* parent = nullptr);
  void OnReset();

 private:
  CToeneExtraktDlg* m_pDlg;
};
