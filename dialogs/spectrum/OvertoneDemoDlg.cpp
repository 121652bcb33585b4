/*
 * Plays two tones made of sixteen partials each and shows them on a strip of keys, so that the
 * user can hear whether partials merge into one sound. The text fields are taken over by
 * restartTones, which stops the sound, reads the fields, rebuilds the labels and both spectra and
 * starts again; the sliders act on the running sound through levelChanged. Each tone has its own
 * spectrum and synth. If the second stream cannot be started, startMixed puts both tones into one
 * spectrum played by the first synth, and m_mixed tells the other methods which of the two
 * arrangements is active.
 */
#include "dialogs/spectrum/OvertoneDemoDlg.h"

#include "app/OptionDialogs.h"
#include "app/Rahmen.h"
#include "audio/PitchMath.h"
#include "audio/SoundServices.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"
#include "platform/MessageService.h"

#include <fmt/printf.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using namespace spectrumdlg;

namespace {

constexpr double kSynthRate = 50.0;  // blocks per second of a spectrum that is no FFT spectrum
const QColor kToneColour[2] = {QColor(255, 0, 0), QColor(0, 200, 0)};

QString f2(double v) { return QString::fromStdString(fmt::sprintf("%.2f", v)); }
QString f1(double v) { return QString::fromStdString(fmt::sprintf("%.1f", v)); }

}  // namespace

// Builds the controls, shows the default values and starts the sound before the dialog is visible.
// The order at the end matters: the labels and spectra are computed from the members, and the
// tones need finished spectra.
COvertoneDemoDlg::COvertoneDemoDlg(CDirectSoundDevice* device, double latency, QWidget* parent)
    : CBaseDialog(parent), m_device(device), m_latency(latency) {
  setWindowTitle(QStringLiteral("Obertondemo"));
  setProperty("helpId", 471);
  auto* v = new QVBoxLayout(this);

  // "Allgemein": sample rate, tuning, rounding, the question and the ear.
  auto* general = new QHBoxLayout;
  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QStringLiteral("Allgemein")), 0, 0, 1, 3);
  form->addWidget(new QLabel(QStringLiteral("Sample-Rate:")), 1, 0);
  form->addWidget(m_rateEdit = edit(5001), 1, 1);
  form->addWidget(new QLabel(QStringLiteral("Hz")), 1, 2);
  form->addWidget(new QLabel(QStringLiteral("Stimmung (Kammerton a):")), 2, 0);
  form->addWidget(m_stdPitchEdit = edit(5002), 2, 1);
  form->addWidget(new QLabel(QStringLiteral("Hz")), 2, 2);
  auto* apply = named(new QPushButton(QStringLiteral("Übernehmen")), 5003);
  form->addWidget(apply, 3, 1);
  m_round = named(new QCheckBox(QStringLiteral("Runde Obertöne auf ganze Halbtöne")), 6001);
  form->addWidget(m_round, 4, 0, 1, 3);
  form->addWidget(text(6002, QStringLiteral("Frage: Verschmelzen auch dann noch die einzelnen Obertöne zu einem "
                                            "Gesamtton?")),
                  5, 0, 1, 3);
  general->addLayout(form, 1);
  auto* ear = named(new QLabel, 7000);
  ear->setFixedSize(96, 96);
  general->addWidget(ear);
  v->addLayout(general);
  connect(apply, &QPushButton::clicked, this, [this] { restartTones(); });
  connect(m_round, &QCheckBox::clicked, this, [this] { restartTones(); });

  for (int t = 0; t < 2; ++t) {
    // Control numbers follow from the tone: 1000 or 2000, plus 100 + k for the level sliders, 200
    // + k for their values, 300 + k for pitches and 400 + k for frequencies. drawDiagram finds the
    // heading line by the base number.
    const int base = 1000 * (t + 1);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(t == 0 ? QStringLiteral("1. Ton") : QStringLiteral("2. Ton")));
    auto* line = named(new QFrame, base);
    line->setFrameShape(QFrame::HLine);
    line->setMinimumWidth(373);
    head->addWidget(line, 1);
    head->addSpacing(30);
    v->addLayout(head);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Tonhöhe (Grundton):")));
    row->addWidget(m_pitchEdit[t] = edit(base + 1));
    row->addWidget(text(10000 + 4 * t, QStringLiteral("(60 = C4 = c', 61 = cis', ...)")));
    auto* applyTone = named(new QPushButton(QStringLiteral("Übernehmen")), base + 2);
    row->addWidget(applyTone);
    connect(applyTone, &QPushButton::clicked, this, [this] { restartTones(); });
    row->addWidget(new QLabel(QStringLiteral("Lautstärke:")));
    m_volumeSlider[t] = named(new QSlider(Qt::Horizontal), base + 3);
    m_volumeSlider[t]->setRange(0, 100);
    row->addWidget(m_volumeSlider[t], 1);
    row->addWidget(m_volumeLabel[t] = text(base + 4, {}));
    m_volumeLabel[t]->setMinimumWidth(24);
    // Room for the tone's colour dot.
    row->addSpacing(30);
    v->addLayout(row);
    connect(m_volumeSlider[t], &QSlider::valueChanged, this, [this, t](int pos) {
      m_volume[static_cast<size_t>(t)] = pos;
      m_volumeLabel[static_cast<size_t>(t)]->setText(QString::number(pos));
      levelChanged(t);
    });
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(t == 0 ? QStringLiteral("Obertöne") : QString()), 0, 0);
    for (int k = 0; k < 16; ++k) {
      const size_t tk = static_cast<size_t>(t), kk = static_cast<size_t>(k);
      grid->addWidget(new QLabel(k == 0 ? QStringLiteral("f") : QStringLiteral("%1 f").arg(k + 1)), 0, k + 1,
                      Qt::AlignHCenter);
      QSlider* s = named(new QSlider(Qt::Vertical), base + 100 + k);
      s->setRange(0, 100);
      // The top is loud: position 0.
      s->setInvertedAppearance(true);
      s->setMinimumHeight(60);
      m_levelSlider[tk][kk] = s;
      grid->addWidget(s, 1, k + 1, Qt::AlignHCenter);
      grid->addWidget(m_levelLabel[tk][kk] = text(base + 200 + k, {}), 2, k + 1, Qt::AlignHCenter);
      m_levelLabel[tk][kk]->setMinimumWidth(24);
      m_levelLabel[tk][kk]->setAlignment(Qt::AlignHCenter);
      grid->addWidget(m_pitchLabel[tk][kk] = text(base + 300 + k, {}), 3, k + 1, Qt::AlignHCenter);
      grid->addWidget(m_frqLabel[tk][kk] = text(base + 400 + k, {}), 4, k + 1, Qt::AlignHCenter);
      connect(s, &QSlider::valueChanged, this, [this, t, k](int pos) {
        // The slider counts from the top, the level from the bottom: position 30 is level 70. The
        // constructor uses the same 100 - level to place the slider.
        m_overtones[static_cast<size_t>(t)][static_cast<size_t>(k)] = 100 - pos;
        m_levelLabel[static_cast<size_t>(t)][static_cast<size_t>(k)]->setText(QString::number(100 - pos));
        levelChanged(t);
      });
    }
    grid->addWidget(text(10001 + 4 * t, t == 0 ? QStringLiteral("Info 1. Ton (oben Tonhöhe; unten Frequenz in Hz)")
                                               : QStringLiteral("Info 2. Ton (oben Tonhöhe; unten Frequenz in Hz)")),
                    3, 0, 2, 1);
    v->addLayout(grid);
  }
  for (int id = 10000; id <= 10008; ++id) setCtrlColors(id, kBlue, CLR_NONE);
  setCtrlColors(6002, kBlue, CLR_NONE);
  m_line = named(new QFrame, 3000);
  static_cast<QFrame*>(m_line)->setFrameShape(QFrame::HLine);
  v->addWidget(m_line);
  v->addSpacing(120);
  v->addWidget(buttonRow(this, QString(), QStringLiteral("Schließen"), true));

  // The small blue font of the 64 pitch and frequency labels.
  QFont small(QStringLiteral("Arial"));
  small.setPixelSize(12);
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 16; ++k) {
      const size_t tk = static_cast<size_t>(t), kk = static_cast<size_t>(k);
      for (QLabel* l : {m_pitchLabel[tk][kk], m_frqLabel[tk][kk]}) {
        l->setFont(small);
        // The control's number is read back from its object name, behind a prefix of three
        // characters.
        setCtrlColors(l->objectName().mid(3).toInt(), RGB(0, 0, 255), CLR_NONE);
      }
    }

  // Without a main frame the image stays null, and paintEvent leaves the ear out.
  if (CRahmen* frame = mainFrame())
    m_ear = QImage(QString::fromStdString(frame->folders().program + "/Images/ImageEar.png"));

  // The initial values, without sound changes until the tones start.
  m_rateEdit->setText(QString::number(m_sampleRate));
  m_stdPitchEdit->setText(f2(m_standardPitch));
  for (int t = 0; t < 2; ++t) {
    const size_t tk = static_cast<size_t>(t);
    m_pitchEdit[tk]->setText(f2(m_pitch[tk]));
    // Without the blockers each setValue would run levelChanged, which sends samples to a synth
    // and repaints, though no tone is set up yet. Since the handlers stay silent, the number
    // labels are written by hand.
    const QSignalBlocker b(m_volumeSlider[tk]);
    m_volumeSlider[tk]->setValue(m_volume[tk]);
    m_volumeLabel[tk]->setText(QString::number(m_volume[tk]));
    for (int k = 0; k < 16; ++k) {
      const size_t kk = static_cast<size_t>(k);
      const QSignalBlocker bs(m_levelSlider[tk][kk]);
      m_levelSlider[tk][kk]->setValue(100 - m_overtones[tk][kk]);
      m_levelLabel[tk][kk]->setText(QString::number(m_overtones[tk][kk]));
    }
  }
  refreshLabels();
  for (int t = 0; t < 2; ++t) {
    CWaveSpectrum& s = m_spectrum[static_cast<size_t>(t)];
    s.init(10, 16);
    s.setSampleRate(100.0);
    s.setFFT(0);
    setupSpectrum(t);
  }
  // If the first tone fails, startTone has already told the user and the dialog opens without
  // sound. If only the second fails, both are tried in one stream.
  if (startTone(0)) {
    if (!startTone(1)) startMixed();
  }
}

// The synths were given pointers to the spectra and must stop before these members are destroyed.
COvertoneDemoDlg::~COvertoneDemoDlg() { stopTones(); }

// Partial k has k + 1 times the fundamental's frequency, so k = 0 is the fundamental itself. With
// rounding on, the pitch goes to the nearest semitone and the frequency is computed again from it.
// For a tone at 60, k = 6 is 33.69 semitones higher: 93.69 becomes 94. The fundamental is rounded
// as well, so a tone at 60.4 sounds at 60.
void COvertoneDemoDlg::overtone(int t, int k, double& frequency, double& pitch) const {
  const double f0 = pitchToFrq(m_standardPitch, m_pitch[static_cast<size_t>(t)]);
  frequency = f0 * (k + 1);
  pitch = frqToPitch(m_standardPitch, frequency);
  if (m_roundToSemitones) {
    pitch = roundToInt(pitch);
    frequency = pitchToFrq(m_standardPitch, pitch);
  }
}

// Level and volume both act as squares, and the factor is 1/32, so 32 partials at full strength
// add up to 1. Level 50 at volume 100 gives 0.25 * 0.03125 = 0.0078125. The result is the index of
// a table level, not the amplitude itself.
uint8_t COvertoneDemoDlg::amplitudeCode(int level, int volume) {
  const double a = (level / 100.0) * (level / 100.0) * (volume / 100.0) * (volume / 100.0) * 0.03125;
  // The levels ascend through zero: the highest one not above a.
  int code = 0;
  // No early exit is needed: in an ascending table the last hit is the highest level that is not
  // above a. The index ends at 254 and fits the return type.
  for (int i = 0; i <= 254; ++i)
    if (levelValues[i] <= a) code = i;
  return static_cast<uint8_t>(code);
}

CSpecSample COvertoneDemoDlg::buildSample(int t) const {
  CSpecSample s;
  s.setSize(16);
  s.resetPoints(1, 1, 1);
  const size_t tk = static_cast<size_t>(t);
  for (int k = 0; k < 16; ++k) s[k].amplCode = amplitudeCode(m_overtones[tk][static_cast<size_t>(k)], m_volume[tk]);
  return s;
}

CSpecSample COvertoneDemoDlg::mixedSample() const {
  CSpecSample s;
  s.setSize(32);
  s.resetPoints(1, 1, 1);
  for (int t = 0; t < 2; ++t) {
    const CSpecSample one = buildSample(t);
    // Tone 0 takes points 0 to 15 and tone 1 points 16 to 31, so partial k = 2 of the second tone
    // is point 18. startMixed lists its frequencies in the same order; the two must stay in step,
    // or levels would go to the wrong partials.
    for (int k = 0; k < 16; ++k) s[16 * t + k] = one[k];
  }
  return s;
}

// Has to run again after a change of sample rate, tuning, pitch or rounding, and before the tone
// is started. Levels and volume are not part of it; they travel in the samples.
void COvertoneDemoDlg::setupSpectrum(int t) {
  CWaveSpectrum& s = m_spectrum[static_cast<size_t>(t)];
  s.setWaveSampleRate(m_sampleRate);
  std::vector<double> frqs(16);
  for (int k = 0; k < 16; ++k) {
    double pitch = 0.0;
    overtone(t, k, frqs[static_cast<size_t>(k)], pitch);
  }
  s.setFrequencies(frqs);
}

bool COvertoneDemoDlg::startTone(int t) {
  const CSpecSample sample = buildSample(t);
  CDurSoundSynth& synth = m_synth[static_cast<size_t>(t)];
  if (synth.play(m_device, 0, &m_spectrum[static_cast<size_t>(t)], m_latency, kSynthRate, 0, 0, &sample, {}, nullptr,
                 0))
    return true;
  // Only the first tone reports its failure. A failing second tone is the cue for startMixed,
  // which gives its own message if that fails too.
  if (t == 0) AfxMessageBox(synth.getError(), MB_OK | MB_ICONERROR);
  return false;
}

// A device that takes one stream only: both tones' 32 partials in one.
bool COvertoneDemoDlg::startMixed() {
  // The first tone is usually still playing here and holds the only stream, so it has to be
  // stopped before the mixed one can start.
  m_synth[1].stop();
  m_synth[0].stop();
  m_mixSpectrum.init(10, 32);
  m_mixSpectrum.setSampleRate(100.0);
  m_mixSpectrum.setFFT(0);
  m_mixSpectrum.setWaveSampleRate(m_sampleRate);
  std::vector<double> frqs;
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 16; ++k) frqs.push_back(m_spectrum[static_cast<size_t>(t)].getFrq(k));
  m_mixSpectrum.setFrequencies(frqs);
  const CSpecSample sample = mixedSample();
  m_mixed = m_synth[0].play(m_device, 0, &m_mixSpectrum, m_latency, kSynthRate, 0, 0, &sample, {}, nullptr, 0) != 0;
  if (!m_mixed) AfxMessageBox(m_synth[0].getError(), MB_OK | MB_ICONERROR);
  return m_mixed;
}

// Clearing m_mixed lets the next start try two separate streams again.
void COvertoneDemoDlg::stopTones() {
  m_synth[0].stop();
  m_synth[1].stop();
  m_mixed = false;
}

// In the mixed arrangement the second synth is idle, so only the first one counts.
bool COvertoneDemoDlg::tonesRunning() const {
  return m_synth[0].isPlaying() && (m_mixed || m_synth[1].isPlaying());
}

// Reads everything into local variables first. A field that fails its check ends the method with
// the old settings still complete, never half replaced.
bool COvertoneDemoDlg::takeFields() {
  double pitch[2] = {0.0, 0.0};
  for (int t = 0; t < 2; ++t)
    if (!checkNumber(m_pitchEdit[static_cast<size_t>(t)], pitch[t])) return false;
  int rate = 0;
  double stdPitch = 0.0;
  if (!checkIntRange(m_rateEdit, 10, 100000, rate) || !checkDoubleRange(m_stdPitchEdit, 10.0, 10000.0, stdPitch))
    return false;
  m_pitch = {pitch[0], pitch[1]};
  m_sampleRate = rate;
  m_standardPitch = stdPitch;
  m_roundToSemitones = m_round->isChecked() ? 1 : 0;
  return true;
}

// The sound stops first because setupSpectrum changes spectra the synths are playing from. If a
// field is refused, the tones stay off and the repaint removes the diagram, which is drawn only
// while they run.
bool COvertoneDemoDlg::restartTones() {
  stopTones();
  if (!takeFields()) {
    update();
    return false;
  }
  refreshLabels();
  setupSpectrum(0);
  setupSpectrum(1);
  bool ok = startTone(0);
  if (ok && !startTone(1)) ok = startMixed();
  update();
  return ok;
}

// CBaseDialog::accept is not called, so OK applies the fields and the dialog stays open.
void COvertoneDemoDlg::accept() { restartTones(); }

void COvertoneDemoDlg::refreshLabels() {
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 16; ++k) {
      double f = 0.0, p = 0.0;
      overtone(t, k, f, p);
      m_pitchLabel[static_cast<size_t>(t)][static_cast<size_t>(k)]->setText(f2(p));
      m_frqLabel[static_cast<size_t>(t)][static_cast<size_t>(k)]->setText(f1(f));
    }
}

// Changes the loudness without a restart, as the frequencies remain the same. In the mixed
// arrangement the first synth needs all 32 points, even if only one tone was altered. The repaint
// adds or removes the lines of partials that became audible or silent.
void COvertoneDemoDlg::levelChanged(int t) {
  if (m_mixed) {
    const CSpecSample s = mixedSample();
    m_synth[0].changeSamples(&s, nullptr, {});
  } else {
    const CSpecSample s = buildSample(t);
    m_synth[static_cast<size_t>(t)].changeSamples(&s, nullptr, {});
  }
  repaint();
}

// The partials rise with k, so the first and the last give the limits, with three semitones of
// margin. For tones at 48 and 60, low is 48 - 3 = 45; the sixteenth partial lies 48 semitones up,
// so high is 60 + 48 + 3 = 111, or 67 keys.
void COvertoneDemoDlg::pitchRange(int& low, int& high) const {
  low = INT_MAX;
  high = INT_MIN;
  for (int t = 0; t < 2; ++t) {
    double f = 0.0, p0 = 0.0, p15 = 0.0;
    overtone(t, 0, f, p0);
    overtone(t, 15, f, p15);
    low = std::min(low, roundToInt(p0) - 3);
    high = std::max(high, roundToInt(p15) + 3);
  }
}

// Keys are at least 2 pixels wide, and those that no longer fit are dropped at the high end. 67
// keys in 1000 pixels get 14 pixels each and all fit; in 100 pixels they get 2 and only 50 remain.
void COvertoneDemoDlg::keyLayout(int W, int n, int& keyWidth, int& keys) {
  keyWidth = std::max(2, n > 0 ? W / n : 2);
  keys = std::min(n, W / keyWidth);
}

QRect COvertoneDemoDlg::diagramRect() const {
  const QRect line = m_line->geometry();
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. The strip starts 16
  // pixels below the line and ends 32 above the lower edge; in a low window the height becomes 0
  // and drawDiagram draws nothing.
  const int y0 = line.bottom() + 1 + 16;
  return QRect(line.left(), y0, line.width(), std::max(0, height() - y0 - 32));
}

void COvertoneDemoDlg::paintEvent(QPaintEvent* e) {
  CBaseDialog::paintEvent(e);
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  if (tonesRunning()) drawDiagram(p);
  if (!m_ear.isNull())
    if (QWidget* place = control(7000)) p.drawImage(place->geometry(), m_ear);
}

void COvertoneDemoDlg::drawDiagram(QPainter& dcp) {
  const QRect area = diagramRect();
  const int W = area.width(), h = area.height();
  if (W <= 0 || h <= 0) return;
  int low = 0, high = 0;
  pitchRange(low, high);
  const int n = high - low + 1;
  int w = 0, keys = 0;
  keyLayout(W, n, w, keys);
  const int stripWidth = w * keys;
  if (stripWidth <= 0) return;
  QImage img = newPaintImage(stripWidth, h, QImage::Format_RGB32);
  // Out of memory Qt makes a null image: the strip is left out this time.
  if (img.isNull()) return;
  {
    // This painter lives in its own block so that it has finished with the image before the image
    // is drawn into the dialog.
    QPainter p(&img);
    const QColor white(Qt::white), silver(0xC0, 0xC0, 0xC0), blue(0, 0, 255);
    for (int i = 0; i < keys; ++i) {
      const int pitch = low + i, x = i * w;
      p.fillRect(QRect(x, 0, w, h), pitch == 60 ? QColor(255, 255, 100) : isBlackKey(pitch) ? silver : white);
      // Where two white keys meet with no black one between them, a line has to separate them.
      // That happens at C, marked blue to show the octaves, and at F.
      if (!isBlackKey(pitch) && !isBlackKey(pitch - 1)) {
        p.setPen(pitchClass(pitch) == 0 ? blue : silver);
        p.drawLine(x, 0, x, h - 1);
      }
    }
    for (int t = 0; t < 2; ++t) {
      const size_t tk = static_cast<size_t>(t);
      p.setPen(kToneColour[t]);
      for (int k = 0; k < 16; ++k) {
        // A level or a volume of 0 makes the product 0: a partial that cannot be heard gets no
        // line.
        if (m_overtones[tk][static_cast<size_t>(k)] * m_volume[tk] <= 0) continue;
        double f = 0.0, pitch = 0.0;
        overtone(t, k, f, pitch);
        // A whole pitch lands in the middle of its key: with low 45 and 15 pixels per key, pitch
        // 60 gives 15 * 15 + 7 = 232 in the column 225 to 239. Fractions shift the line sideways.
        // Partials on keys dropped by keyLayout are skipped next.
        const int x = roundToInt((pitch - low) * w + (w - 1) * 0.5);
        if (x < 0 || x > stripWidth - 1) continue;
        // The first tone uses the upper third and the second the lower, so partials of equal pitch
        // do not cover each other.
        if (t == 0) p.drawLine(x, 0, x, h / 3);
        else p.drawLine(x, h - h / 3, x, h - 1);
      }
    }
  }
  dcp.drawImage(area.topLeft(), img);
  dcp.setPen(Qt::black);
  dcp.setBrush(Qt::NoBrush);
  // drawRect's outline is one pixel wider and higher than the size given, so the frame runs just
  // outside the strip on all sides.
  dcp.drawRect(area.left() - 1, area.top() - 1, stripWidth + 1, h + 1);
  for (int t = 0; t < 2; ++t)
    if (QWidget* head = control(1000 * (t + 1))) {
      const QRect r = head->geometry();
      dcp.setPen(Qt::NoPen);
      dcp.setBrush(kToneColour[t]);
      dcp.setRenderHint(QPainter::Antialiasing, true);
      // The dot lies in the 30 pixels the constructor keeps free at the right end of the volume
      // row, placed relative to the heading line above it.
      dcp.drawEllipse(QPointF(r.right() + 1 - 20, r.bottom() + 1 + 25), 7, 7);
      dcp.setRenderHint(QPainter::Antialiasing, false);
    }
}

// Without sound services no dialog opens. The configured latency is scaled by 0.001, so 50 is
// passed as 0.05. The dialog is modal and local, so its tones have stopped when this returns.
void runOvertoneDemo(CRahmen& frame) {
  CSoundServices* sound = frame.soundServices();
  if (!sound) return;
  COvertoneDemoDlg d(&sound->getSoundDevice(), frame.config().sound.m_nWaveLatency * 0.001, &frame);
  d.exec();
}
