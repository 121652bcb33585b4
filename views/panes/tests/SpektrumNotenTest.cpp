/*
 * Builds a small synthetic document inside a real window and checks the staff pane through its
 * painted pixels, note head points, status text, popups and recorded calls. The tests share one
 * order: change the document or model, call update() so that views and layout follow, then
 * paint(), and only then read the image, head points or hover state. Mouse positions are computed
 * from sample numbers, so they follow the current scroll position. Calls that would leave the pane
 * go through global hook tables, which tests replace with recording lambdas and the fixture puts
 * back afterwards.
 */
#include "SpektrumWindowFixture.h"

#include "analysis/ui/MusicFont.h"
#include "app/FrameServices.h"
#include "app/Rahmen.h"
#include "framework/NumericHelpers.h"
#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/SpektrumNoten.h"
#include "views/spectrum/model/ToneEdit.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include <set>

namespace {

// 1000 spectrum samples at 100 per second, bar lines every 200 samples in
// 4/4 (a beat every 50); voice 1 the only staff.
class StaffPane : public SpektrumWindow {
 protected:
  // Spectrum, tone table and tone carpet all get the same 1000 samples, so a sample number in a
  // test means the same place in each of them. Anything that changes the time range here has to
  // change all three.
  StaffPane() {
    registerMusicFont();
    for (auto& spec : doc->m_pSpectrum) {
      spec->setFFTFrqs(8000, 8);
      spec->init(1000, 5);
      spec->setSampleRate(100.0);
    }
    doc->toneTable()->setNumSamples(1000);
    doc->toneTable()->setNumChan(2);
    doc->m_pToneCarpet->setNumChan(2);
    doc->m_pToneCarpet->setNumSamples(1000);
    // Fourteen voices exist but only 0 to 2 get a name. The scrolling test later names 3 to 7 to
    // obtain more staves.
    doc->m_voices.assign(14, {});
    for (int v = 0; v < 3; ++v) {
      doc->m_voices[static_cast<size_t>(v)].name = "V" + std::to_string(v);
      doc->m_voices[static_cast<size_t>(v)].colour = 0;
    }
    doc->m_notationConfig.showStandardVoice = 0;
    view->model().m_voiceViewFlags[2].shown = 0;
    // Gives bar lines at 0, 200, 400, 600 and 800. They must be in place before the beat list is
    // calculated from them.
    for (int s = 0; s < 1000; s += 200) doc->m_fixedBarLines.push_back({s, 0, 0});
    doc->calcBeatList();
    doc->calcChordList();
    // Play cursor and range mark are switched off so that their colours cannot fall on a pixel
    // that a test examines.
    view->model().m_playCursor = -1;
    view->model().m_rangeMarkOn = false;
    noten = frame->getNoten();
    update();
  }
  // The hook tables outlive the test, while the lambdas put into them capture the test's locals by
  // reference. Without this reset a later test could call into a dead stack frame.
  ~StaffPane() override {
    chordBarHooks() = {};
    staffPaneViewCalls() = saved;
  }
  // Needed after each change of notes, voices or chords: the views hear of it first, then the
  // layout is recalculated, then the events this queued are delivered before the test goes on.
  void update() {
    doc->UpdateAllViews(nullptr, 0, nullptr);
    noten->calcLayout();
    QApplication::processEvents();
  }
  // Draws the pane now and gives its buffer.
  QImage paint() {
    // repaint() paints at once, where update() would only queue it. The copy keeps the image
    // independent of the buffer, so a test can compare it with a later painting.
    noten->viewport()->repaint();
    return noten->getBuffer()->copy();
  }
  // Start and length are in samples, so a length of 50 is a quarter here; pitch is a MIDI number,
  // 72 being C5.
  void addTone(int s0, int length, int pitch, int voice) {
    int first = s0;
    modeltest::insertTone(*doc->toneTable(), s0, length, pitch, voice, {}, 0, first, 100);
  }
  // The step is finer than a semitone: A4 (MIDI 69) is 485 and C#5 (MIDI 73) is 525, which makes
  // ten steps per semitone. Both channels get the same level.
  void addCarpetCell(int s, int step, double level) {
    CToneCarpetCell cell;
    cell.pitchIndex = static_cast<int16_t>(step);
    cell.level[0] = cell.level[1] = encodeLevel(level);
    cell.onsetLevel[0] = cell.onsetLevel[1] = encodeLevel(level);
    doc->m_pToneCarpet->getSample(s).getCells().push_back(cell);
  }
  // Takes a sample for x but a plain viewport row for y. The tests use rows 5 and 10 for the chord
  // bar and row 60 for the staves.
  QPoint at(int sample, int y) const { return QPoint(noten->sampleToX(sample), y); }
  void move(QPoint p) { QTest::mouseMove(noten->viewport(), p); }

  CSpektrumNoten* noten = nullptr;
  // Initialised before the constructor body and the test body run, so it holds the hooks as they
  // were before a test replaced them.
  CStaffPaneViewCalls saved = staffPaneViewCalls();
};

// Requires all three channels to be low, so saturated blue, red or orange does not pass for ink.
bool dark(QRgb c) { return qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128; }

TEST_F(StaffPane, TheChordOfAToneStandsOnItsStaffPositionsInItsBar) {
  // C5 E5 G5 as a quarter at the start of the second bar.
  for (int pitch : {72, 76, 79}) addTone(200, 50, pitch, 1);
  update();
  const QImage image = paint();
  saveTestImage(image, "StaffPane-chord");
  ASSERT_EQ(noten->layout().count(), 1);
  ASSERT_EQ(noten->headPoints().size(), 3u);
  // The layout counts rows in the whole content, so the scroll position is taken off to get a row
  // of the image. The same conversion is needed wherever staffY or rowEnd meets a pixel.
  const int y0 = noten->layout().staffY[0] - noten->getScrollPosition().y();
  const int x0 = noten->sampleToX(200), x1 = noten->sampleToX(400);
  // Heads on the first beat stand a tenth of the bar's width after the bar line: in a bar 200
  // pixels wide that is 20 pixels.
  const int x = x0 + roundToInt((x1 - x0) * 0.1);
  std::vector<int> ys;
  for (const CStaffPoint& p : noten->headPoints()) {
    EXPECT_EQ(p.x, x);  // a downward stem keeps the heads beside it
    ys.push_back(p.y);
  }
  // Sorted because the order in which the heads are listed is not part of what is checked.
  std::sort(ys.begin(), ys.end());
  // y0 is the middle line, B4, and each staff position is 3 pixels. C5 is one position above it
  // (3), E5 three (9) and G5 five (15).
  EXPECT_EQ(ys, (std::vector<int>{y0 - 15, y0 - 9, y0 - 3}));
  // The head of G5 and the stem down to position -6 are drawn.
  int inked = 0;
  // Counts ink over seven pixels and asks for more than two, so the check does not depend on the
  // exact shape of the glyph.
  for (int dx = 0; dx < 7; ++dx) inked += dark(image.pixel(x + dx, y0 - 15));
  EXPECT_GT(inked, 2);
  // Position -6 lies 18 pixels under the middle line, so row 17 is just inside the stem's lower
  // end. A downward stem runs along the left edge of the heads, hence x itself.
  EXPECT_TRUE(dark(image.pixel(x, y0 + 17)));
  // The staff lines and a bar line.
  EXPECT_TRUE(dark(image.pixel(x0 + 30, y0 + 12)));
  EXPECT_TRUE(dark(image.pixel(x0, y0 - 6)));
}

TEST_F(StaffPane, WithoutVoicesOrBeatsTheStavesSaySo) {
  // Clearing the bar lines has no effect on the beats until the beat list is calculated again. The
  // tone added next is valid, yet without beats it must give no head.
  doc->m_fixedBarLines.clear();
  doc->calcBeatList();
  addTone(200, 50, 72, 1);
  update();
  paint();
  EXPECT_TRUE(noten->headPoints().empty());
  view->model().m_voiceViewFlags[1].shown = 0;
  update();
  EXPECT_EQ(noten->layout().count(), 0);
  // With the last voice hidden no staff is left, and 22 pixels is the height that remains. The
  // painting after it has to cope with zero staves.
  EXPECT_EQ(noten->getNeededHeight(), 22);
  paint();
}

TEST_F(StaffPane, CarpetColoursFillTheStaffWhereTheCarpetIsComputed) {
  doc->m_voices[1].notation.showCarpet = 1;
  doc->m_bContentOutside = 1;
  doc->m_carpetComputed.assign(1000, 1);
  // Leaves a gap from 300 to 319 inside the range that gets cells below, so that the flag alone,
  // not a lack of cells, decides about sample 310.
  for (int s = 300; s < 320; ++s) doc->m_carpetComputed[static_cast<size_t>(s)] = 0;
  // A4 in the space under the middle line, from sample 250 to 349.
  for (int s = 250; s < 350; ++s) addCarpetCell(s, 485, 0.8);
  view->model().m_visibility[0] = 100.0;
  view->model().m_toneViewBg[1] = 0;  // black carpet
  update();
  const QImage image = paint();
  saveTestImage(image, "StaffPane-carpet");
  const int y0 = noten->layout().staffY[0] - noten->getScrollPosition().y();
  // The alpha byte is forced to full on both sides, so only the colour is compared. Row y0 + 3 is
  // one staff position under the middle line, where A4 belongs.
  EXPECT_EQ(image.pixel(noten->sampleToX(270), y0 + 3) | 0xFF000000u, 0xFF000000u);
  // Not computed: as the staff left it.
  EXPECT_EQ(image.pixel(noten->sampleToX(310), y0 + 3) | 0xFF000000u, 0xFFFFFFFFu);
  // A column without cells, and rows far from the tone.
  EXPECT_EQ(image.pixel(noten->sampleToX(420), y0 + 3) | 0xFF000000u, 0xFFFFFFFFu);
  EXPECT_EQ(image.pixel(noten->sampleToX(270), y0 - 20) | 0xFF000000u, 0xFFFFFFFFu);
}

TEST_F(StaffPane, BlackKeysOfTheCarpetAreSpelledByTheChordInForce) {
  doc->m_voices[1].notation.showCarpet = 1;
  view->model().m_toneViewBg[1] = 3;  // red
  // C#5 / Db5 (MIDI 73, fine step 525) in every column.
  for (int s = 0; s < 400; ++s) addCarpetCell(s, 525, 0.8);
  update();
  // The first red row of a column.
  auto litRow = [&](const QImage& image, int sample) {
    const int x = noten->sampleToX(sample);
    // Starts at row 22 to pass over the chord bar, and goes downwards, so the result is the top
    // edge of the coloured band.
    for (int y = 22; y < image.height(); ++y)
      if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 80) return y;
    return -1;
  };
  // One chord for each tone role of the key: -1 flat, 0 the project's, +1 sharp.
  std::vector<CChordSymbol> templates;
  buildChordTemplates(templates);
  const int fifths = doc->m_notationConfig.key.fifths;
  std::set<int> rows;
  for (int role : {-1, 0, 1}) {
    const auto it = std::find_if(templates.begin(), templates.end(),
                                 [&](const CChordSymbol& c) { return c.getToneRole(fifths, 73) == role; });
    // A key may have no template that gives this pitch the wanted role. Such a role is skipped,
    // and the count of different rows at the end makes sure that enough of them were tried.
    if (it == templates.end()) continue;
    SCOPED_TRACE(role);
    // The chord begins at sample 200, so column 300 lies under it while column 100 still comes
    // before it.
    doc->m_chordSymbols = {{200, *it}};
    doc->calcChordList();
    update();
    const QImage image = paint();
    const CStaffPaneLayout& l = noten->layout();
    const int scroll = noten->getScrollPosition().y();
    // The middle index is the role shifted by one: -1, 0 and 1 become 0, 1 and 2. The last index
    // is the carpet's fine step.
    EXPECT_EQ(litRow(image, 300), l.rowEnd[0][static_cast<size_t>(role + 1)][525] - scroll);
    // Before the chord the project's set spells it.
    EXPECT_EQ(litRow(image, 100), l.rowEnd[0][1][525] - scroll);
    rows.insert(litRow(image, 300));
  }
  // Db and C# stand on different positions.
  EXPECT_GE(rows.size(), 2u);
}

TEST_F(StaffPane, ScrollingRecomputesOnlyTheExposedColumnsAndAChangeAll) {
  doc->m_voices[1].notation.showCarpet = 1;
  for (int s = 0; s < 1000; ++s) addCarpetCell(s, 505, 0.5);
  update();
  // Makes sure the view can really move by the 10 pixels used below; a clamped scroll would expose
  // fewer columns.
  ASSERT_GT(view->getHorzScrollLimit(), 30);
  // Discards what earlier paintings left, so the next one computes each visible column and gives
  // the full count to compare with.
  noten->OnUpdate();
  paint();
  const int all = noten->toneColourColumns();
  EXPECT_GT(all, 100);
  view->scrollToPosition(QPoint(10, 0));
  paint();
  // The count belongs to the last painting and is not a running sum: 10 columns appear at one
  // edge, then 10 at the other on the way back, then none.
  EXPECT_EQ(noten->toneColourColumns(), 10);
  view->scrollToPosition(QPoint(0, 0));
  paint();
  EXPECT_EQ(noten->toneColourColumns(), 10);
  paint();
  EXPECT_EQ(noten->toneColourColumns(), 0);
  // A zoom or a document change leaves nothing to reuse.
  view->model().m_visibility[0] = 50.0;
  paint();
  EXPECT_EQ(noten->toneColourColumns(), all);
  // An idle painting in between, so that the full count read afterwards can only come from the
  // document update and is not left over from the change before.
  paint();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  paint();
  EXPECT_EQ(noten->toneColourColumns(), all);
}

TEST_F(StaffPane, SettingTheSameHighlightRepaintsNothing) {
  paint();
  noten->setHighlightedVoices({});
  EXPECT_FALSE(noten->viewport()->testAttribute(Qt::WA_WState_InPaintEvent));
  int paints = 0;
  // Counts paint events on their way to the viewport. Returning false lets them through, so the
  // pane still paints as usual.
  struct Counter : QObject {
    int* n;
    explicit Counter(int* c) : n(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&paints);
  noten->viewport()->installEventFilter(&counter);
  // Delivers paintings still queued from the set-up, after which the counter starts from zero.
  QApplication::processEvents();
  paints = 0;
  noten->setHighlightedVoices({});
  QApplication::processEvents();
  EXPECT_EQ(paints, 0);
  noten->setHighlightedVoices({1});
  QApplication::processEvents();
  // A real change costs exactly one painting; the same set given again must leave the count where
  // it is.
  EXPECT_EQ(paints, 1);
  noten->setHighlightedVoices({1});
  QApplication::processEvents();
  EXPECT_EQ(paints, 1);
  noten->viewport()->removeEventFilter(&counter);
}

TEST_F(StaffPane, NamesOfferTheVoiceAndTheStavesTheTime) {
  paint();
  const CRect name = noten->layout().nameRects[0];
  move(QPoint((name.left + name.right) / 2, (name.top + name.bottom) / 2));
  EXPECT_EQ(noten->cursorId(), 32649);
  EXPECT_EQ(status(), QString::fromUtf8("Stimme 'V1'.    Klicken zum Bearbeiten der Stimmenoptionen!"));
  move(at(450, 60));
  EXPECT_EQ(noten->cursorId(), 0);
  // 450 samples at 100 per second are 4.5 seconds. The same movement also sets the marking line to
  // sample 450, which other tests have to allow for.
  EXPECT_EQ(status(), QStringLiteral("t = 4.500 s"));
  EXPECT_EQ(view->model().m_markLine, 450);
  // The start values differ from the expected 1 and -2, so a hook that is never called cannot
  // pass.
  int voice = -1, mode = 0;
  staffPaneViewCalls().configureVoice = [&](CSpektrumAnsicht&, int v, int m) {
    voice = v;
    mode = m;
  };
  QTest::mouseClick(noten->viewport(), Qt::LeftButton, {},
                    QPoint((name.left + name.right) / 2, (name.top + name.bottom) / 2));
  EXPECT_EQ(voice, 1);
  EXPECT_EQ(mode, -2);
}

TEST_F(StaffPane, FAndAltClicksComeFromTheKeyStateAndDoubleClicksStopAndStart) {
  paint();
  std::vector<std::string> calls;
  staffPaneViewCalls().toggleMarkLineFixed = [&](CSpektrumAnsicht&) { calls.push_back("fix"); };
  staffPaneViewCalls().setPlayCursor = [&](CSpektrumAnsicht&, int s, int a, int, int) {
    calls.push_back("cursor " + std::to_string(s) + " " + std::to_string(a));
  };
  // Stores the mode in the model as well as recording it. The second double click depends on this:
  // it finds playing under way and stops it.
  staffPaneViewCalls().setPlayMode = [&](CSpektrumAnsicht& v, int m, int k) {
    v.model().m_playMode = m;
    calls.push_back("play " + std::to_string(m) + " " + std::to_string(k));
  };
  staffPaneViewCalls().updateRangeMark = [&](CSpektrumAnsicht&, int s, bool, bool snap, bool) {
    calls.push_back("range " + std::to_string(s) + (snap ? " snapped" : ""));
  };
  // The click itself carries no modifiers, so the pane can learn of the held key only from the
  // view's key state. Each key is released again before the next click.
  view->keyState().setDown('F', true);
  QTest::mouseClick(noten->viewport(), Qt::LeftButton, {}, at(300, 60));
  view->keyState().setDown('F', false);
  view->keyState().setDown(0x12, true);
  QTest::mouseClick(noten->viewport(), Qt::LeftButton, {}, at(310, 60));
  view->keyState().setDown(0x12, false);
  QTest::mouseClick(noten->viewport(), Qt::LeftButton, {}, at(320, 60));
  QTest::mouseClick(noten->viewport(), Qt::LeftButton, {}, at(330, 10));
  QTest::mouseDClick(noten->viewport(), Qt::LeftButton, {}, at(340, 60));
  QTest::mouseDClick(noten->viewport(), Qt::LeftButton, {}, at(350, 60));
  // Clicks at row 60 give a plain range position, the one at row 10 in the chord bar a snapped
  // one. The first double click sets the cursor and starts; the second only stops, without moving
  // the cursor.
  const std::vector<std::string> expected{"fix",       "cursor 310 1", "range 320",
                                          "range 330 snapped", "cursor 340 0", "play 2 1",
                                          "play 0 0"};
  // A double click is a press, a release, then the double click.
  std::vector<std::string> seen;
  // rfind with position 0 tests for a prefix. It drops the range calls at 340 and 350 that belong
  // to the double clicks' own presses, and keeps those at 320 and 330.
  for (const std::string& c : calls)
    if (c.rfind("range 34", 0) != 0 && c.rfind("range 35", 0) != 0) seen.push_back(c);
  EXPECT_EQ(seen, expected);
}

TEST_F(StaffPane, TheHoveredTonesFrameReachesFromBeforeItsFirstHeadToAfterItsLast) {
  addTone(200, 50, 72, 1);
  update();
  view->model().m_viewMode = 1;
  const QImage plain = paint();
  ASSERT_EQ(noten->headPoints().size(), 1u);
  const CStaffPoint head = noten->headPoints()[0];
  // The hovered tone is named by a sample and its cell there, here the only cell at sample 200.
  view->model().m_hoverTone = {200, 0};
  const QImage framed = paint();
  // L = 6: from x - round(1.2) to x + round(7.8), one line distance high.
  auto changed = [&](int x, int y) { return plain.pixel(x, y) != framed.pixel(x, y); };
  // Each pair of checks fixes one edge exactly: the last pixel of the frame differs between the
  // two images, the next one outward does not.
  EXPECT_TRUE(changed(head.x - 1, head.y));
  EXPECT_FALSE(changed(head.x - 2, head.y));
  EXPECT_TRUE(changed(head.x + 8, head.y));
  EXPECT_FALSE(changed(head.x + 9, head.y));
  EXPECT_TRUE(changed(head.x + 3, head.y - 3));
  EXPECT_FALSE(changed(head.x + 3, head.y - 4));
}

// The frame finds the hovered tone by its cell. When another tone of its
// samples goes, by an edit or by an entering that takes tones out and puts
// new ones in, the cells after it move: the frame must not pass to the tone
// that now has the cell.
class StaffPaneCellsMove : public StaffPane, public testing::WithParamInterface<bool> {};

TEST_P(StaffPaneCellsMove, TheHoveredTonesFrameGoesToNoOtherNote) {
  const bool entering = GetParam();
  // C5 E5 G5 from sample 200: cells 0, 1 and 2 of their samples.
  for (int pitch : {72, 76, 79}) addTone(200, 50, pitch, 1);
  update();
  CToneTable* table = doc->toneTable();
  // Notes are remembered by pointer because cell numbers shift when a tone goes. Comparing
  // pointers later shows which note is really meant.
  const CToneNote* e5 = table->getCell(200, 1).note;
  const CToneNote* g5 = table->getCell(200, 2).note;

  // The pointer over E5 in the tone view, which shows the voice's notes.
  doc->m_voices[1].displayMode = 2;
  view->setViewMode(true, 0);
  // With one sample per pixel, content column 225 is sample 225, halfway through the tones.
  view->setSamplesPerPixel(1);
  CSpectrumViewModel& m = view->model();
  const int k = m.getToneKeyHeight();
  // Rows count from the top while pitches rise from 21 at the bottom. With a key height of 10, E5
  // (76) is 55 keys up, so its middle is 555 pixels above the lower end.
  const int row = m.contentHeight() - ((76 - 21) * k + k / 2) - 1;
  QWidget* port = view->viewport();
  view->scrollToPosition(QPoint(100, std::max(0, row - port->height() / 2)));
  QApplication::processEvents();
  // The scroll position is read back instead of assumed, since the view may have limited the
  // requested one.
  const QPoint p(225 - m.host().scrollX(), row - m.host().scrollY());
  ASSERT_TRUE(port->rect().contains(p));
  QMouseEvent move(QEvent::MouseMove, p, port->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(port, &move);
  ASSERT_EQ(m.m_toneHit, 1);
  paint();
  ASSERT_EQ(noten->framedHoverNote(), e5);

  if (entering) {
    // C5 taken out and entered again while the views have no table.
    {
      // The guard must go out of scope before the views are updated, so that they have the table
      // again when they are told to look at it.
      CSpektrumDok::CEnteringTones guard(*doc);
      // Taking out cell 0 moves E5 and G5 down by one, and the new C5 goes in after them. G5 then
      // sits in cell 1, where E5 was hovered.
      table->removeTone(200, 0, nullptr);
      int first = 200;
      modeltest::insertTone(*table, 200, 50, 72, 1, {}, 0, first, 100);
    }
    doc->UpdateAllViews(nullptr, 0x4B, nullptr);
  } else {
    // C5 marked and deleted.
    m.clearMarkedTones();
    // Marks are cleared first so that the delete command takes C5 alone.
    m.setToneMarked(200, 0, true);
    ASSERT_TRUE(doToneEditCommand(m, 40151));
  }
  ASSERT_EQ(table->getCell(200, 1).note, g5);  // G5 has E5's old cell
  paint();
  EXPECT_NE(noten->framedHoverNote(), g5);
  // Showing no frame until the pointer moves again is allowed, and so is a frame still on E5; only
  // a different note is wrong.
  EXPECT_TRUE(!noten->framedHoverNote() || noten->framedHoverNote() == e5);
  // Hovered again, the frame is E5's.
  QApplication::sendEvent(port, &move);
  paint();
  EXPECT_EQ(noten->framedHoverNote(), e5);
}

// Runs the test once with a deletion (false) and once with tones entered anew (true); the function
// turns the value into a readable suffix.
INSTANTIATE_TEST_SUITE_P(StaffPane, StaffPaneCellsMove, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Entering" : "Edit"; });

TEST_F(StaffPane, TheChordPopupCopiesAndPastesThroughTheViewsCommands) {
  doc->m_chordSymbols = {{200, CChordSymbol(2, 0, 0)}, {300, CChordSymbol(2, 7, 7)}};
  doc->calcChordList();
  update();
  paint();
  // Over the first chord: no range items, no paste yet.
  move(at(210, 10));
  ASSERT_EQ(noten->chordSel().hoveredChord, 0);
  EXPECT_TRUE(noten->hasChordSelection());
  // Returns while the popup is still open, which is why its actions can be examined and triggered
  // from here.
  noten->OnContextMenu(noten->mapToGlobal(at(210, 10)));
  ASSERT_NE(noten->chordPopup(), nullptr);
  EXPECT_TRUE(noten->popupOpen());
  QStringList items;
  for (QAction* a : noten->chordPopup()->actions())
    if (!a->isSeparator()) items << a->text();
  EXPECT_FALSE(items.join('|').contains("Bereich:"));
  EXPECT_FALSE(items.join('|').contains(QString::fromUtf8("einfügen")));
  EXPECT_EQ(items.first(), QStringLiteral("A&kkord bearbeiten...\tB"));
  // Popup actions are looked up by object name, made of "cmd" and the command number, so the test
  // does not depend on their order or wording.
  QAction* copy = noten->chordPopup()->findChild<QAction*>("cmd40194");
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  EXPECT_FALSE(noten->popupOpen());
  ASSERT_EQ(chordClipboard().size(), 1u);
  // Pasted on a free eighth after the chords.
  move(at(462, 10));
  // An eighth is 25 samples, so sample 462 falls between 450 and 475 and the insert position is
  // 450.
  ASSERT_EQ(noten->chordSel().insertPos, 450);
  noten->OnContextMenu(noten->mapToGlobal(at(462, 10)));
  QAction* paste = noten->chordPopup()->findChild<QAction*>("cmd40196");
  ASSERT_NE(paste, nullptr);
  paste->trigger();
  ASSERT_EQ(doc->m_chordSymbols.size(), 3u);
  EXPECT_EQ(doc->m_chordSymbols[2].position, 450);
  // Root 0 shows that the first chord was copied; the second one has 7.
  EXPECT_EQ(doc->m_chordSymbols[2].symbol.root, 0);
  // The clipboard is shared beyond this fixture. Left filled, it would add a paste item to popups
  // in later tests.
  chordClipboard().clear();
}

TEST_F(StaffPane, ANewChordComesFromTheDialogAndPlayingGoesToTheDevice) {
  doc->m_chordSymbols = {{200, CChordSymbol(2, 0, 0)}};
  doc->calcChordList();
  update();
  paint();
  std::vector<std::string> titles;
  // Stands in for the dialog: it replaces the chord and returns true, as if the user had confirmed
  // it.
  chordBarHooks().editChord = [&](CChordSymbol& s, const std::string& title, int) {
    titles.push_back(title);
    s = CChordSymbol(3, 2, 2);
    return true;
  };
  std::vector<int> played;
  chordBarHooks().playChord = [&](const CChordSymbol& s) { played.push_back(s.root); };
  move(at(312, 10));
  ASSERT_EQ(noten->chordSel().insertPos, 300);
  noten->OnContextMenu(noten->mapToGlobal(at(312, 10)));
  ASSERT_NE(noten->chordPopup(), nullptr);
  // The first click after the popup only closes it.
  noten->chordPopup()->close();
  int ranges = 0;
  staffPaneViewCalls().updateRangeMark = [&](CSpektrumAnsicht&, int, bool, bool, bool) { ++ranges; };
  // Closing the popup does not yet end the pane's open state. This click ends it and is used up by
  // that, so no range may be set.
  QTest::mouseClick(noten->viewport(), Qt::LeftButton, {}, at(312, 60));
  EXPECT_FALSE(noten->popupOpen());
  EXPECT_EQ(ranges, 0);
  move(at(312, 10));
  noten->OnContextMenu(noten->mapToGlobal(at(312, 10)));
  QAction* add = noten->chordPopup()->findChild<QAction*>("cmd40199");
  ASSERT_NE(add, nullptr);
  add->trigger();
  ASSERT_EQ(doc->m_chordSymbols.size(), 2u);
  EXPECT_EQ(doc->m_chordSymbols[1].position, 300);
  EXPECT_EQ(titles, (std::vector<std::string>{"Neuer Akkord"}));
  // Key V plays the hovered chord through the view's key handler.
  move(at(312, 60));
  // The pointer has just left the chord bar; coming back makes the pane look again, and it now
  // finds the inserted chord at 300 instead of a free place.
  move(at(312, 10));
  ASSERT_EQ(noten->chordSel().hoveredChord, 1);
  EXPECT_TRUE(view->handleKeyDown(true, false, 'V', {}));
  EXPECT_EQ(played, (std::vector<int>{2}));
}

TEST_F(StaffPane, MarkingLineAndPlayCursorLeaveTheChordBarWhileAChordIsSelected) {
  view->model().m_markLine = 250;
  view->model().m_playCursor = 350;
  move(at(450, 60));
  // The mouse movement has set the marking line to its own sample, 450, so it is put back to 250
  // before painting. The same is done after the last movement.
  view->model().m_markLine = 250;
  const QImage shown = paint();
  // Tolerant colour tests, so that small differences in the painted shade do not matter.
  auto blue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; };
  auto orange = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 120 && qGreen(c) < 180 && qBlue(c) < 60; };
  EXPECT_TRUE(blue(shown.pixel(noten->sampleToX(250), 5)));
  EXPECT_TRUE(orange(shown.pixel(noten->sampleToX(350), 5)));
  move(at(462, 10));
  ASSERT_GE(noten->chordSel().insertPos, 0);
  const QImage selected = paint();
  EXPECT_FALSE(blue(selected.pixel(noten->sampleToX(250), 5)));
  EXPECT_FALSE(orange(selected.pixel(noten->sampleToX(350), 5)));
  // The insert marker instead, one pixel right of its sample.
  EXPECT_TRUE(blue(selected.pixel(noten->sampleToX(450) + 1, 5)));
  move(at(462, 60));
  view->model().m_markLine = 250;
  const QImage again = paint();
  EXPECT_TRUE(blue(again.pixel(noten->sampleToX(250), 5)));
}

TEST_F(StaffPane, ScrollingToAHiddenVoiceDoesNothing) {
  view->model().m_voiceViewFlags[2].shown = 1;
  for (int v = 3; v < 8; ++v) {
    doc->m_voices[static_cast<size_t>(v)].name = "V" + std::to_string(v);
  }
  update();
  // The rest means nothing unless the named voices make the staves higher than the pane.
  ASSERT_GT(noten->getVertScrollLimit(), 0);
  noten->scrollToVoice(7);
  const int y = noten->getScrollPosition().y();
  EXPECT_GT(y, 0);
  view->model().m_voiceViewFlags[9].shown = 0;
  // Neither voice has a staff to scroll to, so the position reached for voice 7 must stay as it
  // is.
  noten->scrollToVoice(9);
  noten->scrollToVoice(0);  // the standard voice is not shown
  EXPECT_EQ(noten->getScrollPosition().y(), y);
  // Voice 1 has the topmost staff, so going to it leads back to the very top.
  noten->scrollToVoice(1);
  EXPECT_EQ(noten->getScrollPosition().y(), 0);
}

TEST_F(StaffPane, TheButtonsGoWhenTheHeaderIsNarrow) {
  setControlWidth(123);
  paint();
  EXPECT_TRUE(noten->voicesButton()->isVisible());
  EXPECT_EQ(noten->voicesButton()->geometry().left(), 18);
  const QList<int> sizes = frame->topSplitter()->sizes();
  // The width taken from the first two parts goes to the third, keeping the total: 100, 50 and 650
  // would become 43, 0 and 757.
  frame->topSplitter()->setSizes({43, 0, sizes[0] + sizes[1] + sizes[2] - 43});
  QApplication::processEvents();
  paint();
  QApplication::processEvents();
  // Confirms that the splitter really made the header narrow, since it may adjust the sizes it is
  // given.
  ASSERT_LT(noten->getViewOffset() - 2, 100);
  EXPECT_FALSE(noten->voicesButton()->isVisible());
  EXPECT_FALSE(noten->noteDisplayButton()->isVisible());
  // The button bar covers the header only.
  const QImage image = paint();
  // Three pixels left of the view offset is still header, so the bar's background colour must
  // reach that far.
  EXPECT_EQ(image.pixel(noten->getViewOffset() - 3, 5) | 0xFF000000u, QColor(211, 230, 245).rgb());
}

}  // namespace
