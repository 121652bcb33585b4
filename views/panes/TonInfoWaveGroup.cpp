// The wave-line group of the tone properties panel: layout, controls, the
// button pool, the separators and the time scroll bar.
#include "views/panes/TonInfoWaveGroup.h"

#include "app/FrameToolbars.h"
#include "documents/SpektrumDok.h"
#include "framework/AppConstants.h"
#include "framework/NumericHelpers.h"
#include "views/panes/PaneSupport.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/ToneEdit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Places the wave-line group's controls and three stacked sections in the panel and keeps the
// geometry that drawing and mouse handling rely on. Each layout() copies the context, looks up the
// single marked tone's area and cells, then places the sections, the pitch scale and the scroll
// bar, in that order, because each step reads members set by the one before. The scroll position,
// samples per pixel and the tone's first sample together define one time axis shared by the
// diagrams. Button clicks and finished cache work come back through m_notify, which toggles a
// drawing mode, changes the marked tones or repaints.
constexpr int kMinSection = 18;
// A section stored with less than 80 keeps its label position and separator but loses its diagram
// and buttons. At exactly 80 the diagram is 80 - 45 - 18 = 17 pixels high.
constexpr int kShowHeight = 80;
constexpr int kLabelHeight = 15;
constexpr int kScrollHeight = 16;
constexpr int kButtonHeight = 20;
constexpr int kPoolButtonWidth = 23;

// One button of the pool: op is both its id and its index into the prompt texts, section the row
// (0 to 2) it stands in.
struct PoolOp {
  int op;
  int image;
  int section;
};

// The op numbers run from 23 to 39 without a gap, which the range test in runPoolOperation relies
// on. A new op needs a prompt text at its own index.
constexpr std::array<PoolOp, 17> kPoolOps{{
    {23, 18, 0}, {24, 19, 0},
    {25, 9, 1},  {26, 10, 1}, {27, 11, 1}, {28, 12, 1}, {29, 19, 1}, {30, 16, 1}, {31, 17, 1},
    {32, 13, 2}, {33, 10, 2}, {34, 11, 2}, {35, 12, 2}, {36, 14, 2}, {37, 15, 2}, {38, 16, 2}, {39, 17, 2},
}};

// These four are toggles for the drawing mode and depend on a single wave line; the other ops act
// on the marked tones.
bool isFreehandOp(int op) { return op == 30 || op == 31 || op == 38 || op == 39; }

}  // namespace

// A null document gives null as well, so callers need only one test before they use stored cell
// indices.
CToneTable* laidOutTable(CSpektrumDok* doc, unsigned enterings) {
  return doc && doc->toneEnterings() == enterings ? doc->toneTable() : nullptr;
}

CTonInfoWaveGroup::CTonInfoWaveGroup(QWidget* panel) : m_panel(panel) {
  // Set before createControls(), which hands m_notify to the pool. The handler captures this, so
  // the group must stay at one address; copying is deleted for the class.
  m_notify.setHandler([this](unsigned msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg == WM_BUTTON_POOL_CLICK) runPoolOperation(int(wParam));
    else if (msg == WM_PROFILE_CACHE_READY) repaint();
    return 0;
  });
  createControls();
}

// The cache may hold the address of m_notify, so its calculation is aborted before the members go.
// The panel is reached through a raw pointer and must still exist here.
CTonInfoWaveGroup::~CTonInfoWaveGroup() {
  m_eigCache.abortCalc();
  if (m_panel) m_panel->removeEventFilter(&m_toolTip);
}

// The panel is the Qt parent of the controls and deletes them, so the group has no deletes of its
// own. They stay hidden and without size until the first layout().
void CTonInfoWaveGroup::createControls() {
  m_scroll = new QScrollBar(Qt::Horizontal, m_panel);
  m_scroll->setObjectName(QStringLiteral("ctl1710"));
  m_scroll->setSingleStep(1);
  m_scroll->setEnabled(false);
  m_scroll->setGeometry(0, 0, 0, 0);
  // User actions arrive here before the bar takes over its new value, which lets onScroll()
  // replace the position with its own step.
  QObject::connect(m_scroll, &QAbstractSlider::actionTriggered, m_scroll, [this](int a) { onScroll(a); });
  QObject::connect(m_scroll, &QAbstractSlider::valueChanged, m_scroll, [this](int v) {
    // After onScroll() the value already equals m_scrollPos and nothing more happens. Only changes
    // that came some other way go on from here.
    if (v == m_scrollPos) return;
    m_scrollPos = std::clamp(v, 0, m_scrollLimit);
    m_timeScaleDirty = true;
    repaint();
  });

  m_btnWaveEdit = new QPushButton(QStringLiteral("Eigenschaften Wave-Bearbeitung... [W]"), m_panel);
  m_btnWaveEdit->setObjectName(QStringLiteral("ctl1711"));
  m_btnWaveEdit->setGeometry(0, 0, 0, 0);
  QObject::connect(m_btnWaveEdit, &QPushButton::clicked, m_btnWaveEdit, [this] {
    // The callbacks are optional, and a click counts only while the panel is usable and tones are
    // marked.
    if (m_ctx.usable && !m_ctx.marked.empty() && onWaveEditProperties) onWaveEditProperties();
  });
  m_btnDiagrams = new QPushButton(QStringLiteral("Diagramme..."), m_panel);
  m_btnDiagrams->setObjectName(QStringLiteral("ctl1712"));
  m_btnDiagrams->setGeometry(0, 0, 0, 0);
  QObject::connect(m_btnDiagrams, &QPushButton::clicked, m_btnDiagrams, [this] {
    if (m_ctx.usable && onDiagramConfig) onDiagramConfig();
  });
  for (QWidget* w : {static_cast<QWidget*>(m_scroll), static_cast<QWidget*>(m_btnWaveEdit),
                     static_cast<QWidget*>(m_btnDiagrams)})
    w->hide();

  m_pool.init(m_panel, &m_toolTip, paneStatusWindow(), kPoolButtonWidth, 22, nullptr, poolButtonsPath(), 16, 15,
              &m_notify);
  // Position 0, 0 is provisional: the buttons are hidden right after this, and layoutSections()
  // places and shows them.
  for (const PoolOp& b : kPoolOps)
    m_pool.addButton(b.image, b.op, 0, 0, QString::fromStdString(CAppConstants::poolButtonPrompts[size_t(b.op)]));
  for (const PoolOp& b : kPoolOps) m_pool.showButton(b.op, false);
  m_panel->installEventFilter(&m_toolTip);
  // Without tracking Qt sends moves only while a button is held, and the hover texts and separator
  // cursor would not appear.
  m_panel->setMouseTracking(true);
}

// ---- Layout -------------------------------------------------------------------

int CTonInfoWaveGroup::layout(const CTonInfoWaveContext& ctx, int top, int panelWidth) {
  // A running drag refers to the old geometry and context, so it ends before either is replaced.
  endInteractions();
  // The vector of marked tones is copied, but the pointers still belong to the caller and must
  // stay valid until the next layout.
  m_ctx = ctx;
  m_top = top;
  m_left = 10;
  // A narrow panel still gets 100 pixels: with panelWidth 60 the right edge is 110, so the
  // diagrams keep a positive width of 45.
  m_right = std::max(m_left + 100, panelWidth - 10);

  // The single marked tone's wave line.
  m_length = 0;
  m_pixelWidth = 0;
  m_cells.clear();
  // The last sample lies before the first, so this area holds no samples.
  m_area = {0, 0, -1, -1};
  const CToneTable* laidOut = table();
  const int k = m_ctx.editProfile;
  if (m_ctx.usable && m_ctx.singleWave && laidOut && m_ctx.marked.size() == 1 && k >= 0 &&
      k < CToneNote::numProfiles) {
    const CToneTable& table = *laidOut;
    const CToneRange& t = m_ctx.marked.front();
    if (t[0] >= 0 && t[0] < table.getNumSamples() && t[1] >= 0 && t[1] < table.getSample(t[0]).getNumTones()) {
      const CTableTone& cell = table.getCell(t[0], t[1]);
      if (cell.note && cell.note->hasWave[k]) {
        table.getNoteProfileArea(t[0], t[1], k, m_area);
        // Both ends count: samples 100 to 149 make 50, and at 4 samples per pixel 13 columns.
        m_length = std::max(0, m_area[2] - m_area[0] + 1);
        m_pixelWidth = pixelCountForSamples(m_length);
        // m_cells[i] is the tone's cell at sample m_area[0] + i; the mouse code takes a negative
        // entry as no cell.
        table.getCellIndicesForward(m_area[0], m_area[1], m_length, m_cells);
      }
    }
  }
  // From here on the flag also promises a table, a filled m_area and a positive length, whatever
  // the caller passed in.
  if (m_length <= 0) m_ctx.singleWave = false;

  layoutSections(m_left, m_right);
  setupScroll();

  const bool visible = m_ctx.usable;
  const int sep2 = m_sepY[2];
  const QRect& d1 = m_diag[1];
  m_scroll->setGeometry(d1.left(), sep2 + 5, std::max(1, d1.width()), kScrollHeight);
  const int y1711 = sep2 + 5 + kScrollHeight + 10;
  m_btnWaveEdit->setGeometry(m_left + 30, y1711, std::max(1, m_right - 10 - (m_left + 30)), kButtonHeight);
  m_btnWaveEdit->setEnabled(!m_ctx.marked.empty());
  const int y1712 = y1711 + kButtonHeight + 10;
  m_btnDiagrams->setGeometry(m_left + 10, y1712, std::max(1, m_right - 10 - (m_left + 10)), kButtonHeight);
  m_btnDiagrams->setEnabled(true);
  m_scroll->setVisible(visible);
  m_btnWaveEdit->setVisible(visible);
  m_btnDiagrams->setVisible(visible);
  m_bottom = y1712 + kButtonHeight + 10;
  return m_bottom;
}

// Stacks the sections downwards. With m_top 0 and a height of 100 the first label is at 20, the
// diagram runs from 38 for 37 pixels, the separator is at 120 and the next label at 125.
void CTonInfoWaveGroup::layoutSections(int left, int right) {
  const std::array<int, 3> heights = m_ctx.sectionHeights ? *m_ctx.sectionHeights : std::array<int, 3>{100, 100, 100};
  const int diagLeft = left + 45, diagRight = right - 10;
  int y = m_top + 20;
  for (size_t i = 0; i < 3; ++i) {
    m_labelTop[i] = y;
    // The position uses the raised height while the visibility below tests the stored one, so a
    // stored height of 5 still leaves 18 pixels between label and separator.
    const int h = std::max(kMinSection, heights[i]);
    m_sepY[i] = y + h;
    m_shown[i] = m_ctx.usable && heights[i] >= kShowHeight;
    const int dTop = y + kLabelHeight + 3;
    const int dBottom = m_sepY[i] - 45;
    m_diag[i] = m_shown[i] ? QRect(diagLeft, dTop, diagRight - diagLeft, std::max(1, dBottom - dTop)) : QRect();
    y = m_sepY[i] + 5;
  }
  // The time axis needs the diagram's edges even while a section is hidden.
  m_axisLeft = diagLeft;
  m_axisWidth = diagRight - diagLeft;

  // The pool rows.
  for (const PoolOp& b : kPoolOps) {
    const size_t s = size_t(b.section);
    int index = 0;
    // The column is the number of smaller ops in the same section, so the table's order does not
    // matter. Op 27 follows 25 and 26 and stands 46 pixels in.
    for (const PoolOp& o : kPoolOps)
      if (o.section == b.section && o.op < b.op) ++index;
    int x = diagLeft + kPoolButtonWidth * index;
    // Sets the two toggles apart from the other buttons: op 30 has index 5 and lands at 115 + 11 =
    // 126.
    if (isFreehandOp(b.op)) x += 11;
    const int by = m_diag[s].isNull() ? 0 : m_diag[s].top() + m_diag[s].height() + 16;
    m_pool.setButtonPos(b.op, x, by);
    m_pool.showButton(b.op, m_shown[s]);
    if (!isFreehandOp(b.op)) m_pool.setButtonState(b.op, m_ctx.waveCount >= 1 ? 0 : 2);
  }
  // The toggles depend on the single wave line rather than on waveCount, so they get their state
  // separately.
  updateFreehandButtons(1);
  updateFreehandButtons(2);

  // Scales.
  if (m_shown[1]) {
    const int d = m_diag[1].height();
    // ampPixels() is the number of pixels for amplitude 1.0; at 1000 a diagram 37 pixels high
    // reaches up to 0.037.
    m_amplScale.init(0, std::max(1, d), 0.0, std::max(1, d) / ampPixels());
  }
  layoutPitchScale();
  m_timeScaleDirty = true;
}

// Centres the pitch rows on the middle between the curve's lowest and highest pitch, or on 60 for
// an empty curve. It reads m_diag[2], so the sections must be placed first.
void CTonInfoWaveGroup::layoutPitchScale() {
  const CToneTable* table = this->table();
  // A table also means that m_ctx.doc is set, which the lines below use without a test.
  if (!m_shown[2] || !m_ctx.singleWave || !table) return;
  std::vector<double> pitches;
  table->getWavePitchCurve(m_area[0], m_area[1], m_area[2], m_ctx.editProfile, pitches);
  double lo = 60.0, hi = 60.0;
  if (!pitches.empty()) {
    const auto [mn, mx] = std::minmax_element(pitches.begin(), pitches.end());
    lo = *mn;
    hi = *mx;
  }
  const int centre = roundToInt((lo + hi) / 2.0);
  const int h = std::max(1, m_ctx.keyHeight);
  const QRect& r = m_diag[2];
  const int top = r.top(), bottom = r.top() + r.height();
  const int centreTop = (top + bottom) / 2 - h / 2;
  // Rows are rounded up so that partly visible ones count. For a diagram from 300 to 400 and rows
  // of 10, the centre row starts at 345, with 5 rows below and 5 above.
  const int below = std::max(0, (bottom - (centreTop + h) + h - 1) / h);
  const int above = std::max(0, (centreTop - top + h - 1) / h);
  // The lower edge of the lowest row, 405 in that example and so possibly below the diagram.
  // freehandValue() measures pitch upwards from it.
  m_pitchBaseRow = centreTop + h + below * h;
  m_lowPitch = centre - below;
  m_highPitch = centre + above;
  const double stdPitch = m_ctx.doc->m_dStdPitch > 0.0 ? m_ctx.doc->m_dStdPitch : 440.0;
  m_pitchFormat.initExtToneScala(m_lowPitch, m_highPitch, std::max(m_highPitch, getOTPitchLimit(m_highPitch)), h,
                                 stdPitch);
  const CDiagrammKonfig* cfg = m_ctx.config;
  m_eigCacheReady = false;
  // The cache is prepared only if the pitch background has an intensity above zero and there are
  // samples to show.
  if (cfg && cfg->m_dPitchIntensity > 0.0 && cfg->m_nBackground == 1 && samplesOfSpectrum() > 0) {
    m_eigCache.init(m_ctx.doc, &m_notify, m_pitchFormat, 5000);
    m_eigCacheReady = true;
  }
}

void CTonInfoWaveGroup::setupScroll() {
  const int width = m_axisWidth;
  // The 30 pixels are a margin of 15 at either end, the same 15 as in xToSample(). A line of 500
  // columns on an axis of 400 gives a limit of 130.
  if (m_ctx.singleWave && m_pixelWidth + 30 > width) {
    m_scrollLimit = m_pixelWidth + 30 - width;
    // The position survives a new layout as far as the new limit allows.
    m_scrollPos = std::min(m_scrollPos, m_scrollLimit);
    // Setting the range can change the value, and the valueChanged handler would then overwrite
    // m_scrollPos in the middle of the layout.
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, m_scrollLimit);
    m_scroll->setPageStep(std::max(1, width));
    m_scroll->setValue(m_scrollPos);
    m_scroll->setEnabled(true);
  } else {
    m_scrollLimit = 0;
    m_scrollPos = 0;
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, 0);
    m_scroll->setValue(0);
    m_scroll->setEnabled(false);
  }
  m_timeScaleDirty = true;
}

void CTonInfoWaveGroup::updateTimeScale() {
  if (!m_timeScaleDirty) return;
  m_timeScaleDirty = false;
  // At least two columns keep the scale from having zero width.
  const int w = std::max({m_pixelWidth, m_axisWidth, 2});
  // Time between the first and last column: 400 columns at 2 samples each and a period of 0.01 s
  // span 7.98 s. Zero is the start of the tone, not of the recording.
  const double span = (w - 1) * double(std::max(1, m_ctx.samplesPerPixel)) * samplePeriod();
  m_timeScale.init(0, w - 1, 0.0, span > 0.0 ? span : 1.0);
}

void CTonInfoWaveGroup::onScroll(int action) {
  int pos = m_scrollPos;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: pos += 1; break;
    case QAbstractSlider::SliderSingleStepSub: pos -= 1; break;
    // One column less than the visible width, so neighbouring pages overlap.
    case QAbstractSlider::SliderPageStepAdd: pos += std::max(1, m_axisWidth - 1); break;
    case QAbstractSlider::SliderPageStepSub: pos -= std::max(1, m_axisWidth - 1); break;
    case QAbstractSlider::SliderToMinimum: pos = 0; break;
    case QAbstractSlider::SliderToMaximum: pos = m_scrollLimit; break;
    case QAbstractSlider::SliderMove: pos = m_scroll->sliderPosition(); break;
    default: return;
  }
  pos = std::clamp(pos, 0, m_scrollLimit);
  m_scroll->setSliderPosition(pos);
  if (pos != m_scrollPos) {
    m_scrollPos = pos;
    repaint();
  }
}

// Mode 1 sets the first button of the pair to state 1, mode 2 the second, so at most one is on.
// Without a single wave line both get state 2.
void CTonInfoWaveGroup::updateFreehandButtons(int diagram) {
  if (diagram != 1 && diagram != 2) return;
  const int first = diagram == 1 ? 30 : 38;
  const int mode = m_ctx.freehandModes ? (*m_ctx.freehandModes)[size_t(diagram)] : 0;
  for (int i = 0; i < 2; ++i) {
    int state = 2;
    if (m_ctx.singleWave) state = mode == i + 1 ? 1 : 0;
    m_pool.setButtonState(first + i, state);
  }
}

void CTonInfoWaveGroup::runPoolOperation(int op) {
  if (isFreehandOp(op)) {
    const int d = op < 38 ? 1 : 2;
    if (m_ctx.freehandModes) {
      int& mode = (*m_ctx.freehandModes)[size_t(d)];
      const int wanted = (op == 30 || op == 38) ? 1 : 2;
      // Choosing the active mode again switches it off; choosing the other one replaces it. Op 31
      // in mode 1 gives 2, and once more gives 0.
      mode = mode == wanted ? 0 : wanted;
    }
    updateFreehandButtons(d);
    repaint();
    return;
  }
  if (op >= 23 && op <= 39 && m_ctx.view) handleToneWaveOp(m_ctx.view->model(), op);
}

// ---- Helpers ------------------------------------------------------------------

int CTonInfoWaveGroup::xToSample(int x) const {
  // With the axis at 55, no scrolling, 4 samples per pixel and a tone starting at 100, x = 70
  // gives 100 and x = 72 gives 108. The result can lie outside the tone or the spectrum, so
  // callers check or clamp it.
  return (m_scrollPos - m_axisLeft - 15 + x) * std::max(1, m_ctx.samplesPerPixel) + m_area[0];
}

int CTonInfoWaveGroup::sampleToX(int sample) const {
  const int spp = std::max(1, m_ctx.samplesPerPixel);
  // Samples that share a column give the same x: in the example above 108 to 111 all give 72.
  return floorToMultiple(sample - m_area[0], spp) / spp + m_axisLeft - m_scrollPos + 15;
}

int CTonInfoWaveGroup::pixelCountForSamples(int n) const {
  const int spp = std::max(1, m_ctx.samplesPerPixel);
  // Rounds up, so 9 samples at 4 per pixel take 3 columns.
  return n <= 0 ? 0 : (n + spp - 1) / spp;
}

int CTonInfoWaveGroup::samplesOfSpectrum() const {
  const CToneTable* t = table();
  // Without a table the count of 0 makes the callers' range tests reject every sample.
  return t ? t->getNumSamples() : 0;
}

double CTonInfoWaveGroup::samplePeriod() const {
  if (!m_ctx.doc || !m_ctx.doc->m_pSpectrum[0]) return 0.01;
  const double p = m_ctx.doc->m_pSpectrum[0]->getSamplePeriod();
  return p > 0.0 ? p : 0.01;
}

double CTonInfoWaveGroup::ampPixels() const {
  const double a = m_ctx.config ? m_ctx.config->m_dAmplPixels : 1000.0;
  // The value is a divisor in layoutSections(), so zero and negative settings fall back to 1000.
  return a > 0.0 ? a : 1000.0;
}

QRect CTonInfoWaveGroup::diagramRect(int diagram) const {
  if (diagram < 0 || diagram > 2) return {};
  return m_diag[size_t(diagram)];
}

int CTonInfoWaveGroup::hitDiagram(int x, int y) const {
  for (int d = 0; d < 3; ++d)
    if (m_shown[size_t(d)] && m_diag[size_t(d)].contains(x, y)) return d;
  return -1;
}

void CTonInfoWaveGroup::setStatus(const QString& text) const { setPaneStatusText(text); }

void CTonInfoWaveGroup::repaint() {
  if (m_panel) m_panel->update();
}

// Not m_top but 35 pixels below it: 20 to the first label plus the label's height.
int CTonInfoWaveGroup::top() const { return m_labelTop[0] + kLabelHeight; }

void CTonInfoWaveGroup::stopBackgroundWork() { m_eigCache.abortCalc(); }

bool CTonInfoWaveGroup::interactionActive() const {
  // A pressed pool button is not counted; the mouse handlers ask the pool itself.
  return m_sepDrag >= 0 || m_rangeDrag || m_intensityDrag >= 0 || m_freehand >= 0;
}

std::optional<QCursor> CTonInfoWaveGroup::cursor() const { return m_cursor; }

void CTonInfoWaveGroup::endInteractions() {
  cancelMode();
  m_hoverSep = -1;
  m_cursor.reset();
}

void CTonInfoWaveGroup::timeCursorsMoved() { repaint(); }
