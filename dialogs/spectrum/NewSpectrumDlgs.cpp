/*
 * Builds the dialogs that accompany a new spectrum: the last step of separating a stereo
 * recording, with live preview, its closing hints, and the question, hints and result around
 * computing the tone carpet. The separation dialog keeps its settings in m_conf; sliders and radio
 * buttons write there, and the preview callback reads the same record, so a change is heard
 * without being confirmed first. It reaches playback solely through the hooks, which are tested
 * before use. Texts and controls carry numeric ids, by which colours, fonts and later contents
 * find them. askComputeCarpetNow() links the question and its hints in a loop.
 */
#include "dialogs/spectrum/NewSpectrumDlgs.h"

#include "analysis/model/KeyRecog.h"
#include "app/FrameHelpers.h"
#include "app/Rahmen.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/spectrum/DlgSupport.h"
#include "documents/ChannelSeparation.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace spectrumdlg;

// ---- 480 -------------------------------------------------------------------

CChannelSepFinalDlg::CChannelSepFinalDlg(const CChannelSepFinalDlgConf& conf, const CWaveSpectrum* left,
                                         const CWaveSpectrum* right, CSpectrumPreviewHooks hooks, QWidget* parent)
    : CBaseDialog(parent), m_conf(conf), m_left(left), m_right(right), m_hooks(std::move(hooks)) {
  setWindowTitle("Kanalauftrennung: Abschließender Schritt");
  setProperty("helpId", 480);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Stellen Sie nach Gehör ein, wie stark die Stereomitte (meist die Singstimme) vom "
                           "Rest getrennt wird."));
  v->addWidget(text(10001, "Die Stereomitte wird zum neuen rechten Kanal, der Rest zum neuen linken Kanal."));
  auto* playBox = new QGroupBox("Vorspiel");
  auto* pb = new QHBoxLayout(playBox);
  const char* buttons[5] = {"Start", "Stopp", "<<< Anfang", "<< 2 s", "2 s >>"};
  QPushButton* b[5];
  for (int i = 0; i < 5; ++i) {
    pb->addWidget(b[i] = named(new QPushButton(buttons[i]), 1000 + i));
    // Without this, a push button in a dialog is auto-default, and Enter would trigger the
    // transport button that has the focus.
    b[i]->setAutoDefault(false);
  }
  v->addWidget(playBox);
  auto* whatBox = new QGroupBox("Was vorspielen?");
  auto* wb = new QVBoxLayout(whatBox);
  const char* radios[3] = {"Original", "Rest außer Stereomitte, meist Begleitung (neuer L-Kanal)",
                           "Stereomitte, meist Singstimme (neuer R-Kanal)"};
  for (int i = 0; i < 3; ++i) {
    wb->addWidget(m_play[i] = named(new QRadioButton(radios[i]), 1010 + i));
    // clicked, unlike toggled, does not fire for setChecked(), so showValues() can set the buttons
    // without writing into m_conf.
    connect(m_play[i], &QRadioButton::clicked, this, [this, i] { m_conf.m_nPlay = i; });
  }
  v->addWidget(whatBox);
  auto* grid = new QGridLayout;
  m_suppress = named(new QSlider(Qt::Horizontal), 1020);
  // Positions are tenths of a decibel, as sliders hold integers: -300 to 0 stands for -30.0 to 0
  // dB. The factors 0.1 and 10 further down depend on this scale.
  m_suppress->setRange(-300, 0);
  m_suppress->setTickInterval(100);
  m_suppress->setTickPosition(QSlider::TicksBelow);
  m_volume = named(new QSlider(Qt::Horizontal), 1022);
  // Same scale, but the volume may also be raised: -30.0 to +30.0 dB.
  m_volume->setRange(-300, 300);
  m_volume->setTickInterval(100);
  m_volume->setTickPosition(QSlider::TicksBelow);
  m_suppressText = named(new QLabel, 1021);
  m_volumeText = named(new QLabel, 1023);
  grid->addWidget(new QLabel("Unterdrückung Nicht-Mitte:"), 0, 0);
  grid->addWidget(m_suppress, 0, 1);
  grid->addWidget(m_suppressText, 0, 2);
  grid->addWidget(new QLabel("Lautstärke:"), 1, 0);
  grid->addWidget(m_volume, 1, 1);
  grid->addWidget(m_volumeText, 1, 2);
  v->addLayout(grid);
  v->addWidget(text(10002, "Diese Reglereinstellungen können später nicht mehr korrigiert werden!"));
  auto* defaults = defaultsButton(this, [this] {
    m_conf.m_nPlay = 2;
    m_conf.m_range = CDoubleRange();
    showValues();
  });
  // pressed comes before clicked, so the preview is already switched to mode 0 when a click on the
  // button is completed.
  connect(defaults, &QAbstractButton::pressed, this, [this] { preview(0); });
  v->addWidget(defaults, 0, Qt::AlignLeft);
  v->addWidget(buttonRow(this, "OK", {}));

  // Position -125, for example, stores -12.5 and shows "-12.5 dB". The value labels are written
  // just in these two handlers, so a label changes only when its slider reports a new position.
  connect(m_suppress, &QSlider::valueChanged, this, [this](int pos) {
    m_conf.m_range.m_dSuppressDb = pos * 0.1;
    m_suppressText->setText(printfText("%.1f dB", m_conf.m_range.m_dSuppressDb));
  });
  connect(m_volume, &QSlider::valueChanged, this, [this](int pos) {
    m_conf.m_range.m_dVolumeDb = pos * 0.1;
    // The plus in the format gives gains a sign: position 30 reads "+3.0 dB".
    m_volumeText->setText(printfText("%+.1f dB", m_conf.m_range.m_dVolumeDb));
  });
  connect(b[0], &QPushButton::clicked, this, [this] { preview(2); });
  connect(b[1], &QPushButton::clicked, this, [this] { preview(0); });
  connect(b[2], &QPushButton::clicked, this, [this] {
    if (m_hooks.setPlayCursor) m_hooks.setPlayCursor(0);
  });
  connect(b[3], &QPushButton::clicked, this, [this] { moveCursor(-1); });
  connect(b[4], &QPushButton::clicked, this, [this] { moveCursor(1); });
  // Has to follow the connects above: the labels get their first text from the valueChanged
  // signals this call sets off.
  showValues();
}

void CChannelSepFinalDlg::showValues() {
  const CChannelSepFinalDlgConf c = m_conf;  // the sliders write into m_conf
  for (int i = 0; i < 3; ++i) m_play[i]->setChecked(i == c.m_nPlay);
  // Moved away first so that the value statics show even an unchanged value.
  for (auto [s, x] : {std::pair{m_suppress, c.m_range.m_dSuppressDb}, std::pair{m_volume, c.m_range.m_dVolumeDb}}) {
    // Rounded, not truncated, since a decimal such as -12.3 is not exact in binary and its tenfold
    // could otherwise land one step off.
    const int pos = static_cast<int>(std::lround(x * 10));
    s->blockSignals(true);
    // The neighbour must lie inside the range to count as a different position: -300 goes by way
    // of -299, 0 by way of -1. Signals are blocked for the detour so that it reaches neither
    // m_conf nor the label.
    s->setValue(pos == s->minimum() ? pos + 1 : pos - 1);
    s->blockSignals(false);
    s->setValue(pos);
  }
  // Takes back what the handlers wrote, then reads both levels from the sliders. A record beyond
  // the range thus ends up as what is displayed: a volume of 35.0 dB becomes 30.0.
  m_conf = c;
  m_conf.m_range.m_dSuppressDb = m_suppress->value() * 0.1;
  m_conf.m_range.m_dVolumeDb = m_volume->value() * 0.1;
}

void CChannelSepFinalDlg::showEvent(QShowEvent* e) {
  setCtrlColors(10000, kBlue, CLR_NONE);
  setCtrlColors(10001, kBlue, CLR_NONE);
  setCtrlColors(10002, kRed, CLR_NONE);
  // A dialog can be shown more than once; the flag keeps it to one registration until accept()
  // withdraws the callback.
  if (!m_registered && m_hooks.setPreviewDialog) {
    // The callback's spectrum argument stays unused, because the sound comes from m_left and
    // m_right. It captures this and so must not outlive the dialog.
    m_hooks.setPreviewDialog([this](int index, const CWaveSpectrum&, CWaveSpectrum& work) {
      previewSample(index, work);
    });
    m_registered = true;
  }
  CBaseDialog::showEvent(e);
}

void CChannelSepFinalDlg::previewSample(int index, CWaveSpectrum& work) const {
  // With either spectrum absent, work is left as it came.
  if (!m_left || !m_right) return;
  // The result goes into sample 0 of work, whichever index was asked for; index selects only the
  // source.
  CSpecSample& out = work.getSample(0);
  // The right spectrum serves as the original and the left one as the rest; the centre is computed
  // from both with the current slider values. Any other m_nPlay also gives the centre.
  switch (m_conf.m_nPlay) {
    case 0: out.copyFrom(m_right->getSample(index)); break;
    case 1: out.copyFrom(m_left->getSample(index)); break;
    default: applyChannelSeparationAt(*m_left, *m_right, index, m_conf.m_range, out); break;
  }
}

void CChannelSepFinalDlg::preview(int mode) {
  if (m_hooks.setPreviewMode) m_hooks.setPreviewMode(mode);
}

void CChannelSepFinalDlg::moveCursor(int direction) {
  if (!m_left || !m_hooks.playCursor || !m_hooks.setPlayCursor) return;
  // Two seconds in samples: a period of 0.01 s gives 200.
  const int step = static_cast<int>(std::lround(2.0 / m_left->getSamplePeriod()));
  // An empty spectrum would give -1, and std::clamp needs an upper bound not below the lower one.
  const int last = std::max(0, m_left->getSampleCount() - 1);
  m_hooks.setPlayCursor(std::clamp(m_hooks.playCursor() + direction * step, 0, last));
}

void CChannelSepFinalDlg::accept() {
  // Preview mode 0 is set while the callback is still registered; only then is it withdrawn.
  preview(0);
  // If no button is checked, as after a record outside 0 to 2, m_nPlay keeps its value.
  for (int i = 0; i < 3; ++i)
    if (m_play[i]->isChecked()) m_conf.m_nPlay = i;
  if (m_registered) m_hooks.setPreviewDialog({});
  m_registered = false;
  CBaseDialog::accept();
}

// Closing through the window frame would bypass accept(), which ends the preview and withdraws the
// callback, so the event is refused and the window stays open.
void CChannelSepFinalDlg::closeEvent(QCloseEvent* e) { e->ignore(); }

// ---- 481 -------------------------------------------------------------------

CChannelSepHintDlg::CChannelSepHintDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Kanalauftrennung: Hinweise");
  setProperty("helpId", 481);
  auto* v = new QVBoxLayout(this);
  const char* texts[7] = {
      "Kanalauftrennung erfolgreich abgeschlossen.",
      "Der linke Kanal enthält jetzt den Rest außer der Stereomitte (meist die Begleitung), der rechte Kanal "
      "die Stereomitte (meist die Singstimme).",
      "Mit dem Kanalschalter im Bedienfeld zeigen Sie einen der beiden Kanäle oder beide an.",
      "Im Tonteppich lassen sich die Kanäle farbig unterscheiden:",
      "Tonansicht: Hintergrund -> \"türkis/orange nach Max-Amplitude der Stereokanäle\".",
      "Die Erkennung von Tönen und Noten kann für jeden Kanal getrennt durchgeführt werden,",
      "z.B. die Melodie im rechten und die Begleitung im linken Kanal."};
  for (int i = 0; i < 7; ++i) {
    v->addWidget(text(10000 + i, QString::fromUtf8(texts[i])));
    setCtrlColors(10000 + i, kBlue, CLR_NONE);
  }
  v->addWidget(buttonRow(this, "OK", {}));
}

// ---- 482 -------------------------------------------------------------------

CCarpetNewSpecDlg::CCarpetNewSpecDlg(QString imageFolder, QWidget* parent)
    : CBaseDialog(parent), m_imageFolder(std::move(imageFolder)) {
  setWindowTitle("Neues Spektrum: Tonteppich und Zubehör");
  setProperty("helpId", 482);
  // A folder passed in takes precedence. With neither folder nor main frame the path stays empty
  // and paintEvent() leaves out the picture.
  if (m_imageFolder.isEmpty())
    if (CRahmen* f = mainFrame()) m_imageFolder = spectrumdlg::qs(f->folders().program) + "/Images";
  auto* v = new QVBoxLayout(this);
  auto* picture = named(new QLabel, 1000);
  // The label stays empty and merely reserves the place that paintEvent() draws into.
  picture->setFixedSize(360, 160);
  v->addWidget(picture, 0, Qt::AlignHCenter);
  v->addWidget(text(10000, "Für die Tonansicht werden der Tonteppich, die Stimmung, die Tonart und die "
                           "Rhythmusanalyse für automatische Taktstriche benötigt."));
  v->addWidget(text(10001, "Möchten Sie diese jetzt berechnen?"));
  setCtrlColors(10000, kBlue, CLR_NONE);
  setCtrlColors(10001, kBlue, CLR_NONE);
  v->addWidget(buttonRow(this, "Jetzt berechnen", "später durchführen"));
}

void CCarpetNewSpecDlg::paintEvent(QPaintEvent* e) {
  CBaseDialog::paintEvent(e);
  QWidget* place = control(1000);
  if (!place || m_imageFolder.isEmpty()) return;
  const QImage image(m_imageFolder + "/ImageCarpetAndCo.png");
  // A missing or unreadable file yields a null image; the dialog then works with a blank area.
  if (image.isNull()) return;
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  // The painter works in dialog coordinates, hence the mapping of the label's corner. The image is
  // stretched to the label's size without regard to its proportions.
  p.drawImage(QRect(place->mapTo(this, QPoint(0, 0)), place->size()), image);
}

// ---- 483 -------------------------------------------------------------------

CCarpetHintDlg::CCarpetHintDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Tonteppich und Zubehör: Hinweise");
  setProperty("helpId", 483);
  auto* v = new QVBoxLayout(this);
  const char* texts[8] = {
      "Sie können die Berechnungen jederzeit später über das Menü nachholen:",
      "Tonteppich:",
      "Menü \"Spektrum\" -> \"Tonteppich erkennen\"",
      "Stimmung:",
      "Menü \"Spektrum\" -> \"Stimmung ermitteln\"",
      "Tonart:",
      "Menü \"Spektrum\" -> \"Tonart ermitteln\"",
      "Automatische Taktstriche: Menü \"Takt\" -> \"Automatische Taktstriche\""};
  for (int i = 0; i < 8; ++i) {
    v->addWidget(text(10000 + i, QString::fromUtf8(texts[i])));
    setCtrlColors(10000 + i, kBlue, CLR_NONE);
  }
  auto* check = named(new QCheckBox("diesen Dialog nicht mehr anzeigen"), 1000);
  // Only noted here; askComputeCarpetNow() reads it after the dialog has been accepted.
  connect(check, &QCheckBox::clicked, this, [this](bool on) { m_bDontAskAgain = on; });
  v->addWidget(check);
  v->addWidget(buttonRow(this));
}

// ---- 484 -------------------------------------------------------------------

CCarpetSuccessDlg::CCarpetSuccessDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Tonteppich und Zubehör: Erfolg");
  setProperty("helpId", 484);
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel("Der Tonteppich wurde berechnet. Gefunden wurden:"));
  v->addWidget(new QLabel("Stimmung:"));
  // These labels start empty and are filled by showEvent(), so pitch and key may be set after
  // construction.
  v->addWidget(text(1000, {}));
  v->addWidget(text(1001, {}));
  v->addWidget(new QLabel("Tonart:"));
  v->addWidget(text(1010, {}));
  v->addWidget(buttonRow(this, "OK", {}, false));
}

void CCarpetSuccessDlg::showEvent(QShowEvent* e) {
  for (int id : {1000, 1001, 1010}) setCtrlFont(id, 700, -1, -1);
  // The lookups use the result directly, so the ids must match those given to text() in the
  // constructor.
  findChild<QLabel*>(ctlName(1000))->setText(printfText("%.3f Hz", m_dStdPitch));
  findChild<QLabel*>(ctlName(1001))->setText(tuningDeviationText(m_dStdPitch));
  CKeyInfo key;
  key.setFromMusicKey(m_key);
  findChild<QLabel*>(ctlName(1010))->setText(spectrumdlg::qs(getKeyText(key)));
  CBaseDialog::showEvent(e);
}

// ---- The question of a new project ---------------------------------------------

bool askComputeCarpetNow(int* hintFlag, QWidget* parent, const QString& imageFolder) {
  // Returns true only when the question is accepted. A refusal leads to the hints unless the flag
  // is already set; rejecting the hints brings the question back.
  for (;;) {
    CCarpetNewSpecDlg ask(imageFolder, parent);
    if (ask.exec() == QDialog::Accepted) return true;
    if (hintFlag && *hintFlag) return false;
    CCarpetHintDlg hint(parent);
    if (hint.exec() == QDialog::Accepted) {
      // Written only when the hints are accepted, so a tick in rejected hints is lost. With a null
      // hintFlag the hints follow every refusal.
      if (hintFlag) *hintFlag = hint.m_bDontAskAgain ? 1 : 0;
      return false;
    }
  }
}
