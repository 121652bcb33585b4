#pragma once
#include <QString>
#include <functional>
#include <vector>

#include "analysis/ChordRecog.h"
#include "analysis/ChordSymbol.h"
#include "analysis/ui/ClavDrawing.h"
#include "framework/GdiTypes.h"
#include "framework/ui/BaseDialog.h"

class CMidiOutDevice;
class QComboBox;
class QLabel;
class QPushButton;

// The dialog "Akkord": a chord symbol entered by root, type and bass in three
// combo boxes, or by keys on a bass keyboard (36..47) and a chord keyboard
// (60..83) from which the chord recognition names the chord. Both ways stay
// in step; the result is drawn with its German type name and can be played
// through the MIDI device. Controls are named "ctl" + their id.
class CChordEditDlg : public CBaseDialog {
  Q_OBJECT
 public:
  // title empty: the caption "Akkord" stays; helpId 0: no help button;
  // device null: no play button.
  CChordEditDlg(bool english, int fifths, COLORREF background, COLORREF infoColour,
                COLORREF textColour, COLORREF bassColour, CMidiOutDevice* device, int channel,
                int program, int velocity, const QString& title, const QString& hint, int helpId,
                QWidget* parent = nullptr);

  // The symbol shown when the dialog opens (it counts as valid).
  void setSymbol(const CChordSymbol& symbol) { m_symbol = symbol; }
  const CChordSymbol& getSymbol() const { return m_symbol; }
  bool isSymbolValid() const { return m_valid; }

  // Keys: the selected bass key (0..11 above 36, -1 none) and the pressed
  // chord keys (24 flags above 60).
  int getBassKey() const { return m_bassKey; }
  const std::vector<bool>& getChordKeys() const { return m_chordKeys; }
  // The key's centre in dialog coordinates, for clicks.
  QPoint getKeyPoint(int pitch) const;

  // The order of the types in the type list.
  static void getChordTypeOrder(std::vector<int>& order);

  // Replaces the pauses of playing (tests).
  void setPlayWait(std::function<void(int ms)> wait) { m_wait = std::move(wait); }
  void OnPlay();

  // The drawing of frame 1020, 1021 or 1030 into a picture of its size.
  void drawFrame(int id, QPainter* dc) const;

 public slots:
  void accept() override;

 protected:
  // Fills the controls from the symbol; runs once, when the dialog shows.
  virtual void OnInitDialog();
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void buildControls();
  void onComboChanged();
  void symbolFromKeys(bool leftClick);
  void keysFromSymbol();
  void combosFromSymbol();
  void redraw();
  QWidget* frame(int id) const { return control(id); }

  bool m_english;
  int m_fifths;
  COLORREF m_background, m_infoColour, m_textColour, m_bassColour;
  CMidiOutDevice* m_device;
  int m_channel, m_program, m_velocity;
  QString m_title, m_hint;
  int m_helpId;

  CChordSymbol m_symbol;
  bool m_valid = true;
  std::vector<int> m_typeOrder;
  CChordRecog m_recog;
  CClavDrawing m_bassKeyboard, m_chordKeyboard;
  int m_bassKey = -1;
  std::vector<bool> m_chordKeys = std::vector<bool>(24, false);
  bool m_guard = false;
  bool m_initialised = false;
  std::function<void(int)> m_wait;

  QComboBox* m_root = nullptr;
  QComboBox* m_type = nullptr;
  QComboBox* m_bass = nullptr;
  QLabel* m_info = nullptr;
};

// Opens the dialog for symbol and writes the result back on "OK" (true).
// A device that is given and closed is opened for the dialog (its error is
// shown when that fails; the dialog opens all the same) and closed after.
bool editChordSymbol(bool english, int fifths, CChordSymbol& symbol, COLORREF background,
                     COLORREF infoColour, COLORREF textColour, COLORREF bassColour,
                     CMidiOutDevice* device, int channel, int program, int velocity,
                     const QString& title, const QString& hint, int helpId,
                     QWidget* parent = nullptr);
