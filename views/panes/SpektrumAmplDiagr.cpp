/*
 * Draws the pane beside the spectrum view into m_buffer, or shows a child panel in its place.
 * mode() is asked afresh at each step and decides between amplitude bars, overtone columns with a
 * keyboard, and the panel. layoutPane sets the scroll bar first, because the column widths and the
 * panel's width depend on it. drawOvertoneColumns fills m_otColumns, and the mouse handlers read
 * that table through rowAt, so they describe what was last painted. For the panel,
 * refreshFromSpectrum records the view's state in m_shown, and followView compares against it to
 * choose between a new layout and moved cursors.
 */
#include "views/panes/SpektrumAmplDiagr.h"

#include "audio/PitchMath.h"
#include "audio/SpecSample.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumViewConf.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"
#include "recognition/ToneCarpet.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SidePaneSupport.h"
#include "views/panes/TonInfoWaveGroup.h"
#include "views/panes/TonInfoWnd.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <fmt/printf.h>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>
#include <mutex>

namespace {

// Blue is the bar of the shown sample or of the channels' mean, light blue every second group of
// the smoothed bars. Behind a blue bar, orange means the right channel is at least as loud,
// turquoise that the left is louder.
constexpr QRgb kBar = qRgb(0, 0, 255), kBarLight = qRgb(160, 160, 255), kOrange = qRgb(255, 128, 0), kTurquoise = qRgb(0, 128, 128);

// The sample the pane describes: the play cursor while a play mode is set, otherwise the mark
// line. The result can lie outside the recording, so callers test it before they index with it.
int currentSample(const CSpectrumViewModel& m) { return m.m_playMode != 0 ? m.m_playCursor : m.m_markLine; }

double stdPitchOf(const CSpektrumAnsicht* view) {
  const CSpektrumDok* doc = view ? view->GetDocument() : nullptr;
  return doc ? doc->m_dStdPitch : 440.0;
}

}  // namespace

// The pitches 21 to 108 are 88 keys, and m_otColumns holds ten rows for each, 880 in all. The
// table is filled with cleared structures here so that rowAt has a full table to read even before
// the first painting in modes 1 to 3.
CSpektrumAmplDiagr::CSpektrumAmplDiagr(QWidget* parent) : CSpektrumPane(GetDefaultWidth(), true, 0x2006E, parent) {
  m_clav.setPitches(21, 108);
  m_clav.setVertical(true);
  m_clav.setLabelColor(RGB(0, 0, 255));
  COTStructure empty;
  empty.clear();
  m_otColumns.assign(880, empty);
  m_scroll = new QScrollBar(Qt::Vertical, this);
  m_scroll->setObjectName(QStringLiteral("amplScroll"));
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->hide();
  connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
    // In mode 4 the bar scrolls the panel, not the pane's drawing.
    if (m_wndPanelHolder->isVisible()) m_wndTonInfo->move(0, -v);
    else update();
  });
  // Qt emits actionTriggered for the user's own scrolling but not for setValue. A position still
  // waiting in m_wantedScroll is therefore dropped once the user scrolls, and a later layout does
  // not pull the bar back to it.
  connect(m_scroll, &QScrollBar::actionTriggered, this, [this] { m_wantedScroll = -1; });
  m_wndPanelHolder = new QWidget(this);
  m_wndPanelHolder->setObjectName(QStringLiteral("tonInfoHolder"));
  m_wndPanelHolder->setAutoFillBackground(true);
  QPalette pal = m_wndPanelHolder->palette();
  pal.setColor(QPalette::Window, toQColor(paletteColors[14]));
  m_wndPanelHolder->setPalette(pal);
  // Only a starting size; layoutPane gives the holder its real one before it is shown.
  m_wndPanelHolder->setGeometry(0, kTopOffset, 1, 1);
  m_wndPanelHolder->hide();
  m_wndTonInfo = new CTonInfoWnd(m_wndPanelHolder);
  m_wndTonInfo->Create(nullptr, this, m_wndPanelHolder);
  // The switch strip stays above the panel's container.
  m_scroll->raise();
}

int CSpektrumAmplDiagr::GetDefaultWidth() { return CTonInfoWnd::GetDefaultWidth(); }

CSpektrumAmplDiagr::~CSpektrumAmplDiagr() { m_clav.stopSoundMode(false); }

void CSpektrumAmplDiagr::showEvent(QShowEvent* e) {
  CSpektrumPane::showEvent(e);
  m_keyboardSound.start(this);
  updateLayout();
}

// Mode 4 exists only in the tone view, so in the frequency view (m_viewMode 0) it falls back to
// the amplitudes, as does a pane without a view. Values outside 0 to 4 are clamped, so callers can
// rely on the range.
int CSpektrumAmplDiagr::mode() const {
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (!view) return 0;
  const int m = view->getRightPaneMode();
  if (m == 4 && view->model().m_viewMode == 0) return 0;
  return std::clamp(m, 0, 4);
}

bool CSpektrumAmplDiagr::hasOwnScrolling() const {
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const int m = mode();
  return view && view->model().m_viewMode == 0 && m >= 1 && m <= 3;
}

// A hidden bar keeps its last value, so visibility is tested first; otherwise an old position
// would shift a drawing that no longer scrolls.
int CSpektrumAmplDiagr::ownScrollY() const { return m_scroll->isVisible() ? m_scroll->value() : 0; }

void CSpektrumAmplDiagr::scrollToY(int y) { m_scroll->setValue(y); }

int CSpektrumAmplDiagr::clientWidth() const {
  return std::max(0, width() - (m_scroll->isVisible() ? m_scroll->width() : 0));
}

// Hover and trace are pixel positions that belong to the old layout, so they are cleared before
// the new one is made.
void CSpektrumAmplDiagr::updateLayout() {
  m_nHoverCol = m_nMarkCol = -1;
  layoutPane();
  if (mode() == 4) refreshFromSpectrum();
  update();
}

void CSpektrumAmplDiagr::resizeEvent(QResizeEvent* e) {
  CSpektrumPane::resizeEvent(e);
  layoutPane();
  if (mode() == 4) refreshFromSpectrum();
}

// The order matters: the bar's visibility is settled first, since clientWidth and ownScrollY read
// it for the panel's geometry and the column widths below. A bar appears only when the content is
// higher than the pane.
void CSpektrumAmplDiagr::layoutPane() {
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const bool panel = mode() == 4;
  int content = 0;
  if (panel) content = kTopOffset + m_wndTonInfo->panelHeight();
  else if (hasOwnScrolling() && view) content = 88 * view->model().getToneKeyHeight();
  const bool bar = content > height();
  const int barWidth = m_scroll->sizeHint().width();
  m_scroll->setVisible(bar);
  if (bar) {
    m_scroll->setGeometry(width() - barWidth, 0, barWidth, height());
    m_scroll->setRange(0, content - height());
    m_scroll->setPageStep(height());
    m_scroll->setSingleStep(panel ? 20 : std::max(1, content / 100));
    // A wanted position beyond the present range is approached but not forgotten. With 500 wanted
    // and a maximum of 300 the bar goes to 300 and 500 stays pending; when a later layout raises
    // the maximum to 600, the bar reaches 500 and the wish is cleared.
    if (m_wantedScroll >= 0) {
      m_scroll->setValue(std::min(m_wantedScroll, m_scroll->maximum()));
      if (m_scroll->value() == m_wantedScroll) m_wantedScroll = -1;
    }
  }
  if (panel) {
    m_wndPanelHolder->setGeometry(0, kTopOffset, std::max(1, clientWidth()), std::max(1, height() - kTopOffset));
    m_wndTonInfo->move(0, -ownScrollY());
  }
  if (m_wndPanelHolder->isVisible() != panel) m_wndPanelHolder->setVisible(panel);
  // The holder may cover the switch strip once it is shown, so the strip is put on top again.
  if (panel && switchStrip()) switchStrip()->raise();
  const int W = clientWidth();
  // Seventeen equal columns, sixteen overtones and one colour strip, take about 0.8 of the width,
  // and the keys get the rest. For W = 290: 232 / 16 gives 14 by integer division, and 290 - 17 *
  // 14 leaves 52 for the keys. In a very narrow pane the columns stay at least 1 pixel wide and
  // the key length falls to 0, which leaves the keyboard undrawn.
  m_nRowHeight = std::max(1, roundToInt(0.8 * W) / 16);
  m_nKeyLength = std::max(0, W - 17 * m_nRowHeight);
}

// ---- The tone properties panel ----

namespace {

// A copy of the marked tones in their stored order, so that m_shown can be compared with the
// view's present marks.
std::vector<std::array<int, 4>> marksOf(const CSpectrumViewModel& m) {
  return {m.m_markedTones.begin(), m.m_markedTones.end()};
}

}  // namespace

void CSpektrumAmplDiagr::refreshFromSpectrum() {
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (mode() != 4 || !view) {
    if (m_wndPanelHolder->isVisible()) layoutPane();
    update();
    return;
  }
  // Laying out the panel can lead back here or into followView; while the flag is set, both return
  // at once. It must be cleared on every way out below, or the panel would stop following the
  // view.
  if (m_refreshing) return;
  m_refreshing = true;
  if (!m_wndPanelHolder->isVisible()) layoutPane();
  const CSpectrumViewModel& m = view->model();
  // A scroll bar that comes or goes changes the panel's width: once more.
  for (int pass = 0; pass < 2; ++pass) {
    const bool barBefore = m_scroll->isVisible();
    int h = 0;
    m_wndTonInfo->UpdateTonInfo(0, ownScrollY(), width(), clientWidth(), m.m_editProfile, &m.m_markedTones,
                                m.m_rangeMarkOn ? 1 : 0, std::max(0, m.m_rangeStart), std::max(0, m.m_rangeEnd),
                                m.m_samplesPerPixel, m.getToneKeyHeight(), &h);
    layoutPane();
    // Two passes at most. If the first changed the bar's visibility, the panel is laid out again
    // with the new client width; the limit keeps a height near the border from switching the bar
    // on and off without end.
    if (m_scroll->isVisible() == barBefore) break;
  }
  // Every value that followView compares is recorded here as the view holds it, before the
  // clamping done for the panel call; a negative range start would otherwise look like a change
  // each time. The cursors are recorded too, so an unmoved cursor is not drawn again.
  m_shown.panel = true;
  m_shown.marks = marksOf(m);
  m_shown.profile = m.m_editProfile;
  m_shown.rangeOn = m.m_rangeMarkOn ? 1 : 0;
  m_shown.rangeFirst = m.m_rangeStart;
  m_shown.rangeLast = m.m_rangeEnd;
  m_shown.spp = m.m_samplesPerPixel;
  m_shown.keyHeight = m.getToneKeyHeight();
  m_shown.markLine = m.m_markLine;
  m_shown.playCursor = m.m_playCursor;
  m_refreshing = false;
  update();
}

// Checks from the costliest change to the cheapest: panel shown or hidden, then a new layout, then
// only the time cursors. Each step that lays out returns, since refreshFromSpectrum has already
// recorded the cursor positions.
void CSpektrumAmplDiagr::followView() {
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (m_refreshing || !view) return;
  const bool panel = mode() == 4;
  if (panel != m_wndPanelHolder->isVisible()) {
    updateLayout();
    return;
  }
  if (!panel) return;
  const CSpectrumViewModel& m = view->model();
  // A drag in the diagrams may move the view's range: it lays out on release.
  if (m_wndTonInfo->waveGroup().interactionActive()) return;
  // The early return during a drag leaves m_shown as it was, so the first call after the release
  // still finds the difference and lays out.
  if (m_shown.marks != marksOf(m) || m_shown.profile != m.m_editProfile ||
      m_shown.rangeOn != (m.m_rangeMarkOn ? 1 : 0) || m_shown.rangeFirst != m.m_rangeStart ||
      m_shown.rangeLast != m.m_rangeEnd || m_shown.spp != m.m_samplesPerPixel ||
      m_shown.keyHeight != m.getToneKeyHeight()) {
    refreshFromSpectrum();
    return;
  }
  if (m_shown.markLine != m.m_markLine) {
    m_shown.markLine = m.m_markLine;
    drawTonInfoTimeCursorA();
  }
  if (m_shown.playCursor != m.m_playCursor) {
    m_shown.playCursor = m.m_playCursor;
    drawTonInfoTimeCursorB();
  }
}

void CSpektrumAmplDiagr::drawTonInfoTimeCursorA() {
  if (mode() == 4) m_wndTonInfo->DrawTimeCursorA();
}

void CSpektrumAmplDiagr::drawTonInfoTimeCursorB() {
  if (mode() == 4) m_wndTonInfo->DrawTimeCursorB();
}

bool CSpektrumAmplDiagr::tonInfoHasEditFocus() const { return mode() == 4 && m_wndTonInfo->HasEditFocus(); }

void CSpektrumAmplDiagr::tonInfoApplyEdit() {
  if (tonInfoHasEditFocus()) m_wndTonInfo->OnApply();
}

void CSpektrumAmplDiagr::loadTonInfoSettings(const CSpektrumViewConf& record) { m_wndTonInfo->LoadSettings(record); }

void CSpektrumAmplDiagr::storeTonInfoSettings(CSpektrumViewConf& record) const { m_wndTonInfo->StoreSettings(record); }

void CSpektrumAmplDiagr::stopTonInfoWork() { m_wndTonInfo->StopBackgroundWork(); }

int CSpektrumAmplDiagr::amplScrollY() const { return ownScrollY(); }

bool CSpektrumAmplDiagr::amplHasVertScrollBar() const {
  // In mode 4 the range follows the panel's height: a position asked for
  // before it is known waits for it.
  return m_scroll->isVisible() || mode() == 4;
}

int CSpektrumAmplDiagr::amplVertScrollLimit() const { return m_scroll->isVisible() ? m_scroll->maximum() : 0; }

// Negative positions become 0. Without a visible bar the wish is kept only in mode 4, where
// layoutPane applies it once the panel's height is known; in the other modes it is dropped so that
// it cannot take effect in a later layout.
void CSpektrumAmplDiagr::amplScrollToY(int y) {
  m_wantedScroll = std::max(0, y);
  if (!m_scroll->isVisible()) {
    if (mode() != 4) m_wantedScroll = -1;
    return;
  }
  m_scroll->setValue(std::min(m_wantedScroll, m_scroll->maximum()));
  if (m_scroll->value() == m_wantedScroll) m_wantedScroll = -1;
}

// An empty pitch list leaves no key sounding; the repaint is needed only in the modes that draw
// the keyboard.
void CSpektrumAmplDiagr::stopAllSound() {
  m_clav.playPitches({}, false);
  const int m = mode();
  if (m >= 1 && m <= 3) update();
}

// Without a view the position is 0. Painting and mouse handling both take it from here, so a pixel
// row means the same pitch in each.
int CSpektrumAmplDiagr::pitchScrollY() const {
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (!view) return 0;
  return view->model().m_viewMode ? view->getScrollPosition().y() : ownScrollY();
}

void CSpektrumAmplDiagr::paintEvent(QPaintEvent*) {
  // Catches a mode or view change that arrived without updateLayout, before the client width is
  // used. The two also differ while the panel scrolls or the keyboard fits without a bar;
  // layoutPane then just runs again.
  if (hasOwnScrolling() != m_scroll->isVisible()) layoutPane();
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  // The buffer leaves out the scroll bar's width and is made anew only when the size changes.
  const QSize size(std::max(1, clientWidth()), std::max(1, height()));
  if (m_buffer.size() != size) m_buffer = newPaintImage(size, QImage::Format_RGB32);
  // Out of memory Qt makes a null image: nothing is drawn this time.
  if (m_buffer.isNull()) return;
  m_buffer.fill(Qt::white);
  {
    // The block ends the CDC, and with it the painting on m_buffer, before the buffer itself is
    // drawn to the widget. In mode 4 neither drawing method runs, as the panel fills that area.
    CDC dc(&m_buffer);
    const int m = mode();
    if (m == 0) drawAmplitudes(&dc);
    else if (m <= 3) drawOvertoneColumns(&dc);
    drawPaneStripFrame(dc, *this, getSpektrumAnsicht(this));
  }
  p.drawImage(0, 0, m_buffer);
}

// Bars go through the caller's bar function, which writes pixels directly; the peak circles are
// collected meanwhile and painted afterwards, so that no later bar covers them. The caller must
// have ended its CDC, because a second painter is opened on m_buffer here.
template <class Bar>
void CSpektrumAmplDiagr::drawSmoothedAmplitudes(const CWaveSpectrum& spectrum, const CSpecSample& s,
                                               const CSpectrumViewModel& m, int sy, Bar& bar) {
  const int H = m_buffer.height(), W = m_buffer.width();
  const int rows = std::min(m.getFrqCount(), s.getSize());
  // The smoothing works on the spectrum's own bins, so a sample of another size, such as an empty
  // one, draws nothing.
  if (rows <= 0 || s.getSize() != spectrum.getFrqCount()) return;
  std::vector<double> ampl;
  spectrum.getSmoothedAmpl(s, std::clamp(m.m_toneViewBg[2], 1, 20), ampl);
  std::vector<int> peakOf, groupStart;
  const bool groups = m.m_amplSmoothMode == 2;
  if (groups) spectrum.splitAmplInGroups(ampl, peakOf, &groupStart);
  // The ordinal of each bin's group (the lists hold each bin's group start),
  // to alternate the colours.
  std::vector<int> groupOf(ampl.size(), 0);
  // The ordinal grows by one wherever the group start changes: starts 0, 0, 0, 3, 3, 7 give 0, 0,
  // 0, 1, 1, 2. Odd ordinals are drawn light, so neighbouring groups always differ in colour.
  for (size_t b = 1; b < groupStart.size() && b < groupOf.size(); ++b)
    groupOf[b] = groupOf[b - 1] + (groupStart[b] != groupStart[b - 1] ? 1 : 0);
  std::vector<std::pair<int, int>> peaks;
  for (int y = 0; y < H; ++y) {
    // Bins count from the bottom, pixel rows from the top. With 1000 rows scrolled by 200, y = 0
    // shows bin 799 and y = 799 shows bin 0; rows below that stay white.
    const int bin = rows - 1 - (y + sy);
    if (bin < 0 || bin >= rows || bin >= static_cast<int>(ampl.size())) continue;
    const double a = ampl[static_cast<size_t>(bin)];
    bar(y, a, groups && groupOf[static_cast<size_t>(bin)] % 2 ? kBarLight : kBar);
    // A bin that is its own group's peak gets the circle.
    if (groups && bin < static_cast<int>(peakOf.size()) && peakOf[static_cast<size_t>(bin)] == bin) {
      // The uncut bar's end: a peak far beyond the pane shows no circle.
      const double end = a * m.m_visibility[0] * (W - 0.5);
      if (end <= W + 30) peaks.emplace_back(static_cast<int>(end), y);
    }
  }
  if (peaks.empty()) return;
  QPainter p(&m_buffer);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(toQColor(paletteColors[6]));
  for (const auto& [x, y] : peaks) p.drawEllipse(QPoint(x, y), 3, 3);
}

void CSpektrumAmplDiagr::drawAmplitudes(CDC* dc) {
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  CSpektrumDok* doc = view ? view->GetDocument() : nullptr;
  if (!doc || !doc->m_pSpectrum[0]) return;
  // The bars are written straight into the scan lines, so the painter is released first and taken
  // again at the end. A return between the two would leave the caller with an ended CDC for the
  // strip frame.
  dc->end();
  const CSpectrumViewModel& m = view->model();
  const int W = m_buffer.width(), H = m_buffer.height();
  const int sy = view->getScrollPosition().y();
  const double v = m.m_visibility[0];
  // Bar length in pixels, cut to the last column. At W = 290 and visibility 1, amplitude 0.5 gives
  // 144 and amplitude 1 gives 289; a higher visibility lengthens quiet bars while loud ones stop
  // at W - 1.
  auto length = [&](double a) { return std::min(W - 1, static_cast<int>(a * v * (W - 0.5))); };
  auto bar = [&](int y, double a, QRgb colour) {
    // The negated comparison also turns away NaN, which would have no usable length.
    if (y < 0 || y >= H || !(a > 0.0)) return;
    auto* line = reinterpret_cast<QRgb*>(m_buffer.scanLine(y));
    const int n = length(a);
    for (int x = 0; x < n; ++x) line[x] = colour;
  };
  const int sample = currentSample(m);
  const bool bothShown = doc->m_nNumChan == 2 && doc->m_pSpectrum[1] && m.m_channelDisplay == 0;
  if (m.m_viewMode == 0) {
    const int rows = m.getFrqCount();
    CSpecSample s, left, right;
    m.getSpecSample(sample, s, true);
    // When only one channel is shown or the sample is out of range, left and right stay empty, and
    // the size test in the loop below then skips the channel bars.
    if (bothShown && sample >= 0 && sample < m.getNumSamples()) {
      left = doc->m_pSpectrum[0]->getSample(sample);
      right = doc->m_pSpectrum[1]->getSample(sample);
    }
    if (m.m_amplSmoothMode == 1 || m.m_amplSmoothMode == 2) {
      drawSmoothedAmplitudes(*doc->m_pSpectrum[0], s, m, sy, bar);
    } else {
      for (int y = 0; y < H; ++y) {
        const int bin = rows - 1 - (y + sy);
        if (bin < 0 || bin >= rows || bin >= s.getSize()) continue;
        if (bin < left.getSize() && bin < right.getSize()) {
          const double l = levelValues[left[bin].amplCode], r = levelValues[right[bin].amplCode];
          bar(y, std::max(l, r), r >= l ? kOrange : kTurquoise);
        }
        // Drawn after the channel bar and over it, so the orange or turquoise shows only where the
        // louder channel reaches beyond this value.
        bar(y, levelValues[s[bin].amplCode], kBar);
      }
    }
  } else if (m.m_toneViewBg[0] >= 2) {
    // The spectrum-content backgrounds: the profile the tone view draws,
    // only once the cache has it.
    CToneCache& cache = view->toneCache();
    const CProfileCodes* codes = nullptr;
    if (sample >= 0 && sample < m.getNumSamples() && !cache.isCalculating() && cache.hasProfile(sample))
      codes = cache.getProfilePtr(sample);
    const int kh = m.getToneKeyHeight(), rows = 88 * kh;
    for (int y = 0; codes && y < H; ++y) {
      const int yb = rows - 1 - (y + sy);
      if (yb < 0 || yb >= rows) continue;
      // One pixel row spans about 10 / kh table rows: two at a key height of 5, half a row at 20.
      // The range is widened to at least one row so that large keys leave no gaps, and the loudest
      // row in it sets the bar.
      const int r0 = m.pixelsToPitch10(yb), r1 = std::max(r0 + 1, m.pixelsToPitch10(yb + 1));
      double best = 0.0;
      for (int r = std::max(0, r0); r < std::min<int>(r1, static_cast<int>(codes->size())); ++r)
        best = std::max(best, levelValues[(*codes)[static_cast<size_t>(r)]]);
      bar(y, best, kBar);
    }
  } else if (m.m_toneViewBg[0] == 1 && doc->m_pToneCarpet && sample >= 0 &&
             sample < doc->m_pToneCarpet->getNumSamples() && doc->isCarpetComputed(sample)) {
    const int kh = m.getToneKeyHeight(), rows = 88 * kh;
    std::vector<std::vector<double>> cells(2);
    {
      // The lock is held only while the amplitudes are copied into cells; the drawing below works
      // on the copies.
      const std::lock_guard<std::recursive_mutex> lock(doc->m_lock);
      const CToneCarpetSample& cs = doc->m_pToneCarpet->getSample(sample);
      const int channels = bothShown ? 2 : 1;
      for (int c = 0; c < channels; ++c) {
        cells[static_cast<size_t>(c)].assign(880, 0.0);
        cs.getAmplVector(c, 880, 0, cells[static_cast<size_t>(c)], false);
      }
    }
    auto rowMax = [&](const std::vector<double>& a, int yb) {
      const int r0 = m.pixelsToPitch10(yb), r1 = std::max(r0 + 1, m.pixelsToPitch10(yb + 1));
      double best = 0.0;
      for (int r = std::max(0, r0); r < std::min(r1, 880); ++r) best = std::max(best, a[static_cast<size_t>(r)]);
      return best;
    };
    for (int y = 0; y < H; ++y) {
      const int yb = rows - 1 - (y + sy);
      if (yb < 0 || yb >= rows) continue;
      if (bothShown) {
        const double l = rowMax(cells[0], yb), r = rowMax(cells[1], yb);
        bar(y, std::max(l, r), r >= l ? kOrange : kTurquoise);
        // The mean covers the start of the louder channel's bar. With left 0.2 and right 0.6,
        // orange reaches 0.6 and blue covers it up to 0.4.
        bar(y, 0.5 * (l + r), kBar);
      } else {
        bar(y, rowMax(cells[0], yb), kBar);
      }
    }
  }
  dc->begin(&m_buffer);
}

// Turns the pixel row into a height above the lowest key, which also needs the scroll position,
// and looks up the structure there. When the row lies outside the 88 keys or there is no view, s
// is left untouched, so callers must test the result first.
int CSpektrumAmplDiagr::rowAt(int y, COTStructure* s) const {
  const CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (!view) return -1;
  const int kh = view->model().getToneKeyHeight();
  const int yb = 88 * kh - 1 - (y + pitchScrollY());
  if (yb < 0 || yb >= 88 * kh) return -1;
  int row = -1;
  const COTStructure found = view->model().getOTStructureAtPixel(yb, m_otColumns, &row);
  if (s) *s = found;
  return row >= 0 && row < 880 ? row : -1;
}

void CSpektrumAmplDiagr::drawOvertoneColumns(CDC* dc) {
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  if (!view) return;
  CSpectrumViewModel& m = view->model();
  std::vector<COLORREF> rowColours(880, 0xFFFFFF), keyColours(88, 0xFFFFFF);
  double f = 1.0;
  // Fills m_otColumns for rowAt, the scale factor f for the greys, and the colours of the strip
  // and the keys. It has to come before the pixel loop, which reads all of them.
  m.getCurrentOTProfile(currentSample(m), mode(), m_otColumns, f, rowColours, keyColours);
  const int k = m_nRowHeight, H = m_buffer.height(), kh = m.getToneKeyHeight(), sy = pitchScrollY();
  const int bottom = std::min(H, 88 * kh - sy);
  for (int r = 0; r < 16; ++r) {
    dc->setPen(r == 0 ? toQColor(paletteColors[12]) : QColor(200, 200, 255));
    // Each line is the last pixel of a column, with the fundamental rightmost. For k = 14 the
    // lines stand at 223, 209 and so on down to 13. The grey loop stops one pixel short of the
    // column's end and so leaves them visible.
    const int x = 16 * k - r * k - 1;
    drawLine(dc, x, 0, x, bottom);
  }
  dc->end();
  for (int y = 0; y < bottom; ++y) {
    COTStructure s;
    const int row = rowAt(y, &s);
    if (row < 0) continue;
    auto* line = reinterpret_cast<QRgb*>(m_buffer.scanLine(y));
    for (int n = 1; n <= 16; ++n) {
      // The factor 255.5 maps a scaled amplitude of 1 to 255 and 0.5 to 127; larger values are
      // capped. An intensity of 0 leaves the pixels as they are.
      const int i = std::min(255, static_cast<int>(s[n - 1] * f * 255.5));
      if (i <= 0) continue;
      const int left = (16 - n) * k;
      for (int x = left; x < left + k - 1 && x < m_buffer.width(); ++x) line[x] = paneGrey(i);
    }
    const QRgb strip = toQColor(rowColours[static_cast<size_t>(row)]).rgb();
    for (int x = 16 * k; x < 17 * k && x < m_buffer.width(); ++x) line[x] = strip;
  }
  dc->begin(&m_buffer);
  if (m_nMarkCol >= 0) {
    for (int n = 1; n <= 16; ++n) {
      // For each overtone n, the tone whose n-th overtone falls on the marked pitch. At a key
      // height of 10 the mark for n = 2, an octave, lies 120 pixels below the one for n = 1, so
      // the red marks form a falling curve that shows which tones share that frequency.
      const int yb = m_nMarkCol - roundToInt(frqFactorToSemitones(n) * kh);
      const int y = 88 * kh - 1 - yb - sy;
      dc->setPen(QColor(255, 0, 0));
      drawLine(dc, (16 - n) * k, y, (17 - n) * k - 1, y);
    }
  }
  m_clav.setSizes(std::max(2, kh), m_nKeyLength);
  m_clav.setOrigin(17 * k, -sy);
  m_clav.resetKeyColors();
  m_clav.setLabelColor(RGB(0, 0, 255));
  for (int p = 21; p <= 108; ++p) m_clav.setKeyColor(p, keyColours[static_cast<size_t>(p - 21)]);
  if (m_nKeyLength > 0) m_clav.draw(dc);
  if (m_nHoverCol >= 0) {
    const int y = 88 * kh - 1 - m_nHoverCol - sy;
    dc->save();
    // On the white ground this mode gives the pen's own colour, and over dark pixels it inverts,
    // so the line stays visible across the greys. The restore keeps the mode from reaching the
    // strip frame drawn later.
    dc->setCompositionMode(R2_NOTXORPEN);
    dc->setPen(toQColor(paletteColors[9]));
    drawLine(dc, 0, y, 17 * k, y);
    dc->restore();
  }
}

// Updates the status text, the cursor, the hover line and the overtone marked in the view. A point
// outside, such as the (-1, -1) of leaveEvent, clears them all by the same path.
void CSpektrumAmplDiagr::hoverAt(QPoint p) {
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const int m = mode();
  QString text;
  int n = 0, hover = -1;
  double fr = -1.0;
  if (view && m >= 1 && m <= 3 && p.x() >= 0 && p.x() < clientWidth()) {
    COTStructure s;
    const int row = rowAt(p.y(), &s);
    const int k = m_nRowHeight;
    if (row >= 0) {
      // Ten rows make a semitone: row 480 is pitch 69.0, which is 440 Hz at the standard tuning.
      const double pitch = 21 + row / 10.0;
      fr = pitchToFrq(stdPitchOf(view), pitch);
      const std::string name = formatPitchCents(pitch);
      if (p.x() < 16 * k) {
        // Overtones count from right to left: at k = 14, x = 200 lies in column 14 from the left,
        // which is overtone 2. Right of the columns n stays 0, meaning the whole tone.
        n = 16 - p.x() / k;
        text = QString::fromStdString(
            n == 1 ? fmt::sprintf("Ton = %.2f = %s, f = %.1f Hz, 1. Oberton (Grundton):   Ampl = %.4f", pitch, name,
                                  fr, s[0])
                   : fmt::sprintf("Ton = %.2f = %s, f = %.1f Hz, %d. Oberton:   Ampl = %.4f", pitch, name, n * fr, n,
                                  s[n - 1]));
      } else {
        text = QString::fromStdString(
            fmt::sprintf("Ton = %.2f = %s, f = %.1f Hz:   Ampl = %.4f", pitch, name, fr, s.getNorm()));
      }
      hover = 88 * view->model().getToneKeyHeight() - 1 - (p.y() + pitchScrollY());
    }
  }
  if (m < 1 || m > 3) {
    m_nCursor = 0;
    setCursor(Qt::ArrowCursor);
    return;
  }
  if (text.isEmpty()) {
    fr = -1.0;
    hover = -1;
  }
  setPaneStatusText(text);
  m_nCursor = text.isEmpty() ? 0 : 1;
  setCursor(m_nCursor ? Qt::CrossCursor : Qt::ArrowCursor);
  if (hover != m_nHoverCol) {
    m_nHoverCol = hover;
    update();
  }
  if (view) {
    CSpectrumViewModel& vm = view->model();
    // The view is repainted only when the marking changes. The exact comparison works because the
    // same row and tuning give the same frequency; without a tone (fr = -1) a differing n does not
    // count.
    if (vm.m_overtoneFund != fr || (fr >= 0.0 && vm.m_overtoneSel != n)) {
      vm.m_overtoneFund = fr;
      vm.m_overtoneSel = n;
      view->invalidateView();
    }
  }
}

void CSpektrumAmplDiagr::mouseMoveEvent(QMouseEvent* e) {
  const int m = mode();
  if (m >= 1 && m <= 3) m_clav.OnMouseMove(e->modifiers(), e->position().toPoint());
  hoverAt(e->position().toPoint());
  CSpektrumPane::mouseMoveEvent(e);
}

void CSpektrumAmplDiagr::leaveEvent(QEvent* e) {
  hoverAt(QPoint(-1, -1));
  CSpektrumPane::leaveEvent(e);
}

void CSpektrumAmplDiagr::mousePressEvent(QMouseEvent* e) {
  const int m = mode();
  if (m < 1 || m > 3) return;
  CSpektrumAnsicht* view = getSpektrumAnsicht(this);
  const QPoint p = e->position().toPoint();
  const int k = m_nRowHeight;
  COTStructure s;
  const int row = rowAt(p.y(), &s);
  if (e->button() == Qt::LeftButton) {
    m_clav.OnLButtonDown(e->modifiers(), p);
    if (view && row >= 0 && p.x() >= 0 && p.x() < 16 * k) {
      const int kh = view->model().getToneKeyHeight();
      const int yb = 88 * kh - 1 - (p.y() + pitchScrollY());
      // The mark is the pitch of the clicked overtone, not of its fundamental. A click in column 2
      // at a key height of 10 sets it 120 pixels above the clicked row, and the painting then puts
      // the mark of column 2 back on that row.
      m_nMarkCol = yb + roundToInt(frqFactorToSemitones(16 - p.x() / k) * kh);
      update();
    }
    return;
  }
  if (e->button() != Qt::RightButton) return;
  m_clav.OnRButtonDown(e->modifiers(), p);
  if (row < 0 || p.x() < 0 || p.x() >= 17 * k) return;
  const double fr = pitchToFrq(stdPitchOf(view), 21 + row / 10.0);
  // On the colour strip n is 0, which makes makeColumnTone mix all sixteen overtones; on a column
  // only that overtone sounds.
  const int n = p.x() < 16 * k ? 16 - p.x() / k : 0;
  const auto pool = makeColumnTone(s, n, fr, paneToneLevel());
  playPaneTone(this, *pool);
}

// Unlike the press, this does not ask the mode, so a key pressed before a mode change still gets
// its release and the trace is still removed.
void CSpektrumAmplDiagr::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_clav.OnLButtonUp(e->modifiers(), e->position().toPoint());
  if (m_nMarkCol >= 0) {
    m_nMarkCol = -1;
    update();
  }
}
