// Samples, pitches and pixels; zoom and scrolling.
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>

namespace {
bool isBlack(int pitch) {
  // The second modulo brings negative pitches into 0..11 as well: -1 gives 11, not -1.
  const int c = ((pitch % 12) + 12) % 12;
  return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
}
}  // namespace

// Channel 0 alone decides the length and, in getFrqCount, the height; without its spectrum both
// are 0 and the view has no content.
int CSpectrumViewModel::getNumSamples() const {
  return m_doc && m_doc->m_pSpectrum[0] ? m_doc->m_pSpectrum[0]->getSampleCount() : 0;
}

int CSpectrumViewModel::getFrqCount() const {
  return m_doc && m_doc->m_pSpectrum[0] ? m_doc->m_pSpectrum[0]->getFrqCount() : 0;
}

int CSpectrumViewModel::getNumChannels() const { return m_doc && m_doc->m_nNumChan == 2 ? 2 : 1; }

// Rounds up so that a started pixel column counts: 101 samples at 4 per pixel need 26 columns.
int CSpectrumViewModel::samplesToPixels(int n) const {
  return n <= 0 ? 0 : (n + m_samplesPerPixel - 1) / m_samplesPerPixel;
}

// Keyboard and staff background keep separate key heights, so the result changes with the
// background even when nobody zooms.
int CSpectrumViewModel::getToneKeyHeight() const {
  return m_toneBackground ? m_keyHeightStaff : m_keyHeightKeyboard;
}

// y counts upwards from the bottom of the tone area, and a key has ten rows. The middle of the
// pixel is taken: at key height 5, pixel 7 gives 7.5 / 5 * 10 = row 15.
int CSpectrumViewModel::pixelsToPitch10(int y) const {
  return static_cast<int>((y + 0.5) / getToneKeyHeight() * 10);
}

// Goes from the middle of a row back to its pixel: at key height 5, row 15 gives 7.75, cut to 7.
int CSpectrumViewModel::pitch10ToPixels(int v) const {
  return static_cast<int>(getToneKeyHeight() * (v + 0.5) * 0.1);
}

// The lowest key is pitch 21 and reaches from 20.5 to 21.5. At key height 5 its middle pixel 2
// gives exactly 21.0.
double CSpectrumViewModel::pixelToPitch(int y) const { return (y + 0.5) / getToneKeyHeight() + 20.5; }

// The inverse of pixelToPitch, again counted from the bottom: pitch 21 at key height 5 gives 2.
// With clip, -1 marks a pitch outside the 88 keys; without it the result may be negative or too
// large.
int CSpectrumViewModel::getPitchPixelY(double pitch, bool clip) const {
  const int k = getToneKeyHeight();
  const int y = roundToInt((pitch - 20.5) * k - 0.5);
  if (clip && (y < 0 || y >= 88 * k)) return -1;
  return y;
}

int CSpectrumViewModel::contentHeight() const { return m_viewMode ? 88 * getToneKeyHeight() : getFrqCount(); }

// True when the keyboard background leaves no blank strip at the right or lower edge of the window
// at this scroll position.
bool CSpectrumViewModel::keyboardCoversClient(int scrollX, int scrollY, int clientWidth, int clientHeight) const {
  return m_viewMode == 1 && m_toneBackground == 0 && clientWidth > 0 && clientHeight > 0 &&
         samplesToPixels(getNumSamples()) - scrollX >= clientWidth && contentHeight() - scrollY >= clientHeight;
}

CRect CSpectrumViewModel::sampleRectToPixels(int scrollX, int scrollY, const CRect& r) const {
  const int spp = m_samplesPerPixel;
  // The right edge is exclusive, so the column of the last sample is found first and one is added.
  // Samples 8 to 13 at 4 per pixel give columns 2 to 4, and even a single sample stays one pixel
  // wide.
  return CRect(r.left / spp - scrollX, r.top - scrollY, (r.right - 1) / spp + 1 - scrollX, r.bottom - scrollY);
}

// The rows of r run from 0 at the top to 879, while pitch10ToPixels counts from the bottom, hence
// the turn by 879 and by h. At key height 5 the full box 0..880 becomes 0..440.
CRect CSpectrumViewModel::toneRectToPixels(int scrollX, int scrollY, const CRect& r) const {
  const int spp = m_samplesPerPixel;
  const int h = 88 * getToneKeyHeight();
  return CRect(r.left / spp - scrollX, h - pitch10ToPixels(879 - r.top) - 1 - scrollY,
               (r.right - 1) / spp + 1 - scrollX, h - pitch10ToPixels(880 - r.bottom) - scrollY);
}

CRect CSpectrumViewModel::getNoteRect(int scrollX, int scrollY, int start, int end, int pitch, int p) const {
  CRect r;
  r.left = start / m_samplesPerPixel - scrollX;
  // Here end belongs to the note, so its own column is added; a note that starts and ends in one
  // column is still one pixel wide.
  r.right = end / m_samplesPerPixel - scrollX + 1;
  // The clamp keeps the staff tables in bounds. The keyboard branch uses the raw pitch, so a pitch
  // outside 21..108 gets a rectangle outside the keys there.
  const int key = std::clamp(pitch - 21, 0, CStaffLayout::kKeys - 1);
  if (m_toneBackground) {
    // Maps p from -1, 0 and 1 to the three tables, and values beyond to the nearest one.
    const size_t sp = static_cast<size_t>(std::clamp(p + 1, 0, 2));
    r.top = m_staffLayout.m_keyHeadTop[sp][static_cast<size_t>(key)] - scrollY;
    r.bottom = m_staffLayout.m_keyHeadBottom[sp][static_cast<size_t>(key)] + 1 - scrollY;
  } else {
    const int k = getToneKeyHeight();
    r.top = (108 - pitch) * k - scrollY;
    r.bottom = r.top + k;
    // Two white keys side by side, such as 64 and 65, have no black key between them. The lower
    // one gives up its top pixel so that notes on both stay apart.
    if (!isBlack(pitch) && !isBlack(pitch + 1)) r.top += 1;
  }
  return r;
}

// y counts from the bottom. Where keys are lower than ten pixels a pixel can cover several rows,
// and the one with the largest norm stands for it. At key height 4, pixel 0 covers rows 1 and 2.
// Outside the keys the result is a default structure and the row 0.
COTStructure CSpectrumViewModel::getOTStructureAtPixel(int y, const std::vector<COTStructure>& table,
                                                       int* outRow) const {
  const int k = getToneKeyHeight();
  int row = 0;
  COTStructure result;
  if (y >= 0 && y < 88 * k) {
    const int r0 = pixelsToPitch10(y), r1 = pixelsToPitch10(y + 1);
    const int limit = static_cast<int>(table.size());
    if (r0 == r1) {
      row = r0;
    } else {
      // Starts below zero so that a row with norm 0 is accepted too; on equal norms the lower row
      // wins.
      double best = -1.0;
      row = r0;
      for (int r = r0; r < std::min(r1, kPitchRows); ++r) {
        if (r >= limit) break;
        const double n = table[static_cast<size_t>(r)].getNorm();
        if (n > best) {
          best = n;
          row = r;
        }
      }
    }
    if (row >= 0 && row < limit) result = table[static_cast<size_t>(row)];
  }
  if (outRow) *outRow = row;
  return result;
}

void CSpectrumViewModel::getVelocityStyle(int velocity, int& value, COLORREF& colour) {
  if (velocity >= 110) {
    value = 200;
    colour = 0xFF0000;
  } else if (velocity < 90) {
    // Rises from 50 at velocity 0 to 200 at 89, where the fixed value of the louder ranges takes
    // over without a step. Velocity 44 gives 50 + 74 = 124.
    value = 50 + std::max(velocity, 0) * 150 / 89;
    colour = 0x9C00C4;
  } else {
    value = 200;
    colour = 0xFF6464;
  }
}

// Fills three lists of equal length, one entry per handle: its x, its resting y, and its y moved
// by the transposition. Two or more transpositions give two handles near the edges, otherwise
// there is one in the centre.
int CSpectrumViewModel::getTransBoxHandles(int scrollX, int scrollY, const CRect& box,
                                           const std::vector<double>& transpositions, std::vector<int>& xs,
                                           std::vector<int>& ys, std::vector<int>& ys2) const {
  const CRect r = toneRectToPixels(scrollX, scrollY, box);
  const int centreX = (r.left + r.right) / 2;
  const int centreY = (r.top + r.bottom) / 2;
  const int k = getToneKeyHeight();
  xs.clear();
  ys.clear();
  ys2.clear();
  if (transpositions.size() >= 2) {
    // In a narrow box both handles stop at the centre instead of crossing over.
    xs = {std::min(r.left + 7, centreX), std::max(r.right - 8, centreX)};
  } else {
    xs = {centreX};
  }
  for (size_t i = 0; i < xs.size(); ++i) {
    const double t = i < transpositions.size() ? transpositions[i] : 0.0;
    ys.push_back(centreY);
    // Upwards is the smaller y, so a transposition of 2 at key height 6 moves the handle up by 12
    // pixels.
    ys2.push_back(centreY - roundToInt(k * t));
  }
  return 4;
}

int CSpectrumViewModel::getBarLineStripHeight(bool lower) const {
  if (!lower) return 20;
  // The -1 is no height; callers have to test for it before they calculate with it.
  return m_viewMode && (m_toneBackground || m_showStaffLines) ? 40 : -1;
}

void CSpectrumViewModel::calcTempoCurve(std::vector<int>& samples, std::vector<double>& bpms) const {
  samples.clear();
  bpms.clear();
  if (!m_doc) return;
  const auto& beats = m_doc->m_beatList.beats;
  std::vector<int> picked;
  // Tempo is measured between bar starts and fixed beats, not from beat to beat, so the beats in
  // between do not add points of their own.
  for (size_t i = 0; i < beats.size(); ++i)
    if (beats[i].beat == 0 || beats[i].fixed) picked.push_back(static_cast<int>(i));
  const int n = getNumSamples();
  const double period = m_doc->m_pSpectrum[0]->getSamplePeriod();
  for (size_t j = 1; j < picked.size(); ++j) {
    const CBeatEntry& a = beats[static_cast<size_t>(picked[j - 1])];
    const CBeatEntry& b = beats[static_cast<size_t>(picked[j])];
    if (a.sample < 0 || a.sample >= n) continue;
    // At least one sample is counted, as two beats on the same sample would otherwise divide by
    // zero.
    const double seconds = std::max(1, b.sample - a.sample) * period;
    samples.push_back(a.sample);
    // The index distance is the number of beats: four beats in 2 seconds give 4 * 60 / 2 = 120,
    // stored at the sample where the stretch begins.
    bpms.push_back((picked[j] - picked[j - 1]) * 60.0 / seconds);
  }
}

void CSpectrumViewModel::getTempoCurveScale(const std::vector<double>& curve, int& bottomY, int& topY,
                                            double& minBpm, double& maxBpm) const {
  topY = 50;
  // The curve ends 20 pixels above the last visible row, be it the end of the content or of the
  // window. In a very low window bottomY still stays below topY, so the height is not zero.
  bottomY = std::max(topY + 1, std::min(contentHeight() - m_host->scrollY() - 1, m_host->clientHeight() - 1) - 20);
  minBpm = 20.0;
  maxBpm = 180.0;
  if (!curve.empty()) {
    const double lo = *std::min_element(curve.begin(), curve.end());
    const double hi = *std::max_element(curve.begin(), curve.end());
    // The scale of 20 to 180 is only widened: a curve from 60 to 200 is shown on 20 to 200.
    if (lo < 20.0) minBpm = lo;
    if (hi >= 180.0) maxBpm = hi;
  }
}

// The three lists run in parallel, one entry per visible segment. indices holds the segment's
// place in the document, which differs from the place in rects once a segment to the left has been
// skipped.
void CSpectrumViewModel::getChangedCarpetRects(std::vector<CRect>& rects, std::vector<int>& states,
                                               std::vector<int>& indices) const {
  rects.clear();
  states.clear();
  indices.clear();
  if (!m_doc || !m_doc->m_bContentOutside || !m_viewMode || m_toneViewBg[0] != 1 || !m_showCarpetInfo) return;
  const int sx = m_host->scrollX(), sy = m_host->scrollY();
  const int bottom = std::min(contentHeight() - sy - 1, m_host->clientHeight() - 1);
  const int lastColumn = std::min(samplesToPixels(getNumSamples()) - sx - 1, m_host->clientWidth() - 1);
  const size_t count = std::min(m_doc->m_carpetSegStart.size(), m_doc->m_carpetSegEnd.size());
  // The carpet workers set the flags under the document's lock.
  std::lock_guard<std::recursive_mutex> lock(m_doc->m_lock);
  for (size_t i = 0; i < count; ++i) {
    const int start = m_doc->m_carpetSegStart[i] / m_samplesPerPixel - sx;
    const int end = m_doc->m_carpetSegEnd[i] / m_samplesPerPixel - sx;
    if (end < 0 || start > lastColumn) continue;
    // A strip 15 pixels high at the lower edge of the visible content, cut to the visible columns;
    // right and bottom are exclusive, hence the + 1.
    rects.emplace_back(std::max(start, 0), bottom - 14, std::min(end, lastColumn) + 1, bottom + 1);
    // The flag of the segment's first sample stands for the whole segment. A start past the flags
    // counts as state 0.
    const size_t s = static_cast<size_t>(std::max(m_doc->m_carpetSegStart[i], 0));
    states.push_back(s < m_doc->m_carpetComputed.size() ? m_doc->m_carpetComputed[s] : 0);
    indices.push_back(static_cast<int>(i));
  }
}

// Needed after a change of zoom or key height, since the content size and the staff layout both
// follow from them.
void CSpectrumViewModel::updateScrollSizes() {
  m_host->setScrollSizes(samplesToPixels(getNumSamples()), contentHeight());
  calcStaffLayout();
  m_host->paneLayoutsChanged();
}

void CSpectrumViewModel::showZoomSliders() {
  // The time is renewed on each call, also while the sliders are already shown; only their layout
  // is left for the first time.
  m_zoomShowTime = m_host->stopWatchSeconds();
  if (!m_zoomSlidersShown) {
    m_zoomSlidersShown = true;
    m_host->layoutZoomSliders();
  }
}

void CSpectrumViewModel::setSamplesPerPixel(int spp, bool moveSlider) {
  spp = std::clamp(spp, 1, 20);
  if (spp != m_samplesPerPixel) {
    // The sample in the middle of the window, taken with the old zoom before it is overwritten. At
    // scroll 100, width 800 and 4 per pixel it is 2000; at 2 per pixel the new scroll position is
    // 2000 / 2 - 400 = 600.
    const int centre = (m_host->scrollX() + m_host->clientWidth() / 2) * m_samplesPerPixel;
    m_samplesPerPixel = spp;
    if (moveSlider) m_host->setTimeSliderPos(-spp);
    updateScrollSizes();
    // The scroll bars are asked for only after updateScrollSizes, as the new size may have added
    // or removed one.
    const int x = m_host->hasHorzScrollBar() ? centre / spp - m_host->clientWidth() / 2 : 0;
    const int y = m_host->hasVertScrollBar() ? m_host->scrollY() : 0;
    m_host->scrollTo(x, y);
    invalidateView(true, true);
  }
  showZoomSliders();
  m_host->setStatusText(fmt::sprintf("Anzahl Samples pro Pixel: %d", m_samplesPerPixel));
}

void CSpectrumViewModel::setToneKeyHeight(int k, bool moveSlider) {
  if (!m_viewMode) return;
  k = std::clamp(k, 2, 20);
  const int old = getToneKeyHeight();
  if (k != old) {
    // The middle of the window in keys, kept as a fraction so that repeated zooming does not drift
    // by whole keys. At scroll 200, height 400 and key height 5 it is 80; at key height 10 the
    // scroll position becomes 600.
    const double centre = (m_host->scrollY() + m_host->clientHeight() / 2) / static_cast<double>(old);
    (m_toneBackground ? m_keyHeightStaff : m_keyHeightKeyboard) = k;
    if (moveSlider) m_host->setPitchSliderPos(k);
    updateScrollSizes();
    const int x = m_host->hasHorzScrollBar() ? m_host->scrollX() : 0;
    const int y = m_host->hasVertScrollBar() ? roundToInt(k * centre) - m_host->clientHeight() / 2 : 0;
    m_host->scrollTo(x, y);
    invalidateView(true, false);
  }
  showZoomSliders();
  m_host->setStatusText(fmt::sprintf("Höhe einer Tontaste: %d Pixel", getToneKeyHeight()));
}

void CSpectrumViewModel::saveScrollPos() {
  const int y = m_host->scrollY();
  if (m_viewMode == 0) {
    // -1 stands for the lower end, so that restoreScrollPos finds it again even if the scroll
    // limit has changed. Slots 1 and 2 keep keyboard and staff apart, slots 3 and 4 belong to the
    // amplitude pane.
    m_scrollPos[0] = m_host->hasVertScrollBar() && y == m_host->vertScrollLimit() ? -1 : y;
    if (m_rightPaneModeFreq != 0) m_scrollPos[3] = m_host->amplScrollY();
  } else {
    m_scrollPos[m_toneBackground ? 2 : 1] = y;
    if (m_rightPaneModeTone == 4) m_scrollPos[4] = m_host->amplScrollY();
  }
}

// Reads the slots written by saveScrollPos, so that one has to run before the mode or background
// is switched, and this one after it. The horizontal position is kept as it is.
void CSpectrumViewModel::restoreScrollPos() {
  int y = 0;
  if (m_viewMode == 0) {
    y = m_scrollPos[0] < 0 ? m_host->vertScrollLimit() : m_scrollPos[0];
  } else {
    const int stored = m_scrollPos[m_toneBackground ? 2 : 1];
    // A negative slot means that no position is stored for this background, and the view starts in
    // the middle.
    y = stored < 0 ? m_host->vertScrollLimit() / 2 : stored;
  }
  const int x = m_host->hasHorzScrollBar() ? m_host->scrollX() : 0;
  if (!m_host->hasVertScrollBar()) y = 0;
  m_host->scrollTo(x, y);
  const bool freqPane = m_viewMode == 0 && m_rightPaneModeFreq != 0;
  const bool tonePane = m_viewMode != 0 && m_rightPaneModeTone == 4;
  const int stored = m_scrollPos[m_viewMode ? 4 : 3];
  if ((freqPane || tonePane) && stored >= 0) m_host->amplScrollToY(m_host->amplHasVertScrollBar() ? stored : 0);
}

// Edges are single bits and corners their sums: 16 + 4 and 32 + 8 share one diagonal cursor, 16 +
// 8 and 32 + 4 the other.
int CSpectrumViewModel::getBorderCursorId(int hit) {
  switch (hit) {
    case 1: return cursorSizeAll;
    case 2:
    case 16:
    case 32: return cursorSizeNS;
    case 4:
    case 8: return cursorSizeWE;
    case 20:
    case 40: return cursorSizeNWSE;
    case 24:
    case 36: return cursorSizeNESW;
  }
  return cursorNone;
}

int CSpectrumViewModel::getDragCursorId(int mode, bool inside, bool vertical) {
  switch (mode) {
    case 2:
    case 3:
    case 5:
    case 6: return cursorSizeWE;
    case 1:
    case 4:
      if (!inside) return cursorArrow;
      return vertical ? cursorSizeAll : cursorSizeNS;
  }
  return cursorNone;
}

void CSpectrumViewModel::enableAutoScroll(bool horizontal, bool vertical) {
  m_autoScrollH = horizontal;
  m_autoScrollV = vertical;
  m_autoScroll = true;
}

// False means either an invalid mode or no change, so true tells the caller that the display
// differs from before.
bool CSpectrumViewModel::setChannelDisplayMode(int mode) {
  if (mode < 0 || mode > 5 || mode == m_channelDisplay) return false;
  m_channelDisplay = mode;
  return true;
}

bool CSpectrumViewModel::setStereoFilterRange(double lo, double hi) {
  if (hi < lo) std::swap(lo, hi);
  if (lo == m_stereoFilterLo && hi == m_stereoFilterHi) return false;
  m_stereoFilterLo = lo;
  m_stereoFilterHi = hi;
  return true;
}

bool CSpectrumViewModel::setVisibility(int kind, double factor) {
  if (kind < 0 || kind > 2 || !std::isfinite(factor)) return false;
  if (m_visibility[static_cast<size_t>(kind)] == factor) return false;
  m_visibility[static_cast<size_t>(kind)] = factor;
  return true;
}

bool CSpectrumViewModel::setEditProfile(int profile) {
  if (profile < 0 || profile > 5) return false;
  m_editProfile = profile;
  // Hit and drag state belong to the box of the old profile, so they are dropped even when the
  // same profile is set again.
  m_boxHit = m_boxDragging = false;
  return true;
}

void CSpectrumViewModel::calcStaffLayout() {
  if (!m_viewMode) return;
  CStaffLayoutInput in;
  in.keyHeight = getToneKeyHeight();
  if (m_doc) {
    const CStaffViewConf& staves = m_doc->m_staffViewConf;
    // rowCount is held between 1 and the number of stored rows. If nothing is stored, one default
    // row is put in below, so the layout has a row to work with.
    const int count = std::min(std::max(staves.rowCount, 1), static_cast<int>(staves.rows.size()));
    in.rows.assign(staves.rows.begin(), staves.rows.begin() + std::max(count, 0));
    if (in.rows.empty()) in.rows.resize(1);
    in.key = m_doc->m_notationConfig.key;
    in.alterations = m_doc->m_notationConfig.alterations;
  } else {
    in.rows.resize(1);
  }
  ::calcStaffLayout(m_staffLayout, in);
}

CMousePos CSpectrumViewModel::mousePosAt(int x, int y, int scrollX, int scrollY, bool ctrl, bool shift,
                                         bool alt) const {
  CMousePos p;
  p.x = x;
  p.y = y;
  p.ctrl = ctrl;
  p.shift = shift;
  p.alt = alt;
  p.sample = (x + scrollX) * m_samplesPerPixel;
  p.absRow = y + scrollY;
  const int h = contentHeight();
  // Turns the row to count from the bottom, as the pitch functions expect. With 440 rows at key
  // height 5 the top row 0 becomes 439, which gives pitch10 879, toneRow 0 and pitch 87 + 21 =
  // 108.
  p.row = h - p.absRow - 1;
  if (m_viewMode) {
    p.pitch10 = pixelsToPitch10(p.row);
    p.toneRow = 879 - p.pitch10;
    const int k = getToneKeyHeight();
    p.pitch = (k > 0 ? p.row / k : 0) + 21;
  }
  // Positions outside the content are still filled in, with values beyond the valid ranges, so
  // callers check inside before they index with them.
  p.inside = p.sample >= 0 && p.sample < getNumSamples() && p.row >= 0 && p.row < h;
  return p;
}
