/*
 * Builds the dialogs for the wave pool in code and moves their settings between a record and the
 * controls. A constructor creates the controls under numeric ids, and OnInitDialog() fills them
 * when the dialog first shows, so the record has to be set between the two. On OK, accept() reads
 * the controls back; readDouble() and readInt() report bad input themselves and return false,
 * which keeps the dialog open. Radio groups are stored as the position of the chosen button. No
 * audio is changed here: the record left behind after OK is the result.
 */
#include "dialogs/wave/WaveDialogs.h"

#include "app/FrameHelpers.h"
#include "documents/WaveDok.h"
#include "audio/PitchMath.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>

namespace {

// The colour of the explanatory texts.
constexpr COLORREF kExplainColour = 0xC04020;

// A number as the user typed it; a decimal comma counts as a point.
bool parseDouble(QString text, double& value) {
  text = text.trimmed();
  // With both separators present, "1.234,5" turns into "1.234.5" and is refused below instead of
  // being read as a different number.
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  const std::string s = text.toStdString();
  if (s.empty()) return false;
  const char* first = s.data();
  // from_chars accepts a leading minus but not a leading plus.
  if (*first == '+') ++first;
  double v = 0;
  const auto r = std::from_chars(first, s.data() + s.size(), v);
  // The whole text must be used up, so "12abc" fails. from_chars also accepts "inf" and "nan",
  // which isfinite() turns away. On failure value keeps what it had.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Fifteen significant digits hide the binary rounding: 0.1 shows as 0.1 and not as
// 0.10000000000000001.
QString formatDouble(double v) { return QString::fromStdString(fmt::format("{:.15g}", v)); }
// Keeps trailing zeros: fixed(2, 3) gives "2.000".
QString fixed(double v, int decimals) { return QString::fromStdString(fmt::format("{:.{}f}", v, decimals)); }

// The file time in local time, "%d.%m.%Y %H:%M:%S".
QString localDate(const FILETIME& time) {
  // File times count steps of 100 ns. Subtracting the epoch and multiplying by 1e-7 gives Unix
  // seconds, and floor() also rounds times before 1970 down instead of towards zero.
  const auto secs = static_cast<std::time_t>(
      std::floor((static_cast<double>(static_cast<int64_t>(fileTimeToTicks(time))) - kFileTimeUnixEpoch) * 1e-7));
  std::tm tm{};
  char buf[64] = "";
  // If the conversion fails, buf stays empty and so does the returned text.
  if (localtime_r(&secs, &tm)) std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
  return QString::fromLatin1(buf);
}

}  // namespace

// Only the arrows of the spin box are used; the number lives in a separate line edit. onDelta is
// called without a check, so it must hold a function.
CSemitoneSpin::CSemitoneSpin(QWidget* parent, std::function<void(int)> onDelta)
    : QAbstractSpinBox(parent), m_onDelta(std::move(onDelta)) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setReadOnly(true);
  setFixedWidth(20);
}

// The sign is turned round: the up arrow arrives as +1 and is passed on as -1.
// CWavePoolPropDlg::spinSemitones() relies on this and raises the value for a negative delta.
void CSemitoneSpin::stepBy(int steps) { m_onDelta(-steps); }

// The base class offers no steps for a read-only box, so without this override both arrows would
// be dead.
QAbstractSpinBox::StepEnabled CSemitoneSpin::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

// ---- Base ------------------------------------------------------------------

CWaveDlgBase::CWaveDlgBase(int templateId, const QString& caption, QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle(caption);
  // The help system takes the topic from the template id.
  setProperty("helpId", templateId);
  // The add functions append here unless given another layout, so the order of calls in a
  // constructor is the order on the screen.
  m_column = new QVBoxLayout(this);
}

// Every way of closing other than accept() counts as Cancel.
int CWaveDlgBase::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Initialising cannot happen in the base constructor, where the derived class does not exist yet
// and its record has not been set. The flag limits it to the first show, so hiding and showing
// again keeps what the user typed.
void CWaveDlgBase::showEvent(QShowEvent* e) {
  if (!m_initDone) {
    m_initDone = true;
    OnInitDialog();
  }
  CBaseDialog::showEvent(e);
}

// Puts label, field and unit in one row, leaving out empty texts. The object name made from the id
// is how the field is found again later, so ids must be unique within a dialog.
QLineEdit* CWaveDlgBase::addEdit(int id, const QString& label, QBoxLayout* into, const QString& unit) {
  auto* row = new QHBoxLayout;
  if (!label.isEmpty()) row->addWidget(new QLabel(label, this));
  auto* e = new QLineEdit(this);
  e->setObjectName(ctlName(id));
  row->addWidget(e);
  if (!unit.isEmpty()) row->addWidget(new QLabel(unit, this));
  (into ? into : m_column)->addLayout(row);
  return e;
}

// The value of a radio is its position in the list, not its control id: {1010, ...}, {1011, ...}
// give 0 and 1. These values go into the records, so reordering a list changes what stored
// settings mean.
QButtonGroup* CWaveDlgBase::addRadios(const std::vector<std::pair<int, QString>>& radios, QBoxLayout* into,
                                      const QString& title) {
  auto* group = new QButtonGroup(this);
  QBoxLayout* box = into ? into : m_column;
  QGroupBox* frame = nullptr;
  if (!title.isEmpty()) {
    frame = new QGroupBox(title, this);
    auto* inner = new QVBoxLayout(frame);
    box->addWidget(frame);
    // From here on the radios go into the frame's own layout instead of the surrounding one.
    box = inner;
  }
  int value = 0;
  for (const auto& [id, text] : radios) {
    auto* r = new QRadioButton(text, frame ? static_cast<QWidget*>(frame) : this);
    r->setObjectName(ctlName(id));
    group->addButton(r, value++);
    box->addWidget(r);
  }
  return group;
}

// A text with id 0 gets neither an object name nor the explanatory colour.
void CWaveDlgBase::addText(int id, const QString& text, QBoxLayout* into) {
  auto* l = new QLabel(text, this);
  l->setWordWrap(true);
  if (id) {
    l->setObjectName(ctlName(id));
    setCtrlColors(id, kExplainColour, CLR_NONE);
  }
  (into ? into : m_column)->addWidget(l);
}

// Appends the button row at the bottom, so constructors call it last.
void CWaveDlgBase::addButtons(bool defaults) {
  auto* row = new QHBoxLayout;
  if (defaults) {
    QPushButton* b = newDefaultsButton(3000, this);
    connect(b, &QPushButton::clicked, this, [this] {
      // onDefaults() replaces the record and refills the controls but does not close the dialog. A
      // later Cancel does not bring the earlier record back, so m_conf counts as a result only
      // after OK.
      if (askResetToDefaults()) onDefaults();
    });
    row->addWidget(b);
  }
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(ctlName(IDOK));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)->setObjectName(ctlName(IDCANCEL));
  buttons->addButton(QStringLiteral("Hilfe"), QDialogButtonBox::HelpRole)->setObjectName(ctlName(IDHELP));
  // accept() is virtual, so this reaches the derived class's version with its checks.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  row->addWidget(buttons);
  m_column->addLayout(row);
}

// setText() does not emit textEdited, so filling fields this way does not start the handlers that
// convert between linked fields.
void CWaveDlgBase::setDouble(int id, double v) {
  if (auto* e = qobject_cast<QLineEdit*>(control(id))) e->setText(formatDouble(v));
}

void CWaveDlgBase::setInt(int id, int v) {
  if (auto* e = qobject_cast<QLineEdit*>(control(id))) e->setText(QString::number(v));
}

// Passing lo > hi, as in readDouble(id, 1, 0, v), switches the range check off and lets any finite
// number through. v is written only on success. On bad input the user gets a message, and the
// field is focused and selected for retyping.
bool CWaveDlgBase::readDouble(int id, double lo, double hi, double& v) {
  auto* e = qobject_cast<QLineEdit*>(control(id));
  if (!e) return false;
  double x = 0;
  std::string message;
  if (!parseDouble(e->text(), x)) message = "Geben Sie bitte eine Zahl ein.";
  else if (lo <= hi && (x < lo || x > hi))
    message = fmt::format("Geben Sie bitte eine Zahl zwischen {:.15g} und {:.15g} ein.", lo, hi);
  if (!message.empty()) {
    AfxMessageBox(message, MB_ICONWARNING);
    e->setFocus();
    e->selectAll();
    return false;
  }
  v = x;
  return true;
}

// Unlike readDouble(), this has no way to switch the range off: lo > hi would refuse every number.
bool CWaveDlgBase::readInt(int id, int lo, int hi, int& v) {
  auto* e = qobject_cast<QLineEdit*>(control(id));
  if (!e) return false;
  bool ok = false;
  // Read as 64 bits, so 3000000000 is answered with the allowed range instead of "not a whole
  // number", and the cast to int below cannot lose anything.
  const qlonglong x = e->text().trimmed().toLongLong(&ok);
  std::string message;
  if (!ok) message = "Geben Sie bitte eine ganze Zahl ein.";
  else if (x < lo || x > hi) message = fmt::format("Geben Sie bitte eine ganze Zahl zwischen {} und {} ein.", lo, hi);
  if (!message.empty()) {
    AfxMessageBox(message, MB_ICONWARNING);
    e->setFocus();
    e->selectAll();
    return false;
  }
  v = static_cast<int>(x);
  return true;
}

// A value without a button clears the selection. checkedOr() then returns its fallback, so an
// unknown stored value survives OK unless the user picks a button.
void CWaveDlgBase::check(QButtonGroup* group, int value) {
  if (QAbstractButton* b = group->button(value)) {
    b->setChecked(true);
  } else if (QAbstractButton* on = group->checkedButton()) {
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted for a
    // moment.
    group->setExclusive(false);
    on->setChecked(false);
    group->setExclusive(true);
  }
}

namespace {
int checkedOr(QButtonGroup* group, int fallback) { return group->checkedId() >= 0 ? group->checkedId() : fallback; }
}  // namespace

// ---- Wave-Export -----------------------------------------------------------

CWaveExportDlg::CWaveExportDlg(QWidget* parent) : CWaveDlgBase(174, "Wave-Export", parent) {
  addText(0, "Der aktuelle Wave-Pool wird als WAV-Datei  exportiert.");
  // The record holds the position and not the number of bits: 0 for 8 bits, 1 for 16 bits.
  m_width = addRadios({{1000, "8 Bit"}, {1001, "16 Bit (empfohlen)"}}, nullptr, "Qualität");
  addButtons(true);
}

void CWaveExportDlg::OnInitDialog() { check(m_width, m_conf.m_nSampleWidth); }

void CWaveExportDlg::onDefaults() {
  m_conf = CWaveExportDlgConf{};
  OnInitDialog();
}

void CWaveExportDlg::accept() {
  m_conf.m_nSampleWidth = checkedOr(m_width, m_conf.m_nSampleWidth);
  QDialog::accept();
}

// ---- Pool-Signal einfügen --------------------------------------------------

CWavePasteDlg::CWavePasteDlg(bool hasRange, QWidget* parent)
    : CWaveDlgBase(178, "Pool-Signal einfügen", parent), m_hasRange(hasRange) {
  // Built by hand because an explanatory text follows each button, but numbered as addRadios()
  // does it. Mode 3, mixing, is the one the rest of this class treats specially.
  m_mode = new QButtonGroup(this);
  const std::pair<int, const char*> modes[] = {
      {1000, "Inhalt VOR den markierten Bereich einfügen"},
      {1001, "Inhalt HINTER den markierten Bereich einfügen"},
      {1002, "Inhalt ERSETZT den markierten Bereich"},
      {1003, "Inhalt EINMISCHEN in den markierten Bereich"},
  };
  const char* hints[] = {
      "(Größe des Wave-Pools wächst)",
      "(Größe des Wave-Pools wächst)",
      "(Größe des Wave-Pools ändert sich)",
      "(Innerhalb des markierten Bereichs wird der Inhalt der Zwischenablage dazu addiert, Größe des Wave-Pools "
      "bleibt bestehen)",
  };
  for (int k = 0; k < 4; ++k) {
    auto* r = new QRadioButton(modes[k].second, this);
    r->setObjectName(ctlName(modes[k].first));
    m_mode->addButton(r, k);
    m_column->addWidget(r);
    addText(10000 + k, hints[k]);
  }
  // idClicked comes from user clicks and not from check(), which is why showRecord() calls
  // updateEnabling() itself. The mode goes into m_conf at once because updateEnabling() reads it
  // from there.
  connect(m_mode, &QButtonGroup::idClicked, this, [this](int mode) {
    m_conf.m_nMode = mode;
    updateEnabling();
  });
  addEdit(1010, "Lautstärke altes Signal:");
  addEdit(1011, "Lautstärke Einfüge-Signal:");
  addText(10004, "(0 = Stille, 1 = Original)");
  m_overflow = addRadios({{1020, "abschneiden"}, {1021, "markierten Bereich skalieren"}}, nullptr,
                         "Bei Übersteuerung:");
  addButtons(true);
}

void CWavePasteDlg::showRecord() {
  // Mixing needs a marked range to mix into. A stored mode 3 falls back to 0, inserting before the
  // range, when there is none.
  if (!m_hasRange && m_conf.m_nMode == 3) m_conf.m_nMode = 0;
  check(m_mode, m_conf.m_nMode);
  setDouble(1010, m_conf.m_dOldFactor);
  setDouble(1011, m_conf.m_dPasteFactor);
  check(m_overflow, m_conf.m_nOverflow);
  updateEnabling();
}

void CWavePasteDlg::OnInitDialog() {
  control(1003)->setEnabled(m_hasRange);
  showRecord();
}

void CWavePasteDlg::onDefaults() {
  m_conf = CWavePasteDlgConf{};
  showRecord();
}

void CWavePasteDlg::updateEnabling() {
  // The two factors and the overflow choice apply only to mixing.
  const bool mix = m_conf.m_nMode == 3;
  for (int id : {1010, 1011, 1020, 1021}) control(id)->setEnabled(mix);
}

void CWavePasteDlg::accept() {
  CWavePasteDlgConf c = m_conf;
  // Reading goes into the copy c, so a bad second factor does not leave a half-updated record. The
  // || stops at the first bad field, which gives one message at a time.
  if (!readDouble(1010, 0.0, 1e6, c.m_dOldFactor) || !readDouble(1011, 0.0, 1e6, c.m_dPasteFactor)) return;
  c.m_nMode = checkedOr(m_mode, c.m_nMode);
  if (!m_hasRange && c.m_nMode == 3) c.m_nMode = 0;
  c.m_nOverflow = checkedOr(m_overflow, c.m_nOverflow);
  m_conf = c;
  QDialog::accept();
}

// ---- Markierter Bereich ----------------------------------------------------

CMarkedRangeDlg::CMarkedRangeDlg(QWidget* parent)
    : CWaveDlgBase(179, "Markierter Bereich", parent), m_start(-DBL_MAX), m_end(-DBL_MAX) {
  m_column->addWidget(new QLabel("Folgender Zeitbereich ist bzw. wird markiert:", this));
  auto* row = new QHBoxLayout;
  m_column->addLayout(row);
  addEdit(1000, "", row);
  addEdit(1001, "bis", row, "s");
  addText(10000,
          "Der Zeitbereich kann auch im Hauptfenster durch Strg + Ziehen mit der linken Maustaste verändert "
          "werden. Nachziehen der vorhandenen Bereichsgrenzen mit Umschalt + linke Maustaste.");
  addButtons(false);
}

void CMarkedRangeDlg::OnInitDialog() {
  // Both limits at -DBL_MAX, as the constructor sets them, mean that no range exists yet. The
  // fields then stay empty instead of showing a huge negative number.
  if (m_start == -DBL_MAX && m_end == -DBL_MAX) {
    for (int id : {1000, 1001}) qobject_cast<QLineEdit*>(control(id))->clear();
    return;
  }
  setDouble(1000, m_start);
  setDouble(1001, m_end);
}

void CMarkedRangeDlg::accept() {
  double s = 0, e = 0;
  if (!readDouble(1000, 0.0, 1e6, s) || !readDouble(1001, 0.0, 1e6, e)) return;
  m_start = s;
  m_end = e;
  // Equal limits pass, so a range of length zero can be entered.
  if (m_start > m_end) {
    AfxMessageBox("Der linke Wert muss immer <= als der rechte sein.", MB_ICONERROR);
    return;
  }
  QDialog::accept();
}

// ---- Lautstärke ------------------------------------------------------------

CWaveVolumeDlg::CWaveVolumeDlg(QWidget* parent) : CWaveDlgBase(183, "Lautstärke", parent) {
  addText(10000, "Die Lautstärke im markierten Bereich wird verändert.");
  addEdit(1000, "Faktor:");
  addText(10001, "(< 1 = leiser, > 1 = lauter)");
  m_overflow = addRadios({{1010, "abschneiden"}, {1011, "ausgewählten Bereich skalieren"}}, nullptr,
                         "Bei Übersteuerung:");
  addButtons(true);
}

// Used for the first filling as well as after a reset, so both show the record in the same way.
void CWaveVolumeDlg::showRecord() {
  setDouble(1000, m_conf.m_dFactor);
  check(m_overflow, m_conf.m_nOverflow);
}

void CWaveVolumeDlg::OnInitDialog() { showRecord(); }

void CWaveVolumeDlg::onDefaults() {
  m_conf = CWaveVolumeDlgConf{};
  showRecord();
}

void CWaveVolumeDlg::accept() {
  CWaveVolumeDlgConf c = m_conf;
  // 0 is allowed and silences the range; 1 leaves the level as it is.
  if (!readDouble(1000, 0.0, 1e6, c.m_dFactor)) return;
  c.m_nOverflow = checkedOr(m_overflow, c.m_nOverflow);
  m_conf = c;
  QDialog::accept();
}

// ---- Stereokanäle abmischen ------------------------------------------------

CWaveChannelMixDlg::CWaveChannelMixDlg(QWidget* parent) : CWaveDlgBase(185, "Stereokanäle abmischen", parent) {
  addText(10000, "Der Inhalt der beiden Stereokanäle wird neu abgemischt.");
  auto* left = new QHBoxLayout;
  m_column->addLayout(left);
  addEdit(1000, "L (neu) =", left, "× L (alt) +");
  addEdit(1001, "", left, "× R (alt)");
  auto* right = new QHBoxLayout;
  m_column->addLayout(right);
  addEdit(1002, "R (neu) =", right, "× L (alt) +");
  addEdit(1003, "", right, "× R (alt)");
  auto* swap = new QPushButton("Kanäle vertauschen", this);
  swap->setObjectName(ctlName(1004));
  // Otherwise the button would become the default one while it has the focus and take the Enter
  // key from OK.
  swap->setAutoDefault(false);
  connect(swap, &QPushButton::clicked, this, &CWaveChannelMixDlg::swapChannels);
  m_column->addWidget(swap);
  addText(10001, "Auch Zahlen < 0 sind erlaubt (-> Differenzbildung)!");
  m_overflow = addRadios({{1010, "abschneiden"}, {1011, "ausgewählten Bereich skalieren"}}, nullptr,
                         "Bei Übersteuerung:");
  addButtons(true);
}

// The factors form a 2x2 matrix: new L = A * L + B * R and new R = C * L + D * R. A = D = 1 with B
// = C = 0 leaves both channels unchanged.
void CWaveChannelMixDlg::showRecord() {
  setDouble(1000, m_conf.m_dA);
  setDouble(1001, m_conf.m_dB);
  setDouble(1002, m_conf.m_dC);
  setDouble(1003, m_conf.m_dD);
  check(m_overflow, m_conf.m_nOverflow);
}

bool CWaveChannelMixDlg::readRecord() {
  CWaveChannelMixDlgConf c = m_conf;
  // The limits 1 and 0 switch the range check off, since negative factors are wanted: A = 1 and B
  // = -1 make the new left channel the difference L - R.
  if (!readDouble(1000, 1, 0, c.m_dA) || !readDouble(1001, 1, 0, c.m_dB) || !readDouble(1002, 1, 0, c.m_dC) ||
      !readDouble(1003, 1, 0, c.m_dD))
    return false;
  c.m_nOverflow = checkedOr(m_overflow, c.m_nOverflow);
  m_conf = c;
  return true;
}

// Sets the fixed matrix 0, 1, 1, 0, so new L is old R and the reverse. It does not exchange the
// typed factors, and a second click changes nothing more. The controls are read first so that the
// chosen overflow handling survives showRecord(); an unreadable field stops the swap.
void CWaveChannelMixDlg::swapChannels() {
  if (!readRecord()) return;
  m_conf.m_dA = 0.0;
  m_conf.m_dB = 1.0;
  m_conf.m_dC = 1.0;
  m_conf.m_dD = 0.0;
  showRecord();
}

void CWaveChannelMixDlg::OnInitDialog() { showRecord(); }

void CWaveChannelMixDlg::onDefaults() {
  m_conf = CWaveChannelMixDlgConf{};
  showRecord();
}

void CWaveChannelMixDlg::accept() {
  if (readRecord()) QDialog::accept();
}

// ---- DC-Anteil, Rauschen ---------------------------------------------------

CWaveDCOffsetDlg::CWaveDCOffsetDlg(QWidget* parent) : CWaveDlgBase(186, "DC-Anteil hinzufügen", parent) {
  addText(10000,
          "Im markierten Bereich wird ein DC-Anteil (konstanter Gleichspannungsanteil) hinzugefügt.");
  addEdit(1000, "DC-Anteil:");
  addButtons(true);
}

void CWaveDCOffsetDlg::OnInitDialog() { setDouble(1000, m_conf.m_dValue); }

void CWaveDCOffsetDlg::onDefaults() {
  m_conf = CWaveDCOffsetDlgConf{};
  OnInitDialog();
}

void CWaveDCOffsetDlg::accept() {
  // Needs no copy of the record: there is one field, and readDouble() leaves it alone on bad
  // input.
  if (readDouble(1000, -1.0, 1.0, m_conf.m_dValue)) QDialog::accept();
}

CWaveNoiseDlg::CWaveNoiseDlg(QWidget* parent) : CWaveDlgBase(188, "Rauschen hinzufügen", parent) {
  addText(10000, "Im markierten Bereich wird Rauschen hinzugefügt.");
  addEdit(1000, "Amplitude:");
  addButtons(true);
}

void CWaveNoiseDlg::OnInitDialog() { setDouble(1000, m_conf.m_dAmplitude); }

void CWaveNoiseDlg::onDefaults() {
  m_conf = CWaveNoiseDlgConf{};
  OnInitDialog();
}

void CWaveNoiseDlg::accept() {
  // The lower limit of 1e-6 keeps out an amplitude of zero, which would add nothing.
  if (readDouble(1000, 1e-6, 1.0, m_conf.m_dAmplitude)) QDialog::accept();
}

// ---- Signal hinzufügen -----------------------------------------------------

CWaveAddSignalDlg::CWaveAddSignalDlg(double stdPitch, QWidget* parent)
    : CWaveDlgBase(187, "Signal hinzufügen", parent), m_stdPitch(stdPitch) {
  m_shape = addRadios({{1000, "Sinus"}, {1001, "Rechteck"}, {1002, "Dreieck"}}, nullptr, "Signalform");
  connect(m_shape, &QButtonGroup::idClicked, this, [this] { updateEnabling(); });

  auto* period = new QGroupBox("Periode", this);
  auto* pv = new QVBoxLayout(period);
  m_column->addWidget(period);
  // Each radio shares a row with its field, so addRadios() does not fit. k is both the stored
  // value and the offset of the ids: 0 joins 1010 with 1020 for the frequency, 1 joins 1011 with
  // 1021 for the pitch.
  m_period = new QButtonGroup(this);
  const std::pair<int, const char*> periods[] = {{1010, "Frequenz:"}, {1011, "Tonhöhe:"}};
  for (int k = 0; k < 2; ++k) {
    auto* row = new QHBoxLayout;
    auto* r = new QRadioButton(periods[k].second, period);
    r->setObjectName(ctlName(periods[k].first));
    m_period->addButton(r, k);
    row->addWidget(r);
    auto* e = new QLineEdit(period);
    e->setObjectName(ctlName(1020 + k));
    row->addWidget(e);
    row->addWidget(new QLabel(k == 0 ? "Hz" : "(60 = C4 = c', 61 = cis', ...)", period));
    pv->addLayout(row);
  }
  // Each handler writes into the other's field. This cannot go round in circles, because
  // textEdited follows typing only and not setText().
  connect(qobject_cast<QLineEdit*>(control(1020)), &QLineEdit::textEdited, this, &CWaveAddSignalDlg::frequencyEdited);
  connect(qobject_cast<QLineEdit*>(control(1021)), &QLineEdit::textEdited, this, &CWaveAddSignalDlg::pitchEdited);

  addEdit(1030, "Amplitude:");
  addEdit(1040, "Phase:", nullptr, "Grad");
  auto* partials = new QHBoxLayout;
  m_column->addLayout(partials);
  addEdit(1050, "Anzahl (inkl. Grundton):", partials);
  auto* decreasing = new QCheckBox("abnehmende Amplitude", this);
  decreasing->setObjectName(ctlName(1051));
  partials->addWidget(decreasing);

  auto* am = new QGroupBox("AM", this);
  auto* amv = new QVBoxLayout(am);
  m_column->addWidget(am);
  addEdit(1060, "Amplitude:", amv);
  addEdit(1061, "Frequenz:", amv, "Hz");
  addEdit(1062, "Phase:", amv, "Grad");
  auto* fm = new QGroupBox("FM", this);
  auto* fmv = new QVBoxLayout(fm);
  m_column->addWidget(fm);
  addEdit(1063, "Amplitude:", fmv, "Hz");
  addEdit(1064, "Frequenz:", fmv, "Hz");
  addEdit(1065, "Phase:", fmv, "Grad");
  addButtons(true);
}

// m_nPeriodInput names the value that leads, 1 for pitch and otherwise frequency; the other one is
// derived from it with m_stdPitch.
void CWaveAddSignalDlg::recomputeDependent() {
  if (m_conf.m_nPeriodInput == 1) m_conf.m_dFrequency = pitchToFrq(m_stdPitch, m_conf.m_dPitch);
  else m_conf.m_dPitch = frqToPitch(m_stdPitch, m_conf.m_dFrequency);
}

void CWaveAddSignalDlg::showRecord() {
  // Has to come before the fields are filled: the record may have been made with another tuning,
  // and the dependent value must fit the present one.
  recomputeDependent();
  const CWaveAddSignalDlgConf& c = m_conf;
  check(m_shape, c.m_nShape);
  check(m_period, c.m_nPeriodInput);
  setDouble(1020, c.m_dFrequency);
  setDouble(1021, c.m_dPitch);
  setDouble(1030, c.m_dAmplitude);
  setDouble(1040, c.m_dPhase);
  setInt(1050, c.m_nHarmonics);
  qobject_cast<QCheckBox*>(control(1051))->setChecked(c.m_bDecreasing != 0);
  setDouble(1060, c.m_dAMAmplitude);
  setDouble(1061, c.m_dAMFrequency);
  setDouble(1062, c.m_dAMPhase);
  setDouble(1063, c.m_dFMAmplitude);
  setDouble(1064, c.m_dFMFrequency);
  setDouble(1065, c.m_dFMPhase);
  updateEnabling();
}

void CWaveAddSignalDlg::updateEnabling() {
  // Reads the button and not m_conf, because a clicked shape reaches the record only in accept().
  // The number of partials and their decrease apply to the sine alone.
  const bool sine = checkedOr(m_shape, m_conf.m_nShape) == 0;
  control(1050)->setEnabled(sine);
  control(1051)->setEnabled(sine);
}

void CWaveAddSignalDlg::frequencyEdited(const QString& text) {
  double f = 0;
  // Uses the same lower limit as accept(). Half-typed input such as "" or "0" leaves the pitch
  // field as it is.
  if (parseDouble(text, f) && f >= 0.001)
    qobject_cast<QLineEdit*>(control(1021))->setText(fixed(frqToPitch(m_stdPitch, f), 3));
}

void CWaveAddSignalDlg::pitchEdited(const QString& text) {
  double p = 0;
  if (parseDouble(text, p)) qobject_cast<QLineEdit*>(control(1020))->setText(fixed(pitchToFrq(m_stdPitch, p), 3));
}

void CWaveAddSignalDlg::OnInitDialog() { showRecord(); }

void CWaveAddSignalDlg::onDefaults() {
  m_conf = CWaveAddSignalDlgConf{};
  showRecord();
}

void CWaveAddSignalDlg::accept() {
  CWaveAddSignalDlgConf c = m_conf;
  c.m_nShape = checkedOr(m_shape, c.m_nShape);
  c.m_nPeriodInput = checkedOr(m_period, c.m_nPeriodInput);
  // Frequency and pitch must both be readable, even though only the leading one decides. Pitch and
  // phases have no range, hence the limits 1 and 0.
  if (!readDouble(1020, 0.001, 1e9, c.m_dFrequency) || !readDouble(1021, 1, 0, c.m_dPitch) ||
      !readDouble(1030, 1e-6, 1.0, c.m_dAmplitude) || !readDouble(1040, 1, 0, c.m_dPhase) ||
      !readInt(1050, 1, 100, c.m_nHarmonics) || !readDouble(1060, 0.0, 1.0, c.m_dAMAmplitude) ||
      !readDouble(1061, 0.001, 1e9, c.m_dAMFrequency) || !readDouble(1062, 1, 0, c.m_dAMPhase) ||
      !readDouble(1063, 0.0, 1e9, c.m_dFMAmplitude) || !readDouble(1064, 0.001, 1e9, c.m_dFMFrequency) ||
      !readDouble(1065, 1, 0, c.m_dFMPhase))
    return;
  c.m_bDecreasing = qobject_cast<QCheckBox*>(control(1051))->isChecked() ? 1 : 0;
  m_conf = c;
  // The handlers round the dependent field to three decimals, so it is computed again from the
  // leading value. This must precede the FM check, which compares with the final frequency.
  recomputeDependent();
  if (m_conf.m_dAMAmplitude > m_conf.m_dAmplitude) {
    AfxMessageBox("Bitte geben Sie eine AM-Amplitude ein, die nicht größer als die Amplitude des Signals ist.",
                  MB_ICONERROR);
    return;
  }
  // Keeps the modulated frequency from falling below zero: 100 Hz with an FM amplitude of 150 Hz
  // would swing down to -50 Hz.
  if (m_conf.m_dFMAmplitude > m_conf.m_dFrequency) {
    AfxMessageBox("Bitte geben Sie eine FM-Amplitude ein, die nicht größer als die Frequenz des Signals ist.",
                  MB_ICONERROR);
    return;
  }
  QDialog::accept();
}

// ---- Format: Mono <-> Stereo -----------------------------------------------

CWavePoolChannelFormatDlg::CWavePoolChannelFormatDlg(bool toMono, QWidget* parent)
    : CWaveDlgBase(toMono ? 408 : 407, toMono ? "Format: Stereo -> Mono" : "Format: Mono -> Stereo", parent),
      m_conf(toMono ? 4 : 3),
      m_toMono(toMono) {
  // The same stored position means different things in the two directions: 0 averages the channels
  // on the way to mono and duplicates the channel on the way to stereo. The number of radios, 4 or
  // 3, matches the value passed to m_conf.
  if (toMono) {
    m_mode = addRadios({{1000, "linken und rechten Kanal mitteln"},
                        {1001, "linken Kanal übernehmen"},
                        {1002, "rechten Kanal übernehmen"},
                        {1003, "linken und rechten Kanal subtrahieren"}});
    // Explains the last radio above: subtracting cancels whatever both channels have in common.
    addText(10000, "-> Löschen phasengleicher Komponenten!");
  } else {
    m_mode = addRadios({{1000, "vorhandenen Kanal duplizieren"},
                        {1001, "L = vorhandener Kanal, R = Stille"},
                        {1002, "R = vorhandener Kanal, L = Stille"}});
  }
  addButtons(true);
}

void CWavePoolChannelFormatDlg::OnInitDialog() { check(m_mode, m_conf.m_nMode); }

void CWavePoolChannelFormatDlg::onDefaults() {
  // Only the mode is reset, because the rest of m_conf was constructed for this direction.
  m_conf.m_nMode = 0;
  OnInitDialog();
}

void CWavePoolChannelFormatDlg::accept() {
  m_conf.m_nMode = checkedOr(m_mode, m_conf.m_nMode);
  QDialog::accept();
}

// ---- Eigenschaften Wave-Pool -----------------------------------------------

CWavePoolPropDlg::CWavePoolPropDlg(QWidget* parent) : CWaveDlgBase(406, "Eigenschaften Wave-Pool", parent) {
  auto* formatRow = new QHBoxLayout;
  formatRow->addWidget(new QLabel("Format:", this));
  auto* format = new QComboBox(this);
  format->setObjectName(ctlName(1000));
  formatRow->addWidget(format);
  m_column->addLayout(formatRow);
  addEdit(1001, "Größe:", nullptr, "Samples");
  addEdit(1002, "Sample-Rate:", nullptr, "Hz");

  auto* tuning = new QGroupBox("Stimmung", this);
  auto* tv = new QVBoxLayout(tuning);
  m_column->addWidget(tuning);
  addEdit(1010, "Frequenz Kammerton a:", tv, "Hz");
  auto* semis = new QHBoxLayout;
  tv->addLayout(semis);
  addEdit(1011, "= 440 Hz +", semis);
  // The spin box holds no number itself; each click changes field 1011 through spinSemitones().
  auto* spin = new CSemitoneSpin(this, [this](int delta) { spinSemitones(delta); });
  spin->setObjectName(ctlName(1012));
  semis->addWidget(spin);
  semis->addWidget(new QLabel("Halbtöne", this));
  addText(10000,
          "Die Stimmung stellt den Zusammenhang her zwischen Frequenz (in Hz) und Tonhöhe (60 = C4 = c', 61 = "
          "cis', ... - Verwendung zum Beispiel im Dialog \"Signal hinzufügen\").",
          tv);
  addText(10001,
          "Beim Erzeugen eines Spektrums wird dessen Stimmung aus dem Wave-Pool übernommen, falls die "
          "automatische Ermittlung der Stimmung (nach dem Transformationsprozess) abgebrochen wird.",
          tv);
  // Field 1010 in Hz and field 1011 in semitones show the same tuning, and typing in one updates
  // the other. Only the value in Hz is read on OK.
  connect(qobject_cast<QLineEdit*>(control(1010)), &QLineEdit::textEdited, this, &CWavePoolPropDlg::pitchEdited);
  connect(qobject_cast<QLineEdit*>(control(1011)), &QLineEdit::textEdited, this,
          &CWavePoolPropDlg::semitonesEdited);

  auto* import = new QGroupBox("Importverfolgung", this);
  auto* iv = new QVBoxLayout(import);
  m_column->addWidget(import);
  addEdit(1020, "Zugrunde liegende Wave-Importdatei:", iv);
  addEdit(1021, "vom", iv);
  addEdit(1022, "Pfad:", iv);
  addEdit(1023, "Status:", iv);
  addButtons(false);
}

void CWavePoolPropDlg::OnInitDialog() {
  auto* format = qobject_cast<QComboBox*>(control(1000));
  format->clear();
  format->addItems({"Mono", "Stereo"});
  // Information about the import only; accept() does not read these fields.
  for (int id = 1020; id <= 1023; ++id) qobject_cast<QLineEdit*>(control(id))->setReadOnly(true);
  auto text = [this](int id, const QString& t) { qobject_cast<QLineEdit*>(control(id))->setText(t); };
  if (!m_props.srcName.empty()) {
    text(1020, QString::fromStdString(m_props.srcName));
    text(1021, localDate(m_props.srcTime));
    text(1022, QString::fromStdString(m_props.srcFolder));
    // A negative deriveMode means that pool and import file no longer match. Any value besides
    // that and kWholeFile is shown as a mere change from stereo to mono.
    text(1023, m_props.deriveMode == CWaveDok::kWholeFile ? "Pool- und Importinhalt sind identisch"
               : m_props.deriveMode < 0
                   ? "Pool und Importinhalt sind NICHT mehr identisch"
                   : "Pool- und Importinhalt sind identisch, lediglich Formatänderung von Stereo zu Mono");
  } else {
    text(1020, "[Keine]");
  }
  // The list position is the stored value, 0 for mono and 1 for stereo; a value outside shows the
  // nearer of the two.
  format->setCurrentIndex(std::clamp(m_props.channelFormat, 0, 1));
  setInt(1001, m_props.size);
  setInt(1002, m_props.sampleRate);
  setDouble(1010, m_props.stdPitch);
  // Twelve semitones per doubling: 440 Hz gives 0.00 and 442 Hz gives 0.08. The stored pitch must
  // be above zero for the logarithm.
  text(1011, fixed(12.0 * std::log2(m_props.stdPitch / 440.0), 2));
}

void CWavePoolPropDlg::pitchEdited(const QString& text) {
  double f = 0;
  // The lower limit is the one accept() uses and also keeps zero and negative numbers away from
  // the logarithm.
  if (parseDouble(text, f) && f >= 1.0)
    qobject_cast<QLineEdit*>(control(1011))->setText(fixed(12.0 * std::log2(f / 440.0), 2));
}

void CWavePoolPropDlg::semitonesEdited(const QString& text) {
  double s = 0;
  // The reverse of pitchEdited(): 1 semitone gives 466.164 Hz and -12 give 220.000 Hz.
  if (parseDouble(text, s))
    qobject_cast<QLineEdit*>(control(1010))->setText(fixed(440.0 * std::pow(2.0, s / 12.0), 3));
}

void CWavePoolPropDlg::spinSemitones(int delta) {
  auto* semis = qobject_cast<QLineEdit*>(control(1011));
  double s = 0;
  // If the field cannot be read, s stays 0 and the step starts from there.
  parseDouble(semis->text(), s);
  // CSemitoneSpin reports the up arrow as a negative delta. Only the sign counts, so each call
  // moves by one semitone.
  s += delta < 0 ? 1.0 : -1.0;
  semis->setText(fixed(s, 2));
  // setText() does not emit textEdited, so the handler is called directly to bring the field in Hz
  // along.
  semitonesEdited(semis->text());
}

void CWavePoolPropDlg::accept() {
  CWavePoolProps p = m_props;
  if (!readInt(1001, 1, 2147483647, p.size) || !readInt(1002, 10, 100000, p.sampleRate) ||
      !readDouble(1010, 1.0, 100000.0, p.stdPitch))
    return;
  // currentIndex() is -1 when nothing is selected, which is stored as 0, mono.
  p.channelFormat = std::max(0, qobject_cast<QComboBox*>(control(1000))->currentIndex());
  m_props = p;
  QDialog::accept();
}
