/*
 * Runs four dialogs that pick MIDI notes by voice and pitch or change their loudness, pitch and
 * notation. The constructors build the controls and wire the signals, showEvent copies the stored
 * values into the controls, and accept checks the input, writes it back and closes the dialog if
 * nothing is refused. The dialogs change only their own records, so the caller has to fill these
 * before showing and use them only after OK. The notation dialog translates between stored values
 * and combo positions with pairs of small functions that must match the order in which its
 * constructor adds the items.
 */
#include "dialogs/tones/MidiNoteDlgs.h"

#include "dialogs/spectrum/DlgSupport.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/GdiTools.h"
#include "platform/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace spectrumdlg;

namespace {

// With 60 = C4, 21 is A0 and 108 is C8, the lowest and the highest key of an 88-key piano.
constexpr int kLowestMidiPitch = 21;
constexpr int kHighestMidiPitch = 108;

// Shifts and offsets take any 32-bit integer.
bool readAnyInt(QLineEdit* e, int32_t& value) {
  return readIntInRange(e, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

QString number(double v) { return QString::number(v, 'g', 15); }

// The voice's colour, or a grey outline when the voice cannot be chosen.
class VoiceSquare : public QWidget {
 public:
  VoiceSquare() { setFixedSize(16, 16); }
  bool m_bAvailable = false;
  COLORREF m_colour = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // No surface to be had (memory short): nothing is drawn.
    if (!p.isActive()) return;
    // The pen adds a pixel to the width and height of a drawn rectangle, so this 13 by 13 one
    // covers pixels 1 to 14 of 16 and keeps a one-pixel margin all round.
    const QRect r = rect().adjusted(1, 1, -2, -2);
    if (m_bAvailable) {
      p.setPen(Qt::black);
      p.setBrush(toQColor(m_colour));
    } else {
      p.setPen(QColor(128, 128, 128));
      p.setBrush(Qt::NoBrush);
    }
    p.drawRect(r);
  }
};

// Combo items of the note display, each way. -1: the value has no item
// and the box is left without a choice.
int gridItem(int v) {
  if (v == 255) return 0;
  if (v < 1 || v > 32) return -1;
  // Item 0 is [Global], so the powers of two start at item 1: 8 has the logarithm 3 and gives item
  // 4, "1 / 8". Other values go to the nearest power: 3 gives 1.58, rounded to 2, so item 3, "1 /
  // 4".
  return static_cast<int>(std::lround(std::log2(v))) + 1;
}
int restItem(int v) {
  if (v == 255) return 0;
  if (v == 0) return 1;
  if (v < 1 || v > 32) return -1;
  // One place further than the grid, because item 1 is [Keine Pause]: 8 gives 3 + 2 = item 5.
  return static_cast<int>(std::lround(std::log2(v))) + 2;
}
int tripletItem(int v) { return v == 255 ? 0 : (v == 0 || v == 1) ? v + 1 : -1; }
int alterationItem(int v) { return v == 0 ? 0 : v == -1 ? 1 : v == 1 ? 2 : -1; }

// These inverse functions need n >= 0, so accept deals with an empty choice before calling them.
// Grid item 4 gives 1 << 3 = 8, and rest item 5 gives the same 8.
int itemGrid(int n) { return n == 0 ? 255 : 1 << (n - 1); }
int itemRest(int n) { return n == 0 ? 255 : n == 1 ? 0 : 1 << (n - 2); }
int itemTriplet(int n) { return n == 0 ? 255 : n - 1; }
int itemAlteration(int n) { return n == 0 ? 0 : n == 1 ? -1 : 1; }

}  // namespace

// ---- 441 -------------------------------------------------------------------

CVoiceMarkDlg::CVoiceMarkDlg(const CSpektrumDok& doc, QWidget* parent) : CBaseDialog(parent), m_doc(doc) {
  setWindowTitle("Stimme(n) markieren");
  setProperty("helpId", 441);
  auto* v = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  for (int i = 0; i < voiceCount; ++i) {
    grid->addWidget(m_check[i] = named(new QCheckBox, 1000 + i), i, 0);
    // Rows stay aligned whichever voices can be chosen.
    QSizePolicy keep = m_check[i]->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_check[i]->setSizePolicy(keep);
    // start casts this pointer back to VoiceSquare, so no other widget type may be stored here.
    grid->addWidget(m_square[i] = named(new VoiceSquare, 1100 + i), i, 1);
    grid->addWidget(m_number[i] = named(new QLabel(QString("%1.").arg(i + 1)), 1200 + i), i, 2);
    grid->addWidget(m_name[i] = named(new QLabel, 1300 + i), i, 3);
  }
  grid->setColumnStretch(3, 1);
  v->addLayout(grid);
  auto* allNone = new QHBoxLayout;
  auto* all = named(new QPushButton("Alle"), 1400);
  auto* none = named(new QPushButton("Keine"), 1401);
  allNone->addWidget(all);
  allNone->addWidget(none);
  allNone->addStretch(1);
  v->addLayout(allNone);
  v->addWidget(m_filter = named(new QCheckBox("nur Töne mit bestimmter Midi-Tonhöhe markieren"), 1500));
  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel("Bereich:"));
  range->addWidget(m_lowest = edit(1501));
  range->addWidget(new QLabel("bis"));
  range->addWidget(m_highest = edit(1502));
  range->addStretch(1);
  v->addLayout(range);
  v->addWidget(text(10000, "(60 = C4 = c', 61 = cis', ...)"));
  v->addWidget(buttonRow(this));
  connect(all, &QPushButton::clicked, this, [this] { setAllFlags(true); });
  connect(none, &QPushButton::clicked, this, [this] { setAllFlags(false); });
  // clicked fires for the user's clicks but not for setChecked, so showValues has to call
  // updateEnabled itself.
  connect(m_filter, &QCheckBox::clicked, this, &CVoiceMarkDlg::updateEnabled);
}

// m_vAvailable is public: it may be shorter than voiceCount or flag a voice the document lacks, so
// both sizes are checked before a voice counts as available.
bool CVoiceMarkDlg::isAvailable(int voice) const {
  return voice >= 0 && voice < voiceCount && static_cast<size_t>(voice) < m_vAvailable.size() &&
         m_vAvailable[static_cast<size_t>(voice)] != 0 && static_cast<size_t>(voice) < m_doc.m_voices.size();
}

void CVoiceMarkDlg::showEvent(QShowEvent* e) {
  // The setup runs once; a later show event would otherwise refill the controls and overwrite what
  // the user has entered.
  if (!m_started) start();
  CBaseDialog::showEvent(e);
}

void CVoiceMarkDlg::start() {
  m_started = true;
  // From here on each voice number below voiceCount is a valid index, which showValues, takeValues
  // and setAllFlags rely on; added entries are 0.
  m_conf.m_vVoices.resize(voiceCount, 0);
  for (int i = 0; i < voiceCount; ++i) {
    const bool on = isAvailable(i);
    if (!on) m_conf.m_vVoices[static_cast<size_t>(i)] = 0;
    // A voice that exists but is unavailable still shows its name, disabled; one that the document
    // lacks gets an empty text.
    const CSpektrumVoice* voice =
        static_cast<size_t>(i) < m_doc.m_voices.size() ? &m_doc.m_voices[static_cast<size_t>(i)] : nullptr;
    m_name[i]->setText(voice ? spectrumdlg::qs(voice->name) : QString());
    m_check[i]->setVisible(on);
    m_number[i]->setEnabled(on);
    m_name[i]->setEnabled(on);
    auto* square = static_cast<VoiceSquare*>(m_square[i]);
    square->m_bAvailable = on;
    square->m_colour = voice ? static_cast<COLORREF>(voice->colour) : 0;
    square->update();
  }
  setCtrlColors(10000, kBlue, CLR_NONE);
  showValues();
}

void CVoiceMarkDlg::showValues() {
  for (int i = 0; i < voiceCount; ++i)
    if (isAvailable(i)) m_check[i]->setChecked(m_conf.m_vVoices[static_cast<size_t>(i)] != 0);
  m_filter->setChecked(m_conf.m_bPitchFilter != 0);
  m_lowest->setText(QString::number(m_conf.m_nLowestPitch));
  m_highest->setText(QString::number(m_conf.m_nHighestPitch));
  updateEnabled();
}

// Both pitches are read into a copy before m_conf is replaced. Whether the range is the right way
// round is left to accept, so "Alle" and "Keine" also work while it is reversed.
bool CVoiceMarkDlg::takeValues() {
  CVoiceMarkDlgConf c = m_conf;
  for (int i = 0; i < voiceCount; ++i)
    if (isAvailable(i)) c.m_vVoices[static_cast<size_t>(i)] = m_check[i]->isChecked() ? 1 : 0;
  c.m_bPitchFilter = m_filter->isChecked() ? 1 : 0;
  const auto readPitch = [](QLineEdit* e, int32_t& pitch) {
    return readIntInRange(e, kLowestMidiPitch, kHighestMidiPitch, pitch, NotAnInteger::rangeMessage);
  };
  if (!readPitch(m_lowest, c.m_nLowestPitch) || !readPitch(m_highest, c.m_nHighestPitch)) return false;
  m_conf = std::move(c);
  return true;
}

// The typed values are taken first, because showValues rewrites the controls from m_conf and would
// discard newly typed pitches. If a pitch is refused, the flags stay as they were.
void CVoiceMarkDlg::setAllFlags(bool on) {
  if (!takeValues()) return;
  for (int i = 0; i < voiceCount; ++i) m_conf.m_vVoices[static_cast<size_t>(i)] = on && isAvailable(i) ? 1 : 0;
  showValues();
}

void CVoiceMarkDlg::updateEnabled() {
  const bool on = m_filter->isChecked();
  m_lowest->setEnabled(on);
  m_highest->setEnabled(on);
}

void CVoiceMarkDlg::accept() {
  if (!takeValues()) return;
  // Equal pitches are allowed: 60 to 60 passes, 72 to 60 is refused. By then takeValues has
  // already put the reversed range into m_conf, so the record counts only after OK.
  if (m_conf.m_nHighestPitch < m_conf.m_nLowestPitch) {
    AfxMessageBox("Ungültige Eingabe: Der linke Tonhöhenwert muss <= als der rechte sein.", MB_ICONERROR);
    m_lowest->setFocus();
    return;
  }
  CBaseDialog::accept();
}

// ---- 442 -------------------------------------------------------------------

CMidiNoteVolumeDlg::CMidiNoteVolumeDlg(const CMidiNoteVolumeDlgConf& conf, QWidget* parent)
    : CBaseDialog(parent), m_conf(conf) {
  setWindowTitle("Midi-Noten Lautstärke");
  setProperty("helpId", 442);
  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  g->addWidget(m_scale = named(new QRadioButton("Skalierung"), 1000), 0, 0);
  g->addWidget(new QLabel("um Faktor:"), 0, 1);
  g->addWidget(m_factor = edit(1002), 0, 2);
  QLabel* hints[2] = {text(10000, "(< 1 = leiser, > 1 = lauter)"), text(10001, "(< 0 = leiser, > 0 = lauter)")};
  for (QLabel* h : hints) h->setWordWrap(false);
  g->addWidget(hints[0], 0, 3);
  g->addWidget(m_shift = named(new QRadioButton("Verschiebung"), 1001), 1, 0);
  g->addWidget(new QLabel("um Offset:"), 1, 1);
  g->addWidget(m_offset = edit(1003), 1, 2);
  g->addWidget(hints[1], 1, 3);
  g->setColumnStretch(3, 1);
  v->addLayout(g);
  v->addWidget(defaultsButton(this,
                              [this] {
                                m_conf = CMidiNoteVolumeDlgConf();
                                showValues();
                              }),
               0, Qt::AlignLeft);
  v->addWidget(buttonRow(this));
  auto* group = new QButtonGroup(this);
  group->addButton(m_scale);
  group->addButton(m_shift);
  connect(m_scale, &QRadioButton::clicked, this, [this] { setMode(0); });
  connect(m_shift, &QRadioButton::clicked, this, [this] { setMode(1); });
}

void CMidiNoteVolumeDlg::showEvent(QShowEvent* e) {
  setCtrlColors(10000, kBlue, CLR_NONE);
  setCtrlColors(10001, kBlue, CLR_NONE);
  showValues();
  CBaseDialog::showEvent(e);
}

void CMidiNoteVolumeDlg::showValues() {
  m_factor->setText(number(m_conf.m_dFactor));
  m_offset->setText(QString::number(m_conf.m_nOffset));
  // Any stored mode other than 1 is treated as 0, and setMode writes that back to m_conf.
  setMode(m_conf.m_nMode == 1 ? 1 : 0);
}

// Keeps the record, the radio buttons and the enabled field in step. setChecked does not emit
// clicked, so the click handlers can call this without recursion.
void CMidiNoteVolumeDlg::setMode(int mode) {
  m_conf.m_nMode = mode;
  (mode == 0 ? m_scale : m_shift)->setChecked(true);
  m_factor->setEnabled(mode == 0);
  m_offset->setEnabled(mode == 1);
}

void CMidiNoteVolumeDlg::accept() {
  // Only the field of the chosen mode is checked: the other one is disabled
  // and the user could not correct it there; it keeps its last good value.
  CMidiNoteVolumeDlgConf c = m_conf;
  c.m_nMode = m_shift->isChecked() ? 1 : 0;
  if (c.m_nMode == 0) {
    if (!readNumberInRange(m_factor, 0.0, 1000.0, c.m_dFactor)) return;
    bool ok = false;
    // An unreadable or overflowing offset sets ok to false and is dropped without a message:
    // factor 1.5 with offset "abc" stores 1.5 and keeps the old offset.
    const int offset = m_offset->text().trimmed().toInt(&ok);
    if (ok) c.m_nOffset = offset;
  } else {
    if (!readAnyInt(m_offset, c.m_nOffset)) return;
    double factor = 0;
    // Repeats the limits of scale mode. If those change, these must follow, or shift mode could
    // store a factor that scale mode refuses.
    if (parseNumber(m_factor->text(), factor) && factor >= 0.0 && factor <= 1000.0) c.m_dFactor = factor;
  }
  m_conf = c;
  CBaseDialog::accept();
}

// ---- 443 -------------------------------------------------------------------

CMidiNotePitchDlg::CMidiNotePitchDlg(const CMidiNotePitchDlgConf& conf, QWidget* parent)
    : CBaseDialog(parent), m_conf(conf) {
  setWindowTitle("Midi-Noten Tonhöhe");
  setProperty("helpId", 443);
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Tonhöhenverschiebung:"));
  row->addWidget(m_shift = edit(1000));
  row->addWidget(new QLabel("Halbtöne"));
  row->addStretch(1);
  v->addLayout(row);
  v->addWidget(text(10000, "(< 0 = tiefer, > 0 = höher)"));
  v->addWidget(defaultsButton(this,
                              [this] {
                                m_conf.m_nShift = 0;
                                m_shift->setText("0");
                              }),
               0, Qt::AlignLeft);
  v->addWidget(buttonRow(this));
}

void CMidiNotePitchDlg::showEvent(QShowEvent* e) {
  setCtrlColors(10000, kBlue, CLR_NONE);
  m_shift->setText(QString::number(m_conf.m_nShift));
  CBaseDialog::showEvent(e);
}

void CMidiNotePitchDlg::accept() {
  // Any 32-bit shift passes, even one far beyond the MIDI range; a refused entry leaves the dialog
  // open.
  if (!readAnyInt(m_shift, m_conf.m_nShift)) return;
  CBaseDialog::accept();
}

// ---- 444 -------------------------------------------------------------------

CNoteViewToneDlg::CNoteViewToneDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Notendarstellung");
  setProperty("helpId", 444);
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  const int ids[4] = {1000, 1001, 1002, 1010};
  const char* labels[4] = {"Raster:", "Kleinste Pause:", "Triolen:", "Vorzeichen:"};
  // The position k ties label, combo and field together: 0 grid, 1 rest, 2 triplets, 3 alteration.
  // The tables in showEvent and accept must keep this order.
  for (int k = 0; k < 4; ++k) form->addRow(labels[k], m_combo[k] = named(new QComboBox, ids[k]));
  v->addLayout(form);
  v->addWidget(buttonRow(this));

  QStringList denominators;
  for (int d = 1; d <= 32; d *= 2) denominators << QString("1 / %1").arg(d);
  m_combo[0]->addItem("[Global]");
  m_combo[0]->addItems(denominators);
  m_combo[1]->addItems({"[Global]", "[Keine Pause]"});
  m_combo[1]->addItems(denominators);
  m_combo[2]->addItems({"[Global]", "Nicht erlaubt", "Erlaubt"});
  m_combo[3]->addItems({"[Global]", "b", "#"});
}

void CNoteViewToneDlg::showEvent(QShowEvent* e) {
  const CMixedNoteValue* pairs[4] = {&m_grid, &m_smallestRest, &m_triplets, &m_alteration};
  int (*const toItem[4])(int) = {gridItem, restItem, tripletItem, alterationItem};
  for (int k = 0; k < 4; ++k)
    m_combo[k]->setCurrentIndex(pairs[k]->m_bMixed ? -1 : toItem[k](pairs[k]->m_nValue));
  CBaseDialog::showEvent(e);
}

void CNoteViewToneDlg::accept() {
  CMixedNoteValue* pairs[4] = {&m_grid, &m_smallestRest, &m_triplets, &m_alteration};
  int (*const toValue[4])(int) = {itemGrid, itemRest, itemTriplet, itemAlteration};
  for (int k = 0; k < 4; ++k) {
    // A box can be empty although its field was not mixed: a grid of 40 has no item and, left so,
    // comes back as mixed, so the notes keep it. Choosing "1 / 8" gives {0, 8} and ends the mixed
    // state.
    const int item = m_combo[k]->currentIndex();
    // No choice: each note keeps what it has.
    if (item < 0) pairs[k]->m_bMixed = 1;
    else *pairs[k] = CMixedNoteValue{0, toValue[k](item)};
  }
  CBaseDialog::accept();
}
