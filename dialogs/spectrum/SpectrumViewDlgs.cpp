/*
 * Implements small dialogs for the tone view background, bar lines, volume, pitch shifting, time
 * stretching and the results of tuning and key detection. Most show their members when they appear
 * and store the input in accept once it passes the checks. The bar line dialog instead applies
 * each change at once and takes it back on Cancel. Volume and pitch shifting share a base that
 * hands the program a callback and switches the preview through optional hooks; it ends the
 * preview and withdraws the callback before closing, because the callback refers to the dialog.
 */
#include "dialogs/spectrum/SpectrumViewDlgs.h"

#include "app/OptionDialogs.h"
#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/spectrum/DlgSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

using namespace spectrumdlg;

// Puts the formatted pitch into parentheses for display beside the frequency in the tuning dialog.
QString tuningDeviationText(double stdPitch) { return "(= " + spectrumdlg::qs(formatStdPitchFrq(stdPitch)) + ")"; }

// ---- 181 -------------------------------------------------------------------

CToneViewBackgroundDlg::CToneViewBackgroundDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Tonansicht: Hintergrund");
  setProperty("helpId", 181);
  auto* v = new QVBoxLayout(this);
  auto* bgBox = new QGroupBox("Hintergrund");
  auto* bg = new QVBoxLayout(bgBox);
  // The position in this list is the value stored in m_nBackground and also the offset of the
  // control id from 1000. A new entry belongs at the end, with the loops and the clamp in
  // showEvent adjusted too.
  const char* bgTexts[7] = {"keine Einblendung",
                            "Tonteppich",
                            "Inhalt des Spektrums",
                            "Inhalt des Spektrums (geglättet)",
                            "Inhalt des Spektrums (geglättet / Harmonik-gefiltert)",
                            "Obertonsummen im Spektrum (geglättet)",
                            "Obertonsummen im Spektrum (geglättet / Harmonik-gefiltert)"};
  for (int i = 0; i < 7; ++i) bg->addWidget(m_background[i] = named(new QRadioButton(bgTexts[i]), 1000 + i));
  bg->addWidget(text(10000, "nur Tonansicht (Klaviatur),\nnicht Tonansicht (Notensystem)"));
  auto* cpBox = new QGroupBox("Darstellung Tonteppich");
  auto* cp = new QVBoxLayout(cpBox);
  // Same scheme for m_nCarpetDisplay, with ids from 1010; the last entry is the one that showEvent
  // ties to stereo.
  const char* cpTexts[5] = {"nur Amplituden (Graubild)", "bunte Visualisierung der Obertonstruktur (Klangfarbe)",
                            "rote Hervorhebung von Tonanfängen und -änderungen",
                            "nur Tonanfänge und -änderungen (rot)",
                            "türkis/orange nach Max-Amplitude der Stereokanäle"};
  for (int i = 0; i < 5; ++i) cp->addWidget(m_carpet[i] = named(new QRadioButton(cpTexts[i]), 1010 + i));
  auto* form = new QFormLayout;
  m_smooth = edit(1020);
  m_harm = edit(1021);
  form->addRow("Glätten - Halbe Fenstergröße:", m_smooth);
  form->addRow("", new QLabel("Tonhöhen-Indices"));
  form->addRow("Harmonikfilter - Halbe Fenstergröße:", m_harm);
  form->addRow("", new QLabel("Tonhöhen-Indices"));
  v->addWidget(bgBox);
  v->addWidget(cpBox);
  v->addLayout(form);
  v->addWidget(buttonRow(this));
  // Radios of one group each, apart from the other group.
  auto* g1 = new QButtonGroup(this);
  for (auto* r : m_background) g1->addButton(r);
  auto* g2 = new QButtonGroup(this);
  for (auto* r : m_carpet) g2->addButton(r);
}

// Fills the controls on show rather than in the constructor, so the caller can set the members in
// between.
void CToneViewBackgroundDlg::showEvent(QShowEvent* e) {
  setCtrlColors(10000, RGB(192, 0, 32), CLR_NONE);
  // Keeps a stored value outside the list from indexing past the array: 9 selects entry 6, and -1
  // selects entry 0.
  m_background[std::clamp(m_nBackground, 0, 6)]->setChecked(true);
  m_carpet[std::clamp(m_nCarpetDisplay, 0, 4)]->setChecked(true);
  // Comparing the maxima of the stereo channels needs two channels, so the choice is disabled for
  // mono.
  m_carpet[4]->setEnabled(m_bStereo);
  m_smooth->setText(QString::number(m_nSmoothHalfWidth));
  m_harm->setText(QString::number(m_nHarmHalfWidth));
  CBaseDialog::showEvent(e);
}

void CToneViewBackgroundDlg::accept() {
  // Both widths go into locals first. If either is outside 1..20 the dialog stays open and none of
  // the members has changed.
  int smooth = 0, harm = 0;
  if (!checkIntRange(m_smooth, 1, 20, smooth) || !checkIntRange(m_harm, 1, 20, harm)) return;
  // Each button group lets one radio be checked, so the index found is the selection; if none were
  // checked the member would keep its value.
  for (int i = 0; i < 7; ++i)
    if (m_background[i]->isChecked()) m_nBackground = i;
  for (int i = 0; i < 5; ++i)
    if (m_carpet[i]->isChecked()) m_nCarpetDisplay = i;
  m_nSmoothHalfWidth = smooth;
  m_nHarmHalfWidth = harm;
  CBaseDialog::accept();
}

// ---- 182 -------------------------------------------------------------------

CBarLineViewDlg::CBarLineViewDlg(const CBarLineDisplay& current, std::function<void(const CBarLineDisplay&)> apply,
                                 QWidget* parent)
    : CBaseDialog(parent), m_values(current), m_saved(current), m_apply(std::move(apply)) {
  setWindowTitle("Ansicht Taktstriche und Taktschläge");
  setProperty("helpId", 182);
  auto* v = new QVBoxLayout(this);
  const char* texts[3] = {"Taktstriche (inkl. Schlagstriche)", "Taktnummerierung", "Taktschläge"};
  for (int i = 0; i < 3; ++i) v->addWidget(m_check[i] = named(new QCheckBox(texts[i]), 1000 + i));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Intensität:"));
  m_intensity = named(new QSlider(Qt::Horizontal), 1010);
  m_intensity->setRange(0, 255);
  row->addWidget(m_intensity, 1);
  row->addWidget(m_value = named(new QLabel, 1011));
  v->addLayout(row);
  v->addWidget(text(10000, "Automatische Vorschau im Hauptfenster!"));
  v->addWidget(buttonRow(this));
  setCtrlColors(10000, kBlue, CLR_NONE);
  // The controls are filled before the signals are connected. setValue emits valueChanged, which
  // would otherwise run changed and apply a preview while the dialog is still being built.
  m_check[0]->setChecked(m_values.m_bBarLines);
  m_check[1]->setChecked(m_values.m_bBarNumbers);
  m_check[2]->setChecked(m_values.m_bBeats);
  m_intensity->setValue(m_values.m_nBeatIntensity);
  m_intensity->setEnabled(m_values.m_bBeats);
  m_value->setText(QString::number(m_values.m_nBeatIntensity));
  // Check boxes report clicked, which comes from the user, while the slider reports any change of
  // value, whether by mouse, keyboard or code.
  for (auto* c : m_check) connect(c, &QCheckBox::clicked, this, &CBarLineViewDlg::changed);
  connect(m_intensity, &QSlider::valueChanged, this, &CBarLineViewDlg::changed);
}

// Collects the state of all controls into m_values and passes it on at once, so the main window
// follows every click and slider move. The slider is usable only while beats are shown, but its
// value is kept when they are off.
void CBarLineViewDlg::changed() {
  m_values.m_bBarLines = m_check[0]->isChecked();
  m_values.m_bBarNumbers = m_check[1]->isChecked();
  m_values.m_bBeats = m_check[2]->isChecked();
  m_values.m_nBeatIntensity = m_intensity->value();
  m_intensity->setEnabled(m_values.m_bBeats);
  m_value->setText(QString::number(m_values.m_nBeatIntensity));
  // An empty std::function would throw when called, so a dialog without a preview target is
  // allowed.
  if (m_apply) m_apply(m_values);
}

void CBarLineViewDlg::accept() {
  // Applies the state once more, so m_values matches the controls and the target has it even if
  // the user changed nothing.
  changed();
  CBaseDialog::accept();
}

// The preview has already altered the display, so closing is not enough: the copy taken in the
// constructor is put back and applied again.
void CBarLineViewDlg::reject() {
  m_values = m_saved;
  if (m_apply) m_apply(m_saved);
  CBaseDialog::reject();
}

// ---- 184 and 190 -------------------------------------------------------------

CPreviewValueDlg::CPreviewValueDlg(CSpectrumPreviewHooks hooks, QWidget* parent)
    : CBaseDialog(parent), m_hooks(std::move(hooks)) {}

// Creates the controls that the volume and pitch dialogs share. Derived constructors must call
// this before showValue, because m_edit is created here.
void CPreviewValueDlg::build(const QString& caption, int helpId, const QString& label, const QString& unit,
                             const QString& text1, const QString& text2) {
  setWindowTitle(caption);
  setProperty("helpId", helpId);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, text1));
  v->addWidget(text(10001, text2));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(label));
  row->addWidget(m_edit = edit(1000), 1);
  if (!unit.isEmpty()) row->addWidget(new QLabel(unit));
  v->addLayout(row);
  auto* group = new QGroupBox("Vorschau");
  auto* g = new QHBoxLayout(group);
  auto* change = named(new QPushButton("Änderung"), 2000);
  auto* original = named(new QPushButton("Original"), 2001);
  auto* off = named(new QPushButton("Aus"), 2002);
  for (auto* b : {change, original, off}) {
    // Keeps Enter in the value field from pressing a preview button instead of confirming the
    // dialog.
    b->setAutoDefault(false);
    g->addWidget(b);
  }
  v->addWidget(group);
  // resetValue and showValue are supplied by the derived class, so this button works for either
  // configuration.
  auto* defaults = defaultsButton(this, [this] {
    resetValue();
    showValue();
  });
  // The preview stops before the question.
  connect(defaults, &QAbstractButton::pressed, this, [this] { preview(0); });
  v->addWidget(defaults, 0, Qt::AlignLeft);
  v->addWidget(buttonRow(this));
  // Stops the running preview before the value is read, so it does not play on behind an error
  // message. readValue stores the number in the configuration the callback uses, and mode 2 starts
  // only if the input was valid.
  connect(change, &QPushButton::clicked, this, [this] {
    preview(0);
    if (readValue()) preview(2);
  });
  // Mode 1 plays the unchanged source for comparison; an invalid value blocks it just as it blocks
  // mode 2.
  connect(original, &QPushButton::clicked, this, [this] {
    preview(0);
    if (readValue()) preview(1);
  });
  connect(off, &QPushButton::clicked, this, [this] { preview(0); });
}

void CPreviewValueDlg::showEvent(QShowEvent* e) {
  setCtrlColors(10000, kBlue, CLR_NONE);
  setCtrlColors(10001, kBlue, CLR_NONE);
  // The flag keeps a second show event from registering again. Registration waits until here
  // because callback is virtual and the derived object does not exist yet in the base constructor.
  if (!m_registered && m_hooks.setPreviewDialog) {
    m_hooks.setPreviewDialog(callback());
    m_registered = true;
  }
  CBaseDialog::showEvent(e);
}

// Modes in use are 0 for off, 1 for the original and 2 for the changed sound. Without a hook the
// call does nothing.
void CPreviewValueDlg::preview(int mode) {
  if (m_hooks.setPreviewMode) m_hooks.setPreviewMode(mode);
}

// Stops the preview before checking. If the value is rejected the callback stays registered, so
// the preview buttons go on working in the open dialog.
void CPreviewValueDlg::accept() {
  preview(0);
  if (!readValue()) return;
  // The callback holds this, so it must be withdrawn before the dialog goes away. m_registered is
  // set only after the hook was found to exist, so the hook needs no second test.
  if (m_registered) m_hooks.setPreviewDialog({});
  m_registered = false;
  CBaseDialog::accept();
}

// Cancel withdraws the callback too. Preview clicks may already have stored tried values in
// m_conf, so the caller may use it only after OK.
void CPreviewValueDlg::reject() {
  preview(0);
  if (m_registered) m_hooks.setPreviewDialog({});
  m_registered = false;
  CBaseDialog::reject();
}

CVolumeDlg::CVolumeDlg(const CVolumeDlgConf& conf, CSpectrumPreviewHooks hooks, QWidget* parent)
    : CPreviewValueDlg(std::move(hooks), parent), m_conf(conf) {
  build("Lautstärke", 184, "Faktor:", {}, "Die Lautstärke im markierten Bereich des Spektrums wird verändert.",
        "(< 1 = leiser, > 1 = lauter)");
  showValue();
}

// 0 is accepted and silences the range; 1 leaves it unchanged.
bool CVolumeDlg::readValue() { return checkDoubleRange(m_edit, 0.0, 1000000.0, m_conf.m_dFactor); }
void CVolumeDlg::showValue() { m_edit->setText(QString::number(m_conf.m_dFactor)); }

// Renders one sample: source is read at index, while work is a scratch spectrum whose sample 0
// receives the result. Copying first makes every call start from the original level, so a factor
// of 0.5 does not halve again on the next call. The factor is read through this when the callback
// runs, so a new value needs no new registration.
CPreviewCallback CVolumeDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    work.getSample(0).copyFrom(source.getSample(index));
    work.getSample(0).scaleAmpl(m_conf.m_dFactor);
  };
}

// The shift mode and half width come from the caller and cannot be edited here; they are kept only
// for the preview callback.
CPitchShiftDlg::CPitchShiftDlg(const CPitchShiftDlgConf& conf, int mode, int halfWidth,
                               CSpectrumPreviewHooks hooks, QWidget* parent)
    : CPreviewValueDlg(std::move(hooks), parent), m_conf(conf), m_mode(mode), m_halfWidth(halfWidth) {
  build("Pitch-Shifting", 190, "Tonhöhenverschiebung:", "Halbtöne",
        "Die Tonhöhe im markierten Bereich des Spektrums wird verändert.", "(< 0 = tiefer, > 0 = höher)");
  showValue();
}

// Unlike the volume factor this has no range limit, and negative values are valid: -12 is one
// octave down.
bool CPitchShiftDlg::readValue() { return checkNumber(m_edit, m_conf.m_dSemitones); }
void CPitchShiftDlg::showValue() { m_edit->setText(QString::number(m_conf.m_dSemitones)); }

// Same pattern as the volume callback: a fresh copy in sample 0 is shifted, so shifts do not pile
// up between calls and source stays untouched.
CPreviewCallback CPitchShiftDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    work.getSample(0).copyFrom(source.getSample(index));
    work.shiftPitch(0, 0, m_conf.m_dSemitones, m_mode, m_halfWidth, nullptr);
  };
}

// ---- 189 -------------------------------------------------------------------

CTimeStretchDlg::CTimeStretchDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Time-Stretching");
  setProperty("helpId", 189);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Die gesamte Datei wird zeitmäßig gedehnt."));
  v->addWidget(text(10001, "(< 1 = schneller, > 1 = langsamer)"));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Stretching-Faktor:"));
  row->addWidget(m_edit = edit(1000), 1);
  v->addLayout(row);
  // Replaces the whole configuration with its defaults and shows the factor at once. m_conf
  // changes before OK, so it counts only if the dialog is accepted.
  v->addWidget(defaultsButton(this, [this] {
                 m_conf = CTimeStretchDlgConf();
                 m_edit->setText(QString::number(m_conf.m_dFactor));
               }),
               0, Qt::AlignLeft);
  v->addWidget(buttonRow(this));
}

void CTimeStretchDlg::showEvent(QShowEvent* e) {
  setCtrlColors(10000, kBlue, CLR_NONE);
  setCtrlColors(10001, kBlue, CLR_NONE);
  m_edit->setText(QString::number(m_conf.m_dFactor));
  CBaseDialog::showEvent(e);
}

void CTimeStretchDlg::accept() {
  // The lower limit keeps out 0, which would leave a file without length. A factor of 2 makes it
  // twice as long, 0.5 half as long.
  if (!checkDoubleRange(m_edit, 0.001, 1000.0, m_conf.m_dFactor)) return;
  CBaseDialog::accept();
}

// ---- 191 -------------------------------------------------------------------

CTuningDetectDlg::CTuningDetectDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Stimmung ermitteln");
  setProperty("helpId", 191);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Im markierten Bereich des Tonteppichs wurde folgende Stimmung ermittelt:"));
  auto* pitch = new QHBoxLayout;
  pitch->addWidget(named(new QLabel("Kammerton a:"), 10002));
  // This label and the two for deviation and quality start empty; showEvent finds them again by id
  // and writes the results.
  pitch->addWidget(text(1000, {}));
  pitch->addWidget(text(1001, {}));
  pitch->addStretch(1);
  v->addLayout(pitch);
  auto* quality = new QHBoxLayout;
  quality->addWidget(new QLabel("Qualität der Berechnung:"));
  quality->addWidget(text(1002, {}));
  quality->addStretch(1);
  v->addLayout(quality);
  QLabel* hint = text(10001,
                      "Tipp: Prüfen Sie die Stimmung, indem Sie die Aufnahme abspielen und dazu mit der Maus "
                      "Töne auf der Klaviatur anschlagen; diese klingen in der ermittelten Stimmung.");
  hint->setWordWrap(true);
  v->addWidget(hint);
  v->addWidget(buttonRow(this, "Übernehmen", "Verwerfen"));
}

void CTuningDetectDlg::showEvent(QShowEvent* e) {
  setCtrlColors(10000, kBlue, CLR_NONE);
  setCtrlColors(10001, kBlue, CLR_NONE);
  setCtrlFont(1000, 700, -1, -1);
  setCtrlFont(1001, 700, -1, -1);
  // The lookups are used unchecked, so ids 1000 to 1002 must stay the same as in the constructor.
  // A pitch of 442.5 is shown as 442.500 Hz.
  findChild<QLabel*>(ctlName(1000))->setText(printfText("%.3f Hz", m_dStdPitch));
  findChild<QLabel*>(ctlName(1001))->setText(tuningDeviationText(m_dStdPitch));
  findChild<QLabel*>(ctlName(1002))->setText(printfText("Std-Abw = %.2f Halbtöne", m_dStdDev));
  CBaseDialog::showEvent(e);
}

// ---- 192 -------------------------------------------------------------------

CKeyDetectDlg::CKeyDetectDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Tonart ermitteln");
  setProperty("helpId", 192);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Im markierten Bereich des Tonteppichs wurde folgende Tonart ermittelt:"));
  // The radios get their texts in showEvent. All three have the dialog as parent, so Qt keeps them
  // mutually exclusive without a button group.
  v->addWidget(m_radio[0] = named(new QRadioButton, 1000));
  v->addWidget(named(new QLabel("Alternative Vorschläge:"), 10001));
  v->addWidget(m_radio[1] = named(new QRadioButton, 1001));
  v->addWidget(m_radio[2] = named(new QRadioButton, 1002));
  QLabel* hint = text(10002,
                      "Tipp: Die Tonart können Sie jederzeit auch von Hand einstellen, unter "
                      "'Spektrum / Notendarstellung...'.");
  hint->setWordWrap(true);
  v->addWidget(hint);
  v->addWidget(buttonRow(this, "Übernehmen", "Verwerfen"));
}

void CKeyDetectDlg::showEvent(QShowEvent* e) {
  setCtrlColors(10000, kBlue, CLR_NONE);
  setCtrlColors(10002, kBlue, CLR_NONE);
  setCtrlFont(1000, 700, -1, -1);
  // At most three suggestions fit. With five keys the first three appear; with one key the other
  // radios and the heading for alternatives are hidden.
  const int shown = std::min<int>(3, static_cast<int>(m_vKeys.size()));
  for (int i = 0; i < 3; ++i) {
    m_radio[i]->setVisible(i < shown);
    // The test on shown also guards the index, since m_vKeys may hold fewer than three keys.
    if (i < shown) m_radio[i]->setText(spectrumdlg::qs(getKeyText(m_vKeys[static_cast<size_t>(i)])));
  }
  findChild<QLabel*>(ctlName(10001))->setVisible(shown > 1);
  // The first key is presented as the result and preselected, so the caller must put the best
  // match at the front of m_vKeys.
  if (shown > 0) m_radio[0]->setChecked(true);
  // With no key found there is nothing to take over, so only discarding remains possible.
  if (auto* ok = findChild<QWidget*>(ctlName(IDOK))) ok->setEnabled(shown > 0);
  CBaseDialog::showEvent(e);
}

// Stores the chosen position in m_nChoice, which is an index into m_vKeys. The loop stops at the
// number of keys shown, so a hidden radio cannot yield an index past the end.
void CKeyDetectDlg::accept() {
  const int shown = std::min<int>(3, static_cast<int>(m_vKeys.size()));
  m_nChoice = -1;
  for (int i = 0; i < shown; ++i)
    if (m_radio[i]->isChecked()) m_nChoice = i;
  // Without a selection, as with an empty key list, the dialog stays open and m_nChoice is -1.
  if (m_nChoice < 0) return;
  CBaseDialog::accept();
}
