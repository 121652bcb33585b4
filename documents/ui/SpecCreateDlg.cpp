/*
 * Lets the user choose how a spectrum is created: channel format, sample quality with a cut-off
 * frequency, and where the content is stored. The choices live in m_settings and m_nStorage, and
 * updateData moves them to the controls or, after validation, back. m_bStereoSource, m_bRangeOnly
 * and m_strRecoveryFile must be set before the first show, because OnInitDialog uses them to
 * restrict the choices and adapt the title. Presets and the quality buttons change m_settings
 * while the dialog is open; OK closes it only when updateData accepts the input.
 */
#include "documents/ui/SpecCreateDlg.h"

#include "framework/AppConstants.h"
#include "framework/FileHelpers.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <charconv>
#include <string>

namespace {

// In COLORREF order 0x00BBGGRR this is blue 0xC0, green 0x40 and red 0x20.
constexpr COLORREF kBlue = 0xC04020;
constexpr COLORREF kSpecCreateRed = 0x2000C0;
// Both limits are themselves allowed, and the error message in updateData prints them from here.
constexpr double kMinCutOff = 10.0;
constexpr double kMaxCutOff = 100000.0;

// A number as the user typed it; a decimal comma counts as a point.
bool parseDouble(QString text, double* value) {
  text = text.trimmed();
  // Every comma is replaced, not just one, so "12,5" gives 12.5 while "1,234.5" turns into
  // "1.234.5" and is refused below.
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  const std::string s = text.toStdString();
  if (s.empty()) return false;
  const char* first = s.data();
  // from_chars does not take a leading plus sign, so it is skipped; a lone "+" then leaves nothing
  // to parse and fails.
  if (*first == '+') ++first;
  const auto r = std::from_chars(first, s.data() + s.size(), *value);
  // The whole text has to be used up: "100 Hz" parses as 100 but stops before the unit and is
  // therefore rejected.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Up to 15 significant digits without trailing zeros: 10000.0 becomes "10000". The decimal sign is
// a point in every locale, which parseDouble reads back.
QString formatDouble(double v) { return QString::fromStdString(fmt::format("{:.15g}", v)); }

QLabel* specCreateLabel(QWidget* parent, const QString& text, int id = 0, bool wrap = false) {
  auto* l = new QLabel(text, parent);
  if (id) l->setObjectName(ctlName(id));
  l->setWordWrap(wrap);
  return l;
}

// A button carries two numbers: id names the control for control() and the colours, while value is
// its id in the group, which updateData stores as the setting.
QRadioButton* radio(QWidget* parent, QButtonGroup* group, const QString& text, int id, int value) {
  auto* r = new QRadioButton(text, parent);
  r->setObjectName(ctlName(id));
  group->addButton(r, value);
  return r;
}

// Hints sit under their radio button, indented.
void addHints(QVBoxLayout* box, QWidget* parent, std::initializer_list<std::pair<int, const char*>> hints) {
  for (const auto& [id, text] : hints) {
    QLabel* l = specCreateLabel(parent, QString::fromUtf8(text), id, true);
    l->setContentsMargins(22, 0, 0, 0);
    box->addWidget(l);
  }
}

// An empty 40 x 40 placeholder; paintEvent draws the picture over it.
QWidget* picture(QWidget* parent, int id) {
  auto* w = new QWidget(parent);
  w->setObjectName(ctlName(id));
  w->setFixedSize(40, 40);
  return w;
}

}  // namespace

CSpecCreateDlg::CSpecCreateDlg(QWidget* parent)
    : CBaseDialog(parent),
      m_imagesFolder(QString::fromStdString(getProgramFolder() + "/" + appConstants.imagesFolderName)) {
  setWindowTitle(QStringLiteral("Erzeugen Spektrum"));
  setProperty("helpId", 460);  // the topic of "Hilfe" and F1
  buildControls();
}

void CSpecCreateDlg::buildControls() {
  auto* top = new QVBoxLayout(this);

  // The two presets with their pictures.
  auto* presets = new QHBoxLayout;
  presets->addWidget(specCreateLabel(this, QStringLiteral("Standardwerte:")));
  auto* recog = new QPushButton(QStringLiteral("Noten-/Midi-\nErkennung"), this);
  recog->setObjectName(ctlName(1010));
  // Push buttons in a QDialog are auto-default, so with the focus here Enter would apply the
  // preset. Switched off, Enter stays with OK.
  recog->setAutoDefault(false);
  presets->addWidget(recog);
  for (int id : {1000, 1001, 1002}) presets->addWidget(picture(this, id));
  presets->addSpacing(24);
  auto* wave = new QPushButton(QStringLiteral("Wave-\nBearbeitung"), this);
  wave->setObjectName(ctlName(1011));
  wave->setAutoDefault(false);
  presets->addWidget(wave);
  presets->addWidget(picture(this, 1003));
  presets->addStretch(1);
  top->addLayout(presets);
  connect(recog, &QPushButton::clicked, this, [this] { onPreset(true); });
  connect(wave, &QPushButton::clicked, this, [this] { onPreset(false); });

  auto* columns = new QHBoxLayout;
  top->addLayout(columns);

  auto* formatBox = new QGroupBox(QStringLiteral("Kanalformat"), this);
  auto* fl = new QVBoxLayout(formatBox);
  // The group ids 0 mono, 1 stereo and 2 stereo with separated channels are the values of
  // m_nChannelFormat. OnInitDialog and onPreset rely on 0 being mono.
  m_format = new QButtonGroup(this);
  fl->addWidget(radio(formatBox, m_format, QStringLiteral("Mono"), 1100, 0));
  addHints(fl, formatBox,
           {{10000, "- bessere Performance"},
            {10002, "- weniger Speicherplatz"},
            {10003, "- für Noten-/Midi-Erkennung meist ausreichend"},
            {10001, "(Transformation, Erkennung Tonteppich, Vorspielen)"}});
  fl->addWidget(radio(formatBox, m_format, QStringLiteral("Stereo"), 1101, 1));
  addHints(fl, formatBox, {{10004, "- Stereoinformation bleibt erhalten"}});
  fl->addWidget(radio(formatBox, m_format, QStringLiteral("Stereo mit Kanalauftrennung"), 1102, 2));
  addHints(fl, formatBox,
           {{10005, "- für getrennte Erkennung von Begleitung und Singstimme"},
            {10006, "(bei Erkennung Ton für Ton; nicht nötig bei ganzheitlicher Erkennung)"},
            {10007,
             "Aufgrund der Stereoinformation wird das Klangmaterial aufgeteilt: Die Stereomitte "
             "(meist Singstimme) wird der neue rechte Kanal, der Rest (meist Begleitung) der neue "
             "linke Kanal."},
            {10008,
             "Funktioniert nicht bei allen Aufnahmen! An einem kleinen Ausschnitt testen, bevor "
             "man das ganze Stück transformiert!"}});
  fl->addStretch(1);
  // The hints wrap, so a fixed width keeps the long sentences from stretching this column.
  formatBox->setFixedWidth(330);
  columns->addWidget(formatBox);

  auto* right = new QVBoxLayout;
  columns->addLayout(right);

  auto* qualityBox = new QGroupBox(QStringLiteral("Sample-Qualität"), this);
  auto* ql = new QVBoxLayout(qualityBox);
  // Group ids are 0 good, 1 optimal and 2 custom. The loop that connects the buttons fetches them
  // by these ids, so they have to stay gapless and match its bound; updateCutOffEnabling tests for
  // 2.
  m_quality = new QButtonGroup(this);
  ql->addWidget(radio(qualityBox, m_quality, QStringLiteral("gut (Frequenzen > 10000 Hz abschneiden)"), 1200, 0));
  addHints(ql, qualityBox,
           {{10009, "- bessere Performance (Transformation, Vorspielen)"},
            {10010, "- weniger Speicherplatz"},
            {10011, "- für Noten-/Midi-Erkennung meist ausreichend"},
            {10012, "- für Wave-Bearbeitung oft ausreichend"}});
  ql->addWidget(radio(qualityBox, m_quality, QStringLiteral("optimal (alle Frequenzen beibehalten)"), 1201, 1));
  addHints(ql, qualityBox, {{10013, "- exzellente Klangqualität"}});
  auto* custom = new QHBoxLayout;
  custom->addWidget(radio(qualityBox, m_quality, QStringLiteral("benutzerdefiniert"), 1202, 2));
  custom->addSpacing(8);
  custom->addWidget(specCreateLabel(qualityBox, QStringLiteral("Frequenzen abschneiden >")));
  m_cutOff = new QLineEdit(qualityBox);
  m_cutOff->setObjectName(ctlName(1210));
  m_cutOff->setFixedWidth(70);
  custom->addWidget(m_cutOff);
  custom->addWidget(specCreateLabel(qualityBox, QStringLiteral("Hz")));
  custom->addStretch(1);
  ql->addLayout(custom);
  right->addWidget(qualityBox);
  // The quality takes effect at once (the cut-off edit follows it).
  for (int q = 0; q < 3; ++q)
    connect(m_quality->button(q), &QAbstractButton::clicked, this, [this, q] { onQuality(q); });

  auto* storageBox = new QGroupBox(QStringLiteral("Speicherart"), this);
  auto* sl = new QVBoxLayout(storageBox);
  // 0 stores the content separately, 1 embeds it in the project file; OnInitDialog forces 1 when
  // there is no recovery file.
  m_storage = new QButtonGroup(this);
  sl->addWidget(specCreateLabel(storageBox, QStringLiteral("speichere Spektruminhalt und Tonteppich")));
  auto* separate = new QHBoxLayout;
  separate->addWidget(radio(storageBox, m_storage, QStringLiteral("separat: nicht in der Projektdatei"), 1300, 0));
  separate->addWidget(specCreateLabel(storageBox, QStringLiteral("(sondern in speziellen Cache-Dateien)"), 1310));
  separate->addStretch(1);
  sl->addLayout(separate);
  addHints(sl, storageBox, {{10014, "empfohlen!"}});
  auto* recovery = new QHBoxLayout;
  recovery->setContentsMargins(22, 0, 0, 0);
  recovery->addWidget(specCreateLabel(storageBox, QStringLiteral("Wiederherstellungsdatei"), 10015));
  auto* recoveryEdit = new QLineEdit(storageBox);
  recoveryEdit->setObjectName(ctlName(1320));
  recovery->addWidget(recoveryEdit, 1);
  sl->addLayout(recovery);
  addHints(sl, storageBox, {{10016, "gut aufheben, sie gehört zum Projekt!"}});
  auto* embedded = new QHBoxLayout;
  embedded->addWidget(radio(storageBox, m_storage, QStringLiteral("eingebettet: in der Projektdatei"), 1301, 1));
  embedded->addWidget(specCreateLabel(storageBox, QStringLiteral("Projektdatei wird groß!"), 10017));
  embedded->addStretch(1);
  sl->addLayout(embedded);
  right->addWidget(storageBox);
  right->addStretch(1);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(ctlName(IDOK));
  ok->setDefault(true);
  auto* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(ctlName(IDCANCEL));
  auto* help = buttons->addButton(QStringLiteral("Hilfe"), QDialogButtonBox::HelpRole);
  help->setObjectName(ctlName(IDHELP));
  // Goes to this class's accept, which validates before it closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &CSpecCreateDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSpecCreateDlg::reject);
  top->addWidget(buttons);
}

// With false the members are written to the controls, with true the controls are read into the
// members. Reading is all or nothing: the cut-off is checked before the first member is assigned,
// so after a false return m_settings and m_nStorage are unchanged.
bool CSpecCreateDlg::updateData(bool saveAndValidate) {
  if (!saveAndValidate) {
    // button() returns null for a value that no button has; the group's selection is then left
    // alone.
    if (auto* b = m_format->button(m_settings.m_nChannelFormat)) b->setChecked(true);
    if (auto* b = m_quality->button(m_settings.m_nSampleQuality)) b->setChecked(true);
    m_cutOff->setText(formatDouble(m_settings.m_dCutOffHz));
    if (auto* b = m_storage->button(m_nStorage)) b->setChecked(true);
    return true;
  }
  double cutOff = 0;
  std::string message;
  if (!parseDouble(m_cutOff->text(), &cutOff)) {
    message = "Geben Sie bitte eine Zahl ein.";
  } else if (!(cutOff >= kMinCutOff && cutOff <= kMaxCutOff)) {
    // The range test is negated as a whole so that NaN, which from_chars accepts as "nan", is
    // refused as well. An entry of "9,9" parses to 9.9 and gets this message with the limits 10
    // and 100000.
    message = fmt::format("Geben Sie bitte eine Zahl zwischen {:.15g} und {:.15g} ein.", kMinCutOff,
                          kMaxCutOff);
  }
  if (!message.empty()) {
    AfxMessageBox(message, MB_ICONWARNING);
    // Puts the cursor back on the rejected text, selected, so that typing replaces it.
    m_cutOff->setFocus();
    m_cutOff->selectAll();
    return false;
  }
  // A group with no button checked keeps its value.
  if (m_format->checkedId() >= 0) m_settings.m_nChannelFormat = m_format->checkedId();
  if (m_quality->checkedId() >= 0) m_settings.m_nSampleQuality = m_quality->checkedId();
  m_settings.m_dCutOffHz = cutOff;
  if (m_storage->checkedId() >= 0) m_nStorage = m_storage->checkedId();
  return true;
}

void CSpecCreateDlg::showEvent(QShowEvent* e) {
  if (!m_initDone) {
    // Set first, so that OnInitDialog runs once however often the dialog is shown.
    m_initDone = true;
    OnInitDialog();
  }
  CBaseDialog::showEvent(e);
}

void CSpecCreateDlg::OnInitDialog() {
  // Covers all the hint labels, whose ids run without a gap from 10000 to 10017; a new hint beyond
  // that needs a new bound. The warnings and the recovery file's labels are red, the rest blue.
  for (int id = 10000; id <= 10017; ++id) {
    const bool red = id == 10008 || id == 10015 || id == 10016 || id == 10017;
    setCtrlColors(id, red ? kSpecCreateRed : kBlue, CLR_NONE);
  }
  setCtrlColors(1320, kSpecCreateRed, CLR_NONE);

  // Appended to the present title, so running this a second time would add the suffix twice.
  if (m_bRangeOnly) setWindowTitle(windowTitle() + QStringLiteral(" (Bereich)"));

  if (!m_bStereoSource) {
    // Overrides a format the caller may have set, since the two stereo buttons are disabled and
    // must not be the checked ones.
    m_settings.m_nChannelFormat = 0;
    control(1101)->setEnabled(false);
    control(1102)->setEnabled(false);
  }

  auto* recovery = static_cast<QLineEdit*>(control(1320));
  recovery->setReadOnly(true);
  recovery->setText(m_strRecoveryFile);
  const bool hasRecovery = !m_strRecoveryFile.isEmpty();
  if (!hasRecovery) {
    // Without a file to recover from, the content can only be embedded.
    m_nStorage = 1;
    // With the separate option greyed out, the user cannot switch back from the embedded storage
    // set above.
    for (int id : {1300, 1310, 10014, 10015, 10016}) control(id)->setEnabled(false);
  }

  updateCutOffEnabling();
  // Comes after the corrections to format and storage, so that the buttons show the corrected
  // values.
  updateData(false);
  // The focus goes to the storage button that is checked. Without a recovery file there is no
  // choice to make, and the focus is left to Qt.
  if (hasRecovery) control(m_nStorage == 1 ? 1301 : 1300)->setFocus();
}

void CSpecCreateDlg::updateCutOffEnabling() {
  // Looks at m_settings, not at the buttons, so the member has to be up to date before each call.
  m_cutOff->setEnabled(m_settings.m_nSampleQuality == 2);
}

void CSpecCreateDlg::onPreset(bool recognition) {
  // Takes over the controls first, because updateData(false) below rewrites them all: a storage
  // choice just clicked but not yet in m_nStorage would otherwise jump back. If the cut-off is
  // invalid, the preset is not applied.
  if (!updateData(true)) return;
  if (recognition) m_settings.setRecognitionPreset();
  else m_settings.setWaveEditPreset();
  // Keeps a source without stereo at mono, whatever format the preset has set.
  if (!m_bStereoSource) m_settings.m_nChannelFormat = 0;
  updateData(false);
  // Needed explicitly: setChecked emits no clicked signal, so onQuality does not run when the
  // preset changes the button.
  updateCutOffEnabling();
}

// Unlike format and storage, the quality is stored at the click, without waiting for
// updateData(true). m_settings can therefore differ from its initial state even after a cancel, so
// its values count only when the dialog was accepted.
void CSpecCreateDlg::onQuality(int quality) {
  m_settings.m_nSampleQuality = quality;
  updateCutOffEnabling();
}

void CSpecCreateDlg::accept() {
  // On invalid input the dialog stays open; updateData has already shown the message.
  if (!updateData(true)) return;
  CBaseDialog::accept();
}

void CSpecCreateDlg::paintEvent(QPaintEvent* e) {
  CBaseDialog::paintEvent(e);
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const std::pair<int, const std::string*> pictures[] = {{1000, &appConstants.imageToneCogn},
                                                          {1001, &appConstants.imageMidiRecog},
                                                          {1002, &appConstants.imageNoteRecog},
                                                          {1003, &appConstants.imageWaveMod}};
  // Each picture is independent: if one file cannot be loaded, its place stays empty and the
  // others are still drawn.
  for (const auto& [id, name] : pictures) {
    const QImage image(m_imagesFolder + "/" + QString::fromStdString(*name));
    if (image.isNull()) continue;
    const QWidget* area = control(id);
    // The placeholder's position is converted to dialog coordinates, and the image is scaled to
    // fill its 40 x 40 pixels.
    p.drawImage(QRect(area->mapTo(this, QPoint(0, 0)), area->size()), image);
  }
}
