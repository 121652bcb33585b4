/*
 * Builds the dialog's controls, moves three records into them and takes the edited values back.
 * showEvent calls showValues, which fills the controls from m_notation, m_chordView and
 * m_staffConf; accept checks the controls against copies and stores these only when every check
 * has passed. The two ways of editing are mixed: text fields, lists and most check boxes are read
 * only in accept, while the row count, the ledger and arrow switches, the colours and the three
 * intensities go into the records at once. The records can therefore have changed before OK is
 * pressed. List positions are derived from the stored values, and accept uses the exact inverse of
 * the formulas in showValues.
 */
#include "dialogs/spectrum/NotationDlg.h"

#include "app/OptionDialogs.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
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

// A COLORREF holds red in its lowest byte, so this is red 0x20, green 0x40, blue 0xC0: a blue, not
// an orange.
constexpr COLORREF kNotationExplain = 0xC04020;
constexpr int kDenominators = 6;  // 1 .. 32

// Only the %1 is replaced: a lone percent sign with no digit after it is no place marker for arg()
// and stays in the text.
QString percent(int v) { return QString("%1 %").arg(v); }

// Wide enough for "100 %" from the start, so the layout leaves it room.
QLabel* percentLabel(int id) {
  auto* l = named(new QLabel, id);
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance("100 %") + 4);
  return l;
}

// The range also guards the records: setValue pulls a value outside 0 to 100 to the nearer end,
// and showValues reads the slider back to get the corrected number.
QSlider* percentSlider(int id) {
  auto* s = named(new QSlider(Qt::Horizontal), id);
  s->setRange(0, 100);
  return s;
}

// The frame shows its colour as its window background. Without autoFillBackground the palette set
// by fill() would have no visible effect.
QWidget* swatch(int id) {
  auto* f = named(new QFrame, id);
  f->setFrameShape(QFrame::Box);
  f->setMinimumSize(24, 16);
  f->setAutoFillBackground(true);
  return f;
}

// The records keep colours as int in COLORREF byte order, so the parts are taken out with the
// GetXValue macros; handing the number straight to QColor would swap red and blue. Only the Window
// role is replaced, the rest of the widget's palette stays.
void fill(QWidget* w, int colour) {
  QPalette p = w->palette();
  const auto c = static_cast<COLORREF>(colour);
  p.setColor(QPalette::Window, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  w->setPalette(p);
  w->update();
}

// An explanation broken where given: wrapped labels nested this deep get
// less height than their lines need.
QLabel* note(int id, const QString& t) {
  QLabel* l = text(id, t);
  l->setWordWrap(false);
  return l;
}

// The stretch at the end takes up the spare width, so the widgets stay together at the left
// instead of being spread over the row.
QHBoxLayout* row(std::initializer_list<QWidget*> ws) {
  auto* h = new QHBoxLayout;
  for (QWidget* w : ws) h->addWidget(w);
  h->addStretch(1);
  return h;
}

// Radio buttons with the same parent widget exclude each other by default. The chord box holds two
// independent pairs, naming and spelling, so each pair needs its own group; otherwise choosing a
// spelling would clear the naming.
QButtonGroup* group(QObject* parent, std::initializer_list<QAbstractButton*> bs) {
  auto* g = new QButtonGroup(parent);
  for (QAbstractButton* b : bs) g->addButton(b);
  return g;
}

}  // namespace

// Builds the controls and connects them, but fills in no values: the opener sets the records after
// construction, so loading waits for showEvent. The numbers given to the controls are how
// enableStaffRows, enableOptions and setCtrlColors find them again, so a changed number must be
// changed there too.
CNoteViewDlg::CNoteViewDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Notendarstellung");
  setProperty("helpId", 405);
  // QColorDialog reports a cancel as an invalid colour. In that case the caller's colour is left
  // as it was and false is returned.
  m_chooseColour = [](QWidget* parent, COLORREF& colour) {
    const QColor c = QColorDialog::getColor(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)), parent);
    if (!c.isValid()) return false;
    colour = RGB(c.red(), c.green(), c.blue());
    return true;
  };

  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  top->addLayout(left);
  top->addLayout(right);

  // Key, time signature and alterations.
  auto* keyBox = new QGroupBox("Tonart und Takt");
  auto* k = new QVBoxLayout(keyBox);
  m_key = named(new QComboBox, 1000);
  // Thirteen keys from 6 down to -6 fifths, so the index is 6 - fifths. showValues and accept both
  // depend on this order.
  for (int f = 6; f >= -6; --f) m_key->addItem(spectrumdlg::qs(CMusicKey::getKeyName(f)));
  m_major = named(new QRadioButton("Dur"), 1001);
  m_minor = named(new QRadioButton("Moll"), 1002);
  group(this, {m_major, m_minor});
  k->addLayout(row({new QLabel("Tonart:"), m_key, m_major, m_minor}));
  m_numerator = edit(1003);
  m_numerator->setMaximumWidth(50);
  m_denominator = named(new QComboBox, 1004);
  // Entry i stands for 1 << i: 1, 2, 4, 8, 16, 32. The index is therefore the base 2 logarithm of
  // the denominator.
  for (int i = 0; i < kDenominators; ++i) m_denominator->addItem(QString::number(1 << i));
  k->addLayout(row({new QLabel("Takt:"), m_numerator, new QLabel("/"), m_denominator}));
  k->addWidget(text(10000, "(-> für Midi-Export)"));
  auto* altBox = new QGroupBox("Alteration:");
  auto* a = new QVBoxLayout(altBox);
  a->addWidget(text(10001, "Markierte Töne = Erhöhung (#), übrige = Erniedrigung (b)"));
  const char* blackKeys[5] = {"C# / Db", "D# / Eb", "F# / Gb", "G# / Ab", "A# / Bb"};
  auto* checks = new QHBoxLayout;
  // The boxes are in the order of CAlterationSet::flags: box i shows and sets flags[i].
  for (int i = 0; i < 5; ++i) checks->addWidget(m_alter[i] = named(new QCheckBox(blackKeys[i]), 1100 + i));
  checks->addStretch(1);
  a->addLayout(checks);
  auto* majorStd = named(new QPushButton("Dur-Standard"), 1110);
  auto* minorStd = named(new QPushButton("Moll-Standard"), 1111);
  a->addLayout(row({majorStd, minorStd}));
  a->addWidget(note(10002,
                    "Die hier für C-Dur bzw. a-Moll dargestellten Alterationen werden\nrelativ zur aktuellen "
                    "Tonart verwendet."));
  a->addWidget(note(10003,
                    "Diese Alterationen werden lokal von den Akkordsymbolen bzw. der\nAlterationseinstellung in "
                    "den einzelnen Midi-Noten überschrieben!"));
  left->addWidget(keyBox);
  left->addWidget(altBox);

  // The notation pane.
  auto* scoreBox = new QGroupBox("Notenfenster");
  auto* s = new QGridLayout(scoreBox);
  m_standardVoice = named(new QCheckBox("zeige [Standardstimme]"), 1300);
  s->addWidget(m_standardVoice, 0, 0, 1, 3);
  m_lineDistance = edit(1301);
  m_staffDistance = edit(1302);
  m_barDistance = edit(1303);
  s->addWidget(new QLabel("Abstand Notenlinien:"), 1, 0);
  s->addWidget(m_lineDistance, 1, 1);
  s->addWidget(new QLabel("Pixel (gerade Zahl)"), 1, 2);
  s->addWidget(new QLabel("Abstand zwischen zwei Notenzeilen:"), 2, 0);
  s->addWidget(m_staffDistance, 2, 1);
  s->addWidget(new QLabel("Linienabstände"), 2, 2);
  s->addWidget(new QLabel("Abstand zwischen Taktstrich und Noten:"), 3, 0);
  s->addWidget(m_barDistance, 3, 1);
  s->addWidget(new QLabel("% der Taktbreite"), 3, 2);
  m_intensity = percentSlider(1304);
  m_intensityLabel = percentLabel(1305);
  s->addWidget(new QLabel("Farbintensität:"), 4, 0);
  s->addWidget(m_intensity, 4, 1);
  s->addWidget(m_intensityLabel, 4, 2);
  s->addWidget(note(10005, "Weitere Einstellungen im Konfigurationsdialog\nder einzelnen Stimmen!"), 5, 0, 1, 3);
  left->addWidget(scoreBox);

  // Chord symbols.
  auto* chordBox = new QGroupBox("Akkordsymbole");
  auto* c = new QVBoxLayout(chordBox);
  m_chordSize = edit(1400);
  m_chordSize->setMaximumWidth(50);
  c->addLayout(row({new QLabel("Größe:"), m_chordSize, new QLabel("%")}));
  m_naming[0] = named(new QRadioButton("deutsch (C .. A, H)"), 1410);
  m_naming[1] = named(new QRadioButton("international (C .. A, B)"), 1411);
  group(this, {m_naming[0], m_naming[1]});
  c->addWidget(m_naming[0]);
  c->addWidget(m_naming[1]);
  m_bassTone = named(new QCheckBox("zeige Basstöne (z.B. 'C/G')"), 1412);
  c->addLayout(row({m_bassTone, new QLabel("(falls anders als Grundton)")}));
  m_spelling[0] = named(new QRadioButton("korrekt"), 1420);
  m_spelling[1] = named(new QRadioButton("einfach"), 1421);
  group(this, {m_spelling[0], m_spelling[1]});
  c->addLayout(row({m_spelling[0], new QLabel("(Akkord 'Eb' in Tonart C-Dur, aber 'D#' in H-Dur)")}));
  c->addLayout(row({m_spelling[1], new QLabel("(Akkord 'Eb' in jeder Tonart)")}));
  left->addWidget(chordBox);
  left->addStretch(1);

  // The tone view's staff rows.
  auto* staffBox = new QGroupBox("Notenzeilen");
  auto* st = new QVBoxLayout(staffBox);
  auto* counts = new QHBoxLayout;
  auto* countGroup = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    m_rowCount[i] = named(new QRadioButton(QString::number(i + 1)), 1200 + i);
    countGroup->addButton(m_rowCount[i]);
    counts->addWidget(m_rowCount[i]);
  }
  counts->addStretch(1);
  st->addLayout(counts);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Farbe"), 0, 1, 1, 2);
  grid->addWidget(new QLabel("Typ:"), 0, 3);
  grid->addWidget(new QLabel("Okt.:"), 0, 4);
  grid->addWidget(new QLabel("Transp."), 0, 5);
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QString::number(i + 1)), i + 1, 0);
    grid->addWidget(m_rowSwatch[i] = swatch(1210 + i), i + 1, 1);
    auto* b = named(new QPushButton("..."), 1220 + i);
    b->setMaximumWidth(30);
    grid->addWidget(b, i + 1, 2);
    // The row is looked up at the click and no reference to it is captured, because showValues
    // resizes the rows later, which may move them in memory.
    connect(b, &QPushButton::clicked, this, [this, i] { pickColour(m_staffConf.rows[i].colour); });
    m_clef[i] = named(new QComboBox, 1230 + i);
    // The index is the clef type itself, 0 to 3, so no conversion is needed here.
    for (int t = 0; t < 4; ++t) m_clef[i]->addItem(spectrumdlg::qs(CMusicClef::getTypeName(t)));
    grid->addWidget(m_clef[i], i + 1, 3);
    m_octave[i] = named(new QComboBox, 1240 + i);
    // The upward shift comes first, so the index is 1 - octaveShift: 1 gives 0, 0 gives 1 and -1
    // gives 2.
    for (int o = 1; o >= -1; --o) m_octave[i]->addItem(spectrumdlg::qs(CMusicClef::getOctName(o)));
    grid->addWidget(m_octave[i], i + 1, 4);
    m_transposition[i] = edit(1250 + i);
    m_transposition[i]->setMaximumWidth(50);
    grid->addWidget(m_transposition[i], i + 1, 5);
    m_through[i] = named(new QCheckBox, 1260 + i);
    grid->addWidget(m_through[i], i + 1, 6);
  }
  st->addLayout(grid);
  st->addWidget(text(10007, "Transposition: Verschiebe gegenüber klingend um soviel Halbtöne"));
  st->addWidget(new QLabel("Häkchen: Taktstriche durchgezogen zur nächsten Zeile"));
  st->addWidget(text(10004,
                     "Für eine sinnvolle Darstellung müssen die Tonhöhenbereiche der Notenzeilen von oben nach "
                     "unten tiefer werden und dürfen sich NICHT überlappen!"));
  st->addWidget(text(10006,
                     "Die Notenzeilen gelten auch für die Tonansicht mit Klaviatur-Hintergrund, solange dort die "
                     "Option \"Notenlinien\" eingeschaltet ist."));
  m_ledger = named(new QCheckBox("zeige durchgehende Hilfslinien"), 1280);
  st->addWidget(m_ledger);
  m_ledgerIntensity = percentSlider(1281);
  m_ledgerLabel = percentLabel(1282);
  st->addLayout(row({new QLabel("Intensität:"), m_ledgerIntensity, m_ledgerLabel}));
  m_arrows = named(new QCheckBox("zeige Pfeile für Vorzeichenabweichung (Tonteppich)"), 1290);
  st->addWidget(m_arrows);
  m_arrowSpacing = edit(1291);
  m_arrowSpacing->setMaximumWidth(50);
  st->addLayout(row({new QLabel("alle"), m_arrowSpacing, new QLabel("x-Pixel")}));
  m_arrowIntensity = percentSlider(1292);
  m_arrowLabel = percentLabel(1293);
  st->addLayout(row({new QLabel("Intensität:"), m_arrowIntensity, m_arrowLabel}));
  m_arrowSwatch = swatch(1294);
  m_shadowSwatch = swatch(1296);
  auto* arrowButton = named(new QPushButton("..."), 1295);
  auto* shadowButton = named(new QPushButton("..."), 1297);
  arrowButton->setMaximumWidth(30);
  shadowButton->setMaximumWidth(30);
  st->addLayout(row({new QLabel("Farbe:"), m_arrowSwatch, arrowButton, new QLabel("Schatten:"), m_shadowSwatch,
                     shadowButton}));
  right->addWidget(staffBox);
  right->addStretch(1);

  // Covers the explaining texts made above with text() and note(); a new explanation gets the
  // colour only if its number lies in this range.
  for (int id = 10000; id <= 10007; ++id) setCtrlColors(id, kNotationExplain, CLR_NONE);

  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(buttonRow(this));

  // clicked, unlike toggled, is sent for the user's clicks and not for setChecked, so loading the
  // key in showValues does not bring up the question.
  connect(m_major, &QRadioButton::clicked, this, [this] { askAlterations(false); });
  connect(m_minor, &QRadioButton::clicked, this, [this] { askAlterations(true); });
  // The two standard buttons change the check boxes only. The set reaches m_notation in accept, so
  // it can still be altered by hand before.
  connect(majorStd, &QPushButton::clicked, this, [this] {
    CAlterationSet a;
    a.setDefault();
    showAlterations(a);
  });
  connect(minorStd, &QPushButton::clicked, this, [this] {
    CAlterationSet a;
    a.setAllRaised();
    showAlterations(a);
  });
  // The count is stored at once because enableStaffRows reads it from the record and not from the
  // buttons; accept then gets it with its copy of m_staffConf.
  for (int i = 0; i < 4; ++i)
    connect(m_rowCount[i], &QRadioButton::clicked, this, [this, i] {
      m_staffConf.rowCount = i + 1;
      enableStaffRows();
    });
  connect(m_ledger, &QCheckBox::clicked, this, [this](bool on) {
    m_staffConf.showLedgerLines = on ? 1 : 0;
    enableOptions();
  });
  connect(m_arrows, &QCheckBox::clicked, this, [this](bool on) {
    m_staffConf.showAlterationArrows = on ? 1 : 0;
    enableOptions();
  });
  connect(arrowButton, &QPushButton::clicked, this, [this] { pickColour(m_staffConf.arrowColour); });
  connect(shadowButton, &QPushButton::clicked, this, [this] { pickColour(m_staffConf.arrowShadowColour); });
  // valueChanged is also sent when the program moves a slider, so these three handlers run during
  // showValues as well. They are the usual way the intensities get into the records; accept does
  // not read the sliders.
  connect(m_intensity, &QSlider::valueChanged, this, [this](int v) {
    m_notation.colourIntensity = v;
    m_intensityLabel->setText(percent(v));
  });
  connect(m_ledgerIntensity, &QSlider::valueChanged, this, [this](int v) {
    m_staffConf.ledgerIntensity = v;
    m_ledgerLabel->setText(percent(v));
  });
  connect(m_arrowIntensity, &QSlider::valueChanged, this, [this](int v) {
    m_staffConf.arrowIntensity = v;
    m_arrowLabel->setText(percent(v));
  });
}

// Each show event loads the records again, so a dialog object opened a second time starts from
// them and not from text left in the fields.
void CNoteViewDlg::showEvent(QShowEvent* e) {
  showValues();
  CBaseDialog::showEvent(e);
}

void CNoteViewDlg::showValues() {
  // A loaded record always holds four rows; a hand-made one may not.
  m_staffConf.rows.resize(CStaffViewConf::kRows);
  // 6 fifths gives index 0, 0 gives 6, -1 gives 7 and -6 gives 12. The clamp puts a key outside
  // the list on its nearest end.
  m_key->setCurrentIndex(std::clamp(6 - m_notation.key.fifths, 0, 12));
  (m_notation.key.minor ? m_minor : m_major)->setChecked(true);
  m_numerator->setText(QString::number(m_notation.timeSignature.numerator));
  // Stored files may hold 64, which the list does not offer: it shows 32.
  const int den = std::max(1, m_notation.timeSignature.denominator);
  // The logarithm is the index: 8 gives 3. For 64 it is 6, which the clamp takes to 5, the entry
  // 32. A value that is no power of two goes to a near one: 3 gives 1.58, rounded 2, so 4 is
  // shown. The max above keeps zero and negative numbers away from log2.
  m_denominator->setCurrentIndex(std::clamp(roundToInt(std::log2(den)), 0, kDenominators - 1));
  showAlterations(m_notation.alterations);
  m_standardVoice->setChecked(m_notation.showStandardVoice != 0);
  m_lineDistance->setText(QString::number(m_notation.lineDistance));
  m_staffDistance->setText(QString::number(m_notation.staffDistance));
  m_barDistance->setText(QString::number(m_notation.barNoteDistance));

  m_chordSize->setText(QString::number(m_chordView.chordSymbolSize));
  // Whatever is not 0 counts as the second choice; accept stores it as 1.
  m_naming[m_chordView.chordNaming ? 1 : 0]->setChecked(true);
  m_bassTone->setChecked(m_chordView.showBassTone != 0);
  m_spelling[m_chordView.chordSpelling ? 1 : 0]->setChecked(true);

  m_rowCount[std::clamp(m_staffConf.rowCount, 1, 4) - 1]->setChecked(true);
  for (int i = 0; i < 4; ++i) {
    const CStaffRowConf& r = m_staffConf.rows[i];
    m_clef[i]->setCurrentIndex(std::clamp(r.clef.type, 0, 3));
    // Inverse of the list order: shift 1 is index 0, shift -1 is index 2; a larger shift is shown
    // as the nearest entry.
    m_octave[i]->setCurrentIndex(std::clamp(1 - r.clef.octaveShift, 0, 2));
    m_transposition[i]->setText(QString::number(r.transposition));
    m_through[i]->setChecked(r.barLinesThrough != 0);
  }
  m_ledger->setChecked(m_staffConf.showLedgerLines != 0);
  m_arrows->setChecked(m_staffConf.showAlterationArrows != 0);
  m_arrowSpacing->setText(QString::number(m_staffConf.arrowSpacing));

  // Setting a slider reports back into the record; take the values first.
  const int intensity = m_notation.colourIntensity, ledger = m_staffConf.ledgerIntensity,
            arrow = m_staffConf.arrowIntensity;
  m_intensity->setValue(intensity);
  m_ledgerIntensity->setValue(ledger);
  m_arrowIntensity->setValue(arrow);
  // A slider already at the wanted position sends no signal, for instance a new one at 0 that is
  // set to 0. The labels are therefore written here too, or they would stay empty.
  m_intensityLabel->setText(percent(m_intensity->value()));
  m_ledgerLabel->setText(percent(m_ledgerIntensity->value()));
  m_arrowLabel->setText(percent(m_arrowIntensity->value()));
  // Brings the records in line with the sliders even when no signal came. A stored 150 with the
  // slider already at 100 would otherwise remain 150 and be handed back by accept.
  m_notation.colourIntensity = m_intensity->value();
  m_staffConf.ledgerIntensity = m_ledgerIntensity->value();
  m_staffConf.arrowIntensity = m_arrowIntensity->value();

  // These come last because enableOptions reads the check boxes set above and paintSwatches reads
  // all four rows, which the resize at the top provides.
  enableStaffRows();
  enableOptions();
  paintSwatches();
}

// Locks the colour button, clef, octave, transposition and bar line box of the rows beyond the
// count. With a count of 2, rows 0 and 1 stay open. Locked rows keep their values, and accept
// still checks and stores them, so they return when the count is raised.
void CNoteViewDlg::enableStaffRows() {
  for (int i = 0; i < 4; ++i) {
    const bool on = i < m_staffConf.rowCount;
    for (int id : {1220, 1230, 1240, 1250, 1260}) control(id + i)->setEnabled(on);
  }
}

// Depends on the check boxes, not on the records. The four numbers are the arrows' spacing,
// intensity and the buttons for arrow and shadow colour.
void CNoteViewDlg::enableOptions() {
  m_ledgerIntensity->setEnabled(m_ledger->isChecked());
  for (int id : {1291, 1292, 1295, 1297}) control(id)->setEnabled(m_arrows->isChecked());
}

void CNoteViewDlg::showAlterations(const CAlterationSet& a) {
  for (int i = 0; i < 5; ++i) m_alter[i]->setChecked(a.flags[i] != 0);
}

// Offers the standard set that belongs to the newly clicked mode. Declining leaves the check boxes
// alone but does not undo the change of mode. As with the standard buttons, nothing is written to
// m_notation yet.
void CNoteViewDlg::askAlterations(bool minor) {
  if (AfxMessageBox("Sie haben die Tonart zwischen Dur und Moll geändert.\n\nSoll die Alteration entsprechend "
                    "angepasst werden (empfohlen) ?",
                    MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  CAlterationSet a;
  if (minor)
    a.setAllRaised();
  else
    a.setDefault();
  showAlterations(a);
}

// colour refers to a field of m_staffConf. The chooser works on a copy, since it wants a COLORREF
// and the record an int; the field is written only after a choice was made, and the swatches
// follow at once.
void CNoteViewDlg::pickColour(int& colour) {
  auto c = static_cast<COLORREF>(colour);
  if (!m_chooseColour || !m_chooseColour(this, c)) return;
  colour = static_cast<int>(c);
  paintSwatches();
}

void CNoteViewDlg::paintSwatches() {
  for (int i = 0; i < 4; ++i) fill(m_rowSwatch[i], m_staffConf.rows[i].colour);
  fill(m_arrowSwatch, m_staffConf.arrowColour);
  fill(m_shadowSwatch, m_staffConf.arrowShadowColour);
}

// All changes are gathered in three local copies, so a check that fails halfway leaves the members
// as they were and the user goes on editing. The copies start from the members because those
// already hold what the handlers stored directly: row count, colours and intensities.
void CNoteViewDlg::accept() {
  CNotationConfig n = m_notation;
  CNoteViewConf chord = m_chordView;
  CStaffViewConf staff = m_staffConf;
  // In the order the controls were always checked; the first failure keeps
  // the dialog open with its message.
  n.key.minor = m_minor->isChecked() ? 1 : 0;
  if (!checkIntRange(m_numerator, 1, 32, n.timeSignature.numerator)) return;
  for (int i = 0; i < 5; ++i) n.alterations.flags[i] = m_alter[i]->isChecked() ? 1 : 0;
  // All four rows are checked, including those beyond the row count, so a bad number in a locked
  // row also stops OK.
  for (int i = 0; i < 4; ++i)
    if (!checkIntRange(m_transposition[i], -128, 128, staff.rows[i].transposition)) return;
  for (int i = 0; i < 4; ++i) staff.rows[i].barLinesThrough = m_through[i]->isChecked() ? 1 : 0;
  staff.showLedgerLines = m_ledger->isChecked() ? 1 : 0;
  staff.showAlterationArrows = m_arrows->isChecked() ? 1 : 0;
  if (!checkIntRange(m_arrowSpacing, 5, 100, staff.arrowSpacing)) return;
  n.showStandardVoice = m_standardVoice->isChecked() ? 1 : 0;
  if (!checkIntRange(m_lineDistance, 2, 50, n.lineDistance) ||
      !checkIntRange(m_staffDistance, 1, 50, n.staffDistance) ||
      !checkIntRange(m_barDistance, 0, 50, n.barNoteDistance) || !checkIntRange(m_chordSize, 1, 100, chord.chordSymbolSize))
    return;
  chord.chordNaming = m_naming[1]->isChecked() ? 1 : 0;
  chord.chordSpelling = m_spelling[1]->isChecked() ? 1 : 0;
  chord.showBassTone = m_bassTone->isChecked() ? 1 : 0;

  // The inverse of showValues: index 0 is 6 fifths and index 12 is -6; denominator index 3 is 1 <<
  // 3 = 8. An entry is always selected since showValues sets one, so the shift is never by -1.
  n.key.fifths = 6 - m_key->currentIndex();
  n.timeSignature.denominator = 1 << m_denominator->currentIndex();
  for (int i = 0; i < 4; ++i) {
    staff.rows[i].clef.type = m_clef[i]->currentIndex();
    staff.rows[i].clef.octaveShift = 1 - m_octave[i]->currentIndex();
  }
  // The range check above lets 2 to 50 through, odd numbers included. 7 passes there and is turned
  // down here, with the cursor put back into the field.
  if (n.lineDistance % 2 != 0) {
    AfxMessageBox("Der Wert 'Abstand Notenlinien' muss eine gerade Zahl sein.", MB_ICONERROR);
    m_lineDistance->setFocus();
    return;
  }
  // From here on nothing can fail, so the three records change together.
  m_notation = n;
  m_chordView = chord;
  m_staffConf = staff;
  CBaseDialog::accept();
}
