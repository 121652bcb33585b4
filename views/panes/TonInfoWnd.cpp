/*
 * Shows the marked tones of a spectrum in a scrolled panel: a counter, the voices, editable MIDI
 * values and a wave group drawn by a helper object. Create builds the controls once and has to run
 * before any layout, paint or mouse input. From then on UpdateTonInfo is the centre: it takes over
 * changed parameters, prunes the marked tones, stacks the groups from top to bottom and reports
 * the height. Painting and hit testing rely on the rectangles and voice indices left by that
 * layout. Mouse input is offered to the button pool first, then to the wave group, then to the
 * voice boxes, while commands are passed on to the spectrum view.
 */
#include "views/panes/TonInfoWnd.h"

#include "app/Rahmen.h"
#include "dialogs/spectrum/DiagrammKonfigDlg.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumViewConf.h"
#include "documents/SpektrumVoice.h"
#include "framework/AppConstants.h"
#include "framework/OutOfMemory.h"
#include "framework/ui/CoolBar.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/PixelImage.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/SpektrumPane.h"
#include "views/panes/TonInfoWaveGroup.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/ToneEdit.h"

#include <fmt/printf.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolBar>

#include <algorithm>

namespace {

// The pool's MIDI operations: one button per edit row, then the note values.
constexpr int kRowOps[4] = {13, 14, 15, 16};
constexpr int kNoteValueOps[5] = {17, 18, 19, 20, 21};
// Indexed by operation, not by position in the row arrays: ops 13 to 16 share image 20, and ops 17
// to 21 take images 21 to 25. The leading zeros just fill the indices of operations that Create
// does not add.
constexpr int kPoolImage[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 20, 20, 20, 21, 22, 23, 24, 25};
constexpr int kButtonW = 23, kButtonH = 22;
constexpr unsigned kHelpVoiceMidi = 0x2006F, kHelpWave = 0x20070;
// A pool button's help id is this base plus its operation, so operation 13 gives 0x10000 + 40513.
constexpr unsigned kHelpPoolBase = 0x10000 + 40500;
constexpr unsigned kCmdNoteDisplay = 40139, kCmdWaveEditProps = 40145;
constexpr COLORREF kHintColour = RGB(32, 64, 192);

// Keeps right and bottom from falling below left and top, so a very narrow panel gives empty
// rectangles instead of negative sizes. With a panel width of 15, the counter's right edge would
// be 5 and is raised to its left edge, 10.
CRect rectOf(int l, int t, int r, int b) { return CRect(l, t, std::max(l, r), std::max(t, b)); }

QRect qrect(const CRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

}  // namespace

CTonInfoWnd::CTonInfoWnd(QWidget* parent) : QWidget(parent) {
  // Qt does not erase the background for this widget, so paintEvent has to cover the whole area,
  // which it does by copying an image of the panel's size.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events would arrive only while a button is held, and the hover text and
  // cursor for the voice boxes would not work.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("tonInfo"));
  m_notify.setHandler([this](unsigned msg, WPARAM w, LPARAM l) { return onMessage(msg, w, l); });
}

CTonInfoWnd::~CTonInfoWnd() {
  // The wave group is created in Create, so it is still null if the panel is destroyed before
  // that.
  if (m_waveGroup) m_waveGroup->stopBackgroundWork();
}

// Builds all controls and wires their signals. Positions, and the visibility of the voice buttons,
// are left to the first UpdateTonInfo.
bool CTonInfoWnd::Create(CSpektrumDok* doc, CSpektrumAmplDiagr* host, QWidget* parent) {
  m_pDoc = doc;
  m_pHost = host;
  if (parent) setParent(parent);
  setGeometry(0, 0, 50, 50);
  createSmallDialogFont(&m_font);
  m_counter.setFont(&m_font);
  m_voiceGroup.setFont(&m_font);
  m_midiGroup.setFont(&m_font);
  m_voiceGroup.setText(QStringLiteral("Stimme"));
  m_midiGroup.setText(QStringLiteral("Midi-Note"));
  // The buttons are made once for the maximum number of voices and reused: button i shows the i-th
  // named voice, which need not be the voice in slot i.
  for (int i = 0; i < kVoiceSlots; ++i) {
    auto* b = new QPushButton(this);
    b->setObjectName(ctlName(kFirstVoiceId + i));
    b->setFont(m_font.font());
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    connect(b, &QPushButton::clicked, this, [this, i] { OnChangeVoice(static_cast<unsigned>(kFirstVoiceId + i)); });
    m_voiceButtons[static_cast<size_t>(i)] = b;
  }
  const char* labels[4] = {"Lautstärke:", "Ton-Nr:", "Beginn:", "Dauer:"};
  for (int i = 0; i < 4; ++i) {
    CTextLabel& l = m_labels[static_cast<size_t>(i)];
    l.setFont(&m_font);
    l.setText(QString::fromUtf8(labels[i]));
    auto* e = new QLineEdit(this);
    // The field ids lie 10 apart, starting at kVolumeId, in the order of the labels above.
    e->setObjectName(ctlName(kVolumeId + 10 * i));
    e->setFont(m_font.font());
    // Enter applies the fields; the frame leaves keys to a focused field.
    connect(e, &QLineEdit::returnPressed, this, [this] { OnApply(); });
    // Lets eventFilter claim Enter for the field before window shortcuts see it.
    e->installEventFilter(this);
    m_edits[static_cast<size_t>(i)] = e;
  }
  for (CTextLabel& l : m_unitLabels) {
    l.setFont(&m_font);
    l.setText(QStringLiteral("s"));
  }
  m_hintLabels[0].setText(QString::fromUtf8("Relative Änderung:"));
  m_hintLabels[1].setText(QStringLiteral("  +5, -5, *0.5 usw."));
  for (CTextLabel& l : m_hintLabels) {
    l.setFont(&m_font);
    l.setColor(kHintColour);
    l.setWordWrap(true);
  }
  m_apply = new QPushButton(QString::fromUtf8("Übernehmen"), this);
  m_apply->setObjectName(ctlName(kApplyId));
  m_noteDisplay = new QPushButton(QStringLiteral("Notendarstellung... [N]"), this);
  m_noteDisplay->setObjectName(ctlName(kNoteDisplayId));
  for (QPushButton* b : {m_apply, m_noteDisplay}) {
    b->setFont(m_font.font());
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(m_noteDisplay, &QPushButton::clicked, this, [this] { OnNoteDisplay(); });

  m_waveGroup = std::make_unique<CTonInfoWaveGroup>(this);
  m_waveGroup->onWaveEditProperties = [this] { OnWaveEditProperties(); };
  m_waveGroup->onDiagramConfig = [this] { OnDiagramConfig(); };
  // A host is asked to refresh the panel with current view data. Without one the panel lays itself
  // out again, with arguments that mean "keep everything".
  m_waveGroup->relayout = [this] {
    if (m_pHost) m_pHost->refreshFromSpectrum();
    else UpdateTonInfo(-1, -1, -1, -1, -1, nullptr, -1, -1, -1, -1, -1, nullptr);
  };

  // The buttons stand on the panel's colour, in the panel's font.
  for (QPushButton* b : findChildren<QPushButton*>()) {
    b->setFont(m_font.font());
    QPalette pal = b->palette();
    pal.setColor(QPalette::Button, toQColor(kBackground));
    pal.setColor(QPalette::Window, toQColor(kBackground));
    b->setPalette(pal);
  }
  m_pool.init(this, &m_toolTip, paneStatusWindow(), kButtonW, kButtonH, nullptr, poolButtonsPath(), 16, 15,
              &m_notify);
  auto add = [this](int op) {
    // Position 0, 0 is a placeholder; layoutMidiGroup moves each of these buttons to its place.
    m_pool.addButton(kPoolImage[op], op, 0, 0, QString::fromStdString(CAppConstants::poolButtonPrompts[static_cast<size_t>(op)]));
  };
  for (int op : kRowOps) add(op);
  for (int op : kNoteValueOps) add(op);
  installEventFilter(&m_toolTip);
  show();
  return true;
}

// Without a host the view is looked up from the panel itself. The result can be null, and callers
// test for that.
CSpektrumAnsicht* CTonInfoWnd::view() const { return m_pHost ? getSpektrumAnsicht(m_pHost) : getSpektrumAnsicht(this); }

CToneTable* CTonInfoWnd::table() const { return laidOutTable(m_pDoc, m_nEnterings); }

LRESULT CTonInfoWnd::onMessage(unsigned msg, WPARAM w, LPARAM) {
  // For a click message w carries the operation number given to addButton, which OnPoolCommand
  // expects.
  if (msg == WM_BUTTON_POOL_CLICK) OnPoolCommand(static_cast<int>(w));
  return 0;
}

// ---- Layout ----

void CTonInfoWnd::UpdateTonInfo(int scrollX, int scrollY, int hostWidth, int panelWidth, int editProfile,
                                const std::vector<CToneRange>* tones, int rangeFlag, int rangeFirst, int rangeLast,
                                int viewSamplesPerPixel, int viewKeyHeight, int* height) {
  // Each argument of -1, or a null tone list, keeps the value from the previous call, so a caller
  // can pass just what has changed. A negative scroll position or size is likewise ignored.
  CSpektrumAnsicht* v = view();
  if (v) {
    v->model().initToneRecog();
    if (!m_pDoc) m_pDoc = v->GetDocument();
  }
  if (scrollX >= 0) m_nScrollX = scrollX;
  if (scrollY >= 0) m_nScrollY = scrollY;
  if (hostWidth >= 0) m_nHostWidth = hostWidth;
  if (panelWidth >= 0) m_nPanelWidth = panelWidth;
  // Clamped to the last profile because the value later indexes hasWave of a note.
  if (editProfile >= 0) m_nEditProfile = std::min(editProfile, CToneNote::numProfiles - 1);
  // The list is copied, so the caller's vector need not outlive the call. The address test skips
  // copying the panel's own list onto itself.
  if (tones && tones != &m_tones) m_tones = *tones;
  // Three states: -1 leaves the range switch alone, 0 turns it off, any other value turns it on.
  if (rangeFlag != -1) m_bRangeOn = rangeFlag != 0;
  if (rangeFirst >= 0) m_nRangeFirst = rangeFirst;
  if (rangeLast >= 0) m_nRangeLast = rangeLast;
  if (viewSamplesPerPixel >= 0) m_nViewSamplesPerPixel = viewSamplesPerPixel;
  if (viewKeyHeight >= 0) m_nViewKeyHeight = viewKeyHeight;
  // Must be refreshed before computeDerived, since table() passes this count on when it fetches
  // the tone table.
  if (m_pDoc) m_nEnterings = m_pDoc->toneEnterings();

  // Has to come before the counter and the groups: it removes marked entries without a note, and
  // layoutVoiceGroup dereferences the notes of the remaining ones unchecked.
  computeDerived();
  endInteractions();
  // Below the default width the controls are hidden and renderOffscreen shows a message instead.
  // The layout still runs, so the height stays defined.
  m_bUsable = m_nHostWidth >= GetDefaultWidth();

  const int w = m_nPanelWidth;
  m_counterText = m_tones.empty() ? QString::fromUtf8("Markierte Töne: /")
                                  : QString::fromUtf8("Markierte Töne: %1").arg(m_tones.size());
  m_counter.setRect(rectOf(10, 10, w - 10, 25));
  m_counter.setText(m_counterText);
  m_counter.setVisible(m_bUsable);

  int bottom = layoutVoiceGroup(25 + 10, w);
  bottom = layoutMidiGroup(bottom + 10, w);

  CTonInfoWaveContext ctx;
  ctx.doc = m_pDoc;
  ctx.view = v;
  ctx.marked = m_tones;
  ctx.editProfile = m_nEditProfile;
  ctx.rangeOn = m_bRangeOn;
  ctx.rangeFirst = m_nRangeFirst;
  ctx.rangeLast = m_nRangeLast;
  ctx.samplesPerPixel = m_nEffSamplesPerPixel;
  ctx.keyHeight = m_nEffKeyHeight;
  ctx.usable = m_bUsable;
  ctx.singleWave = m_bSingleWave;
  ctx.waveCount = m_nWaveCount;
  // The configuration, section heights and freehand modes go in by address, so the wave group
  // refers to the panel's own members, the same ones StoreSettings writes to the record.
  ctx.config = &m_config;
  ctx.sectionHeights = &m_sectionHeights;
  ctx.freehandModes = &m_freehandModes;
  ctx.enterings = m_nEnterings;
  bottom = m_waveGroup->layout(ctx, bottom + 10, w);

  // The voice rating group would follow below; it is not shown.
  m_nHeight = bottom + 10;
  if (height) *height = m_nHeight;
  // Scrolling moves the whole widget within its parent: a scroll position of 120 places its top
  // edge at -120. The size is kept at 1 or more.
  setGeometry(-m_nScrollX, -m_nScrollY, std::max(1, w), std::max(1, m_nHeight));
  update();
}

void CTonInfoWnd::computeDerived() {
  // Zoom mode 0 follows the scale of the view; any other mode takes the panel's own configured
  // value. The results are then raised to at least 1.
  m_nEffSamplesPerPixel = m_config.m_nXZoomMode == 0 ? m_nViewSamplesPerPixel : m_config.m_nSamplesPerPixel;
  m_nEffKeyHeight = m_config.m_nPitchZoomMode == 0 ? m_nViewKeyHeight : m_config.m_nKeyHeight;
  m_nEffSamplesPerPixel = std::max(1, m_nEffSamplesPerPixel);
  m_nEffKeyHeight = std::max(1, m_nEffKeyHeight);
  m_nWaveCount = 0;
  const CToneTable* t = table();
  // Marked entries that no longer name a cell drop out.
  if (t)
    std::erase_if(m_tones, [t](const CToneRange& r) {
      // The order matters: the sample index is checked before getSample uses it, and the tone
      // index before getCell does. Short-circuiting keeps an outdated entry from reaching either
      // call.
      return r[0] < 0 || r[0] >= t->getNumSamples() || r[1] < 0 || r[1] >= t->getSample(r[0]).getNumTones() ||
             !t->getCell(r[0], r[1]).note;
    });
  else
    m_tones.clear();
  // Without a table the list was cleared above, so the loop body never runs with a null t.
  for (const CToneRange& r : m_tones)
    if (t->getCell(r[0], r[1]).note->hasWave[m_nEditProfile]) ++m_nWaveCount;
  // Requires exactly one marked tone that also has a wave in the current profile. Two marked tones
  // of which one has a wave do not count.
  m_bSingleWave = m_tones.size() == 1 && m_nWaveCount == 1;
  // With a single channel, carpet display 4 falls back to 0. This changes the configuration
  // itself, so StoreSettings will save the replaced value.
  if (m_pDoc && m_pDoc->m_nNumChan == 1 && m_config.m_nCarpetDisplay == 4) m_config.m_nCarpetDisplay = 0;
}

void CTonInfoWnd::endInteractions() {
  if (m_waveGroup) m_waveGroup->endInteractions();
  // The hover index refers to the voice rows of the last layout and may point at another voice, or
  // none, after the next one.
  m_nHoverVoice = -1;
}

// Fills three parallel lists, one entry per visible row: document slot, box and used mark. Voices
// without a name are skipped, so with names "A", "" and "B" the slots are 0 and 2, and the second
// button shows voice 2. Code using a row number must go through m_shownVoices to reach the
// document.
int CTonInfoWnd::layoutVoiceGroup(int top, int width) {
  m_shownVoices.clear();
  m_voiceUsed.clear();
  m_voiceBoxes.clear();
  if (m_pDoc)
    for (int s = 0; s < kVoiceSlots && s < static_cast<int>(m_pDoc->m_voices.size()); ++s)
      if (!m_pDoc->m_voices[static_cast<size_t>(s)].name.empty()) m_shownVoices.push_back(s);
  const CToneTable* t = table();
  const int left = 10, right = width - 10;
  // Start value for a document with no named voices: the group then still gets a height of 32.
  int last = top + 22;
  for (size_t i = 0; i < m_shownVoices.size(); ++i) {
    // Rows are 22 apart and boxes 15 high, so the second box spans top + 44 to top + 59.
    const int y = top + 22 + 22 * static_cast<int>(i);
    const CRect box(left + 10, y, left + 25, y + 15);
    m_voiceBoxes.push_back(box);
    bool used = false;
    if (t)
      for (const CToneRange& r : m_tones)
        if (t->getCell(r[0], r[1]).note->voice == m_shownVoices[i]) used = true;
    m_voiceUsed.push_back(used);
    QPushButton* b = m_voiceButtons[i];
    b->setText(QString::fromStdString(m_pDoc->m_voices[static_cast<size_t>(m_shownVoices[i])].name));
    b->setGeometry(qrect(rectOf(box.right + 10, y - 2, right - 10, box.bottom + 2)));
    b->setEnabled(!m_tones.empty());
    b->setVisible(m_bUsable);
    last = box.bottom + 2;
  }
  // Hides buttons left over from an earlier layout that showed more voices.
  for (size_t i = m_shownVoices.size(); i < kVoiceSlots; ++i) m_voiceButtons[i]->hide();
  m_voiceGroupRect = rectOf(left, top, right, last + 10);
  m_voiceGroup.setRect(m_voiceGroupRect);
  m_voiceGroup.setVisible(m_bUsable);
  return m_voiceGroupRect.bottom;
}

// Places everything from a running y. The four field rows start at top + 20, 44, 68 and 92, the
// note values follow at about top + 116, the two wide buttons at top + 140 and top + 170, and the
// group ends at top + 200. The controls are shown according to the panel width and enabled
// according to whether tones are marked.
int CTonInfoWnd::layoutMidiGroup(int top, int width) {
  const bool any = !m_tones.empty();
  const int left = 10, right = width - 10;
  const int labelX = left + 10, editX = labelX + 55, editW = 75, poolX = editX + editW + 12;
  int y = top + 20;
  for (int i = 0; i < 4; ++i, y += 24) {
    m_labels[static_cast<size_t>(i)].setRect(rectOf(labelX, y + 3, editX, y + 18));
    QLineEdit* e = m_edits[static_cast<size_t>(i)];
    e->setGeometry(editX, y, editW, 20);
    // Only rows 2 and 3, start and duration, are times and carry a unit label.
    if (i >= 2) m_unitLabels[static_cast<size_t>(i - 2)].setRect(rectOf(editX + editW + 2, y + 3, poolX, y + 18));
    m_pool.setButtonPos(kRowOps[i], poolX, y - 1);
  }
  // The note values in a row under the duration.
  for (int k = 0; k < 5; ++k) m_pool.setButtonPos(kNoteValueOps[k], editX + kButtonW * k, y - 1);
  y += 24;
  // A hint too wide for the room right of the pool buttons takes more lines.
  const int hintX = poolX + kButtonW + 3, hintRight = std::max(hintX + 1, right - 2);
  const QFontMetrics hintMetrics(m_font.font());
  int hintY = top + 18;
  for (CTextLabel& l : m_hintLabels) {
    const QRect need =
        hintMetrics.boundingRect(QRect(0, 0, hintRight - hintX, 1000), Qt::TextWordWrap, l.text());
    // Each hint takes its wrapped height, at least 15, and the next one starts where it ends. At a
    // panel width of 300 the text has 100 pixels, from 188 to 288.
    const int bottom = hintY + std::max(15, need.height() + 2);
    l.setRect(rectOf(hintX, hintY, hintRight, bottom));
    hintY = bottom;
  }
  m_apply->setGeometry(qrect(rectOf(left + 10, y, right - 10, y + 20)));
  y += 20 + 10;
  // The button starts 20 further right to leave room for the 16 pixel wide command symbol that
  // renderOffscreen paints beside it.
  m_noteDisplay->setGeometry(qrect(rectOf(left + 10 + 20, y, right - 10, y + 20)));
  m_noteDisplayImage = QPoint(left + 10 + 2, y + 2);
  y += 20;
  m_midiGroupRect = rectOf(left, top, right, y + 10);
  m_midiGroup.setRect(m_midiGroupRect);

  m_midiGroup.setVisible(m_bUsable);
  for (CTextLabel& l : m_labels) {
    l.setVisible(m_bUsable);
    l.setEnabled(any);
  }
  for (CTextLabel& l : m_unitLabels) {
    l.setVisible(m_bUsable);
    l.setEnabled(any);
  }
  for (CTextLabel& l : m_hintLabels) l.setVisible(m_bUsable);
  for (QLineEdit* e : m_edits) {
    e->setVisible(m_bUsable);
    e->setEnabled(any);
  }
  for (QPushButton* b : {m_apply, m_noteDisplay}) {
    b->setVisible(m_bUsable);
    b->setEnabled(any);
  }
  for (int op : kRowOps) {
    m_pool.showButton(op, m_bUsable);
    m_pool.setButtonState(op, any ? 0 : 2);
  }
  for (int op : kNoteValueOps) {
    m_pool.showButton(op, m_bUsable);
    m_pool.setButtonState(op, any ? 0 : 2);
  }
  // Every layout rewrites the fields, so text typed but not applied is replaced by the values of
  // the marked tones.
  fillFields();
  return m_midiGroupRect.bottom;
}

// Shows one value for a single tone and a "[low - high]" range for several. With nothing marked,
// or no spectrum, the texts stay empty and clear the fields.
void CTonInfoWnd::fillFields() {
  QString texts[4];
  if (!m_tones.empty() && m_pDoc && m_pDoc->m_pSpectrum[0]) {
    std::pair<int, int> r[4];
    getMarkedNoteRanges(r[0], r[1], r[2], r[3]);
    // Start and duration are counted in samples and shown in seconds. With a period of 0.01, a
    // range of 150 to 250 appears as "[1.500 - 2.500]".
    const double period = m_pDoc->m_pSpectrum[0]->getSamplePeriod();
    const bool one = m_tones.size() == 1;
    for (int i = 0; i < 2; ++i)
      texts[i] = QString::fromStdString(one ? fmt::sprintf("%d", r[i].first)
                                            : fmt::sprintf("[%d - %d]", r[i].first, r[i].second));
    for (int i = 2; i < 4; ++i)
      texts[i] = QString::fromStdString(
          one ? fmt::sprintf("%.3f", r[i].first * period)
              : fmt::sprintf("[%.3f - %.3f]", r[i].first * period, r[i].second * period));
  }
  for (int i = 0; i < 4; ++i) m_edits[static_cast<size_t>(i)]->setText(texts[i]);
}

// ---- Settings ----

void CTonInfoWnd::LoadSettings(const CSpektrumViewConf& record) {
  m_config = record.m_diagramm;
  for (size_t i = 0; i < 3; ++i) {
    // A record with fewer than three entries is accepted: missing heights become 100 and missing
    // modes 0. Heights that are too small are raised to the minimum, and modes outside 0 to 2
    // become 0.
    m_sectionHeights[i] =
        std::max(kMinSectionHeight, i < record.m_panelSizes.size() ? record.m_panelSizes[i] : 100);
    const int mode = i < record.m_panelSizes2.size() ? record.m_panelSizes2[i] : 0;
    m_freehandModes[i] = mode >= 0 && mode <= 2 ? mode : 0;
  }
  // The rating group is not laid out, but its height is kept so that StoreSettings can write it
  // back.
  m_nRatingHeight = std::max(0, record.m_panelSize);
}

void CTonInfoWnd::StoreSettings(CSpektrumViewConf& record) const {
  record.m_diagramm = m_config;
  record.m_panelSizes.assign(m_sectionHeights.begin(), m_sectionHeights.end());
  record.m_panelSizes2.assign(m_freehandModes.begin(), m_freehandModes.end());
  record.m_panelSize = m_nRatingHeight;
}

void CTonInfoWnd::StopBackgroundWork() {
  if (m_waveGroup) m_waveGroup->stopBackgroundWork();
}

bool CTonInfoWnd::HasEditFocus() const {
  // The window's focus child: the one that has the keys whenever the
  // window has them.
  const QWidget* f = window()->focusWidget();
  return f && std::find(m_edits.begin(), m_edits.end(), f) != m_edits.end();
}

// Both cursors end in the same notification; the wave group is not told which of them moved.
void CTonInfoWnd::DrawTimeCursorA() {
  if (m_waveGroup) m_waveGroup->timeCursorsMoved();
}

void CTonInfoWnd::DrawTimeCursorB() {
  if (m_waveGroup) m_waveGroup->timeCursorsMoved();
}

// ---- Commands ----

void CTonInfoWnd::OnNoteDisplay() {
  CSpektrumAnsicht* v = view();
  if (!m_bUsable || m_tones.empty() || !v) return;
  runCommandGuarded([&] { v->onCommand(static_cast<int>(kCmdNoteDisplay)); });
}

void CTonInfoWnd::OnWaveEditProperties() {
  CSpektrumAnsicht* v = view();
  if (!m_bUsable || m_tones.empty() || !v) return;
  runCommandGuarded([&] { v->onCommand(static_cast<int>(kCmdWaveEditProps)); });
}

void CTonInfoWnd::OnDiagramConfig() {
  if (!m_bUsable) return;
  CDiagrammKonfigDlg d(this);
  // The dialog works on a copy, so cancelling leaves the panel's configuration untouched.
  d.m_config = m_config;
  d.m_bStereo = m_pDoc && m_pDoc->m_nNumChan == 2;
  if (d.exec() != QDialog::Accepted) return;
  m_config = d.m_config;
  if (m_pHost) m_pHost->refreshFromSpectrum();
  else UpdateTonInfo(-1, -1, -1, -1, -1, nullptr, -1, -1, -1, -1, -1, nullptr);
}

// Repeats the checks for usable width and marked tones, so a click message has no effect when
// either is missing.
void CTonInfoWnd::OnPoolCommand(int op) {
  CSpektrumAnsicht* v = view();
  if (!v || !m_bUsable || m_tones.empty()) return;
  // Operations 13 to 21 edit the MIDI values and 23 to 39 the waves. Any other number, such as 22,
  // returns before the views are invalidated.
  if (op >= 13 && op <= 21) handleToneMidiOp(v->model(), op);
  else if (op >= 23 && op <= 39) handleToneWaveOp(v->model(), op);
  else return;
  v->invalidateView();
  v->invalidateOtherViews();
}

// ---- Help ----

unsigned CTonInfoWnd::OnCommandHelp() const {
  // The most specific context wins: a pressed pool button, then a drag in the wave group, then a
  // held wave control, and otherwise the topic for voices and MIDI. A negative id means no button
  // is pressed.
  if (const int id = m_pool.getPressedId(); id >= 0) return kHelpPoolBase + static_cast<unsigned>(id);
  if (m_waveGroup && m_waveGroup->interactionActive()) return kHelpWave;
  if (m_bUsable)
    if (const QWidget* g = QWidget::mouseGrabber();
        g && (g->objectName() == ctlName(1711) || g->objectName() == ctlName(1712)) && isAncestorOf(g))
      return kHelpWave;
  return kHelpVoiceMidi;
}

unsigned CTonInfoWnd::OnHelpHitTest(int x, int y) const {
  if (const int id = m_pool.getButtonAt(x, y); id >= 0) return kHelpPoolBase + static_cast<unsigned>(id);
  if (!m_bUsable) return kHelpVoiceMidi;
  // The wave group is the lowest one, so comparing y with its top edge is enough to tell the two
  // topics apart.
  return y < m_waveGroup->top() ? kHelpVoiceMidi : kHelpWave;
}

// ---- Painting ----

void CTonInfoWnd::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_backgroundBitmap = paneBackground(width(), height());
}

void CTonInfoWnd::drawToolbarImage(QPainter& p, unsigned command, int x, int y) const {
  // The white ground is painted first, so a blank square remains if there is no frame or no bar
  // holds the command.
  p.fillRect(x, y, 16, 15, Qt::white);
  CRahmen* frame = mainFrame();
  if (!frame) return;
  std::vector<CCoolBar*> bars;
  for (int i = 0; i < CRahmen::toolbarCount; ++i)
    if (auto* bar = dynamic_cast<CCoolBar*>(frame->toolbar(i))) bars.push_back(bar);
  // The hidden internal bar holds the symbols of commands no visible bar has.
  if (auto* internal = frame->findChild<CCoolBar*>(QStringLiteral("ctl59520"))) bars.push_back(internal);
  // The first bar holding the command draws it. The internal bar was appended last, so visible
  // duplicates take precedence.
  for (CCoolBar* bar : bars)
    if (bar->holdsCommand(command)) {
      bar->drawCommandImage(&p, command, x, y, true, RGB(255, 255, 255));
      return;
    }
}

// Draws the complete panel into an image that is kept between paints and replaced when the size
// changes.
void CTonInfoWnd::renderOffscreen() {
  const QSize size(std::max(1, width()), std::max(1, height()));
  if (m_offscreen.size() != size) m_offscreen = newPaintImage(size, QImage::Format_RGB32);
  // Out of memory Qt makes a null image: nothing is drawn this time.
  if (m_offscreen.isNull()) return;
  if (m_backgroundBitmap.size() != size) m_backgroundBitmap = paneBackground(size.width(), size.height());
  CDC dc(&m_offscreen);
  dc.drawPixmap(0, 0, m_backgroundBitmap);
  if (!m_bUsable) {
    QRect r = rect();
    // The panel may be larger than the host and scrolled, so the message is centred in the host's
    // area, converted to panel coordinates. mapFrom requires the host to be an ancestor of the
    // panel.
    if (m_pHost) r = QRect(mapFrom(m_pHost, QPoint(0, 0)), m_pHost->size());
    r.adjust(5, 5, -5, -5);
    dc.setFont(QFont(QStringLiteral("Arial"), 16));
    dc.setPen(QColor(255, 0, 0));
    dc.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Breite des Fensters zu klein!"));
    return;
  }
  m_counter.draw(&dc);
  m_voiceGroup.draw(&dc);
  m_midiGroup.draw(&dc);
  for (const CTextLabel& l : m_labels) l.draw(&dc);
  for (const CTextLabel& l : m_unitLabels) l.draw(&dc);
  for (const CTextLabel& l : m_hintLabels) l.draw(&dc);
  for (size_t i = 0; i < m_voiceBoxes.size(); ++i) {
    const CRect& b = m_voiceBoxes[i];
    // Slots come from the last layout, so after the voice list changes UpdateTonInfo has to run
    // before the next paint. Boxes exist only if that layout had a document.
    const COLORREF c = static_cast<COLORREF>(m_pDoc->m_voices[static_cast<size_t>(m_shownVoices[i])].colour);
    dc.setPen(Qt::black);
    dc.setBrush(toQColor(c));
    // QPainter's outline reaches one pixel beyond the given width and height, hence the -1 to
    // cover exactly 15 by 15.
    dc.drawRect(b.left, b.top, b.width() - 1, b.height() - 1);
    if (m_voiceUsed[i]) {
      dc.setPen(toQColor(paletteColors[9]));
      dc.setBrush(Qt::NoBrush);
      // Marks a voice used by a marked tone with a second frame from -2 to 16 around the box's 0
      // to 14, leaving a gap of one pixel.
      dc.drawRect(b.left - 2, b.top - 2, b.width() + 3, b.height() + 3);
    }
  }
  // Drops the fill colour of the last voice box before the wave group draws with the same painter.
  dc.setBrush(Qt::NoBrush);
  m_waveGroup->paint(dc, m_offscreen);
  m_pool.draw(&dc);
  drawToolbarImage(dc, kCmdNoteDisplay, m_noteDisplayImage.x(), m_noteDisplayImage.y());
  if (QWidget* b = findChild<QWidget*>(ctlName(1711)); b && b->isVisible())
    drawToolbarImage(dc, kCmdWaveEditProps, b->x() - 18, b->y() + 2);
}

void CTonInfoWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  renderOffscreen();
  p.drawImage(0, 0, m_offscreen);
}

// ---- Mouse ----

void CTonInfoWnd::hoverVoiceAt(QPoint p) {
  int hover = -1;
  if (m_bUsable)
    for (size_t i = 0; i < m_voiceBoxes.size(); ++i)
      if (qrect(m_voiceBoxes[i]).contains(p)) hover = static_cast<int>(i);
  // The status text is set only when the hovered voice changes, not on each mouse move.
  if (hover == m_nHoverVoice) return;
  m_nHoverVoice = hover;
  if (hover >= 0 && m_pDoc)
    setPaneStatusText(QString::fromStdString(
        fmt::sprintf("Stimme '%s'.    Klicken zum Bearbeiten der Stimmenoptionen!",
                     m_pDoc->m_voices[static_cast<size_t>(m_shownVoices[static_cast<size_t>(hover)])].name)));
}

// A cursor requested by the wave group has priority over the hand shown for a voice box.
void CTonInfoWnd::updateCursor(QMouseEvent*) {
  if (const auto c = m_waveGroup->cursor()) setCursor(*c);
  else if (m_nHoverVoice >= 0) setCursor(Qt::PointingHandCursor);
  else setCursor(Qt::ArrowCursor);
}

void CTonInfoWnd::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton && m_pool.OnLButtonDown(e->modifiers(), p.x(), p.y())) return;
  if (m_waveGroup->mousePress(e)) return;
  if (e->button() != Qt::LeftButton) return;
  // The hover index is worked out again because a layout or a leave event may have reset it
  // without a mouse move since.
  hoverVoiceAt(p);
  if (m_nHoverVoice >= 0) {
    const int voice = m_shownVoices[static_cast<size_t>(m_nHoverVoice)];
    // The voice slot was copied out beforehand, so the call below does not depend on the hover
    // index or on the row lists.
    m_nHoverVoice = -1;
    if (CSpektrumAnsicht* v = view()) v->configureVoice(voice, -2);
  }
}

void CTonInfoWnd::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton && m_pool.OnLButtonUp(e->modifiers(), p.x(), p.y())) return;
  m_waveGroup->mouseRelease(e);
}

void CTonInfoWnd::mouseDoubleClickEvent(QMouseEvent* e) {
  if (m_waveGroup->mouseDoubleClick(e)) return;
  // Qt sends a double click in place of the second press. Handling it as a press lets fast
  // repeated clicks on a pool button each count.
  mousePressEvent(e);
}

void CTonInfoWnd::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // While the pool takes the move, neither the wave group nor the voice boxes see it, and the
  // arrow cursor is forced.
  if (m_pool.OnMouseMove(e->modifiers(), p.x(), p.y())) {
    setCursor(Qt::ArrowCursor);
    return;
  }
  if (!m_waveGroup->mouseMove(e)) hoverVoiceAt(p);
  else m_nHoverVoice = -1;
  updateCursor(e);
}

void CTonInfoWnd::wheelEvent(QWheelEvent* e) {
  // The pane's scroll bar moves the panel.
  QScrollBar* bar = m_pHost ? m_pHost->findChild<QScrollBar*>(QStringLiteral("amplScroll")) : nullptr;
  // An ignored wheel event goes on to the parent widget, which covers a panel without a host or
  // with a hidden scroll bar.
  if (bar && bar->isVisible()) QCoreApplication::sendEvent(bar, e);
  else e->ignore();
}

void CTonInfoWnd::leaveEvent(QEvent* e) {
  m_nHoverVoice = -1;
  QWidget::leaveEvent(e);
}

bool CTonInfoWnd::eventFilter(QObject* watched, QEvent* e) {
  // Enter in a field is the field's, before any shortcut of the window.
  if (e->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        std::find(m_edits.begin(), m_edits.end(), watched) != m_edits.end()) {
      // Accepting the override makes Qt deliver the key as a normal key press, which leads to
      // returnPressed and so to OnApply. Other keys remain available as shortcuts.
      e->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

bool CTonInfoWnd::event(QEvent* e) {
  // A lost capture (a popup, another window) ends the drags as
  // WM_CANCELMODE does.
  if (m_waveGroup && (e->type() == QEvent::UngrabMouse || e->type() == QEvent::WindowDeactivate)) {
    // Events can arrive before Create has made the wave group, hence the null test above. The
    // event itself still gets its normal handling afterwards.
    m_pool.OnCancelMode();
    m_waveGroup->cancelMode();
  }
  return QWidget::event(e);
}

void CTonInfoWnd::focusField(QLineEdit* e) {
  e->setFocus();
  // With everything selected, the next typed character replaces the old value.
  e->selectAll();
}

void CTonInfoWnd::giveFocusToView() {
  if (CSpektrumAnsicht* v = view()) v->setFocus();
}
