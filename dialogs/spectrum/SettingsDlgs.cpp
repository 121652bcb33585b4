/*
 * Lets the user edit settings for instrument markers, the stereo filter, playback tempo, editing
 * profiles and wave pools. The constructors build the controls; the values pass through public
 * members, which the caller reads after OK. Dialogs given a configuration fill their controls
 * while being built, the others when shown, so that members set after construction still count. On
 * OK, accept reads the controls back and calls the base class last; where a value is refused it
 * returns earlier and the dialog stays open.
 */
#include "dialogs/spectrum/SettingsDlgs.h"

#include "app/OptionDialogs.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "framework/AppConstants.h"
#include "platform/MessageService.h"
#include "recognition/InstrDatabase.h"
#include "records/PaneMetrics.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

#include <fmt/printf.h>

using namespace spectrumdlg;

namespace {

// How a double edit shows its value: up to 15 significant digits, no
// trailing zeros.
QString shown(double v) { return QString::number(v, 'g', 15); }

// The row has no parent yet; the layout it is added to takes it over. The stretch of 1 gives the
// spare width to the control.
QHBoxLayout* labelled(const QString& label, QWidget* w, const QString& unit = {}) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(label));
  row->addWidget(w, 1);
  if (!unit.isEmpty()) row->addWidget(new QLabel(unit));
  return row;
}

}  // namespace

// ---- 472 -------------------------------------------------------------------

CMarkerNextDlg::CMarkerNextDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Nächster Marker");
  setProperty("helpId", 472);
  auto* v = new QVBoxLayout(this);
  v->addLayout(labelled("Tonnummer des nächsten Markers:", m_edit = edit(1000)));
  v->addWidget(text(10000, "(60 = C4 = c', 61 = cis', ...)"));
  v->addWidget(text(10001, "Diese Nummer wird nach dem Setzen eines Markers automatisch um 1 erhöht."));
  setCtrlColors(10000, kBlue, CLR_NONE);
  setCtrlColors(10001, kBlue, CLR_NONE);
  v->addWidget(buttonRow(this));
}

// Runs at showing time, so a number the caller puts into m_nNextTone after construction still
// reaches the field.
void CMarkerNextDlg::showEvent(QShowEvent* e) {
  m_edit->setText(QString::number(m_nNextTone));
  CBaseDialog::showEvent(e);
}

void CMarkerNextDlg::accept() {
  // With 60 as C4, 21 is A0 and 108 is C8: the 88 keys of a piano.
  if (!checkIntRange(m_edit, 21, 108, m_nNextTone)) return;
  CBaseDialog::accept();
}

// ---- 473 -------------------------------------------------------------------

CMarkerSetAllDlg::CMarkerSetAllDlg(const CMarkerSetAllDlgConf& conf, QWidget* parent)
    : CBaseDialog(parent), m_conf(conf) {
  setWindowTitle("Alle Marker setzen");
  setProperty("helpId", 473);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Es werden Marker für aufeinanderfolgende Töne in gleichen Zeitabständen gesetzt."));
  setCtrlColors(10000, kBlue, CLR_NONE);
  auto* form = new QFormLayout;
  // The position in these arrays is the field's number throughout: showValues and accept address
  // m_edit by the same order, so a new or moved field must change in all three places.
  const char* labels[4] = {"Tonnummer:", "Zeit:", "Anzahl:", "Zeitabstand:"};
  const char* units[4] = {"", "s", "", "s"};
  for (int i = 0; i < 4; ++i) {
    m_edit[i] = edit(1000 + i);
    auto* row = new QHBoxLayout;
    row->addWidget(m_edit[i], 1);
    if (*units[i]) row->addWidget(new QLabel(units[i]));
    form->addRow(labels[i], row);
  }
  v->addLayout(form);
  // The button replaces m_conf itself, not just the texts, so m_conf is a result for the caller
  // only after OK.
  v->addWidget(defaultsButton(this,
                              [this] {
                                m_conf = CMarkerSetAllDlgConf();
                                showValues();
                              }),
               0, Qt::AlignLeft);
  v->addWidget(buttonRow(this));
  showValues();
}

void CMarkerSetAllDlg::showValues() {
  m_edit[0]->setText(QString::number(m_conf.m_nFirstTone));
  m_edit[1]->setText(shown(m_conf.m_dFirstTime));
  m_edit[2]->setText(QString::number(m_conf.m_nCount));
  m_edit[3]->setText(shown(m_conf.m_dSpacing));
}

// The fields are read into a copy. The checks run in field order and stop at the first refusal, so
// a bad spacing leaves m_conf untouched even though tone, time and count have already passed.
void CMarkerSetAllDlg::accept() {
  CMarkerSetAllDlgConf c = m_conf;
  int tone = 0, count = 0;
  if (!checkIntRange(m_edit[0], 21, 108, tone) || !checkDoubleRange(m_edit[1], 0.0, 1000000000.0, c.m_dFirstTime) ||
      !checkIntRange(m_edit[2], 1, 88, count) || !checkDoubleRange(m_edit[3], 0.001, 1000000000.0, c.m_dSpacing))
    return;
  c.m_nFirstTone = tone;
  c.m_nCount = count;
  m_conf = c;
  CBaseDialog::accept();
}

// ---- 474 -------------------------------------------------------------------

CInstrToneDefDlg::CInstrToneDefDlg(const CInstrDatabase* db, const CInstrToneDefDlgConf& conf, QWidget* parent)
    : CBaseDialog(parent), m_conf(conf) {
  setWindowTitle("Instrument: Töne definieren");
  setProperty("helpId", 474);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Die Töne des gewählten Wave-Instruments werden an den Markern aus dem Spektrum "
                           "definiert."));
  setCtrlColors(10000, kBlue, CLR_NONE);
  m_list = named(new QComboBox, 1000);
  // Without a database the list stays empty and the stored name is kept.
  if (db)
    for (const std::string& name : db->getNames()) m_list->addItem(spectrumdlg::qs(name));
  // An unknown name has to be replaced before the lookup below; findText would return -1 for it
  // and no entry would be selected.
  if (db && !db->exists(m_conf.m_strInstrument) && m_list->count() > 0) m_conf.m_strInstrument = str(m_list->itemText(0));
  m_list->setCurrentIndex(m_list->findText(spectrumdlg::qs(m_conf.m_strInstrument), Qt::MatchExactly | Qt::MatchCaseSensitive));
  v->addLayout(labelled("Instrument:", m_list));
  v->addWidget(buttonRow(this));
}

void CInstrToneDefDlg::accept() {
  // An index of -1 means nothing is selected, as with an empty list; the stored name then survives
  // instead of being overwritten by an empty text.
  if (m_list->currentIndex() >= 0) m_conf.m_strInstrument = str(m_list->currentText());
  CBaseDialog::accept();
}

// ---- 475 -------------------------------------------------------------------

double stereoFilterToShown(int kind, double value) {
  // A path of 0.05 becomes 5 and a phase of pi / 2 becomes 90; kind 2, like any other number,
  // passes unchanged.
  switch (kind) {
    case 0: return value * 100.0;
    case 1: return value * 180.0 / std::numbers::pi;
    default: return value;
  }
}

double stereoFilterFromShown(int kind, double value) {
  // The exact inverse of stereoFilterToShown, so 5 gives 0.05 and 90 gives pi / 2. changeKind uses
  // both, so a changed unit must be changed in both.
  switch (kind) {
    case 0: return value * 0.01;
    case 1: return value * std::numbers::pi / 180.0;
    default: return value;
  }
}

// Halves go away from zero: 0.0625 becomes 62.5, then 63, and returns 0.063; -0.0625 returns
// -0.063.
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// The intensities must stay four and in rising order: showEvent pairs them with its texts by index
// and searches them from the low end.
CStereoFilterDlg::CStereoFilterDlg(QWidget* parent)
    : CBaseDialog(parent), m_vIntensities{0.0, 0.1, 0.5, 1.0} {
  setWindowTitle("Stereofilter");
  setProperty("helpId", 475);
  auto* v = new QVBoxLayout(this);
  auto* kindBox = new QGroupBox("Filterung nach");
  auto* kb = new QHBoxLayout(kindBox);
  const char* kinds[3] = {"Weg", "Phase", "Intensität"};
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    kb->addWidget(m_kind[i] = named(new QRadioButton(QString::fromUtf8(kinds[i])), 1010 + i));
    group->addButton(m_kind[i]);
    // The signal is clicked, which setChecked does not raise; selecting the stored kind in
    // showEvent therefore does not convert the limits.
    connect(m_kind[i], &QRadioButton::clicked, this, [this, i] { changeKind(i); });
  }
  v->addWidget(kindBox);
  m_left = edit(1000);
  m_right = edit(1001);
  m_unit[0] = named(new QLabel, 1002);
  m_unit[1] = named(new QLabel, 1003);
  auto* form = new QFormLayout;
  auto pair = [](QWidget* a, QWidget* b) {
    auto* row = new QHBoxLayout;
    row->addWidget(a, 1);
    row->addWidget(b);
    return row;
  };
  form->addRow("Linke Grenze:", pair(m_left, m_unit[0]));
  form->addRow("Rechte Grenze:", pair(m_right, m_unit[1]));
  v->addLayout(form);
  m_list = named(new QComboBox, 1020);
  v->addLayout(labelled("Intensität des ausgeblendeten Teils:", m_list));
  v->addWidget(buttonRow(this));
}

void CStereoFilterDlg::showEvent(QShowEvent* e) {
  const char* entries[4] = {"0.0 (vollständig ausblenden)", "0.1 (schwach einblenden)", "0.5 (halb einblenden)",
                            "1.0 (vollständig einblenden)"};
  // Emptied first, since a second showing would otherwise add the four entries again.
  m_list->clear();
  for (int i = 0; i < 4; ++i) m_list->addItem(entries[i], m_vIntensities[static_cast<size_t>(i)]);
  // A value above every entry takes the last one.
  m_nIntensityIndex = 3;
  // Takes the first entry not below the stored intensity: 0.3 passes 0.0 and 0.1 and stops at
  // index 2, so OK then stores 0.5.
  for (int i = 0; i < 4; ++i)
    if (m_vIntensities[static_cast<size_t>(i)] >= m_dIntensity) {
      m_nIntensityIndex = i;
      break;
    }
  m_list->setCurrentIndex(m_nIntensityIndex);
  // m_nKind indexes the radio buttons here and the unit texts in showUnits, so it is brought into
  // 0..2 before either use.
  m_nKind = std::clamp(m_nKind, 0, 2);
  m_kind[m_nKind]->setChecked(true);
  // No conversion here: the members already hold centimetres, degrees or dB, not the filter's own
  // units.
  m_left->setText(shown(m_dLeft));
  m_right->setText(shown(m_dRight));
  showUnits();
  CBaseDialog::showEvent(e);
}

void CStereoFilterDlg::showUnits() {
  const char* units[3] = {"cm", "°", "dB"};
  for (QLabel* l : m_unit) l->setText(QString::fromUtf8(units[m_nKind]));
}

void CStereoFilterDlg::changeKind(int kind) {
  // A click on the button already chosen arrives here too; returning keeps the typed limits from
  // being rounded by a needless conversion.
  if (kind == m_nKind) return;
  const int old = m_nKind;
  m_nKind = kind;
  showUnits();
  double lo = 0, hi = 0;
  // If a limit cannot be read, both texts stay as typed, though kind and units have already
  // switched; accept checks the numbers again.
  if (!parseNumber(m_left->text(), lo) || !parseNumber(m_right->text(), hi)) return;
  // The limits keep their slider positions in the control pane.
  int p0 = 0, p1 = 0;
  // The limits go from the shown unit to the filter's own, then to slider positions on the old
  // kind's scale, and from there to the new kind's range. A typed 5 cm enters as 0.05. The
  // positions are whole numbers, so switching there and back need not restore the typed text.
  CSpektrumRegelungBase::StereoFilterRangeToPos(old, stereoFilterFromShown(old, lo), stereoFilterFromShown(old, hi),
                                                p0, p1);
  CSpektrumRegelungBase::StereoFilterPosToRange(kind, p0, p1, lo, hi);
  // lo and hi now hold the new kind's own unit, hence the conversion by kind and not by old.
  m_left->setText(spectrumdlg::qs(fmt::sprintf("%.3f", stereoFilterToShown(kind, lo))));
  m_right->setText(spectrumdlg::qs(fmt::sprintf("%.3f", stereoFilterToShown(kind, hi))));
}

void CStereoFilterDlg::accept() {
  double lo = 0, hi = 0;
  if (!checkNumber(m_left, lo) || !checkNumber(m_right, hi)) return;
  // Equal limits are accepted: 5 and 5 pass, 6 and 5 are refused. The members are written after
  // this test, so a refusal leaves the old limits; m_nKind is not read here because changeKind
  // keeps it current.
  if (lo > hi) {
    AfxMessageBox("Der Wert der linken Grenze muss kleiner/gleich dem der rechten Grenze sein.", MB_ICONERROR);
    m_left->setFocus();
    return;
  }
  m_dLeft = lo;
  m_dRight = hi;
  // With no entry selected the index is -1, which would read outside the vector on the next line;
  // it counts as the first entry.
  m_nIntensityIndex = std::max(0, m_list->currentIndex());
  m_dIntensity = m_vIntensities[static_cast<size_t>(m_nIntensityIndex)];
  CBaseDialog::accept();
}

// ---- 476 -------------------------------------------------------------------

CTempoDlg::CTempoDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Tempo");
  setProperty("helpId", 476);
  auto* v = new QVBoxLayout(this);
  // All three edits are made before the layout because they end up in different boxes; the index
  // fixes their meaning: 0 general, 1 Ctrl, 2 Shift.
  for (int i = 0; i < 3; ++i) m_edit[i] = edit(1000 + i);
  v->addLayout(labelled("Stretching-Faktor:", m_edit[0]));
  v->addWidget(text(10000, "(< 1 = schneller, > 1 = langsamer)"));
  setCtrlColors(10000, kBlue, CLR_NONE);
  auto* ctrl = new QGroupBox("Verringertes Stretchen (Strg-Taste):");
  auto* c = new QVBoxLayout(ctrl);
  c->addLayout(labelled("Zusätzlicher Stretching-Faktor:", m_edit[1]));
  v->addWidget(ctrl);
  auto* shift = new QGroupBox("Erhöhtes Stretchen (Umschalt-Taste):");
  auto* s = new QVBoxLayout(shift);
  s->addLayout(labelled("Zusätzlicher Stretching-Faktor:", m_edit[2]));
  v->addWidget(shift);
  v->addWidget(buttonRow(this));
}

void CTempoDlg::showEvent(QShowEvent* e) {
  m_edit[0]->setText(shown(m_dStretch));
  m_edit[1]->setText(shown(m_dCtrlStretch));
  m_edit[2]->setText(shown(m_dShiftStretch));
  CBaseDialog::showEvent(e);
}

void CTempoDlg::accept() {
  double x[3];
  // The Ctrl factor may not exceed 1 and the Shift factor may not fall below it, so neither can
  // work against its heading; 1 itself is allowed in both. The results wait in x until all three
  // have passed.
  if (!checkDoubleRange(m_edit[0], 0.001, 1000.0, x[0]) || !checkDoubleRange(m_edit[1], 0.001, 1.0, x[1]) ||
      !checkDoubleRange(m_edit[2], 1.0, 1000.0, x[2]))
    return;
  m_dStretch = x[0];
  m_dCtrlStretch = x[1];
  m_dShiftStretch = x[2];
  CBaseDialog::accept();
}

// ---- 477 -------------------------------------------------------------------

CEditProfilesDlg::CEditProfilesDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Bearbeitungsprofile");
  setProperty("helpId", 477);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Jedes Bearbeitungsprofil hat eigene Boxen in Frequenz- und Tonansicht."));
  v->addWidget(text(10001, "Das erste Profil zeigt den Ist-Zustand des Spektrums; sein Name steht fest."));
  auto* form = new QFormLayout;
  form->addRow("1. Profil (Ist):", named(new QLabel, 1000));
  // Edit i belongs to profile i + 2 and to m_strNames[i + 1]: the first edit has control number
  // 1001, is labelled as profile 2 and holds name 1.
  for (int i = 0; i < 5; ++i) {
    m_edit[i] = edit(1001 + i);
    form->addRow(QString("%1. Profil (Soll):").arg(i + 2), m_edit[i]);
  }
  v->addLayout(form);
  v->addWidget(text(10002, "Die übrigen Profile beschreiben Soll-Zustände."));
  v->addWidget(text(10003, "Jeder Name darf nur einmal vorkommen."));
  for (int id = 10000; id <= 10003; ++id) setCtrlColors(id, kBlue, CLR_NONE);
  v->addWidget(buttonRow(this));
}

void CEditProfilesDlg::showEvent(QShowEvent* e) {
  // The label has no member and is found by the object name made from its number. The number must
  // match the one in the constructor, or findChild returns null.
  findChild<QLabel*>(ctlName(1000))->setText(spectrumdlg::qs(appConstants.firstProfileName));
  for (int i = 0; i < 5; ++i) m_edit[i]->setText(spectrumdlg::qs(m_strNames[static_cast<size_t>(i + 1)]));
  CBaseDialog::showEvent(e);
}

void CEditProfilesDlg::accept() {
  // Starting from a copy keeps name 0, which has no edit, so that the search for duplicates covers
  // the first profile as well.
  std::array<std::string, 6> names = m_strNames;
  for (int i = 0; i < 5; ++i) names[static_cast<size_t>(i + 1)] = str(m_edit[i]->text());
  for (int i = 1; i < 6; ++i)
    if (names[static_cast<size_t>(i)].empty()) {
      AfxMessageBox("Bitte geben Sie für jedes Profil einen Namen an.", MB_ICONERROR);
      m_edit[i - 1]->setFocus();
      return;
    }
  // Compares each pair once. Because j is greater than i, it is at least 1 and j - 1 is a valid
  // edit: if names 0 and 2 are equal, the focus goes to m_edit[1], the changeable one of the two.
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j)
      if (names[i] == names[j]) {
        AfxMessageBox(fmt::sprintf("Fehler: Der Name '%s' wurde für zwei Profile verwendet. Bitte ändern.", names[i]),
                      MB_ICONERROR);
        m_edit[j - 1]->setFocus();
        return;
      }
  // Reached after both tests, so a refused entry leaves the old names in place.
  m_strNames = names;
  CBaseDialog::accept();
}

// ---- 462 -------------------------------------------------------------------

CWavePoolCreateDlg::CWavePoolCreateDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Erzeugen Wave-Pool");
  setProperty("helpId", 462);
  auto* v = new QVBoxLayout(this);
  v->addLayout(labelled("Profil:", m_list = named(new QComboBox, 1000)));
  auto* box = new QGroupBox("Wende an:");
  auto* b = new QVBoxLayout(box);
  const char* texts[4] = {"Boxen aus Frequenzansicht", "Boxen aus Tonansicht", "Soll-Wave-Verlauf der Töne",
                          "Stereofilter (-> Mono-Pool)"};
  for (int i = 0; i < 4; ++i) b->addWidget(m_check[i] = named(new QCheckBox(texts[i]), 1010 + i));
  v->addWidget(box);
  v->addWidget(buttonRow(this));
  // Runs for changes made by code as well as by the user, which is why showEvent blocks the list's
  // signals. Disabling the box leaves its tick as it was.
  connect(m_list, &QComboBox::currentIndexChanged, this, [this](int i) {
    m_nProfile = i;
    m_check[2]->setEnabled(m_nProfile != 0);
  });
}

void CWavePoolCreateDlg::showEvent(QShowEvent* e) {
  // Decided here and not in the constructor, because m_bRange is set after construction.
  if (m_bRange) setWindowTitle("Erzeugen Wave-Pool (Bereich)");
  const int profile = m_nProfile;
  // Clearing and refilling moves the current index, and the handler would copy those passing
  // values into m_nProfile.
  m_list->blockSignals(true);
  m_list->clear();
  for (const auto& n : m_vProfileNames) m_list->addItem(spectrumdlg::qs(n));
  m_list->setCurrentIndex(profile);
  m_list->blockSignals(false);
  m_check[0]->setChecked(m_bFreqBoxes);
  m_check[1]->setChecked(m_bToneBoxes);
  m_check[2]->setChecked(m_bTargetWaveLines);
  m_check[3]->setChecked(m_bApplyStereoFilter);
  // The handler was blocked while the profile was selected, so the box has to be matched to the
  // profile here.
  m_check[2]->setEnabled(m_nProfile != 0);
  m_check[3]->setEnabled(m_bStereoFilterAvailable);
  CBaseDialog::showEvent(e);
}

void CWavePoolCreateDlg::accept() {
  // An empty selection (-1) is reported as profile 0. The ticks below are read whether or not
  // their box is enabled.
  m_nProfile = std::max(0, m_list->currentIndex());
  m_bFreqBoxes = m_check[0]->isChecked();
  m_bToneBoxes = m_check[1]->isChecked();
  m_bTargetWaveLines = m_check[2]->isChecked();
  m_bApplyStereoFilter = m_check[3]->isChecked();
  CBaseDialog::accept();
}

// ---- 463 -------------------------------------------------------------------

CWavePoolCreateToneDlg::CWavePoolCreateToneDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Erzeugen Wave-Pool");
  setProperty("helpId", 463);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Es wird ein Wave-Pool mit dem Klang aller erkannten Töne erzeugt, deren (Wave-)Sound "
                           "momentan aktiv ist (siehe Dialog 'Spektrum / Stimmen' und Unterdialoge)."));
  setCtrlColors(10000, kBlue, CLR_NONE);
  v->addLayout(labelled("Profil:", m_list = named(new QComboBox, 1000)));
  v->addWidget(m_marked = named(new QCheckBox("Nur markierte Töne berücksichtigen"), 1001));
  v->addWidget(buttonRow(this));
}

void CWavePoolCreateToneDlg::showEvent(QShowEvent* e) {
  if (m_bRange) setWindowTitle("Erzeugen Wave-Pool (Bereich)");
  // No handler is connected to this list, so refilling it cannot disturb m_nProfile and needs no
  // blocked signals.
  m_list->clear();
  for (const auto& n : m_vProfileNames) m_list->addItem(spectrumdlg::qs(n));
  m_list->setCurrentIndex(m_nProfile);
  m_marked->setChecked(m_bMarkedOnly);
  CBaseDialog::showEvent(e);
}

void CWavePoolCreateToneDlg::accept() {
  // The index is the position in m_vProfileNames, since the list was filled in that order; -1
  // becomes 0.
  m_nProfile = std::max(0, m_list->currentIndex());
  m_bMarkedOnly = m_marked->isChecked();
  CBaseDialog::accept();
}
