/*
 * Lets the user pick a MIDI program from a tree or by number and try it out. selectMidiInstrument
 * frames the run: it fills the public fields, runs the dialog and writes the result back. Tree and
 * number field both show m_currentProgram, and a change in one updates the other. While code
 * changes a control, m_reaction is 0, so that the resulting signal is not taken for a new choice
 * by the user.
 */
#include "audio/ui/MidiSelectInstrDlg.h"

#include "audio/MidiOutDevice.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/WndHelpers.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

// Creates and connects the controls only. Everything that depends on the public fields waits for
// OnInitDialog, since the caller sets them after construction.
CMidiSelectInstrDlg::CMidiSelectInstrDlg(CMidiOutDevice* device, int channel)
    : m_device(device), m_channel(channel) {
  setWindowTitle(QStringLiteral("Instrument"));
  setObjectName(QStringLiteral("MIDI_SELECT_INSTR"));
  setModal(true);

  auto* main = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Instrument:")));
  m_tree = new QTreeWidget;
  m_tree->setObjectName(ctlName(1000));
  m_tree->setHeaderHidden(true);
  m_tree->setRootIsDecorated(true);
  m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
  m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
  m_tree->setExpandsOnDoubleClick(true);
  left->addWidget(m_tree, 1);
  auto* info = new QLabel(QStringLiteral("<Info>"));
  info->setObjectName(ctlName(1030));
  // By default a label guesses the format from its text, so a title containing tag-like characters
  // could be shown as rich text.
  info->setTextFormat(Qt::PlainText);
  left->addWidget(info);
  main->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Midi-Nr:")));
  m_number = new QLineEdit;
  m_number->setObjectName(ctlName(1001));
  right->addWidget(m_number);
  auto* group = new QGroupBox(QStringLiteral("Anhören"));
  group->setObjectName(ctlName(1020));
  auto* buttons = new QVBoxLayout(group);
  // Counts down so that the highest octave stands on top: id 1016 becomes "C7 - C8", id 1010
  // becomes "C1 - C2".
  for (int id = 1016; id >= 1010; --id) {
    const int octave = id - 1009;
    auto* b = new QPushButton(QStringLiteral("C%1 - C%2").arg(octave).arg(octave + 1));
    b->setObjectName(ctlName(id));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, id] { playFigure(id); });
    buttons->addWidget(b);
  }
  right->addWidget(group);
  right->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(ctlName(IDOK));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"));
  cancel->setObjectName(ctlName(IDCANCEL));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  right->addWidget(ok);
  right->addWidget(cancel);
  main->addLayout(right);
  // 294 x 317 dialog units of the 8-point dialog font.
  resize(441, 515);

  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { OnSelChangedTree(item); });
  connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { OnDblClkTree(item); });
  // textChanged also reports setText, unlike textEdited, so the handler has to check m_reaction.
  connect(m_number, &QLineEdit::textChanged, this,
          [this](const QString& text) { OnChangeProgramNumber(text); });
}

CMidiSelectInstrDlg::~CMidiSelectInstrDlg() = default;

void CMidiSelectInstrDlg::showEvent(QShowEvent* e) {
  if (!m_initialised) OnInitDialog();
  CBaseDialog::showEvent(e);
}

void CMidiSelectInstrDlg::OnInitDialog() {
  if (m_initialised) return;
  m_initialised = true;
  m_reaction = 0;  // building the tree selects nothing on its own
  QTreeWidgetItem* family = nullptr;
  // The list is the caller's and may be absent; a program past its end counts as unmarked.
  const auto marked = [this](int p) {
    return m_markedPrograms && p < int(m_markedPrograms->size()) && (*m_markedPrograms)[p] != 0;
  };
  const auto setBold = [](QTreeWidgetItem* item) {
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
  };
  for (int p = 0; p < 128; ++p) {
    // Eight programs form a family: p = 8 opens family 1 with programs 8 to 15. One marked program
    // makes the family bold too, so the mark shows while the branch is collapsed.
    if (p % 8 == 0) {
      family = new QTreeWidgetItem(m_tree, {QString::fromStdString(getMidiInstrGroupName(p / 8))});
      bool any = false;
      for (int q = p; q < p + 8; ++q) any = any || marked(q);
      if (any) setBold(family);
    }
    auto* item = new QTreeWidgetItem(family, {QString::fromStdString(getMidiInstrName(p))});
    // The index is the program number; OnSelChangedTree searches this array to get from an item
    // back to its program.
    m_items[p] = item;
    if (marked(p)) setBold(item);
  }
  m_reaction = 1;
  selectCurrentItem();
  showProgramNumber();
  if (!m_device) {
    showWindow(control(1020), false);
    for (int id = 1010; id <= 1016; ++id) showWindow(control(id), false);
  }
  if (auto* info = qobject_cast<QLabel*>(control(1030))) info->setText(m_title);
  setCtrlColors(1030, m_titleColor, CLR_NONE);
}

// Ends with m_reaction at 1 whatever it was before, as showProgramNumber does, so neither may be
// called inside a stretch that has to stay silent. The clamp keeps the array index valid.
void CMidiSelectInstrDlg::selectCurrentItem() {
  m_reaction = 0;
  QTreeWidgetItem* item = m_items[std::clamp(m_currentProgram, 0, 127)];
  if (item) {
    if (item->parent()) item->parent()->setExpanded(true);
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
  }
  m_reaction = 1;
}

void CMidiSelectInstrDlg::showProgramNumber() {
  m_reaction = 0;
  m_number->setText(QString::number(m_zeroBased == 0 ? m_currentProgram + 1 : m_currentProgram));
  m_reaction = 1;
}

// A family item is not in m_items, so selecting one leaves the current program alone. Choosing the
// same program again does not call the callback.
void CMidiSelectInstrDlg::OnSelChangedTree(QTreeWidgetItem* item) {
  if (m_reaction == 0 || !item) return;
  const auto it = std::find(m_items.begin(), m_items.end(), item);
  if (it == m_items.end()) return;
  const int p = int(it - m_items.begin());
  if (p == m_currentProgram) return;
  m_currentProgram = p;
  showProgramNumber();
  if (m_callback) m_callback(m_callbackContext, m_currentProgram);
}

// A double click on a program confirms it; its first click has already made it current. On a
// family it only opens or closes the branch.
void CMidiSelectInstrDlg::OnDblClkTree(QTreeWidgetItem* item) {
  if (std::find(m_items.begin(), m_items.end(), item) != m_items.end() && item) accept();
}

// Runs on each keystroke: with numbers from 1, typing 25 selects program 1 after the "2" and
// program 24 after the "5", and the callback hears both. The field itself is not rewritten, which
// would disturb the typing.
void CMidiSelectInstrDlg::OnChangeProgramNumber(const QString& text) {
  if (m_reaction == 0) return;
  int value = 0;
  if (!stringToInt(text.toStdString(), &value)) return;
  if (m_zeroBased == 0) --value;
  if (value < 0 || value > 127 || value == m_currentProgram) return;
  m_currentProgram = value;
  selectCurrentItem();
  if (m_callback) m_callback(m_callbackContext, m_currentProgram);
}

// The callback may have followed the trial choices, so it is given the initial program again, but
// only if the current one differs.
void CMidiSelectInstrDlg::reject() {
  if (m_callback && m_currentProgram != m_initialProgram)
    m_callback(m_callbackContext, m_initialProgram);
  CBaseDialog::reject();
}

// The lowest key b is 24 for button 1010 and 96 for 1016, so the highest key played is 96 + 12 =
// 108. A broken major chord is followed by a seventh chord on the fifth and the full major chord.
std::vector<CMidiSelectInstrDlg::FigureStep> CMidiSelectInstrDlg::listeningFigure(int buttonId) {
  const int b = 12 * (buttonId - 1008);
  return {{{b}, 150},
          {{b + 4}, 150},
          {{b + 7}, 150},
          {{b + 12}, 900},
          {{b + 2, b + 5, b + 7, b + 11}, 450},
          {{b, b + 4, b + 7, b + 12}, 450}};
}

void CMidiSelectInstrDlg::playFigure(int buttonId) {
  if (!m_device || buttonId < 1010 || buttonId > 1016) return;
  // The figure blocks the dialog for its 2.25 s; the cursor says so.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The program has to be set before the first note, because a note sounds with the channel's
  // current program.
  m_device->sendProgramChange(m_channel, m_currentProgram);
  for (const FigureStep& step : listeningFigure(buttonId)) {
    for (int key : step.keys) m_device->sendNote(m_channel, key, 80);
    std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
    // Velocity 0 ends a note in MIDI. Each step releases its keys before the next one starts.
    for (int key : step.keys) m_device->sendNote(m_channel, key, 0);
  }
  QApplication::restoreOverrideCursor();
}

int selectMidiInstrument(CMidiOutDevice* device, int channel, int& program,
                         const std::vector<int>* markedPrograms, const QString& title,
                         COLORREF titleColor, int zeroBased, MidiInstrCallback callback,
                         void* context) {
  // Remembers whether the device was opened here, so that one already open before the call stays
  // open.
  bool opened = false;
  if (device && !device->isOpen()) {
    if (device->open()) opened = true;
    else messageService().messageBox(device->getError(), MB_OK | MB_ICONERROR, 0);
  }
  const int start = std::clamp(program, 0, 127);
  CMidiSelectInstrDlg dlg(device, std::clamp(channel, 0, 15));
  dlg.m_initialProgram = dlg.m_currentProgram = start;
  // Marked programs need one entry per program.
  dlg.m_markedPrograms =
      markedPrograms && markedPrograms->size() >= 128 ? markedPrograms : nullptr;
  dlg.m_title = title;
  dlg.m_titleColor = titleColor;
  dlg.m_zeroBased = zeroBased;
  dlg.m_callback = callback;
  dlg.m_callbackContext = context;
  const int result = dlg.exec();
  if (opened) device->close();
  // Compared with the value passed in, not with the clamped start: a passed 200 starts as 127, and
  // OK without any choice writes back 127 and returns 1.
  if (result == QDialog::Accepted && dlg.m_currentProgram != program) {
    program = dlg.m_currentProgram;
    return 1;
  }
  return 0;
}
