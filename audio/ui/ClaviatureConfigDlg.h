#pragma once
#include "framework/ui/BaseDialog.h"

#include <QString>

class CInstrDatabase;
class CMidiOutDevice;

// "Konfiguration Klaviatur": how the piano keyboard sounds (standard pitch,
// wave instrument or MIDI program, volumes). The fields are read before
// exec and hold the user's values after OK.
class CClaviatureConfigDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CClaviatureConfigDlg(CInstrDatabase* instrDB, CMidiOutDevice* midi, int midiChannel,
                       const QString& hint, COLORREF hintColor, QWidget* parent = nullptr);

  double m_frequency = 440.0;
  int m_soundKind = 1;
  QString m_instrumentName;
  int m_waveVolumePercent = 40;
  int m_midiInstrument = 0;
  int m_midiVolume = 80;

  // Fills the controls from the fields; before exec (done on first show).
  void OnInitDialog();

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void onFrequencyEdited(const QString& text);
  void onSemitonesEdited(const QString& text);
  void onSelectMidiInstrument();
  void showInstrumentName();

  CInstrDatabase* m_instrDB;
  CMidiOutDevice* m_midi;
  int m_midiChannel;
  QString m_hint;
  COLORREF m_hintColor;
  bool m_initialised = false;
};
