/*
 * Runs the settings dialog of the piano keyboard. The constructor only creates and wires the
 * controls; the public fields are copied into them on first show, so a caller sets them between
 * construction and exec. While the dialog is open, the volume sliders and the MIDI chooser write
 * straight to their fields, whereas frequency, sound kind and wave instrument are read back in
 * accept. After Cancel some fields may therefore differ from what the caller put in, so they count
 * only when exec reports acceptance.
 */
#include "audio/ui/ClaviatureConfigDlg.h"

#include "audio/MidiOutDevice.h"
#include "audio/ui/MidiSelectInstrDlg.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/WndHelpers.h"
#include "platform/MessageService.h"
#include "recognition/InstrDatabase.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cmath>

namespace {

// Gives a control its parent and the object name derived from its id. The later
// findChild(ctlName(id)) calls depend on that name.
template <class T>
T* make(QWidget* owner, int id, T* w) {
  w->setParent(owner);
  w->setObjectName(ctlName(id));
  return w;
}

// The inner braces take the precision from the second argument: fixed(12.0, 2) gives "12.00".
QString fixed(double v, int decimals) {
  return QString::fromStdString(fmt::format("{:.{}f}", v, decimals));
}

}  // namespace

// Either pointer may be null: without a database the wave list stays empty, and
// selectMidiInstrument accepts a missing device.
CClaviatureConfigDlg::CClaviatureConfigDlg(CInstrDatabase* instrDB, CMidiOutDevice* midi,
                                           int midiChannel, const QString& hint,
                                           COLORREF hintColor, QWidget* parent)
    : CBaseDialog(parent),
      m_instrDB(instrDB),
      m_midi(midi),
      m_midiChannel(midiChannel),
      m_hint(hint),
      m_hintColor(hintColor) {
  setWindowTitle(QStringLiteral("Konfiguration Klaviatur"));
  setObjectName(QStringLiteral("CLAV_CONFIG"));
  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel(QStringLiteral("Frequenz Kammerton a:")), row, 0);
  auto* frq = make(this, 1000, new QLineEdit);
  grid->addWidget(frq, row, 1);
  grid->addWidget(new QLabel(QStringLiteral("Hz")), row++, 2);
  grid->addWidget(new QLabel(QStringLiteral("= 440 Hz +")), row, 0);
  auto* semi = make(this, 1001, new QLineEdit);
  grid->addWidget(semi, row, 1);
  grid->addWidget(new QLabel(QStringLiteral("Halbtöne")), row++, 2);
  auto* hintLabel = make(this, 1002, new QLabel(QStringLiteral("Hinweis")));
  hintLabel->setWordWrap(true);
  grid->addWidget(hintLabel, row++, 0, 1, 3);

  auto* wave = make(this, 1010, new QRadioButton(QStringLiteral("verwende Wave")));
  auto* midiRadio = make(this, 1011, new QRadioButton(QStringLiteral("verwende Midi")));
  // The group makes the two radio buttons exclude each other. Its ids equal the values of
  // m_soundKind, but accept asks the wave button itself.
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(wave, 0);
  kinds->addButton(midiRadio, 1);
  grid->addWidget(wave, row++, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Instrument:")), row, 0);
  grid->addWidget(make(this, 1012, new QComboBox), row++, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Lautstärke:")), row, 0);
  auto* waveVol = make(this, 1013, new QSlider(Qt::Horizontal));
  waveVol->setRange(0, 100);
  grid->addWidget(waveVol, row, 1);
  auto* waveVolLabel = make(this, 1014, new QLabel);
  grid->addWidget(waveVolLabel, row++, 2);

  grid->addWidget(midiRadio, row++, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Instrument:")), row, 0);
  auto* instrName = make(this, 1015, new QLineEdit);
  instrName->setReadOnly(true);
  grid->addWidget(instrName, row, 1);
  auto* select = make(this, 1016, new QPushButton(QStringLiteral("...")));
  // Push buttons in a dialog are auto-default unless told otherwise; with the focus here, Enter
  // would then open the chooser instead of confirming.
  select->setAutoDefault(false);
  grid->addWidget(select, row++, 2);
  grid->addWidget(new QLabel(QStringLiteral("Lautstärke:")), row, 0);
  auto* midiVol = make(this, 1017, new QSlider(Qt::Horizontal));
  midiVol->setRange(0, 127);
  grid->addWidget(midiVol, row, 1);
  auto* midiVolLabel = make(this, 1018, new QLabel);
  grid->addWidget(midiVolLabel, row++, 2);

  auto* buttons = new QHBoxLayout;
  auto* ok = make(this, IDOK, new QPushButton(QStringLiteral("OK")));
  ok->setDefault(true);
  auto* cancel = make(this, IDCANCEL, new QPushButton(QStringLiteral("Abbrechen")));
  cancel->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, row, 0, 1, 3);

  // accept is virtual, so this reaches the override below, which can refuse to close.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // textEdited comes only from the user, so the two fields never drive
  // each other in a loop.
  connect(frq, &QLineEdit::textEdited, this, [this](const QString& t) { onFrequencyEdited(t); });
  connect(semi, &QLineEdit::textEdited, this, [this](const QString& t) { onSemitonesEdited(t); });
  connect(waveVol, &QSlider::valueChanged, this, [this, waveVolLabel](int v) {
    m_waveVolumePercent = v;
    waveVolLabel->setText(QString::number(v));
  });
  connect(midiVol, &QSlider::valueChanged, this, [this, midiVolLabel](int v) {
    m_midiVolume = v;
    midiVolLabel->setText(QString::number(v));
  });
  connect(select, &QPushButton::clicked, this, [this] { onSelectMidiInstrument(); });
}

void CClaviatureConfigDlg::showEvent(QShowEvent* e) {
  if (!m_initialised) OnInitDialog();
  CBaseDialog::showEvent(e);
}

void CClaviatureConfigDlg::OnInitDialog() {
  // A second run would add the instrument names to the combo box again.
  if (m_initialised) return;
  m_initialised = true;
  auto* hint = findChild<QLabel*>(ctlName(1002));
  hint->setText(m_hint);
  showWindow(hint, !m_hint.isEmpty());
  if (!m_hint.isEmpty()) setCtrlColors(1002, m_hintColor, CLR_NONE);
  auto* combo = findChild<QComboBox*>(ctlName(1012));
  bool known = false;
  if (m_instrDB)
    for (const std::string& name : m_instrDB->getNames()) {
      combo->addItem(QString::fromStdString(name));
      known = known || QString::fromStdString(name) == m_instrumentName;
    }
  // A name the database does not list is dropped. findText below then finds nothing, and index -1
  // clears the selection that the first addItem had made.
  if (!known) m_instrumentName.clear();
  // setValue triggers the handlers that write these fields, so the wanted values are copied first.
  // The labels are set by hand because a slider already standing at the value, such as 0, sends no
  // signal.
  const int waveVolume = m_waveVolumePercent, midiVolume = m_midiVolume;
  findChild<QSlider*>(ctlName(1013))->setValue(waveVolume);
  findChild<QLabel*>(ctlName(1014))->setText(QString::number(waveVolume));
  findChild<QSlider*>(ctlName(1017))->setValue(midiVolume);
  findChild<QLabel*>(ctlName(1018))->setText(QString::number(midiVolume));
  showInstrumentName();
  findChild<QLineEdit*>(ctlName(1000))->setText(QString::number(m_frequency, 'g', 10));
  findChild<QRadioButton*>(ctlName(m_soundKind == 0 ? 1010 : 1011))->setChecked(true);
  combo->setCurrentIndex(combo->findText(m_instrumentName));
  // setText does not raise textEdited, so the semitones must be worked out here as well: 440 Hz
  // gives 0.00, 441 Hz gives 0.04.
  findChild<QLineEdit*>(ctlName(1001))
      ->setText(fixed(12.0 * std::log2(m_frequency / 440.0), 2));
}

// Runs on each keystroke, so unreadable or half-typed text just leaves the semitones as they were.
// The lower limit also keeps zero and negative values away from log2. For 880 the result is 12 *
// log2(2) = 12.00.
void CClaviatureConfigDlg::onFrequencyEdited(const QString& text) {
  double f = 0;
  if (!stringToDouble(text.toStdString(), &f) || f < 1.0) return;
  findChild<QLineEdit*>(ctlName(1001))->setText(fixed(12.0 * std::log2(f / 440.0), 2));
}

// The inverse direction: -12 gives 440 / 2 = 220.000. There is no range check here; 60 semitones
// put 14080.000 in the frequency field, which accept then refuses.
void CClaviatureConfigDlg::onSemitonesEdited(const QString& text) {
  double s = 0;
  if (!stringToDouble(text.toStdString(), &s)) return;
  findChild<QLineEdit*>(ctlName(1000))->setText(fixed(440.0 * std::pow(2.0, s / 12.0), 3));
}

// The chooser writes m_midiInstrument through its reference parameter and returns nonzero only
// after a change, so the shown name needs no update otherwise.
void CClaviatureConfigDlg::onSelectMidiInstrument() {
  if (selectMidiInstrument(m_midi, m_midiChannel, m_midiInstrument, nullptr, QString(), CLR_NONE,
                           0, nullptr, nullptr))
    showInstrumentName();
}

void CClaviatureConfigDlg::showInstrumentName() {
  auto* edit = findChild<QLineEdit*>(ctlName(1015));
  edit->setText(QString::fromStdString(getMidiInstrName(m_midiInstrument)));
  edit->setCursorPosition(0);  // the name's start, not its end
}

// Each refusal returns before the base class is called, so the dialog stays open with the focus on
// the frequency, and the three fields set at the end keep their old values. The semitone field is
// not read.
void CClaviatureConfigDlg::accept() {
  auto* frq = findChild<QLineEdit*>(ctlName(1000));
  double f = 0;
  if (!stringToDouble(frq->text().toStdString(), &f)) {
    messageService().messageBox("Bitte geben Sie eine Zahl ein.", MB_OK | MB_ICONWARNING, 0);
    frq->setFocus();
    return;
  }
  if (f < 1.0 || f > 10000.0) {
    messageService().messageBox("Bitte geben Sie eine Zahl zwischen 1.0 und 10000.0 ein.",
                                MB_OK | MB_ICONWARNING, 0);
    frq->setFocus();
    return;
  }
  m_frequency = f;
  m_soundKind = findChild<QRadioButton*>(ctlName(1010))->isChecked() ? 0 : 1;
  m_instrumentName = findChild<QComboBox*>(ctlName(1012))->currentText();
  CBaseDialog::accept();
}
