/*
 * Keeps the tabs of the tone recognition dialog and the dialog's working record in step. A table
 * of parameter descriptions drives the shared base class: its constructor creates the fields and
 * sliders, each derived constructor lays them out and ends with finishPage(), and until then
 * changes are ignored. A user's change is checked, written to the record, copied to the partner
 * control and followed by updatePreview(), while two flags keep a control that was set by code
 * from answering. The tab for loading and saving has no parameters and passes its buttons on to
 * the dialog.
 */
#include "dialogs/recognition/ToeneExtraktPages.h"

#include "dialogs/recognition/PitchEqEditor.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "recognition/ToneExtractParam.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF explanationColor = RGB(32, 64, 192);

QLabel* makeLabel(const char* text, QWidget* parent, int id = -1) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  if (id >= 0) l->setObjectName(ctlName(id));
  return l;
}

}  // namespace

// ---- The shared mechanism ----------------------------------------------------

CToeneExtraktPage::CToeneExtraktPage(CToeneExtraktDlg* dlg, int group, const char* className,
                                     std::vector<Param> params, QWidget* parent)
    : CBasePropertyPage(parent), m_pDlg(dlg), m_nGroup(group), m_className(className),
      m_params(std::move(params)) {
  // Field, slider and description of a parameter share the index i, so the order of the list given
  // by the derived class fixes the control numbers as well as the rows that addRows() picks.
  for (int i = 0; i < paramCount(); ++i) {
    auto* e = new QLineEdit(this);
    e->setObjectName(ctlName(1200 + i));
    e->setFixedWidth(70);
    connect(e, &QLineEdit::textChanged, this, [this, i] { onEditChanged(i); });
    m_edits.push_back(e);
    const Param& p = m_params[static_cast<size_t>(i)];
    QSlider* s = nullptr;
    // With 0 steps a null pointer is stored in the slider's place, so that m_sliders stays aligned
    // with m_edits. Code that uses slider(i) for such a parameter has to test it first.
    if (p.steps > 0) {
      s = new QSlider(Qt::Horizontal, this);
      s->setObjectName(ctlName(1100 + i));
      s->setRange(0, p.steps);
      s->setMinimumWidth(160);
      if (!p.intValue && p.maxExp > p.minExp) {
        // A tick at every power of ten of the scale.
        s->setTickPosition(QSlider::TicksBelow);
        // A scale from 10^-5 to 10^0 with 1000 steps gets 1000 / 5 = 200, one from 10^-2 to 10^1
        // gets 1000 / 3 = 333. The condition above keeps the divisor positive.
        s->setTickInterval(std::max(1, p.steps / (p.maxExp - p.minExp)));
      }
      connect(s, &QSlider::valueChanged, this, [this, i] { onSliderChanged(i); });
    }
    m_sliders.push_back(s);
  }
}

// The pages hold no copy of the settings: what one page writes is what the dialog and the other
// pages read next.
CToneExtractParam& CToeneExtraktPage::param() const { return m_pDlg->m_param; }

// Integer parameters have no double field and end in the error too: on the third page nr 2
// (minDuration) is valid, while nr 0 and 1 are not.
double& CToeneExtraktPage::getParamValue(int nr) {
  if (nr < 0 || nr >= paramCount() || !m_params[static_cast<size_t>(nr)].value)
    fatalError(fmt::format("{}::getParamValue - Invalid nr", m_className));
  return param().*(m_params[static_cast<size_t>(nr)].value);
}

// Parses and checks without touching the record, so that typing can be tested before anything is
// stored. *value is written only on success and holds the stored form: a ratio for decibel fields,
// a whole number for integer fields.
bool CToeneExtraktPage::readValue(int i, const QString& text, double* value) const {
  const Param& p = m_params[static_cast<size_t>(i)];
  const std::string s = text.toStdString();
  if (p.intValue) {
    int n = 0;
    // Both limits are allowed values: with 1 to 10, "10" passes and "11" is refused.
    if (!stringToInt(s, &n) || n < p.intLo || n > p.intHi) return false;
    *value = n;
    return true;
  }
  double x = 0;
  // Infinity and NaN are stopped here, before the conversion from decibels.
  if (!stringToDouble(s, &x) || !std::isfinite(x)) return false;
  // A decibel figure whose ratio overflows is no value.
  if (p.decibel) x = fromDecibel(x);
  if (!std::isfinite(x)) return false;
  // The limit applies to the ratio, not to the decibel figure that was typed. Zero passes only
  // where the parameter allows it, and negative numbers are refused throughout.
  if (!(x > 0 || (p.zeroAllowed && x == 0)) || x > p.maxValue) return false;
  *value = x;
  return true;
}

// Converts between one record field and its text. Reading returns false on an invalid text and
// leaves the record as it was; writing cannot fail.
bool CToeneExtraktPage::exchangeEdit(bool toControl, int i) {
  const Param& p = m_params[static_cast<size_t>(i)];
  QLineEdit* e = edit(i);
  if (toControl) {
    std::string text;
    if (p.intValue)
      text = fmt::format("{}", param().*(p.intValue));
    else if (p.decibel)
      text = fmt::sprintf("%.1f", toDecibel(param().*(p.value)));
    else
      text = formatSignificant(param().*(p.value), 2);
    // setText() emits textChanged synchronously. Without the flag onEditChanged() would read the
    // rounded text back and replace the exact value in the record.
    m_bSettingText = true;
    e->setText(QString::fromStdString(text));
    m_bSettingText = false;
    return true;
  }
  double v = 0;
  if (!readValue(i, e->text(), &v)) return false;
  if (p.intValue)
    param().*(p.intValue) = static_cast<int32_t>(v);
  else
    param().*(p.value) = v;
  return true;
}

// Maps the slider to a power of ten. With minExp -5, maxExp 0 and 1000 steps, the value 0.01 has
// the logarithm -2 and lands on 1000 * (-2 + 5) / 5 = 600; position 600 gives 10^(-5 + 600 * 5 /
// 1000) = 0.01 again.
void CToeneExtraktPage::exchangeSlider(bool toControl, int i) {
  const Param& p = m_params[static_cast<size_t>(i)];
  QSlider* s = slider(i);
  // Parameters without a slider leave here, which also keeps their equal exponents out of the
  // divisions below.
  if (!s) return;
  const int n = p.steps;
  if (toControl) {
    int pos = 0;
    if (p.intValue) {
      // Integer sliders start at the value 1, so the position is one less than the value.
      pos = param().*(p.intValue) - 1;
    } else {
      const double v = param().*(p.value);
      // The logarithm of 0 does not exist, so 0 stays at the left end.
      if (v != 0)
        pos = static_cast<int>(std::lround(n * (std::log10(v) - p.minExp) / (p.maxExp - p.minExp)));
    }
    m_bSettingSlider = true;
    // The field accepts values beyond the slider's scale; these show as the slider at its end
    // while the record keeps the real value. The flag around the call keeps the clamped position
    // from being written back.
    s->setValue(std::clamp(pos, 0, n));
    m_bSettingSlider = false;
    return;
  }
  // Where zero is allowed, the leftmost position means exactly 0 and not the smallest power of
  // ten: with minExp -3, position 0 stores 0, and position 1 is the first to store a value near
  // 0.001.
  const int pos = s->value();
  if (p.intValue)
    param().*(p.intValue) = pos + 1;
  else if (p.zeroAllowed && pos == 0)
    param().*(p.value) = 0;
  else
    param().*(p.value) = std::pow(10.0, p.minExp + pos * double(p.maxExp - p.minExp) / n);
}

// Reading goes through the edit fields and not the sliders, since the fields can hold values that
// the scale does not reach.
bool CToeneExtraktPage::exchangeParams(bool toControls) {
  // A page that is not finished reports success, so it does not stop a pass over all pages.
  if (!m_bInitialised) return true;
  if (toControls) {
    for (int i = 0; i < paramCount(); ++i) {
      exchangeEdit(true, i);
      exchangeSlider(true, i);
    }
    // The switches have to be set before enableControls(), which derives the enabled state from
    // them.
    switchesToControls();
    enableControls();
    return true;
  }
  for (int i = 0; i < paramCount(); ++i)
    if (!exchangeEdit(false, i)) {
      // The page must be in front before its field can take the focus. Fields before the invalid
      // one have already been stored at this point, the switches have not.
      m_pDlg->m_pSheet->setCurrentWidget(this);
      AfxMessageBox("Ungültige Eingabe.", MB_ICONERROR);
      edit(i)->setFocus();
      edit(i)->selectAll();
      return false;
    }
  switchesFromControls();
  return true;
}

void CToeneExtraktPage::onEditChanged(int i) {
  // Leaves at once for text set by exchangeEdit() and for signals during construction.
  if (m_bSettingText || !m_bInitialised) return;
  double v = 0;
  // While typing, an invalid text is simply not taken.
  if (!readValue(i, edit(i)->text(), &v)) return;
  exchangeEdit(false, i);
  m_pDlg->m_bChanged = true;
  // Moves the slider under its own flag, so the typed number is not replaced by the value of the
  // nearest slider position.
  exchangeSlider(true, i);
  // A parameter used by the first recognition step makes that step's result stale, so the preview
  // is invalidated; for the others the result can stay.
  m_pDlg->updatePreview(m_params[static_cast<size_t>(i)].step1);
}

void CToeneExtraktPage::onSliderChanged(int i) {
  // Ignores positions set by exchangeSlider(), so that only the user's own movement reaches the
  // record.
  if (m_bSettingSlider || !m_bInitialised) return;
  m_pDlg->m_bChanged = true;
  exchangeSlider(false, i);
  exchangeEdit(true, i);
  // Paints the new number at once instead of waiting for the event loop, so that it is on the
  // screen before updatePreview() starts.
  edit(i)->repaint();
  m_pDlg->updatePreview(m_params[static_cast<size_t>(i)].step1);
}

// Connected to clicked(), which Qt does not emit for setChecked(). Setting the switches from the
// record therefore needs no guard flag.
void CToeneExtraktPage::switchClicked() {
  m_pDlg->m_bChanged = true;
  switchesFromControls();
  enableControls();
  if (switchesRefreshPreview()) m_pDlg->updatePreview(false);
}

// Resets the record first and then brings the controls after it. The preview is invalidated
// whatever the page, since the group may contain parameters of the first step.
void CToeneExtraktPage::OnReset() {
  if (AfxMessageBox("Möchten Sie die Erkennungsparameter auf dieser Registerkarte auf ihre "
                    "Standardwerte zurücksetzen?",
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  param().setDefaults(m_nGroup);
  // Has to come before the controls are filled, because it can change threshold values that they
  // show.
  m_pDlg->normaliseDetectionFlags();
  m_pDlg->m_bChanged = true;
  exchangeParams(true);
  afterReset();
  m_pDlg->updatePreview(true);
}

// Appends one grid row for each label; labels[k] belongs to parameter firstRow + k. units needs an
// entry for every label, even an empty one, whereas ends is read only for parameters that have a
// slider.
void CToeneExtraktPage::addRows(QGridLayout* grid, int firstRow,
                                const std::vector<const char*>& labels,
                                const std::vector<const char*>& units,
                                const std::vector<std::pair<const char*, const char*>>& ends) {
  for (size_t k = 0; k < labels.size(); ++k) {
    const int i = firstRow + static_cast<int>(k);
    const int row = grid->rowCount();
    grid->addWidget(makeLabel(labels[k], this), row, 0);
    grid->addWidget(edit(i), row, 1);
    if (units[k][0]) grid->addWidget(makeLabel(units[k], this), row, 2);
    if (slider(i)) {
      grid->addWidget(makeLabel(ends[k].first, this), row, 3, Qt::AlignRight);
      grid->addWidget(slider(i), row, 4);
      grid->addWidget(makeLabel(ends[k].second, this), row, 5);
    }
  }
}

// A negative id takes the next free number from m_nextExplanation, because the colour below is
// assigned by control number and so needs a unique one.
void CToeneExtraktPage::addExplanation(QVBoxLayout* box, int id, const char* text) {
  auto* l = makeLabel(text, this, id >= 0 ? id : m_nextExplanation++);
  l->setWordWrap(true);
  box->addWidget(l);
  // Recovers the number from the object name by skipping its three-character prefix, which covers
  // given and generated numbers alike.
  setCtrlColors(l->objectName().mid(3).toInt(), explanationColor, CLR_NONE);
}

// Has to be the last call of a page's constructor: it adds the reset button at the bottom and then
// opens the page for changes and exchanges.
void CToeneExtraktPage::finishPage(QVBoxLayout* box) {
  box->addStretch(1);
  QPushButton* reset = newDefaultsButton(3000, this);
  connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(reset);
  box->addLayout(row);
  m_bInitialised = true;
}

// ---- "Standard" ----------------------------------------------------------------

namespace {

using P = CToeneExtraktPage::Param;
using R = CToneExtractParam;

// The largest values the stored settings hold (the project and ".recog"
// readers refuse larger ones).
constexpr double maxRatio = 1e10, maxFactor = 1e6, maxSeconds = 100.0, maxLevelRatio = 100.0;

// Describes a threshold stored as a ratio but shown in decibels. The slider runs from 0.00001 to
// 1, the field accepts ratios up to maxRatio, and zero is refused because it has no decibel
// figure.
P dbParam(double R::* v) {
  P p;
  p.value = v;
  p.maxValue = maxRatio;
  p.decibel = true;
  p.minExp = -5;
  p.maxExp = 0;
  return p;
}
// Describes a plain number. maxValue limits the field and the exponents limit the slider, and the
// two may differ: velocityFactor slides from 1 to 100000 but can be typed up to 1000000.
P numParam(double R::* v, double maxValue, int minExp, int maxExp, bool zero, bool step1 = false,
           int steps = 1000) {
  P p;
  p.value = v;
  p.maxValue = maxValue;
  p.minExp = minExp;
  p.maxExp = maxExp;
  p.zeroAllowed = zero;
  p.step1 = step1;
  p.steps = steps;
  return p;
}
// Because integer sliders start at 1, lo has to be 1 and steps has to be hi - 1, as in 126 steps
// for 1 to 127.
P intParam(int32_t R::* v, int steps, int lo, int hi, bool step1) {
  P p;
  p.intValue = v;
  p.steps = steps;
  p.intLo = lo;
  p.intHi = hi;
  p.step1 = step1;
  return p;
}

}  // namespace

// The order of this list must match the labels, units and end words passed to addRows() below.
CToeneExtraktPage0::CToeneExtraktPage0(CToeneExtraktDlg* dlg, QWidget* parent)
    : CToeneExtraktPage(dlg, 0, "CToeneExtraktPage0",
                        {dbParam(&R::onsetThreshold), dbParam(&R::reattackThreshold),
                         dbParam(&R::endThreshold), numParam(&R::velocityFactor, maxFactor, 0, 5, false),
                         numParam(&R::importanceFilter, maxFactor, -3, 3, true)},
                        parent) {
  setProperty("helpId", 201);
  auto* box = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  addRows(grid, 0,
          {"Tonanschläge:", "Wiederanschläge:", "Tonenden:",
           "Berechnung Midi-Lautstärke (1-127) aus Wave-Lautstärke", "Wichtigkeitsfilter"},
          {"dB", "dB", "dB", "", ""},
          {{"viele Töne", "wenig Töne"},
           {"oft", "selten"},
           {"Töne lang, ineinander fließend", "Töne kurz, abgehackt"},
           {"leise", "laut"},
           {"alle Töne", "nur wichtige Töne"}});
  box->addLayout(grid);
  m_midiOnly = new QRadioButton("erkenne nur Midi-Noten", this);
  m_midiOnly->setObjectName(ctlName(1300));
  m_waveLines = new QRadioButton("erkenne auch Wave-Verläufe", this);
  m_waveLines->setObjectName(ctlName(1301));
  box->addWidget(m_midiOnly);
  box->addWidget(m_waveLines);
  for (QRadioButton* r : {m_midiOnly, m_waveLines})
    connect(r, &QRadioButton::clicked, this, [this] { switchClicked(); });
  finishPage(box);
}

void CToeneExtraktPage0::switchesToControls() {
  // Qt ignores unchecking the active button of an exclusive group. The call that passes true does
  // the switching, so the order of the two does not matter.
  m_midiOnly->setChecked(m_pDlg->m_param.recogWaveLines == 0);
  m_waveLines->setChecked(m_pDlg->m_param.recogWaveLines != 0);
}

void CToeneExtraktPage0::switchesFromControls() {
  m_pDlg->m_param.recogWaveLines = m_waveLines->isChecked() ? 1 : 0;
}

// ---- "Erweitert" ---------------------------------------------------------------

CToeneExtraktPage1::CToeneExtraktPage1(CToeneExtraktDlg* dlg, QWidget* parent)
    : CToeneExtraktPage(dlg, 1, "CToeneExtraktPage1",
                        {dbParam(&R::slowOnsetThreshold), numParam(&R::alignStartsWindow, maxSeconds, -2, 1, true)},
                        parent) {
  setProperty("helpId", 202);
  auto* box = new QVBoxLayout(this);
  addExplanation(box, -1, "Schwellwert: Langsam einsetzende Töne");
  auto* grid = new QGridLayout;
  addRows(grid, 0, {"Tonanfänge:"}, {"dB"}, {{"viele Töne", "wenig Töne"}});
  box->addLayout(grid);
  m_align = new QCheckBox("verschiebe Anfang von Tönen auf gemeinsamen Zeitpunkt, wenn", this);
  m_align->setObjectName(ctlName(1000));
  connect(m_align, &QCheckBox::clicked, this, [this] { switchClicked(); });
  box->addWidget(m_align);
  auto* grid2 = new QGridLayout;
  // firstRow is 1 because parameter 0 already sits in the grid above the check box.
  addRows(grid2, 1, {"Anfangszeiten weniger als"}, {"s differieren"},
          {{"fein (keine Quantisierung)", "grob"}});
  box->addLayout(grid2);
  finishPage(box);
}

void CToeneExtraktPage1::switchesToControls() {
  m_align->setChecked(m_pDlg->m_param.alignStartsOn != 0);
}

void CToeneExtraktPage1::switchesFromControls() {
  m_pDlg->m_param.alignStartsOn = m_align->isChecked() ? 1 : 0;
}

// The window of parameter 1 has a meaning only while the alignment is on. Its value stays in the
// record when the controls are greyed out.
void CToeneExtraktPage1::enableControls() {
  edit(1)->setEnabled(m_align->isChecked());
  slider(1)->setEnabled(m_align->isChecked());
}

// ---- "Profi" -------------------------------------------------------------------

CToeneExtraktPage2::CToeneExtraktPage2(CToeneExtraktDlg* dlg, QWidget* parent)
    : CToeneExtraktPage(dlg, 2, "CToeneExtraktPage2",
                        {intParam(&R::noiseSamples, 9, 1, 10, true),
                         intParam(&R::minVelocity, 126, 1, 127, false),
                         numParam(&R::minDuration, maxSeconds, -2, 1, true)},
                        parent) {
  setProperty("helpId", 203);
  auto* box = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  addRows(grid, 0, {"Rauschunterdrückung:", "Midi-Lautstärke >=", "Dauer >="}, {"Samples", "", "s"},
          {{"keine Unterdr.", "starke Unterdr."},
           {"alle Töne", "nur laute Töne"},
           {"alle Töne", "nur lange Töne"}});
  box->addLayout(grid);
  box->addWidget(makeLabel("Tonhöhen-Equalizer", this));
  addExplanation(box, -1,
                 "(keine Auswirkung auf die endgültige Lautstärke, nur auf die Erkennungsschwelle)");
  m_editor = new CPitchEqEditor(this);
  m_editor->setObjectName(ctlName(1000));
  m_editor->setFixedSize(47 + 7 + 88 * 5, 150);
  box->addWidget(m_editor);
  auto* help = new QHBoxLayout;
  // Starts empty and is filled by the onLabel callback below, so its width is fixed to a minimum
  // in advance.
  m_nodeLabel = makeLabel("", this, 1001);
  m_nodeLabel->setMinimumWidth(140);
  setCtrlColors(1001, explanationColor, CLR_NONE);
  help->addWidget(m_nodeLabel);
  auto* hints = new QVBoxLayout;
  for (const char* t : {"Knoten verschieben: Linke Maustaste!",
                        "Neuer Knoten / Knoten löschen: Rechte Maustaste!"})
    addExplanation(hints, -1, t);
  help->addLayout(hints);
  box->addLayout(help);
  // The curve takes no part in exchangeEdit(), so its changes set the dialog's flag here. They
  // keep the result of the first step.
  m_editor->onChanged = [this] {
    m_pDlg->m_bChanged = true;
    m_pDlg->updatePreview(false);
  };
  // A negative value clears the text, for instance when there is no node to describe.
  m_editor->onLabel = [this](double v) {
    m_nodeLabel->setText(v < 0 ? QString()
                               : QString::fromStdString("Knoten: Wert = " + formatSignificant(v, 2)));
  };
  // The editor gets the addresses of the two record fields and no copies, so the record has to
  // outlive it.
  m_editor->setNodes(&m_pDlg->m_param.pitchEqPitches, &m_pDlg->m_param.pitchEqWeights);
  finishPage(box);
}

// There is nothing to copy, since the editor points at the record; a repaint is enough to show new
// contents.
void CToeneExtraktPage2::switchesToControls() { m_editor->update(); }

// Called by OnReset() once the record holds the defaults again.
void CToeneExtraktPage2::afterReset() { m_editor->reset(); }

// ---- "Experte" -----------------------------------------------------------------

CToeneExtraktPage3::CToeneExtraktPage3(CToeneExtraktDlg* dlg, QWidget* parent)
    : CToeneExtraktPage(dlg, 3, "CToeneExtraktPage3",
                        {numParam(&R::octaveLevelRatio, maxLevelRatio, -2, 0, true),
                         numParam(&R::octaveStartWindow, maxSeconds, -2, 1, true),
                         numParam(&R::semitoneLevelRatio, maxLevelRatio, -2, 0, true),
                         numParam(&R::semitoneStartWindow, maxSeconds, -2, 1, true),
                         numParam(&R::onsetRise, maxLevelRatio, 0, 0, true, true, 0),
                         numParam(&R::reattackRise, maxLevelRatio, 0, 0, true, true, 0)},
                        parent) {
  setProperty("helpId", 204);
  auto* box = new QVBoxLayout(this);
  m_octave = new QCheckBox("lösche hohen von zwei zeitlich überlappenden OKTAVTÖNEN, wenn", this);
  m_octave->setObjectName(ctlName(1000));
  box->addWidget(m_octave);
  auto* g1 = new QGridLayout;
  // All four sliders of this page share the same direction: further right deletes more.
  const std::pair<const char*, const char*> ends{"wenig löschen", "viel löschen"};
  addRows(g1, 0, {"- leiser als", "- Anfangszeiten weniger als"},
          {"* tiefer Oktavton, und", "s differieren"}, {ends, ends});
  box->addLayout(g1);
  m_semitone = new QCheckBox("lösche leiseren von zwei zeitlich überlappenden HALBTÖNEN, wenn", this);
  m_semitone->setObjectName(ctlName(1001));
  box->addWidget(m_semitone);
  auto* g2 = new QGridLayout;
  addRows(g2, 2, {"- leiser als", "- Anfangszeiten weniger als"},
          {"* lauterer Halbton, und", "s differieren"}, {ends, ends});
  box->addLayout(g2);
  box->addWidget(makeLabel("Geforderte Lautstärkeerhöhung bei Tonanschlag:", this));
  auto* g3 = new QGridLayout;
  // The last two parameters were created with 0 steps, so their end words are not used.
  addRows(g3, 4, {">=", "bei Wiederanschlag: >="}, {"", ""}, {{"", ""}, {"", ""}});
  box->addLayout(g3);
  for (QCheckBox* c : {m_octave, m_semitone})
    connect(c, &QCheckBox::clicked, this, [this] { switchClicked(); });
  finishPage(box);
}

void CToeneExtraktPage3::switchesToControls() {
  m_octave->setChecked(m_pDlg->m_param.octaveFilterOn != 0);
  m_semitone->setChecked(m_pDlg->m_param.semitoneFilterOn != 0);
}

void CToeneExtraktPage3::switchesFromControls() {
  m_pDlg->m_param.octaveFilterOn = m_octave->isChecked() ? 1 : 0;
  m_pDlg->m_param.semitoneFilterOn = m_semitone->isChecked() ? 1 : 0;
}

// Rows 0 and 1 follow the octave switch, rows 2 and 3 the semitone switch. Rows 4 and 5 have
// neither a switch nor a slider and must stay out of this loop.
void CToeneExtraktPage3::enableControls() {
  for (int i = 0; i < 4; ++i) {
    const bool on = (i < 2 ? m_octave : m_semitone)->isChecked();
    edit(i)->setEnabled(on);
    slider(i)->setEnabled(on);
  }
}

// ---- "[ Laden / Speichern ]" ---------------------------------------------------

CToeneExtraktPageFile::CToeneExtraktPageFile(CToeneExtraktDlg* dlg, QWidget* parent)
    : CBasePropertyPage(parent), m_pDlg(dlg) {
  setProperty("helpId", 205);
  auto* box = new QVBoxLayout(this);
  auto* load = new QPushButton("Laden...", this);
  load->setObjectName(ctlName(1000));
  auto* save = new QPushButton("Speichern...", this);
  save->setObjectName(ctlName(1001));
  for (QPushButton* b : {load, save, newDefaultsButton(1002, this)}) {
    b->setMaximumWidth(160);
    box->addWidget(b);
  }
  box->addStretch(1);
  // The buttons are looked up by name because the third one is created inside the loop and has no
  // variable of its own.
  connect(findChild<QPushButton*>(ctlName(1000)), &QPushButton::clicked, this,
          [this] { m_pDlg->loadParamFile(); });
  connect(findChild<QPushButton*>(ctlName(1001)), &QPushButton::clicked, this,
          [this] { m_pDlg->saveParamFile(); });
  connect(findChild<QPushButton*>(ctlName(1002)), &QPushButton::clicked, this, [this] { OnReset(); });
}

void CToeneExtraktPageFile::OnReset() { m_pDlg->resetAllToDefaults(); }
