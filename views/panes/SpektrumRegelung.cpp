/*
 * Lays out and runs a narrow pane of sliders and icon buttons that steer the spectrum view.
 * UpdateControls derives a button size b from the pane's size and stores rectangles that painting,
 * mouse handling and tooltips share, so it has to run again after a change of size, channel mode
 * or profile names. A slider moved by the user reaches a handler through valueChanged, which
 * converts the position, shows it in the status text and passes it to the view. Values set by the
 * program go through setSliderPos, which keeps those handlers out.
 */
#include "views/panes/SpektrumRegelung.h"

#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/EventKeys.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double degreesOf(double radians) { return radians * 180.0 / std::numbers::pi; }

const QString kSpectrumTip = QStringLiteral(
    "Sichtbarkeit Spektrum / Hintergrund Tonansicht.  Betätigung auch mit Ziehen rechte Maustaste im Hauptfenster!");
const QString kMidiTip = QStringLiteral(
    "Sichtbarkeit Midi-Noten.  Betätigung auch mit Strg + Ziehen rechte Maustaste im Hauptfenster!");
const QString kMidiTipColoured = QStringLiteral(
    "\r\nIm Moment KEINE Auswirkung auf Hauptfenster, da die Option 'Ansicht / Tonansicht / Lautstärke der "
    "Midi-Noten farbig' eingeschaltet ist!");
const QString kWaveTip = QStringLiteral(
    "Sichtbarkeit Wave-Verläufe.  Betätigung auch mit Umschalt + Ziehen rechte Maustaste im Hauptfenster!");
const QString kStereoTip = QStringLiteral(
    "Definition Bereich des Stereofilters. Umschalt-Taste verwenden, um einen der Regler einzeln zu verschieben.");
const char* const kChannelTips[6] = {
    "L- und R-Kanal (Darstellung im gleichen Fenster)",
    "Durchschnitt von L- und R-Kanal (Mono)",
    "Nur L-Kanal",
    "Nur R-Kanal",
    "Stereofilter: Isolation des gewählten Filterbereichs",
    "Stereofilter: Unterdrückung des gewählten Filterbereichs",
};
const CRect kEverywhere(0, 0, 10000, 10000);

QSlider* makeSlider(QWidget* parent, Qt::Orientation o, int range, int page) {
  auto* s = new QSlider(o, parent);
  s->setRange(-range, range);
  s->setPageStep(page);
  s->setTickInterval(page);
  // Like a trackbar: the lowest position at the top, ticks right or below.
  if (o == Qt::Vertical) {
    // Qt puts the minimum of a vertical slider at the bottom. Inverting the appearance alone would
    // make Page Up move the handle down, so the controls are inverted with it.
    s->setInvertedAppearance(true);
    s->setInvertedControls(true);
    s->setTickPosition(QSlider::TicksRight);
  } else {
    s->setTickPosition(QSlider::TicksBelow);
  }
  s->setGeometry(0, 0, 5, 5);
  return s;
}

void place(QWidget* w, int x0, int y0, int x1, int y1) {
  w->setGeometry(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
}

}  // namespace

CSpektrumRegelung::CSpektrumRegelung(QWidget* parent) : CBufferView(parent) {
  setProperty("helpContext", helpContext);  // Shift+F1
  setMaximumWidth(GetDefaultWidth());
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  m_sliderSpectrum = makeSlider(this, Qt::Vertical, spectrumVisibilityRange, 100);
  m_sliderMidiNotes = makeSlider(this, Qt::Vertical, midiVisibilityRange, 100);
  m_sliderWaveLines = makeSlider(this, Qt::Vertical, waveLineVisibilityRange, 100);
  m_sliderTempo = makeSlider(this, Qt::Vertical, tempoRange, 20);
  for (auto& s : m_sliderStereo) s = makeSlider(this, Qt::Horizontal, stereoRange, 100);
  // valueChanged carries no modifier keys, so OnStereoSlider asks these objects whether Shift is
  // held.
  for (size_t i = 0; i < m_stereoKeys.size(); ++i) m_stereoKeys[i] = new CEventKeys(m_sliderStereo[i]);
  // The argument is the kind the view expects, not the place in the pane: the MIDI slider stands
  // second but has kind 2.
  connect(m_sliderSpectrum, &QSlider::valueChanged, this, [this] { ShowVisibilityText(0); });
  connect(m_sliderMidiNotes, &QSlider::valueChanged, this, [this] { ShowVisibilityText(2); });
  connect(m_sliderWaveLines, &QSlider::valueChanged, this, [this] { ShowVisibilityText(1); });
  connect(m_sliderTempo, &QSlider::valueChanged, this, [this] { OnTempoSlider(); });
  connect(m_sliderStereo[0], &QSlider::valueChanged, this, [this] { OnStereoSlider(0); });
  connect(m_sliderStereo[1], &QSlider::valueChanged, this, [this] { OnStereoSlider(1); });

  // UpdateControls finds the tools again by widget and id: 100 + k are the profiles, 200 + k the
  // channel modes. Tools with an empty text here get theirs there, because it depends on the view
  // or the document.
  m_toolTip.addTool(this, kSpectrumTip, kEverywhere, 1);
  m_toolTip.addTool(m_sliderSpectrum, kSpectrumTip, kEverywhere, 2);
  m_toolTip.addTool(this, QString(), kEverywhere, 3);
  m_toolTip.addTool(m_sliderMidiNotes, QString(), kEverywhere, 4);
  m_toolTip.addTool(this, kWaveTip, kEverywhere, 5);
  m_toolTip.addTool(m_sliderWaveLines, kWaveTip, kEverywhere, 6);
  m_toolTip.addTool(this, QStringLiteral("Konfiguration des Tempos beim Vorspielen"), kEverywhere, 7);
  m_toolTip.addTool(m_sliderTempo, QStringLiteral("Regelung des Tempos beim Vorspielen"), kEverywhere, 8);
  m_toolTip.addTool(this, QStringLiteral("Konfiguration der Bearbeitungsprofile"), kEverywhere, 9);
  for (unsigned k = 0; k < 6; ++k) m_toolTip.addTool(this, QString(), kEverywhere, 100 + k);
  m_toolTip.addTool(this, QStringLiteral("Auswahl Stereokanäle"), kEverywhere, 10);
  for (unsigned k = 0; k < 6; ++k)
    m_toolTip.addTool(this, QString::fromUtf8(kChannelTips[k]), kEverywhere, 200 + k);
  m_toolTip.addTool(this, QStringLiteral("Konfiguration des Stereofilters"), kEverywhere, 11);
  m_toolTip.addTool(m_sliderStereo[0], kStereoTip, kEverywhere, 300);
  m_toolTip.addTool(m_sliderStereo[1], kStereoTip, kEverywhere, 301);
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_sliderSpectrum),
                     static_cast<QWidget*>(m_sliderMidiNotes), static_cast<QWidget*>(m_sliderWaveLines),
                     static_cast<QWidget*>(m_sliderTempo), static_cast<QWidget*>(m_sliderStereo[0]),
                     static_cast<QWidget*>(m_sliderStereo[1])})
    w->installEventFilter(&m_toolTip);
}

CSpektrumRegelung::~CSpektrumRegelung() = default;

// Without the blocker, setValue would emit valueChanged and the handlers would send the position
// back to the view. setValue also clamps to the slider's range, so a caller that needs the
// position in effect reads value() afterwards.
void CSpektrumRegelung::setSliderPos(QSlider* slider, int pos) {
  const QSignalBlocker block(slider);
  slider->setValue(pos);
}

// Four columns of width b stand one pixel apart, at x = 0, b + 1, 2b + 2 and 3b + 3. They end at
// yb, and the two stereo sliders lie across the full width below it.
void CSpektrumRegelung::UpdateControls() {
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const int W = width(), H = height();
  m_active = W >= GetMinWidth();
  m_bStereoFilter = view && view->numChannels() == 2 &&
                    (view->model().m_channelDisplay == 4 || view->model().m_channelDisplay == 5);

  // Four buttons and three gaps must fit the width: W = 123 gives b = 30, with columns at 0, 31,
  // 62 and 93.
  int b = (W - 3) / 4;
  // A header and six buttons need 7b + 1 pixels of height. With the filter shown, its button and
  // two sliders of 0.66b bring this to about 9.3b, taken as 10b. H = 302 allows b = 30 with the
  // filter and 43 without.
  b = std::min(b, m_bStereoFilter ? (H - 2) / 10 : (H - 1) / 7);
  b = std::max(b, 1);
  const int s = std::max(1, roundToInt(0.66 * b));
  // The filter sliders and a separating row come off the bottom. With H = 302 and b = 30, s is 20
  // and yb = 302 - 1 - 41 = 260; the sliders then cover rows 262 to 301, the last of the pane.
  int yb = H - 1 - (m_bStereoFilter ? 2 * s + 1 : 0);
  // On a very low pane this still leaves a few pixels for the sliders under the three icons, even
  // if the layout then runs past the lower edge.
  yb = std::max(yb, 3 * b + 31);
  m_b = b;
  m_s = s;
  m_yb = yb;

  // The icons start at 0, one third and two thirds of yb, with a slider under each. For yb = 260
  // the tops are 0, 86 and 172; each slider stops one row short of the next icon to leave room for
  // a line.
  const int iconY[3] = {0, roundToInt(0.33 * yb), roundToInt(0.66 * yb)};
  for (int i = 0; i < 3; ++i) m_rcIcon[size_t(i)] = CRect(0, iconY[i], b, iconY[i] + b);
  place(m_sliderSpectrum, 0, iconY[0] + b + 1, b, iconY[1] - 1);
  place(m_sliderMidiNotes, 0, iconY[1] + b + 1, b, iconY[2] - 1);
  place(m_sliderWaveLines, 0, iconY[2] + b + 1, b, yb + 1);

  const int x1 = b + 1;
  m_rcTempo = CRect(x1, 0, x1 + b, b);
  place(m_sliderTempo, x1, b + 1, x1 + b, yb + 1);

  const int x2 = 2 * b + 2;
  m_rcProfiles = CRect(x2, 0, x2 + b, b);
  for (int k = 0; k < 6; ++k) m_rcProfile[size_t(k)] = CRect(x2, b + 1 + k * b, x2 + b, b + 1 + (k + 1) * b);

  const int x3 = 3 * b + 3;
  m_rcChannel = CRect(x3, 0, x3 + b, b);
  for (int k = 0; k < 6; ++k)
    m_rcChannelMode[size_t(k)] = CRect(x3, b + 1 + k * b, x3 + b, b + 1 + (k + 1) * b);
  // While the filter is off the rectangle lies below the pane, where no mouse position inside the
  // pane can meet it.
  m_rcStereoFilter = m_bStereoFilter ? CRect(x3, yb + 1 - b, x3 + b, yb + 1) : CRect(0, H + 10, 5, H + 15);

  if (m_bStereoFilter) {
    place(m_sliderStereo[0], 0, yb + 2, 4 * b + 3, yb + 2 + s);
    place(m_sliderStereo[1], 0, yb + s + 2, 4 * b + 3, yb + 2 * s + 2);
  }

  // Hidden sliders hand their keyboard focus to the view.
  QWidget* focus = QApplication::focusWidget();
  // Checked before the sliders are hidden, since Qt passes the focus on when the focused widget is
  // hidden. The stereo sliders are tested apart, as they can vanish while the pane stays active.
  const bool verticalFocus = focus == m_sliderSpectrum || focus == m_sliderMidiNotes ||
                             focus == m_sliderWaveLines || focus == m_sliderTempo;
  const bool stereoShown = m_active && m_bStereoFilter;
  const bool stereoFocus = focus == m_sliderStereo[0] || focus == m_sliderStereo[1];
  if (((!m_active && verticalFocus) || (!stereoShown && stereoFocus)) && view)
    const_cast<CSpektrumAnsicht*>(view)->setFocus();
  for (QSlider* v : {m_sliderSpectrum, m_sliderMidiNotes, m_sliderWaveLines, m_sliderTempo}) v->setVisible(m_active);
  for (QSlider* h : m_sliderStereo) h->setVisible(stereoShown);

  // Tooltips: the pane's own tools only while it is active.
  auto tool = [&](unsigned id, const CRect& r, const QString& text) {
    m_toolTip.addTool(this, text, m_active ? r : CRect(), id);
  };
  auto textOf = [&](QWidget* w, unsigned id) {
    for (const auto& t : m_toolTip.tools())
      if (t.window == w && t.id == id) return t.text;
    return QString();
  };
  const bool coloured = view && view->model().m_colorMidiVolume;
  const QString midiTip = kMidiTip + (coloured ? kMidiTipColoured : QString());
  tool(1, m_rcIcon[0], kSpectrumTip);
  tool(3, m_rcIcon[1], midiTip);
  m_toolTip.addTool(m_sliderMidiNotes, midiTip, kEverywhere, 4);
  tool(5, m_rcIcon[2], kWaveTip);
  tool(7, m_rcTempo, textOf(this, 7));
  tool(9, m_rcProfiles, textOf(this, 9));
  const CSpektrumDok* doc = view ? view->GetDocument() : nullptr;
  for (int k = 0; k < 6; ++k) {
    // An inactive pane keeps the last text. Buttons beyond the stored names get an empty name, and
    // shortcuts count from 1, so k = 0 shows Strg+1.
    QString text = textOf(this, unsigned(100 + k));
    if (m_active) {
      const std::string name = doc && size_t(k) < doc->m_profileNames.size() ? doc->m_profileNames[size_t(k)] : std::string();
      text = QStringLiteral("Bearbeitungsprofil: \"%1\" [Strg+%2]").arg(QString::fromStdString(name)).arg(k + 1);
    }
    tool(unsigned(100 + k), m_rcProfile[size_t(k)], text);
  }
  tool(10, m_rcChannel, textOf(this, 10));
  for (int k = 0; k < 6; ++k) tool(unsigned(200 + k), m_rcChannelMode[size_t(k)], textOf(this, unsigned(200 + k)));
  tool(11, m_rcStereoFilter, textOf(this, 11));
  update();
}

void CSpektrumRegelung::ShowVisibilityText(int kind) {
  static const char* const texts[3] = {"Sichtbarkeit Spektrum / Hintergrund Tonansicht: %1",
                                       "Sichtbarkeit Wave-Verläufe: %1", "Sichtbarkeit Midi-Noten: %1"};
  QSlider* sliders[3] = {m_sliderSpectrum, m_sliderWaveLines, m_sliderMidiNotes};
  if (kind < 0 || kind > 2) return;
  const double v = PosToVisibility(sliders[kind]->value());
  setPaneStatusText(QString::fromUtf8(texts[kind]).arg(v, 0, 'f', 3));
  if (CSpektrumAnsicht* view = getSpektrumAnsicht(this)) view->setVisibility(kind, v);
}

void CSpektrumRegelung::OnTempoSlider() {
  const double factor = PosToTimeStretch(m_sliderTempo->value());
  setPaneStatusText(QStringLiteral("Time-Stretching-Faktor beim Vorspielen: %1").arg(factor, 0, 'f', 2));
  if (CSpektrumAnsicht* view = getSpektrumAnsicht(this)) view->setTimeStretch(factor);
}

// Moving one slider normally drags the other along at the distance m_nStereoDist; with Shift held
// it moves alone and the new distance is kept for later moves. The distance is p1 - p0 and may be
// negative, so the sliders may cross.
void CSpektrumRegelung::OnStereoSlider(int which) {
  int p0 = m_sliderStereo[0]->value(), p1 = m_sliderStereo[1]->value();
  const bool alone = m_stereoKeys[size_t(which)]->held() & Qt::ShiftModifier;
  if (alone) {
    m_nStereoDist = p1 - p0;
  } else {
    if (which == 0) p1 = p0 + m_nStereoDist;
    else p0 = p1 - m_nStereoDist;
    // Both positions shift by the same amount, which keeps their distance at the ends of the
    // range. Were stereoRange 1000, p0 = 900 with distance 300 would give p1 = 1200, and the pair
    // would become 700 and 1000. The second test cannot undo the first, as a distance between two
    // slider positions is at most 2 * stereoRange.
    if (const int low = std::min(p0, p1); low < -stereoRange) {
      p0 += -stereoRange - low;
      p1 += -stereoRange - low;
    }
    if (const int high = std::max(p0, p1); high > stereoRange) {
      p0 -= high - stereoRange;
      p1 -= high - stereoRange;
    }
    // The moved slider is set as well, since the limits may have pushed it back. With plain
    // setValue the partner's valueChanged would call this method again.
    setSliderPos(m_sliderStereo[0], p0);
    setSliderPos(m_sliderStereo[1], p1);
    p0 = m_sliderStereo[0]->value();
    p1 = m_sliderStereo[1]->value();
  }
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const int mode = view ? view->model().m_stereoFilterKind : 0;
  double lo = 0, hi = 0;
  // The unit of lo and hi follows the mode: metres for 0, radians for 1, dB otherwise. The
  // conversion is for the text alone, so 0.05 reads 5.0 cm while the view still receives 0.05.
  StereoFilterPosToRange(mode, p0, p1, lo, hi);
  QString text;
  if (mode == 0)
    text = QStringLiteral("Bereich Stereofilter: Wegdifferenz = %1 .. %2 cm.").arg(lo * 100, 0, 'f', 1).arg(hi * 100, 0, 'f', 1);
  else if (mode == 1)
    text = QStringLiteral("Bereich Stereofilter: Phasendifferenz = %1 .. %2 °.").arg(degreesOf(lo), 0, 'f', 1).arg(degreesOf(hi), 0, 'f', 1);
  else
    text = QStringLiteral("Bereich Stereofilter: Intens.verhältnis = %1 .. %2 dB.").arg(lo, 0, 'f', 2).arg(hi, 0, 'f', 2);
  if (!alone) text += QStringLiteral("  Umschalt-Taste verwenden, um einen der Regler einzeln zu verschieben.");
  setPaneStatusText(text);
  if (view) view->setStereoFilterRange(lo, hi);
}

// The distance is taken from the sliders after they are set, because setValue may have clamped a
// position. With an old distance the next drag would make the other slider jump.
void CSpektrumRegelung::SetStereoFilterRange(int mode, double lo, double hi) {
  int p0 = 0, p1 = 0;
  StereoFilterRangeToPos(mode, lo, hi, p0, p1);
  setSliderPos(m_sliderStereo[0], p0);
  setSliderPos(m_sliderStereo[1], p1);
  m_nStereoDist = m_sliderStereo[1]->value() - m_sliderStereo[0]->value();
}

void CSpektrumRegelung::drawIcon(CDC* dc, const CRect& r, int index) const {
  const QImage& strip = paneIconStrip();
  dc->drawImage(QRect(r.left, r.top, r.width(), r.height()), strip,
                QRect(paneIconSize * index, 0, paneIconSize, paneIconSize));
}

void CSpektrumRegelung::OnDrawBuffer(CDC* dc) {
  const int W = width(), H = height();
  dc->drawPixmap(0, 0, m_background);
  if (W < GetMinWidth()) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    dc->setFont(font);
    dc->setTextColor(toQColor(paletteColors[6]));
    dc->drawTextColored(QRect(5, 5, std::max(0, W - 10), std::max(0, H - 10)),
                        Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Breite des Fensters zu klein!"));
    return;
  }
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const int b = m_b, yb = m_yb;
  dc->setRenderHint(QPainter::SmoothPixmapTransform, true);
  drawIcon(dc, m_rcIcon[0], 1);
  drawIcon(dc, m_rcIcon[1], 3);
  drawIcon(dc, m_rcIcon[2], 2);
  drawIcon(dc, m_rcTempo, 7);
  drawIcon(dc, m_rcProfiles, 8);
  drawIcon(dc, m_rcChannel, 6);
  const int profile = view ? view->model().m_editProfile : -1;
  // Two icons per profile, plain and selected: k = 2 uses 35 or 36. Without a view, profile is -1
  // and no button looks selected.
  for (int k = 0; k < 6; ++k) drawIcon(dc, m_rcProfile[size_t(k)], 31 + 2 * k + (k == profile ? 1 : 0));
  const bool stereo = view && view->numChannels() == 2;
  const int channelMode = view ? view->model().m_channelDisplay : -1;
  // Three icons per mode: selectable, current, and one for when there are not two channels. For k
  // = 4 these are 25, 26 and 27.
  for (int k = 0; k < 6; ++k)
    drawIcon(dc, m_rcChannelMode[size_t(k)], 13 + 3 * k + (stereo ? (k == channelMode ? 1 : 0) : 2));
  if (m_bStereoFilter) drawIcon(dc, m_rcStereoFilter, 9);
  dc->setRenderHint(QPainter::SmoothPixmapTransform, false);

  dc->setPen(palettePen(13));
  dc->drawLine(0, b, 4 * b + 3, b);
  for (int i = 1; i < 3; ++i) {
    dc->drawLine(0, m_rcIcon[size_t(i)].top - 1, b, m_rcIcon[size_t(i)].top - 1);
    dc->drawLine(0, m_rcIcon[size_t(i)].bottom, b, m_rcIcon[size_t(i)].bottom);
  }
  for (int x : {b, 2 * b + 1, 3 * b + 2}) dc->drawLine(x, 0, x, yb + 1);
  dc->drawLine(4 * b + 3, 0, 4 * b + 3, H);
  if (m_bStereoFilter) dc->drawLine(0, yb + 1, 4 * b + 3, yb + 1);

  // The current profile's name, downwards in the free part of column 2.
  const CSpektrumDok* doc = view ? view->GetDocument() : nullptr;
  if (doc && profile >= 0 && size_t(profile) < doc->m_profileNames.size()) {
    const int inset = std::max(1, roundToInt(0.15 * b));
    // The free area begins below the sixth profile button, which ends at 7b + 1. For b = 20 the
    // inset is 3, so it starts at x = 45, y = 144 and is 14 wide.
    const QRect free(2 * b + 2 + inset, 7 * b + 1 + inset, b - 2 * inset, yb + 1 - (7 * b + 1) - 2 * inset);
    const QString name = QString::fromStdString(doc->m_profileNames[size_t(profile)]);
    if (free.width() > 10 && free.height() > 30 && !name.isEmpty()) {
      QFont font(QStringLiteral("Arial"));
      font.setBold(true);
      font.setPixelSize(std::max(1, free.width()));
      const int length = QFontMetrics(font).horizontalAdvance(name);
      // Text length grows roughly in step with font size, so the size is cut by the ratio of room
      // to length: width 20, height 100 and a length of 200 give 10 pixels.
      if (length > free.height())
        font.setPixelSize(std::max(1, free.width() * free.height() / std::max(1, length)));
      dc->save();
      dc->setFont(font);
      dc->setPen(toQColor(paletteColors[12]));
      // Rotating by 90 degrees makes x run downwards and y to the left, so the origin goes to the
      // upper right corner and the text box swaps width and height. right() is the last pixel
      // inside, hence + 1.
      dc->translate(free.right() + 1, free.top());
      dc->rotate(90);
      dc->drawText(QRect(0, 0, free.height(), free.width()), Qt::AlignCenter, name);
      dc->restore();
    }
  }
}

void CSpektrumRegelung::resizeEvent(QResizeEvent* e) {
  CBufferView::resizeEvent(e);
  m_nPaneSize = width();
  m_background = paneBackground(width(), height());
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const auto* frame = view ? view->getRahmen() : nullptr;
  // A resize can arrive before the window is complete, so the layout waits until the splitters
  // exist and the model is initialised. A frame implies a view, so view needs no further test.
  if (frame && frame->m_bSplittersCreated && view->model().m_initialised) UpdateControls();
}

// Tempo and profile buttons work for any channel count, so they are tested before the two-channel
// check that guards the channel modes and the filter button.
void CSpektrumRegelung::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || width() < GetMinWidth()) return;
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (!view) return;
  const QPoint p = e->position().toPoint();
  if (m_rcTempo.contains(p.x(), p.y())) {
    view->editTempo();
    return;
  }
  for (int k = 0; k < 6; ++k)
    if (m_rcProfile[size_t(k)].contains(p.x(), p.y())) {
      view->setEditProfile(k);
      return;
    }
  if (m_rcProfiles.contains(p.x(), p.y())) {
    view->editProfiles();
    return;
  }
  if (view->numChannels() != 2) return;
  for (int k = 0; k < 6; ++k)
    if (m_rcChannelMode[size_t(k)].contains(p.x(), p.y())) {
      view->setChannelDisplayMode(k);
      return;
    }
  if (m_bStereoFilter && m_rcStereoFilter.contains(p.x(), p.y())) view->editStereoFilter();
}

// Moves arrive without a pressed button because the constructor turns mouse tracking on.
void CSpektrumRegelung::mouseMoveEvent(QMouseEvent* e) {
  if (width() < GetMinWidth()) return;
  const QPoint p = e->position().toPoint();
  const bool hand = m_rcTempo.contains(p.x(), p.y()) || m_rcProfiles.contains(p.x(), p.y()) ||
                    (m_bStereoFilter && m_rcStereoFilter.contains(p.x(), p.y()));
  m_nCursor = hand ? Qt::PointingHandCursor : Qt::ArrowCursor;
  setCursor(m_nCursor);
}
