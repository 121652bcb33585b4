#pragma once
#include "framework/ui/BaseDialog.h"

#include <QString>

#include <array>
#include <vector>

class CMidiOutDevice;
class QTreeWidget;
class QTreeWidgetItem;
class QLineEdit;

// Called with each newly chosen program; on Cancel with the initial one.
using MidiInstrCallback = void (*)(void* context, int program);

// The modal choice of one of the 128 General MIDI programs in a tree of the
// 16 families, or by number, with a listening figure in seven octaves on the
// MIDI device (none: nothing to listen to).
class CMidiSelectInstrDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CMidiSelectInstrDlg(CMidiOutDevice* device, int channel);
  ~CMidiSelectInstrDlg() override;

  // Filled before the dialog runs.
  int m_initialProgram = 0;
  int m_currentProgram = 0;
  const std::vector<int>* m_markedPrograms = nullptr;  // >= 128 entries
  QString m_title;
  COLORREF m_titleColor = CLR_NONE;
  int m_zeroBased = 0;
  MidiInstrCallback m_callback = nullptr;
  void* m_callbackContext = nullptr;

  // Builds the tree and shows the current program; before exec.
  void OnInitDialog();
  void selectCurrentItem();
  void showProgramNumber();

  QTreeWidget* tree() const { return m_tree; }
  QTreeWidgetItem* programItem(int program) const { return m_items[program]; }

  // The listening figure of button 1010..1016: the keys started and their
  // hold times.
  struct FigureStep {
    std::vector<int> keys;
    int milliseconds;
  };
  static std::vector<FigureStep> listeningFigure(int buttonId);

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void OnSelChangedTree(QTreeWidgetItem* item);
  void OnDblClkTree(QTreeWidgetItem* item);
  void OnChangeProgramNumber(const QString& text);
  void playFigure(int buttonId);

  CMidiOutDevice* m_device;
  int m_channel;
  QTreeWidget* m_tree = nullptr;
  QLineEdit* m_number = nullptr;
  std::array<QTreeWidgetItem*, 128> m_items{};
  int m_reaction = 1;
  bool m_initialised = false;
};

// Runs the dialog modally. A closed device is opened for the dialog (a
// failure is shown and the dialog still opens) and closed afterwards. 1 when
// the user confirmed a program other than the one passed, which is then
// written back; else 0.
int selectMidiInstrument(CMidiOutDevice* device, int channel, int& program,
                         const std::vector<int>* markedPrograms, const QString& title,
                         COLORREF titleColor, int zeroBased, MidiInstrCallback callback,
                         void* context);
