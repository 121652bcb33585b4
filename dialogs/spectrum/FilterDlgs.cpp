/*
 * Builds the dialogs that edit the settings of spectrum filters. CFilterPreviewDlg supplies a
 * common frame: a derived constructor creates its controls, passes them to buildFrame() and then
 * fills them with showFields(). From then on readFields() carries the controls back into the
 * dialog's own record, and the function returned by callback() computes one spectrum sample from
 * that record. Preview is switched off before the record is rewritten, because the callback reads
 * the same record. CFilterEditProfileDlg and CFilterMorphDlg stand directly on CBaseDialog and
 * have no preview. The equalizer, mask and morphology dialogs can also load and save their record
 * as a parameter file.
 */
#include "dialogs/spectrum/FilterDlgs.h"

#include "app/FrameHelpers.h"
#include "app/OptionDialogs.h"
#include "audio/FFT.h"
#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/records/ParamFile.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "framework/Error.h"
#include "framework/NumericHelpers.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>
#include <optional>

using namespace spectrumdlg;

namespace {

// A COLORREF keeps red in its lowest byte, so this is red 0x20, green 0x40, blue 0xC0: a blue, the
// same value as kBlue.
constexpr COLORREF kHint = 0xC04020;

// The second modulo keeps negative pitches right, since % in C++ takes the sign of the dividend:
// -2 gives -2, then 10, which is black. paintEvent() also asks about the pitch just below the
// shown area.
bool isBlackPitch(int pitch) {
  const int n = ((pitch % 12) + 12) % 12;
  return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

// Needed because QColor's own integer constructor reads red from the high byte, while a COLORREF
// has it in the low one: 0xFF0000 here means blue.
QColor colorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The returned row has no parent yet; it and its widgets get their owner once the caller adds the
// row to a layout that sits on a widget. The stretch of 1 gives spare width to the control, not to
// the labels.
QHBoxLayout* filterLabelled(const QString& label, QWidget* w, const QString& unit = {}) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(label));
  row->addWidget(w, 1);
  if (!unit.isEmpty()) row->addWidget(new QLabel(unit));
  return row;
}

QString filterNumber(double v) { return QString::number(v, 'g', 10); }

// A file written by a newer format gets its own message, which needs both version numbers; other
// failures bring their text along in the status.
void reportLoad(const CParamFileStatus& st, const CParamFileKind& kind) {
  if (st.result == ParamFileResult::tooNew) showFileVersionError(st.fileVersion, kind.version);
  else AfxMessageBox(st.message, MB_ICONERROR);
}

// The file the user picks for a parameter file of the kind, none on cancel.
std::optional<std::string> pickFile(const CParamFileKind& kind, bool open) {
  // Opening insists on an existing file, saving asks before it overwrites one.
  FileDialogRequest rq;
  rq.openFileDialog = open;
  rq.defaultExt = kind.defaultExt;
  rq.flags = open ? OFN_FILEMUSTEXIST | OFN_HIDEREADONLY : OFN_OVERWRITEPROMPT;
  rq.filter = kind.filter;
  const auto chosen = fileDialogService().promptFileName(rq);
  if (!chosen) return std::nullopt;
  return chosen->path;
}

// False means either that the user cancelled or that loading failed, in which case the message has
// already been shown. Callers need no message of their own and refill their fields only on true.
template <typename Record>
bool loadRecord(const CParamFileKind& kind, Record& record) {
  const auto path = pickFile(kind, true);
  if (!path) return false;
  const CParamFileStatus st = loadParamRecord(*path, kind, record);
  if (st.result != ParamFileResult::ok) {
    reportLoad(st, kind);
    return false;
  }
  return true;
}

// The status text is shown after success as well as after failure; just the icon differs.
// Cancelling the file dialog ends silently.
template <typename Record>
void saveRecord(const CParamFileKind& kind, const Record& record) {
  const auto path = pickFile(kind, false);
  if (!path) return;
  const CParamFileStatus st = saveParamRecord(*path, kind, record);
  AfxMessageBox(st.message, st.result == ParamFileResult::ok ? MB_ICONINFORMATION : MB_ICONERROR);
}

// The ids 2000 to 2002 become object names, by which buildFrame() finds the buttons again to
// connect them. Auto-default is off so that Enter in an edit does not trigger a preview button.
QGroupBox* previewGroup() {
  auto* group = new QGroupBox("Vorschau");
  auto* g = new QHBoxLayout(group);
  for (auto [id, t] : {std::pair{2000, "Änderung"}, std::pair{2001, "Original"}, std::pair{2002, "Aus"}}) {
    auto* b = named(new QPushButton(t), id);
    b->setAutoDefault(false);
    g->addWidget(b);
  }
  return group;
}

// With leftRect an extra first entry shifts the window types by one: index 0 is the left-sided
// rectangle and index 1 is type 0. Without it the index is the type itself. Whoever turns the
// index into a window type has to allow for this.
QComboBox* windowCombo(int id, bool leftRect) {
  auto* c = named(new QComboBox, id);
  if (leftRect) c->addItem("Rechteck (linksseitig)");
  for (int t = 0; t < 2; ++t) c->addItem(spectrumdlg::qs(filterWindowName(t)));
  return c;
}

}  // namespace

// ---- The preview frame ---------------------------------------------------------

CFilterPreviewDlg::CFilterPreviewDlg(CSpectrumPreviewHooks hooks, QWidget* parent)
    : CBaseDialog(parent), m_hooks(std::move(hooks)) {}

// Call once from a derived constructor, after the controls in params exist. The explanations take
// the ids from 10000 upwards, so a dialog's own labels need ids above them: the mask dialog has
// four explanations (10000 to 10003) and uses 10004 for its hint.
void CFilterPreviewDlg::buildFrame(const QString& caption, int helpId, const QStringList& texts, QLayout* params,
                                   int defaultsId) {
  setWindowTitle(caption);
  setProperty("helpId", helpId);
  m_main = new QVBoxLayout(this);
  m_explanations = static_cast<int>(texts.size());
  for (int i = 0; i < texts.size(); ++i) m_main->addWidget(text(10000 + i, texts[i]));
  m_main->addLayout(params);
  auto* group = previewGroup();
  m_main->addWidget(group);
  // Runs after the user has confirmed the question, long after construction, so the virtual calls
  // reach the derived dialog.
  auto* defaults = defaultsButton(this, [this] {
    resetRecord();
    showFields();
  });
  defaults->setObjectName(ctlName(defaultsId));
  // The preview stops before the question.
  connect(defaults, &QAbstractButton::pressed, this, [this] { preview(0); });
  m_main->addWidget(defaults, 0, Qt::AlignLeft);
  m_main->addWidget(buttonRow(this));
  // Both starting buttons stop the preview first, because readFields() writes the record the
  // running callback reads. If a field is refused, the preview simply stays off.
  connect(group->findChild<QPushButton*>(ctlName(2000)), &QPushButton::clicked, this, [this] {
    preview(0);
    if (readFields()) preview(2);
  });
  connect(group->findChild<QPushButton*>(ctlName(2001)), &QPushButton::clicked, this, [this] {
    preview(0);
    if (readFields()) preview(1);
  });
  connect(group->findChild<QPushButton*>(ctlName(2002)), &QPushButton::clicked, this, [this] { preview(0); });
}

// Registration waits for the first show because callback() is virtual and a call from the base
// constructor would not reach the derived class. A widget can be shown more than once, so
// m_registered keeps it to one registration.
void CFilterPreviewDlg::showEvent(QShowEvent* e) {
  for (int i = 0; i < m_explanations; ++i) setCtrlColors(10000 + i, kHint, CLR_NONE);
  if (!m_registered && m_hooks.setPreviewDialog) {
    m_hooks.setPreviewDialog(callback());
    m_registered = true;
  }
  CBaseDialog::showEvent(e);
}

// Mode 0 is off, 1 the original, 2 the changed sound. A missing hook counts as success; a hook
// that returns false leaves m_mode at 0, so refreshPreview() will not try to restart something
// that never ran.
void CFilterPreviewDlg::preview(int mode) {
  const bool ok = !m_hooks.setPreviewMode || m_hooks.setPreviewMode(mode);
  m_mode = ok ? mode : 0;
}

// Restarts the preview after a setting was changed by click. Mode 1 plays the original, which the
// settings do not affect, so it carries on undisturbed. The mode has to be tested before
// preview(0) resets it.
void CFilterPreviewDlg::refreshPreview() {
  if (m_mode != 2) return;
  preview(0);
  if (readFields()) preview(2);
}

// A refused field keeps the dialog open with its callback still registered, so the preview can be
// used again after the correction.
void CFilterPreviewDlg::accept() {
  preview(0);
  if (!readFields()) return;
  // The callback captures this dialog, so it must be withdrawn before the dialog can go away.
  // m_registered is set only when the hook exists, which makes the call valid here without another
  // test.
  if (m_registered) m_hooks.setPreviewDialog({});
  m_registered = false;
  CBaseDialog::accept();
}

// The fields are not read, but an earlier preview may already have stored values in the record.
// The record therefore counts as the user's choice only after accept().
void CFilterPreviewDlg::reject() {
  preview(0);
  if (m_registered) m_hooks.setPreviewDialog({});
  m_registered = false;
  CBaseDialog::reject();
}

// ---- 424 ---------------------------------------------------------------------

CFilterThresholdDlg::CFilterThresholdDlg(const CFilterThresholdDlgConf& conf, CSpectrumPreviewHooks hooks,
                                         QWidget* parent)
    : CFilterPreviewDlg(std::move(hooks), parent), m_conf(conf) {
  // The edit has to exist before buildFrame() places it, and showFields() needs it too; the same
  // order holds in the other preview dialogs.
  m_edit = edit(1000);
  buildFrame("Filter: Schwellwert", 424,
             {"Alle Elemente im ausgewählten Bereich des Spektrums, die leiser sind als der angegebene Schwellwert, "
              "werden gelöscht."},
             filterLabelled("Schwellwert:", m_edit));
  showFields();
}

// The check writes straight into the record, and its result decides whether a preview or OK may go
// on.
bool CFilterThresholdDlg::readFields() { return checkDoubleRange(m_edit, 0.0, 1.0, m_conf.m_dThreshold); }
void CFilterThresholdDlg::showFields() { m_edit->setText(filterNumber(m_conf.m_dThreshold)); }

// index refers to the source spectrum, while the result belongs in sample 0 of work. The source
// sample is copied there and filtered in place over the range 0 to 0. The threshold is read from
// m_conf at each call, so a changed setting needs no new registration.
CPreviewCallback CFilterThresholdDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    work.getSample(0).copyFrom(source.getSample(index));
    work.filterThreshold(0, 0, m_conf.m_dThreshold);
  };
}

// ---- 428 ---------------------------------------------------------------------

CFilterForeBackgroundDlg::CFilterForeBackgroundDlg(const CFilterForeBackgroundDlgConf& conf, int first, int last,
                                                   CSpectrumPreviewHooks hooks, QWidget* parent)
    : CFilterPreviewDlg(std::move(hooks), parent), m_conf(conf), m_nFirst(first), m_nLast(last) {
  auto* params = new QVBoxLayout;
  // Radio buttons exclude each other among the children of one parent, so the group box also
  // defines which two belong together.
  auto* iso = new QGroupBox("Isoliere");
  auto* il = new QHBoxLayout(iso);
  il->addWidget(m_isolate[0] = named(new QRadioButton("Vordergrund"), 1000));
  il->addWidget(m_isolate[1] = named(new QRadioButton("Hintergrund"), 1001));
  params->addWidget(iso);
  auto* win = new QGroupBox("Glättefenster");
  auto* wl = new QVBoxLayout(win);
  wl->addLayout(filterLabelled("Art:", m_window = windowCombo(1002, true)));
  wl->addLayout(filterLabelled("Größe (Hälfte):", m_half = edit(1003), "Samples"));
  params->addWidget(win);
  buildFrame("Filter: Vordergrund/Hintergrund", 428,
             {"Dieser Filter isoliert aus dem ausgewählten Bereich des Spektrums entweder Vordergrund- oder "
              "Hintergrundgeräusche.",
              "Die Anteile werden mit Hilfe von horizontaler Glättung des Spektrums gewonnen."},
             params);
  showFields();
  for (auto* r : m_isolate) connect(r, &QRadioButton::clicked, this, [this] { refreshPreview(); });
  // Unlike clicked, this signal also fires when the program sets the index, as showFields() does
  // after a reset. That has no effect then, because the reset has stopped the preview and
  // refreshPreview() acts in mode 2 only.
  connect(m_window, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
}

// The size goes through a local first, so a refused value leaves the whole record untouched.
// currentIndex() is -1 for a combo without a selection, which becomes 0.
bool CFilterForeBackgroundDlg::readFields() {
  int half = 0;
  if (!checkIntRange(m_half, 1, 500, half)) return false;
  m_conf.m_nHalfSize = half;
  m_conf.m_nIsolate = m_isolate[1]->isChecked() ? 1 : 0;
  m_conf.m_nWindow = std::max(0, m_window->currentIndex());
  return true;
}

// The clamp keeps an out-of-range window number from clearing the combo's selection; a value of 7
// would show the last entry, index 2.
void CFilterForeBackgroundDlg::showFields() {
  m_isolate[m_conf.m_nIsolate == 1 ? 1 : 0]->setChecked(true);
  m_window->setCurrentIndex(std::clamp(m_conf.m_nWindow, 0, 2));
  m_half->setText(QString::number(m_conf.m_nHalfSize));
}

// No copy of the source sample is made here, unlike in the other filters that work in place: the
// source spectrum writes the result directly to sample 0, using the bounds m_nFirst and m_nLast of
// the selection.
CPreviewCallback CFilterForeBackgroundDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    const bool fg = m_conf.m_nIsolate == 0;
    CSpecSample& out = work.getSample(0);
    // Index 0 is the left-sided rectangle, whose call takes no end of the range. The other entries
    // are window types shifted by one, so index 1 passes type 0 and index 2 type 1.
    if (m_conf.m_nWindow == 0)
      source.getForeBackgroundPastSample(m_nFirst, index, m_conf.m_nHalfSize, fg, out);
    else
      source.getForeBackgroundSample(m_nFirst, m_nLast, index, m_conf.m_nHalfSize, m_conf.m_nWindow - 1,
                                     m_dWindowParam, fg, out);
  };
}

// ---- 429 ---------------------------------------------------------------------

CFilterPitchSmoothDlg::CFilterPitchSmoothDlg(const CFilterPitchSmoothDlgConf& conf, CSpectrumPreviewHooks hooks,
                                             QWidget* parent)
    : CFilterPreviewDlg(std::move(hooks), parent), m_conf(conf) {
  auto* params = new QVBoxLayout;
  // Without the left-sided entry the combo index equals the window type, so callback() can pass
  // m_nWindow on unchanged.
  params->addLayout(filterLabelled("Art:", m_window = windowCombo(1000, false)));
  params->addLayout(filterLabelled("Größe (Hälfte):", m_half = edit(1001), "Halbtöne"));
  buildFrame("Filter: Tonhöhenglättung", 429,
             {"Dieser Filter führt im ausgewählten Bereich des Spektrums eine vertikale Glättung, d.h eine Glättung "
              "der Tonhöhe, durch."},
             params);
  showFields();
  connect(m_window, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
}

// The size is checked first; if it is refused, the window choice in the record stays as it was.
bool CFilterPitchSmoothDlg::readFields() {
  if (!checkDoubleRange(m_half, 0.0, 10.0, m_conf.m_dHalfSize)) return false;
  m_conf.m_nWindow = std::max(0, m_window->currentIndex());
  return true;
}

void CFilterPitchSmoothDlg::showFields() {
  m_window->setCurrentIndex(std::clamp(m_conf.m_nWindow, 0, 1));
  m_half->setText(filterNumber(m_conf.m_dHalfSize));
}

// Smoothing runs along the pitch axis within one sample, so a copy of that sample in work is
// enough and no neighbours are needed.
CPreviewCallback CFilterPitchSmoothDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    work.getSample(0).copyFrom(source.getSample(index));
    work.filterPitchSmooth(0, 0, m_conf.m_dHalfSize, m_conf.m_nWindow, m_dWindowParam);
  };
}

// ---- 430, 431 ----------------------------------------------------------------

CFilterHarmNoiseBaseDlg::CFilterHarmNoiseBaseDlg(CSpectrumPreviewHooks hooks, QWidget* parent)
    : CFilterPreviewDlg(std::move(hooks), parent) {}

// Sets up the controls that the two harmonic/noise dialogs share. It does not fill them, because
// the record belongs to the derived class; the derived constructor calls showFields() afterwards.
void CFilterHarmNoiseBaseDlg::build(const QString& caption, int helpId, const QStringList& texts,
                                    const QString& windowLabel, const QString& valueLabel) {
  auto* params = new QVBoxLayout;
  auto* iso = new QGroupBox("Isoliere");
  auto* il = new QHBoxLayout(iso);
  il->addWidget(m_isolate[0] = named(new QRadioButton("Harmonik"), 1000));
  il->addWidget(m_isolate[1] = named(new QRadioButton("Rauschen"), 1001));
  params->addWidget(iso);
  params->addLayout(filterLabelled(windowLabel, m_half = edit(1002), "Halbtöne"));
  params->addLayout(filterLabelled(valueLabel, m_value = edit(1003)));
  buildFrame(caption, helpId, texts, params);
  // Only the radio buttons restart a running preview. A number typed into an edit takes effect
  // when a preview button or OK next reads the fields, or when a radio click does.
  for (auto* r : m_isolate) connect(r, &QRadioButton::clicked, this, [this] { refreshPreview(); });
}

// The second edit is checked only if the first passed, so one bad field is dealt with at a time.
// conf is written after both passed. The range of the value comes from the derived dialog, since
// it is a factor in one and a peak threshold in the other.
bool CFilterHarmNoiseBaseDlg::readInto(CFilterHarmNoiseDlgConf& conf, double valueMin, double valueMax) {
  double half = 0, value = 0;
  if (!checkDoubleRange(m_half, 0.0, 10.0, half) || !checkDoubleRange(m_value, valueMin, valueMax, value))
    return false;
  conf.m_dHalfWindow = half;
  conf.m_dValue = value;
  conf.m_nIsolate = m_isolate[1]->isChecked() ? 1 : 0;
  return true;
}

// A stored value other than 1 selects the harmonic part, so one of the two buttons is checked
// whatever the record holds.
void CFilterHarmNoiseBaseDlg::showFrom(const CFilterHarmNoiseDlgConf& conf) {
  m_isolate[conf.m_nIsolate == 1 ? 1 : 0]->setChecked(true);
  m_half->setText(filterNumber(conf.m_dHalfWindow));
  m_value->setText(filterNumber(conf.m_dValue));
}

namespace {
const char* const kHarmIntro =
    "Dieser Filter isoliert aus dem ausgewählten Bereich des Spektrums entweder den harmonischen Anteil oder den "
    "Rauschanteil.";
}

CFilterHarmNoiseMinMaxDlg::CFilterHarmNoiseMinMaxDlg(const CFilterHarmNoiseDlgConf& conf,
                                                     CSpectrumPreviewHooks hooks, QWidget* parent)
    : CFilterHarmNoiseBaseDlg(std::move(hooks), parent), m_conf(conf) {
  build("Filter: Harmonik-/Rauschanteil (Min/Max-Methode)", 430,
        {kHarmIntro,
         "Das Spektrum wird zunächst vertikal geglättet. Der Rauschanteil wird mit Hilfe der Minima dieser Glättung "
         "ermittelt, der Harmonikanteil sind starke Maxima der Glättung."},
        "Halbe Größe des Glättefensters:", "Faktor");
  showFields();
}

// m_dValue is the factor of the min/max method here, whereas the peak dialog passes the same field
// as its threshold. An m_nIsolate of 0 asks for the harmonic part.
CPreviewCallback CFilterHarmNoiseMinMaxDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    work.getSample(0).copyFrom(source.getSample(index));
    work.filterHarmNoiseMinMax(0, 0, m_conf.m_dHalfWindow, m_nWindowType, m_dWindowParam, m_conf.m_dValue,
                               m_conf.m_nIsolate == 0, true);
  };
}

CFilterHarmNoisePeakDlg::CFilterHarmNoisePeakDlg(const CFilterHarmNoisePeakDlgConf& conf,
                                                 CSpectrumPreviewHooks hooks, QWidget* parent)
    : CFilterHarmNoiseBaseDlg(std::move(hooks), parent), m_conf(conf) {
  build("Filter: Harmonik-/Rauschanteil (Peak-Methode)", 431,
        {kHarmIntro,
         "Für jedes Spektralelement wird ein Maß zwischen -1 und 1 berechnet, das angibt, wie stark an dieser "
         "Stelle ein vertikaler Peak (Spitze) im Spektrum vorliegt.",
         "Die Berechnung des Maßes erfolgt dabei jeweils innerhalb eines vertikalen Fensters.",
         "Ein Schwellwert entscheidet, ob ein Element abhängig vom Peak-Maß zum Harmonikanteil (Maß > Schwelle) "
         "oder zum Rauschanteil (Maß <= Schwelle) gehört."},
        "Halbe Größe des Fensters:", "Schwellwert:");
  showFields();
}

// The peak measure runs from -1 to 1 and is compared with m_dValue: with 0.2, an element measuring
// 0.3 belongs to the harmonic part and one measuring exactly 0.2 to the noise.
CPreviewCallback CFilterHarmNoisePeakDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    work.getSample(0).copyFrom(source.getSample(index));
    work.filterHarmNoisePeak(0, 0, m_conf.m_dHalfWindow, m_conf.m_dValue, m_conf.m_nIsolate == 0);
  };
}

// ---- 432 ---------------------------------------------------------------------

CFilterResolutionDlg::CFilterResolutionDlg(const CFilterResolutionDlgConf& conf,
                                           std::function<void(int, CSpecSample&)> realSample,
                                           CSpectrumPreviewHooks hooks, QWidget* parent)
    : CFilterPreviewDlg(std::move(hooks), parent), m_conf(conf), m_realSample(std::move(realSample)) {
  auto* params = new QVBoxLayout;
  params->addWidget(m_keep = named(new QCheckBox("behalte Frequenzkonturen bei"), 1000));
  buildFrame("Filter: Auflösungsverbesserung", 432,
             {"Dieser Filter verbessert im ausgewählten Bereich des Spektrums die optische Auflösung. Kann auch bei "
              "manchen Änderungen im Spektrum klanglich von Vorteil sein."},
             params);
  showFields();
  connect(m_keep, &QCheckBox::clicked, this, [this] { refreshPreview(); });
}

// A check box cannot hold a bad value, so this always succeeds and never blocks the preview or OK.
bool CFilterResolutionDlg::readFields() {
  m_conf.m_bKeepContours = m_keep->isChecked() ? 1 : 0;
  return true;
}

void CFilterResolutionDlg::showFields() { m_keep->setChecked(m_conf.m_bKeepContours != 0); }

// The actual work is done by a function given to the constructor, which changes the copied sample
// in place. If none was given, the preview delivers the source sample unchanged.
CPreviewCallback CFilterResolutionDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    work.getSample(0).copyFrom(source.getSample(index));
    if (m_realSample) m_realSample(m_conf.m_bKeepContours, work.getSample(0));
  };
}

// ---- 436 ---------------------------------------------------------------------

CFilterEditProfileDlg::CFilterEditProfileDlg(QWidget* parent) : CBaseDialog(parent) {
  // The constructor leaves the check boxes and the name empty; showEvent() fills them from the
  // members, so those can still be set between construction and showing.
  setWindowTitle("Filter: Bearbeitungsprofil");
  setProperty("helpId", 436);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Dieser Filter verändert den ausgewählten Bereich des Spektrums entsprechend dem "
                           "aktuellen Bearbeitungsprofil"));
  v->addWidget(m_name = text(1000, {}));
  const char* labels[3] = {"Boxen aus Frequenzansicht", "Boxen aus Tonansicht", "Soll-Wave-Verlauf der Töne"};
  for (int i = 0; i < 3; ++i) v->addWidget(m_check[i] = named(new QCheckBox(labels[i]), 1010 + i));
  v->addWidget(buttonRow(this));
}

void CFilterEditProfileDlg::showEvent(QShowEvent* e) {
  setCtrlColors(10000, kHint, CLR_NONE);
  // The full stop ends the sentence begun by the label above, which breaks off before the
  // profile's name.
  m_name->setText(spectrumdlg::qs(m_strProfileName) + ".");
  // The actual state has no target wave lines to apply.
  if (m_strProfileName == "[Ist-Zustand]") {
    // Cleared before the boxes are filled below, so the disabled box appears unchecked and
    // accept() stores false for it.
    m_bTargetWaveLines = false;
    m_check[2]->setEnabled(false);
  }
  m_check[0]->setChecked(m_bFreqBoxes);
  m_check[1]->setChecked(m_bToneBoxes);
  m_check[2]->setChecked(m_bTargetWaveLines);
  CBaseDialog::showEvent(e);
}

// At least one box must be checked, otherwise the dialog stays open. The members take over the
// choice only after that test, all three together.
void CFilterEditProfileDlg::accept() {
  const bool f = m_check[0]->isChecked(), t = m_check[1]->isChecked(), w = m_check[2]->isChecked();
  if (!f && !t && !w) {
    AfxMessageBox("Es muss zumindest eine Option gewählt sein, die angewendet werden soll.", MB_ICONERROR);
    return;
  }
  m_bFreqBoxes = f;
  m_bToneBoxes = t;
  m_bTargetWaveLines = w;
  CBaseDialog::accept();
}

// ---- 425: the curve editor -----------------------------------------------------

CEqualizerGraph::CEqualizerGraph(CWaveEqualizer& eq, double stdPitch, QWidget* parent)
    : QWidget(parent), m_eq(eq), m_dStdPitch(stdPitch) {
  // Without tracking, move events would arrive only while a button is held, and hovering could
  // neither mark a node nor update the info line.
  setMouseTracking(true);
  setMinimumSize(620, 300);
}

// Computes the geometry that drawing and mouse handling share, so it must run again after a change
// of size, pitch area or floor level. The left margin of 65 holds the level labels. At 620 by 300
// with 88 pitches the columns are (620 - 80) / 88 = 6 pixels wide, the keyboard starts at 240 and
// the graph spans 15 to 232. The minimum width of 1 keeps the later divisions by m_nColWidth
// valid.
void CEqualizerGraph::layoutGraph() {
  m_eq.getPitchArea(m_lo, m_hi);
  const int w = width(), h = height();
  m_nColWidth = std::max(1, (w - 65 - 15) / (m_hi - m_lo + 1));
  m_nKbTop = roundToInt(h * 0.8);
  m_nKbHeight = std::max(0, h - m_nKbTop - 35);
  m_nGraphTop = 15;
  m_nGraphBase = m_nKbTop - 8;
  equalizerLevelAxis(m_eq.getFloorLevel(), m_nLevelLo, m_nLevelHi);
}

// The middle of the pitch's column: with columns 6 pixels wide the lowest pitch lies at 65 + 2 =
// 67.
int CEqualizerGraph::pitchX(int pitch) const {
  return 65 + (pitch - m_lo) * m_nColWidth + (m_nColWidth - 1) / 2;
}

// Levels are in dB, the axis limits in tens of dB. With an axis from -6 to 2 and the graph from 15
// to 232, 0 dB gives f = 6/8 and y = 232 - 163 = 69. Levels below the axis are drawn on the base
// line; there is no such limit at the top.
int CEqualizerGraph::levelToY(double level) const {
  const double f = std::max(0.0, (level * 0.1 - m_nLevelLo) / (m_nLevelHi - m_nLevelLo));
  return m_nGraphBase - roundToInt((m_nGraphBase - m_nGraphTop) * f);
}

// The inverse of levelToY(), limited to the ends of the axis when the mouse leaves the graph.
double CEqualizerGraph::yToLevel(int y) const {
  if (y <= m_nGraphTop) return m_nLevelHi * 10.0;
  if (y >= m_nGraphBase) return m_nLevelLo * 10.0;
  // Makes exactly 0 dB reachable. In the example of levelToY(), row 69 would otherwise come back
  // as about 0.09 dB because of the rounding to whole pixels.
  if (y == levelToY(0.0)) return 0.0;
  return (static_cast<double>(m_nGraphBase - y) / (m_nGraphBase - m_nGraphTop) * (m_nLevelHi - m_nLevelLo) +
          m_nLevelLo) *
         10.0;
}

// Positive levels get a plus sign, zero gets none: "+3.0 dB", "0.0 dB". The number shown never
// falls below the axis, but the comparison with the floor uses the original level, and a level
// under it is marked as " = 0".
QString CEqualizerGraph::levelText(double level, int decimals) const {
  const double l = std::max(level, m_nLevelLo * 10.0);
  QString t = spectrumdlg::qs(l == 0.0 ? fmt::sprintf("%.*f dB", decimals, l) : fmt::sprintf("%+.*f dB", decimals, l));
  if (level < m_eq.getFloorLevel()) t += " = 0";
  return t;
}

// Needed when the curve is replaced, since the remembered pitch may have no node in the new one.
void CEqualizerGraph::clearSelection() {
  m_nSelPitch = kNone;
  m_bDragging = false;
  setInfo({});
  update();
}

// The right edge is excluded, so that (x - 65) / m_nColWidth cannot go past the last column; top
// and base line both belong to the graph.
bool CEqualizerGraph::inGraph(int x, int y) const {
  return x >= 65 && x < 65 + (m_hi - m_lo + 1) * m_nColWidth && y >= m_nGraphTop && y <= m_nGraphBase;
}

// Listeners hear of real changes only, although updateInfo() runs with each mouse move.
void CEqualizerGraph::setInfo(const QString& t) {
  if (t == m_info) return;
  m_info = t;
  if (onInfo) onInfo(t);
}

void CEqualizerGraph::beep() {
  QApplication::beep();
  if (onBeep) onBeep();
}

namespace {
// Switches the unit at 1000: 440 gives "440.0 Hz", 4186 gives "4.2 kHz".
QString frqText(double f) {
  return spectrumdlg::qs(f < 1000.0 ? fmt::sprintf("%.1f Hz", f) : fmt::sprintf("%.1f kHz", f * 0.001));
}
}  // namespace

// A selected node takes precedence over the mouse position, so during a drag the line follows the
// node even when the pointer is outside the graph. Without a node, the level is that of the curve
// at the pitch under the pointer.
void CEqualizerGraph::updateInfo(int x, int y) {
  std::vector<int32_t> pitches;
  std::vector<double> levels;
  m_eq.getPoints(pitches, levels);
  auto line = [&](int pitch, double level) {
    return spectrumdlg::qs(fmt::sprintf("Tonhöhe = %d", pitch)) + ", Frq = " + frqText(pitchToFrq(m_dStdPitch, pitch)) +
           ":   Wert = " + levelText(level, 1);
  };
  if (m_nSelPitch != kNone) {
    double l = 0;
    m_eq.getPointLevel(m_nSelPitch, l);
    setInfo("Knoten:   " + line(m_nSelPitch, l));
  } else if (inGraph(x, y)) {
    const int p = std::clamp((x - 65) / m_nColWidth + m_lo, m_lo, m_hi);
    setInfo(line(p, m_eq.getLevel(p)));
  } else {
    setInfo({});
  }
}

// Finds the node under the pointer anew each time, within 4 pixels in both directions; if several
// are that close, the first in the list wins. Hovering thus already selects, and the cursor shape
// shows what a click would meet. It is not called during a drag, which must keep its node.
void CEqualizerGraph::select(int x, int y) {
  std::vector<int32_t> pitches;
  std::vector<double> levels;
  m_eq.getPoints(pitches, levels);
  m_nSelPitch = kNone;
  for (size_t i = 0; i < pitches.size(); ++i)
    if (std::abs(pitchX(pitches[i]) - x) < 5 && std::abs(levelToY(levels[i]) - y) < 5) {
      m_nSelPitch = pitches[i];
      break;
    }
  if (m_nSelPitch != kNone) setCursor(Qt::PointingHandCursor);
  else if (inGraph(x, y)) setCursor(Qt::CrossCursor);
  else unsetCursor();
}

void CEqualizerGraph::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutGraph();
}

// Without a drag this only tracks what lies under the pointer. During a drag it changes m_eq
// directly, so the owner of the curve sees the new shape at once.
void CEqualizerGraph::mouseMoveEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  if (!m_bDragging) {
    select(x, y);
    updateInfo(x, y);
    update();
    return;
  }
  const double level = yToLevel(y + m_dragDy);
  // The nodes at both ends of the pitch area move up and down only, so they keep their pitch.
  if (m_nSelPitch == m_lo || m_nSelPitch == m_hi) {
    m_eq.setPoint(m_nSelPitch, level);
  } else {
    // m_dragDx restores the distance between pointer and node centre. With x = 100, an offset of
    // 1, columns of 6 pixels and a lowest pitch of 21, the result is 36 / 6 + 21 = 27.
    const int pitch = std::clamp((x + m_dragDx - 65) / m_nColWidth + m_lo, m_lo, m_hi);
    // An occupied column leaves the curve as it was before this move.
    if (!m_eqBackup.hasPoint(pitch)) {
      // Starting from the backup, which lacks the dragged node, keeps the node from leaving a copy
      // behind in each column it passes.
      m_eq = m_eqBackup;
      m_eq.setPoint(pitch, level);
      m_nSelPitch = pitch;
    }
  }
  updateInfo(x, y);
  update();
}

void CEqualizerGraph::mousePressEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  // A second button pressed during a drag is ignored; otherwise a right click could delete the
  // node being moved.
  if (m_bDragging) return;
  select(x, y);
  if (e->button() == Qt::LeftButton && m_nSelPitch != kNone) {
    double l = 0;
    m_eq.getPointLevel(m_nSelPitch, l);
    // The offsets keep the node from jumping when it is grabbed off centre: a node at 67 grabbed
    // at 70 gives -3, and the first move to 71 puts it at 68.
    m_dragDx = pitchX(m_nSelPitch) - x;
    m_dragDy = levelToY(l) - y;
    // The curve without the grabbed node, from which mouseMoveEvent() rebuilds m_eq at each step.
    m_eqBackup = m_eq;
    m_eqBackup.removePoint(m_nSelPitch);
    m_bDragging = true;
    // Keeps the move events coming here until mouseReleaseEvent() calls releaseMouse().
    grabMouse();
    return;
  }
  if (e->button() != Qt::RightButton) return;
  if (m_nSelPitch == kNone) {
    if (!inGraph(x, y)) return;
    const int pitch = std::clamp((x - 65) / m_nColWidth + m_lo, m_lo, m_hi);
    // select() found no node near the pointer, but the same column may have one further up or
    // down. A pitch holds one node, so the click is refused rather than moving the existing one.
    if (m_eq.hasPoint(pitch)) {
      beep();
      return;
    }
    m_eq.setPoint(pitch, yToLevel(y));
    m_nSelPitch = pitch;
    setCursor(Qt::PointingHandCursor);
  } else {
    // The curve may refuse to give up a node; it then stays selected and a beep tells the user.
    if (!m_eq.removePoint(m_nSelPitch)) {
      beep();
      return;
    }
    m_nSelPitch = kNone;
    unsetCursor();
    setInfo({});
    update();
    return;
  }
  updateInfo(x, y);
  update();
}

// Only the left button ends the drag. The curve needs no final step, since the last move has
// already stored the node.
void CEqualizerGraph::mouseReleaseEvent(QMouseEvent* e) {
  if (!m_bDragging || e->button() != Qt::LeftButton) return;
  m_bDragging = false;
  releaseMouse();
}

// Draws from back to front, so that the curve and then its nodes end up on top. Positions come
// from the last layoutGraph(), not from the current size; only the background uses the size
// directly.
void CEqualizerGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  const int w = width(), h = height();
  p.fillRect(rect(), colorOf(0xEAF2FB));  // COLORREF 0xFBF2EA
  p.setPen(Qt::black);
  p.drawRect(0, 0, w - 1, h - 1);
  const int cols = m_hi - m_lo + 1;
  const int right = 65 + cols * m_nColWidth;
  const QColor grey = colorOf(0xDCDCDC);
  // Keyboard.
  for (int pitch = m_lo; pitch <= m_hi; ++pitch) {
    const int x0 = 65 + (pitch - m_lo) * m_nColWidth;
    const bool black = isBlackPitch(pitch);
    // Pitch 60 stands out in yellow, the COLORREF having red and green 255 and blue 100.
    const QColor key = pitch == 60 ? colorOf(0x64FFFF) : black ? QColor(Qt::black) : QColor(Qt::white);
    p.fillRect(x0, m_nKbTop, m_nColWidth, black ? m_nKbHeight * 2 / 3 : m_nKbHeight, key);
    if (pitch % 12 == 0) {
      p.setPen(colorOf(0xFF0000));
      p.drawLine(x0, m_nKbTop, x0, m_nKbTop + m_nKbHeight);
    }
    // Columns of the graph.
    p.fillRect(x0, m_nGraphTop, m_nColWidth, m_nGraphBase - m_nGraphTop, black ? grey : QColor(Qt::white));
  }
  p.setPen(Qt::black);
  p.drawRect(65, m_nKbTop, cols * m_nColWidth, m_nKbHeight);
  // Goes one step past the last pitch to draw the right border. A grey line is drawn where two
  // white keys meet, such as pitches 64 and 65; the other white columns are already set apart by
  // the grey black-key columns. The boundary between 59 and 60 gets the coloured line at each
  // multiple of 12 instead.
  for (int pitch = m_lo; pitch <= m_hi + 1; ++pitch) {
    const int x0 = 65 + (pitch - m_lo) * m_nColWidth;
    if (pitch % 12 == 0 && pitch <= m_hi) {
      p.setPen(colorOf(0x8080FF));  // COLORREF 0xFF8080
      p.drawLine(x0, m_nGraphTop, x0, m_nGraphBase);
    } else if (pitch == m_lo || pitch == m_hi + 1 ||
               (!isBlackPitch(pitch) && !isBlackPitch(pitch - 1))) {
      p.setPen(grey);
      p.drawLine(x0, m_nGraphTop, x0, m_nGraphBase);
    }
  }
  // Level lines and their labels.
  QFont f("Arial");
  // The labels grow with the columns but stay at 6 pixels or more, even when columns are 1 or 2
  // pixels wide.
  f.setPixelSize(std::max(6, 2 * m_nColWidth));
  p.setFont(f);
  // One line per 10 dB, as the axis limits count tens of dB; the line at 0 dB is darker.
  for (int l = m_nLevelLo; l <= m_nLevelHi; ++l) {
    const int y = levelToY(l * 10.0);
    p.setPen(l == 0 ? colorOf(0x808080) : grey);
    p.drawLine(65, y, right, y);
    p.setPen(colorOf(0x404040));
    p.drawText(QRect(0, y - 10, 60, 20), Qt::AlignRight | Qt::AlignVCenter, levelText(l * 10.0, 0));
  }
  // Frequencies of the Cs under the keyboard.
  const int kbBottom = m_nKbTop + m_nKbHeight;
  for (int pitch = m_lo; pitch <= m_hi; ++pitch) {
    if (pitch % 12) continue;
    const int x = pitchX(pitch);
    p.setPen(colorOf(0x808080));
    p.drawLine(x, kbBottom + 5, x, kbBottom + 10);
    p.setPen(colorOf(0x404040));
    p.drawText(QRect(x - 40, kbBottom + 12, 80, 20), Qt::AlignHCenter | Qt::AlignTop,
               frqText(pitchToFrq(m_dStdPitch, pitch)));
  }
  // The curve and its nodes.
  QPolygon line;
  // The curve is evaluated once per pixel column, so a spline looks smooth between nodes. The next
  // line undoes pitchX() with fractions: at a column width of 7, x = 68 gives the lowest pitch and
  // x = 75 the one above it.
  for (int x = pitchX(m_lo); x <= pitchX(m_hi); ++x) {
    const double pitch = m_lo + (x - 65 - (m_nColWidth - 1) / 2.0) / m_nColWidth;
    line << QPoint(x, levelToY(m_eq.getLevel(pitch)));
  }
  p.setPen(QPen(QColor(0, 0, 160), 1));
  p.drawPolyline(line);
  std::vector<int32_t> pitches;
  std::vector<double> levels;
  m_eq.getPoints(pitches, levels);
  p.setBrush(QColor(200, 0, 0));
  p.setPen(QColor(120, 0, 0));
  // The squares reach 3 pixels from the centre, a little less than the 4 that select() accepts.
  for (size_t i = 0; i < pitches.size(); ++i)
    p.drawRect(pitchX(pitches[i]) - 3, levelToY(levels[i]) - 3, 6, 6);
}

// ---- 425: the dialog -----------------------------------------------------------

CFilterEqualizerDlg::CFilterEqualizerDlg(const CFilterEqualizerDlgConf& conf, double stdPitch,
                                         CSpectrumPreviewHooks hooks, QWidget* parent)
    : CFilterPreviewDlg(std::move(hooks), parent), m_eq(conf), m_dStdPitch(stdPitch) {
  auto* params = new QVBoxLayout;
  params->addWidget(text(10001, "Knoten verschieben: Linke Maustaste!"));
  params->addWidget(text(10002, "Neuer Knoten / Knoten löschen: Rechte Maustaste!"));
  // The graph works on m_eq by reference, so mouse edits land in the dialog's record immediately
  // and readFields() has nothing to fetch from it.
  m_graph = named(new CEqualizerGraph(m_eq, stdPitch), 1000);
  params->addWidget(m_graph, 1);
  params->addWidget(m_infoLine = text(1001, {}));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Interpolation:"));
  row->addWidget(m_mode[0] = named(new QRadioButton("linear"), 1010));
  row->addWidget(m_mode[1] = named(new QRadioButton("Spline"), 1011));
  row->addStretch();
  auto* load = named(new QPushButton("Laden..."), 1100);
  auto* save = named(new QPushButton("Speichern..."), 1101);
  for (auto* b : {load, save}) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  params->addLayout(row);
  buildFrame("Filter: Equalizer", 425,
             {"Dieser Filter verändert den ausgewählten Bereich des Spektrums durch Anwendung einer von der "
              "Tonhöhe abhängigen Lautstärkekurve. Auf diese Weise können z.B. gezielt tiefe oder hohe "
              "Frequenzbereiche verstärkt oder abgeschwächt werden."},
             params, 1102);
  m_graph->onInfo = [this](const QString& t) { m_infoLine->setText(t); };
  showFields();
  for (int i = 0; i < 2; ++i)
    connect(m_mode[i], &QRadioButton::clicked, this, [this, i] {
      // Asked before preview(0), which resets the mode. The interpolation is switched while the
      // preview is off, and the preview resumes only if the changed version was on before.
      const bool on = previewingChange();
      if (on) preview(0);
      m_eq.setInterpolMode(i);
      m_graph->update();
      if (on) preview(2);
    });
  connect(load, &QPushButton::clicked, this, [this] { loadFile(); });
  connect(save, &QPushButton::clicked, this, [this] { saveFile(); });
}

// Just the interpolation has to be read, as the graph keeps the nodes in m_eq up to date itself.
// It cannot fail.
bool CFilterEqualizerDlg::readFields() {
  m_eq.setInterpolMode(m_mode[1]->isChecked() ? 1 : 0);
  return true;
}

// A loaded or reset curve may have another pitch area or floor level, so the geometry is computed
// anew before the selection is dropped and a repaint requested.
void CFilterEqualizerDlg::showFields() {
  m_mode[m_eq.getInterpolMode() == 1 ? 1 : 0]->setChecked(true);
  m_graph->layoutGraph();
  m_graph->clearSelection();
}

CPreviewCallback CFilterEqualizerDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    work.getSample(0).copyFrom(source.getSample(index));
    m_eq.filterSpec(&work, 0, 0, m_dStdPitch);
  };
}

// The preview stops first because loading overwrites m_eq, which the callback reads.
void CFilterEqualizerDlg::loadFile() {
  preview(0);
  if (loadRecord(param_file::wequ, m_eq)) showFields();
}

// The result of readFields() can be ignored because it is always true here; the call brings the
// interpolation choice into the record before it is written.
void CFilterEqualizerDlg::saveFile() {
  preview(0);
  readFields();
  saveRecord(param_file::wequ, m_eq);
}

// ---- 433, 434: the mask grid ------------------------------------------------------

void CMaskGrid::build(QWidget*, QLayout* into) {
  // Row index 0 is the lowest frequency, so rows are placed from the bottom up. The ids follow
  // reading order: c = 0, r = 6 is the top left field with id 1000, and c = 6, r = 0 the bottom
  // right one with 1048. fields is indexed by column first, as is CTextGrid.
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("hohe Frq"), 0, 7);
  g->addWidget(new QLabel("tiefe Frq"), 6, 7);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) {
      auto* e = edit(1000 + 7 * (6 - r) + c);
      e->setMaximumWidth(60);
      fields[static_cast<size_t>(c)][static_cast<size_t>(r)] = e;
      g->addWidget(e, 6 - r, c);
    }
  auto* box = new QGroupBox("Maske:");
  box->setLayout(g);
  into->addWidget(box);
}

// A grid smaller than 7 by 7 leaves the remaining fields empty, which also clears old text;
// entries beyond that size are not shown.
void CMaskGrid::show(const CTextGrid& grid) {
  for (size_t c = 0; c < 7; ++c)
    for (size_t r = 0; r < 7; ++r)
      fields[c][r]->setText(c < grid.size() && r < grid[c].size() ? spectrumdlg::qs(grid[c][r]) : QString());
}

// Turns the 49 texts into a kernel. With unitRange the values must lie in 0 to 1. On failure the
// offending field gets the focus and grid keeps its old content; it is replaced only on success.
// The texts themselves are kept so that the user sees the same input again later.
bool CMaskGrid::compile(CTextGrid& grid, CFilterKernel& kernel, bool unitRange) {
  CTextGrid texts(7, std::vector<std::string>(7));
  for (size_t c = 0; c < 7; ++c)
    for (size_t r = 0; r < 7; ++r) texts[c][r] = str(fields[c][r]->text());
  int badColumn = 0, badRow = 0;
  if (!compileMaskGrid(texts, unitRange, kernel, badColumn, badRow)) {
    AfxMessageBox(unitRange ? "Ungültiger Maskenwert. Muss im Bereich 0.0 .. 1.0 liegen." : "Ungültiger Maskenwert.",
                  MB_ICONERROR);
    fields[size_t(badColumn)][size_t(badRow)]->setFocus();
    return false;
  }
  grid = std::move(texts);
  return true;
}

// ---- 433 ---------------------------------------------------------------------

CFilterMaskDlg::CFilterMaskDlg(const CFilterMaskDlgConf& conf, const CWaveSpectrum* spectrum, int first, int last,
                               CSpectrumPreviewHooks hooks, QWidget* parent)
    : CFilterPreviewDlg(std::move(hooks), parent), m_conf(conf), m_pSpectrum(spectrum), m_nFirst(first),
      m_nLast(last) {
  auto* params = new QVBoxLayout;
  m_grid.build(this, params);
  params->addWidget(text(10004, "(freie Felder = 0)"));
  params->addLayout(filterLabelled("Divisor:", m_divisor = edit(1100)));
  auto* modes = new QGroupBox("Verrechnung:");
  auto* ml = new QVBoxLayout(modes);
  const char* modeTexts[3] = {"Vollständiges Ersetzen der vorhandenen Werte", "Vorhandene Werte dürfen nur >= werden",
                              "Vorhandene Werte dürfen nur <= werden"};
  for (int i = 0; i < 3; ++i) ml->addWidget(m_modes[i] = named(new QRadioButton(modeTexts[i]), 1200 + i));
  params->addWidget(modes);
  auto* band = new QGroupBox("Frequenzband:");
  auto* bl = new QGridLayout(band);
  bl->addWidget(new QLabel("Frequenz"), 0, 1);
  bl->addWidget(new QLabel("Stärke der Filterung"), 0, 2);
  bl->addWidget(new QLabel("höchste"), 1, 0);
  // Strengths and frequencies are indexed from low to high, while the screen shows the highest on
  // top. Two frequencies split the band, and the four strengths belong to the top end, the two
  // frequencies and the bottom end.
  bl->addWidget(m_strength[3] = edit(1310), 1, 2);
  bl->addWidget(m_frq[1] = edit(1300), 2, 1);
  bl->addWidget(m_strength[2] = edit(1311), 2, 2);
  bl->addWidget(m_frq[0] = edit(1301), 3, 1);
  bl->addWidget(m_strength[1] = edit(1312), 3, 2);
  bl->addWidget(new QLabel("tiefste"), 4, 0);
  bl->addWidget(m_strength[0] = edit(1313), 4, 2);
  params->addWidget(band);
  auto* files = new QHBoxLayout;
  auto* load = named(new QPushButton("Laden..."), 1400);
  auto* save = named(new QPushButton("Speichern..."), 1401);
  for (auto* b : {load, save}) {
    b->setAutoDefault(false);
    files->addWidget(b);
  }
  files->addStretch();
  params->addLayout(files);
  buildFrame("Filter: Maske", 433,
             {"Dieser Filter verändert den ausgewählten Bereich des Spektrums durch Anwendung einer beliebigen "
              "benutzerdefinierten Maske.",
              "Jedes Spektralelement wird durch die Summe seiner Nachbarn \"ersetzt\", wobei die Summanden anhand "
              "der Maskeneinträge gewichtet werden, und durch den angegebenen Divisor geteilt.",
              "Je nach Verrechnungsmodus werden die vorhandenen Spektralwerte nicht vollständig durch die neuen "
              "ersetzt, sondern entsprechend mit ihnen kombiniert.",
              "Die Stärke der Filterung (Wert 0..1, Verhältnis der neuen gegenüber den vorherigen Werten) im "
              "Frequenzband kann angegeben werden, indem mehrere Stützpunkte entlang der Frequenzachse definiert "
              "werden; dazwischen findet Interpolation statt."},
             params, 1402);
  // This label is not one of the explanations that showEvent() of the base class colours, so it
  // gets its colour here.
  setCtrlColors(10004, kHint, CLR_NONE);
  showFields();
  for (auto* r : m_modes) connect(r, &QRadioButton::clicked, this, [this] { refreshPreview(); });
  connect(load, &QPushButton::clicked, this, [this] { loadFile(); });
  connect(save, &QPushButton::clicked, this, [this] { saveFile(); });
}

// Needs two entries in m_vFrequencies and four in m_vStrengths, since they are read by fixed
// index. The divisor is kept as text and shown exactly as typed.
void CFilterMaskDlg::showFields() {
  m_grid.show(m_conf.m_grid);
  m_divisor->setText(spectrumdlg::qs(m_conf.m_strDivisor));
  m_modes[std::clamp(m_conf.m_nMode, 0, 2)]->setChecked(true);
  for (int i = 0; i < 2; ++i) m_frq[i]->setText(filterNumber(m_conf.m_vFrequencies[static_cast<size_t>(i)]));
  for (int i = 0; i < 4; ++i) m_strength[i]->setText(filterNumber(m_conf.m_vStrengths[static_cast<size_t>(i)]));
}

// Brings the fields into m_conf and derives from them what callback() works with: the kernel and
// the frequency weights. The loops count down so that fields are checked from top to bottom as on
// the screen. Mode, grid and divisor text are stored along the way, whereas frequencies,
// strengths, kernel and weights change only after the last check.
bool CFilterMaskDlg::compileMask() {
  std::vector<double> frqs(2), strengths(4);
  for (int i = 1; i >= 0; --i)
    if (!checkDoubleRange(m_frq[i], 0.001, 1000000.0, frqs[static_cast<size_t>(i)])) return false;
  for (int i = 3; i >= 0; --i)
    if (!checkDoubleRange(m_strength[i], 0.0, 1.0, strengths[static_cast<size_t>(i)])) return false;
  m_conf.m_nMode = m_modes[1]->isChecked() ? 1 : m_modes[2]->isChecked() ? 2 : 0;
  CTextGrid grid;
  CFilterKernel kernel;
  if (!m_grid.compile(grid, kernel, false)) return false;
  m_conf.m_grid = grid;
  double divisor = 0;
  m_conf.m_strDivisor = str(m_divisor->text());
  // The smallest divisor accepted is 0.001, which rules out zero and negative values; text that is
  // no number is refused as well.
  if (!parseNumber(m_divisor->text(), divisor) || divisor < 0.001) {
    AfxMessageBox("Ungültiger Divisor. Bitte Wert > 0 angeben.", MB_ICONERROR);
    m_divisor->setFocus();
    return false;
  }
  kernel.setValue(divisor);
  kernel.trim();
  // Equal frequencies pass, so 1000 in both fields is accepted, while 500 above 1000 is not.
  if (frqs[1] < frqs[0]) {
    AfxMessageBox("Ungültige Frequenzwerte. Wert im oberen Feld muss >= als der im unteren Feld sein.",
                  MB_ICONERROR);
    m_frq[1]->setFocus();
    return false;
  }
  m_conf.m_vFrequencies = frqs;
  m_conf.m_vStrengths = strengths;
  m_kernel = kernel;
  // Emptied first, so that without a spectrum no table from an earlier run remains.
  m_vWeights.clear();
  if (m_pSpectrum) m_pSpectrum->createFrqWeightTabLin(frqs, strengths, m_vWeights);
  return true;
}

// The weight table is used only if it has one entry per frequency of the source; otherwise, as
// when it is empty, the filter gets a null pointer in its place. The mask needs neighbouring
// samples, so it reads from the source spectrum within m_nFirst to m_nLast and writes to sample 0
// of work.
CPreviewCallback CFilterMaskDlg::callback() {
  return [this](int index, const CWaveSpectrum& source, CWaveSpectrum& work) {
    const std::vector<double>* w =
        static_cast<int>(m_vWeights.size()) == source.getFrqCount() ? &m_vWeights : nullptr;
    source.getFilterMaskSample(m_nFirst, m_nLast, index, m_kernel, std::clamp(m_conf.m_nMode, 0, 2), w,
                               work.getSample(0));
  };
}

void CFilterMaskDlg::loadFile() {
  preview(0);
  if (loadRecord(param_file::wmask, m_conf)) showFields();
}

// The file gets the current input, so the fields must compile first; a refused field means no file
// dialog appears.
void CFilterMaskDlg::saveFile() {
  preview(0);
  if (compileMask()) saveRecord(param_file::wmask, m_conf);
}

// ---- 434 ---------------------------------------------------------------------

CFilterMorphDlg::CFilterMorphDlg(const CFilterMorphDlgConf& conf, QWidget* parent) : CBaseDialog(parent), m_conf(conf) {
  setWindowTitle("Filter: Morphologie");
  setProperty("helpId", 434);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Dieser Filter verändert den ausgewählten Bereich des Spektrums durch Anwendung einer "
                           "Operation aus der \"Mathematischen Morphologie\"."));
  v->addWidget(text(10001, "Dadurch können z.B. Stimmen mit starken Tonhöhen-Schwankungen (vokal) gegenüber "
                           "Stimmen mit schwachen Tonhöhen-Schwankungen (instrumental) unterdrückt werden."));
  m_operation = named(new QComboBox, 1100);
  // The order matters, because the index of the entry is stored as m_nOperation.
  m_operation->addItems({"Dilatation", "Erosion", "Opening", "Closing"});
  v->addLayout(filterLabelled("Operation:", m_operation));
  v->addLayout(filterLabelled("Anzahl Iterationen:", m_iterations = edit(1101)));
  m_grid.build(this, v);
  v->addWidget(text(10004, "(freie Felder = 0)"));
  auto* files = new QHBoxLayout;
  auto* load = named(new QPushButton("Laden..."), 1400);
  auto* save = named(new QPushButton("Speichern..."), 1401);
  for (auto* b : {load, save}) {
    b->setAutoDefault(false);
    files->addWidget(b);
  }
  // The defaults are those of a newly constructed record. No preview has to be stopped here, as
  // this dialog has none.
  auto* defaults = defaultsButton(this, [this] {
    m_conf = {};
    showFields();
  });
  defaults->setObjectName(ctlName(1402));
  files->addWidget(defaults);
  files->addStretch();
  v->addLayout(files);
  v->addWidget(buttonRow(this));
  connect(load, &QPushButton::clicked, this, [this] { loadFile(); });
  connect(save, &QPushButton::clicked, this, [this] { saveFile(); });
  showFields();
}

void CFilterMorphDlg::showEvent(QShowEvent* e) {
  for (int id : {10000, 10001, 10004}) setCtrlColors(id, kHint, CLR_NONE);
  CBaseDialog::showEvent(e);
}

// Runs after construction, loading and reset. The operation is clamped to the four entries, so a
// stored 9 would select the last one, index 3.
void CFilterMorphDlg::showFields() {
  m_operation->setCurrentIndex(std::clamp(m_conf.m_nOperation, 0, 3));
  m_iterations->setText(QString::number(m_conf.m_nIterations));
  m_grid.show(m_conf.m_grid);
}

// Unlike the filter mask, the values must lie in 0 to 1 and there is no divisor. The grid is
// compiled into locals, and the record and m_kernel change only once both the iterations and the
// grid are accepted, so a refusal leaves them untouched.
bool CFilterMorphDlg::compileMask() {
  int iterations = 0;
  if (!checkIntRange(m_iterations, 1, 500, iterations)) return false;
  CTextGrid grid;
  CFilterKernel kernel;
  if (!m_grid.compile(grid, kernel, true)) return false;
  kernel.trim();
  m_conf.m_nIterations = iterations;
  m_conf.m_nOperation = std::max(0, m_operation->currentIndex());
  m_conf.m_grid = grid;
  m_kernel = kernel;
  return true;
}

// On success the caller finds m_conf and the matching m_kernel ready; on a refused field the
// dialog stays open.
void CFilterMorphDlg::accept() {
  if (compileMask()) CBaseDialog::accept();
}

// Loading replaces the record and the fields but not m_kernel, which is rebuilt when accept() or
// saveFile() compiles the mask.
void CFilterMorphDlg::loadFile() {
  if (loadRecord(param_file::wmorph, m_conf)) showFields();
}

// Compiling first means that the file holds what the fields show now, not the values last loaded.
void CFilterMorphDlg::saveFile() {
  if (compileMask()) saveRecord(param_file::wmorph, m_conf);
}
