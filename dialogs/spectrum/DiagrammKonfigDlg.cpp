/*
 * Builds the dialog in code, moves values between its controls and m_config, and checks them on
 * OK. The values are filled in at the first show, not in the constructor, so m_config and
 * m_bStereo must be set before the dialog runs. From then on a radio click writes its index
 * straight into m_config, and the enabling is derived from there, while the edit fields are read
 * only in accept().
 */
#include "dialogs/spectrum/DiagrammKonfigDlg.h"

#include "dialogs/spectrum/DlgSupport.h"
#include "platform/MessageService.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>


using namespace spectrumdlg;

namespace {

// 15 significant digits hide the binary rounding of a double: 0.1 shows as "0.1", where 17 digits
// would give 0.10000000000000001. They also keep 1000000 out of exponent notation, which the
// default precision of 6 would use.
QString diagramNumber(double v) { return QString::number(v, 'g', 15); }

// A heading with an etched line after it.
QWidget* heading(const QString& caption) {
  // Created without a parent: the widget gets its owner when the caller puts it into a layout that
  // belongs to the dialog.
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 6, 0, 0);
  auto* l = new QLabel(caption);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  row->addWidget(l);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // Stretch 1 gives the line all the width the caption leaves.
  row->addWidget(line, 1);
  return w;
}

// text() switches word wrap on; these short remarks stand beside or below a field and must stay on
// one line, so it is switched off again.
QLabel* hint(int id, const QString& t) {
  QLabel* l = text(id, t);
  l->setWordWrap(false);
  return l;
}

}  // namespace

CDiagrammKonfigDlg::CDiagrammKonfigDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Konfiguration Diagramme");
  setProperty("helpId", 478);
  auto* outer = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addSpacing(16);
  columns->addLayout(right, 1);
  outer->addLayout(columns);

  left->addWidget(heading("ALLE Diagramme"));
  auto* all = new QGridLayout;
  all->addWidget(new QLabel("x-Zoom:"), 0, 0);
  all->addWidget(m_xZoom[0] = named(new QRadioButton("wie Hauptfenster"), 1000), 0, 1, 1, 2);
  all->addWidget(m_xZoom[1] = named(new QRadioButton("individuell"), 1001), 1, 1, 1, 2);
  all->addWidget(new QLabel("Anzahl Samples / Pixel:"), 2, 1);
  all->addWidget(m_samplesPerPixel = edit(1002), 2, 2);
  left->addLayout(all);

  left->addWidget(heading("Oberton-Diagramm"));
  auto* ot = new QGridLayout;
  ot->addWidget(new QLabel("Intensitätsfaktor:"), 0, 0);
  ot->addWidget(m_overtoneIntensity = edit(1010), 0, 1);
  ot->addWidget(hint(10000, "1)"), 0, 2);
  ot->addWidget(hint(10001, "(je größer, umso dunkler)"), 1, 1, 1, 2);
  left->addLayout(ot);

  left->addWidget(heading("Amplituden-Diagramm"));
  auto* ampl = new QGridLayout;
  ampl->addWidget(new QLabel("y-Zoom:"), 0, 0);
  ampl->addWidget(new QLabel("Ampl-Wert 1.0 entspricht"), 0, 1, 1, 2);
  ampl->addWidget(m_amplPixels = edit(1020), 1, 1);
  ampl->addWidget(new QLabel("Pixeln"), 1, 2);
  ampl->setColumnStretch(2, 1);
  left->addLayout(ampl);
  // Taken from text() directly to keep its word wrap: unwrapped, this long sentence would force
  // the left column wide.
  QLabel* note = text(10005, "1) Hinweis: Änderung dieser Werte auch durch Ziehen mit der rechten Maustaste im Diagramm!");
  left->addWidget(note);
  left->addStretch(1);

  right->addWidget(heading("Tonhöhen-Diagramm"));
  auto* pitch = new QGridLayout;
  pitch->addWidget(new QLabel("y-Zoom:"), 0, 0);
  pitch->addWidget(m_pitchZoom[0] = named(new QRadioButton("wie Hauptfenster (-> Tonansicht Klaviatur)"), 1030), 0,
                   1, 1, 3);
  pitch->addWidget(m_pitchZoom[1] = named(new QRadioButton("individuell"), 1031), 1, 1, 1, 3);
  pitch->addWidget(new QLabel("Höhe einer Tontaste:"), 2, 1);
  pitch->addWidget(m_keyHeight = edit(1032), 2, 2);
  pitch->addWidget(new QLabel("Pixel"), 2, 3);
  pitch->addWidget(new QLabel("Hintergrund:"), 3, 0);
  pitch->addWidget(m_background[0] = named(new QRadioButton("Tonteppich"), 1035), 3, 1, 1, 3);
  // The order is part of the stored setting: the index here becomes m_nCarpetDisplay. It also
  // gives the id and the grid row, so the last entry, 4, has id 1044 and row 8, just above the
  // second background choice in row 9.
  const char* carpet[5] = {"nur Amplituden (Graubild)", "bunte Visualisierung der Obertonstruktur (Klangfarbe)",
                           "rote Hervorhebung von Tonanfängen und -änderungen", "nur Tonanfänge und -änderungen (rot)",
                           "türkis/orange nach Max-Amplitude der Stereokanäle"};
  for (int i = 0; i < 5; ++i)
    pitch->addWidget(m_carpet[i] = named(new QRadioButton(QString::fromUtf8(carpet[i])), 1040 + i), 4 + i, 2, 1, 2);
  pitch->addWidget(m_background[1] = named(new QRadioButton("Obertonsummen im Spektrum"), 1036), 9, 1, 1, 3);
  pitch->addWidget(m_sum[0] = named(new QRadioButton("geglättet"), 1050), 10, 2, 1, 2);
  pitch->addWidget(m_sum[1] = named(new QRadioButton("geglättet / Harmonik-gefiltert"), 1051), 11, 2, 1, 2);
  pitch->addWidget(hint(10002, "(Parameter aus Hauptfenster)"), 12, 2, 1, 2);
  pitch->addWidget(new QLabel("Intensitätsfaktor:"), 13, 0, 1, 2);
  pitch->addWidget(m_pitchIntensity = edit(1060), 13, 2);
  pitch->addWidget(hint(10003, "1)"), 13, 3);
  pitch->addWidget(hint(10004, "(0 = aus; je größer, umso dunkler)"), 14, 2, 1, 2);
  pitch->setColumnStretch(3, 1);
  right->addLayout(pitch);
  right->addStretch(1);
  outer->addWidget(buttonRow(this));

  // Each radio set is a group of its own, as the tab order's group starts
  // make it.
  auto group = [this](QRadioButton* const* buttons, int n, int32_t CDiagrammKonfig::*field, bool enabling) {
    // All radio buttons end up as children of the dialog, and Qt treats siblings without a group
    // as one exclusive set. Without these groups, choosing an x-zoom would clear the choice of
    // background.
    auto* g = new QButtonGroup(this);
    for (int i = 0; i < n; ++i) {
      g->addButton(buttons[i], i);
      // clicked() is not emitted by setChecked(), so filling the dialog in showValues() never
      // writes back into m_config. The captures are copies because the lambda outlives this
      // constructor.
      connect(buttons[i], &QRadioButton::clicked, this, [this, i, field, enabling] {
        // Takes effect at once, not on OK: after a cancel m_config may already hold changed radio
        // choices.
        m_config.*field = i;
        if (enabling) updateControls();
      });
    }
  };
  // The flag is true for the three sets on which updateControls() depends; the carpet and sum
  // choices switch no other control.
  group(m_xZoom, 2, &CDiagrammKonfig::m_nXZoomMode, true);
  group(m_pitchZoom, 2, &CDiagrammKonfig::m_nPitchZoomMode, true);
  group(m_background, 2, &CDiagrammKonfig::m_nBackground, true);
  group(m_carpet, 5, &CDiagrammKonfig::m_nCarpetDisplay, false);
  group(m_sum, 2, &CDiagrammKonfig::m_nSumMode, false);
}

void CDiagrammKonfigDlg::showEvent(QShowEvent* e) {
  // Show events can come more than once; filling again would overwrite what has been typed since.
  if (!m_shown) {
    m_shown = true;
    for (int id = 10000; id <= 10005; ++id) setCtrlColors(id, kBlue, CLR_NONE);
    showValues();
  }
  CBaseDialog::showEvent(e);
}

void CDiagrammKonfigDlg::showValues() {
  const CDiagrammKonfig& c = m_config;
  auto check = [](QRadioButton* const* buttons, int n, int v) {
    // A stored value outside the set checks no button. It stays in m_config as it is until one of
    // the set is clicked.
    if (v >= 0 && v < n) buttons[v]->setChecked(true);
  };
  check(m_xZoom, 2, c.m_nXZoomMode);
  check(m_pitchZoom, 2, c.m_nPitchZoomMode);
  check(m_background, 2, c.m_nBackground);
  check(m_carpet, 5, c.m_nCarpetDisplay);
  check(m_sum, 2, c.m_nSumMode);
  m_samplesPerPixel->setText(QString::number(c.m_nSamplesPerPixel));
  m_overtoneIntensity->setText(diagramNumber(c.m_dOvertoneIntensity));
  m_amplPixels->setText(diagramNumber(c.m_dAmplPixels));
  m_keyHeight->setText(QString::number(c.m_nKeyHeight));
  m_pitchIntensity->setText(diagramNumber(c.m_dPitchIntensity));
  // Needed here because the setChecked() calls above do not trigger the click handlers.
  updateControls();
}

// Reads m_config, not the buttons, so the click handler has to store its index first. Disabled
// buttons keep their check mark, and the choice is still there when the background is switched
// back.
void CDiagrammKonfigDlg::updateControls() {
  const CDiagrammKonfig& c = m_config;
  m_samplesPerPixel->setEnabled(c.m_nXZoomMode == 1);
  m_keyHeight->setEnabled(c.m_nPitchZoomMode == 1);
  for (int i = 0; i < 4; ++i) m_carpet[i]->setEnabled(c.m_nBackground == 0);
  // The fifth display compares the stereo channels, so it needs m_bStereo as well: with background
  // 0 and a mono source, buttons 0 to 3 are enabled and this one is not.
  m_carpet[4]->setEnabled(c.m_nBackground == 0 && m_bStereo);
  for (QRadioButton* b : m_sum) b->setEnabled(c.m_nBackground == 1);
}

void CDiagrammKonfigDlg::accept() {
  // Disabled fields are validated too: their values stay for later.
  CDiagrammKonfig c = m_config;
  // The chain stops at the first refused field, which has then shown its own message, and the
  // dialog stays open. Values go into the copy: with 50 samples accepted but an overtone factor of
  // 20000 refused, m_config still holds the old sample count.
  if (!readIntInRange(m_samplesPerPixel, 1, 100, c.m_nSamplesPerPixel) ||
      !readNumberInRange(m_overtoneIntensity, 0.0, 10000.0, c.m_dOvertoneIntensity) ||
      !readNumberInRange(m_amplPixels, 10.0, 1000000.0, c.m_dAmplPixels) ||
      !readIntInRange(m_keyHeight, 2, 100, c.m_nKeyHeight) ||
      !readNumberInRange(m_pitchIntensity, 0.0, 10000.0, c.m_dPitchIntensity))
    return;
  // Loses no radio choice, since the copy was taken from m_config after the clicks had been stored
  // there.
  m_config = c;
  CBaseDialog::accept();
}
