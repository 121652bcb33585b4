#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/BaseDialog.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CClaviature;
class CInstrDatabase;
class CWaveInstrument;
class QComboBox;
class QLineEdit;

// One-field name dialogs: 488 "Neues Instrument", 489 "Instrument
// umbenennen", 490 "Instrument duplizieren". m_strName starts empty.
class CNameInputDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CNameInputDlg(int templateId, QWidget* parent = nullptr);
  QString m_strName;
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* m_name;
};

// What the wave-instruments dialog needs of the program. Each hook may be
// left empty.
struct CWaveInstrumentsHooks {
  // Starts the keyboard's sound mode with the named wave instrument of the
  // dialog's database (the main frame's sound devices and options, standard
  // pitch 440 Hz, volume 0.4, velocity 80): clav.startSoundMode(host, 0, 0,
  // ...). Empty: the keyboard stays silent.
  std::function<void(CClaviature& clav, QWidget* host, const QString& instrument)> startKeyboardSound;
  // The main frame's status bar message; "" clears it.
  std::function<void(const QString& text)> setStatusText;
  // Asks for a name with the name dialog templateId (488, 489, 490); false
  // when cancelled. Empty: runs CNameInputDlg modally.
  std::function<bool(int templateId, QString& name)> askName;
};

// 467 "Wave-Instrumente": creates, renames, duplicates and deletes the wave
// instruments of a database, shows each instrument's tones (spectrum and
// overtones per key over a keyboard that plays them) and deletes marked
// tones. The database stays the caller's; the dialog never saves it (the
// main frame saves the databases at exit). Before running it the main frame
// stops all sound (WM_APP+15 to every view) and afterwards marks the
// databases to be saved.
class CWaveInstrumentsDlg : public CBaseDialog {
  Q_OBJECT
 public:
  static constexpr int kKeys = 88;

  explicit CWaveInstrumentsDlg(CInstrDatabase* database, QWidget* parent = nullptr);
  ~CWaveInstrumentsDlg() override;

  CWaveInstrumentsHooks m_hooks;

  CInstrDatabase* m_pInstrDb;
  std::vector<std::string> m_names;
  QString m_strInstrument;
  CWaveInstrument* m_pInstrument = nullptr;
  bool m_bMarked = false;
  int m_nMarkFirst = 0, m_nMarkLast = 0;
  // The last status text the dialog showed.
  QString m_strStatus;

  // Selects by name (nothing when the instrument does not exist).
  void selectInstrument(const QString& name);
  CClaviature& keyboard() { return *m_clav; }
  // The tone area (static 1010) and its layout, in area coordinates.
  QWidget* toneArea() const { return m_area; }
  int keyWidth() const;
  int keyboardTop() const;
  int spectrumHeight() const;
  int overtoneRowHeight() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  friend class CInstrToneArea;
  void fillList();
  void refresh();
  void onNew();
  void onRename();
  void onDuplicate();
  void onDelete();
  void onDeleteTones();
  bool askName(int templateId, QString& name);
  void afterNameChange(bool ok, const QString& name);
  void status(const QString& text);
  bool hasTone(int key) const;
  void endDrag();
  void dragTo(int x);
  void layoutArea() const;

  struct Layout;
  std::unique_ptr<Layout> m_layout;
  std::unique_ptr<CClaviature> m_clav;
  QComboBox* m_cbInstrument;
  QWidget* m_area;
  bool m_bStarted = false;
  bool m_bDragging = false;
  int m_nAnchor = 0;
  bool m_bMayRemove = false;
};
