/*
 * Property dialogs for the boxes drawn in the spectrum and tone views, and for copying boxes into
 * another profile. For the property dialogs, a caller fills one with fromBox, runs it, and takes
 * the values back with toBox. showEvent moves the members into the controls, and accept checks the
 * controls before it lets the dialog close. The dialogs whose factors have a left and a right
 * value share one base that works on a list of rows, while the bridge and multi-transpose dialogs
 * keep their own fields and paint a live picture from them. The duplicate dialogs exchange just a
 * target profile number through m_conf.
 */
#include "dialogs/spectrum/BoxDlgs.h"

#include "app/OptionDialogs.h"
#include "audio/PitchMath.h"
#include "audio/ui/Claviature.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"
#include "platform/MessageService.h"
#include "recognition/OTProfileFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>
#include <fmt/printf.h>

using namespace spectrumdlg;

namespace {

// COLORREF order, so the lowest byte is red: red 0x20, green 0x40, blue 0xC0, which makes the
// hints blue.
constexpr COLORREF kHintColour = 0xC04020;

// 15 significant digits bring a typed decimal back as it was: 0.1 shows as 0.1, where 17 digits
// would give 0.10000000000000001. QString::number ignores the locale, so the separator is a point.
QString number(double v) { return QString::number(v, 'g', 15); }

const QString kFactorHint = "(0 = Ton aus, 1 = original, > 1 = Verstärkung)";
const QString kOldFactorHint = "(<= 0 = Ton aus, 1 = original, > 1 = Verstärkung)";
const QString kBetterHint = "Werte < 0 ergeben eine noch bessere Unterdrückung!";
const QString kShiftHint = "(< 0 = tiefer, > 0 = höher)";

// Static 1000: the box kind's colour in a frame.
class ColourSwatch : public QWidget {
 public:
  explicit ColourSwatch(uint32_t argb) : m_argb(argb) {
    setObjectName(ctlName(1000));
    setFixedSize(48, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // No surface to be had (memory short): nothing is drawn.
    if (!p.isActive()) return;
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // A one pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it is
    // shrunk by one to keep the frame inside the widget. The fill then starts one pixel further in
    // and leaves the frame visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.fillRect(rect().adjusted(1, 1, -1, -1), QColor::fromRgba(m_argb));
  }

 private:
  uint32_t m_argb;
};

// The box kind's colour (static 1000) left of the explanation.
template <class Explanation>
QHBoxLayout* besideSwatch(uint32_t argb, Explanation* explanation) {
  // The layout has no parent yet; it and the swatch get their owner when the caller adds it to the
  // dialog's layout. The explanation may be a single label or a column of them, and Qt adds
  // widgets and layouts through different calls, hence the compile-time choice.
  auto* top = new QHBoxLayout;
  top->addWidget(new ColourSwatch(argb), 0, Qt::AlignTop);
  if constexpr (std::is_base_of_v<QLayout, Explanation>) top->addLayout(explanation, 1);
  else top->addWidget(explanation, 1);
  return top;
}

// Hint statics one above the other.
QVBoxLayout* stacked(std::initializer_list<QWidget*> hints) {
  auto* l = new QVBoxLayout;
  for (QWidget* h : hints) l->addWidget(h);
  return l;
}

}  // namespace

// ---- left/right base -----------------------------------------------------------

CBoxPairDlgBase::CBoxPairDlgBase(int resourceId, const QString& caption, uint32_t argb, const QString& explanation,
                                 QWidget* parent)
    : CBaseDialog(parent) {
  setWindowTitle(caption);
  setProperty("helpId", resourceId);
  setMinimumWidth(640);
  auto* v = new QVBoxLayout(this);
  v->addLayout(besideSwatch(argb, hint(10000, explanation)));
  auto* interp = new QHBoxLayout;
  interp->addWidget(m_interp = named(new QCheckBox("Interpolations-Modus"), 4000));
  interp->addWidget(hint(4001, "Konfiguration getrennt für linken und rechten Rand der Box. Dazwischen weicher "
                               "Übergang."),
                    1);
  v->addLayout(interp);
  // Columns 0 to 3 hold label, left edit, slash and right edit. Column 4 is left to the derived
  // dialogs' hints and takes the spare width. Both m_rows and m_body are still empty here, because
  // the derived constructors fill them.
  m_rows = new QGridLayout;
  m_rows->setColumnStretch(4, 1);
  v->addLayout(m_rows);
  m_body = new QVBoxLayout;
  v->addLayout(m_body);
  v->addStretch(1);
  v->addWidget(buttonRow(this));
  // Listens to clicked and not toggled, so the setChecked in showEvent does not run this.
  // Otherwise loading a box would count as the user switching the mode on.
  connect(m_interp, &QCheckBox::clicked, this, [this](bool on) {
    // Switching the mode on starts the right side from the left one, so the box sounds the same
    // until the user changes a value. Whatever the hidden right edit held before is replaced.
    if (on)
      for (Row& r : m_vRows) r.right->setText(r.left->text());
    updateVisible();
  });
}

QLabel* CBoxPairDlgBase::hint(int id, const QString& t) {
  // Remembers the id, since the colour is set later, in showEvent, for the whole list. A label
  // made with text() directly would stay in the normal colour.
  m_hints.push_back(id);
  return text(id, t);
}

// Ties one pair of edits to values, which must point at two doubles that live as long as the
// dialog; the derived classes pass their own members. lo and hi count only if ranged is true. The
// order of the addRow calls fixes the order of the pairs in pairsFromBox and pairsToBox.
void CBoxPairDlgBase::addRow(const QString& label, double* values, bool ranged, double lo, double hi) {
  const int i = static_cast<int>(m_vRows.size());
  // Row i takes the ids 1010 + i, 3010 + i and 2010 + i. The transpose dialogs have three rows and
  // so use 1010 to 1012 on the left; the tone version gives 1013 to its formant check box, so a
  // fourth row there would need that id moved.
  Row r{values, ranged, lo, hi, edit(1010 + i), named(new QLabel("/"), 3010 + i), edit(2010 + i)};
  m_rows->addWidget(new QLabel(label), i, 0);
  m_rows->addWidget(r.left, i, 1);
  m_rows->addWidget(r.slash, i, 2);
  m_rows->addWidget(r.right, i, 3);
  m_vRows.push_back(r);
}

// The three rows common to both transpose dialogs. They differ in the old factor: with oldRanged
// false a negative value is accepted, which the tone dialog's hint offers for stronger
// suppression. Semitones have no limits in either.
void CBoxPairDlgBase::addTransposeRows(double* semitones, const QString& oldLabel, double* oldFactor, bool oldRanged,
                                       const QString& newLabel, double* newFactor) {
  addRow("Halbtöne", semitones, false, 0, 0);
  addRow(oldLabel, oldFactor, oldRanged, 0.0, 100000.0);
  addRow(newLabel, newFactor, true, 0.0, 100000.0);
  rows()->addWidget(hint(10001, kShiftHint), 0, 4);
}

void CBoxPairDlgBase::pairsFromBox(int32_t interp, std::initializer_list<const double*> pairs) {
  // The pairs are matched to the rows by position alone, so the list must have one entry for each
  // addRow call, in the same order.
  assert(pairs.size() == m_vRows.size());
  m_bInterp = interp;
  auto row = m_vRows.begin();
  for (const double* pair : pairs) {
    // Copies into the derived dialog's members through the row's pointer; the edits get the
    // numbers later, in showEvent.
    std::copy(pair, pair + 2, row->values);
    ++row;
  }
}

// Reads the members and not the edits, so it gives the state of the last successful accept, or of
// pairsFromBox if there was none.
void CBoxPairDlgBase::pairsToBox(int32_t& interp, std::initializer_list<double*> pairs) const {
  assert(pairs.size() == m_vRows.size());
  interp = m_bInterp;
  auto row = m_vRows.begin();
  for (double* pair : pairs) {
    std::copy(row->values, row->values + 2, pair);
    ++row;
  }
}

void CBoxPairDlgBase::showEvent(QShowEvent* e) {
  // The controls are filled here and not in the constructor, because fromBox runs between the two.
  for (int id : m_hints) setCtrlColors(id, kHintColour, CLR_NONE);
  m_interp->setChecked(m_bInterp != 0);
  for (Row& r : m_vRows) {
    r.left->setText(number(r.values[0]));
    r.right->setText(number(r.values[1]));
  }
  // The derived dialog sets its extra controls first, then the right column is shown or hidden.
  // The height is fitted after both, as it depends on what is visible.
  showMore();
  updateVisible();
  fitHeightForWidth(this);
  CBaseDialog::showEvent(e);
}

// Hiding the right column leaves its text in place; accept skips the right edits while the mode is
// off.
void CBoxPairDlgBase::updateVisible() {
  for (Row& r : m_vRows) {
    r.slash->setVisible(m_interp->isChecked());
    r.right->setVisible(m_interp->isChecked());
  }
}

// Checks first and stores afterwards: the numbers collect in taken, and the rows' members change
// only once the rows and takeMore have passed. A failed check leaves the dialog open with the
// members as they were.
void CBoxPairDlgBase::accept() {
  const bool interp = m_interp->isChecked();
  std::vector<std::array<double, 2>> taken;
  for (Row& r : m_vRows) {
    // Starts from the stored pair, so with the mode off the right value survives unread. A stored
    // pair of 1 and 0.5 with 2 typed on the left becomes 2 and 0.5.
    std::array<double, 2> v{r.values[0], r.values[1]};
    QLineEdit* edits[2] = {r.left, r.right};
    for (int i = 0; i < (interp ? 2 : 1); ++i) {
      const bool ok = r.ranged ? checkDoubleRange(edits[i], r.lo, r.hi, v[static_cast<size_t>(i)])
                               : checkNumber(edits[i], v[static_cast<size_t>(i)]);
      if (!ok) return;
    }
    taken.push_back(v);
  }
  // Last chance for a derived dialog to refuse; it runs before the rows are stored, so false here
  // keeps their old values.
  if (!takeMore()) return;
  m_bInterp = interp ? 1 : 0;
  for (size_t i = 0; i < m_vRows.size(); ++i) {
    m_vRows[i].values[0] = taken[i][0];
    m_vRows[i].values[1] = taken[i][1];
  }
  CBaseDialog::accept();
}

// ---- 413 / 414 / 417 -------------------------------------------------------------

CFactorBoxDlg::CFactorBoxDlg(int resourceId, const QString& caption, uint32_t argb, const QString& explanation,
                             QWidget* parent)
    : CBoxPairDlgBase(resourceId, caption, argb, explanation, parent) {
  // One ranged row serves the three dialogs 413, 414 and 417, which differ in caption, colour,
  // explanation and box type.
  addRow("Faktor", m_dFactor, true, 0.0, 100000.0);
  rows()->addWidget(hint(10001, kFactorHint), 0, 4);
}

CIsolBoxFrqDlg::CIsolBoxFrqDlg(QWidget* parent)
    : CFactorBoxDlg(413, "Eigenschaften Isolierbox", boxcolour::isolation,
                    "Eine Isolierbox im Spektrum spielt nur die Frequenzen, über der sie liegt (mit der angegebenen "
                    "Lautstärke), und unterdrückt alle anderen.",
                    parent) {}

CVolBoxFrqDlg::CVolBoxFrqDlg(QWidget* parent)
    : CFactorBoxDlg(414, "Eigenschaften Lautstärkebox", boxcolour::volume,
                    "Eine Lautstärkebox im Spektrum skaliert die Lautstärke aller Frequenzen, über der sie liegt.",
                    parent) {}

CIsolBoxToneDlg::CIsolBoxToneDlg(QWidget* parent)
    : CFactorBoxDlg(417, "Eigenschaften Isolierbox", boxcolour::isolation,
                    "Eine Isolierbox in der Tonansicht spielt nur die Töne im Tonteppich, über der sie liegt (mit der "
                    "angegebenen Lautstärke), und unterdrückt alle anderen.",
                    parent) {}

void CIsolBoxFrqDlg::fromBox(const CFreqIsolBox& b) { pairsFromBox(b.n, {b.factor}); }
void CIsolBoxFrqDlg::toBox(CFreqIsolBox& b) const { pairsToBox(b.n, {b.factor}); }
void CVolBoxFrqDlg::fromBox(const CFreqVolumeBox& b) { pairsFromBox(b.n, {b.factor}); }
void CVolBoxFrqDlg::toBox(CFreqVolumeBox& b) const { pairsToBox(b.n, {b.factor}); }
void CIsolBoxToneDlg::fromBox(const CToneIsolBox& b) { pairsFromBox(b.n, {b.factor}); }
void CIsolBoxToneDlg::toBox(CToneIsolBox& b) const { pairsToBox(b.n, {b.factor}); }

// ---- 416 -------------------------------------------------------------------------

CTransBoxFrqDlg::CTransBoxFrqDlg(QWidget* parent)
    : CBoxPairDlgBase(416, "Eigenschaften Transponier-Box", boxcolour::transposition,
                      "Eine Transponierbox im Spektrum betrachtet den Inhalt, über der sie liegt, und erzeugt eine "
                      "neue Version dieses Inhalts in verschobener Tonhöhe. Der alte Inhalt kann dabei entweder "
                      "gelöscht oder beibehalten werden.",
                      parent) {
  // The old factor is limited to 0..100000 here, unlike in the tone view's dialog 419, so the
  // plain factor hint fits both factor rows.
  addTransposeRows(m_dSemitones, "Alter Inhalt - Faktor", m_dOldFactor, true, "Neuer Inhalt - Faktor", m_dNewFactor);
  rows()->addWidget(hint(10002, kFactorHint), 1, 4);
  rows()->addWidget(hint(10003, kFactorHint), 2, 4);
}

void CTransBoxFrqDlg::fromBox(const CFreqTransposeBox& b) {
  pairsFromBox(b.n, {b.semitones, b.oldFactor, b.newFactor});
}
void CTransBoxFrqDlg::toBox(CFreqTransposeBox& b) const { pairsToBox(b.n, {b.semitones, b.oldFactor, b.newFactor}); }

// ---- 418 -------------------------------------------------------------------------

CVolBoxToneDlg::CVolBoxToneDlg(QWidget* parent)
    : CBoxPairDlgBase(418, "Eigenschaften Lautstärkebox", boxcolour::volume,
                      "Eine Lautstärkebox in der Tonansicht skaliert die Lautstärke aller Töne im Tonteppich, über "
                      "der sie liegt.",
                      parent) {
  // The factor has no limits, because values below 0 are offered for stronger suppression. The
  // compensation is a share from 0 to 1.
  addRow("Faktor", m_dFactor, false, 0, 0);
  addRow("Kompensationsfaktor", m_dCompensation, true, 0.0, 1.0);
  rows()->addLayout(stacked({hint(10002, kOldFactorHint), hint(10003, kBetterHint)}), 0, 4);
  rows()->addWidget(hint(10005, "(0 = keine Kompensation, 1 = entsprechend der Lochgröße)"), 1, 4);
  body()->addWidget(hint(10004, "Oft klingt es natürlicher, wenn bei Lautstärkefaktoren < 1 die entstehenden "
                                "\"Löcher\" durch Rauschanteile des Samples kompensiert werden."));
  body()->addWidget(hint(10001, "Hinweis: Wenn beim Löschen von Tönen ungewollte perkussive Anschläge hörbar "
                                "bleiben, lassen sich diese wirkungsvoll mit einer Brückenbox in der Frequenzansicht "
                                "entfernen!"));
}

void CVolBoxToneDlg::fromBox(const CToneVolumeBox& b) { pairsFromBox(b.n, {b.factor, b.compensation}); }
void CVolBoxToneDlg::toBox(CToneVolumeBox& b) const { pairsToBox(b.n, {b.factor, b.compensation}); }

// ---- 419 -------------------------------------------------------------------------

CTransBoxToneDlg::CTransBoxToneDlg(QWidget* parent)
    : CBoxPairDlgBase(419, "Eigenschaften Transponierbox", boxcolour::transposition,
                      "Eine Transponierbox in der Tonansicht betrachtet alle Töne im Tonteppich, über der sie liegt, "
                      "und erzeugt eine neue Version dieser Töne in verschobener Tonhöhe. Die alten Töne können dabei "
                      "entweder gelöscht oder beibehalten werden.",
                      parent) {
  addTransposeRows(m_dSemitones, "Alter Ton - Faktor", m_dOldFactor, false, "Neuer Ton - Faktor", m_dNewFactor);
  // Two hints share the cell beside the old factor: zero and below mute the old tone, and below
  // zero suppresses it further. The new factor is ranged from 0 and gets the plain hint.
  rows()->addLayout(stacked({hint(10002, kOldFactorHint), hint(10003, kBetterHint)}), 1, 4);
  rows()->addWidget(hint(10004, kFactorHint), 2, 4);
  auto* formant = new QHBoxLayout;
  formant->addWidget(m_formant = named(new QCheckBox("Formantkorrektur"), 1013));
  formant->addWidget(hint(10005, "-> kein \"Micky-Maus\"-Effekt bei Vokalstimmen"), 1);
  body()->addLayout(formant);
  body()->addWidget(hint(10006, "Formantkorrektur ergibt nur gute Ergebnisse, wenn unter der Box genau 1 Ton liegt!"));
}

// Hooks called by the base: showMore from showEvent, takeMore from accept after the rows have
// passed. The check box cannot hold a bad value, so takeMore has nothing to refuse.
void CTransBoxToneDlg::showMore() { m_formant->setChecked(m_bFormantCorr != 0); }
bool CTransBoxToneDlg::takeMore() {
  m_bFormantCorr = m_formant->isChecked() ? 1 : 0;
  return true;
}

void CTransBoxToneDlg::fromBox(const CToneTransposeBox& b) {
  pairsFromBox(b.n, {b.semitones, b.oldFactor, b.newFactor});
  m_bFormantCorr = b.formantCorrection;
}
void CTransBoxToneDlg::toBox(CToneTransposeBox& b) const {
  pairsToBox(b.n, {b.semitones, b.oldFactor, b.newFactor});
  b.formantCorrection = m_bFormantCorr;
}

// ---- 415 -------------------------------------------------------------------------

namespace {
// Static 1012: the transition as a step from the left side to the right.
class BridgeDiagram : public QWidget {
 public:
  // Keeps a reference to the dialog and reads its two percentages at each paint, so a change needs
  // nothing but an update(). The dialog owns the widget through its layout and so outlives the
  // reference.
  explicit BridgeDiagram(const CBridgeBoxDlg& d) : m_dlg(d) {
    setObjectName(ctlName(1012));
    setMinimumSize(200, 60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // No surface to be had (memory short): nothing is drawn.
    if (!p.isActive()) return;
    const uint32_t argb = boxcolour::bridge;
    const int alpha = static_cast<int>(argb >> 24);
    // Mixes the box colour over white by its alpha to get an opaque background. With alpha 128 a
    // channel of 0 becomes 255 * 127 / 255 = 127, and a channel of 255 stays 255.
    auto blend = [alpha](int c) { return (255 * (255 - alpha) + c * alpha) / 255; };
    p.fillRect(rect(), QColor(blend(static_cast<int>((argb >> 16) & 0xFF)),
                              blend(static_cast<int>((argb >> 8) & 0xFF)), blend(static_cast<int>(argb & 0xFF))));
    const double from = m_dlg.m_dFrom, to = m_dlg.m_dTo;
    // Draws just the background while the values make no range: one is unreadable (reread sets
    // -1), above 100, or from is greater than to. Written as a negated chain, the test also
    // catches NaN, for which each comparison is false.
    if (!(0.0 <= from && from <= to && to <= 100.0)) return;
    const int l = 0, t = 0, r = width(), b = height();
    const int x1 = CBridgeBoxDlg::diagramX(l, r - l, from);
    const int x2 = CBridgeBoxDlg::diagramX(l, r - l, to);
    p.setPen(palettePen(6));
    // Three joined strokes: low up to the start of the transition, the slope, then high to the
    // right edge. With from equal to to the slope becomes a vertical step.
    p.drawLine(l + 1, b - 2, x1, b - 2);
    p.drawLine(x1, b - 2, x2, t + 1);
    p.drawLine(x2, t + 1, r - 1, t + 1);
  }

 private:
  const CBridgeBoxDlg& m_dlg;
};
}  // namespace

CBridgeBoxDlg::CBridgeBoxDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Eigenschaften Brückenbox");
  setProperty("helpId", 415);
  auto* v = new QVBoxLayout(this);
  v->addLayout(besideSwatch(
      boxcolour::bridge,
      stacked({text(10000, "Eine Brückenbox löscht den originalen Inhalt des Spektrums, über der sie liegt, und "
                           "ersetzt ihn durch einen künstlichen Übergang von ihrer linken zur rechten Seite."),
               text(10001, "Auf diese Weise können z.B. störende Geräusche \"überbrückt\" werden.")})));
  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel("Bereich des Übergangs:"));
  range->addWidget(m_from = edit(1010));
  range->addWidget(new QLabel("% bis"));
  range->addWidget(m_to = edit(1011));
  range->addWidget(new QLabel("%"));
  QLabel* relative = text(10002, "(Angabe bezogen auf Boxbreite)");
  relative->setWordWrap(false);
  range->addWidget(relative, 1);
  v->addLayout(range);
  v->addWidget(m_diagram = new BridgeDiagram(*this));
  v->addWidget(text(10003, "Links vom Übergang wird klanglich die linke Seite der Box gehalten, rechts vom Übergang "
                           "die rechte Seite der Box. Dazwischen weicher Übergang."));
  v->addWidget(buttonRow(this));
  // Both edits feed the same handler, since the picture depends on the pair. m_diagram exists by
  // now, so an early text change finds it.
  for (QLineEdit* e : {m_from, m_to}) connect(e, &QLineEdit::textChanged, this, [this] { reread(); });
}

int CBridgeBoxDlg::diagramX(int left, int width, double percent) {
  // Maps 0..100 percent to the pixels inside a one pixel margin. With left 0 and width 200, 0
  // gives 1 and 100 gives 1 + 197 = 198, where the paint code's last stroke takes over and runs to
  // 199.
  return left + 1 + roundToInt((width - 3) * percent * 0.01);
}

void CBridgeBoxDlg::fromBox(const CFreqBridgeBox& b) {
  m_dFrom = b.from;
  m_dTo = b.to;
}
void CBridgeBoxDlg::toBox(CFreqBridgeBox& b) const {
  b.from = m_dFrom;
  b.to = m_dTo;
}

void CBridgeBoxDlg::showEvent(QShowEvent* e) {
  for (int id : {10000, 10001, 10002, 10003}) setCtrlColors(id, kHintColour, CLR_NONE);
  // Keeps reread quiet while both edits are filled. Without it the first setText would call
  // reread, which would overwrite m_dTo with the old text of the second edit before that was
  // written.
  m_bFilling = true;
  m_from->setText(number(m_dFrom));
  m_to->setText(number(m_dTo));
  m_bFilling = false;
  m_diagram->update();
  fitHeightForWidth(this);
  CBaseDialog::showEvent(e);
}

// Runs on each keystroke and writes the members directly, because the diagram paints from them.
// They therefore follow the typing before anything is confirmed, and a caller should take them
// with toBox only after a successful accept.
void CBridgeBoxDlg::reread() {
  if (m_bFilling) return;
  double v = 0;
  // -1 lies outside 0..100 and marks an unreadable number, which makes the diagram drop its line
  // until the text parses again.
  m_dFrom = parseNumber(m_from->text(), v) ? v : -1.0;
  m_dTo = parseNumber(m_to->text(), v) ? v : -1.0;
  m_diagram->update();
}

void CBridgeBoxDlg::accept() {
  double from = 0, to = 0;
  if (!checkDoubleRange(m_from, 0.0, 100.0, from) || !checkDoubleRange(m_to, 0.0, 100.0, to)) return;
  m_dFrom = from;
  m_dTo = to;
  // Equal values pass and mean an abrupt change at that position. The range test above looks at
  // each number alone, so the order needs its own check.
  if (from > to) {
    AfxMessageBox("Die linke Zahl muss <= als die rechte sein.", MB_ICONERROR);
    m_from->setFocus();
    return;
  }
  CBaseDialog::accept();
}

// ---- 420 -------------------------------------------------------------------------

struct CMultiTransBoxDlg::Drawing {
  // The geometry shared by painting, mouse handling and the dialog's accessors, together with the
  // state of a drag in progress. At most one of rangeDrag and arrowSource is active, as a press
  // starts one or the other.
  CClaviature upper, lower;
  COTProfileFormat scale;
  QSize size;  // the layout's area size
  int keyWidth = 2, upperTop = 0, keyLength = 0, lowerTop = 0;
  bool rangeDrag = false;
  int rangeAnchor = 0;
  int arrowSource = -1;  // key of the arrow being dragged
  QPoint mouse;

  void layout(QSize s) {
    // Recomputes only on a new size. A default QSize is -1 by -1, so the first call with a real
    // size does the work.
    if (s == size) return;
    size = s;
    const int w = s.width(), h = s.height();
    // Margins of 10 pixels, then 8% of the rest for the range strip, 36% for each keyboard, and
    // the remaining fifth as the gap the arrows cross. A height of 220 gives upperTop 26,
    // keyLength 72 and lowerTop 138, so the upper keys end at 98 and the gap is 40 high.
    keyWidth = std::max(2, (w - 20) / kKeys);
    upperTop = 10 + roundToInt((h - 20) * 0.08);
    keyLength = std::max(0, roundToInt((h - 20) * 0.36));
    lowerTop = h - 10 - keyLength;
    for (CClaviature* c : {&upper, &lower}) {
      c->setPitches(kLowest, kHighest);
      c->setSizes(keyWidth, keyLength);
      c->setOctaveLineColor(0xFF0000);
      c->setLabelColor(0xFF0000);
      c->setKeyColor(60, 0x64FFFF);
    }
    upper.setOrigin(10, upperTop);
    lower.setOrigin(10, lowerTop);
    // The scale must use the same lowest key and key width as the keyboards, and both keyboards
    // start at x = 10. The arrow ends add that 10 to the scale's index, so changing one of these
    // alone would shift the arrows off their keys.
    scale.initToneScala(kLowest, kHighest, keyWidth, 440.0);
  }
};

// The drawing area inside the group box 1010.
class CMultiTransArea : public QWidget {
 public:
  explicit CMultiTransArea(CMultiTransBoxDlg& d) : m_dlg(d) {
    setObjectName("multiTransArea");
    setMinimumSize(20 + 88 * 8, 220);
    // Move events then arrive only while a button is held, which is when a drag can be running.
    setMouseTracking(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent*) override { endDrags(); }

 private:
  // Ends whichever drag is running. The range or shift was already stored during the moves, so
  // nothing is committed here; the repaint removes the grey helper line.
  void endDrags() {
    CMultiTransBoxDlg::Drawing& d = *m_dlg.m_draw;
    d.rangeDrag = false;
    d.arrowSource = -1;
    update();
  }
  void dragRange(int x);
  void dragArrow(QPoint p);
  CMultiTransBoxDlg& m_dlg;
};

void CMultiTransArea::paintEvent(QPaintEvent*) {
  CMultiTransBoxDlg::Drawing& d = *m_dlg.m_draw;
  // Brings the geometry to the current size before anything is drawn, as a resize may have
  // happened since the last call.
  d.layout(size());
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  QImage image = newPaintImage(size(), QImage::Format_RGB32);
  // Out of memory Qt makes a null image: nothing is drawn this time.
  if (image.isNull()) return;
  CDC dc(&image);
  dc.fillRect(image.rect(), toQColor(0xFBF2EA));
  d.upper.draw(&dc);
  d.lower.draw(&dc);
  const int k = d.keyWidth;
  for (int i = 0; i < CMultiTransBoxDlg::kKeys; ++i) {
    const int key = CMultiTransBoxDlg::kLowest + i;
    const int x0 = 10 + i * k;
    // Neighbouring cells share a border column: with keys 8 wide the first cell runs from 10 to
    // 18, and the second starts at 18. The last cell has no neighbour and ends one column earlier,
    // which matches the hit area in mousePressEvent.
    int x1 = 10 + (i + 1) * k + 1;
    if (i == CMultiTransBoxDlg::kKeys - 1) --x1;
    const bool in = key >= m_dlg.m_nRangeLo && key <= m_dlg.m_nRangeHi;
    dc.setPen(Qt::black);
    dc.setBrush(in ? QBrush(toQColor(0xFFDCDC)) : paletteBrush(15));
    dc.drawRect(QRect(QPoint(x0, 10), QPoint(x1 - 1, d.upperTop)));
  }
  dc.setRenderHint(QPainter::Antialiasing, true);
  QFont font("Arial");
  font.setPixelSize(12);
  dc.setFont(font);
  dc.setBackgroundMode(Qt::TransparentMode);
  // The vertical middle of the gap between the keyboards, where the labels go. With the sizes of a
  // 220 pixel high area it is (26 + 72 + 138) / 2 = 118.
  const int ym = (d.upperTop + d.keyLength + d.lowerTop) / 2;
  for (int i = 0; i < CMultiTransBoxDlg::kKeys; ++i) {
    const double s = m_dlg.m_vShifts[static_cast<size_t>(i)];
    // A shift of 0 means no arrow, so the table itself needs no separate flag.
    if (s == 0.0) continue;
    const int key = CMultiTransBoxDlg::kLowest + i;
    const QPoint a = m_dlg.anchor(key), b = m_dlg.arrowEnd(key);
    const QColor red = QColor::fromRgba(0xFFFF0000);
    dc.setPen(QPen(red, 3, Qt::SolidLine, Qt::RoundCap));
    const QLineF line(a, b);
    // Runs backwards from the tip, so its far end lies up to 10 pixels behind it. The shaft stops
    // there, so that its thick round end does not stick out past the point; an arrow shorter than
    // 10 pixels is all head.
    QLineF head(b, a);
    head.setLength(std::min(10.0, line.length()));
    const QLineF shaft(a, head.p2());
    dc.drawLine(shaft);
    // Turning the short line by 25 degrees to either side keeps its length and gives the two rear
    // corners of the triangle.
    QLineF l1 = head, l2 = head;
    l1.setAngle(head.angle() + 25);
    l2.setAngle(head.angle() - 25);
    QPolygonF tip;
    tip << b << l1.p2() << l2.p2();
    dc.setPen(Qt::NoPen);
    dc.setBrush(red);
    dc.drawPolygon(tip);
    const int dy = b.y() - a.y();
    // Finds where the arrow crosses the middle line and puts the label 3 pixels right of it. From
    // (100, 60) to (150, 160) with ym 118 the offset is 58 / 100 * 50 = 29, so x = 132. The test
    // for dy avoids a division by zero.
    const int x = a.x() + 3 + (dy == 0 ? 0 : roundToInt(double(ym - a.y()) / dy * (b.x() - a.x())));
    dc.setPen(QColor::fromRgba(0x64FF0000));
    dc.drawText(QRect(x, ym, 100, 16), Qt::AlignLeft | Qt::AlignTop, CMultiTransBoxDlg::shiftLabel(s));
  }
  // While a dragged arrow is not over a lower key its shift is 0 and the loop above draws nothing
  // for it. This grey line to the mouse stands in until a target is hit.
  if (d.arrowSource >= 0 && m_dlg.m_vShifts[static_cast<size_t>(d.arrowSource - CMultiTransBoxDlg::kLowest)] == 0.0) {
    dc.setPen(QPen(QColor::fromRgba(0xFF969696), 1));
    dc.drawLine(m_dlg.anchor(d.arrowSource), d.mouse);
  }
  // The painter on the image has to finish before the image is copied to the widget.
  dc.end();
  p.drawImage(0, 0, image);
}

void CMultiTransArea::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  CMultiTransBoxDlg::Drawing& d = *m_dlg.m_draw;
  d.layout(size());
  const QPoint p = e->position().toPoint();
  const int k = d.keyWidth;
  // The strip above the upper keyboard selects the range; the tests keep the division below within
  // the valid keys.
  if (p.x() >= 10 && p.x() < 10 + CMultiTransBoxDlg::kKeys * k && p.y() >= 10 && p.y() < d.upperTop) {
    const int key = (p.x() - 10) / k + CMultiTransBoxDlg::kLowest;
    if (e->modifiers() & Qt::ShiftModifier) {
      const int lo = m_dlg.m_nRangeLo, hi = m_dlg.m_nRangeHi;
      // Shift moves the nearer end and anchors the farther one. In a range of 40..60 a click on 55
      // is 15 from the low end and 5 from the high one, so 40 stays and the range becomes 40..55.
      // At equal distance the high end stays.
      d.rangeAnchor = std::abs(key - lo) > std::abs(key - hi) ? lo : hi;
    } else {
      d.rangeAnchor = key;
    }
    d.rangeDrag = true;
    // Applies the press at once, so a plain click without a move already selects a single key.
    dragRange(p.x());
    return;
  }
  int pitch = 0;
  if (d.upper.hitTest(p.x(), p.y(), &pitch)) {
    // A press on an upper key clears its shift before the drag starts. That is how a click deletes
    // an arrow: released without reaching a lower key, the shift remains 0.
    m_dlg.m_vShifts[static_cast<size_t>(pitch - CMultiTransBoxDlg::kLowest)] = 0.0;
    d.arrowSource = pitch;
    dragArrow(p);
  }
}

void CMultiTransArea::mouseMoveEvent(QMouseEvent* e) {
  const CMultiTransBoxDlg::Drawing& d = *m_dlg.m_draw;
  if (d.rangeDrag) dragRange(e->position().toPoint().x());
  else if (d.arrowSource >= 0) dragArrow(e->position().toPoint());
}

void CMultiTransArea::dragRange(int x) {
  CMultiTransBoxDlg::Drawing& d = *m_dlg.m_draw;
  // The mouse can leave the strip during a drag, so the key is clamped to the keyboard's ends.
  // floorDiv rounds down for positions left of x = 10 too.
  const int key = std::clamp(floorDiv(x - 10, d.keyWidth) + CMultiTransBoxDlg::kLowest, CMultiTransBoxDlg::kLowest,
                             CMultiTransBoxDlg::kHighest);
  // Sorting the anchor and the current key keeps lo <= hi when the drag crosses the anchor: anchor
  // 60 and key 52 give 52..60.
  m_dlg.m_nRangeLo = std::min(d.rangeAnchor, key);
  m_dlg.m_nRangeHi = std::max(d.rangeAnchor, key);
  m_dlg.showRange();
  update();
}

void CMultiTransArea::dragArrow(QPoint p) {
  CMultiTransBoxDlg::Drawing& d = *m_dlg.m_draw;
  d.mouse = p;
  int target = 0;
  const bool over = d.lower.hitTest(p.x(), p.y(), &target);
  // Stores the shift on each move as target minus source key: from 60 to 63 is 3, to 58 is -2.
  // Leaving the lower keyboard, or dropping on the same key, gives 0 and so no arrow. Dragging
  // yields whole semitones; fractions come from the edit.
  m_dlg.m_vShifts[static_cast<size_t>(d.arrowSource - CMultiTransBoxDlg::kLowest)] =
      over ? static_cast<double>(target - d.arrowSource) : 0.0;
  update();
}

CMultiTransBoxDlg::CMultiTransBoxDlg(QWidget* parent) : CBaseDialog(parent), m_draw(std::make_unique<Drawing>()) {
  setWindowTitle("Eigenschaften Multitransponierbox");
  setProperty("helpId", 420);
  auto* v = new QVBoxLayout(this);
  v->addLayout(besideSwatch(
      boxcolour::multiTransposition,
      stacked({text(10000, "Eine Multitransponierbox arbeitet ähnlich wie eine normale Transponierbox, aber es "
                           "kann eine komplette Tabelle hinterlegt werden, die die Tonhöhenverschiebung für jeden "
                           "einzelnen Ton (auf der Klaviatur) angibt."),
               text(10001, "Auf diese Weise kann z.B. ein Wechsel zwischen Dur und Moll realisiert werden, oder "
                           "es können gezielt einzelne unsaubere Töne umgestimmt werden."),
               text(10002, "Um Töne an einzelnen Stellen von der Wirkung dieser Box AUSZUSCHLIEßEN, können über "
                           "diese Töne NORMALE Transponierboxen mit Tonhöhenverschiebung 0 gelegt werden."),
               text(10003, "Die vertikale Ausdehnung dieser Box hat keine Bedeutung!")})));

  auto* group = named(new QGroupBox("Tonhöhenverschiebung"), 1010);
  auto* gv = new QVBoxLayout(group);
  gv->setContentsMargins(10, 20, 10, 10);
  // The area stores the dialog by reference and paints from its members, so its m_draw must exist
  // before the first paint; the initializer list creates it.
  gv->addWidget(m_area = new CMultiTransArea(*this));
  v->addWidget(group);

  v->addWidget(text(10004, "Zum Ändern der Tonhöhenverschiebungen haben Sie folgende Möglichkeiten:"));
  v->addWidget(text(10005, "- Ziehen Sie mit der linken Maustaste Pfeile von der oberen zur unteren Klaviatur."));
  v->addWidget(text(10006, "(Löschen eines Pfeils durch Klick auf dessen Anfang.)"));
  v->addWidget(text(10007, "- Verwenden Sie die untenstehende Option."));
  auto* set = new QHBoxLayout;
  set->addWidget(new QLabel("Tonbereich"));
  set->addWidget(m_lo = edit(1021));
  set->addWidget(new QLabel("bis"));
  set->addWidget(m_hi = edit(1022));
  set->addWidget(new QLabel("im"));
  set->addWidget(m_pitchClass = named(new QComboBox, 1020));
  set->addWidget(new QLabel("auf:"));
  set->addWidget(m_shift = edit(1023));
  set->addWidget(new QLabel("Halbtöne"));
  auto* setButton = named(new QPushButton("Setzen"), 1024);
  // Keeps the button from becoming the dialog's default on its own. What Enter does is decided in
  // keyPressEvent.
  setButton->setAutoDefault(false);
  set->addWidget(setButton);
  set->addStretch(1);
  v->addLayout(set);
  v->addWidget(text(10010, "(60 = C4 = c', 61 = cis', ...)"));
  v->addWidget(text(10008, "Verschiebungswert: < 0 = tiefer, 0 = original, > 0 = höher; auch Kommazahlen!"));
  v->addWidget(text(10009, "Der Tonbereich kann auch durch (Umschalt +) Ziehen mit linker Maustaste im "
                           "Markierungsbereich der oberen Klaviatur bearbeitet werden!"));
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Alter Ton - Faktor:"), 0, 0);
  g->addWidget(m_old = edit(1030), 0, 1);
  g->addLayout(stacked({text(10011, kOldFactorHint), text(10012, kBetterHint)}), 0, 2);
  g->addWidget(new QLabel("Neuer Ton - Faktor:"), 1, 0);
  g->addWidget(m_new = edit(1031), 1, 1);
  g->addWidget(text(10013, kFactorHint), 1, 2);
  g->addWidget(new QLabel("Schwellwert - nur Töne verändern, die lauter als:"), 2, 0);
  g->addWidget(m_threshold = edit(1032), 2, 1);
  g->addWidget(text(10014, "Durch Hochsetzen dieses Wertes kann das unerwünschte Transponieren von "
                           "\"Obertondreck\" verhindert werden!"),
               2, 2);
  g->setColumnStretch(2, 1);
  v->addLayout(g);
  v->addWidget(buttonRow(this));

  // Item index equals pitch class, since 60 is a C: index 0 is C, 11 is B, and index 12 is the
  // entry for all classes. onSet relies on this order.
  for (int pc = 0; pc < 12; ++pc) m_pitchClass->addItem(spectrumdlg::qs(getNoteName(60 + pc)));
  m_pitchClass->addItem("[alle]");
  connect(setButton, &QPushButton::clicked, this, [this] { onSet(); });
  for (QLineEdit* e : {m_lo, m_hi}) connect(e, &QLineEdit::textChanged, this, [this] { rangeEdited(); });
}

CMultiTransBoxDlg::~CMultiTransBoxDlg() = default;

QString CMultiTransBoxDlg::shiftLabel(double s) {
  // The sign is written apart from the number: 2 becomes "+ 2.0" and -1.5 becomes "- 1.5". Zero
  // would get a minus, but paintEvent skips zero shifts.
  return s > 0 ? spectrumdlg::qs(fmt::sprintf("+ %.1f", s)) : spectrumdlg::qs(fmt::sprintf("- %.1f", std::abs(s)));
}

int CMultiTransBoxDlg::keyWidth() const { return laidOut().keyWidth; }
int CMultiTransBoxDlg::upperKeyboardTop() const { return laidOut().upperTop; }
int CMultiTransBoxDlg::lowerKeyboardTop() const { return laidOut().lowerTop; }
int CMultiTransBoxDlg::keyLength() const { return laidOut().keyLength; }

const CMultiTransBoxDlg::Drawing& CMultiTransBoxDlg::laidOut() const {
  // Lays out on demand, so the accessors give right values even before the first paint. It can do
  // so from a const method because m_draw is a pointer and constness does not reach the Drawing
  // behind it.
  m_draw->layout(m_area->size());
  return *m_draw;
}

QPoint CMultiTransBoxDlg::anchor(int key) const {
  const Drawing& d = laidOut();
  const int bl = d.upper.getBlackKeyLength();
  // Arrows start in the middle of a black key, or in the middle of the part of a white key that
  // lies below the black ones. If black keys were 40 long and white ones 72, that would be 20 and
  // 56 below upperTop.
  const int y = d.upperTop + (CClaviature::isBlackKey(key) ? bl / 2 : (bl + d.keyLength) / 2);
  return {10 + d.scale.getIndex(key, true), y};
}

QPoint CMultiTransBoxDlg::arrowEnd(int key) const {
  const Drawing& d = laidOut();
  const double s = m_vShifts[static_cast<size_t>(key - kLowest)];
  // Uses the fractional pitch, so a shift of 0.5 on key 60 asks the scale for 60.5 and the arrow
  // can point between two keys.
  return {10 + d.scale.getIndex(key + s, false), d.lowerTop + d.lower.getBlackKeyLength() / 2};
}

void CMultiTransBoxDlg::fromBox(const CToneMultiTransposeBox& b) {
  m_vShifts = b.shifts;
  // Fills a short table with zeros and cuts a long one, so that key - kLowest is a valid index for
  // each key of the keyboard.
  m_vShifts.resize(kKeys, 0.0);
  m_dOldFactor = b.oldFactor;
  m_dNewFactor = b.newFactor;
  m_dThreshold = b.threshold;
  m_nRangeLo = b.setFrom;
  m_nRangeHi = b.setTo;
  m_nPitchClass = b.setMode;
  // The shift value travels as text and is parsed only in onSet, so it returns to the box just as
  // the user left it.
  m_strShift = spectrumdlg::qs(b.setValue);
}

void CMultiTransBoxDlg::toBox(CToneMultiTransposeBox& b) const {
  b.shifts = m_vShifts;
  b.oldFactor = m_dOldFactor;
  b.newFactor = m_dNewFactor;
  b.threshold = m_dThreshold;
  b.setFrom = m_nRangeLo;
  b.setTo = m_nRangeHi;
  b.setMode = m_nPitchClass;
  b.setValue = str(m_strShift);
}

void CMultiTransBoxDlg::showEvent(QShowEvent* e) {
  for (int id = 10000; id <= 10014; ++id) setCtrlColors(id, kHintColour, CLR_NONE);
  // The low end is clamped first and then serves as the lower limit of the high end, which
  // guarantees lo <= hi. A range stored the wrong way round shrinks to its first key.
  m_nRangeLo = std::clamp(m_nRangeLo, int(kLowest), int(kHighest));
  m_nRangeHi = std::clamp(m_nRangeHi, m_nRangeLo, int(kHighest));
  m_old->setText(number(m_dOldFactor));
  m_new->setText(number(m_dNewFactor));
  m_threshold->setText(number(m_dThreshold));
  m_pitchClass->setCurrentIndex(std::clamp(m_nPitchClass, 0, 12));
  m_shift->setText(m_strShift);
  showRange();
  fitHeightForWidth(this);
  CBaseDialog::showEvent(e);
}

void CMultiTransBoxDlg::showRange() {
  // Stops rangeEdited from reading a half-written pair. Going from 70..80 to 40..50, writing 40
  // into the first edit would be read as the valid range 40..80, m_nRangeHi would become 80, and
  // the second edit would then show 80 instead of 50.
  m_bSelfWrite = true;
  m_lo->setText(QString::asprintf("%d", m_nRangeLo));
  m_hi->setText(QString::asprintf("%d", m_nRangeHi));
  m_bSelfWrite = false;
}

// Succeeds if both texts are whole numbers on the keyboard with the first not above the second. On
// failure lo and hi are left untouched, and callers keep their earlier range.
bool CMultiTransBoxDlg::readRange(int& lo, int& hi) const {
  bool ok1 = false, ok2 = false;
  const int a = m_lo->text().trimmed().toInt(&ok1);
  const int b = m_hi->text().trimmed().toInt(&ok2);
  if (!ok1 || !ok2 || a < kLowest || b > kHighest || a > b) return false;
  lo = a;
  hi = b;
  return true;
}

void CMultiTransBoxDlg::rangeEdited() {
  if (m_bSelfWrite) return;
  int lo = 0, hi = 0;
  // Half-typed numbers are ignored without a message, so the strip keeps showing the last valid
  // range while the user types. An unchanged range needs no repaint.
  if (!readRange(lo, hi) || (lo == m_nRangeLo && hi == m_nRangeHi)) return;
  m_nRangeLo = lo;
  m_nRangeHi = hi;
  m_area->update();
}

// Writes one shift to the chosen keys of the range. Both inputs are checked before a member
// changes, so a refused input leaves the table alone.
void CMultiTransBoxDlg::onSet() {
  int lo = 0, hi = 0;
  if (!readRange(lo, hi)) {
    AfxMessageBox("Ungültige Eingabe in den Feldern 'Tonbereich'.", MB_ICONERROR);
    m_lo->setFocus();
    return;
  }
  double value = 0;
  if (!parseNumber(m_shift->text(), value)) {
    AfxMessageBox("Ungültige Eingabe im Feld 'Verschiebungswert'.", MB_ICONERROR);
    m_shift->setFocus();
    return;
  }
  m_nRangeLo = lo;
  m_nRangeHi = hi;
  m_nPitchClass = std::max(0, m_pitchClass->currentIndex());
  m_strShift = m_shift->text();
  // With 60..72 and index 4 only key 64 is set, as 64 % 12 = 4; index 12 sets each key of the
  // range. Other keys keep their shifts, and a value of 0 removes the arrows of the chosen keys.
  for (int key = lo; key <= hi; ++key)
    if (m_nPitchClass == 12 || key % 12 == m_nPitchClass) m_vShifts[static_cast<size_t>(key - kLowest)] = value;
  m_area->update();
}

void CMultiTransBoxDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    QWidget* f = focusWidget();
    // Enter in one of the four inputs of the set row applies the row instead of closing the
    // dialog; elsewhere it confirms the dialog.
    if (f == m_pitchClass || f == m_lo || f == m_hi || f == m_shift) {
      onSet();
      return;
    }
    accept();
    return;
  }
  CBaseDialog::keyPressEvent(e);
}

void CMultiTransBoxDlg::accept() {
  double oldFactor = 0, newFactor = 0, threshold = 0;
  // The three numbers are read into locals, so a failure at the last one leaves the first two
  // members unchanged. The old factor is unlimited to allow values below 0, and the threshold lies
  // in 0..1.
  if (!checkNumber(m_old, oldFactor) || !checkDoubleRange(m_new, 0.0, 100000.0, newFactor) ||
      !checkDoubleRange(m_threshold, 0.0, 1.0, threshold))
    return;
  m_dOldFactor = oldFactor;
  m_dNewFactor = newFactor;
  m_dThreshold = threshold;
  int lo = 0, hi = 0;
  // An unreadable range does not block closing: it is just an aid for the set row, and the last
  // valid one is kept. The same holds for the shift text, which is stored unparsed.
  if (readRange(lo, hi)) {
    m_nRangeLo = lo;
    m_nRangeHi = hi;
  }
  m_nPitchClass = std::max(0, m_pitchClass->currentIndex());
  m_strShift = m_shift->text();
  CBaseDialog::accept();
}

// ---- 422 / 423 -------------------------------------------------------------------

CBoxDuplicateDlg::CBoxDuplicateDlg(const CSpektrumDok& doc, int currentProfile, QWidget* parent)
    : CBoxDuplicateDlg(doc, currentProfile, -1, parent) {}

CBoxDuplicateDlg::CBoxDuplicateDlg(const CSpektrumDok& doc, int currentProfile, int viewMode, QWidget* parent)
    : CBaseDialog(parent), m_doc(doc), m_nCurrent(currentProfile) {
  // A viewMode below 0 means a single box, which is what the public constructor passes. From 0 up
  // it is the dialog for the marked range, where 1 names the tone view and other values the
  // frequency view.
  const bool many = viewMode >= 0;
  setWindowTitle(many ? "Boxen in anderes Profil duplizieren" : "Box in anderes Profil duplizieren");
  setProperty("helpId", many ? 423 : 422);
  auto* v = new QVBoxLayout(this);
  if (many)
    v->addWidget(text(1000, viewMode == 1 ? "Von allen Boxen (Tonansicht) im markierten Bereich des Profils"
                                          : "Von allen Boxen (Frequenzansicht) im markierten Bereich des Profils"));
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Profil:"), 0, 0);
  g->addWidget(named(new QLabel(spectrumdlg::qs(profileName(currentProfile))), 1010), 0, 1);
  g->addWidget(new QLabel("Zielprofil:"), 1, 0);
  g->addWidget(m_target = named(new QComboBox, 1020), 1, 1);
  g->setColumnStretch(2, 1);
  v->addLayout(g);
  if (many)
    v->addWidget(text(10000, "Info: Die im Zielprofil schon vorhandenen Boxen im Bereich bleiben bestehen. Ist dies "
                             "nicht gewünscht, können sie vorher über die Option 'Bereich: Boxen löschen' entfernt "
                             "werden."));
  v->addWidget(defaultsButton(this,
                              [this] {
                                // Takes the default from a freshly built configuration, so the
                                // number is kept in one place. showTarget may still move it if it
                                // is the current profile.
                                m_conf.m_nTargetProfile = CBoxDuplicateDlgConf().m_nTargetProfile;
                                showTarget(m_conf.m_nTargetProfile);
                              }),
               0, Qt::AlignLeft);
  v->addWidget(buttonRow(this));
  // The current profile is left out, so a list index is not a profile number: with current profile
  // 1, index 1 is profile 2. That is why showTarget and accept go by the name.
  for (int i = 0; i < CSpektrumDok::kProfiles; ++i)
    if (i != currentProfile) m_target->addItem(spectrumdlg::qs(profileName(i)));
}

std::string CBoxDuplicateDlg::profileName(int i) const {
  // Gives an empty name for an index outside the document's list, which may be shorter than
  // kProfiles.
  return i >= 0 && static_cast<size_t>(i) < m_doc.m_profileNames.size() ? m_doc.m_profileNames[static_cast<size_t>(i)]
                                                                        : std::string();
}

void CBoxDuplicateDlg::showEvent(QShowEvent* e) {
  // Reads m_conf at the first show and not in the constructor, so the caller can set it in
  // between. Showing the dialog again keeps the user's choice.
  if (!m_bStarted) {
    m_bStarted = true;
    setCtrlColors(10000, kHintColour, CLR_NONE);
    showTarget(m_conf.m_nTargetProfile);
  }
  CBaseDialog::showEvent(e);
}

void CBoxDuplicateDlg::showTarget(int target) {
  // Source and target must differ. If they are the same, profile 1 is taken, or 0 when the current
  // one is 1: current 0 gives 1, current 1 gives 0, current 3 gives 1.
  if (target == m_nCurrent) target = m_nCurrent == 1 ? 0 : 1;
  m_conf.m_nTargetProfile = target;
  m_target->setCurrentIndex(m_target->findText(spectrumdlg::qs(profileName(target)), Qt::MatchExactly));
}

void CBoxDuplicateDlg::accept() {
  const std::string chosen = str(m_target->currentText());
  // Turns the chosen text back into a profile number. If no name matches, m_conf keeps the target
  // that showTarget set.
  for (int i = 0; i < CSpektrumDok::kProfiles; ++i)
    if (profileName(i) == chosen) {
      m_conf.m_nTargetProfile = i;
      break;
    }
  CBaseDialog::accept();
}

// The variant for several boxes. A negative viewMode is raised to 0, as the base would otherwise
// take it for the single box dialog.
CBoxesDuplicateDlg::CBoxesDuplicateDlg(const CSpektrumDok& doc, int currentProfile, int viewMode, QWidget* parent)
    : CBoxDuplicateDlg(doc, currentProfile, viewMode < 0 ? 0 : viewMode, parent) {}
