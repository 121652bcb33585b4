/*
 * Implements four dialogs about bar lines: tapping them along with playback, choosing how new
 * lines join existing ones, editing one fixed line, and setting up automatic lines. The tapping
 * dialog moves between idle, calibrating and tapping, and gets play position, sample period and
 * playback from its host. Calibration measures the mean delay of the taps, which tapping then
 * subtracts to place the entries of m_newLines. The other three fill their controls from members
 * on opening and write them back on clicks or on accept, where the caller finds the result.
 */
#include "dialogs/spectrum/BarLineDlgs.h"

#include "app/FrameHelpers.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/WndHelpers.h"
#include "platform/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF kExplain = 0xC04020;
constexpr QRgb kLightGreen = qRgb(0x80, 0xFF, 0x80);
// The range of the control pane's tempo slider.
constexpr int kTempoMin = -60, kTempoMax = 60;

// Maps a tempo factor to a logarithmic slider with 20 steps per doubling: 2.0 gives 20, 0.5 gives
// -20, and the ends at 60 and -60 stand for 8 and 1/8. The negated comparison also catches NaN,
// which like zero and negative factors lands on 0, the position of factor 1.
int tempoToPos(double factor) {
  if (!(factor > 0.0)) return 0;
  return std::clamp(static_cast<int>(std::lround(20.0 * std::log2(factor))), kTempoMin, kTempoMax);
}
// Inverse of tempoToPos() only on the slider's grid: 1.5 maps to position 12, which comes back as
// about 1.516.
double posToTempo(int pos) { return std::pow(2.0, pos / 20.0); }

// The object name made from the id is what ties the label to its number; the dialog code later
// asks for such labels through control(id).
QLabel* namedLabel(QWidget* parent, int id, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(ctlName(id));
  return l;
}

QPushButton* namedButton(QWidget* parent, int id, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(ctlName(id));
  // Qt makes push buttons in a dialog auto-default, so Return would press the focused one; this
  // turns that off.
  b->setAutoDefault(false);
  return b;
}

QSlider* namedSlider(QWidget* parent, int id, int lo, int hi) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(ctlName(id));
  s->setRange(lo, hi);
  return s;
}

}  // namespace

// ---- 437: the row of beat squares and the calibration indicator ----------

class CTapBeatSquares : public QWidget {
 public:
  explicit CTapBeatSquares(CBarLineTapDlg& dlg) : QWidget(&dlg), m_dlg(dlg) {
    setObjectName(QStringLiteral("beatSquares"));
    // The dots below the squares are centred at y = 31 with radius 3, so they reach down to 34.
    setMinimumHeight(34);
  }
  static constexpr int kSize = 20, kStep = 25;
  // Painting and mouse hits share this geometry, so a click lands on the square that is seen.
  // Between neighbours 5 pixels stay free, and a click there hits nothing.
  QRect square(int i) const { return QRect(i * kStep, 2, kSize, kSize); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // No surface to be had (memory short): nothing is drawn.
    if (!p.isActive()) return;
    const int taps = m_dlg.m_taps, num = m_dlg.numerator();
    // Taps per beat, used for the hollow dots: 8 taps with numerator 4 give 2, which marks squares
    // 0, 2, 4 and 6. If the taps are no multiple of the numerator, k is 0 and only the filled dot
    // under the first square is drawn.
    const int k = taps % num == 0 ? taps / num : 0;
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    for (int i = 0; i < taps; ++i) {
      const QRect r = square(i);
      p.setPen(Qt::black);
      p.setBrush(i == m_dlg.m_beat ? QColor(kLightGreen) : QColor(Qt::white));
      p.drawRect(r);
      p.drawText(r, Qt::AlignCenter, QString::number(i + 1));
      const QPoint c(r.center().x(), r.center().y() + kSize);
      p.setPen(QColor(255, 0, 0));
      if (i == 0) {
        p.setBrush(QColor(255, 0, 0));
        p.drawEllipse(c, 3, 3);
      } else if (k > 0 && i % k == 0) {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 3, 3);
      }
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    for (int i = 0; i < m_dlg.m_taps; ++i)
      if (square(i).contains(e->position().toPoint())) m_dlg.beatClicked(i);
  }

 private:
  CBarLineTapDlg& m_dlg;
};

namespace {
class CTapIndicator : public QWidget {
 public:
  // Keeps a reference to the owner's flag, not a copy. The owner flips the flag and must then call
  // update() itself, as tap() does.
  CTapIndicator(QWidget* parent, const bool& flash) : QWidget(parent), m_flash(flash) {
    setObjectName(QStringLiteral("tapIndicator"));
    setFixedSize(31, 31);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // No surface to be had (memory short): nothing is drawn.
    if (!p.isActive()) return;
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_flash) return;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kLightGreen));
    const int radius = width() / 3;
    p.drawEllipse(rect().center() + QPoint(1, 1), radius, radius);
  }

 private:
  const bool& m_flash;
};
}  // namespace

// ---- 437 ------------------------------------------------------------------

CBarLineTapDlg::CBarLineTapDlg(CBarLineTapHost& host, QWidget* parent)
    : CWaveDlgBase(437, "Feste Taktstriche durch Mitklopfen", parent), m_host(host) {
  auto* head = new QHBoxLayout;
  m_collapse = namedButton(this, 1060, "Kalibrierung ^");
  head->addWidget(m_collapse);
  head->addWidget(namedLabel(this, 1050, {}));
  head->addWidget(namedLabel(this, 1051, {}), 1);
  m_column->addLayout(head);
  connect(m_collapse, &QPushButton::clicked, this, [this] { setCollapsed(!m_collapsed); });

  // The calibration section: hidden as a whole when collapsed, so the
  // layout closes the gap.
  m_calibration = new QWidget(this);
  m_calibration->setObjectName(QStringLiteral("calibrationSection"));
  auto* cal = new QVBoxLayout(m_calibration);
  cal->setContentsMargins(0, 0, 0, 0);
  addText(10001,
          "Kalibrierung: Klopfen Sie mit einer beliebigen Taste im Takt der Klicks. Gemessen wird Ihre "
          "Reaktionszeit gegenüber dem Klang.",
          cal);
  addEdit(1000, "Aktuelle Latenzzeit:", cal, "ms");
  auto* calRow = new QHBoxLayout;
  auto* startCal = namedButton(m_calibration, 1010, "Kalibrierung - Start");
  auto* stopCal = namedButton(m_calibration, 1011, "Kalibrierung - Stopp");
  m_indicator = new CTapIndicator(m_calibration, m_flash);
  calRow->addWidget(startCal);
  calRow->addWidget(m_indicator);
  calRow->addWidget(stopCal);
  cal->addLayout(calRow);
  auto* volRow = new QHBoxLayout;
  volRow->addWidget(namedLabel(m_calibration, 2000, "Lautstärke:"));
  m_volume = namedSlider(m_calibration, 1012, 0, 100);
  volRow->addWidget(m_volume);
  volRow->addWidget(namedLabel(m_calibration, 1013, {}));
  cal->addLayout(volRow);
  addEdit(1014, "Tempo:", cal, "Schläge / min");
  auto* stats = new QHBoxLayout;
  stats->addWidget(namedLabel(m_calibration, 2001, "Anzahl Klopfer:"));
  stats->addWidget(namedLabel(m_calibration, 1020, {}));
  stats->addWidget(namedLabel(m_calibration, 2002, "Mittelwert:"));
  stats->addWidget(namedLabel(m_calibration, 1021, {}));
  stats->addWidget(namedLabel(m_calibration, 2003, "Std-Abw:"));
  stats->addWidget(namedLabel(m_calibration, 1022, {}));
  cal->addLayout(stats);
  addText(10002, "Danach wird die Kalibrierung automatisch eingeklappt.", cal);
  m_column->addWidget(m_calibration);
  connect(startCal, &QPushButton::clicked, this, &CBarLineTapDlg::startCalibration);
  connect(stopCal, &QPushButton::clicked, this, &CBarLineTapDlg::stopCalibration);
  // Both sliders write to m_conf as they move, whereas the edit fields for latency and click tempo
  // are read only when a run starts or the dialog is accepted.
  connect(m_volume, &QSlider::valueChanged, this, [this](int v) {
    m_conf.m_nClickVolume = v;
    qobject_cast<QLabel*>(control(1013))->setText(QString::number(v));
  });

  auto* tapBox = new QGroupBox("Mitklopfen", this);
  tapBox->setObjectName(ctlName(3000));
  auto* tapCol = new QVBoxLayout(tapBox);
  addText(10003,
          "Klopfen Sie mit einer beliebigen Taste im Takt der Musik, während der markierte Bereich gespielt "
          "wird. Jeder Klopfer auf Taktschlag 1 setzt einen festen Taktstrich.",
          tapCol);
  auto* tapRow = new QHBoxLayout;
  auto* start = namedButton(tapBox, 1100, "Start");
  auto* stop = namedButton(tapBox, 1101, "Stopp");
  tapRow->addWidget(start);
  tapRow->addWidget(stop);
  tapCol->addLayout(tapRow);
  auto* taps = addEdit(1102, "Anzahl Klopfschläge / Takt:", tapCol);
  auto* tempoRow = new QHBoxLayout;
  tempoRow->addWidget(new QLabel("Tempo (Stretching-Faktor):", tapBox));
  m_tempo = namedSlider(tapBox, 1103, kTempoMin, kTempoMax);
  m_tempo->setTickPosition(QSlider::TicksBelow);
  // With an interval of 60, ticks appear only at -60, 0 and 60, the factors 1/8, 1 and 8.
  m_tempo->setTickInterval(kTempoMax);
  tempoRow->addWidget(m_tempo);
  tempoRow->addWidget(namedLabel(tapBox, 1104, {}));
  tapCol->addLayout(tempoRow);
  auto* beatRow = new QHBoxLayout;
  beatRow->addWidget(namedLabel(tapBox, 1105, "Aktueller Klopfschlag:"));
  m_squares = new CTapBeatSquares(*this);
  // The constructor made the squares a child of the dialog; they belong inside the group box,
  // whose layout takes them next.
  m_squares->setParent(tapBox);
  beatRow->addWidget(m_squares, 1);
  tapCol->addLayout(beatRow);
  addText(10004, "(Änderung durch Mausklick möglich!)", tapCol);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel("Anzahl gesetzte Taktstriche:", tapBox));
  countRow->addWidget(namedLabel(tapBox, 1106, "0"), 1);
  tapCol->addLayout(countRow);
  m_beatLines = addRadios({{1107, "nur echte Taktstriche setzen"}, {1108, "auch Schlagstriche setzen"}}, tapCol);
  m_column->addWidget(tapBox);
  connect(start, &QPushButton::clicked, this, &CBarLineTapDlg::startTapping);
  connect(stop, &QPushButton::clicked, this, &CBarLineTapDlg::stopTapping);
  connect(taps, &QLineEdit::textChanged, this, &CBarLineTapDlg::tapsEdited);
  // Moving the slider puts the factor on the slider's grid. During tapping the new speed goes to
  // the host at once; otherwise it is handed over by startTapping().
  connect(m_tempo, &QSlider::valueChanged, this, [this](int pos) {
    m_conf.m_dTempoFactor = posToTempo(pos);
    qobject_cast<QLabel*>(control(1104))->setText(QString::asprintf("%.2f", m_conf.m_dTempoFactor));
    if (m_state == tapping) m_host.setSpeed(m_conf.m_dTempoFactor);
  });

  auto* row = new QHBoxLayout;
  QPushButton* defaults = newDefaultsButton(4000, this);
  connect(defaults, &QPushButton::clicked, this, &CBarLineTapDlg::resetDefaults);
  row->addWidget(defaults);
  row->addStretch(1);
  m_column->addLayout(row);
  addButtons(false);
  // Key events go to the focused child first, so the dialog has to filter its children as well as
  // itself to count keys as taps. This loop must stay behind the creation of the last control,
  // since a widget added later would not be covered.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);
  m_keys.watchWindow(this);
}

// Never below 1, because the result is used as a divisor and in modulo operations.
int CBarLineTapDlg::numerator() const { return std::max(1, m_host.numerator()); }

void CBarLineTapDlg::OnInitDialog() {
  // A stored 0 means that the taps per bar follow the current numerator.
  m_taps = m_conf.m_nTapsPerBar > 0 ? m_conf.m_nTapsPerBar : numerator();
  // The marker starts on the last square because tap() advances before it tests: with 4 taps, (3 +
  // 1) % 4 = 0, so the first tap is beat 1. m_taps and m_beat must be set before showConf(), whose
  // setInt(1102) can trigger tapsEdited(); that returns early when the number equals m_taps.
  m_beat = m_savedBeat = m_taps - 1;
  showConf();
  m_offsets.clear();
  showStatistics();
  qobject_cast<QLabel*>(control(1106))->setText(QString::number(m_newLines.size()));
  showStatus();
  updateEnabled();
  if (m_conf.m_bCalibrated) setCollapsed(true);
}

void CBarLineTapDlg::showConf() {
  setInt(1000, m_conf.m_nLatency);
  setInt(1014, m_conf.m_nClickTempo);
  setInt(1102, m_taps);
  m_volume->setValue(m_conf.m_nClickVolume);
  // Set explicitly, since the slider emits no valueChanged when the value stays the same.
  qobject_cast<QLabel*>(control(1013))->setText(QString::number(m_conf.m_nClickVolume));
  // setValue() can fire the slider's handler, which overwrites the factor with its grid value.
  // Saving it here and restoring it afterwards keeps a stored 1.5 from turning into 1.516 merely
  // by being shown.
  const double factor = m_conf.m_dTempoFactor;
  m_tempo->setValue(tempoToPos(factor));
  m_conf.m_dTempoFactor = factor;
  qobject_cast<QLabel*>(control(1104))->setText(QString::asprintf("%.2f", factor));
  check(m_beatLines, m_conf.m_nBeatLineMode);
}

void CBarLineTapDlg::showStatistics() {
  qobject_cast<QLabel*>(control(1020))->setText(QString::number(m_offsets.size()));
  double mean = 0, sd = 0;
  // When vectorStdDev() reports no result, a dash is shown instead of the zero start values.
  const bool any = vectorStdDev(m_offsets, &mean, &sd);
  qobject_cast<QLabel*>(control(1021))->setText(any ? QString("%1 ms").arg(std::lround(mean)) : QString("-"));
  qobject_cast<QLabel*>(control(1022))->setText(any ? QString("%1 ms").arg(std::lround(sd)) : QString("-"));
}

void CBarLineTapDlg::showStatus() {
  auto* status = qobject_cast<QLabel*>(control(1050));
  auto* note = qobject_cast<QLabel*>(control(1051));
  if (m_conf.m_bCalibrated) {
    status->setText("kalibriert");
    status->setStyleSheet("color: rgb(0,150,0)");
    note->setText("(erneut durchführen bei unexakten Ergebnissen)");
  } else {
    status->setText("nicht kalibriert");
    status->setStyleSheet("color: rgb(255,0,0)");
    note->clear();
  }
}

// Locks the settings, the start buttons, OK and Cancel while a run is active, leaving only the
// matching stop button. The tempo slider stays usable during tapping because its handler passes
// changes on to the running playback. It has to be called after each change of m_state.
void CBarLineTapDlg::updateEnabled() {
  const bool isIdle = m_state == idle;
  for (int id : {1000, 1010, 1012, 1014, 1100, 1102, 1107, 1108, 4000, int(IDOK), int(IDCANCEL)})
    if (QWidget* w = control(id)) w->setEnabled(isIdle);
  control(1011)->setEnabled(m_state == calibrating);
  control(1101)->setEnabled(m_state == tapping);
  m_tempo->setEnabled(m_state != calibrating);
}

void CBarLineTapDlg::setCollapsed(bool collapsed) {
  if (collapsed == m_collapsed) return;
  m_collapsed = collapsed;
  m_calibration->setVisible(!collapsed);
  m_collapse->setText(collapsed ? "Kalibrierung v" : "Kalibrierung ^");
  // The window follows the layout's new height.
  if (isVisible()) {
    // The layout must be recomputed before sizeHint() is read, or the window would take the height
    // from before the section was shown or hidden.
    layout()->activate();
    resize(width(), sizeHint().height());
  }
  update();
}

void CBarLineTapDlg::startCalibration() {
  int latency = 0, tempo = 0;
  // Both fields are read before anything is stored, so a refused input leaves m_conf and the state
  // as they were.
  if (!readInt(1000, -3000, 3000, latency) || !readInt(1014, 10, 1000, tempo)) return;
  m_conf.m_nLatency = latency;
  m_conf.m_nClickTempo = tempo;
  m_conf.m_nBeatLineMode = std::max(0, m_beatLines->checkedId());
  m_offsets.clear();
  showStatistics();
  const double t = m_host.samplePeriod();
  // Length of one click interval in samples: at 120 clicks per minute and a sample period of 0.001
  // s, 60 / 120 / 0.001 = 500. The minimum of 1, also used for a sample period that is not
  // positive, keeps the modulo in tap() valid.
  m_clickPeriod = t > 0 ? std::max(1, static_cast<int>(std::lround(60.0 / tempo / t))) : 1;
  // The state is set before the host starts, so a playbackEnded() arriving from then on finds a
  // run to end.
  m_state = calibrating;
  updateEnabled();
  m_host.startCalibration(m_clickPeriod, m_conf.m_nClickVolume);
}

void CBarLineTapDlg::stopCalibration() {
  if (m_state != calibrating) return;
  m_host.stopPlayback();
  m_state = idle;
  updateEnabled();
  // Without a single tap the former latency and calibration status stay in force.
  if (m_offsets.empty()) return;
  double mean = 0, sd = 0;
  vectorStdDev(m_offsets, &mean, &sd);
  // The mean offset becomes the new latency: taps at 80, 90 and 100 ms after the click give 90 ms.
  m_conf.m_nLatency = static_cast<int>(std::lround(mean));
  m_conf.m_bCalibrated = 1;
  setInt(1000, m_conf.m_nLatency);
  showStatus();
  // The wait keeps the final statistics on view before the section folds away. Messages are still
  // processed meanwhile, and since the state is already idle the controls react; a delay of 0
  // folds it at once.
  if (m_collapseDelay > 0) waitPumpingMessages(m_collapseDelay);
  setCollapsed(true);
}

void CBarLineTapDlg::startTapping() {
  int latency = 0, tempo = 0;
  if (!readInt(1000, -3000, 3000, latency) || !readInt(1014, 10, 1000, tempo)) return;
  m_conf.m_nLatency = latency;
  m_conf.m_nClickTempo = tempo;
  m_conf.m_nBeatLineMode = std::max(0, m_beatLines->checkedId());
  if (!m_conf.m_bCalibrated) {
    AfxMessageBox("Bitte zunächst die Kalibrierung (oben im Dialog) durchführen.", MB_OK | MB_ICONERROR);
    return;
  }
  // Lines for single beats need a whole number of taps per beat: with numerator 4, 8 taps pass and
  // 6 are refused. For pure bar lines any count will do, as only the first tap of a bar sets one.
  if (m_conf.m_nBeatLineMode == 1 && m_taps % numerator() != 0) {
    AfxMessageBox("Schlagstriche können nur gesetzt werden, wenn im Feld 'Anzahl Klopfschläge / Takt' ein Vielfaches "
                  "des aktuellen Taktzählers (" +
                      std::to_string(numerator()) + ") eingetragen ist.",
                  MB_OK | MB_ICONERROR);
    return;
  }
  // A new run replaces the lines of the last one, hence the question, with No as the default
  // button. Refusal at this or an earlier check leaves the lines untouched.
  if (!m_newLines.empty() &&
      AfxMessageBox("Durch erneutes Starten werden alle Taktstriche, die eben definiert wurden, wieder verworfen. "
                    "Möchten Sie fortfahren?",
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  // stopTapping() returns to this beat, so a repeated run starts counting from the same square,
  // whether that was the default or chosen by a click.
  m_savedBeat = m_beat;
  m_newLines.clear();
  qobject_cast<QLabel*>(control(1106))->setText("0");
  m_state = tapping;
  updateEnabled();
  m_host.startTapping(m_conf.m_dTempoFactor);
}

void CBarLineTapDlg::stopTapping() {
  if (m_state != tapping) return;
  m_host.stopPlayback();
  m_state = idle;
  updateEnabled();
  m_beat = m_savedBeat;
  m_squares->update();
}

// For playback that ends by itself: it goes the same way as the stop buttons, so calibration
// results are still evaluated. In the idle state nothing happens.
void CBarLineTapDlg::playbackEnded() {
  if (m_state == calibrating) stopCalibration();
  else if (m_state == tapping) stopTapping();
}

// Handles one keystroke according to the state. While calibrating it records how far the tap lies
// from the nearest click; while tapping it moves to the next beat and, where that beat calls for
// it, adds a line at the delay-corrected position.
void CBarLineTapDlg::tap() {
  const int p = m_host.playPosition();
  const double t = m_host.samplePeriod();
  const double w = m_host.outputLatencyMs();
  if (m_state == calibrating) {
    m_flash = !m_flash;
    m_indicator->update();
    const int period = std::max(1, m_clickPeriod);
    // Position inside the click interval, kept non-negative even for a negative play position: -3
    // with period 10 gives 7.
    const int r = ((p % period) + period) % period;
    // d1 measures from the click before the tap, d2 from the one after it, both in milliseconds
    // and less the output latency; the smaller magnitude wins. With period 500, sample period
    // 0.001 s and no output latency, r = 480 gives 480 and -20, so the tap counts as 20 ms early.
    const double d1 = r * t * 1000.0 - w;
    const double d2 = (r - period) * t * 1000.0 - w;
    m_offsets.push_back(std::abs(d2) <= std::abs(d1) ? d2 : d1);
    showStatistics();
    return;
  }
  if (m_state != tapping) return;
  // The beat advances for every tap, even if no line results from it below, so an ignored tap does
  // not shift the count of those after it.
  m_beat = (m_beat + 1) % m_taps;
  m_squares->update();
  // Taps per beat: 8 taps with numerator 4 give 2, so in mode 1 squares 0, 2, 4 and 6 set lines
  // for beats 0 to 3. The minimum of 1 covers fewer taps than the numerator, which mode 0 permits.
  const int k = std::max(1, m_taps / numerator());
  const bool sets = m_conf.m_nBeatLineMode == 1 ? m_beat % k == 0 : m_beat == 0;
  if (!sets) return;
  const int beat = m_beat == 0 ? 0 : m_beat / k;
  const double factor = m_conf.m_dTempoFactor > 0 ? m_conf.m_dTempoFactor : 1.0;
  // Moves the line back by output latency plus measured latency. The delay is real time, so it is
  // divided by the tempo factor to get time in the sound: 50 + 100 ms at factor 2 and a sample
  // period of 0.001 s are 75 samples, and a tap at 1000 yields 925.
  const int sample =
      p - static_cast<int>(std::lround((w + m_conf.m_nLatency) * 0.001 / factor / (t > 0 ? t : 1.0)));
  int first = 0, last = 0;
  m_host.markedRange(first, last);
  // The correction can carry a tap in front of the marked range; such taps set nothing, nor do
  // those behind its end.
  if (sample < first || sample > last) return;
  // Keeps m_newLines strictly ascending by sample, so a tap at or before the last line is dropped.
  if (!m_newLines.empty() && sample <= m_newLines.back().sample) return;
  m_newLines.push_back(CFixedBarLine{sample, beat, 0});
  qobject_cast<QLabel*>(control(1106))->setText(QString::number(m_newLines.size()));
}

void CBarLineTapDlg::tapsEdited() {
  bool ok = false;
  const int v = qobject_cast<QLineEdit*>(control(1102))->text().trimmed().toInt(&ok);
  // While the text is incomplete or outside 1 to 12, m_taps keeps its last valid value, and that
  // is what accept() stores. An unchanged number returns too, so rewriting the field does not move
  // the marker.
  if (!ok || v < 1 || v > 12 || v == m_taps) return;
  m_taps = v;
  m_beat = m_taps - 1;
  m_squares->update();
}

// The clicked square counts as the beat just tapped, so the next tap lands on the one after it.
void CBarLineTapDlg::beatClicked(int beat) {
  m_beat = beat;
  m_squares->update();
}

void CBarLineTapDlg::resetDefaults() {
  if (!askResetToDefaults()) return;
  m_conf = CBarLineTapDlgConf();
  // As in OnInitDialog(), taps and beat must be in place before showConf() writes the edit field.
  // Lines already tapped are kept.
  m_taps = numerator();
  m_beat = m_taps - 1;
  showConf();
  showStatus();
  update();
  m_squares->update();
}

bool CBarLineTapDlg::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Releases are tracked in every state, so a key still held when a run stops does not remain
    // marked as pressed. Auto-repeat releases are skipped because the key is in fact still down.
    if (!k->isAutoRepeat()) m_keys.release(*k);
  }
  if (m_state != idle && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
    // Every key is a tap while either runs; Escape and Return close nothing.
    auto* k = static_cast<QKeyEvent*>(e);
    // Qt sends ShortcutOverride ahead of the KeyPress for the same keystroke. Both are consumed so
    // that neither shortcuts nor edit fields react, but only the KeyPress can count, and only if
    // press() returns false.
    if (e->type() == QEvent::KeyPress && !m_keys.press(*k)) tap();
    e->accept();
    return true;
  }
  return CWaveDlgBase::eventFilter(watched, e);
}

void CBarLineTapDlg::accept() {
  if (m_state != idle) return;
  int latency = 0, tempo = 0;
  if (!readInt(1000, -3000, 3000, latency) || !readInt(1014, 10, 1000, tempo)) return;
  m_conf.m_nLatency = latency;
  m_conf.m_nClickTempo = tempo;
  m_conf.m_nBeatLineMode = std::max(0, m_beatLines->checkedId());
  // A count equal to the numerator is stored as 0, so it follows a different time signature the
  // next time; 8 taps with numerator 4 are stored as 8.
  m_conf.m_nTapsPerBar = m_taps == numerator() ? 0 : m_taps;
  QDialog::accept();
}

void CBarLineTapDlg::reject() {
  if (m_state != idle) return;
  // Cancelling is confirmed only if there are lines to lose, again with No as the default.
  if (!m_newLines.empty() &&
      AfxMessageBox("Sind Sie sicher, dass Sie alle definierten Taktstriche verwerfen möchten?",
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  QDialog::reject();
}

// ---- 438 ------------------------------------------------------------------

CBarLineInsertDlg::CBarLineInsertDlg(QWidget* parent) : CWaveDlgBase(438, "Feste Taktstriche einfügen", parent) {
  addText(10000, "Achtung: Im markierten Bereich waren bereits feste Taktstriche vorhanden!");
  addText(10001, "Sollen die neuen Taktstriche die vorhandenen ersetzen oder zusätzlich eingefügt werden?");
  m_mode = addRadios({{1000, "vollständig ersetzen"}, {1001, "zusätzlich einfügen"}});
  addButtons(true);
}

void CBarLineInsertDlg::OnInitDialog() { check(m_mode, m_conf.m_nMode); }

void CBarLineInsertDlg::onDefaults() {
  m_conf.m_nMode = 0;
  check(m_mode, 0);
}

void CBarLineInsertDlg::accept() {
  // checkedId() is -1 when nothing is checked; the maximum turns that into 0, full replacement.
  m_conf.m_nMode = std::max(0, m_mode->checkedId());
  QDialog::accept();
}

// ---- 439 ------------------------------------------------------------------

namespace {
// Earlier fixed line, previous and current fixed line in red, the automatic
// lines between them in blue.
class CBarLinePicture : public QWidget {
 public:
  // Refers to the dialog's mode instead of copying it, so a repaint is enough to show a newly
  // chosen one.
  CBarLinePicture(QWidget* parent, const int& mode) : QWidget(parent), m_mode(mode) {
    setObjectName(ctlName(1023));
    setMinimumSize(240, 60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // No surface to be had (memory short): nothing is drawn.
    if (!p.isActive()) return;
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const int top = 4, bottom = height() - 5;
    // The lines sit at fixed fractions of the width: at 240 pixels, 24, 96 and 216.
    const double x0 = width() * 0.1, x1 = width() * 0.4, x2 = width() * 0.9;
    auto line = [&](double x, QColor c) {
      p.setPen(QPen(c, 2));
      p.drawLine(QPointF(x, top), QPointF(x, bottom));
    };
    for (double x : {x0, x1, x2}) line(x, QColor(255, 0, 0));
    for (double f : {1.0 / 3, 2.0 / 3}) line(x0 + (x1 - x0) * f, QColor(0, 0, 255));
    // Only automatic fitting fills the gap up to the current line, at 126, 156 and 186 for that
    // width. In direct tempo mode the two fixed lines enclose one bar, so the gap stays empty.
    if (m_mode == 0)
      for (double f : {0.25, 0.5, 0.75}) line(x1 + (x2 - x1) * f, QColor(0, 0, 255));
  }

 private:
  const int& m_mode;
};
}  // namespace

CBarLinePropDlg::CBarLinePropDlg(QWidget* parent) : CWaveDlgBase(439, "Eigenschaften fester Taktstrich", parent) {
  addEdit(1000, "Der Strich definiert folgenden Taktschlag:");
  addText(10000, "(1 = echter Taktstrich; 2, 3, ... = Schlagstrich)");
  m_modes = addRadios({{1010, "Auto-Einpassung"}, {1011, "Direkt-Tempo"}});
  addText(10001,
          "Auto-Einpassung: Der Bereich vom vorherigen festen Strich bis zu diesem wird im Tempo davor mit "
          "automatischen Taktstrichen gefüllt; das Tempo ändert sich nur wenig.");
  addText(10002, "Direkt-Tempo: Der vorherige und dieser feste Strich schließen genau einen Takt ein und setzen so "
                 "ein neues Tempo.");
  auto* labels = new QHBoxLayout;
  labels->addWidget(new QLabel("vorheriger fester Strich", this));
  labels->addStretch(1);
  labels->addWidget(new QLabel("aktueller fester Strich", this));
  m_column->addLayout(labels);
  m_picture = new CBarLinePicture(this, m_nMode);
  m_column->addWidget(m_picture);
  addText(10003, "Blau: automatische Taktstriche");
  // idClicked comes only from user clicks, not from checking a button in code, so filling the
  // controls in OnInitDialog() does not run this. A click changes m_nMode at once, without waiting
  // for accept().
  connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
    m_nMode = id;
    m_picture->update();
  });
  addButtons(false);
}

void CBarLinePropDlg::OnInitDialog() {
  setInt(1000, m_nBeat);
  check(m_modes, m_nMode);
}

void CBarLinePropDlg::accept() {
  int beat = 0;
  // Beats count from 1. A maximum below 1 is raised to 1, which leaves 1 as the only valid entry;
  // on bad input the dialog stays open with m_nBeat unchanged.
  if (!readInt(1000, 1, std::max(1, m_nMaxBeat), beat)) return;
  m_nBeat = beat;
  m_nMode = std::max(0, m_modes->checkedId());
  QDialog::accept();
}

// ---- 440 ------------------------------------------------------------------

CBarLineAutoDlg::CBarLineAutoDlg(QWidget* parent) : CWaveDlgBase(440, "Automatische Taktstriche", parent) {
  addText(10000, "Zwischen den festen Taktstrichen werden automatisch Taktstriche gesetzt:");
  // Group ids: 0 adapted to the sound (mode 1), 1 even (mode 0).
  m_mode = addRadios({{1000, "angepasst an Klang (empfohlen)"}, {1001, "gleichmäßig"}});
  // Builds one labelled percent slider, returns it and hands its value label back through the
  // reference parameter.
  auto slider = [this](int id, int textId, const QString& label, QLabel*& text) {
    m_column->addWidget(new QLabel(label, this));
    auto* row = new QHBoxLayout;
    auto* s = namedSlider(this, id, 0, 100);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(20);
    row->addWidget(s, 1);
    text = namedLabel(this, textId, {});
    // Reserves room for the longest text, so the slider does not change its width between "5 %"
    // and "100 %".
    text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 6);
    row->addWidget(text);
    m_column->addLayout(row);
    return s;
  };
  m_bars = slider(1010, 1011, "Maximale Temposchwankung zwischen zwei Takten:", m_barsText);
  m_fixed = slider(1012, 1013, "Maximale Temposchwankung zwischen zwei festen Strichen:", m_fixedText);
  addText(10006, "(0 % = konstantes Tempo, 100 % = Schwankung um Faktor 2 bzw. 0.5)");
  auto* features = new QGroupBox("Bei der Analyse des Klangs berücksichtigen:", this);
  auto* fl = new QHBoxLayout(features);
  const char* names[3] = {"Tonanfänge", "Schlagzeug", "Harmoniewechsel"};
  for (int i = 0; i < 3; ++i) {
    m_features[i] = new QCheckBox(names[i], features);
    m_features[i]->setObjectName(ctlName(1020 + i));
    fl->addWidget(m_features[i]);
    connect(m_features[i], &QCheckBox::clicked, this, [this, i](bool on) {
      // A settings vector may be shorter than expected; it is filled up with 1, meaning
      // considered, before the indexed write.
      m_conf.soundFeatures.resize(CBarLineAutoConf::kSoundFeatures, 1);
      m_conf.soundFeatures[static_cast<size_t>(i)] = on ? 1 : 0;
    });
  }
  m_column->addWidget(features);
  m_rerun = new QCheckBox("Rhythmische Klanganalyse nach Schließen des Dialogs erneut durchführen", this);
  m_rerun->setObjectName(ctlName(1030));
  m_column->addWidget(m_rerun);
  connect(m_rerun, &QCheckBox::clicked, this, [this](bool on) { m_bRerun = on; });
  addText(10008, "Die Klanganalyse kann je nach Länge des Spektrums einige Zeit dauern.");
  setCtrlColors(10006, 0x2000C0, CLR_NONE);
  setCtrlColors(10008, 0x2000C0, CLR_NONE);
  connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) {
    // The button ids run opposite to the stored value: id 0 means adapted and is stored as 1.
    m_conf.adaptToSound = id == 0 ? 1 : 0;
    updateEnabled();
  });
  connect(m_bars, &QSlider::valueChanged, this, [this](int v) {
    m_conf.maxTempoChangeBars = v;
    m_barsText->setText(QString("%1 %").arg(v));
  });
  connect(m_fixed, &QSlider::valueChanged, this, [this](int v) {
    m_conf.maxTempoChangeFixed = v;
    m_fixedText->setText(QString("%1 %").arg(v));
  });
  addButtons(true);
}

void CBarLineAutoDlg::OnInitDialog() { showConf(); }

void CBarLineAutoDlg::showConf() {
  // Must precede the loop below, which reads the first three entries by index.
  m_conf.soundFeatures.resize(CBarLineAutoConf::kSoundFeatures, 1);
  qobject_cast<QRadioButton*>(control(m_conf.adaptToSound ? 1000 : 1001))->setChecked(true);
  m_bars->setValue(m_conf.maxTempoChangeBars);
  m_fixed->setValue(m_conf.maxTempoChangeFixed);
  // Written directly because a slider already at that value emits no signal, for instance a stored
  // 0 on a new slider.
  m_barsText->setText(QString("%1 %").arg(m_conf.maxTempoChangeBars));
  m_fixedText->setText(QString("%1 %").arg(m_conf.maxTempoChangeFixed));
  for (int i = 0; i < 3; ++i) m_features[i]->setChecked(m_conf.soundFeatures[static_cast<size_t>(i)] != 0);
  m_rerun->setChecked(m_bRerun);
  // Needed here because setChecked() does not emit idClicked, so the handler that normally updates
  // the controls does not run.
  updateEnabled();
}

// Even spacing ignores the limits, features and new analysis, so their controls are greyed out;
// their values are kept for switching back.
void CBarLineAutoDlg::updateEnabled() {
  const bool adapted = m_conf.adaptToSound == 1;
  for (QWidget* w : std::initializer_list<QWidget*>{m_bars, m_fixed, m_features[0], m_features[1], m_features[2], m_rerun})
    w->setEnabled(adapted);
}

void CBarLineAutoDlg::onDefaults() {
  m_conf.reset(0);
  m_bRerun = false;
  showConf();
}

void CBarLineAutoDlg::accept() {
  m_conf.soundFeatures.resize(CBarLineAutoConf::kSoundFeatures, 1);
  // At least one feature must be on: {0, 0, 0} shows the message and keeps the dialog open, while
  // {0, 1, 0} passes. Entries missing from the vector were just filled with 1 and so count as on.
  if (std::none_of(m_conf.soundFeatures.begin(), m_conf.soundFeatures.end(), [](int32_t f) { return f != 0; })) {
    AfxMessageBox("Bitte mindestens eine Option auswählen, die bei der Analyse des Klangs berücksichtigt werden soll "
                  "(Tonanfänge / Schlagzeug / Harmoniewechsel).",
                  MB_OK | MB_ICONERROR);
    return;
  }
  QDialog::accept();
}
