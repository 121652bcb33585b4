/*
 * Builds the modal dialogs that change the wave line of marked tones. The base class lays out the
 * scope and channel choice and an empty body, and the derived constructors fill that body with
 * their fields. A caller hands over the document and marking with setContext before showing; the
 * first show then copies the settings record into the fields and works out which scopes apply. OK
 * runs the other way: takeFields validates the fields into the record, and the base stores scope,
 * area and channel range before closing. The vibrato and trill dialogs also write the record while
 * the user types, because their preview paints from it.
 */
#include "dialogs/tones/WaveLineDlgs.h"

#include "app/OptionDialogs.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "dialogs/tones/TonePreview.h"
#include "documents/SpektrumDok.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiTools.h"
#include "platform/MessageService.h"
#include "recognition/ToneNote.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace spectrumdlg;

namespace {

// COLORREF holds its bytes as blue, green, red from the top, so this is a blue and the warning
// below it a red, not the other way round.
constexpr COLORREF kLineHintColour = 0xC04020;
constexpr COLORREF kLineWarningColour = 0x2000C0;
// Stands in the record for text that is not a number. It lies far outside the ranges the dialogs
// accept, so it cannot be confused with a real entry.
constexpr double kLineInvalid = std::numeric_limits<double>::lowest();

// Fifteen significant digits hide binary rounding: 0.1 shows as "0.1" and not as
// 0.10000000000000001. The format also drops trailing zeros, so 2.0 shows as "2".
QString lineNumber(double v) { return QString::number(v, 'g', 15); }

// A number typed so far, or the invalid mark.
double liveNumber(QLineEdit* e) {
  double v = 0;
  return parseNumber(e->text(), v) ? v : kLineInvalid;
}

// Lays out label, left field, slash and right field in columns 0 to 3 and leaves column 4 to the
// caller for a unit or hint. The control ids derive from leftId: 1030 gives 1130 for the right
// field and 1230 for the slash. Neighbouring pairs may therefore use consecutive left ids, as 1030
// and 1031 do, without clashing.
CToneWavePair pairRow(QGridLayout* g, int row, const QString& label, int leftId, int rightOffset = 100,
                      int slashOffset = 200) {
  CToneWavePair p;
  g->addWidget(new QLabel(label), row, 0);
  g->addWidget(p.left = edit(leftId), row, 1);
  g->addWidget(p.slash = named(new QLabel("/"), leftId + slashOffset), row, 2);
  g->addWidget(p.right = edit(leftId + rightOffset), row, 3);
  return p;
}

// Fills the right field even while it is hidden, so its text matches the record when it is shown
// later.
void showPair(const CToneWavePair& p, const double v[2]) {
  p.left->setText(lineNumber(v[0]));
  p.right->setText(lineNumber(v[1]));
}

// The left field stays visible in both modes; without interpolation it holds the one value for the
// whole line.
void setPairVisible(const CToneWavePair& p, bool on) {
  p.slash->setVisible(on);
  p.right->setVisible(on);
}

// The left field's text into the right one, as switching interpolation on
// does.
void copyLeft(const CToneWavePair& p) { p.right->setText(p.left->text()); }

// The shown fields of a pair, validated; the hidden right value is left.
bool takePair(const CToneWavePair& p, bool interp, double lo, double hi, bool ranged, double out[2]) {
  // Works on a copy that starts with the caller's values. If the right field fails after the left
  // one passed, out is still unchanged, and a right value that is not checked passes through as it
  // was.
  double v[2] = {out[0], out[1]};
  QLineEdit* edits[2] = {p.left, p.right};
  for (int i = 0; i < (interp ? 2 : 1); ++i) {
    // With ranged false, lo and hi are ignored and any number passes; the pitch dialogs need this
    // because a downward shift is negative.
    const bool ok = ranged ? checkDoubleRange(edits[i], lo, hi, v[i]) : checkNumber(edits[i], v[i]);
    if (!ok) return false;
  }
  out[0] = v[0];
  out[1] = v[1];
  return true;
}

}  // namespace

// ---- base --------------------------------------------------------------------

CToneWaveBaseDlg::CToneWaveBaseDlg(int resourceId, const QString& caption, bool channelChoice,
                                   bool hasDefaults, QWidget* parent)
    : CBaseDialog(parent), m_bHasChannelChoice(channelChoice) {
  // Runs before the derived constructors, so m_body must exist at the end of it for them to add
  // their fields to. The stretch and the buttons are already placed below it.
  setWindowTitle(caption);
  setProperty("helpId", resourceId);
  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Anwenden auf:"), 0, 0);
  g->addWidget(m_scope = named(new QComboBox, 1000), 0, 1);
  m_scope->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_scope->setMinimumContentsLength(28);
  g->addWidget(m_channelLabel = named(new QLabel("Kanäle:"), 1001), 1, 0);
  g->addWidget(m_channels = named(new QComboBox, 1002), 1, 1);
  g->setColumnStretch(2, 1);
  v->addLayout(g);
  m_body = new QVBoxLayout;
  v->addLayout(m_body);
  v->addStretch(1);
  if (hasDefaults)
    v->addWidget(defaultsButton(this,
                                [this] {
                                  // Resetting changes only the record; the fields follow through
                                  // showFields, as they do on the first show.
                                  resetDefaults();
                                  showFields();
                                }),
                 0, Qt::AlignLeft);
  v->addWidget(buttonRow(this));
}

// Remembers the id as well as making the label, because the colour is set for the whole list in
// start. Hints therefore have to be created before the first show.
QLabel* CToneWaveBaseDlg::hint(int id, const QString& t) {
  m_hints.push_back(id);
  return text(id, t);
}

// Has to be called before the dialog is shown, since start stops with a fatal error without it.
// The document is kept as a plain pointer and read again in accept, so it must outlive the
// dialog's use. The tones are copied.
void CToneWaveBaseDlg::setContext(const CSpektrumDok* doc, bool rangeMarked, int rangeFirst, int rangeLast,
                                  const std::vector<CToneRange>& tones, int profile, bool channelChoice,
                                  int curFirstChannel, int curLastChannel) {
  m_pDoc = doc;
  m_bRangeMarked = rangeMarked;
  m_nRangeFirst = rangeFirst;
  m_nRangeLast = rangeLast;
  m_vTones = tones;
  m_nProfile = profile;
  m_bChannelChoice = channelChoice;
  m_nCurFirstChannel = curFirstChannel;
  m_nCurLastChannel = curLastChannel;
  m_bContextSet = true;
}

void CToneWaveBaseDlg::showEvent(QShowEvent* e) {
  // A dialog can be shown more than once. Running start again would overwrite what the user typed
  // and append the scope and channel entries a second time.
  if (!m_bStarted) start();
  // Comes after start, because filling the fields decides which of them are visible and so how
  // much height is needed.
  fitHeightForWidth(this);
  CBaseDialog::showEvent(e);
}

// Does the set-up that the constructor cannot do: showFields belongs to the derived class, and the
// context arrives only after construction.
void CToneWaveBaseDlg::start() {
  m_bStarted = true;
  showFields();
  if (!m_bContextSet || !m_pDoc || !m_pDoc->toneTable())
    fatalError("CToneWaveBaseDlg::OnInitDialog - Op-functionality not init");
  fillScopes();
  for (int id : m_hints) setCtrlColors(id, kLineHintColour, CLR_NONE);

  // The choice appears only if the dialog type supports it, the caller allows it and the document
  // has more than one channel.
  const bool choice = m_bHasChannelChoice && m_bChannelChoice && m_pDoc->m_nNumChan > 1;
  // Written back because accept decides by this member. If it stayed true for a mono document,
  // accept would read the hidden, empty combo and return channels 0 to 1.
  m_bChannelChoice = choice;
  m_channelLabel->setVisible(choice);
  m_channels->setVisible(choice);
  if (choice) {
    m_channels->addItems({"L & R", "L", "R"});
    int item = 0;
    // Preselects the channel the view is on: first and last both 0 gives "L", both 1 gives "R",
    // and 0 to 1 keeps "L & R". The item order must match the switch in accept.
    if (m_nCurFirstChannel == m_nCurLastChannel) item = m_nCurFirstChannel == 0 ? 1 : 2;
    m_channels->setCurrentIndex(item);
  }
  // The fields went into the body after the buttons below it were made:
  // Tab, and the first focus, reach them before the buttons.
  const QWidget* box = findChild<QDialogButtonBox*>();
  // The fields are collected first and reordered afterwards, because setTabOrder changes the very
  // chain this loop walks. The chain is a ring, so the walk ends when it comes back to the dialog.
  std::vector<QWidget*> fields;
  bool afterButtons = false;
  for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
    if (box && box->isAncestorOf(w)) afterButtons = true;
    else if (afterButtons && w->focusPolicy() != Qt::NoFocus) fields.push_back(w);
  }
  // Each field is hooked behind the previous one, starting at the channel combo, which keeps their
  // order among themselves.
  QWidget* last = m_channels;
  for (QWidget* w : fields) {
    setTabOrder(last, w);
    last = w;
  }
}

// Fills the scope combo together with two parallel vectors, the code and the area of each entry.
// The three must grow in step, because accept uses the combo index for both vectors.
void CToneWaveBaseDlg::fillScopes() {
  const CToneTable& table = *m_pDoc->toneTable();
  const int k = m_nProfile;
  // True if the tone has a wave line in the current profile. Profile, sample and tone index are
  // checked against their bounds before the cell is read, so stale or out-of-range positions count
  // as having no line.
  auto hasLine = [&](const CToneRange& t) {
    if (k < 0 || k >= CToneNote::numProfiles) return false;
    if (t[0] < 0 || t[0] >= table.getNumSamples() || t[1] < 0 ||
        t[1] >= table.getSample(t[0]).getNumTones())
      return false;
    const CToneNote* note = table.getCell(t[0], t[1]).note;
    return note && note->hasWave[k] != 0;
  };
  // Points into m_vTones, which must not change while this list is in use.
  std::vector<const CToneRange*> withLine;
  for (const CToneRange& t : m_vTones)
    if (hasLine(t)) withLine.push_back(&t);
  // At least one marked tone must have a line. For a single marked tone this also guarantees that
  // the area looked up below belongs to an existing line.
  if (withLine.empty()) fatalError("CToneWaveBaseDlg::OnInitDialog - There is no tone with profile");

  m_vScopeCodes.clear();
  m_vScopeAreas.clear();
  if (m_vTones.size() == 1) {
    // An area is first sample, tone index there, last sample, tone index there.
    CToneRange area{};
    table.getNoteProfileArea(m_vTones[0][0], m_vTones[0][1], k, area);
    // A marked range of one sample does not count as a section.
    if (m_bRangeMarked && m_nRangeFirst != m_nRangeLast) {
      int r1 = 0, r2 = 0;
      intersectRanges(area[0], area[2], m_nRangeFirst, m_nRangeLast, &r1, &r2);
      // The section is offered only if it overlaps the tone and is smaller than it. For a tone on
      // samples 100 to 200, a marking of 150 to 300 leaves 150 to 200 and gets an entry; a marking
      // of 50 to 300 covers the whole tone and gets none.
      if (r1 <= r2 && !(r1 == area[0] && r2 == area[2])) {
        // The tone's index can differ from sample to sample, so it is looked up again at both ends
        // of the section.
        const int c1 = table.getCellAt(area[0], area[1], r1);
        const int c2 = table.getCellAt(area[0], area[1], r2);
        m_vScopeCodes.push_back(scopeSection);
        m_vScopeAreas.push_back({r1, c1, r2, c2});
        m_scope->addItem("Markierten Ton (Ausschnitt)");
      }
    }
    m_vScopeCodes.push_back(scopeWholeTone);
    m_vScopeAreas.push_back(area);
    m_scope->addItem("Markierten Ton (vollständig)");
  } else {
    // Starting from the extreme values lets the first tone set both bounds. Tones on samples 100
    // to 200 and 350 to 400 give 100 to 400, including the gap; marked tones without a line do not
    // widen it.
    int first = std::numeric_limits<int>::max(), last = std::numeric_limits<int>::min();
    for (const CToneRange* t : withLine) {
      CToneRange area{};
      table.getNoteProfileArea((*t)[0], (*t)[1], k, area);
      first = std::min(first, area[0]);
      last = std::max(last, area[2]);
    }
    m_vScopeCodes.push_back(scopeAllTones);
    // The area spans several tones, so no single tone index applies and both are set to 0.
    m_vScopeAreas.push_back({first, 0, last, 0});
    m_scope->addItem("Alle markierten Töne");
  }
  // Selects the section if there is one, because it was added before the whole tone.
  m_scope->setCurrentIndex(0);
  m_scope->setEnabled(m_scope->count() > 1);
}

// Stores the results only after takeFields has accepted the input; otherwise the dialog stays open
// with scope, area and channels unchanged. Derived classes that need further checks do them first
// and then call this.
void CToneWaveBaseDlg::accept() {
  if (!takeFields()) return;
  // An empty combo reports -1, which would turn into a huge index in the cast below.
  const int item = std::max(0, m_scope->currentIndex());
  if (static_cast<size_t>(item) < m_vScopeCodes.size()) {
    m_nScope = m_vScopeCodes[static_cast<size_t>(item)];
    m_area = m_vScopeAreas[static_cast<size_t>(item)];
  }
  const int channels = m_pDoc ? m_pDoc->m_nNumChan : 1;
  // Without a choice the change applies to all channels, so a mono document gives 0 to 0.
  if (!m_bChannelChoice) {
    m_nFirstChannel = 0;
    m_nLastChannel = channels - 1;
  } else {
    switch (m_channels->currentIndex()) {
      case 1: m_nFirstChannel = m_nLastChannel = 0; break;
      case 2: m_nFirstChannel = m_nLastChannel = 1; break;
      default: m_nFirstChannel = 0, m_nLastChannel = 1; break;
    }
  }
  CBaseDialog::accept();
}

// ---- 448 ---------------------------------------------------------------------

CToneWaveFormantDlg::CToneWaveFormantDlg(QWidget* parent)
    : CToneWaveBaseDlg(448, "Wave-Verlauf: Formantkorrektur", false, false, parent) {
  // Both flags passed to the base are false, so this dialog has neither a channel choice nor a
  // defaults button; its body is explanatory text alone.
  body()->addWidget(hint(
      10000,
      "Die Tonhöhe im aktuellen Soll-Wave-Verlauf wird mit der im Ist-Wave-Verlauf verglichen, und aus der "
      "Abweichung wird mit Hilfe der Obertonstruktur im Ist-Verlauf eine neue formantkorrigierte "
      "Obertonstruktur für den aktuellen Soll-Verlauf gesetzt."));
  body()->addWidget(hint(10001, "(Falls kein Ist-Wave-Verlauf vorhanden, findet keine Änderung statt.)"));
  auto* group = new QGroupBox("Formantkorrektur - was ist das?");
  auto* gv = new QVBoxLayout(group);
  gv->addWidget(hint(10002,
                     "Formanten sind charakteristische Frequenzbereiche einer Stimme oder Instruments, in denen "
                     "Obertöne verstärkt oder abgeschwächt werden, und die zur Klangfarbe eines Tons "
                     "beitragen."));
  gv->addWidget(hint(10003,
                     "Die Frequenzlage von Formanten (bedingt durch Resonanzeffekte) ist dabei UNABHÄNGIG von "
                     "der Tonhöhe."));
  gv->addWidget(hint(10004,
                     "Beim Pitch-Shifting wird nun die Lage der Formanten zunächst ungewollt mit verschoben, was "
                     "bei größeren Verschiebungen zu einem unnatürlichen Klang des Tons führt (\"Micky-Maus\"-"
                     "Effekt bei Vokalstimmen)."));
  gv->addWidget(hint(10005,
                     "Formantkorrektur gleicht diesen Effekt durch eine entsprechende Umverteilung der "
                     "Obertonamplituden wieder aus."));
  body()->addWidget(group);
}

// ---- 449 ---------------------------------------------------------------------

CToneWaveFromSpecDlg::CToneWaveFromSpecDlg(QWidget* parent)
    : CToneWaveBaseDlg(449, "Wave-Verlauf: aus Spektrum/Tonteppich übernehmen", true, true, parent) {
  body()->addWidget(hint(10000,
                         "Für den Wave-Verlauf wird - entlang des definierten Tonhöhenverlaufs - aus dem "
                         "Spektrum/Tonteppich übernommen:"));
  body()->addWidget(m_ot = named(new QCheckBox("Obertonstruktur"), 1010));
  body()->addWidget(m_ampl = named(new QCheckBox("Amplitude"), 1011));
  body()->addWidget(hint(10001, "In den meisten Fällen macht es Sinn, beides zu übernehmen!"));
  // Made with text and not with hint, so that start does not give it the hint colour; showFields
  // sets its own.
  body()->addWidget(m_warning = text(1100, "Achtung: Es ist momentan ein Soll-Profil aktiv!"));
}

void CToneWaveFromSpecDlg::showFields() {
  m_ot->setChecked(m_conf.m_bOTStructure != 0);
  m_ampl->setChecked(m_conf.m_bAmplitude != 0);
  // A view profile of 0 or more takes precedence, and a negative one falls back to the profile
  // being edited. With view profile 2 the warning shows even if m_nProfile is 0.
  const int profile = m_nViewProfile >= 0 ? m_nViewProfile : m_nProfile;
  m_warning->setVisible(profile != 0);
  setCtrlColors(1100, kLineWarningColour, CLR_NONE);
}

// Cannot fail: the one rule, that an option must be checked, is enforced in accept before this
// runs.
bool CToneWaveFromSpecDlg::takeFields() {
  m_conf.m_bOTStructure = m_ot->isChecked() ? 1 : 0;
  m_conf.m_bAmplitude = m_ampl->isChecked() ? 1 : 0;
  return true;
}

// Checks the boxes before the base class is called, so a refused OK leaves the record as it was.
void CToneWaveFromSpecDlg::accept() {
  if (!m_ot->isChecked() && !m_ampl->isChecked()) {
    AfxMessageBox("Mindestens eine Option muss aktiv sein.", MB_ICONERROR);
    return;
  }
  CToneWaveBaseDlg::accept();
}

// ---- 450 / 454 ---------------------------------------------------------------

namespace {
// Shared by the scaling and fluctuation dialogs. Vibrato has its own text below, because only its
// amplitude has separate edge values, not its frequency or phase.
const char* kInterpHint = "Angabe getrennt für linken und rechten Rand. Dazwischen weicher Übergang.";
const char* kVibratoInterpHint =
    "Angabe der Vibrato-Ampl getrennt für linken und rechten Rand. Dazwischen weicher Übergang.";
}  // namespace

CToneWaveScaleDlgBase::CToneWaveScaleDlgBase(bool pitch, QWidget* parent)
    : CToneWaveBaseDlg(pitch ? 454 : 450, pitch ? "Wave-Verlauf: Tonhöhe verschieben" : "Wave-Verlauf: Ampl skalieren",
                       !pitch, true, parent),
      m_bPitch(pitch) {
  // One class serves both variants: pitch selects number 454, otherwise 450. The channel choice is
  // passed as !pitch, so only the amplitude variant offers it.
  body()->addWidget(hint(10000, pitch ? "Die Tonhöhe des Wave-Verlaufs wird verschoben."
                                      : "Die Amplitude des Wave-Verlaufs wird skaliert."));
  body()->addWidget(m_interp = named(new QCheckBox("Interpolations-Modus"), 1010));
  body()->addWidget(hint(10001, kInterpHint));
  auto* g = new QGridLayout;
  g->addWidget(m_relative = named(new QRadioButton("relativ"), 1020), 0, 0, 1, 5);
  m_rel = pairRow(g, 1, pitch ? "um Halbtöne:" : "Faktor:", 1030, 100, 200);
  g->addWidget(hint(10002, pitch ? "(< 0 = tiefer, > 0 = höher)" : "(< 1 = leiser, > 1 = lauter)"), 1, 4);
  g->addWidget(m_absolute = named(new QRadioButton("absolut"), 1021), 2, 0, 1, 5);
  m_abs = pairRow(g, 3, pitch ? "mittlere Tonhöhe bringen auf:" : "mittlere Ampl bringen auf:", 1031, 100, 200);
  if (pitch) g->addWidget(hint(10003, "(60 = C4 = c', 61 = cis', ...)"), 3, 4);
  g->setColumnStretch(4, 1);
  body()->addLayout(g);
  auto* group = new QButtonGroup(this);
  group->addButton(m_relative);
  group->addButton(m_absolute);
  // clicked reports user actions only. setChecked in showFields does not emit it, so filling the
  // fields does not trigger these handlers.
  connect(m_relative, &QRadioButton::clicked, this, [this] { setMode(0); });
  connect(m_absolute, &QRadioButton::clicked, this, [this] { setMode(1); });
  connect(m_interp, &QCheckBox::clicked, this, [this](bool on) {
    if (on) {
      // Both pairs are copied, the disabled one too, so changing the mode afterwards also starts
      // from equal edge values.
      copyLeft(m_rel);
      copyLeft(m_abs);
    }
    updateVisible();
  });
}

void CToneWaveScaleDlgBase::showFields() {
  CToneWaveAmplScaleDlgConf& c = conf();
  m_interp->setChecked(c.m_bInterp != 0);
  showPair(m_rel, c.m_dRelative);
  showPair(m_abs, c.m_dAbsolute);
  // Any stored mode other than 1 is shown as relative.
  setMode(c.m_nMode == 1 ? 1 : 0);
  updateVisible();
}

void CToneWaveScaleDlgBase::updateVisible() {
  setPairVisible(m_rel, m_interp->isChecked());
  setPairVisible(m_abs, m_interp->isChecked());
}

// Checks the radio button as well as enabling the fields, so it serves both the click handlers and
// showFields. Hidden right fields are switched too and are in the right state once interpolation
// shows them.
void CToneWaveScaleDlgBase::setMode(int mode) {
  (mode == 0 ? m_relative : m_absolute)->setChecked(true);
  for (QLineEdit* e : {m_rel.left, m_rel.right}) e->setEnabled(mode == 0);
  for (QLineEdit* e : {m_abs.left, m_abs.right}) e->setEnabled(mode == 1);
}

bool CToneWaveScaleDlgBase::takeFields() {
  CToneWaveAmplScaleDlgConf& c = conf();
  const bool interp = m_interp->isChecked();
  const int mode = m_absolute->isChecked() ? 1 : 0;
  // Local copies let the record be written in one go after the checks; a refused entry changes
  // none of it.
  double rel[2] = {c.m_dRelative[0], c.m_dRelative[1]};
  double abs[2] = {c.m_dAbsolute[0], c.m_dAbsolute[1]};
  // Only the pair of the chosen mode is checked: the other one is disabled
  // and could not be corrected there; it keeps its last good values.
  if (mode == 0 && !takePair(m_rel, interp, 0.0, 100000.0, !m_bPitch, rel)) return false;
  // The amplitude target must lie between 0 and 1, while a pitch target may be any number.
  if (mode == 1 && !takePair(m_abs, interp, 0.0, 1.0, !m_bPitch, abs)) return false;
  c.m_bInterp = interp ? 1 : 0;
  c.m_nMode = mode;
  std::copy(rel, rel + 2, c.m_dRelative);
  std::copy(abs, abs + 2, c.m_dAbsolute);
  return true;
}

// ---- 451 / 455 ---------------------------------------------------------------

CToneWaveSmoothDlgBase::CToneWaveSmoothDlgBase(bool pitch, QWidget* parent)
    : CToneWaveBaseDlg(pitch ? 455 : 451, pitch ? "Wave-Verlauf: Tonhöhe glätten" : "Wave-Verlauf: Ampl glätten",
                       !pitch, true, parent) {
  body()->addWidget(hint(10000, pitch ? "Die Tonhöhe des Wave-Verlaufs wird  geglättet."
                                      : "Die Amplitude des Wave-Verlaufs wird  geglättet."));
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Art:"), 0, 0);
  g->addWidget(m_window = named(new QComboBox, 1010), 0, 1);
  // The item order carries meaning: index 0 is stored as window 0 and index 1 as window 1. A
  // stored value other than 0 is shown as the second entry.
  m_window->addItems({"Rechteck", "Gauß"});
  g->addWidget(new QLabel("Größe (Hälfte):"), 1, 0);
  g->addWidget(m_halfSize = edit(1011), 1, 1);
  g->addWidget(new QLabel("s"), 1, 2);
  g->setColumnStretch(3, 1);
  body()->addLayout(g);
}

void CToneWaveSmoothDlgBase::showFields() {
  m_window->setCurrentIndex(m_conf.m_nWindow == 0 ? 0 : 1);
  m_halfSize->setText(lineNumber(m_conf.m_dHalfSize));
}

bool CToneWaveSmoothDlgBase::takeFields() {
  double half = 0;
  // Checked before anything is assigned, so a refused size also leaves the stored window type
  // alone.
  if (!checkDoubleRange(m_halfSize, 0.0, 1000.0, half)) return false;
  m_conf.m_nWindow = m_window->currentIndex() == 0 ? 0 : 1;
  m_conf.m_dHalfSize = half;
  return true;
}

// ---- 452 / 456 ---------------------------------------------------------------

CToneWaveFluctDlgBase::CToneWaveFluctDlgBase(bool pitch, QWidget* parent)
    : CToneWaveBaseDlg(pitch ? 456 : 452,
                       pitch ? "Wave-Verlauf: Tonhöhen-Schwankung skalieren"
                             : "Wave-Verlauf: Ampl-Schwankung skalieren",
                       !pitch, true, parent) {
  body()->addWidget(hint(
      10000, pitch ? "Die Tonhöhen-Schwankung des Wave-Verlaufs wird skaliert, bezogen auf die mittlere Tonhöhe. "
                     "Hierdurch lässt sich z.B. das Tonhöhen-Vibrato eines Tons abschwächen oder verstärken."
                   : "Die Amplituden-Schwankung des Wave-Verlaufs wird skaliert, bezogen auf die mittlere "
                     "Amplitude. Hierdurch lässt sich z.B. das Amplituden-Vibrato eines Tons abschwächen oder "
                     "verstärken."));
  body()->addWidget(m_interp = named(new QCheckBox("Interpolations-Modus"), 1010));
  body()->addWidget(hint(10001, kInterpHint));
  auto* g = new QGridLayout;
  // With the default offsets the right field gets id 1120 and the slash 1220.
  m_factor = pairRow(g, 0, "Faktor:", 1020);
  g->addWidget(hint(10002, "(< 1 = kleiner, > 1 = größer)"), 0, 4);
  g->setColumnStretch(4, 1);
  body()->addLayout(g);
  connect(m_interp, &QCheckBox::clicked, this, [this](bool on) {
    // Starts interpolation with equal edges, so the effect stays the same until the user changes
    // one side.
    if (on) copyLeft(m_factor);
    updateVisible();
  });
}

void CToneWaveFluctDlgBase::showFields() {
  m_interp->setChecked(m_conf.m_bInterp != 0);
  showPair(m_factor, m_conf.m_dFactor);
  updateVisible();
}

void CToneWaveFluctDlgBase::updateVisible() { setPairVisible(m_factor, m_interp->isChecked()); }

bool CToneWaveFluctDlgBase::takeFields() {
  // Starts from the stored pair, so that with interpolation off only the left factor is replaced.
  // With 1 and 2 stored and 0.5 typed, the record becomes 0.5 and 2.
  double f[2] = {m_conf.m_dFactor[0], m_conf.m_dFactor[1]};
  if (!takePair(m_factor, m_interp->isChecked(), 0.0, 100000.0, true, f)) return false;
  m_conf.m_bInterp = m_interp->isChecked() ? 1 : 0;
  std::copy(f, f + 2, m_conf.m_dFactor);
  return true;
}

// ---- vibrato and trill ----------------------------------------------------------

void CToneWaveCurve::addSmoothing(QGridLayout* g, int row, int sliderId) {
  g->addWidget(new QLabel("Glättung:"), row, 0);
  g->addWidget(smooth = named(new QSlider(Qt::Horizontal), sliderId), row, 1, 1, 3);
  smooth->setRange(0, 100);
  // The percentage label takes the id after the slider's, so callers must leave that id free:
  // slider 1024 uses 1025 as well.
  g->addWidget(smoothLabel = named(new QLabel, sliderId + 1), row, 4);
  smoothLabel->setMinimumWidth(50);
}

// The preview is created without a parent and gets its owner when the layout takes it in. The
// paint function captures the dialog, which is fine as long as the preview does not outlive it.
void CToneWaveCurve::addPreview(QVBoxLayout* body, int id, std::function<bool(QPainter&, QSize)> paint) {
  preview = new CTonePreview(id);
  preview->m_paint = std::move(paint);
  body->addWidget(preview);
}

// Call it after the record has been written, since the repaint it requests draws from the record.
// The repaint itself happens later in the event loop, so quick changes can merge into one.
void CToneWaveCurve::follow(int smoothing) {
  smoothLabel->setText(QString::asprintf("%d %%", smoothing));
  preview->update();
}

bool CToneWaveCurve::hasCurve() const {
  // Only the side effect is wanted: grab renders the widget at once, so the flag read next
  // reflects the present record and not an earlier screen paint.
  preview->grab();
  return preview->m_bCurve;
}

// ---- 453 / 457 ---------------------------------------------------------------

CToneWaveVibratoDlg::CToneWaveVibratoDlg(bool pitch, QWidget* parent)
    : CToneWaveBaseDlg(pitch ? 457 : 453,
                       pitch ? "Wave-Verlauf: Tonhöhen-Vibrato hinzufügen" : "Wave-Verlauf: Ampl-Vibrato hinzufügen",
                       !pitch, true, parent),
      m_bPitch(pitch) {
  // The two record types differ in their defaults, so the variant decides which one is created,
  // here and again in resetDefaults. It must exist before the handlers below can run, because they
  // go through conf.
  if (pitch) m_pConf = std::make_unique<CToneWavePitchVibratoDlgConf>();
  else m_pConf = std::make_unique<CToneWaveAmplVibratoDlgConf>();
  body()->addWidget(hint(
      10000, pitch ? "Dem Wave-Verlauf wird eine periodische Modulation (Vibrato) in der Tonhöhe hinzugefügt."
                   : "Dem Wave-Verlauf wird eine periodische Modulation (Vibrato) in der Amplitude "
                     "hinzugefügt. Auch als Tremolo bezeichnet."));
  body()->addWidget(m_interp = named(new QCheckBox("Interpolations-Modus"), 1010));
  body()->addWidget(hint(10001, kVibratoInterpHint));
  auto* g = new QGridLayout;
  m_ampl = pairRow(g, 0, "Amplitude:", 1020);
  const QString unit = pitch ? "Halbtöne" : "%";
  // The unit stands behind the left field while only it shows, behind the
  // right one otherwise; two labels, one visible at a time.
  g->addWidget(m_unit = named(new QLabel(unit), 1320), 0, 4);
  // Shares its cell with the slash. updateVisible shows the slash only with interpolation and this
  // label only without, so the two never overlap.
  g->addWidget(m_unitRight = new QLabel(unit), 0, 2);
  g->addWidget(new QLabel("Frequenz:"), 1, 0);
  g->addWidget(m_freq = edit(1021), 1, 1);
  g->addWidget(new QLabel("Hz"), 1, 2);
  g->addWidget(new QLabel("Phase:"), 2, 0);
  g->addWidget(m_phase = edit(1022), 2, 1);
  g->addWidget(new QLabel("°"), 2, 2);
  g->addWidget(new QLabel("Form:"), 3, 0);
  g->addWidget(m_form = named(new QComboBox, 1023), 3, 1);
  // Entries are added in form order, because the combo index is stored directly as the form
  // number.
  for (int i = 0; i < CToneWaveVibratoDlgConf::getFormCount(); ++i)
    m_form->addItem(spectrumdlg::qs(CToneWaveVibratoDlgConf::getFormName(i)));
  m_curve.addSmoothing(g, 4, 1024);
  g->setColumnStretch(5, 1);
  body()->addLayout(g);
  // Asks for conf on each paint instead of keeping a reference, because resetDefaults replaces the
  // record object.
  m_curve.addPreview(body(), 1030, [this](QPainter& p, QSize size) { return paintVibratoPreview(p, size, conf()); });

  connect(m_interp, &QCheckBox::clicked, this, [this](bool on) {
    if (on) copyLeft(m_ampl);
    updateVisible();
    // Needed besides the text signals: when interpolation is switched off, or the copied text
    // equals the old one, no field changes and nothing else would update the record.
    reread();
  });
  for (QLineEdit* e : {m_ampl.left, m_ampl.right, m_freq, m_phase})
    connect(e, &QLineEdit::textChanged, this, [this] { reread(); });
  connect(m_form, &QComboBox::currentIndexChanged, this, [this] { reread(); });
  connect(m_curve.smooth, &QSlider::valueChanged, this, [this] { reread(); });
}

CToneWaveVibratoDlg::~CToneWaveVibratoDlg() = default;

bool CToneWaveVibratoDlg::previewHasCurve() const { return m_curve.hasCurve(); }

// Replaces the whole record, so references obtained from conf earlier are no longer valid. The
// caller has to run showFields afterwards to bring the fields in line.
void CToneWaveVibratoDlg::resetDefaults() {
  if (m_bPitch) m_pConf = std::make_unique<CToneWavePitchVibratoDlgConf>();
  else m_pConf = std::make_unique<CToneWaveAmplVibratoDlgConf>();
}

void CToneWaveVibratoDlg::showFields() {
  CToneWaveVibratoDlgConf& c = conf();
  // setText and setValue emit the same signals as typing. Without this flag, filling the amplitude
  // would call reread while the frequency field is still empty, and the invalid mark would
  // overwrite the stored frequency before it is shown.
  m_bFilling = true;
  m_interp->setChecked(c.m_bInterp != 0);
  showPair(m_ampl, c.m_dAmplitude);
  m_freq->setText(lineNumber(c.m_dFrequency));
  m_phase->setText(lineNumber(c.m_dPhase));
  m_form->setCurrentIndex(c.m_nForm);
  m_curve.smooth->setValue(c.m_nSmoothing);
  m_bFilling = false;
  updateVisible();
  // One pass with all fields filled updates the percentage label and the preview, which were held
  // back until now.
  reread();
}

void CToneWaveVibratoDlg::updateVisible() {
  const bool on = m_interp->isChecked();
  setPairVisible(m_ampl, on);
  m_unit->setVisible(on);
  m_unitRight->setVisible(!on);
}

// What the user typed is the record at once, so that the preview follows;
// OK validates it.
void CToneWaveVibratoDlg::reread() {
  if (m_bFilling) return;
  CToneWaveVibratoDlgConf& c = conf();
  c.m_bInterp = m_interp->isChecked() ? 1 : 0;
  c.m_dAmplitude[0] = liveNumber(m_ampl.left);
  // The right value is read only while its field is shown; otherwise the record keeps the one it
  // had.
  if (c.m_bInterp) c.m_dAmplitude[1] = liveNumber(m_ampl.right);
  c.m_dFrequency = liveNumber(m_freq);
  c.m_dPhase = liveNumber(m_phase);
  c.m_nForm = std::max(0, m_form->currentIndex());
  c.m_nSmoothing = m_curve.smooth->value();
  m_curve.follow(c.m_nSmoothing);
}

// Leaves out the interpolation flag, form and smoothing, because reread has already stored them on
// each change. The typed numbers are checked again here, since reread may have stored the invalid
// mark for them.
bool CToneWaveVibratoDlg::takeFields() {
  CToneWaveVibratoDlgConf& c = conf();
  double a[2] = {c.m_dAmplitude[0], c.m_dAmplitude[1]};
  double f = 0, ph = 0;
  if (!takePair(m_ampl, m_interp->isChecked(), 0.0, 1000.0, true, a) ||
      !checkDoubleRange(m_freq, 0.001, 1000.0, f) || !checkNumber(m_phase, ph))
    return false;
  std::copy(a, a + 2, c.m_dAmplitude);
  c.m_dFrequency = f;
  c.m_dPhase = ph;
  return true;
}

// ---- 458 ---------------------------------------------------------------------

CToneWavePitchTrillDlg::CToneWavePitchTrillDlg(QWidget* parent)
    : CToneWaveBaseDlg(458, "Wave-Verlauf: Triller/Verzierung hinzufügen", false, true, parent) {
  body()->addWidget(hint(10000, "Der Tonhöhe des Wave-Verlaufs wird ein Triller oder eine Verzierung hinzugefügt."));
  body()->addWidget(hint(10001,
                         "Geben Sie in die Eingabefelder Tonhöhenverschiebungen (mit Vorzeichen, in Halbtönen) "
                         "ein, getrennt durch Komma. Jeder Wert repräsentiert dabei einen Zeitabschnitt gewisser "
                         "Dauer (siehe unten)."));
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Anfang:"), 0, 0);
  g->addWidget(m_start = edit(1010), 0, 1);
  g->addWidget(new QLabel("→"), 0, 2);
  g->addWidget(new QLabel("Mitte:"), 0, 3);
  g->addWidget(m_middle = edit(1011), 0, 4);
  g->addWidget(new QLabel("→"), 0, 5);
  g->addWidget(new QLabel("Ende:"), 0, 6);
  g->addWidget(m_end = edit(1012), 0, 7);
  auto* repeat = new QHBoxLayout;
  repeat->addWidget(new QLabel("↺"));
  repeat->addWidget(m_repeats = edit(1013));
  repeat->addWidget(new QLabel("x"));
  // Column 4 puts the pass count directly under the middle field, the only part it applies to. It
  // counts total passes, so 3 means three in all and not three extra.
  g->addLayout(repeat, 1, 4);
  g->addWidget(hint(10002, "Der mittlere Teil kann beliebig oft wiederholt werden (angegebene Zahl = "
                           "Gesamtdurchläufe)."),
               2, 0, 1, 8);
  m_curve.addSmoothing(g, 3, 1014);
  body()->addLayout(g);
  auto* rates = new QGridLayout;
  rates->addWidget(m_fixed = named(new QRadioButton("feste Abfolgefrequenz:"), 1020), 0, 0);
  // The rate counts time slots, not whole trills: by the hint beside it, 10 Hz makes each
  // comma-separated value last 0.1 s.
  rates->addWidget(m_rate = edit(1030), 0, 1);
  rates->addWidget(new QLabel("Hz"), 0, 2);
  rates->addWidget(hint(10003, "(Kehrwert = Länge eines Zeitabschnitts)"), 0, 3);
  rates->addWidget(
      m_fit = named(new QRadioButton("angepasst an Wave-Verlauf: gesamte Dauer = Dauer Wave-Verlauf"), 1021), 1, 0,
      1, 4);
  rates->setColumnStretch(3, 1);
  body()->addLayout(rates);
  m_curve.addPreview(body(), 1040, [this](QPainter& p, QSize size) { return paintTrillPreview(p, size, m_conf); });
  auto* group = new QButtonGroup(this);
  group->addButton(m_fixed);
  group->addButton(m_fit);
  for (QLineEdit* e : {m_start, m_middle, m_end, m_repeats, m_rate})
    connect(e, &QLineEdit::textChanged, this, [this] { reread(); });
  connect(m_curve.smooth, &QSlider::valueChanged, this, [this] { reread(); });
  for (QRadioButton* r : {m_fixed, m_fit})
    connect(r, &QRadioButton::clicked, this, [this] {
      // The rate field is usable only in fixed mode, so its state has to follow before the record
      // is read again.
      updateEnabled();
      reread();
    });
}

bool CToneWavePitchTrillDlg::previewHasCurve() const { return m_curve.hasCurve(); }

void CToneWavePitchTrillDlg::showFields() {
  // Same guard as in the vibrato dialog: setting the start text would otherwise make reread store
  // the still outdated middle and end fields over the record.
  m_bFilling = true;
  m_start->setText(spectrumdlg::qs(m_conf.m_strStart));
  m_middle->setText(spectrumdlg::qs(m_conf.m_strMiddle));
  m_end->setText(spectrumdlg::qs(m_conf.m_strEnd));
  m_repeats->setText(QString::number(m_conf.m_nRepeats));
  m_curve.smooth->setValue(m_conf.m_nSmoothing);
  (m_conf.m_nSpeedMode == 0 ? m_fixed : m_fit)->setChecked(true);
  m_rate->setText(lineNumber(m_conf.m_dFrequency));
  m_bFilling = false;
  updateEnabled();
  reread();
}

void CToneWavePitchTrillDlg::updateEnabled() { m_rate->setEnabled(m_fixed->isChecked()); }

void CToneWavePitchTrillDlg::reread() {
  if (m_bFilling) return;
  m_conf.m_strStart = str(m_start->text());
  m_conf.m_strMiddle = str(m_middle->text());
  m_conf.m_strEnd = str(m_end->text());
  bool ok = false;
  const int repeats = m_repeats->text().trimmed().toInt(&ok);
  // Text that is not a whole number becomes -1, which is outside the 0 to 1000000 that takeFields
  // accepts.
  m_conf.m_nRepeats = ok ? repeats : -1;
  m_conf.m_nSmoothing = m_curve.smooth->value();
  m_conf.m_nSpeedMode = m_fixed->isChecked() ? 0 : 1;
  // In the fitted mode the rate in the record stays as it was and is there again when the user
  // switches back.
  if (m_conf.m_nSpeedMode == 0) {
    double f = 0;
    // 0 marks an unreadable rate; it lies below the 0.001 that OK requires.
    m_conf.m_dFrequency = parseNumber(m_rate->text(), f) ? f : 0.0;
  }
  m_curve.follow(m_conf.m_nSmoothing);
}

bool CToneWavePitchTrillDlg::takeFields() {
  // Works on a copy of the whole record, so members without a field are carried over and a failed
  // check leaves m_conf untouched.
  CToneWavePitchTrillDlgConf c = m_conf;
  c.m_strStart = str(m_start->text());
  c.m_strMiddle = str(m_middle->text());
  c.m_strEnd = str(m_end->text());
  if (!checkIntRange(m_repeats, 0, 1000000, c.m_nRepeats)) return false;
  c.m_nSmoothing = m_curve.smooth->value();
  c.m_nSpeedMode = m_fixed->isChecked() ? 0 : 1;
  // The rate is checked in fixed mode only, because otherwise its field is disabled and the user
  // could not correct it.
  if (c.m_nSpeedMode == 0 && !checkDoubleRange(m_rate, 0.001, 1000.0, c.m_dFrequency)) return false;
  m_conf = std::move(c);
  return true;
}

// The fields must be in the record before parseSequence can check the sequences. The base class
// calls takeFields a second time, which yields the same values because no field changes in
// between.
void CToneWavePitchTrillDlg::accept() {
  if (!takeFields()) return;
  // Stays null when the sequence is empty as a whole, since no single field is then to blame and
  // the focus is left where it is.
  QLineEdit* focus = nullptr;
  const char* message = nullptr;
  switch (m_conf.parseSequence()) {
    case CToneWavePitchTrillDlgConf::parseOk: break;
    case CToneWavePitchTrillDlgConf::parseBadStart:
      message = "Ungültige Eingabe im Feld 'Anfang'.", focus = m_start;
      break;
    case CToneWavePitchTrillDlgConf::parseBadMiddle:
      message = "Ungültige Eingabe im Feld 'Mitte'.", focus = m_middle;
      break;
    case CToneWavePitchTrillDlgConf::parseBadEnd:
      message = "Ungültige Eingabe im Feld 'Ende'.", focus = m_end;
      break;
    case CToneWavePitchTrillDlgConf::parseEmpty:
      message = "Ungültige Eingabe: Es muss insgesamt zumindest ein Zeitabschnitt definiert werden.";
      break;
    default:  // the pass count, already checked above
      message = "Ungültige Eingabe.", focus = m_repeats;
      break;
  }
  // Returning before the base class is called keeps the dialog open, with the focus on the field
  // to correct.
  if (message) {
    AfxMessageBox(message, MB_ICONERROR);
    if (focus) focus->setFocus();
    return;
  }
  CToneWaveBaseDlg::accept();
}

// ---- 459 ---------------------------------------------------------------------

CToneWaveTuneDlg::CToneWaveTuneDlg(QWidget* parent)
    : CToneWaveBaseDlg(459, "Wave-Verlauf: Ton stimmen", false, true, parent) {
  body()->addWidget(hint(10000,
                         "Die Tonhöhe des Wave-Verlaufs wird so verschoben, dass die mittlere Tonhöhe auf den "
                         "nächsten Halbton zu liegen kommt."));
  auto* group = new QGroupBox("Schwelle");
  auto* row = new QHBoxLayout(group);
  row->addWidget(new QLabel("Verschiebe nur, wenn Abweichung"));
  row->addWidget(new QLabel(">"));
  // A mean pitch of 60.3 is 0.3 from the nearest semitone, so by this label a threshold of 0.2
  // lets the tone move and one of 0.4 does not. The distance is at most 0.5, so a threshold of 0.5
  // or more moves nothing.
  row->addWidget(m_threshold = edit(1010));
  row->addWidget(new QLabel("Halbtöne"));
  row->addStretch(1);
  body()->addWidget(group);
  body()->addWidget(hint(10001, "Je weniger Töne verschoben werden, umso besser bleibt die Klangqualität!"));
}

void CToneWaveTuneDlg::showFields() { m_threshold->setText(lineNumber(m_conf.m_dThreshold)); }

// Accepts 0 to 1; the result of the check is also the answer to accept, so a refused threshold
// keeps the dialog open.
bool CToneWaveTuneDlg::takeFields() { return checkDoubleRange(m_threshold, 0.0, 1.0, m_conf.m_dThreshold); }
