/*
 * Builds three export settings dialogs and moves values between their controls and a public
 * record, m_conf. A caller sets the inputs and m_conf after construction; the first showEvent
 * adapts the record to the project and fills the controls. In the MIDI and score dialogs, toggled
 * handlers write mode choices into m_conf while the dialog is open, because the enable rules read
 * them there. accept checks the fields on a copy and replaces m_conf only when they pass. Since
 * m_conf can change before that, a caller has to look at the dialog's result before keeping it.
 */
#include "dialogs/export/ExportDialogs.h"

#include "app/FrameHelpers.h"
#include "app/OptionDialogs.h"
#include "app/QntToMusicConsole.h"
#include "platform/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// Names the widget after its control number, so that findChild can reach it later, and returns the
// same pointer so that creation and naming fit in one expression.
template <typename W>
W* named(W* w, int id) {
  w->setObjectName(ctlName(id));
  return w;
}

QRadioButton* radio(int id, const char* text) { return named(new QRadioButton(QString::fromUtf8(text)), id); }
QLineEdit* edit(int id) { return named(new QLineEdit, id); }

// The explanatory statics in the dialogs' text colour RGB(32, 64, 192).
QLabel* note(int id, const char* text) {
  auto* l = named(new QLabel(QString::fromUtf8(text)), id);
  l->setWordWrap(true);
  l->setStyleSheet("color: #2040C0");
  return l;
}

// A short note beside a field: one line that the layout never squeezes.
QLabel* lineNote(int id, const char* text) {
  QLabel* l = note(id, text);
  l->setWordWrap(false);
  return l;
}

// Packs several widgets into one, so that a single grid cell can hold a field with its captions.
// They become children of this container, not of the group box around it; the stretch at the end
// pushes them to the left.
QWidget* row(std::initializer_list<QWidget*> widgets) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  for (QWidget* x : widgets) h->addWidget(x);
  h->addStretch(1);
  return w;
}

QLabel* label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

QString number(double v) { return QString::number(v, 'g', 12); }

QGroupBox* group(const char* title, QLayout* layout) {
  auto* g = new QGroupBox(QString::fromUtf8(title));
  g->setLayout(layout);
  return g;
}

// Qt by itself makes radio buttons exclusive among those sharing a parent, which does not match
// the choices here: m_fixedBars sits inside a row while m_oneSystem does not, and m_with shares a
// group box with the tempo and note choices. An explicit group per choice makes exclusivity
// independent of the layout.
void exclusive(QObject* parent, std::initializer_list<QRadioButton*> radios) {
  auto* g = new QButtonGroup(parent);
  for (QRadioButton* r : radios) g->addButton(r);
}

}  // namespace

// ---- Midi-Export --------------------------------------------------------------

CMidiExportDlg::CMidiExportDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Midi-Export");
  setProperty("helpId", 175);
  m_smf0 = radio(1000, "SMF-0");
  m_smf1 = radio(1001, "SMF-1");
  m_resolution = named(new QComboBox, 1002);
  m_tuneNone = radio(1003, "ohne");
  m_tuneSpectrum = radio(1004, "aus Spektrum");
  m_voices[0] = radio(1010, "alle");
  m_voices[1] = radio(1011, "nur sichtbare");
  m_voices[2] = radio(1012, "nur [Standardstimme]");
  m_without = radio(1020, "Export OHNE Taktinformation");
  m_with = radio(1021, "Export MIT Taktinformation");
  m_tempo = edit(1100);
  m_stretch = edit(1101);
  m_uniform = radio(1200, "gleichförmig");
  m_dynamic = radio(1201, "dynamisch wie Original");
  m_uniformTempo = edit(1202);
  m_determine = named(new QPushButton("Ermitteln (Durchschnitt)"), 1203);
  m_dynStretch = edit(1204);
  m_original = radio(1205, "ohne (originale Midi-Noten)");
  m_quantized = radio(1206, "quantisiert (wie Notenbild)");
  exclusive(this, {m_smf0, m_smf1});
  exclusive(this, {m_tuneNone, m_tuneSpectrum});
  exclusive(this, {m_voices[0], m_voices[1], m_voices[2]});
  exclusive(this, {m_without, m_with});
  exclusive(this, {m_uniform, m_dynamic});
  exclusive(this, {m_original, m_quantized});

  auto* format = new QGridLayout;
  format->addWidget(m_smf0, 0, 0);
  format->addWidget(note(10000, "alle Stimmen in einem Track (inkl. Tempoangaben)"), 0, 1);
  format->addWidget(m_smf1, 1, 0);
  format->addWidget(note(10001, "jede Stimme in separatem Track; zusätzlicher Tempo-Track am Anfang"), 1, 1);
  format->addWidget(row({label("Auflösung:"), m_resolution, label("Ticks / Viertel")}), 2, 0, 1, 2);
  format->addWidget(row({label("Stimmung:"), m_tuneNone, m_tuneSpectrum}), 3, 0, 1, 2);
  auto* voices = new QHBoxLayout;
  for (QRadioButton* r : m_voices) voices->addWidget(r);
  auto* without = new QGridLayout;
  without->addWidget(m_without, 0, 0, 1, 2);
  without->addWidget(row({label("Tempo:"), m_tempo, label("Viertel / Minute")}), 1, 0, 1, 2);
  without->addWidget(row({label("Stretching-Faktor:"), m_stretch}), 2, 0);
  without->addWidget(lineNote(10002, "< 1 = schneller, > 1 = langsamer"), 2, 1);
  auto* with = new QGridLayout;
  with->addWidget(m_with, 0, 0, 1, 2);
  with->addWidget(note(10003, "Tempo:"), 1, 0);
  with->addWidget(m_uniform, 2, 0);
  with->addWidget(row({label("Tempo:"), m_uniformTempo, label("Viertel / Minute"), m_determine}), 2, 1);
  with->addWidget(m_dynamic, 3, 0);
  with->addWidget(row({label("Stretching-Faktor:"), m_dynStretch, lineNote(10004, "< 1 = schneller, > 1 = langsamer")}), 3, 1);
  with->addWidget(note(10005, "Noten:"), 4, 0);
  with->addWidget(m_original, 5, 0, 1, 2);
  with->addWidget(m_quantized, 6, 0, 1, 2);
  with->addWidget(note(10006, "Die Taktinformation stammt aus den Taktstrichen des Projekts."), 7, 0, 1, 2);
  auto* v = new QVBoxLayout(this);
  v->addWidget(group("Dateiformat", format));
  v->addWidget(group("Stimmen", voices));
  v->addWidget(group("Zeitbasis", without));
  v->addWidget(group("", with));
  v->addWidget(note(10007, "Stimmen mit \"spiele Wave-Verlauf\" werden mit Lautstärke- und "
                           "Tonhöhenverlauf exportiert."));
  v->addWidget(note(10008, "Die Einstellungen werden für den nächsten Export gespeichert."));
  // Restoring the defaults repeats the steps of the first show on a fresh record. The list is
  // refilled before showValues, because an index can only be selected once its entry exists, and
  // adjustOnOpening runs again because the fresh record knows nothing of the project.
  v->addWidget(dialogButtonBox(this, 3000, [this] {
    m_conf = CMidiExportDlgConf();
    fillResolutions();
    adjustOnOpening();
    showValues();
    applyEnableRules();
  }));
  // A change of choice emits toggled twice, from the button going off and from the one coming on.
  // Ignoring the first runs the rules once per change.
  for (QRadioButton* r : {m_without, m_with})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      m_conf.m_nBarInfo = m_with->isChecked() ? 1 : 0;
      applyEnableRules();
    });
  for (QRadioButton* r : {m_uniform, m_dynamic})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      m_conf.m_nTempoMode = m_dynamic->isChecked() ? 1 : 0;
      applyEnableRules();
    });
  // readValues comes first because showValues rewrites the fields, and edits typed elsewhere would
  // otherwise be lost. With 150 typed and 97 determined, 150 is read, replaced by 97 and shown. A
  // field out of range ends the click with the record unchanged.
  connect(m_determine, &QPushButton::clicked, this, [this] {
    if (!readValues()) return;
    m_conf.m_nUniformTempo = m_nDeterminedTempo;
    showValues();
  });
}

// A uniform tempo of 0 asks for the determined tempo and is replaced before display; left in the
// field, it would fail the 10 to 720 check. Bar information falls back to 0 without bar lines,
// since m_with is then disabled.
void CMidiExportDlg::adjustOnOpening() {
  if (m_conf.m_nUniformTempo == 0) m_conf.m_nUniformTempo = m_nDeterminedTempo;
  if (m_conf.m_nBarInfo == 1 && !m_bHasBarLines) m_conf.m_nBarInfo = 0;
}

// The inputs are set after construction, so the constructor cannot fill the controls. The m_opened
// flag limits the filling to the first show: hiding and showing the dialog again keeps what the
// user entered.
void CMidiExportDlg::showEvent(QShowEvent* e) {
  if (!std::exchange(m_opened, true)) {
    fillResolutions();
    adjustOnOpening();
    showValues();
    // Called explicitly because setChecked on a button already in the wanted state emits no
    // toggled signal, so the handlers alone would not bring the fields into line.
    applyEnableRules();
  }
  CBaseDialog::showEvent(e);
}

// Clearing drops the selection, and the first entry added to the empty box becomes current, so
// showValues has to follow to select the record's own index.
void CMidiExportDlg::fillResolutions() {
  m_resolution->clear();
  for (int r : m_conf.m_vResolutions) m_resolution->addItem(QString::number(r));
}

// Works from m_conf and not from the buttons, so the mode fields must be up to date before the
// call. With m_nBarInfo 1 and m_nTempoMode 1, only m_dynStretch is enabled among the tempo and
// stretch fields. m_without is not touched, which leaves a choice for projects without bar lines.
void CMidiExportDlg::applyEnableRules() {
  const bool with = m_conf.m_nBarInfo == 1;
  m_tempo->setEnabled(!with);
  m_stretch->setEnabled(!with);
  for (QWidget* w : {static_cast<QWidget*>(m_uniform), static_cast<QWidget*>(m_dynamic),
                     static_cast<QWidget*>(m_original), static_cast<QWidget*>(m_quantized)})
    w->setEnabled(with);
  m_uniformTempo->setEnabled(with && m_conf.m_nTempoMode == 0);
  m_determine->setEnabled(with && m_conf.m_nTempoMode == 0);
  m_dynStretch->setEnabled(with && m_conf.m_nTempoMode == 1);
  m_with->setEnabled(m_bHasBarLines);
}

void CMidiExportDlg::showValues() {
  const CMidiExportDlgConf c = m_conf;  // the radios write into m_conf
  (c.m_nFileFormat == 0 ? m_smf0 : m_smf1)->setChecked(true);
  m_resolution->setCurrentIndex(c.m_nResolutionIndex);
  (c.m_nTuning == 1 ? m_tuneSpectrum : m_tuneNone)->setChecked(true);
  // A stored value outside 0 to 2 would index past the three buttons; 5, for instance, selects the
  // last one.
  m_voices[std::clamp(c.m_nVoices, 0, 2)]->setChecked(true);
  (c.m_nBarInfo == 1 ? m_with : m_without)->setChecked(true);
  m_tempo->setText(QString::number(c.m_nTempo));
  m_stretch->setText(number(c.m_dStretch));
  (c.m_nTempoMode == 1 ? m_dynamic : m_uniform)->setChecked(true);
  m_uniformTempo->setText(QString::number(c.m_nUniformTempo));
  m_dynStretch->setText(number(c.m_dDynStretch));
  (c.m_nQuantize == 1 ? m_quantized : m_original)->setChecked(true);
  m_conf = c;
}

// Takes over all fields or none. The checks stop at the first failure and leave m_conf as it was;
// disabled fields are checked as well. The copy starts from m_conf so that values without a
// control, such as m_vResolutions, survive.
bool CMidiExportDlg::readValues() {
  CMidiExportDlgConf c = m_conf;
  if (!checkIntRange(m_tempo, 10, 720, c.m_nTempo) ||
      !checkDoubleRange(m_stretch, 0.01, 100.0, c.m_dStretch) ||
      !checkIntRange(m_uniformTempo, 10, 720, c.m_nUniformTempo) ||
      !checkDoubleRange(m_dynStretch, 0.01, 100.0, c.m_dDynStretch))
    return false;
  c.m_nFileFormat = m_smf0->isChecked() ? 0 : 1;
  // An empty selection reports -1, which must not be stored as a list index.
  c.m_nResolutionIndex = std::max(0, m_resolution->currentIndex());
  c.m_nTuning = m_tuneSpectrum->isChecked() ? 1 : 0;
  for (int i = 0; i < 3; ++i)
    if (m_voices[i]->isChecked()) c.m_nVoices = i;
  c.m_nBarInfo = m_with->isChecked() ? 1 : 0;
  c.m_nTempoMode = m_dynamic->isChecked() ? 1 : 0;
  c.m_nQuantize = m_quantized->isChecked() ? 1 : 0;
  m_conf = c;
  return true;
}

// Returning without the base call keeps the dialog open for a correction. With bar lines and a
// determined tempo of 97, a field showing 97 is stored as 0 and one showing 100 as 100.
void CMidiExportDlg::accept() {
  if (!readValues()) return;
  // 0 lets the next export start from the tempo then determined.
  if (m_bHasBarLines && m_conf.m_nUniformTempo == m_nDeterminedTempo) m_conf.m_nUniformTempo = 0;
  CBaseDialog::accept();
}

// ---- Export Akkordsymbole -----------------------------------------------------

CChordSymbolExportDlg::CChordSymbolExportDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Export Akkordsymbole");
  setProperty("helpId", 177);
  m_anchor = named(new QComboBox, 1000);
  m_vertPos = edit(1001);
  m_extraDist = edit(1002);
  m_size = edit(1010);
  m_suffix = edit(1011);
  m_sansSerif = named(new QCheckBox("ohne Serifen"), 1012);
  m_skip = named(new QCheckBox("kein Symbol notieren, wenn Vorgängersymbol gleich"), 1020);
  m_transposable = named(new QCheckBox("Akkorde in quintor transponierbar machen"), 1030);
  auto* grid = new QGridLayout;
  grid->addWidget(label("Akkorde verankern an Stimme:"), 0, 0);
  grid->addWidget(m_anchor, 0, 1);
  grid->addWidget(note(10000, "Empfohlen: Verankerung an Begleitungsstimme"), 1, 1);
  grid->addWidget(label("Vertikale Lage:"), 2, 0);
  grid->addWidget(row({m_vertPos, note(10001, "Linienabstände über Mittellinie")}), 2, 1);
  grid->addWidget(label("Zusätzlicher Abstand Notenzeile darüber:"), 3, 0);
  grid->addWidget(row({m_extraDist, note(10002, "Linienabstände")}), 3, 1);
  grid->addWidget(label("Größe:"), 4, 0);
  grid->addWidget(row({m_size, label("Punkt")}), 4, 1);
  grid->addWidget(label("Suffixgröße:"), 5, 0);
  grid->addWidget(row({m_suffix, label("%")}), 5, 1);
  grid->addWidget(m_sansSerif, 6, 0, 1, 2);
  grid->addWidget(m_skip, 7, 0, 1, 2);
  grid->addWidget(m_transposable, 8, 0, 1, 2);
  grid->addWidget(note(10003, "Transponierbare Akkordsymbole folgen in quintor einer Transposition "
                              "der Noten."), 9, 0, 1, 2);
  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  // The fresh record's anchor need not be one of the project's voices, so it is validated before
  // display. The voice list does not come from the record and needs no refill.
  v->addWidget(dialogButtonBox(this, 3000, [this] {
    m_conf = CChordSymbolExportDlgConf();
    m_conf.validateId(m_vVoiceIds);
    showValues();
  }));
}

// Entry i of the box stands for m_vVoiceIds[i], so names and ids must have the same order and
// length. The anchor is validated first so that showValues can find it in the list.
void CChordSymbolExportDlg::showEvent(QShowEvent* e) {
  if (!std::exchange(m_opened, true)) {
    m_conf.validateId(m_vVoiceIds);
    m_anchor->clear();
    for (const std::string& n : m_vVoiceNames) m_anchor->addItem(QString::fromStdString(n));
    showValues();
  }
  CBaseDialog::showEvent(e);
}

// The record holds a voice id and the box a position: with ids 1, 2, 5 and anchor 5, entry 2 is
// selected. An id that is not listed gives -1, which clears the selection, and accept then keeps
// the stored id.
void CChordSymbolExportDlg::showValues() {
  const auto it = std::find(m_vVoiceIds.begin(), m_vVoiceIds.end(), m_conf.m_nAnchorVoiceId);
  m_anchor->setCurrentIndex(it == m_vVoiceIds.end() ? -1 : static_cast<int>(it - m_vVoiceIds.begin()));
  m_vertPos->setText(number(m_conf.m_dVertPos));
  m_extraDist->setText(QString::number(m_conf.m_nExtraDist));
  m_size->setText(QString::number(m_conf.m_nFontSize));
  m_suffix->setText(QString::number(m_conf.m_nSuffixSize));
  m_sansSerif->setChecked(m_conf.m_bSansSerif != 0);
  m_skip->setChecked(m_conf.m_bSkipRepeated != 0);
  m_transposable->setChecked(m_conf.m_bTransposable != 0);
}

void CChordSymbolExportDlg::accept() {
  CChordSymbolExportDlgConf c = m_conf;
  bool ok = false;
  c.m_dVertPos = m_vertPos->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(c.m_dVertPos)) {
    AfxMessageBox("Geben Sie bitte eine Zahl ein.", MB_ICONWARNING);
    m_vertPos->setFocus();
    return;
  }
  if (!checkIntRange(m_extraDist, 0, 100, c.m_nExtraDist) ||
      !checkIntRange(m_size, 6, 30, c.m_nFontSize) || !checkIntRange(m_suffix, 30, 100, c.m_nSuffixSize))
    return;
  const int i = m_anchor->currentIndex();
  if (i >= 0 && i < static_cast<int>(m_vVoiceIds.size())) c.m_nAnchorVoiceId = m_vVoiceIds[static_cast<size_t>(i)];
  c.m_bSansSerif = m_sansSerif->isChecked() ? 1 : 0;
  c.m_bSkipRepeated = m_skip->isChecked() ? 1 : 0;
  c.m_bTransposable = m_transposable->isChecked() ? 1 : 0;
  m_conf = c;
  CBaseDialog::accept();
}

// ---- Notenexport --------------------------------------------------------------

CNoteExportDlg::CNoteExportDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Notenexport");
  setProperty("helpId", 176);
  m_qntxml = radio(1000, "QntXML");
  m_musicxml = radio(1001, "MusicXML");
  m_configure = named(new QPushButton("Konfigurieren"), 1002);
  m_voices[0] = radio(1010, "alle");
  m_voices[1] = radio(1011, "nur sichtbare");
  m_voices[2] = radio(1012, "nur [Standardstimme]");
  m_oneSystem = radio(1020, "nur 1 System");
  // The button has no caption of its own; the edit field and the label beside it in the same row
  // complete it.
  m_fixedBars = radio(1021, "");
  m_barsPerSystem = edit(1022);
  m_margin = named(new QCheckBox("Randausgleich"), 1023);
  m_uniform = radio(1030, "gleichförmig");
  m_dynamic = radio(1031, "dynamisch wie Original");
  m_tempo = edit(1032);
  m_determine = named(new QPushButton("Ermitteln (Durchschnitt)"), 1033);
  m_chords = named(new QCheckBox("Akkordsymbole exportieren"), 1040);
  m_details = named(new QPushButton("Details..."), 1041);
  exclusive(this, {m_qntxml, m_musicxml});
  exclusive(this, {m_voices[0], m_voices[1], m_voices[2]});
  exclusive(this, {m_oneSystem, m_fixedBars});
  exclusive(this, {m_uniform, m_dynamic});

  auto* format = new QGridLayout;
  format->addWidget(m_qntxml, 0, 0);
  format->addWidget(note(10000, "Austausch mit Programmen von quintor-software"), 0, 1);
  format->addWidget(m_musicxml, 1, 0);
  format->addWidget(note(10001, "Austausch mit Programmen anderer Hersteller"), 1, 1);
  format->addWidget(row({note(10002, "Umwandlung durch das Python-Skript QntToMusic"), m_configure}), 2, 1);
  auto* voices = new QHBoxLayout;
  for (QRadioButton* r : m_voices) voices->addWidget(r);
  auto* chords = new QHBoxLayout;
  chords->addWidget(m_chords);
  chords->addWidget(m_details);
  chords->addStretch(1);
  auto* layout = new QGridLayout;
  layout->addWidget(m_oneSystem, 0, 0, 1, 2);
  layout->addWidget(row({m_fixedBars, m_barsPerSystem, label("Takte je System")}), 1, 0, 1, 2);
  layout->addWidget(m_margin, 2, 0, 1, 2);
  layout->addWidget(note(10003, "Randausgleich: jedes System außer dem letzten wird auf die volle "
                                "Breite gedehnt."), 3, 0, 1, 2);
  auto* tempo = new QGridLayout;
  tempo->addWidget(m_uniform, 0, 0);
  tempo->addWidget(row({m_tempo, label("Viertel / Minute"), m_determine}), 0, 1);
  tempo->addWidget(m_dynamic, 1, 0, 1, 2);
  tempo->addWidget(note(10004, "Die Taktinformation stammt aus den Taktstrichen des Projekts."), 2, 0, 1, 2);
  auto* v = new QVBoxLayout(this);
  v->addWidget(group("Dateiformat", format));
  v->addWidget(group("Stimmen", voices));
  v->addWidget(group("Akkordsymbole", chords));
  v->addWidget(group("Systeme", layout));
  v->addWidget(group("Tempo", tempo));
  v->addWidget(note(10005, "Führende leere Takte werden nicht exportiert."));
  v->addWidget(note(10006, "Die Einstellungen werden für den nächsten Export gespeichert."));
  v->addWidget(dialogButtonBox(this, 3000, [this] {
    m_conf = CNoteExportDlgConf();
    if (m_conf.m_nTempo == 0) m_conf.m_nTempo = m_nDeterminedTempo;
    showValues();
    applyEnableRules();
  }));
  // The six buttons share a handler that rereads all three choices, whichever button was switched.
  // While showValues sets them one by one, it therefore stores half-updated states, which
  // showValues undoes at its end.
  for (QRadioButton* r : {m_qntxml, m_musicxml, m_oneSystem, m_fixedBars, m_uniform, m_dynamic})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      m_conf.m_nFormat = m_musicxml->isChecked() ? 1 : 0;
      m_conf.m_nSystemBreak = m_fixedBars->isChecked() ? 1 : 0;
      m_conf.m_nTempoMode = m_dynamic->isChecked() ? 1 : 0;
      applyEnableRules();
    });
  connect(m_chords, &QCheckBox::toggled, this, [this](bool on) {
    m_conf.m_bChordSymbols = on ? 1 : 0;
    applyEnableRules();
  });
  connect(m_determine, &QPushButton::clicked, this, [this] {
    if (!readValues()) return;
    m_conf.m_nTempo = m_nDeterminedTempo;
    showValues();
  });
  connect(m_details, &QPushButton::clicked, this, &CNoteExportDlg::openDetails);
  connect(m_configure, &QPushButton::clicked, this, [this] {
    // A point 10 pixels to the right of the button's left edge and 10 below its bottom, in screen
    // coordinates.
    const QPoint p = m_configure->mapToGlobal(QPoint(10, m_configure->height() + 10));
    std::string error;
    if (!configureQntToMusic(p.x(), p.y(), error)) AfxMessageBox(error, MB_ICONERROR);
  });
}

void CNoteExportDlg::showEvent(QShowEvent* e) {
  if (!std::exchange(m_opened, true)) {
    if (m_conf.m_nTempo == 0) m_conf.m_nTempo = m_nDeterminedTempo;
    showValues();
    applyEnableRules();
  }
  CBaseDialog::showEvent(e);
}

// The details are edited on a copy of the nested record and taken over only on acceptance, so
// cancelling changes nothing. readValues keeps them later because its own copy starts from m_conf.
void CNoteExportDlg::openDetails() {
  CChordSymbolExportDlg d(this);
  d.m_vVoiceIds = m_vVoiceIds;
  d.m_vVoiceNames = m_vVoiceNames;
  d.m_conf = m_conf.m_chordSymbols;
  if (d.exec() == QDialog::Accepted) m_conf.m_chordSymbols = d.m_conf;
}

// Without chords both chord controls are disabled, but m_bChordSymbols keeps its value, so the
// preference survives a project that has none.
void CNoteExportDlg::applyEnableRules() {
  m_configure->setEnabled(m_conf.m_nFormat == 1);
  m_barsPerSystem->setEnabled(m_conf.m_nSystemBreak == 1);
  m_margin->setEnabled(m_conf.m_nSystemBreak == 1);
  m_tempo->setEnabled(m_conf.m_nTempoMode == 0);
  m_determine->setEnabled(m_conf.m_nTempoMode == 0);
  m_chords->setEnabled(m_bHasChords);
  m_details->setEnabled(m_bHasChords && m_conf.m_bChordSymbols);
}

void CNoteExportDlg::showValues() {
  // Take a record with m_nSystemBreak 1 and m_nTempoMode 1 on first show: checking the format
  // button runs the shared handler while m_fixedBars and m_dynamic are still off, and it writes 0
  // to both fields. Reading on from c still checks the right buttons, and the last line restores
  // both values to 1.
  const CNoteExportDlgConf c = m_conf;
  (c.m_nFormat == 1 ? m_musicxml : m_qntxml)->setChecked(true);
  m_voices[std::clamp(c.m_nVoices, 0, 2)]->setChecked(true);
  m_chords->setChecked(c.m_bChordSymbols != 0);
  (c.m_nSystemBreak == 1 ? m_fixedBars : m_oneSystem)->setChecked(true);
  m_barsPerSystem->setText(QString::number(c.m_nBarsPerSystem));
  m_margin->setChecked(c.m_bMarginAdjust != 0);
  (c.m_nTempoMode == 1 ? m_dynamic : m_uniform)->setChecked(true);
  m_tempo->setText(QString::number(c.m_nTempo));
  m_conf = c;
}

bool CNoteExportDlg::readValues() {
  CNoteExportDlgConf c = m_conf;
  if (!checkIntRange(m_barsPerSystem, 1, 100, c.m_nBarsPerSystem) ||
      !checkIntRange(m_tempo, 10, 720, c.m_nTempo))
    return false;
  c.m_nFormat = m_musicxml->isChecked() ? 1 : 0;
  for (int i = 0; i < 3; ++i)
    if (m_voices[i]->isChecked()) c.m_nVoices = i;
  c.m_bChordSymbols = m_chords->isChecked() ? 1 : 0;
  c.m_nSystemBreak = m_fixedBars->isChecked() ? 1 : 0;
  c.m_bMarginAdjust = m_margin->isChecked() ? 1 : 0;
  c.m_nTempoMode = m_dynamic->isChecked() ? 1 : 0;
  m_conf = c;
  return true;
}

// A tempo equal to the determined one is stored as 0, so that the next opening fills in the tempo
// determined then: with 88 determined, 88 becomes 0 and 90 stays 90.
void CNoteExportDlg::accept() {
  if (!readValues()) return;
  if (m_conf.m_nTempo == m_nDeterminedTempo) m_conf.m_nTempo = 0;
  CBaseDialog::accept();
}
