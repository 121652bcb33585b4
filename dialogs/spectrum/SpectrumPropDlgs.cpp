/*
 * Builds and runs two modal dialogs: the properties of a spectrum project and the choice of how
 * channels are converted between mono and stereo. Each constructor creates the controls under
 * numeric ids, OnInitDialog copies the public members into them, and accept writes the result
 * back, so a caller fills the members before running the dialog and reads them after OK. In the
 * properties dialog the reference pitch and its distance from 440 Hz are two views of one value:
 * editing either rewrites the other and recalculates the transposition and key text. That
 * calculation compares with the pitch and key held when the dialog opened.
 */
#include "dialogs/spectrum/SpectrumPropDlgs.h"

#include "app/WelcomeDlg.h"
#include "audio/PitchMath.h"
#include "audio/WavePool.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "documents/ContentCache.h"
#include "documents/ui/RecoveryFileDlg.h"
#include "framework/FileHelpers.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include <algorithm>
#include <tuple>

using spectrumdlg::parseNumber;
using spectrumdlg::printfText;

using spectrumdlg::str;

namespace {

// COLORREF keeps red in the lowest byte, so 0xC04020 is red 32, green 64, blue 192: a blue, not a
// reddish brown.
constexpr COLORREF kPropHintColour = 0xC04020;
// In the same byte order this is red 192, green 0, blue 32, a strong red.
constexpr COLORREF kWarnColour = 0x2000C0;

const char* const kUnlinkQuestion =
    "Wenn Sie die Bindung zur Wiederherstellungsdatei entfernen, wird in Zukunft der komplette Spektruminhalt und "
    "Tonteppich direkt in der Projektdatei (*.fspec-Datei) gespeichert, wodurch diese sehr groß werden kann.\n\n"
    "Das Aufheben der Bindung kann nicht mehr rückgängig gemacht werden (es sei denn, Sie speichern das aktuelle "
    "Spektrumprojekt nicht ab).\n\nMöchten Sie die Bindung aufheben?";

}  // namespace

// ---- Eigenschaften Spektrum ------------------------------------------------

CSpektrumPropDlg::CSpektrumPropDlg(QWidget* parent) : CWaveDlgBase(409, "Eigenschaften Spektrum", parent) {
  // Two columns keep the dialog on a small screen.
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  m_column->addLayout(columns);
  m_column->setSizeConstraint(QLayout::SetMinimumSize);
  // Adds a titled box to one of the two columns and returns the layout inside it, which the
  // addEdit and addText calls that follow use as their target.
  auto section = [this](QVBoxLayout* into, const QString& title) {
    auto* box = new QGroupBox(title, this);
    auto* v = new QVBoxLayout(box);
    into->addWidget(box);
    return v;
  };

  QVBoxLayout* spec = section(left, "Spektrum");
  auto* formatRow = new QHBoxLayout;
  formatRow->addWidget(new QLabel("Format:", this));
  auto* format = new QComboBox(this);
  format->setObjectName(ctlName(1000));
  formatRow->addWidget(format, 1);
  spec->addLayout(formatRow);
  addEdit(1001, "Typ:", spec);
  addEdit(1002, "Sample-Rate des zugrunde liegenden Wave-Pools:", spec, "Hz");
  addEdit(1003, "Anzahl Frequenzen:", spec);
  addEdit(1004, "Kleinste Frq:", spec, "Hz");
  addEdit(1005, "Größte Frq:", spec, "Hz");
  addEdit(1006, "Größe:", spec, "Samples");
  addEdit(1007, "Sample-Rate:", spec, "Hz");

  QVBoxLayout* tuning = section(right, "Stimmung");
  addEdit(1010, "Frequenz Kammerton a:", tuning, "Hz");
  auto* semis = new QHBoxLayout;
  tuning->addLayout(semis);
  addEdit(1011, "= 440 Hz +", semis);
  // The spin control: two small buttons, the upper one a step up.
  auto* spin = new QWidget(this);
  spin->setObjectName(ctlName(1012));
  auto* arrows = new QVBoxLayout(spin);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  // A negative delta means up, which is the sign convention of spinSemitones, so the upper arrow
  // carries -1 and the lower one 1.
  for (const auto& [name, spoken, arrow, delta] :
       {std::tuple{"up", "Halbton höher", Qt::UpArrow, -1}, std::tuple{"down", "Halbton tiefer", Qt::DownArrow, 1}}) {
    auto* b = new QToolButton(spin);
    b->setObjectName(QString::fromLatin1(name));
    // Only an arrow shows: a screen reader needs the name.
    b->setAccessibleName(QString::fromUtf8(spoken));
    b->setArrowType(arrow);
    b->setFixedSize(16, 11);
    // Holding the button down emits clicked repeatedly, so each repeat moves the pitch one more
    // semitone.
    b->setAutoRepeat(true);
    // The init capture copies delta into the lambda. The structured binding itself ends with the
    // loop pass, and C++17 does not allow it to be captured directly.
    connect(b, &QToolButton::clicked, this, [this, d = delta] { spinSemitones(d); });
    arrows->addWidget(b);
  }
  semis->addWidget(spin);
  semis->addWidget(new QLabel("Halbtöne", this));
  auto* transpose = new QCheckBox("Töne und Akkordsymbole transponieren", this);
  transpose->setObjectName(ctlName(1013));
  tuning->addWidget(transpose);
  // Starts empty; updateKeyText writes the old and new key here each time the pitch or the check
  // box changes.
  addText(1014, {}, tuning);
  addText(10000, "Änderung setzt auch die Stimmung der Klaviaturen um.", tuning);

  QVBoxLayout* wave = section(left, "Wave-Bearbeitung");
  auto* phaseRow = new QHBoxLayout;
  phaseRow->addWidget(new QLabel("Phasenkorrektur:", this));
  phaseRow->addWidget(new QLabel("weich, verschwommen", this));
  auto* phase = new QSlider(Qt::Horizontal, this);
  phase->setObjectName(ctlName(1020));
  phase->setTickPosition(QSlider::TicksBelow);
  // Qt's default page step is 10, which would jump from one end to the other on a small range such
  // as -2..2.
  phase->setPageStep(1);
  phaseRow->addWidget(phase, 1);
  phaseRow->addWidget(new QLabel("hart, klirrend", this));
  auto* phaseValue = new QLabel(this);
  phaseValue->setObjectName(ctlName(1021));
  phaseRow->addWidget(phaseValue);
  wave->addLayout(phaseRow);
  addText(10001,
          "Diese Einstellung wirkt sich auf das Vorspielen (Dauerklangsynthese) aus sowie auf alle Veränderungen, "
          "wo (indirekt) Time-Stretching oder Pitch-Shifting im Spiel ist.",
          wave);

  QVBoxLayout* recovery = section(right, "Info zur Wiederherstellung");
  addText(10002,
          "Der Verweis auf die ursprüngliche Quell-Wave-Datei ermöglicht kleine Projektdateien, da dann der "
          "Spektrum- und Tonteppichinhalt nicht direkt in der Projektdatei, sondern in separaten "
          "Inhalts-Cache-Dateien (spezielles Verzeichnis) gespeichert wird.",
          recovery);
  addText(10003, "Nur geänderte Spektrum-Samples werden direkt in der Projektdatei gespeichert!", recovery);
  addText(10004,
          "Ist die entsprechende Inhalts-Cache-Datei bei einem späteren Öffnen des Projekts nicht mehr zugänglich "
          "(z.B. auf einem anderen Rechner), so wird der benötigte Inhalt automatisch aus der ursprünglichen "
          "Quell-Wave-Datei wiederhergestellt.",
          recovery);
  addText(10005, "Diese Wiederherstellungsdatei immer gut aufheben!", recovery);
  setCtrlColors(10005, kWarnColour, CLR_NONE);
  addEdit(1030, "Wiederherstellungsdatei:", recovery);
  addEdit(1031, "vom", recovery);
  addEdit(1032, "Pfad:", recovery);
  addText(10006,
          "Der Pfad kann absolut (z.B. C:\\Musik) oder relativ zur Projektdatei angegeben werden (z.B. . für "
          "dasselbe Verzeichnis oder ..\\Wave für das Verzeichnis Wave im übergeordneten Verzeichnis).",
          recovery);
  addText(10007,
          "Falls die Wiederherstellungsdatei dort nicht gefunden wird, wird zusätzlich im Verzeichnis der "
          "Projektdatei gesucht.",
          recovery);
  auto* recoveryButtons = new QHBoxLayout;
  auto* details = new QPushButton("Details...", this);
  details->setObjectName(ctlName(1033));
  // Push buttons in a QDialog are auto-default otherwise, and Enter in an edit field could then
  // open the details instead of confirming the dialog.
  details->setAutoDefault(false);
  auto* unlink = new QPushButton("Verweis löschen", this);
  unlink->setObjectName(ctlName(1034));
  unlink->setAutoDefault(false);
  recoveryButtons->addWidget(details);
  recoveryButtons->addWidget(unlink);
  recoveryButtons->addStretch(1);
  recovery->addLayout(recoveryButtons);
  left->addStretch(1);
  right->addStretch(1);
  addButtons(false);
  // A wrapping text of fixed width tells the layout its true height.
  for (QLabel* l : findChildren<QLabel*>())
    if (l->wordWrap() && l->objectName() != ctlName(1014)) l->setFixedSize(360, l->heightForWidth(360));
  for (QLineEdit* e : findChildren<QLineEdit*>())
    if (e->objectName().startsWith("ctl")) e->setMinimumWidth(90);
  phase->setMinimumWidth(100);

  // textEdited fires for typing but not for setText. The pitch and semitone handlers write into
  // each other's field, so with textChanged they would keep calling each other and overwrite what
  // the user is typing.
  connect(lineEdit(1010), &QLineEdit::textEdited, this, &CSpektrumPropDlg::pitchEdited);
  connect(lineEdit(1011), &QLineEdit::textEdited, this, &CSpektrumPropDlg::semitonesEdited);
  connect(transpose, &QCheckBox::clicked, this, &CSpektrumPropDlg::updateKeyText);
  // The label is the context object of the connection, so the lambda is disconnected when the
  // label is destroyed.
  connect(phase, &QSlider::valueChanged, phaseValue, [phaseValue](int v) { phaseValue->setNum(v); });
  connect(details, &QPushButton::clicked, this, &CSpektrumPropDlg::showDetails);
  connect(unlink, &QPushButton::clicked, this, &CSpektrumPropDlg::unlinkRecovery);
}

// Gives null if the id does not belong to a line edit. The callers here use the result unchecked,
// so pass ids that the constructor created with addEdit.
QLineEdit* CSpektrumPropDlg::lineEdit(int id) const { return qobject_cast<QLineEdit*>(control(id)); }

// Takes the snapshot of pitch and key first. updateKeyText measures against it, even from accept,
// where m_dStdPitch has already been overwritten with the new value.
void CSpektrumPropDlg::OnInitDialog() {
  m_dOrigStdPitch = m_dStdPitch;
  m_origKey = m_key;
  setCtrlColors(1014, kPropHintColour, CLR_NONE);

  auto* format = qobject_cast<QComboBox*>(control(1000));
  format->clear();
  format->addItems({"Mono", "Stereo"});
  // The index equals the channel count minus one. A value outside 0..1 is shown as the nearer
  // entry, for example 5 as Stereo, and OK then stores that entry.
  format->setCurrentIndex(std::clamp(m_nFormat, 0, 1));
  for (int id : {1001, 1002, 1003, 1004, 1005, 1030, 1031}) lineEdit(id)->setReadOnly(true);
  lineEdit(1001)->setText(spectrumdlg::qs(m_strType));
  lineEdit(1002)->setText(spectrumdlg::qs(m_strPoolRate));
  lineEdit(1003)->setText(spectrumdlg::qs(m_strFrqCount));
  lineEdit(1004)->setText(spectrumdlg::qs(m_strMinFrq));
  lineEdit(1005)->setText(spectrumdlg::qs(m_strMaxFrq));
  setInt(1006, m_nSize);
  setDouble(1007, m_dSampleRate);
  setDouble(1010, m_dStdPitch);

  auto* phase = qobject_cast<QSlider*>(control(1020));
  // The range has to be set before the value: a slider starts with 0..99 and would turn -2 into 0.
  // The max keeps the upper end from falling below the lower one.
  phase->setRange(m_nPhaseMin, std::max(m_nPhaseMin, m_nPhaseMax));
  phase->setValue(m_nPhaseCorr);
  // Set by hand because valueChanged stays silent when the value does not change, as with a
  // correction of 0 on a new slider.
  qobject_cast<QLabel*>(control(1021))->setNum(phase->value());

  // An empty name is the sign that no recovery file is linked; the path and both buttons are then
  // disabled.
  if (!m_strRecoveryName.empty()) {
    lineEdit(1030)->setText(spectrumdlg::qs(m_strRecoveryName));
    lineEdit(1031)->setText(CRecoveryFileDlg::localDate(m_recoveryTime));
    lineEdit(1032)->setText(spectrumdlg::qs(m_strRecoveryPath));
    enableRecovery(true);
  } else {
    lineEdit(1030)->setText("[keine]");
    enableRecovery(false);
  }

  qobject_cast<QCheckBox*>(control(1013))->setChecked(true);
  // Filling the pitch field from code emits no textEdited, so the handler is called directly to
  // derive the semitone field.
  pitchEdited(lineEdit(1010)->text());
  // Needed in addition because pitchEdited returns early, without touching the key text, when the
  // pitch cannot be read or is below 1.
  updateKeyText();
}

void CSpektrumPropDlg::enableRecovery(bool on) {
  for (int id : {1032, 1033, 1034}) control(id)->setEnabled(on);
}

// Converts the typed pitch to semitones above 440 Hz: 880 is factor 2, one octave, and shows
// 12.00. Unreadable text or a value below 1 leaves the semitone field as it was, so half-typed
// input does no harm and the logarithm never meets zero or a negative number.
void CSpektrumPropDlg::pitchEdited(const QString& text) {
  double f = 0;
  if (!parseNumber(text, f) || f < 1.0) return;
  lineEdit(1011)->setText(printfText("%.2f", frqFactorToSemitones(f / 440.0)));
  updateKeyText();
}

// The reverse of pitchEdited: 1 semitone gives 440 * 2^(1/12), shown as 466.164. The result is not
// range-checked here; accept does that on the pitch field.
void CSpektrumPropDlg::semitonesEdited(const QString& text) {
  double s = 0;
  if (!parseNumber(text, s)) return;
  lineEdit(1010)->setText(printfText("%.3f", 440.0 * semitonesToFrqFactor(s)));
  updateKeyText();
}

void CSpektrumPropDlg::spinSemitones(int delta) {
  auto* semis = lineEdit(1011);
  double s = 0;
  parseNumber(semis->text(), s);
  // Works on the number in the field, so a fraction survives the step: 1.50 becomes 2.50 going up
  // and 0.50 going down.
  s += delta < 0 ? 1.0 : -1.0;
  semis->setText(printfText("%.2f", s));
  // setText does not emit textEdited, so the pitch field is brought up to date by calling the
  // handler.
  semitonesEdited(semis->text());
}

// Recalculates m_nTranspose and the key line from the current controls. It starts from the
// snapshot each time, so repeated calls do not add up, and m_key itself stays as the caller set
// it.
void CSpektrumPropDlg::updateKeyText() {
  // Zero stands if the box is unchecked, the pitch is unreadable or below 1, or the original pitch
  // is not positive.
  m_nTranspose = 0;
  double f = 0;
  // The sign is reversed because raising the reference pitch lowers the name of a tone that sounds
  // the same. From 440 to 466.164 Hz is +1 semitone, so tones move by -1. Only whole semitones
  // count: a change of 0.3 rounds to 0.
  if (qobject_cast<QCheckBox*>(control(1013))->isChecked() && parseNumber(lineEdit(1010)->text(), f) && f >= 1.0 &&
      m_dOrigStdPitch > 0)
    m_nTranspose = -roundToInt(frqFactorToSemitones(f / m_dOrigStdPitch));
  CMusicKey moved = m_origKey.toMusicKey();
  moved.transpose(m_nTranspose);
  CKeyInfo newKey;
  newKey.setFromMusicKey(moved);
  qobject_cast<QLabel*>(control(1014))
      ->setText(spectrumdlg::qs("Tonart: " + getKeyText(m_origKey) + " -> " + getKeyText(newKey)));
}

QString CSpektrumPropDlg::detailsText() const {
  // Empty descriptions stand in for missing ones, so the lines below can read src and create
  // without testing the pointers each time.
  static const CWaveFileDesc noSource;
  static const CSpecCreateDesc noCreate;
  const CWaveFileDesc& src = m_pSource ? *m_pSource : noSource;
  const CSpecCreateDesc& create = m_pCreate ? *m_pCreate : noCreate;
  std::string t;
  auto line = [&t](const std::string& s) { t += s + "\r\n"; };
  line("Name:                    " + m_strRecoveryName);
  line("Datum:                   " + str(CRecoveryFileDlg::localDate(m_recoveryTime)));
  line(std::string("Ursprungsformat:         ") + (src.m_nSrcChannels == 2 ? "Stereo" : "Mono"));
  std::string target = std::string("Zielformat:              ") + (src.m_nSpecChannels == 2 ? "Stereo" : "Mono");
  // An unknown mode from a damaged file is shown without its text.
  if (src.m_nSrcChannels == 2 && src.m_nSpecChannels != 2 && src.m_nStereoMode >= 0 && src.m_nStereoMode <= 3)
    target += " (Konvertierung: " + CWavePool::getWavePoolStToMoText(src.m_nStereoMode) + ")";
  line(target);
  if (create.m_bChannelSep)
    line("Kanalauftrennung:        " + fmt::sprintf("Unterdr. = %.1f dB, Lautst. = %+.1f dB",
                                                    create.m_sepRange.m_dSuppressDb, create.m_sepRange.m_dVolumeDb));
  line("Sample-Rate:             " + fmt::sprintf("%d", src.m_nSampleRate) + " Hz");
  // The divisor falls back to 1 so that a missing rate cannot divide by zero. At 44100 Hz sample
  // 22050 is printed as 0.500000 s; being a double, rate also keeps the division from being an
  // integer one.
  const double rate = src.m_nSampleRate > 0 ? src.m_nSampleRate : 1.0;
  line("Verwendeter Bereich:     " +
       fmt::sprintf("%.6f s - %.6f s", create.m_nFirstSample / rate, create.m_nLastSample / rate));
  line(std::string("FFT mit verb. Auflösung: ") + (create.m_bImprovedRes ? "ja" : "nein"));
  line("");
  line("Derzeit verwendete Inhalts-Cache-Dateien:");
  line(" Verzeichnis (-> 'Extras/Optionen/Verschiedenes'): " + m_strCacheFolder);
  auto cacheFile = [&](int kind) -> std::string {
    std::string path;
    if (!m_pContentCache || !m_pSource || !m_pCreate || !m_pContentCache->searchContFile(kind, src, create, path))
      return "/";
    return str(QFileInfo(spectrumdlg::qs(path)).fileName());
  };
  line(" Spektrum:   " + cacheFile(0));
  line(" Tonteppich: " + cacheFile(1));
  line("");
  line(" Hinweis: Der genaue Name dieser Cache-Dateien ist nirgendwo hinterlegt, sondern");
  line(" beim Laden wird automatisch die Datei ausgewählt, die den passenden Inhalt aufweist!");
  return spectrumdlg::qs(t);
}

void CSpektrumPropDlg::showDetails() {
  CInfoTextDlg info("Details zur Wiederherstellungsdatei:", detailsText(), this);
  info.exec();
}

// Enter answers No, since the second button is the default. Yes only sets m_unlinked and clears
// the fields; the name and path members stay until accept, so Cancel still keeps the link.
void CSpektrumPropDlg::unlinkRecovery() {
  if (AfxMessageBox(kUnlinkQuestion, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return;
  m_unlinked = true;
  lineEdit(1030)->setText("[keine]");
  lineEdit(1031)->clear();
  lineEdit(1032)->clear();
  enableRecovery(false);
}

// Reads and checks everything into locals first. A failed check returns with the dialog open and
// the members untouched; the assignments start once nothing can fail any more.
void CSpektrumPropDlg::accept() {
  int size = m_nSize;
  double rate = m_dSampleRate, pitch = m_dStdPitch;
  if (!readInt(1006, 10, 2147483647, size) || !readDouble(1007, 1.0, 10000.0, rate) ||
      !readDouble(1010, 1.0, 100000.0, pitch))
    return;
  std::string path = m_strRecoveryPath;
  // The path is required only while a link exists. Without one its field is disabled and the
  // stored path is kept, or emptied after an unlink.
  const bool linked = !m_strRecoveryName.empty() && !m_unlinked;
  if (linked) {
    path = str(lineEdit(1032)->text());
    removeTrailingSlash(path);
    if (path.empty()) {
      AfxMessageBox("Bitte geben Sie einen Pfad ein.", MB_ICONERROR);
      lineEdit(1032)->setFocus();
      return;
    }
  }
  // currentIndex is -1 if nothing is selected; max turns that into 0, mono.
  m_nFormat = std::max(0, qobject_cast<QComboBox*>(control(1000))->currentIndex());
  m_nSize = size;
  m_dSampleRate = rate;
  m_dStdPitch = pitch;
  m_nPhaseCorr = qobject_cast<QSlider*>(control(1020))->value();
  if (m_unlinked) {
    m_strRecoveryName.clear();
    path.clear();
  }
  m_strRecoveryPath = path;
  // Makes m_nTranspose match the final state of the pitch field and check box, since the caller
  // reads it after OK.
  updateKeyText();
  QDialog::accept();
}

// ---- Format: Mono <-> Stereo -----------------------------------------------

CSpektrumChannelFormatDlg::CSpektrumChannelFormatDlg(bool toMono, QWidget* parent)
    : CWaveDlgBase(toMono ? 411 : 410, toMono ? "Format: Stereo -> Mono" : "Format: Mono -> Stereo", parent),
      m_conf(toMono ? 4 : 3) {
  // The count given to m_conf, 4 or 3, matches the number of radios added in each branch. Adding
  // or removing a mode means changing both.
  if (toMono) {
    m_mode = addRadios({{1000, "linken und rechten Kanal mitteln"},
                        {1001, "linken Kanal übernehmen"},
                        {1002, "rechten Kanal übernehmen"},
                        {1003, "linken und rechten Kanal subtrahieren"}});
    addText(10000, "-> Löschen von Komponenten, die in beiden Kanälen gleich laut sind");
  } else {
    m_mode = addRadios({{1000, "vorhandenen Kanal duplizieren"},
                        {1001, "L = vorhandener Kanal, R = Stille"},
                        {1002, "R = vorhandener Kanal, L = Stille"}});
  }
  addButtons(true);
}

void CSpektrumChannelFormatDlg::OnInitDialog() { check(m_mode, m_conf.m_nMode); }

// Reuses OnInitDialog to show the reset mode. m_conf changes at once, so the caller may copy it
// only after OK.
void CSpektrumChannelFormatDlg::onDefaults() {
  m_conf.m_nMode = 0;
  OnInitDialog();
}

void CSpektrumChannelFormatDlg::accept() {
  // checkedId is -1 when no radio is checked; the previous mode then stays.
  if (m_mode->checkedId() >= 0) m_conf.m_nMode = m_mode->checkedId();
  QDialog::accept();
}
