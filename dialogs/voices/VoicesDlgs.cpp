/*
 * Implements the table of all voices and the options dialog for a single voice. Both edit their
 * own m_voices, which the caller fills before the first show, as the controls are loaded just
 * once. In the table, exchange() moves values between controls and vectors, and the column and
 * option buttons first collect the controls so that typed names are not lost. The options dialog
 * gets a copy of the voices, and one voice comes back from it if it was accepted. accept() in each
 * dialog checks the input and closes only when the checks pass; the document is read here but not
 * written.
 */
#include "dialogs/voices/VoicesDlgs.h"

#include "analysis/model/MusicClef.h"
#include "audio/MidiOutDevice.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "documents/SpektrumDok.h"
#include "framework/AppConstants.h"
#include "platform/MessageService.h"
#include "recognition/ToneTable.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace spectrumdlg;

namespace {

// A COLORREF keeps blue in the highest of its three bytes and red in the lowest. This is red 0x20,
// green 0x40, blue 0xC0, a blue, and the next value is a red.
constexpr COLORREF kExplain = 0xC04020;
constexpr COLORREF kProfi = 0x2000C0;

// Surrounding blanks are allowed, but empty text, "1.5" or a number too large for int fails. v
// changes only on success, so a caller's start value survives a failure.
bool parseInt(const QString& t, int& v) {
  bool ok = false;
  const int x = t.trimmed().toInt(&ok);
  if (ok) v = x;
  return ok;
}

// A failed check: its message, the control focused.
bool refuse(QWidget* focus, const std::string& text) {
  // The message is shown before the focus is set, so the user comes back to the field in question
  // with its text selected. focus is null where an error concerns two voices and no single
  // control. Callers have to return by themselves, as the result only reports the refusal.
  AfxMessageBox(text, MB_OK | MB_ICONERROR);
  if (focus) {
    focus->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(focus)) e->selectAll();
  }
  return false;
}

// Gives the combo row for a note value: 8 gives 3, 32 gives 5. Zero and negative values are raised
// to 1 and give 0, since they have no logarithm. Other values are rounded, so 6 gives 3.
int log2Index(int denominator) {
  return static_cast<int>(std::lround(std::log2(std::max(denominator, 1))));
}

}  // namespace

// ---- 404 -------------------------------------------------------------------

CVoiceOptionsDlg::CVoiceOptionsDlg(QWidget* parent) : CBaseDialog(parent) {
  // Only the widgets are made here, as the voice is not known until the caller sets m_nVoice and
  // m_voices. The numeric ids matter later: colours and enabling find the controls by them.
  setWindowTitle("Optionen Stimme");
  setProperty("helpId", 404);
  auto* v = new QVBoxLayout(this);

  auto* dispBox = new QGroupBox("Anzeige");
  auto* disp = new QHBoxLayout(dispBox);
  const char* dispTexts[3] = {"zeige Wave-Verlauf", "zeige Midi-Note", "zeige beides"};
  // The button's position is the value stored in displayMode, so reordering the texts would change
  // the meaning of stored voices.
  for (int i = 0; i < 3; ++i) disp->addWidget(m_display[i] = named(new QRadioButton(dispTexts[i]), 1100 + i));
  v->addWidget(dispBox);

  auto* soundRow = new QHBoxLayout;
  auto* waveBox = new QGroupBox("Wave-Sound");
  auto* wave = new QGridLayout(waveBox);
  wave->addWidget(m_waveOn = named(new QCheckBox("Aktivieren"), 1200), 0, 0, 1, 2);
  wave->addWidget(named(new QLabel("Skalierung Lautstärke:"), 1210), 1, 0);
  wave->addWidget(m_waveVolume = edit(1201), 1, 1);
  wave->addWidget(m_soundKind[0] = named(new QRadioButton("reine Obertonstruktur"), 1211), 2, 0, 1, 2);
  wave->addWidget(m_soundKind[1] = named(new QRadioButton("Ableitung aus Spektrum /"), 1212), 3, 0);
  wave->addWidget(named(new QLabel("Tonteppich"), 1216), 3, 1);
  wave->addWidget(m_cutOut = named(new QCheckBox("vollständig ausschneiden"), 1214), 4, 0, 1, 2);
  wave->addWidget(m_soundKind[2] = named(new QRadioButton("Instrument:"), 1213), 5, 0);
  wave->addWidget(m_instrument = named(new QComboBox, 1215), 5, 1);
  wave->addWidget(named(new QLabel("Tonhöhe:"), 1220), 6, 0, 1, 2);
  wave->addWidget(m_pitchSource[0] = named(new QRadioButton("Tonhöhe aus Wave-Verlauf"), 1221), 7, 0, 1, 2);
  wave->addWidget(m_pitchSource[1] = named(new QRadioButton("exakter Halbton (Midi-Note)"), 1222), 8, 0, 1, 2);
  // Two radio groups in one box.
  for (QRadioButton* r : m_soundKind) r->setAutoExclusive(false);
  // Exclusion among the three sound kinds is done by hand, which leaves the two pitch buttons as
  // the box's automatic group. Without it a click on the chosen kind would switch it off; the
  // handler sets i again and clears the others. setChecked() doesn't emit clicked, so the handler
  // doesn't call itself.
  for (int i = 0; i < 3; ++i)
    connect(m_soundKind[i], &QRadioButton::clicked, this, [this, i] {
      for (int j = 0; j < 3; ++j) m_soundKind[j]->setChecked(i == j);
      updateEnabling();
    });
  soundRow->addWidget(waveBox);

  auto* midiBox = new QGroupBox("Midi-Sound");
  auto* midi = new QGridLayout(midiBox);
  midi->addWidget(m_midiOn = named(new QCheckBox("Aktivieren"), 1300), 0, 0, 1, 3);
  midi->addWidget(named(new QLabel("Grundlautstärke:"), 1310), 1, 0);
  midi->addWidget(m_midiVolume = edit(1301), 1, 1);
  midi->addWidget(named(new QLabel("Midi-Kanal:"), 1311), 2, 0);
  midi->addWidget(m_channel = edit(1302), 2, 1);
  midi->addWidget(named(new QLabel("Instrument:"), 1314), 3, 0);
  midi->addWidget(m_program = edit(1312), 3, 1);
  // The field shows the instrument's name, while its number is kept in m_program0. Typing here
  // would have no effect on that number.
  m_program->setReadOnly(true);
  auto* chooser = named(new QPushButton("..."), 1313);
  midi->addWidget(chooser, 3, 2);
  midi->addWidget(named(new QLabel("Stereo-Panorama:"), 1317), 4, 0);
  midi->addWidget(m_pan = named(new QSlider(Qt::Horizontal), 1315), 4, 1);
  midi->addWidget(m_panLabel = named(new QLabel, 1316), 4, 2);
  midi->addWidget(named(new QLabel("Verschiebe Tonhöhe um"), 1318), 5, 0);
  midi->addWidget(m_pitchShift = edit(1320), 5, 1);
  midi->addWidget(named(new QLabel("Halbtöne"), 1321), 5, 2);
  midi->addWidget(m_waveAsMidi = named(new QCheckBox("spiele Wave-Verlauf"), 1331), 6, 0);
  midi->addWidget(named(new QLabel("als Midi"), 1330), 6, 1);
  midi->addWidget(text(10009, "<- für Profis!"), 6, 2);
  midi->addWidget(named(new QLabel("Modulation:"), 1332), 7, 0);
  midi->addWidget(m_modVolume = named(new QCheckBox("Modulation Lautstärke (-> Expression-Event)"), 1333), 8, 0, 1, 3);
  midi->addWidget(m_modPitch = named(new QCheckBox("Modulation Tonhöhe (-> PitchBend-Event)"), 1334), 9, 0, 1, 3);
  // A slider ends at 99 by default, so higher pan values would be cut off without this range.
  m_pan->setRange(0, 127);
  // The label counts from the middle: 64 shows 0, 0 shows -64 and 127 shows 63.
  connect(m_pan, &QSlider::valueChanged, this, [this](int p) { m_panLabel->setText(QString::number(p - 64)); });
  connect(chooser, &QPushButton::clicked, this, [this] {
    // The chooser works on a copy, so a cancelled choice leaves m_program0 alone. If no chooser is
    // set, the button does nothing.
    int program = m_program0;
    if (m_chooseProgram && m_chooseProgram(program)) {
      m_program0 = program;
      m_program->setText(spectrumdlg::qs(getMidiInstrName(program)));
    }
  });
  soundRow->addWidget(midiBox);
  v->addLayout(soundRow);

  auto* noteBox = new QGroupBox("Notation");
  auto* note = new QGridLayout(noteBox);
  note->addWidget(new QLabel("Schlüssel"), 0, 0);
  note->addWidget(new QLabel("Typ:"), 1, 0);
  note->addWidget(m_clef = named(new QComboBox, 1400), 1, 1);
  note->addWidget(new QLabel("Oktavierung:"), 2, 0);
  note->addWidget(m_octave = named(new QComboBox, 1401), 2, 1);
  for (int t = 0; t < 4; ++t) m_clef->addItem(spectrumdlg::qs(CMusicClef::getTypeName(t)));
  // The rows run from shift 1 down to -1, so row = 1 - shift. Loading and accept() both depend on
  // this order.
  for (int o : {1, 0, -1}) m_octave->addItem(spectrumdlg::qs(CMusicClef::getOctName(o)));
  note->addWidget(new QLabel("verschiebe Notation gegenüber klingend um"), 3, 0);
  note->addWidget(m_transposition = edit(1402), 3, 1);
  note->addWidget(new QLabel("Halbtöne"), 3, 2);
  note->addWidget(m_barLines = named(new QCheckBox("durchgezogen"), 1403), 4, 0);
  note->addWidget(m_barLinesText = named(new QLabel("zur nächsten Stimme"), 1404), 4, 1);
  note->addWidget(m_showCarpet = named(new QCheckBox("zeige Tonteppich"), 1405), 5, 0);
  note->addWidget(new QLabel("Raster:"), 6, 0);
  note->addWidget(m_grid = named(new QComboBox, 1410), 6, 1);
  note->addWidget(new QLabel("Kleinste Pause:"), 7, 0);
  note->addWidget(m_rest = named(new QComboBox, 1411), 7, 1);
  m_rest->addItem("[Keine Pause]");
  // Adds the six values 1, 2, 4, 8, 16 and 32 to both combos. The rests already have "[Keine
  // Pause]" in row 0, so each value stands one row lower there than in the grid: 1/8 is row 3 in
  // the grid and row 4 in the rests.
  for (int d = 1; d <= 32; d *= 2) {
    m_grid->addItem(QString("1 / %1").arg(d));
    m_rest->addItem(QString("1 / %1").arg(d));
  }
  note->addWidget(new QLabel("Triolen:"), 8, 0);
  note->addWidget(m_triplets = named(new QComboBox, 1412), 8, 1);
  m_triplets->addItems({"Nicht erlaubt", "Erlaubt"});
  note->addWidget(new QLabel("Akkord-Minimal-Zeit:"), 9, 0);
  note->addWidget(m_chordTime = edit(1413), 9, 1);
  note->addWidget(new QLabel("ms"), 9, 2);
  note->addWidget(text(10000, "Wenn der Anfang zweier Töne auf die gleiche Quantisierungszeit fällt, wird ein "
                              "Akkord nur dann notiert, wenn die Anfänge der beiden Töne um <= diese Zeit "
                              "differieren."),
                  10, 0, 1, 3);
  note->addWidget(text(10001, "Wert 0 verhindert also alle Akkorde."), 11, 0, 1, 3);
  v->addWidget(noteBox);
  v->addWidget(buttonRow(this));

  // clicked is sent for the user's clicks but not for setChecked(), so initControls() has to call
  // updateEnabling() itself. The sound kinds already do so in their own handler.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_waveOn, m_midiOn, m_waveAsMidi})
    connect(b, &QAbstractButton::clicked, this, [this] { updateEnabling(); });
}

// Loading happens on the first show only; showing a hidden dialog again keeps what the user
// entered.
void CVoiceOptionsDlg::showEvent(QShowEvent* e) {
  if (!m_inited) initControls();
  CBaseDialog::showEvent(e);
}

void CVoiceOptionsDlg::initControls() {
  m_inited = true;
  // Without a valid voice index nothing is loaded. accept() makes the same test before it reads a
  // control, because voice() needs a valid index.
  if (m_nVoice < 0 || m_nVoice >= static_cast<int>(m_voices.size())) return;
  for (int id = 10000; id <= 10008; ++id) setCtrlColors(id, kExplain, CLR_NONE);
  setCtrlColors(10009, kProfi, CLR_NONE);
  const CSpektrumVoice& v = voice();
  setWindowTitle(m_nVoice == 0 ? spectrumdlg::qs("Optionen " + v.name) : spectrumdlg::qs("Optionen Stimme '" + v.name + "'"));
  for (int i = 0; i < 3; ++i) m_display[i]->setChecked(v.displayMode == i);
  m_waveOn->setChecked(v.waveSoundOn != 0);
  m_waveVolume->setText(printfText("%g", v.waveVolume));
  for (int i = 0; i < 3; ++i) m_soundKind[i]->setChecked(v.soundKind == i);
  m_cutOut->setChecked(v.soundComplete != 0);
  m_instrument->clear();
  for (const std::string& n : m_instrumentNames) m_instrument->addItem(spectrumdlg::qs(n));
  // A name the database no longer holds is cleared.
  m_instrument->setCurrentIndex(m_instrument->findText(spectrumdlg::qs(v.instrument)));
  for (int i = 0; i < 2; ++i) m_pitchSource[i]->setChecked(v.pitchSource == i);
  m_midiOn->setChecked(v.midiOn != 0);
  m_midiVolume->setText(QString::number(v.midiVolume));
  // Channels are stored as 0 to 15 and shown as 1 to 16; accept() takes the 1 off again.
  m_channel->setText(QString::number(v.midiChannel + 1));
  m_program0 = v.midiProgram;
  m_program->setText(spectrumdlg::qs(getMidiInstrName(v.midiProgram)));
  m_pan->setValue(v.pan);
  // The label is set here as well, because the slider sends valueChanged only on a real change. A
  // pan of 0 equals its start value and would leave the label empty.
  m_panLabel->setText(QString::number(v.pan - 64));
  m_pitchShift->setText(QString::number(v.midiPitchShift));
  m_waveAsMidi->setChecked(v.waveAsMidi != 0);
  m_modVolume->setChecked(v.modulateVolume != 0);
  m_modPitch->setChecked(v.modulatePitch != 0);
  m_clef->setCurrentIndex(std::clamp(v.notation.clef.type, 0, 3));
  // Shift 1 gives row 0, 0 gives row 1 and -1 gives row 2. Values outside this range are brought
  // to the nearest end.
  m_octave->setCurrentIndex(1 - std::clamp(v.notation.clef.octaveShift, -1, 1));
  m_transposition->setText(QString::number(v.notation.transposition));
  m_barLines->setChecked(v.notation.barLinesThrough != 0);
  m_showCarpet->setChecked(v.notation.showCarpet != 0);
  const CNoteDisplayConf& d = v.notation.display;
  m_grid->setCurrentIndex(std::clamp(log2Index(d.grid), 0, 5));
  // Zero means no rest and takes row 0. Other values sit one row further than in the grid, so 8
  // gives 3 + 1 = 4. The lower limit 1 keeps any other value from ending up as "no rest".
  m_rest->setCurrentIndex(d.smallestRest == 0 ? 0 : std::clamp(log2Index(d.smallestRest) + 1, 1, 6));
  m_triplets->setCurrentIndex(d.triplets ? 1 : 0);
  m_chordTime->setText(QString::number(d.chordMinTime));
  // For voice 0 the bar line option is shown but can't be changed.
  m_barLines->setEnabled(m_nVoice != 0);
  m_barLinesText->setEnabled(m_nVoice != 0);
  // A caller can ask with -2 for the cursor to start in the clef. The voice table passes -1 and so
  // leaves the focus alone.
  if (m_nFocusHint == -2) m_clef->setFocus();
  updateEnabling();
}

// Derives the enabled state from the two switches, the sound kind and the MIDI box for the wave
// line. The wave volume, MIDI volume and channel fields are not in these id lists and stay
// editable with the sound off. accept() checks its number fields in either state, so a disabled
// pitch shift must still be valid.
void CVoiceOptionsDlg::updateEnabling() {
  const bool wave = m_waveOn->isChecked();
  for (int id : {1210, 1211, 1212, 1213, 1216, 1220, 1221, 1222})
    if (QWidget* w = control(id)) w->setEnabled(wave);
  m_cutOut->setEnabled(wave && m_soundKind[1]->isChecked());
  m_instrument->setEnabled(wave && m_soundKind[2]->isChecked());
  const bool midi = m_midiOn->isChecked();
  // The id range has gaps, such as 1319, so a missing control has to be skipped.
  for (int id = 1310; id <= 1321; ++id)
    if (QWidget* w = control(id)) w->setEnabled(midi);
  for (int id = 1330; id <= 1332; ++id)
    if (QWidget* w = control(id)) w->setEnabled(midi);
  // Modulation needs both switches: MIDI itself and playing the wave line as MIDI.
  m_modVolume->setEnabled(midi && m_waveAsMidi->isChecked());
  m_modPitch->setEnabled(midi && m_waveAsMidi->isChecked());
}

// Checks and stores in stages. Values are written to the dialog's own voice as soon as their stage
// has passed, so after a later refusal the voice is already partly changed while the dialog stays
// open. The voice table takes the result over only when the dialog ends with Accepted; another
// caller has to do the same.
void CVoiceOptionsDlg::accept() {
  if (m_nVoice < 0 || m_nVoice >= static_cast<int>(m_voices.size())) return;
  CSpektrumVoice& v = voice();
  // 1: the fields with their ranges.
  double volume = 0.0;
  // The range is tested after the parse, so volume is compared only when it holds the number from
  // the field.
  if (!parseNumber(m_waveVolume->text(), volume) || volume < 0.0 || volume > 1000000.0) {
    refuse(m_waveVolume, "Bitte geben Sie eine Zahl zwischen 0 und 1000000 ein.");
    return;
  }
  int midiVolume = 0, transposition = 0, chordTime = 0;
  if (!parseInt(m_midiVolume->text(), midiVolume) || midiVolume < 0 || midiVolume > 127) {
    refuse(m_midiVolume, "Bitte geben Sie eine ganze Zahl zwischen 0 und 127 ein.");
    return;
  }
  if (!parseInt(m_transposition->text(), transposition) || transposition < -128 || transposition > 128) {
    refuse(m_transposition, "Bitte geben Sie eine ganze Zahl zwischen -128 und 128 ein.");
    return;
  }
  if (!parseInt(m_chordTime->text(), chordTime) || chordTime < 0 || chordTime > 20000) {
    refuse(m_chordTime, "Bitte geben Sie eine ganze Zahl zwischen 0 und 20000 ein.");
    return;
  }
  // If no button is checked, as with a stored value outside 0 to 2, the old value stays.
  for (int i = 0; i < 3; ++i)
    if (m_display[i]->isChecked()) v.displayMode = i;
  v.waveSoundOn = m_waveOn->isChecked();
  v.waveVolume = volume;
  for (int i = 0; i < 3; ++i)
    if (m_soundKind[i]->isChecked()) v.soundKind = i;
  v.soundComplete = m_cutOut->isChecked();
  // With no row selected the text is empty, so a name that wasn't found in the list is stored as
  // empty.
  v.instrument = str(m_instrument->currentText());
  v.pitchSource = m_pitchSource[1]->isChecked() ? 1 : 0;
  v.midiOn = m_midiOn->isChecked();
  v.midiVolume = midiVolume;
  v.midiProgram = m_program0;
  v.pan = m_pan->value();
  v.waveAsMidi = m_waveAsMidi->isChecked();
  v.modulateVolume = m_modVolume->isChecked();
  v.modulatePitch = m_modPitch->isChecked();
  v.notation.transposition = transposition;
  v.notation.barLinesThrough = m_barLines->isChecked();
  v.notation.showCarpet = m_showCarpet->isChecked();
  // The check above limits the time to 20000 ms, which fits into 16 bits.
  v.notation.display.chordMinTime = static_cast<uint16_t>(chordTime);
  // 2 and 3.
  int shift = 0;
  if (!parseInt(m_pitchShift->text(), shift) || shift < -128 || shift > 128) {
    refuse(m_pitchShift, "Ungültiger Wert Tonhöhenverschiebung.");
    return;
  }
  v.midiPitchShift = shift;
  int channel = 0;
  if (!parseInt(m_channel->text(), channel) || channel < 1 || channel > 16) {
    refuse(m_channel, "Ungültiger Midi-Kanal.");
    return;
  }
  // Stored before the next two checks, since both compare the form that counts from 0. An entry of
  // 10 is kept as 9, and m_nGeneralMidiChannel has to count from 0 too.
  v.midiChannel = channel - 1;
  // 4 and 5.
  if (v.midiChannel == m_nGeneralMidiChannel) {
    refuse(m_channel, "Der gewünschte Midi-Kanal ist bereits als allgemeiner Midi-Kanal reserviert (einstellbar "
                      "über Dialog 'Extras / Optionen / Sound'). Bitte wählen Sie einen anderen Kanal.");
    return;
  }
  // The voice table switches this check off, because its own accept() compares the channels of all
  // rows. Where it is on, the edited voice and unnamed voices are left out, as an unnamed row is
  // not a voice in use.
  if (m_bCheckChannel)
    for (size_t i = 0; i < m_voices.size(); ++i)
      if (static_cast<int>(i) != m_nVoice && !m_voices[i].name.empty() &&
          m_voices[i].midiChannel == v.midiChannel) {
        refuse(nullptr, "Fehler: Der angegebene Midi-Kanal ist mit dem von Stimme '" + m_voices[i].name +
                            "' identisch. Bitte ändern.");
        return;
      }
  // 6 and 7.
  v.notation.clef.type = m_clef->currentIndex();
  // Reverses the row order used when loading: row 0 becomes 1, row 2 becomes -1.
  v.notation.clef.octaveShift = 1 - m_octave->currentIndex();
  // Row 3 becomes 1 << 3 = 8; the last row, 5, gives 32 and fits into a byte.
  v.notation.display.grid = static_cast<uint8_t>(1 << m_grid->currentIndex());
  const int rest = m_rest->currentIndex();
  // The extra first row is taken off before the shift: row 4 becomes 1 << 3 = 8, while row 0 is
  // stored as 0.
  v.notation.display.smallestRest = static_cast<uint8_t>(rest == 0 ? 0 : 1 << (rest - 1));
  v.notation.display.triplets = static_cast<uint8_t>(m_triplets->currentIndex());
  // These are denominators, so the larger number is the shorter note. A rest of 16 on a grid of 8
  // is refused, 8 on 8 passes, and 0 for no rest passes with any grid.
  if (v.notation.display.smallestRest > v.notation.display.grid) {
    refuse(m_rest, "Die kleinste Pause darf nicht kleiner sein als das Quantisierungsraster.");
    return;
  }
  CBaseDialog::accept();
}

// ---- 402 -------------------------------------------------------------------

CVoicesDlg::CVoicesDlg(CSpektrumDok* doc, QWidget* parent) : CBaseDialog(parent), m_pDoc(doc) {
  // Makes the rows and their handlers; the values come with the first show. The handlers index
  // m_voices by row, which relies on exchange() having brought the vector to kRows entries.
  setWindowTitle("Stimmen");
  setProperty("helpId", 402);
  auto* v = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Name"), 0, 0);
  grid->addWidget(new QLabel("Farbe"), 0, 1, 1, 2);
  const char* columns[3] = {"Erkennung", "Anzeige", "Sound"};
  for (int c = 0; c < 3; ++c) grid->addWidget(text(10000 + c, columns[c]), 0, 3 + c);
  for (int k = 0; k < kRows; ++k) {
    const int r = k + 1;
    // Row 0 is the default voice: its name is a plain label, so there is no m_names[0], and code
    // that walks over all rows has to test for that.
    if (k == 0) grid->addWidget(named(new QLabel(spectrumdlg::qs(appConstants.defaultVoiceName)), 1000), r, 0);
    else {
      grid->addWidget(m_names[k] = edit(1000 + k), r, 0);
      m_names[k]->setMaxLength(kMaxVoiceNameChars);
      // Typing or deleting a name switches the rest of the row on or off at once.
      connect(m_names[k], &QLineEdit::textChanged, this, [this, k] { updateRow(k); });
    }
    m_swatches[k] = named(new QLabel, 1400 + k);
    m_swatches[k]->setMinimumSize(24, 16);
    m_swatches[k]->setAutoFillBackground(true);
    grid->addWidget(m_swatches[k], r, 1);
    grid->addWidget(m_colourButtons[k] = named(new QPushButton("..."), 1500 + k), r, 2);
    // A chosen colour goes straight into m_voices, not through exchange(), which therefore only
    // paints colours and doesn't read them back. The chooser gets a copy, so a cancelled choice
    // changes nothing.
    connect(m_colourButtons[k], &QPushButton::clicked, this, [this, k] {
      COLORREF c = static_cast<COLORREF>(m_voices[static_cast<size_t>(k)].colour);
      if (m_chooseColour && m_chooseColour(c)) {
        m_voices[static_cast<size_t>(k)].colour = static_cast<int32_t>(c);
        paintSwatch(k);
      }
    });
    for (int c = 0; c < 3; ++c) {
      // The default voice has no recognition switch, so m_switches[0][0] is not made and
      // exchange() has to test for it.
      if (c == 0 && k == 0) continue;
      grid->addWidget(m_switches[c][k] = named(new QCheckBox(columns[c]), 1100 + 100 * c + k), r, 3 + c);
    }
    grid->addWidget(m_options[k] = named(new QPushButton("Optionen..."), 1600 + k), r, 6);
    connect(m_options[k], &QPushButton::clicked, this, [this, k] { openOptions(k); });
  }
  for (int c = 0; c < 3; ++c) {
    // The id carries both column and action for setColumn(): the even one clears, the odd one
    // sets. 2003 is thus "alle" in column 1.
    auto* none = named(new QPushButton("keine"), 2000 + 2 * c);
    auto* all = named(new QPushButton("alle"), 2001 + 2 * c);
    connect(none, &QPushButton::clicked, this, [this, c] { setColumn(2000 + 2 * c); });
    connect(all, &QPushButton::clicked, this, [this, c] { setColumn(2001 + 2 * c); });
    auto* h = new QHBoxLayout;
    h->addWidget(none);
    h->addWidget(all);
    grid->addLayout(h, kRows + 1, 3 + c);
  }
  v->addLayout(grid);
  v->addWidget(buttonRow(this));
  // The standard chooser. QColorDialog returns an invalid colour when the user cancels; c then
  // stays as it was and false tells the button handler to store nothing.
  m_chooseColour = [this](COLORREF& c) {
    const QColor q = QColorDialog::getColor(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), this);
    if (!q.isValid()) return false;
    c = RGB(q.red(), q.green(), q.blue());
    return true;
  };
  // Runs the options dialog on a copy of the voices and hands them back only when it is accepted.
  // The reserved channel, instrument names and program chooser are read when the button is
  // pressed, so they may be set after construction.
  m_openOptions = [this](std::vector<CSpektrumVoice>& voices, int k) {
    CVoiceOptionsDlg d(this);
    d.m_nFocusHint = -1;
    // Channel clashes are not checked here but in the table's accept(), so two voices can swap
    // channels one after the other.
    d.m_bCheckChannel = 0;
    d.m_nVoice = k;
    d.m_voices = voices;
    d.m_nGeneralMidiChannel = m_nGeneralMidiChannel;
    d.m_instrumentNames = m_instrumentNames;
    d.m_chooseProgram = m_chooseProgram;
    if (d.exec() != QDialog::Accepted) return false;
    voices = d.m_voices;
    return true;
  };
}

void CVoicesDlg::showEvent(QShowEvent* e) {
  if (!m_inited) {
    m_inited = true;
    // The caller may supply fewer entries than rows. Filling up to kRows here lets the code below
    // index each row without a test.
    m_voices.resize(kRows);
    m_voiceFlags.resize(kRows);
    for (int c = 0; c < 3; ++c) setCtrlColors(10000 + c, kExplain, CLR_NONE);
    exchange(true);
  }
  CBaseDialog::showEvent(e);
}

// The swatch is a label that fills its own background, so the Window colour is the one to change.
// The palette is edited as a copy and takes effect with setPalette().
void CVoicesDlg::paintSwatch(int k) {
  const COLORREF c = static_cast<COLORREF>(m_voices[static_cast<size_t>(k)].colour);
  QPalette p = m_swatches[k]->palette();
  p.setColor(QPalette::Window, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  m_swatches[k]->setPalette(p);
}

// Moves names and switches between the controls and m_voices or m_voiceFlags, to the controls when
// toControls is true. Loading overwrites what the controls show, so collect with false before
// changing the vectors and loading them again.
void CVoicesDlg::exchange(bool toControls) {
  m_voices.resize(kRows);
  m_voiceFlags.resize(kRows);
  for (int k = 0; k < kRows; ++k) {
    CSpektrumVoice& v = m_voices[static_cast<size_t>(k)];
    CVoiceViewFlags& f = m_voiceFlags[static_cast<size_t>(k)];
    // The order must match the columns of m_switches: recognition, display, sound. setColumn()
    // builds the same table.
    int32_t* values[3] = {&f.recognitionOn, &f.shown, &f.soundOn};
    if (toControls) {
      if (m_names[k]) {
        // Setting the text would otherwise call updateRow() through textChanged for each row; the
        // loop at the end does this once all rows are filled.
        const QSignalBlocker block(m_names[k]);
        m_names[k]->setText(spectrumdlg::qs(v.name));
      }
      for (int c = 0; c < 3; ++c)
        if (m_switches[c][k]) m_switches[c][k]->setChecked(*values[c] != 0);
      paintSwatch(k);
    } else {
      // A name made of blanks becomes empty and so counts as no voice. Trimming also makes names
      // that differ in outer blanks the same for the duplicate check.
      if (m_names[k]) v.name = str(m_names[k]->text().trimmed());
      for (int c = 0; c < 3; ++c)
        if (m_switches[c][k]) *values[c] = m_switches[c][k]->isChecked() ? 1 : 0;
    }
  }
  if (toControls)
    for (int k = 1; k < kRows; ++k) updateRow(k);
}

// A row without a name is no voice, so its switches and buttons are disabled. Their check marks
// stay as they are, and exchange() still reads them. Row 0 is left out because it has no name
// field and stays enabled.
void CVoicesDlg::updateRow(int k) {
  if (k <= 0 || k >= kRows || !m_names[k]) return;
  const bool named = !m_names[k]->text().trimmed().isEmpty();
  for (int c = 0; c < 3; ++c) m_switches[c][k]->setEnabled(named);
  m_colourButtons[k]->setEnabled(named);
  m_options[k]->setEnabled(named);
}

void CVoicesDlg::setColumn(int id) {
  // Names and switches changed since the last transfer are collected first; the exchange(true) at
  // the end would overwrite them otherwise.
  exchange(false);
  // Takes the id apart again: 2005 gives column 2 and value 1, so it switches on the sound for the
  // named rows.
  const int column = (id - 2000) / 2;
  const int value = (id - 2000) % 2;
  // The recognition column starts at row 1, because the default voice has no such switch. Other
  // columns include row 0 whether or not it has a name, while unnamed rows keep their flags.
  for (int k = column == 0 ? 1 : 0; k < kRows; ++k) {
    CVoiceViewFlags& f = m_voiceFlags[static_cast<size_t>(k)];
    int32_t* values[3] = {&f.recognitionOn, &f.shown, &f.soundOn};
    if (!m_voices[static_cast<size_t>(k)].name.empty() || k == 0) *values[column] = value;
  }
  exchange(true);
}

void CVoicesDlg::openOptions(int k) {
  // The options dialog must see the names as typed, for instance in its title, so the controls are
  // collected first.
  exchange(false);
  std::vector<CSpektrumVoice> copy = m_voices;
  if (!m_openOptions || !m_openOptions(copy, k)) return;
  // Only the voice of this row is taken from the copy, so other entries changed in it have no
  // effect.
  m_voices[static_cast<size_t>(k)] = copy[static_cast<size_t>(k)];
  // Noted for reject(), which asks before throwing away changes accepted in the options dialog.
  m_bSubDialogChanged = 1;
  exchange(true);
}

// Runs three checks on the collected values and stops at the first failure: equal names, equal
// MIDI channels, and removed voices that still own tones. Each shows its message and leaves the
// dialog open.
void CVoicesDlg::accept() {
  exchange(false);
  for (int a = 0; a < kRows; ++a)
    for (int b = a + 1; b < kRows; ++b) {
      // Each pair is compared once, as b starts after a. Testing x for an empty name is enough,
      // since an equal y would then be empty too; several unnamed rows are allowed.
      const CSpektrumVoice &x = m_voices[static_cast<size_t>(a)], &y = m_voices[static_cast<size_t>(b)];
      if (!x.name.empty() && x.name == y.name) {
        refuse(nullptr, "Fehler: Der Name '" + x.name + "' wurde für zwei Stimmen verwendet. Bitte ändern.");
        return;
      }
    }
  for (int a = 0; a < kRows; ++a)
    for (int b = a + 1; b < kRows; ++b) {
      // Both names are tested here, because unnamed rows keep a channel that must not block a
      // voice in use.
      const CSpektrumVoice &x = m_voices[static_cast<size_t>(a)], &y = m_voices[static_cast<size_t>(b)];
      if (!x.name.empty() && !y.name.empty() && x.midiChannel == y.midiChannel) {
        refuse(nullptr, "Fehler: Der Midi-Kanal von Stimme '" + x.name + "' und '" + y.name +
                            "' ist identisch. Bitte ändern.");
        return;
      }
    }
  // This check needs the document's old names and its tones, so it is left out when there is no
  // document or tone table.
  if (m_pDoc && m_pDoc->toneTable()) {
    const CToneTable& table = *m_pDoc->toneTable();
    // Starts at 1, as the default voice's name can't be edited here. The second limit covers a
    // document with fewer voices than rows.
    for (int k = 1; k < kRows && k < static_cast<int>(m_pDoc->m_voices.size()); ++k) {
      const std::string& old = m_pDoc->m_voices[static_cast<size_t>(k)].name;
      // Only a voice that had a name and now has none was removed. The others are skipped, which
      // avoids searching the whole tone table for them.
      if (old.empty() || !m_voices[static_cast<size_t>(k)].name.empty()) continue;
      bool owns = false;
      // Looks through the samples for a cell whose note belongs to voice k. The first hit ends
      // both loops, the inner by break and the outer through owns. Cells without a note are passed
      // over.
      for (int s = 0; s < table.getNumSamples() && !owns; ++s)
        for (const CTableTone& cell : table.getSample(s).cells)
          if (cell.note && cell.note->voice == k) {
            owns = true;
            break;
          }
      if (owns) {
        refuse(nullptr, "Fehler: Die " + std::to_string(k) + ". Stimme '" + old +
                            "' wurde entfernt, aber es existieren in der Datei noch Töne dieser Stimme. Bitte "
                            "löschen Sie zunächst diese Töne.\n\nHinweis: Sie können alle Töne einer Stimme "
                            "löschen, indem Sie sie zunächst mittels 'Bearbeiten / Bereich: Stimme(n) markieren' "
                            "markieren und dann löschen.");
        return;
      }
    }
  }
  CBaseDialog::accept();
}

// Asks only when an options dialog was accepted before; changes made in the table itself are
// dropped without a question. No is the default button, and any answer but Yes keeps the dialog
// open.
void CVoicesDlg::reject() {
  if (m_bSubDialogChanged &&
      AfxMessageBox("Sind Sie sicher, dass Sie alle durchgeführten Änderungen - inklusive der Änderungen in den "
                    "Unterdialogen - verwerfen wollen?",
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  CBaseDialog::reject();
}
