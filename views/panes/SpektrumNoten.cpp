/*
 * Draws the voices' staves with notes, the tone colours behind them and a chord bar on top,
 * aligned in time with the spectrum view, and turns mouse actions into calls on that view.
 * calcLayout places the staves; OnDrawBuffer then paints staves, header buttons and inverted
 * overlays in that order. Samples and pixels are converted by xToSample and sampleToX, which rest
 * on the view's scroll position and the offset between the two viewports. Drawing the notes
 * records their heads for the hover frame, and the tone colours keep a pixel cache that a layout
 * or highlight change must invalidate. The chord bar's hover state in m_sel selects what the popup
 * menu and chord commands act on.
 */
#include "views/panes/SpektrumNoten.h"

#include "analysis/ScoreContent.h"
#include "analysis/ui/ChordEditDlg.h"
#include "analysis/ui/ChordSymbolDraw.h"
#include "analysis/ui/MusicFont.h"
#include "app/FrameToolbars.h"
#include "app/Rahmen.h"
#include "audio/MidiOutDevice.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "framework/OutOfMemory.h"
#include "framework/ui/GdiPlus.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"
#include "framework/ui/PopupMenu.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumPane.h"
#include "records/PaneMetrics.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/draw/ToneView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <set>

namespace {

constexpr int kNotenBar = CStaffPaneLayout::kBarHeight;
constexpr int kHand = 32649;

QString utf8(const std::string& s) { return QString::fromStdString(s); }

// The notes go into the buffer through the painter.
class PainterCanvas : public CStaffCanvas {
 public:
  // The device is held by reference and must outlive the canvas; the font is copied.
  PainterCanvas(CDC& dc, const QFont& font) : m_dc(dc), m_font(font), m_metrics(font) {}
  void glyph(int x, int y, unsigned char c, COLORREF colour, bool centred) override {
    const QString text(QChar(static_cast<ushort>(c)));
    // Centring moves the glyph left by half its advance, rounded down: an advance of 13 moves it
    // by 6.
    if (centred) x -= m_metrics.horizontalAdvance(text) / 2;
    fillMusicGlyphs(m_dc, QPointF(x, y), m_font, text, toQColor(colour));
  }
  void line(int x1, int y1, int x2, int y2, COLORREF colour) override {
    m_dc.setPen(QPen(toQColor(colour), 1));
    drawLine(&m_dc, x1, y1, x2, y2);
  }
  void bezier(const std::array<CStaffPoint, 4>& p, COLORREF colour) override {
    QPainterPath path(QPointF(p[0].x, p[0].y));
    path.cubicTo(p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
    m_dc.setPen(QPen(toQColor(colour), 1));
    // Without this a brush left from earlier drawing would fill the curve's inside.
    m_dc.setBrush(Qt::NoBrush);
    m_dc.drawPath(path);
  }

 private:
  CDC& m_dc;
  QFont m_font;
  QFontMetrics m_metrics;
};

// Overlays invert the buffer's pixels against their pen (NOT-XOR), so a
// second drawing takes them away again.
class NotXor {
 public:
  explicit NotXor(QImage& image) : m_image(image) {}
  void pixel(int x, int y, COLORREF pen) {
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height()) return;
    // An empty clip rectangle means no clipping, so setClip(CRect()) lifts it.
    if (!m_clip.isEmpty() && !m_clip.contains(x, y)) return;
    auto* row = reinterpret_cast<uint32_t*>(m_image.scanLine(y));
    // A COLORREF has red in its low byte and the image has it in the third, so the channels are
    // reordered before combining.
    const uint32_t p = (static_cast<uint32_t>(GetRValue(pen)) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
    // On a white pixel the result is the pen's own colour, on a black one its complement: a blue
    // pen 0000FF gives 0000FF on FFFFFF and FFFF00 on 000000. The top byte is left as it was.
    row[x] = (row[x] & 0xFF000000u) | (~(p ^ row[x]) & 0x00FFFFFFu);
  }
  // x, from y1 to y2 (excluded).
  void vline(int x, int y1, int y2, COLORREF pen) {
    for (int y = y1; y < y2; ++y) pixel(x, y, pen);
  }
  void hline(int x1, int x2, int y, COLORREF pen) {
    for (int x = x1; x < x2; ++x) pixel(x, y, pen);
  }
  // Outline with the pen, inside with the brush (none: untouched).
  void rect(int l, int t, int r, int b, COLORREF pen, std::optional<COLORREF> brush) {
    if (r - l < 1 || b - t < 1) return;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) {
        const bool edge = x == l || x == r - 1 || y == t || y == b - 1;
        if (edge) pixel(x, y, pen);
        else if (brush) pixel(x, y, *brush);
      }
  }
  void setClip(const CRect& r) { m_clip = r; }

 private:
  QImage& m_image;
  CRect m_clip;
};

// One device is shared by the panes of the process, created at the first call and given its name
// once.
CMidiOutDevice& chordMidiDevice() {
  static CMidiOutDevice device;
  static bool named = false;
  if (!named) {
    device.setDeviceName(CMidiOutDevice::mapperName);
    named = true;
  }
  return device;
}

void installChordBarDefaults() {
  CChordBarHooks& h = chordBarHooks();
  // A hook that is already set stays. Qt stacks override cursors, so a call with true needs a
  // matching call with false.
  if (!h.waitCursor)
    h.waitCursor = [](bool on) {
      if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
      else QApplication::restoreOverrideCursor();
    };
}

}  // namespace

// Callers get the live list, not a copy: chordCommand reads it first and writes its result back
// after certain commands.
std::vector<CChordClipEntry>& chordClipboard() {
  // Without a main frame (a window on its own) the windows share this one.
  static std::vector<CChordClipEntry> own;
  CRahmen* frame = mainFrame();
  return frame ? frame->clipboards.chords : own;
}

// The table through which this pane's mouse handling drives the view. It is filled once, and as it
// is returned by reference, entries replaced in it hold for later calls from any staff pane. The
// integer flags become bools here, with nonzero as true.
CStaffPaneViewCalls& staffPaneViewCalls() {
  static CStaffPaneViewCalls calls = [] {
    CStaffPaneViewCalls c;
    c.setMarkLine = [](CSpektrumAnsicht& v, int sample, int noDraw) {
      v.playback().setMarkLine(sample, noDraw != 0);
    };
    c.toggleMarkLineFixed = [](CSpektrumAnsicht& v) { v.toggleMarkLineFixed(); };
    c.setPlayCursor = [](CSpektrumAnsicht& v, int sample, int restart, int noDraw, int scrollIntoView) {
      v.playback().setPlayCursor(sample, restart != 0, noDraw != 0, scrollIntoView != 0);
    };
    c.setPlayMode = [](CSpektrumAnsicht& v, int mode, int kind) { v.setPlayMode(mode, kind); };
    c.updateRangeMark = [](CSpektrumAnsicht& v, int sample, bool extend, bool snap, bool fromPane) {
      v.updateRangeMark(sample, extend, snap, fromPane);
    };
    c.configureVoice = [](CSpektrumAnsicht& v, int voice, int mode) { v.configureVoice(voice, mode); };
    return c;
  }();
  return calls;
}

// The pane starts at the height of two staves. The two buttons are children of the viewport and
// have a provisional 20 by 20 geometry until layoutButtons places them.
CSpektrumNoten::CSpektrumNoten(QWidget* parent)
    : CScrollBufferView(parent), m_nPaneSize(getHeightForStaves(2)), m_nHiddenSize(getHeightForStaves(2)) {
  setFocusPolicy(Qt::NoFocus);
  setProperty("helpContext", helpContext());  // Shift+F1
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setViewportMode(false);
  setOwnScrolling(true, false);
  setDibBuffer(true);
  setBackColor(0xFFFFFF);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  registerMusicFont();
  installChordBarDefaults();
  QFont buttonFont;
  CFont f;
  createFont(&f, "MS Sans Serif", 8, 400, false, false, 0);
  buttonFont = f.font();
  m_voicesButton = new QPushButton(QStringLiteral("Stimmen..."), viewport());
  m_voicesButton->setObjectName(QStringLiteral("ctl1000"));
  m_noteButton = new QPushButton(QStringLiteral("Notendarstellung..."), viewport());
  m_noteButton->setObjectName(QStringLiteral("ctl1001"));
  for (QPushButton* b : {m_voicesButton, m_noteButton}) {
    b->setFont(buttonFont);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(0, 0, 20, 20);
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(211, 230, 245); }"));
  }
  // Button clicks go to the view as commands. A command is dropped when the view handles its
  // update query and reports it disabled; if the query is not handled, the command is still sent.
  auto route = [this](int id) {
    CSpektrumAnsicht* v = view();
    if (!v) return;
    CCmdUI ui;
    if (v->onUpdateCommand(id, ui) && !ui.enabled) return;
    runCommandGuarded([&] { v->onCommand(id); });
  };
  connect(m_voicesButton, &QPushButton::clicked, this, [route] { route(40064); });
  connect(m_noteButton, &QPushButton::clicked, this, [route] { route(40065); });
}

CSpektrumNoten::~CSpektrumNoten() = default;

int CSpektrumNoten::getHeightForStaves(int n) { return CSpektrumNotenBase::getHeightForStaves(n); }

CSpektrumAnsicht* CSpektrumNoten::view() const { return getSpektrumAnsicht(this); }

CSpektrumDok* CSpektrumNoten::doc() const {
  CSpektrumAnsicht* v = view();
  return v ? v->GetDocument() : nullptr;
}

int CSpektrumNoten::bufferWidth() const { return viewport()->width(); }
int CSpektrumNoten::bufferHeight() const { return viewport()->height(); }

// The distance from this viewport's left edge to the view's, measured in global coordinates
// because the two are different widgets. It is also the header's width: the time area starts at
// this x.
int CSpektrumNoten::getViewOffset() const {
  CSpektrumAnsicht* v = view();
  if (!v) return 0;
  return v->viewport()->mapToGlobal(QPoint(0, 0)).x() - viewport()->mapToGlobal(QPoint(0, 0)).x();
}

// With an offset of 100, a view scroll of 50 and 4 samples per pixel, x = 120 gives (20 + 50) * 4
// = 280. The result can be negative or past the end, so callers check it against the number of
// samples. Without a view it is -1.
int CSpektrumNoten::xToSample(int x) const {
  CSpektrumAnsicht* v = view();
  if (!v) return -1;
  return (x - getViewOffset() + v->getScrollPosition().x()) * std::max(1, v->model().m_samplesPerPixel);
}

// The inverse of xToSample up to rounding: with an offset of 100, a scroll of 50 and 4 samples per
// pixel, samples 280 to 283 share x = 120. The lower limit of 1 prevents a division by zero.
int CSpektrumNoten::sampleToX(int sample) const {
  CSpektrumAnsicht* v = view();
  if (!v) return 0;
  return sample / std::max(1, v->model().m_samplesPerPixel) - v->getScrollPosition().x() + getViewOffset();
}

// Places the staves for the current offset and voice flags and sets the scroll range. Without a
// view or document the layout is emptied and m_layoutDone is left alone, so a pane that had none
// yet tries again at its next drawing.
void CSpektrumNoten::calcLayout() {
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  if (!v || !d) {
    m_layout = CStaffPaneLayout();
    return;
  }
  const CQtTextMeasurer measurer(viewport());
  calcStaffPaneLayout(m_layout, *d, v->model().m_voiceViewFlags, getViewOffset(), measurer);
  m_layoutDone = true;
  // The cached tone colours sit at the rows of the old layout.
  m_cache.valid = false;
  // A width of 0 leaves sideways scrolling to the view; without staves there is nothing to scroll
  // vertically either.
  setScrollSizes(MM_TEXT, m_layout.count() ? QSize(0, m_layout.neededHeight()) : QSize(0, 0));
  viewport()->update();
}

void CSpektrumNoten::layoutButtons() {
  // The width a button's text takes with the button's frame and margins.
  auto need = [](const QPushButton* b) {
    const QStyle* st = b->style();
    return b->fontMetrics().horizontalAdvance(b->text()) + st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
           2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
  };
  CRect a, b;
  // The rectangles depend on the header width and the texts' needs. An empty one means the button
  // has no room and is hidden.
  staffPaneButtonRects(getViewOffset(), a, b, need(m_voicesButton), need(m_noteButton));
  for (auto [button, r] : {std::pair{m_voicesButton, a}, std::pair{m_noteButton, b}}) {
    button->setVisible(!r.isEmpty());
    if (!r.isEmpty()) button->setGeometry(toQRect(r));
  }
}

void CSpektrumNoten::setHighlightedVoices(const std::vector<int>& voices) {
  if (voices == m_highlighted) return;
  m_highlighted = voices;
  // The highlight lies beneath the tone colours and is blended into the cached pixels, so these
  // cannot be kept.
  m_cache.valid = false;
  viewport()->update();
}

// Centres the staff in the area below the chord bar. If the bar is 22 high and the pane 222, that
// centre is at 22 + 100 = 122, so a staff at 322 scrolls to 200. A voice without a staff is
// ignored.
void CSpektrumNoten::scrollToVoice(int voice) {
  const int staff = m_layout.staffOfVoice(voice);
  if (staff < 0) return;
  const int h = bufferHeight();
  const int target = m_layout.staffY[static_cast<size_t>(staff)] - (h - kNotenBar) / 2 - kNotenBar;
  scrollToPosition(getVertScrollLimit() > 0 ? QPoint(0, target) : QPoint(0, 0));
}

void CSpektrumNoten::OnUpdate() {
  // The selection holds an index into the chord list, which may point elsewhere once the document
  // has changed.
  m_sel = CChordBarSel();
  m_cache.valid = false;
  if (m_layoutDone) calcLayout();
  viewport()->update();
}

int CSpektrumNoten::getChordSelectionKind() const {
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  return v && d ? chordSelectionKind(*d, v->model(), m_sel) : -1;
}

// Runs a chord command on the hovered chord or insert position. The clipboard is handed over as a
// converted copy, and missing hooks are supplied for the duration of the call.
void CSpektrumNoten::chordCommand(int id) {
  m_popupOpen = false;
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  if (!v || !d) return;
  std::vector<CChordClipEntry>& clipboard = chordClipboard();
  std::vector<CChordClip> clips;
  for (const CChordClipEntry& e : clipboard) clips.push_back({e.offset, e.chord});
  // The dialogs of edit and new chord keep the hover state while open.
  const CChordBarSel sel = m_sel;
  CChordBarHooks& hooks = chordBarHooks();
  // The lambdas set below capture locals of this method by reference, so the saved hooks have to
  // be back in place before it returns.
  const auto savedEdit = hooks.editChord;
  const auto savedPlay = hooks.playChord;
  const CNoteViewConf& nv = d->m_noteViewConf;
  const bool english = nv.chordNaming == 1;
  // With chordSpelling set, the key signature is left out of the naming by passing 0 fifths.
  const int fifths = nv.chordSpelling ? 0 : d->m_notationConfig.key.fifths;
  // The deviation of the standard pitch from 440 Hz in semitones: 442 Hz gives about 0.079.
  const double semitones = 12.0 * std::log2(d->m_dStdPitch / 440.0);
  if (!hooks.editChord)
    hooks.editChord = [&](CChordSymbol& symbol, const std::string& title, int helpId) {
      // Marks the pane as busy so that the pointer leaving it for the dialog does not clear m_sel.
      m_popupOpen = true;
      CMidiOutDevice& device = hooks.midiDevice ? *hooks.midiDevice() : chordMidiDevice();
      if (device.isOpen()) device.sendFineTuning(0, semitones);
      const bool ok = editChordSymbol(english, fifths, symbol, kHeaderColour, RGB(32, 64, 192),
                                      nv.showBassTone ? RGB(0, 0, 0) : RGB(128, 128, 128), CLR_NONE, &device, 0, 0,
                                      100, utf8(title),
                                      QStringLiteral("Weitere Akkord-Einstellungen unter 'Spektrum / Notendarstellung'."),
                                      helpId, this);
      return ok;
    };
  if (!hooks.playChord)
    hooks.playChord = [&](const CChordSymbol& symbol) {
      CMidiOutDevice& device = hooks.midiDevice ? *hooks.midiDevice() : chordMidiDevice();
      if (device.isOpen()) device.sendFineTuning(0, semitones);
      symbol.play(&device, 0, 0, 100, hooks.playWait);
    };
  // Works on the copied selection, which stays the same even if m_sel is reset while a dialog is
  // open.
  const bool changed = runChordCommand(id, *d, v->model(), clips, sel);
  hooks.editChord = savedEdit;
  hooks.playChord = savedPlay;
  // For these two commands the clip list is copied back; other commands leave the clipboard as it
  // was.
  if (id == 40192 || id == 40194) {
    clipboard.clear();
    for (const CChordClip& c : clips) clipboard.push_back({c.offset, c.chord});
  }
  m_popupOpen = false;
  if (changed) {
    v->invalidateView(true);
    // Drops the selection and lays out again, since the chord list is no longer the one m_sel
    // refers to.
    OnUpdate();
  }
}

// ---- Drawing ----

void CSpektrumNoten::OnDrawBuffer(CDC* dcp, int, int scrollY) {
  CDC& dc = *dcp;
  // Both lists are filled in step while the notes are drawn, one entry per head at the same index.
  // Clearing them before the early return keeps the hover frame from using old positions.
  m_headPoints.clear();
  m_headTones.clear();
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  const int vo = getViewOffset();
  if (!v || !d) return;
  if (!m_layoutDone) calcLayout();
  if (vo != m_layoutOffset) {
    // The panes left of the view changed their widths: the headers and
    // buttons follow once this drawing is done.
    m_layoutOffset = vo;
    // Moving child widgets and changing scroll sizes is put off until control returns to the event
    // loop. Storing the offset first prevents another drawing from queueing the same work again,
    // and with this as context the call is dropped if the pane is destroyed.
    QTimer::singleShot(0, this, [this] {
      layoutButtons();
      calcLayout();
    });
  }
  m_drawnViewScrollX = v->getScrollPosition().x();
  drawStaves(dc, scrollY);
  // Button bar over the header's top.
  const int barW = std::max(vo - 2, 0);
  dc.setClipping(false);
  dc.setPen(toQColor(kPaneColour));
  dc.setBrush(toQColor(kPaneColour));
  drawRectangle(&dc, CRect(0, 0, barW, kNotenBar));
  // The command symbol sits in the 17 pixels left of the button, so it is drawn just when the
  // button is shown.
  if (m_voicesButton->isVisible()) dc.drawImage(m_voicesButton->x() - 17, 3, makeCommandSymbol(40064));
  if (m_noteButton->isVisible()) dc.drawImage(m_noteButton->x() - 17, 3, makeCommandSymbol(40065));
  dc.setPen(palettePen(13));
  drawLine(&dc, 0, 21, barW, 21);
  drawOverlays(dc);
}

// Needs a view and a document, which OnDrawBuffer has checked. The layers are header background,
// highlights, staff lines, header signs, tone colours, bar lines, notes, chord bar and preview
// labels. Staff positions are unscrolled in the layout, so scrollY is subtracted at each use.
void CSpektrumNoten::drawStaves(CDC& dc, int scrollY) {
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  const CSpectrumViewModel& m = v->model();
  const int W = bufferWidth(), H = bufferHeight();
  const int vo = getViewOffset();
  const int L = m_layout.lineDist;
  const CTimeSignature& ts = d->m_notationConfig.timeSignature;
  // The numerator is the step of the bar line loop; a value of 0 would keep that loop from ending.
  const int num = std::max(1, static_cast<int>(ts.numerator));
  const CBeatList& beats = d->m_beatList;
  const bool hasBeats = beats.getNumBeats() > 0;
  // This empty range makes the beat loops do nothing when no beats are set.
  int firstBeat = 0, lastBeat = -1;
  if (hasBeats) m.getBeatRangeAround(xToSample(vo), xToSample(std::max(W, vo)), firstBeat, lastBeat);
  // Header background and separator.
  dc.setPen(Qt::NoPen);
  dc.setBrush(toQColor(kHeaderColour));
  dc.drawRect(0, 0, std::max(vo, 0), H);
  auto separator = [&] {
    dc.setPen(palettePen(13));
    drawLine(&dc, vo - 2, 0, vo - 2, H);
    drawLine(&dc, vo - 1, 0, vo - 1, H);
  };
  separator();
  const int n = m_layout.count();
  if (n == 0) {
    CFont font;
    createFont(&font, "Arial", 16, 400, false, false, 0);
    dc.setFont(font.font());
    dc.setTextColor(toQColor(paletteColors[6]));
    dc.setBackgroundMode(Qt::TransparentMode);
    drawTextBlockCentered(&dc, 10, 0, W - 10, H, true,
                          QStringLiteral("Momentan ist keine einzige Stimme zur Ansicht ausgewählt. Änderung über "
                                         "Dialog 'Stimmen'!"));
  } else {
    // Indexed by staff, in parallel with m_layout.voices.
    std::vector<COLORREF> colours;
    for (int voice : m_layout.voices) colours.push_back(staffColourOf(*d, voice));
    // Highlighted staves.
    dc.setPen(QColor(208, 208, 240));
    dc.setBrush(QColor(208, 208, 240));
    for (int voice : m_highlighted) {
      const int s = m_layout.staffOfVoice(voice);
      if (s < 0) continue;
      // The band reaches half the staff distance beyond the outer lines. With L = 8 and a distance
      // of 6, hh is 24 and the band runs from y - 40 to y + 40.
      const int y = m_layout.staffY[static_cast<size_t>(s)] - scrollY, hh = (m_layout.staffDist * L) / 2;
      drawRectangle(&dc, CRect(0, y - 2 * L - hh, W, y + 2 * L + hh));
    }
    for (int s = 0; s < n; ++s) {
      const int y = m_layout.staffY[static_cast<size_t>(s)] - scrollY;
      dc.setPen(QPen(toQColor(colours[static_cast<size_t>(s)]), 1));
      for (int j = -2; j <= 2; ++j) drawLine(&dc, std::min(m_layout.headerX, vo), y + j * L, W, y + j * L);
    }
    // Drawn a second time because the highlight bands and staff lines run across it.
    separator();
    // Headers.
    dc.save();
    // Keeps long names and signs from running into the separator and the time area.
    dc.setClipRect(QRect(0, 0, std::max(vo - 2, 0), H));
    CFont nameFont, music, timeFont;
    createFont(&nameFont, "Arial", 2 * L, 700, false, false, 0);
    createFont(&timeFont, "Times New Roman", -roundToInt(2.4 * L), 700, false, false, 0);
    createMusicFont(&music, L);
    for (int s = 0; s < n; ++s) {
      const int voice = m_layout.voices[static_cast<size_t>(s)];
      const int y = m_layout.staffY[static_cast<size_t>(s)] - scrollY;
      CRect r = m_layout.nameRects[static_cast<size_t>(s)];
      r.top -= scrollY;
      r.bottom -= scrollY;
      dc.setFont(nameFont.font());
      dc.setTextColor(toQColor(static_cast<COLORREF>(d->m_voices[static_cast<size_t>(voice)].colour)));
      drawTextCentered(&dc, r, utf8(m_layout.labels[static_cast<size_t>(s)]));
      const COLORREF colour = colours[static_cast<size_t>(s)];
      PainterCanvas canvas(dc, music.font());
      const CMusicClef& clef = d->m_voices[static_cast<size_t>(voice)].notation.clef;
      char clefChar = 0, octChar = 0;
      int clefPos = 0, octPos = 0;
      clef.getDrawInfo(clefChar, clefPos, octChar, octPos);
      const CStaffHeaderPlace hp = placeStaffHeader(*d, voice, m_layout.headerX, L);
      // Positions count half line distances upwards from the middle line: with L = 8, position 2
      // is 8 pixels above y and -2 is 8 below.
      canvas.glyph(hp.clefX, y - (L / 2) * clefPos, static_cast<unsigned char>(clefChar), colour, true);
      if (octChar) canvas.glyph(hp.clefX, y - (L / 2) * octPos, static_cast<unsigned char>(octChar), colour, true);
      for (size_t j = 0; j < hp.accidentalX.size(); ++j)
        canvas.glyph(hp.accidentalX[j], y - (L / 2) * hp.accidentalPos[j], static_cast<unsigned char>(hp.accidental),
                     colour, true);
      // The music font has no digits: each figure is centred on its line
      // as the font's own glyphs are, filling half the staff.
      dc.setFont(timeFont.font());
      dc.setTextColor(toQColor(colour));
      dc.setBackgroundMode(Qt::TransparentMode);
      drawTextCenteredAt(&dc, hp.timeX, y - L, QString::number(ts.numerator));
      drawTextCenteredAt(&dc, hp.timeX, y + L, QString::number(ts.denominator));
    }
    // System lines.
    int first = 0;
    // Voice 0, if it is the first staff, gets a system line of its own. The remaining staves share
    // one, black when it spans several and in the staff's colour when there is just one.
    if (m_layout.voices[0] == 0) {
      const int y0 = m_layout.staffY[0] - scrollY;
      dc.setPen(QPen(toQColor(colours[0]), 1));
      drawLine(&dc, m_layout.headerX, y0 - 2 * L, m_layout.headerX, y0 + 2 * L + 1);
      first = 1;
    }
    if (first < n) {
      const int ya = m_layout.staffY[static_cast<size_t>(first)] - scrollY;
      const int yb = m_layout.staffY[static_cast<size_t>(n - 1)] - scrollY;
      dc.setPen(QPen(toQColor(first == n - 1 ? colours[static_cast<size_t>(first)] : 0), 1));
      drawLine(&dc, m_layout.headerX, ya - 2 * L, m_layout.headerX, yb + 2 * L + 1);
    }
    dc.restore();
    // The view column.
    dc.save();
    // From here drawing is limited to the time area, so notes and bar lines near its left edge do
    // not spill into the header.
    dc.setClipRect(QRect(vo, 0, std::max(W, vo) - vo, H));
    // Comes before bar lines and notes: these stay on top, and the cache copied from the buffer in
    // this call contains neither.
    drawToneColours(dc, scrollY, vo, v->getScrollPosition().x());
    if (!hasBeats) {
      CFont font;
      createFont(&font, "Arial", 16, 400, false, false, 0);
      dc.setFont(font.font());
      dc.setTextColor(toQColor(paletteColors[6]));
      dc.setBackgroundMode(Qt::OpaqueMode);
      dc.setBackground(Qt::white);
      drawTextBlockCentered(&dc, vo + 10, 0, W - 10, H, true,
                            QStringLiteral("Noten erscheinen hier erst, wenn im Hauptfenster mindestens 2 feste "
                                           "Taktstriche gesetzt sind, die den Takt vorgeben!"));
      dc.setBackgroundMode(Qt::TransparentMode);
    } else {
      // Marked tones as their notes. While a recognition enters tones there
      // is no table to read, and the staves below show no notes until then.
      std::set<const CToneNote*> marked;
      const CToneTable* table = d->toneTable();
      if (table)
        for (const CToneRange& r : m.m_markedTones)
          if (r[0] >= 0 && r[0] < table->getNumSamples() && r[1] >= 0 && r[1] < table->getSample(r[0]).getNumTones())
            if (const CToneNote* note = table->getCell(r[0], r[1]).note) marked.insert(note);
      const auto isMarked = [&](const CToneNote* note) { return marked.count(note) > 0; };
      // The 0.01 stands in while there is no spectrum to supply the period.
      const double period = d->m_pSpectrum[0] ? d->m_pSpectrum[0]->getSamplePeriod() : 0.01;
      const bool preview = m.m_cognPreviewItem >= 0;
      for (int s = 0; s < n; ++s) {
        const int voice = m_layout.voices[static_cast<size_t>(s)];
        const int y = m_layout.staffY[static_cast<size_t>(s)] - scrollY;
        const bool connected = isStaffConnected(m_layout, *d, s);
        const bool above = s > 0 && isStaffConnected(m_layout, *d, s - 1);
        const COLORREF colour = colours[static_cast<size_t>(s)];
        dc.setPen(QPen(toQColor(connected || above ? 0 : colour), 1));
        // In a connected staff the bar line runs on to the bottom line of the next one. This reads
        // staff s + 1, so isStaffConnected must be false for the last staff.
        const int yEnd = (connected ? m_layout.staffY[static_cast<size_t>(s + 1)] - scrollY + 2 * L : y + 2 * L) + 1;
        // Steps by whole bars from firstBeat, so the lines fall on bar starts if firstBeat is one.
        // In 4/4 with firstBeat = 8 they stand at beats 8, 12, 16.
        for (int b = firstBeat; b <= lastBeat; b += num) {
          const int x = sampleToX(beats.beats[static_cast<size_t>(b)].sample);
          drawLine(&dc, x, y - 2 * L, x, yEnd);
        }
        // Notes need at least two beats in the range to fit between; the bar lines above are drawn
        // regardless.
        if (!table || lastBeat <= firstBeat) continue;
        const CSpektrumVoice& sv = d->m_voices[static_cast<size_t>(voice)];
        std::vector<CMusicChord> content;
        int previewIndex = -1;
        if (preview) {
          const auto& pv = m.m_cognPreview.voices;
          const auto it = std::find(pv.begin(), pv.end(), voice);
          // The notes list is checked as well as the voices. A voice without preview notes falls
          // back to the document's own content.
          if (it != pv.end() && static_cast<size_t>(it - pv.begin()) < m.m_cognPreview.notes.size())
            previewIndex = static_cast<int>(it - pv.begin());
        }
        if (previewIndex >= 0)
          buildPreviewContent(beats, firstBeat, lastBeat, m.m_cognPreview.notes[static_cast<size_t>(previewIndex)],
                              period, d->m_notationConfig, sv.notation, content);
        else
          buildVoiceContent(beats, firstBeat, lastBeat, &d->m_chordList, table, period, voice, d->m_notationConfig,
                            sv.notation, content);
        CMusicKey key;
        // Transposes the chords in place and yields the matching key, so it has to come before the
        // placing and drawing.
        transposeMusicChords(d->m_notationConfig.key, sv.notation.transposition, key, &content);
        CStaffChordPlaces places;
        placeStaffChords(content, beats, firstBeat, ts, d->m_notationConfig.barNoteDistance,
                         [this](int sample) { return sampleToX(sample); }, places);
        const bool clip = s == 0 && m_layout.standardClip && n > 1;
        if (clip) {
          dc.save();
          // The first staff's notes are cut off halfway to the second staff. The clip is
          // intersected with the time area, and the save and restore pair limits it to this staff.
          const int yc = (m_layout.staffY[0] + m_layout.staffY[1]) / 2 - scrollY;
          dc.setClipRect(QRect(vo, 0, std::max(W, vo) - vo, std::max(yc, 0)), Qt::IntersectClip);
        }
        CFont music;
        createMusicFont(&music, L);
        PainterCanvas canvas(dc, music.font());
        CStaffNoteStyle style;
        style.y0 = y;
        style.lineDist = L;
        style.clef = sv.notation.clef;
        style.key = key;
        style.colour = colour;
        style.highlight = kHighlight;
        dc.setRenderHint(QPainter::Antialiasing, true);
        // Also appends to the head lists, which drawOverlays searches afterwards.
        drawStaffNotes(canvas, style, content, places, isMarked, m_headPoints, m_headTones);
        dc.setRenderHint(QPainter::Antialiasing, false);
        if (clip) dc.restore();
      }
    }
    dc.restore();
  }
  dc.save();
  dc.setClipRect(QRect(vo, 0, std::max(W, vo) - vo, H));
  // Drawn after the notes, so notes scrolled up into the bar are covered. This also runs when no
  // staff is shown.
  drawChordBar(dc);
  // Preview labels.
  if (m.m_cognPreviewItem >= 0) {
    dc.setRenderHint(QPainter::Antialiasing, true);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(std::max(1, roundToInt(1.5 * L)));
    auto label = [&](int top, int bottom) {
      const QRect r(vo + L, top, 9 * L, bottom - top);
      dc.setPen(QPen(QColor(0, 0, 0, 128), 1));
      dc.setBrush(QColor(200, 200, 200, 128));
      dc.drawRect(r);
      dc.setFont(f);
      dc.setPen(QColor(0, 0, 0, 200));
      dc.drawText(r, Qt::AlignCenter, QStringLiteral("Vorschau"));
    };
    // The chord bar gets its label just when the preview contains chords; the staves get theirs by
    // voice below.
    if (!m.m_cognPreview.chords.empty()) label(2, 18);
    for (int s = 0; s < n; ++s) {
      const int voice = m_layout.voices[static_cast<size_t>(s)];
      const auto& pv = m.m_cognPreview.voices;
      if (std::find(pv.begin(), pv.end(), voice) == pv.end()) continue;
      const int y = m_layout.staffY[static_cast<size_t>(s)] - scrollY;
      label(y - roundToInt(2.5 * L), y + roundToInt(2.5 * L));
    }
    dc.setRenderHint(QPainter::Antialiasing, false);
  }
  dc.restore();
}

// Fills the bar from back to front: background, marked range, beat shading, bar lines, chord
// symbols. Without beats a hint is drawn over it.
void CSpektrumNoten::drawChordBar(CDC& dc) {
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  const CSpectrumViewModel& m = v->model();
  const int W = bufferWidth(), vo = getViewOffset();
  dc.setPen(QColor(220, 220, 220));
  dc.setBrush(QColor(220, 220, 220));
  drawRectangle(&dc, CRect(vo, 0, W, kNotenBar));
  dc.setPen(QColor(128, 128, 128));
  drawLine(&dc, vo, 21, W, 21);
  if (m.hasMarkedRange()) {
    int x1 = sampleToX(m.m_rangeStart), x2 = sampleToX(m.m_rangeEnd);
    if (x2 >= vo && x1 < W) {
      // An end outside the visible area is moved just beyond it, to vo - 1 or W, so the fill
      // reaches the border while the edge line there is clipped away.
      x1 = std::max(x1, vo - 1);
      x2 = std::min(x2, W);
      dc.setPen(QColor(200, 200, 255));
      dc.setBrush(QColor(200, 200, 255));
      drawRectangle(&dc, CRect(x1, 0, x2 + 1, 21));
      dc.setPen(palettePen(14));
      drawLine(&dc, x1, 0, x1, 21);
      drawLine(&dc, x2, 0, x2, 21);
    }
  }
  const CBeatList& beats = d->m_beatList;
  const int num = std::max(1, static_cast<int>(d->m_notationConfig.timeSignature.numerator));
  if (beats.getNumBeats() > 0) {
    int firstBeat = 0, lastBeat = -1;
    m.getBeatRangeAround(xToSample(vo), xToSample(std::max(W, vo)), firstBeat, lastBeat);
    const int alpha = std::clamp(m.m_barLineView[3], 0, 255);
    // Stops before lastBeat because each shading reaches to beat i + 1. It fades from alpha at the
    // beat to nothing at the next one.
    for (int i = firstBeat; i < lastBeat; ++i) {
      const int x1 = sampleToX(beats.beats[static_cast<size_t>(i)].sample);
      const int x2 = sampleToX(beats.beats[static_cast<size_t>(i + 1)].sample);
      // When zoomed out far enough, two beats share a column and there is no width to shade.
      if (x1 == x2) continue;
      QLinearGradient g(QPointF(x1 - 1, 0), QPointF(x2 + 1, 0));
      g.setColorAt(0, QColor(0, 0, 0, alpha));
      g.setColorAt(1, QColor(0, 0, 0, 0));
      dc.fillRect(QRect(x1, 0, x2 - x1, 21), g);
    }
    dc.setPen(QPen(Qt::black, 1));
    for (int b = firstBeat; b <= lastBeat; b += num) {
      const int x = sampleToX(beats.beats[static_cast<size_t>(b)].sample);
      drawLine(&dc, x, 0, x, 21);
    }
  }
  // Chord symbols.
  if (m.m_cognPreviewItem >= 0 && !m.m_cognPreview.chords.empty()) {
    for (const CCognChord& c : m.m_cognPreview.chords) drawChordSymbolInBar(dc, c.first, c.last, c.symbol, 0);
  } else if (beats.getNumBeats() == 0) {
    const auto& symbols = d->m_chordSymbols;
    for (size_t i = 0; i < symbols.size(); ++i) {
      // A free symbol has a start and no end, so it lasts until one sample before the next: with
      // starts at 100 and 500 the first covers 100 to 499. The last one runs to the final sample.
      const int end = i + 1 < symbols.size() ? symbols[i + 1].position - 1 : d->getNumSamples() - 1;
      drawChordSymbolInBar(dc, symbols[i].position, end, symbols[i].symbol, RGB(128, 128, 128));
    }
  } else {
    for (const CChordListEntry& e : d->m_chordList.entries)
      drawChordSymbolInBar(dc, e.firstSample, e.lastSample, e.symbol, 0);
  }
  if (beats.getNumBeats() == 0) {
    CFont font;
    createFont(&font, "Arial", 16, 400, false, false, 0);
    dc.setFont(font.font());
    dc.setTextColor(toQColor(paletteColors[6]));
    drawTextCentered(&dc, vo, 0, W, 21, QStringLiteral("Leiste für Akkordsymbole -> zunächst Taktstriche setzen!"));
  }
}

void CSpektrumNoten::drawChordSymbolInBar(CDC& dc, int start, int end, const CChordSymbol& symbol, COLORREF colour) {
  const CSpektrumDok* d = doc();
  // Five pixels are left free so that the symbol does not touch the line at its start.
  const int x1 = sampleToX(start) + 5, x2 = sampleToX(end);
  if (x2 < getViewOffset() || x1 >= bufferWidth()) return;
  const CNoteViewConf& nv = d->m_noteViewConf;
  // The size is a percentage of the 21 pixel bar: 80 gives 17 pixels, and the two shifts below
  // move it down by (21 - 17) / 2 = 2 to centre it.
  const int h = roundToInt(nv.chordSymbolSize * 0.01 * 21.0);
  CRect r(x1, 0, x2 + 1, h);
  r.top += (21 - h) / 2;
  r.bottom += (21 - h) / 2;
  const int fifths = nv.chordSpelling ? 0 : d->m_notationConfig.key.fifths;
  drawChordSymbol(&dc, symbol, colour, nv.showBassTone ? colour : CLR_NONE, r, nv.chordNaming == 1, fifths);
}

// Collects the settings the cached tone colours were drawn with; a differing value discards them.
// The scroll positions are left out on purpose, since a scrolled picture is reused by moving it.
std::vector<double> CSpektrumNoten::toneColourKey(int viewOffset) const {
  const CSpektrumAnsicht* v = view();
  const CSpektrumDok* d = doc();
  const CSpectrumViewModel& m = v->model();
  std::vector<double> key{static_cast<double>(viewOffset),
                          static_cast<double>(m.m_samplesPerPixel),
                          m.m_visibility[0],
                          static_cast<double>(m.m_toneViewBg[1]),
                          static_cast<double>(m.getSingleChannel()),
                          static_cast<double>(m_layout.layoutHeight),
                          static_cast<double>(bufferWidth()),
                          static_cast<double>(bufferHeight()),
                          static_cast<double>(d->m_chordList.getNumEntries())};
  for (int voice : m_layout.voices) key.push_back(voice);
  // The 1000 keeps highlighted voices apart from shown ones: voices 0 and 1 give 0, 1, while voice
  // 0 with voice 1 highlighted gives 0, 1001.
  for (int h : m_highlighted) key.push_back(1000 + h);
  return key;
}

// Blends the tone carpet into the staves column by column. Pixels still valid from the last
// drawing are copied from m_cache, and the newly exposed ones are computed. The buffer must hold
// just background, highlights and staff lines at this point, because it is copied into the cache
// at the end.
void CSpektrumNoten::drawToneColours(CDC& dc, int scrollY, int vo, int viewScrollX) {
  m_toneColourColumns = 0;
  if (!m_layout.anyCarpet) return;
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  CSpectrumViewModel& m = v->model();
  CDibBitmap* dib = getDibBuffer();
  const CToneCarpet* carpet = d->m_pToneCarpet.get();
  if (!dib || !carpet || !m.initToneRecog()) return;
  const std::array<int, 256> intensity = carpetIntensityTable(100.0, m.m_visibility[0]);
  const int channel = m.getSingleChannel();
  const int W = bufferWidth(), H = bufferHeight();
  if (W - vo < 1) return;
  // Columns past the last sample are left out, so the area may be narrower than the pane.
  const int lastColumn = std::min(W - 1, sampleToX(d->getNumSamples()) - 1);
  const int columns = lastColumn - vo + 1;
  const int lastRow = std::min(m_layout.layoutHeight - scrollY + 21, H - 1);
  const CRect newRect(0, 0, std::max(columns, 0), std::max(lastRow + 1, 0));
  // Pixels drawn earlier for the same settings move with the scrolling.
  const std::vector<double> key = toneColourKey(vo);
  // R is the part of the old picture that is still visible after moving, in coordinates relative
  // to vo.
  CRect R;
  bool reuse = false;
  if (m_cache.valid && m_cache.key == key) {
    // Scrolling the view right by 30 gives dx = -30: a cached pixel at column 100 is now wanted at
    // 70. dy works the same way for the vertical scroll.
    const int dx = m_cache.viewScrollX - viewScrollX, dy = -(scrollY - m_cache.scrollY);
    R = CRect(std::max(m_cache.rect.left + dx, newRect.left), std::max(m_cache.rect.top + dy, newRect.top),
              std::min(m_cache.rect.right + dx, newRect.right), std::min(m_cache.rect.bottom + dy, newRect.bottom));
    reuse = !R.isEmpty();
  }
  const int dx = reuse ? m_cache.viewScrollX - viewScrollX : 0, dy = reuse ? -(scrollY - m_cache.scrollY) : 0;
  QImage& image = dib->image();
  if (image.isNull()) return;
  CPixelImage img;
  dib->getPixelImage(img);
  (void)dc;
  const int fifths = d->m_notationConfig.key.fifths;
  std::array<int, CStaffPaneLayout::kKeys> spelling;
  spelling.fill(1);
  int lastChord = INT_MIN;
  const size_t rows = static_cast<size_t>(std::max(lastRow + 1, 0));
  std::vector<int> rowAlpha(rows);
  std::vector<uint32_t> rowColour(rows);
  const int mode = m.m_toneViewBg[1];
  // True when the kept part has the full height; columns inside it then need no work at all.
  const bool rowsAll = reuse && R.top <= 0 && R.bottom >= lastRow + 1;
  for (int c = 0; c < columns; ++c) {
    const bool inR = reuse && c >= R.left && c < R.right;
    if (inR && rowsAll) continue;
    const int s = xToSample(c + vo);
    if (s < 0 || s >= d->getNumSamples() || !d->isCarpetComputed(s)) continue;
    ++m_toneColourColumns;
    const CChordList& chords = d->m_chordList;
    int chord = -1;
    if (chords.getNumEntries() > 0 && static_cast<size_t>(s) < chords.sampleEntry.size())
      chord = chords.sampleEntry[static_cast<size_t>(s)];
    // The spelling table is rebuilt when the chord changes, not for each column, as neighbouring
    // samples often share a chord.
    if (chord != lastChord) {
      lastChord = chord;
      for (int k = 0; k < CStaffPaneLayout::kKeys; ++k)
        spelling[static_cast<size_t>(k)] =
            chord >= 0 && chord < chords.getNumEntries() && fifths >= -6 && fifths <= 6
                ? std::clamp(chords.entries[static_cast<size_t>(chord)].symbol.getToneRole(fifths, k + 21) + 1, 0, 2)
                : 1;
    }
    std::fill(rowAlpha.begin(), rowAlpha.end(), 0);
    {
      // The lock is taken per column, which lets other threads in between columns. The carpet's
      // size is tested again while it is held.
      std::lock_guard<std::recursive_mutex> lock(d->m_lock);
      if (s >= carpet->getNumSamples()) continue;
      const CToneCarpetSample& sample = carpet->getSample(s);
      for (int j = 0; j < sample.getNumPitches(); ++j) {
        const int f = m.m_toneRecog.getCarpetShPitchInd(s, j, true);
        if (f < 0) continue;
        // The index counts tenths of a semitone, so f / 10 is the key. The limit of 87 keeps an
        // index of 880 or more inside the table.
        const size_t sp = static_cast<size_t>(spelling[static_cast<size_t>(std::min(f / 10, 87))]);
        for (size_t st = 0; st < m_layout.rowTop.size(); ++st) {
          const int top = m_layout.rowTop[st][sp][static_cast<size_t>(f)];
          // This pitch has no rows on that staff; a pitch may have rows on several staves.
          if (top == CStaffPaneLayout::kNone) continue;
          const int end = m_layout.rowEnd[st][sp][static_cast<size_t>(f)];
          const int r0 = top - scrollY, r1 = end - scrollY;
          // Rows that lie completely in the kept part are skipped before the costlier colour
          // lookup.
          if (inR && r0 >= R.top && r1 < R.bottom) continue;
          const uint8_t code = mode == 3 ? sample.getCellCodesR(channel, j) : sample.getCellCodes(channel, j);
          const int a = intensity[code];
          if (a <= 0) continue;
          int red = 0, green = 0, blue = 0;
          m.m_toneRecog.getToneCarpetColor(channel, s, j, mode, &red, &green, &blue);
          for (int row = std::max(r0, 0); row <= std::min(r1, lastRow); ++row)
            if (a > rowAlpha[static_cast<size_t>(row)]) {
              rowAlpha[static_cast<size_t>(row)] = a;
              rowColour[static_cast<size_t>(row)] = static_cast<uint32_t>(red << 16 | green << 8 | blue);
            }
        }
      }
    }
    for (int row = 0; row <= lastRow; ++row) {
      if (rowAlpha[static_cast<size_t>(row)] <= 0) continue;
      // An interval can straddle the border of the kept part, so single rows inside it still have
      // to be left out here.
      if (inR && row >= R.top && row < R.bottom) continue;
      img.setAlpha(rowAlpha[static_cast<size_t>(row)]);
      img.setPixel(c + vo, row, rowColour[static_cast<size_t>(row)]);
    }
  }
  img.setAlpha(255);
  if (reuse) {
    // The kept pixels, copied unblended.
    for (int y = R.top; y < R.bottom; ++y) {
      // The cache starts at column 0 and the buffer's time area at vo, hence the added vo on the
      // target side.
      const auto* src = reinterpret_cast<const uint32_t*>(m_cache.image.constScanLine(y - dy));
      auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
      for (int x = R.left; x < R.right; ++x) dst[x + vo] = src[x - dx];
    }
    // Nothing has moved or grown, so the cache already holds this picture.
    if (m_cache.rect == newRect && dx == 0 && dy == 0) return;
  }
  // Stays invalid until the copy below is complete, which covers the early returns in between.
  m_cache.valid = false;
  if (newRect.isEmpty()) return;
  // The image is replaced just when it is too small, so shrinking the pane does not allocate anew.
  if (m_cache.image.width() < newRect.right || m_cache.image.height() < newRect.bottom)
    m_cache.image = newPaintImage(std::max(W - vo, newRect.right), std::max(H, newRect.bottom), QImage::Format_RGB32);
  // Out of memory Qt makes a null image: the picture goes without its cache.
  if (m_cache.image.isNull()) return;
  for (int y = 0; y < newRect.bottom; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    auto* dst = reinterpret_cast<uint32_t*>(m_cache.image.scanLine(y));
    std::copy(src + vo, src + vo + newRect.right, dst);
  }
  m_cache.valid = true;
  m_cache.rect = newRect;
  m_cache.viewScrollX = viewScrollX;
  m_cache.scrollY = scrollY;
  m_cache.key = key;
}

// Inverts markers onto the finished buffer: time lines, the frame round the hovered tone's notes,
// the insert marker and the chord frame. It relies on the head lists filled by the notes drawn
// before it.
void CSpektrumNoten::drawOverlays(CDC& dc) {
  m_framedHoverNote = nullptr;
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  CDibBitmap* dib = getDibBuffer();
  if (!dib) return;
  (void)dc;
  const CSpectrumViewModel& m = v->model();
  const int W = bufferWidth(), H = bufferHeight(), vo = getViewOffset();
  NotXor px(dib->image());
  // While the pointer selects something in the chord bar, the two time lines give way to the
  // insert marker or chord frame.
  if (!m_sel.any()) {
    // Mouse marking line and play cursor in the chord bar.
    if (m.m_markLine >= 0) {
      const int x = sampleToX(m.m_markLine);
      if (x >= vo && x < W) px.vline(x, 0, 21, RGB(0, 0, 255));
    }
    if (m.m_playCursor >= 0) {
      const int x = sampleToX(m.m_playCursor);
      if (x >= vo && x < W) px.vline(x, 0, 21, RGB(255, 128, 0));
    }
  }
  // The hovered tone's notes.
  const CToneTable* table = d->toneTable();
  // The order of these tests matters: the sample index must be valid before the table is asked for
  // that sample's tone count.
  if (m.m_viewMode == 1 && m.m_hoverTone[0] >= 0 && !m_headPoints.empty() && table &&
      m.m_hoverTone[0] < table->getNumSamples() && m.m_hoverTone[1] >= 0 &&
      m.m_hoverTone[1] < table->getSample(m.m_hoverTone[0]).getNumTones()) {
    const CToneNote* note = table->getCell(m.m_hoverTone[0], m.m_hoverTone[1]).note;
    int xMin = INT_MAX, xMax = INT_MIN, y = 0;
    for (size_t i = 0; i < m_headTones.size(); ++i)
      if (note && m_headTones[i] == note) {
        xMin = std::min(xMin, m_headPoints[i].x);
        xMax = std::max(xMax, m_headPoints[i].x);
        y = m_headPoints[i].y;
      }
    if (xMin <= xMax) {
      m_framedHoverNote = note;
      const int L = m_layout.lineDist, h = L / 2;
      const COLORREF voiceColour = static_cast<size_t>(note->voice) < d->m_voices.size()
                                       ? static_cast<COLORREF>(d->m_voices[static_cast<size_t>(note->voice)].colour)
                                       : 0;
      // Keeps the frame out of the chord bar and the header.
      px.setClip(CRect(vo, 22, std::max(W, vo), std::max(H, 22)));
      // With L = 10 and a single head at x = 200 the frame covers columns 198 to 213 and rows y -
      // 5 to y + 5.
      px.rect(xMin - roundToInt(0.2 * L), y - h, xMax + roundToInt(1.3 * L) + 1, y + h + 1, RGB(160, 160, 160),
              blendColors(0.3, voiceColour, RGB(255, 255, 255)));
      px.setClip(CRect());
    }
  }
  // Insert marker and chord frame.
  px.setClip(CRect(vo, 0, std::max(W, vo), H));
  if (m_sel.insertPos >= 0) {
    const int x = sampleToX(m_sel.insertPos) + 1;
    // The tolerance on the left keeps the marker's ten pixel arms visible after its upright has
    // gone behind the header.
    if (x >= vo - 15 && x < W) {
      px.vline(x, 1, 20, RGB(0, 0, 255));
      if (m_sel.hoveredChord < 0) {
        px.hline(x, x + 10, 0, RGB(0, 0, 255));
        px.hline(x, x + 10, 20, RGB(0, 0, 255));
      }
    }
  }
  if (m_sel.hoveredChord >= 0 && m_sel.hoveredChord < d->m_chordList.getNumEntries()) {
    const CChordListEntry& e = d->m_chordList.entries[static_cast<size_t>(m_sel.hoveredChord)];
    // The frame starts one pixel after the chord's first column and ends one before the following
    // chord, so neighbouring frames do not touch. A chord too narrow for this gives x2 below x1,
    // which rect() ignores.
    const int x1 = sampleToX(e.firstSample) + 1, x2 = sampleToX(e.lastSample + 1) - 1;
    if (!((x2 >= x1 && x2 < vo) || x1 >= W)) px.rect(x1, 0, x2 + 1, 21, RGB(0, 0, 255), std::nullopt);
  }
}

// ---- Size and mouse ----

void CSpektrumNoten::resizeEvent(QResizeEvent* e) {
  CScrollBufferView::resizeEvent(e);
  m_nPaneSize = height();
  // The cached picture was taken for the old size.
  m_cache.valid = false;
  if (view()) {
    layoutButtons();
    calcLayout();
  }
}

void CSpektrumNoten::setSel(const CChordBarSel& sel) {
  if (sel == m_sel) return;
  m_sel = sel;
  viewport()->update();
}

void CSpektrumNoten::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // Comes first so that a running drag gets the movement and neither the hover texts nor the
  // marking line react. The x passed on is relative to the view.
  if (CSpektrumAnsicht* v = view(); v && v->model().m_rangeDrag >= 0) {
    // A range drag started in the chord bar follows the pointer over here.
    const int x = p.x() - getViewOffset();
    v->model().m_lastMouse = {x, -1};
    v->moveRangeDrag(v->mousePos(x, -1, e->modifiers()));
    return;
  }
  m_cursor = 0;
  m_popupOpen = false;
  m_mouseInside = true;
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  if (!v || !d) return;
  const int vo = getViewOffset(), ly = p.y() + getScrollPosition().y();
  if (p.x() < vo - 2 && p.y() >= kNotenBar) {
    // Name rectangles are stored unscrolled, hence the test with ly, while the border to the chord
    // bar is tested with the window's own y.
    for (int s = 0; s < m_layout.count(); ++s)
      if (m_layout.nameRects[static_cast<size_t>(s)].contains(p.x(), ly)) {
        const int voice = m_layout.voices[static_cast<size_t>(s)];
        if (voice >= 0) {
          setPaneStatusText(QStringLiteral("Stimme '%1'.    Klicken zum Bearbeiten der Stimmenoptionen!")
                                .arg(utf8(d->m_voices[static_cast<size_t>(voice)].name)));
          m_cursor = kHand;
        }
        break;
      }
  }
  const int sample = xToSample(p.x());
  const bool valid = sample >= 0 && sample < d->getNumSamples();
  if (p.x() >= vo && p.y() >= kNotenBar && valid) {
    const double period = d->m_pSpectrum[0] ? d->m_pSpectrum[0]->getSamplePeriod() : 0.0;
    setPaneStatusText(QString::asprintf("t = %.3f s", sample * period));
    // Moves the view's marking line along with the pointer, over the staves and within the
    // recording.
    staffPaneViewCalls().setMarkLine(*v, sample, 0);
  }
  const bool inBar = p.x() >= vo && p.y() < kNotenBar;
  // Over the staves or header the selection is cleared, so the chord frame vanishes when the
  // pointer leaves the bar.
  setSel(inBar ? chordBarSelAt(*d, sample) : CChordBarSel());
  viewport()->setCursor(m_cursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
  viewport()->update();
}

void CSpektrumNoten::leaveEvent(QEvent* e) {
  CScrollBufferView::leaveEvent(e);
  m_mouseInside = false;
  // An open menu or dialog takes the pointer away, yet its commands still need the selection.
  if (m_popupOpen) return;
  m_sel = CChordBarSel();
  viewport()->update();
}

bool CSpektrumNoten::viewportEvent(QEvent* e) {
  // The viewport can be left without the pane itself being left, so the same reset is done for its
  // own leave event.
  if (e->type() == QEvent::Leave) {
    m_mouseInside = false;
    if (!m_popupOpen) {
      m_sel = CChordBarSel();
      viewport()->update();
    }
  }
  return CScrollBufferView::viewportEvent(e);
}

// Handles the middle button first, then an open popup, voice names, the chord bar and finally the
// staves.
void CSpektrumNoten::mousePressEvent(QMouseEvent* e) {
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  if (!v || !d) return;
  const QPoint p = e->position().toPoint();
  const int vo = getViewOffset(), ly = p.y() + getScrollPosition().y();
  const int sample = xToSample(p.x());
  const bool valid = sample >= 0 && sample < d->getNumSamples();
  if (e->button() == Qt::MiddleButton) {
    if (p.x() >= vo && p.y() >= kNotenBar)
      staffPaneViewCalls().setPlayMode(*v, v->model().m_playMode != 1 ? 1 : 0, 0);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // A click while the popup counts as open just ends that state and does nothing else.
  if (m_popupOpen) {
    m_popupOpen = false;
    return;
  }
  if (p.x() < vo - 2 && p.y() >= kNotenBar)
    for (int s = 0; s < m_layout.count(); ++s)
      if (m_layout.nameRects[static_cast<size_t>(s)].contains(p.x(), ly)) {
        const int voice = m_layout.voices[static_cast<size_t>(s)];
        if (voice >= 0) {
          staffPaneViewCalls().configureVoice(*v, voice, -2);
          return;
        }
      }
  const bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
  // With beats set, a click in the chord bar marks a range that snaps. Without beats such a click
  // has no effect, as the test further down rejects it.
  if (d->m_beatList.getNumBeats() > 0) {
    if (p.x() < vo) return;
    if (p.y() < kNotenBar && valid) {
      staffPaneViewCalls().updateRangeMark(*v, sample, shift, true, true);
      return;
    }
  }
  if (p.x() < vo || p.y() < kNotenBar || !valid) return;
  const CKeyStateTracker& keys = v->keyState();
  // A held F takes precedence over key 0x12; without either the click sets or, with Shift, extends
  // the range mark, here without snapping.
  if (keys.isDown('F')) staffPaneViewCalls().toggleMarkLineFixed(*v);
  else if (keys.isDown(0x12)) staffPaneViewCalls().setPlayCursor(*v, sample, 1, 0, 0);
  else staffPaneViewCalls().updateRangeMark(*v, sample, shift, false, true);
}

void CSpektrumNoten::mouseReleaseEvent(QMouseEvent* e) {
  CSpektrumAnsicht* v = view();
  // Ends a range drag whose button is released over this pane instead of the view.
  if (v && e->button() == Qt::LeftButton && v->model().m_rangeDrag >= 0) v->endMouseOperation(false);
}

void CSpektrumNoten::mouseDoubleClickEvent(QMouseEvent* e) {
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  if (!v || !d || e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  const int vo = getViewOffset();
  if (p.x() < vo) return;
  const int sample = xToSample(p.x());
  const bool valid = sample >= 0 && sample < d->getNumSamples();
  if (p.y() >= kNotenBar && valid) {
    if (v->model().m_playMode == 0) {
      // The cursor is placed before playing starts, so playback begins at the clicked sample. If
      // something is already playing, the double click stops it.
      staffPaneViewCalls().setPlayCursor(*v, sample, 0, 0, 0);
      staffPaneViewCalls().setPlayMode(*v, 2, 1);
    } else {
      staffPaneViewCalls().setPlayMode(*v, 0, 0);
    }
  } else if (p.y() < kNotenBar && m_sel.hoveredChord >= 0) {
    // Needs a hovered chord; an insert position alone does not start the command.
    chordCommand(40184);
  }
}

void CSpektrumNoten::contextMenuEvent(QContextMenuEvent* e) { OnContextMenu(e->globalPos()); }

// Builds the menu for what is hovered in the chord bar and opens nothing if that is empty.
// chordPopupCommands decides which commands appear, and the table gives their order, texts and
// separators.
void CSpektrumNoten::OnContextMenu(const QPoint& global) {
  CSpektrumAnsicht* v = view();
  CSpektrumDok* d = doc();
  if (!v || !d || !m_sel.any()) return;
  const int kind = getChordSelectionKind();
  const bool inRange = chordInsertInRange(v->model(), m_sel);
  const bool filled = !chordClipboard().empty();
  const std::vector<int> ids = chordPopupCommands(kind, inRange, filled, m_sel.insertPos >= 0);
  if (m_popup) m_popup->close();
  m_popup = new CPopupMenu(this);
  m_popup->setObjectName(QStringLiteral("chordPopup"));
  // A separator waits until another visible entry follows. If A and B both ask for one and B is
  // left out, the menu shows A, one separator, C; a request after the last entry leaves no trace.
  bool pendingSeparator = false;
  for (const CChordPopupEntry& entry : chordPopupTable()) {
    if (std::find(ids.begin(), ids.end(), entry.id) != ids.end()) {
      // No separator at the top or twice in a row.
      if (pendingSeparator && !m_popup->actions().isEmpty()) m_popup->addSeparator();
      pendingSeparator = false;
      QAction* a = m_popup->addAction(QString::fromUtf8(entry.text));
      a->setData(entry.id);
      a->setObjectName(QStringLiteral("cmd%1").arg(entry.id));
      a->setStatusTip(QString::fromUtf8(entry.prompt));
      const int id = entry.id;
      // The command goes the way of the window's commands: to the view.
      connect(a, &QAction::triggered, this, [this, id] {
        if (m_popup) m_popup->close();
        if (CSpektrumAnsicht* view = this->view()) runCommandGuarded([&] { view->onCommand(id); });
      });
    }
    if (entry.separatorAfter) pendingSeparator = true;
  }
  // Owned by the main frame: drawn as the program's menus are.
  if (CRahmen* frame = mainFrame()) frame->prepareMenu(m_popup);
  // Set before the menu opens, so that the leave event it causes does not clear m_sel.
  m_popupOpen = true;
  m_popup->popup(global);
}
