#pragma once
#include "documents/ProjectRecords.h"
#include "documents/SpektrumVoice.h"
#include "framework/ui/BaseDialog.h"

#include <functional>
#include <string>
#include <vector>

class CSpektrumDok;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

// "Optionen Stimme" (404): display, wave sound, MIDI sound and notation of
// one voice of a copy of the project's voices.
class CVoiceOptionsDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CVoiceOptionsDlg(QWidget* parent = nullptr);

  // Set by the opener before the dialog shows.
  int m_nFocusHint = -1;  // -2: the clef type list takes the focus
  int m_bCheckChannel = 0;
  int m_nVoice = 0;
  std::vector<CSpektrumVoice> m_voices;
  // The sound options' general MIDI channel (0-based), which no voice may use.
  int m_nGeneralMidiChannel = 15;
  // The names of the instrument database.
  std::vector<std::string> m_instrumentNames;
  // The General MIDI instrument selection: true when it chose a program.
  std::function<bool(int& program)> m_chooseProgram;

  // Entry m_nVoice into the controls; runs when the dialog first shows.
  void initControls();
  // The enabling rules of the wave and the MIDI sound.
  void updateEnabling();

  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  CSpektrumVoice& voice() { return m_voices[static_cast<size_t>(m_nVoice)]; }
  bool m_inited = false;
  QRadioButton* m_display[3] = {};
  QCheckBox *m_waveOn = nullptr, *m_cutOut = nullptr;
  QLineEdit* m_waveVolume = nullptr;
  QRadioButton* m_soundKind[3] = {};
  QComboBox* m_instrument = nullptr;
  QRadioButton* m_pitchSource[2] = {};
  QCheckBox* m_midiOn = nullptr;
  QLineEdit *m_midiVolume = nullptr, *m_channel = nullptr, *m_program = nullptr, *m_pitchShift = nullptr;
  QSlider* m_pan = nullptr;
  QLabel* m_panLabel = nullptr;
  QCheckBox *m_waveAsMidi = nullptr, *m_modVolume = nullptr, *m_modPitch = nullptr;
  QComboBox *m_clef = nullptr, *m_octave = nullptr, *m_grid = nullptr, *m_rest = nullptr, *m_triplets = nullptr;
  QLineEdit *m_transposition = nullptr, *m_chordTime = nullptr;
  QCheckBox *m_barLines = nullptr, *m_showCarpet = nullptr;
  QLabel* m_barLinesText = nullptr;
  int m_program0 = 0;
};

// "Stimmen" (402): names, colours and the opening window's three switches
// of the 14 voices in one table.
class CVoicesDlg : public CBaseDialog {
  Q_OBJECT
 public:
  static constexpr int kRows = 14;
  explicit CVoicesDlg(CSpektrumDok* doc, QWidget* parent = nullptr);

  std::vector<CSpektrumVoice> m_voices;
  std::vector<CVoiceViewFlags> m_voiceFlags;
  CSpektrumDok* m_pDoc;
  int m_bSubDialogChanged = 0;
  // What the options dialog it opens needs of the program.
  int m_nGeneralMidiChannel = 15;
  std::vector<std::string> m_instrumentNames;
  std::function<bool(int& program)> m_chooseProgram;
  // The colour dialog: true when a colour was chosen. Tests replace it.
  std::function<bool(COLORREF& colour)> m_chooseColour;
  // The options dialog of row k on the copy; true on OK. Tests replace it.
  std::function<bool(std::vector<CSpektrumVoice>& voices, int k)> m_openOptions;

  // Members into the controls (true) or back (false).
  void exchange(bool toControls);
  // Switches and buttons of row k follow whether its name holds text.
  void updateRow(int k);
  void setColumn(int id);
  void openOptions(int k);

  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void paintSwatch(int k);
  bool m_inited = false;
  QLineEdit* m_names[kRows] = {};
  QLabel* m_swatches[kRows] = {};
  QPushButton* m_colourButtons[kRows] = {};
  QCheckBox* m_switches[3][kRows] = {};
  QPushButton* m_options[kRows] = {};
};
