#pragma once
#include "framework/ui/BaseDialog.h"

#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class CAccompHarmRhythmControl;
class CBassBeatAreaControl;
class CPitchAreaControl;
class CToneCognDlg;
class CToneCognVoice;

// A page of one recognition voice: it edits the dialog's voice in place and
// asks for a new recognition after every change.
class CToneCognPage : public CBasePropertyPage {
  Q_OBJECT
 public:
  CToneCognPage(CToneCognDlg& dlg, int voice, const std::string& caption);

  int voiceIndex() const { return m_nVoice; }
  int voiceType() const { return m_nType; }
  const std::string& caption() const { return m_caption; }
  // The caption, with staff voice ": " and its name.
  std::string getTabTitle(bool withStaffVoice) const;
  // Copies the voice into the controls or reads and checks them; false
  // after an invalid entry, which was told ("Ungültige Eingabe.").
  bool transferData(bool toControls);
  double& getParamDoubleValue(int nr);
  int32_t& getParamIntValue(int nr);
  // The numeric parameters: rows 0..3 (0..5 for a melody).
  int paramCount() const { return static_cast<int>(m_params.size()); }
  void refillStaffVoices();
  // The other voices' pitch areas behind this page's one.
  void refreshPitchAreas();
  CPitchAreaControl* pitchAreaControl() const { return m_pitchArea; }
  CAccompHarmRhythmControl* accompControl() const { return m_accomp; }
  CBassBeatAreaControl* bassControl(int i) const { return m_bass[i]; }
  // The preset, file and default commands (40919..40944) and those of the
  // accompaniment (40945..) and bass (40966..) configurations.
  bool onCommand(int id);
  void loadVoiceFile();
  void saveVoiceFile();

 private:
  struct Param {
    int kind;  // 0 log factor, 1 log level (dB), 2 integer, 3 decimal with step
    int edit, slider;
    double lo, hi;  // bounds (exponents for 0 and 1)
    double step;
    int decimals;
    int steps;
  };
  CToneCognVoice& voice();
  void addParam(int nr, const Param& p);
  void showParam(int nr);
  bool parseParam(int nr, const QString& text, double& value) const;
  int sliderPos(int nr) const;
  void onEdit(int nr);
  void onSlider(int nr, int pos);
  void onActive();
  void onStaffVoice();
  void updateEnabled();
  void showMenu();
  void showConfigMenu();
  void onConfigNotify(int code);
  void afterVoiceChange();
  // A melody's MIDI and wave sound controls by its sound kind.
  void updateSoundGroups();

  CToneCognDlg& m_dlg;
  int m_nVoice;
  int m_nType;
  std::string m_caption;
  bool m_bInit = false;
  bool m_guard = false;
  std::vector<Param> m_params;
  std::vector<QLineEdit*> m_edits;
  std::vector<QSlider*> m_sliders;
  std::vector<QLabel*> m_labels;
  QWidget* m_quantRow = nullptr;
  QCheckBox* m_active = nullptr;
  QComboBox* m_staffVoice = nullptr;
  QRadioButton* m_velFixed = nullptr;
  QRadioButton* m_velVar = nullptr;
  QCheckBox* m_flags[3] = {};
  QComboBox* m_playKind = nullptr;
  CPitchAreaControl* m_pitchArea = nullptr;
  CAccompHarmRhythmControl* m_accomp = nullptr;
  CBassBeatAreaControl* m_bass[2] = {};

  // Instrument (1302, 1303), MIDI octave shift (1304, melody) and clef
  // (1400, 1401): ToneCognPageVoiceCtrls.cpp.
  void buildSoundAndClefControls(QGridLayout* grid, int& row, bool extended);
  void showSoundAndClef();
  void readSoundAndClef();
  void updateSoundAndClefEnabled(bool active);
  void showInstrumentControls(bool midi);
  void onInstrument();
  void onClef();
  QLabel* m_instrText = nullptr;
  std::vector<QWidget*> m_instrWidgets, m_octaveWidgets;
  QComboBox* m_octave = nullptr;
  QComboBox* m_clef = nullptr;
  QComboBox* m_clefOct = nullptr;
  bool m_bExtendedView = false;
};

// "[Verwaltung]" (307): adding, deleting voices and "Melodie(n) beibehalten".
class CToneCognAdminPage : public CBasePropertyPage {
  Q_OBJECT
 public:
  explicit CToneCognAdminPage(CToneCognDlg& dlg);
};

// "Stimme löschen" (308).
class CToneCognVoiceDeleteDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CToneCognVoiceDeleteDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);
  std::vector<std::string> m_names;
  int32_t m_nSelected = 0;
};

// "Stimmen umordnen" (309): per voice type (melodies, accompaniments,
// basses) the names, their positions before the dialog and their
// recognition voices, reordered together by the up and down buttons.
class CToneCognVoiceOrderDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CToneCognVoiceOrderDlg(const std::vector<std::string> (&names)[3], const std::vector<int32_t> (&voices)[3],
                         QWidget* parent = nullptr);
  std::vector<std::string> m_names[3];
  std::vector<int32_t> m_positions[3];
  std::vector<int32_t> m_voices[3];
  int32_t m_bReorderStaff = 0;
  // Moves the selected entry of group g up (-1) or down (+1).
  void move(int g, int step);

 private:
  void fill(int g, int select);
  void updateButtons(int g);
};

// "Erkennung abbrechen" (310).
class CToneCognAbortDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CToneCognAbortDlg(QWidget* parent = nullptr);
  int32_t m_bDontShowAgain = 0;
};

// "Erkennungsergebnis übernehmen" (311).
class CToneCognApplyDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CToneCognApplyDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);
  std::vector<std::string> m_names;
  int32_t m_bDontShowAgain = 0;
};
