/*
 * Runs three dialogs about tones and their wave curves: one replaces the current curve by that of
 * another profile, one sets factors for suppressing old tones and filling holes, and one sets the
 * properties of new tones. The constructors build the controls, showEvent fills them, and accept
 * checks the input, stores it in the dialog's members and closes. The document is only read here,
 * for its profile and voice names. Combo positions can differ from profile and voice numbers
 * because some entries are left out, so accept translates them back.
 */
#include "dialogs/tones/WaveEditDlgs.h"

#include "app/FrameHelpers.h"
#include "app/OptionDialogs.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "framework/StringHelpers.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <fmt/printf.h>

using namespace spectrumdlg;

namespace {
constexpr COLORREF kHintColour = 0xC04020;
constexpr COLORREF kWarningColour = 0x2000C0;
constexpr int kProfiles = CSpektrumDok::kProfiles;

QString editNumber(double v) { return QString::number(v, 'g', 15); }
}  // namespace

// ---- 445 ---------------------------------------------------------------------

CToneWaveDuplicateDlg::CToneWaveDuplicateDlg(const CSpektrumDok& doc, int currentProfile, QWidget* parent)
    : CBaseDialog(parent), m_doc(doc), m_nCurrent(currentProfile) {
  setWindowTitle("Wave-Verläufe duplizieren");
  setProperty("helpId", 445);
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Der aktuelle Wave-Verlauf"));
  row->addWidget(m_current = named(new QLabel, 1005));
  row->addStretch(1);
  v->addLayout(row);
  v->addWidget(new QLabel("aller markierten Töne wird durch den des folgenden Quellbearbeitungsprofils ersetzt:"));
  v->addWidget(m_source = named(new QComboBox, 1010));
  v->addWidget(text(10000,
                    "Info: Besitzt ein Ton den gewünschten Quellverlauf nicht, so wird auch dessen aktueller "
                    "Verlauf gelöscht."));
  v->addWidget(defaultsButton(this,
                              [this] {
                                // The default source may be the current profile; showSource then
                                // moves it to another one.
                                m_conf = CToneWaveDuplicateDlgConf();
                                showSource();
                              }),
               0, Qt::AlignLeft);
  v->addWidget(buttonRow(this));
}

// Gives an empty name for a number outside the document's list, so the loops may run up to
// kProfiles even if fewer names are stored.
std::string CToneWaveDuplicateDlg::profileName(int i) const {
  return i >= 0 && static_cast<size_t>(i) < m_doc.m_profileNames.size() ? m_doc.m_profileNames[static_cast<size_t>(i)]
                                                                        : std::string();
}

void CToneWaveDuplicateDlg::showEvent(QShowEvent* e) {
  // The combo items are added inside this guard; without it a second show event would append the
  // profiles again.
  if (!m_bStarted) {
    m_bStarted = true;
    setCtrlColors(10000, kHintColour, CLR_NONE);
    QString name = spectrumdlg::qs(profileName(m_nCurrent));
    if (m_nCurrent == 0) {
      name += "    (!)";
      setCtrlColors(1005, kWarningColour, CLR_NONE);
    }
    m_current->setText(name);
    // The current profile is left out, so items and profile numbers differ from there on: with
    // profile 2 current, profile 3 is item 2.
    for (int i = 0; i < kProfiles; ++i)
      if (i != m_nCurrent) m_source->addItem(spectrumdlg::qs(profileName(i)));
    showSource();
  }
  CBaseDialog::showEvent(e);
}

void CToneWaveDuplicateDlg::showSource() {
  // The current profile has no item and cannot be its own source. The fallback is profile 0, or 1
  // when 0 itself is current.
  if (m_conf.m_nSourceProfile == m_nCurrent) m_conf.m_nSourceProfile = m_nCurrent == 0 ? 1 : 0;
  m_source->setCurrentIndex(m_source->findText(spectrumdlg::qs(profileName(m_conf.m_nSourceProfile)), Qt::MatchExactly));
}

void CToneWaveDuplicateDlg::accept() {
  // The number is found through the name, because the item position skips the current profile.
  // Without a match the source keeps its earlier value.
  const std::string chosen = str(m_source->currentText());
  for (int i = 0; i < kProfiles; ++i)
    if (profileName(i) == chosen) {
      m_conf.m_nSourceProfile = i;
      break;
    }
  CBaseDialog::accept();
}

// ---- 446 ---------------------------------------------------------------------

CToneWaveEditPropDlg::CToneWaveEditPropDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Eigenschaften Wave-Bearbeitung");
  setProperty("helpId", 446);
  auto* v = new QVBoxLayout(this);
  auto* old = new QGroupBox("Unterdrückung alter Ton Ist-Profil");
  auto* g = new QGridLayout(old);
  g->addWidget(new QLabel("Faktor:"), 0, 0);
  g->addWidget(m_factor = edit(1000), 0, 1);
  g->addWidget(text(10000, "(<= 0 = Ton aus, 1 = original, > 1 = Verstärkung)"), 0, 2);
  g->addWidget(text(10001, "Werte < 0 ergeben eine noch bessere Unterdrückung!"), 1, 2);
  g->setColumnStretch(2, 1);
  v->addWidget(old);
  auto* holes = new QGroupBox("Kompensation von Löchern:");
  auto* h = new QGridLayout(holes);
  h->addWidget(new QLabel("Kompensationsfaktor:"), 0, 0);
  h->addWidget(m_compensation = edit(1001), 0, 1);
  h->addWidget(text(10002, "(0 = keine Kompensation, 1 = entsprechend der Lochgröße)"), 0, 2);
  h->setColumnStretch(2, 1);
  v->addWidget(holes);
  v->addWidget(buttonRow(this));
}

// Shows a span of values in place of a single number: 0.5 and 2 give "[0.5 - 2.0]". accept
// recognises such a text by its brackets, so they must stay.
std::string CToneWaveEditPropDlg::placeholder(double lo, double hi) { return fmt::sprintf("[%.1f - %.1f]", lo, hi); }

void CToneWaveEditPropDlg::showEvent(QShowEvent* e) {
  for (int id = 10000; id <= 10003; ++id) setCtrlColors(id, kHintColour, CLR_NONE);
  // A non-empty string takes precedence over the number, so it has to be empty for the number to
  // appear.
  m_factor->setText(m_strFactor.empty() ? editNumber(m_dFactor) : spectrumdlg::qs(m_strFactor));
  m_compensation->setText(m_strCompensation.empty() ? editNumber(m_dCompensation) : spectrumdlg::qs(m_strCompensation));
  CBaseDialog::showEvent(e);
}

void CToneWaveEditPropDlg::accept() {
  // A placeholder the user left bracketed keeps each tone's value; anything
  // else must be a number.
  std::string factorText = str(m_factor->text().trimmed());
  std::string compText = str(m_compensation->text().trimmed());
  // From here on an empty text means that the field must hold a number, while a bracketed one
  // skips the check. "[0.5 - 2.0]" is kept as text; "1.5" clears the text and is stored as the
  // factor.
  if (!isBracketed(factorText)) factorText.clear();
  if (!isBracketed(compText)) compText.clear();
  double factor = m_dFactor, comp = m_dCompensation;
  if (factorText.empty() && !checkNumber(m_factor, factor)) return;
  // The compensation is limited to 0 to 1. The factor above has no such range, since the hint
  // beside it offers negative values for stronger suppression.
  if (compText.empty() && !checkDoubleRange(m_compensation, 0.0, 1.0, comp)) return;
  // Nothing is stored until both fields have passed, so a refused entry leaves all four members as
  // they were. A non-empty string after OK means that its number was not entered and still has the
  // old value.
  m_strFactor = factorText;
  m_strCompensation = compText;
  m_dFactor = factor;
  m_dCompensation = comp;
  CBaseDialog::accept();
}

// ---- 447 ---------------------------------------------------------------------

CNewTonePropDlg::CNewTonePropDlg(const CSpektrumDok& doc, QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Eigenschaften neuer Ton");
  setProperty("helpId", 447);
  // m_vVoices maps combo items to voice numbers, as voices without a name are skipped: if only
  // voices 0 and 2 have names, it holds {0, 2} and item 1 is voice 2. The voice combo must be
  // filled in the same order.
  for (size_t i = 0; i < doc.m_voices.size() && i < static_cast<size_t>(CSpektrumDok::kVoices); ++i)
    if (!doc.m_voices[i].name.empty()) m_vVoices.push_back(static_cast<int>(i));

  auto* v = new QVBoxLayout(this);
  auto* methods = new QGridLayout;
  methods->addWidget(text(10000, "Neue Töne können durch 4 Methoden eingefügt werden:"), 0, 0, 1, 3);
  const char* rows[][3] = {
      {"1)", "V (gedrückt halten) + Klick linke Maustaste", "-> reine Midi-Note, ohne Wave-Verlauf"},
      {"2)", "B (gedrückt halten) + Klick linke Maustaste", "-> reine Midi-Note, ohne Wave-Verlauf; quantisiert"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      QLabel* l = text(10001 + 3 * r + c, QString::fromUtf8(rows[r][c]));
      // Number and keys share a row, and the result goes below the keys: r = 0 fills rows 1 and 2,
      // r = 1 rows 3 and 4, so method 3 starts at row 5.
      methods->addWidget(l, 1 + 2 * r + (c == 2), c == 2 ? 1 : c);
    }
  const QString note = "Bei mark. Zeitbereich wird dieser als Tonränder vorgeschlagen!";
  methods->addWidget(text(10007, "3)"), 5, 0);
  methods->addWidget(text(10008, "\"Y/X\"-Methode:"), 5, 1);
  methods->addWidget(text(10018, note), 5, 2);
  methods->addWidget(text(10009,
                          "Maus zu Track-Start bewegen, Y-Taste gedrückt halten, ggf. Tonränder mit linker Maustaste "
                          "verschieben, dann X-Taste drücken."),
                     6, 1, 1, 2);
  methods->addWidget(
      text(10010, "-> Midi-Note mit Wave-Verlauf im Ist- und ggf. Kopie im aktuellen Soll-Bearbeitungsprofil "), 7, 1,
      1, 2);
  methods->addWidget(text(10011, "4)"), 8, 0);
  methods->addWidget(text(10012, "\"Y/V\"-Methode:"), 8, 1);
  methods->addWidget(text(10019, note), 8, 2);
  methods->addWidget(text(10013, "analog zu 3), mit Y- und V-Taste"), 9, 1, 1, 2);
  methods->addWidget(text(10014, "-> wie 3), aber reine Midi-Note, ohne Wave-Verlauf"), 10, 1, 1, 2);
  methods->addWidget(text(10015, "In diesem Dialog definieren Sie die Eigenschaften, die die neuen Töne bekommen "
                                 "sollen."),
                     11, 0, 1, 3);
  methods->setColumnStretch(2, 1);
  v->addLayout(methods);

  auto* group = new QGroupBox("Eigenschaften neuer Ton");
  auto* g = new QGridLayout(group);
  g->addWidget(new QLabel("Stimme:"), 0, 0);
  g->addWidget(m_voice = named(new QComboBox, 1000), 0, 1, 1, 2);
  g->addWidget(text(10016, "Änderung dieses Werts auch durch Taste Umschalt + 0, 1, 2, ...!"), 0, 3);
  g->addWidget(new QLabel("Midi-Lautstärke:"), 1, 0);
  g->addWidget(m_velocity = edit(1001), 1, 1, 1, 2);
  g->addWidget(new QLabel("(nur Methode 1/2/4)"), 1, 3);
  g->addWidget(new QLabel("Dauer:"), 2, 0);
  g->addWidget(m_secondsMode = named(new QRadioButton("Sekunden:"), 1002), 2, 1);
  g->addWidget(m_seconds = edit(1004), 2, 2);
  g->addWidget(new QLabel("(nur Methode 1/2)"), 2, 3);
  g->addWidget(m_rhythmMode = named(new QRadioButton("Rhythmus:"), 1003), 3, 1);
  g->addWidget(m_rhythm = named(new QComboBox, 1005), 3, 2);
  g->addWidget(text(10017, "Änderung dieses Werts auch durch Taste 1, 2, 4, 8, 6, 3!"), 3, 3);
  g->setColumnStretch(3, 1);
  v->addWidget(group);
  v->addWidget(buttonRow(this));
  auto* modes = new QButtonGroup(this);
  modes->addButton(m_secondsMode);
  modes->addButton(m_rhythmMode);
  connect(m_secondsMode, &QRadioButton::clicked, this, [this] { setMode(0); });
  connect(m_rhythmMode, &QRadioButton::clicked, this, [this] { setMode(1); });
  for (int i : m_vVoices) m_voice->addItem(spectrumdlg::qs(doc.m_voices[static_cast<size_t>(i)].name));
  // Item n stands for 1 / 2^n; showEvent and accept convert with the logarithm and the power of 2.
  for (int d = 1; d <= 32; d *= 2) m_rhythm->addItem(QString::asprintf("1 / %d", d));
}

void CNewTonePropDlg::showEvent(QShowEvent* e) {
  if (!m_bStarted) {
    m_bStarted = true;
    for (int id = 10000; id <= 10017; ++id) setCtrlColors(id, kHintColour, CLR_NONE);
    setCtrlColors(10018, kWarningColour, CLR_NONE);
    setCtrlColors(10019, kWarningColour, CLR_NONE);
    // A voice that is not in the list falls back to the first item; an empty list gets no choice.
    int item = 0;
    for (size_t i = 0; i < m_vVoices.size(); ++i)
      if (m_vVoices[i] == m_nVoice) item = static_cast<int>(i);
    m_voice->setCurrentIndex(m_vVoices.empty() ? -1 : item);
    m_velocity->setText(QString::number(m_nVelocity));
    m_seconds->setText(editNumber(m_dSeconds));
    // Values below 1 count as 1, because the logarithm needs a positive number. 16 gives item 4;
    // 64 gives 6, clamped to 5, the last entry.
    const int denom = m_nRhythmDenom > 0 ? m_nRhythmDenom : 1;
    m_rhythm->setCurrentIndex(std::clamp(roundToInt(logBase(2.0, denom)), 0, 5));
    setMode(m_nDurationMode == 1 ? 1 : 0);
  }
  fitHeightForWidth(this);
  CBaseDialog::showEvent(e);
}

// Changes the controls only. accept reads the mode from the radio buttons, so m_nDurationMode
// stays as it was until OK.
void CNewTonePropDlg::setMode(int mode) {
  (mode == 0 ? m_secondsMode : m_rhythmMode)->setChecked(true);
  m_seconds->setEnabled(mode == 0);
  m_rhythm->setEnabled(mode == 1);
}

void CNewTonePropDlg::accept() {
  int velocity = 0;
  double seconds = m_dSeconds;
  const int mode = m_rhythmMode->isChecked() ? 1 : 0;
  // 0 is excluded: in MIDI a note-on with velocity 0 counts as a note-off.
  if (!checkIntRange(m_velocity, 1, 127, velocity)) return;
  // The seconds field is disabled in rhythm mode; it is checked only when
  // the user can correct it.
  if (mode == 0 && !checkDoubleRange(m_seconds, 0.001, 1000.0, seconds)) return;
  // Without a selected voice the index is -1 and m_nVoice keeps its value.
  const int item = m_voice->currentIndex();
  if (item >= 0 && static_cast<size_t>(item) < m_vVoices.size()) m_nVoice = m_vVoices[static_cast<size_t>(item)];
  m_nVelocity = velocity;
  m_nDurationMode = mode;
  m_dSeconds = seconds;
  // Item 3 gives 8; with no choice, -1 is raised to 0 and gives 1. The denominator is stored in
  // seconds mode as well.
  m_nRhythmDenom = roundToInt(std::pow(2.0, std::max(0, m_rhythm->currentIndex())));
  CBaseDialog::accept();
}
