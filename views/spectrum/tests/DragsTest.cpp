// The view's drags driven through their press, move and end handlers with
// pointer positions of a small project.
#include "documents/DocServices.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/SpektrumNoten.h"
#include "views/panes/tests/SpektrumWindowFixture.h"
#include "views/spectrum/model/tests/TestProject.h"

namespace {

constexpr int kSamples = 400;
constexpr int kRows = 200;

// 400 samples of 200 frequency rows at 100 samples a second, 4/4 with bars
// of 160 samples (eighths of 20), one sample per pixel.
class Drags : public SpektrumWindow {
 protected:
  Drags() {
    for (auto& spec : doc->m_pSpectrum) {
      spec->setFFTFrqs(8000, 4096);
      spec->init(kSamples, kRows);
      spec->setSampleRate(100.0);
    }
    doc->toneTable()->setNumSamples(kSamples);
    doc->m_pToneCarpet->setNumChan(2);
    doc->m_pToneCarpet->setNumSamples(kSamples);
    doc->m_voices.assign(14, {});
    doc->m_voices[0].name = "Stimme 0";
    doc->m_voices[0].displayMode = 2;
    for (auto* family : {&doc->m_freqBoxes, &doc->m_toneBoxes}) {
      family->resize(CSpektrumDok::kProfiles);
      for (auto& lists : *family) lists.resize(CSpektrumDok::kBoxLists);
    }
    doc->m_fixedBarLines = {{0, 0, 0}, {160, 0, 0}, {320, 0, 0}};
    doc->calcBeatList();
    doc->calcChordList();
    view->OnUpdate(nullptr, 0, nullptr);
    view->setSamplesPerPixel(1);
    QApplication::processEvents();
    setMessageService(&messages);
    docUndoCache().registerDoc(doc.get(), false);
  }
  ~Drags() override {
    view->endMouseOperation(true);
    docUndoCache().unregisterDoc(doc.get());
    setMessageService(nullptr);
  }

  CSpectrumViewModel& m() { return view->model(); }
  int steps() const { return docUndoCache().getStepCount(doc.get()); }
  std::string undoText() const { return docUndoCache().getUndoText(doc.get()); }

  // The pointer over a sample and an absolute pixel row.
  CMousePos at(int sample, int absRow, bool ctrl = false, bool shift = false) {
    const QPoint sp = view->getScrollPosition();
    const int spp = m().m_samplesPerPixel;
    return m().mousePosAt(sample / spp - sp.x(), absRow - sp.y(), sp.x(), sp.y(), ctrl, shift, false);
  }
  // The tone view's pointer over a pixel row counted from the bottom.
  CMousePos atRow(int sample, int row, bool ctrl = false) {
    return at(sample, m().contentHeight() - 1 - row, ctrl);
  }
  void toneView() {
    view->setViewMode(true, 0);
    QApplication::processEvents();
  }

  // A box of the family's edit profile: samples first..end, rows counted from
  // the top top..bottom (exclusive ends).
  CSpecBoxHandle& addBox(int family, int kind, int first, int top, int end, int bottom) {
    auto& list = (family ? doc->m_toneBoxes : doc->m_freqBoxes)[profile()][static_cast<size_t>(kind)];
    const int rows = family ? CSpecBoxHandle::kToneRows : kRows;
    CSpecBoxHandle h;
    h.first = first;
    h.end = end;
    h.high = rows - top;
    h.low = rows - bottom;
    h.box = family ? std::unique_ptr<CSpecBox>(createToneViewBox(kind)) : createFreqViewBox(kind);
    list.push_back(std::move(h));
    return list.back();
  }
  std::vector<CSpecBoxHandle>& freqList(int kind) { return doc->m_freqBoxes[profile()][static_cast<size_t>(kind)]; }
  size_t profile() { return static_cast<size_t>(m().m_editProfile); }
  void hover(int hit, int kind, int index) {
    m().m_boxHit = hit;
    m().m_boxKind = kind;
    m().m_boxIndex = index;
  }
  static std::array<int, 4> range(const CSpecBoxHandle& h) { return {h.first, kRows - h.high, h.end, kRows - h.low}; }

  // The tone of pitch over samples s0 .. s0 + length - 1.
  void addTone(int s0, int length, int pitch) {
    int first = s0;
    modeltest::insertTone(*doc->toneTable(), s0, length, pitch, 0, {}, 0, first);
  }

  ScriptedMessageService messages;
};

TEST_F(Drags, BoxMovedAgainstTheEdgesKeepsItsSizeAndUndoes) {
  addBox(0, 1, 100, 50, 150, 80);
  hover(1, 1, 0);
  ASSERT_TRUE(view->pressBox(at(120, 60)));
  EXPECT_TRUE(m().isMouseEditing());
  EXPECT_EQ(undoText(), "Box verschieben");
  // Far right and above the top: the end stops at the sample count, the top at 0.
  view->moveBoxDrag(at(1000, -40));
  EXPECT_EQ(range(freqList(1)[0]), (std::array<int, 4>{kSamples - 50, 0, kSamples, 30}));
  view->moveBoxDrag(at(-500, 1000));
  EXPECT_EQ(range(freqList(1)[0]), (std::array<int, 4>{0, kRows - 30, 50, kRows}));
  view->moveBoxDrag(at(140, 70));
  view->endBoxDrag(false);
  EXPECT_FALSE(m().m_boxDragging);
  EXPECT_EQ(range(freqList(1)[0]), (std::array<int, 4>{120, 60, 170, 90}));
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(steps(), 1);
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(range(freqList(1)[0]), (std::array<int, 4>{100, 50, 150, 80}));
}

TEST_F(Drags, BordersStopOneBeforeTheOppositeBorderAndAtTheData) {
  addBox(0, 0, 100, 50, 150, 80);
  // Left and top border (a corner) pulled past the opposite ones.
  hover(4 | 16, 0, 0);
  ASSERT_TRUE(view->pressBox(at(101, 52)));
  EXPECT_EQ(undoText(), "Boxgrenzen");
  view->moveBoxDrag(at(300, 150));
  EXPECT_EQ(range(freqList(0)[0]), (std::array<int, 4>{149, 79, 150, 80}));
  view->endBoxDrag(false);
  // Right and bottom border pulled beyond the data.
  hover(8 | 32, 0, 0);
  ASSERT_TRUE(view->pressBox(at(149, 79)));
  view->moveBoxDrag(at(2000, 2000));
  EXPECT_EQ(range(freqList(0)[0]), (std::array<int, 4>{149, 79, kSamples, kRows}));
  view->endBoxDrag(false);
  EXPECT_EQ(steps(), 2);
}

TEST_F(Drags, UnchangedBoxDragsLeaveNoStepAndCancelKeepsTheLastPosition) {
  addBox(0, 1, 100, 50, 150, 80);
  // Moved away and back: no step.
  hover(1, 1, 0);
  ASSERT_TRUE(view->pressBox(at(120, 60)));
  view->moveBoxDrag(at(180, 90));
  view->moveBoxDrag(at(120, 60));
  view->endBoxDrag(false);
  EXPECT_EQ(steps(), 0);
  // A Ctrl copy released unmoved: neither copy nor step.
  ASSERT_TRUE(view->pressBox(at(120, 60, true)));
  EXPECT_EQ(freqList(1).size(), 2u);
  EXPECT_EQ(undoText(), "Box kopieren");
  view->endBoxDrag(false);
  EXPECT_EQ(freqList(1).size(), 1u);
  EXPECT_EQ(steps(), 0);
  // A cancelled drag (Esc) keeps where the box went and its step.
  hover(1, 1, 0);
  ASSERT_TRUE(view->pressBox(at(120, 60)));
  view->moveBoxDrag(at(130, 60));
  view->endMouseOperation(true);
  EXPECT_EQ(range(freqList(1)[0])[0], 110);
  EXPECT_EQ(steps(), 1);
  // Shift, Alt and Ctrl on a border start nothing.
  hover(8, 1, 0);
  EXPECT_FALSE(view->pressBox(at(159, 60, true)));
  EXPECT_FALSE(view->pressBox(at(159, 60, false, true)));
  EXPECT_FALSE(m().m_boxDragging);
}

TEST_F(Drags, CtrlDragMovesACopyAndUndoRemovesIt) {
  addBox(0, 1, 100, 50, 150, 80);
  hover(1, 1, 0);
  ASSERT_TRUE(view->pressBox(at(120, 60, true)));
  view->moveBoxDrag(at(220, 60, true));
  view->endBoxDrag(false);
  ASSERT_EQ(freqList(1).size(), 2u);
  EXPECT_EQ(range(freqList(1)[0])[0], 100);
  EXPECT_EQ(range(freqList(1)[1])[0], 200);
  ASSERT_NE(freqList(1)[1].box, nullptr);
  EXPECT_NE(freqList(1)[1].box.get(), freqList(1)[0].box.get());
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(freqList(1).size(), 1u);
}

TEST_F(Drags, ShiftHandleMovesByWholeSemitonesOrFinerWithCtrl) {
  toneView();
  CSpecBoxHandle& h = addBox(1, 2, 100, 300, 200, 400);
  const int k = m().getToneKeyHeight();
  hover(2, 2, 0);
  m().m_boxHandle = 0;
  ASSERT_TRUE(view->pressBox(atRow(150, 300)));
  EXPECT_EQ(undoText(), "Box Tonhöhenverschiebung");
  auto* box = static_cast<CToneTransposeBox*>(h.box.get());
  view->moveBoxDrag(atRow(150, 300 + 2 * k + k / 3));
  EXPECT_DOUBLE_EQ(box->semitones[0], 2.0);
  view->moveBoxDrag(atRow(150, 300 - k / 2, true));
  EXPECT_DOUBLE_EQ(box->semitones[0], std::round(-(k / 2) * 100.0 / k) / 100.0);
  // Back to its start value exactly: the step goes again.
  view->moveBoxDrag(atRow(150, 300));
  view->endBoxDrag(false);
  EXPECT_EQ(box->semitones[0], 0.0);
  EXPECT_EQ(steps(), 0);
}

TEST_F(Drags, BarLineKeepsTenPixelsFromItsNeighbours) {
  view->setSamplesPerPixel(2);
  m().m_barLineHit = 1;
  ASSERT_TRUE(view->startBarLineDrag(at(160, 10)));
  EXPECT_TRUE(m().isMouseEditing());
  view->moveBarLineDrag(at(0, 10));
  EXPECT_EQ(m().m_barLineDragSample, 20);
  view->moveBarLineDrag(at(398, 10));
  EXPECT_EQ(m().m_barLineDragSample, 300);
  view->moveBarLineDrag(at(250, 10));
  view->endBarLineDrag(false);
  EXPECT_EQ(doc->m_fixedBarLines[1].sample, 250);
  EXPECT_EQ(undoText(), "Festen Taktstrich verschieben");
  EXPECT_EQ(doc->m_beatList.beats[static_cast<size_t>(doc->m_beatList.findBeat(250))].sample, 250);
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(doc->m_fixedBarLines[1].sample, 160);

  // A line already closer than ten pixels stays but comes no closer.
  doc->m_fixedBarLines[1].sample = 10;
  m().m_barLineHit = 1;
  ASSERT_TRUE(view->startBarLineDrag(at(10, 10)));
  view->moveBarLineDrag(at(0, 10));
  EXPECT_EQ(m().m_barLineDragSample, 10);
  view->moveBarLineDrag(at(12, 10));
  EXPECT_EQ(m().m_barLineDragSample, 12);
  // Cancelled: no change, no step.
  view->endBarLineDrag(true);
  EXPECT_EQ(doc->m_fixedBarLines[1].sample, 10);
  EXPECT_EQ(steps(), 0);
  // The last line stops at the last sample; unmoved it still records a step.
  m().m_barLineHit = 2;
  ASSERT_TRUE(view->startBarLineDrag(at(320, 10)));
  view->moveBarLineDrag(at(1000, 10));
  EXPECT_EQ(m().m_barLineDragSample, kSamples - 1);
  view->moveBarLineDrag(at(320, 10));
  view->endBarLineDrag(false);
  EXPECT_EQ(steps(), 1);
  // Modifier keys start no bar-line drag.
  EXPECT_FALSE(view->startBarLineDrag(at(320, 10, true)));
}

TEST_F(Drags, RubberBandMarksOnlyKeysWhollyInside) {
  toneView();
  addTone(50, 20, 60);
  addTone(60, 20, 64);
  addTone(200, 20, 60);
  const int k = m().getToneKeyHeight();
  // Rows of key 60: (60 - 21) * k .. (60 - 21 + 1) * k - 1 from the bottom.
  const int key60 = (60 - 21) * k, key64 = (64 - 21) * k;
  struct Case {
    int s0, r0, s1, r1;
    bool shift;
    size_t marked;
  };
  const Case cases[] = {
      {40, key60, 100, key64 + k - 1, false, 2},        // both keys wholly inside
      {40, key60 + 1, 100, key64 + k - 1, false, 1},   // key 60 cut at its bottom
      {40, key60, 100, key64 + k - 2, false, 1},       // key 64 cut at its top
      {40, key60, 100, key60 + 10, false, 0},          // only 10 pixels high
      {40, key60, 50, key64 + k - 1, false, 0},        // only 10 samples wide
      {60, key60, 65, key64 + k - 1, true, 3},         // Shift: the whole time axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r1);
    messages.clear();
    view->startRubberBand(atRow(c.s0, c.r0));
    EXPECT_TRUE(m().m_rubberBand);
    view->moveRubberBand(atRow(c.s1, c.r1, false));
    if (c.shift) view->moveRubberBand(at(c.s1, m().contentHeight() - 1 - c.r1, false, true));
    view->endRubberBand(false);
    EXPECT_FALSE(m().m_rubberBand);
    EXPECT_EQ(m().m_markedTones.size(), c.marked);
    const bool tooSmall = c.r1 - c.r0 <= 10 || c.s1 - c.s0 <= 10;
    EXPECT_EQ(messages.shown().size(), c.marked == 0 && !tooSmall ? 1u : 0u);
  }
  // An empty band big enough tells how to mark a range instead.
  view->startRubberBand(atRow(300, 0));
  view->moveRubberBand(atRow(390, 100));
  view->endRubberBand(false);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text.rfind("Der aufgezogene Rahmen zum Markieren von Tönen ist leer.", 0), 0u);
  // Cancelled: the marks cleared at the press stay cleared, no message.
  m().markTonesInRange(0, kSamples - 1, 21, 108, nullptr);
  ASSERT_FALSE(m().m_markedTones.empty());
  messages.clear();
  view->startRubberBand(atRow(40, key60));
  view->moveRubberBand(atRow(100, key64 + k - 1));
  view->endRubberBand(true);
  EXPECT_TRUE(m().m_markedTones.empty());
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(Drags, FreeRangeClicksAndShiftExtension) {
  m().m_rangeMarkOn = true;
  m().m_rangeStart = 100;
  m().m_rangeEnd = 200;
  // A click inside the range without moving removes it.
  m().m_lastMouse = {150, 10};
  view->updateRangeMark(150, false, false, false);
  EXPECT_EQ(m().m_rangeDrag, 0);
  EXPECT_FALSE(m().m_rangeMarkOn);
  view->endRangeDrag(false);
  EXPECT_EQ(m().m_rangeDrag, -1);
  // A click outside gives a one-sample range that stays, and a drag spans it.
  m().m_lastMouse = {300, 10};
  view->updateRangeMark(300, false, false, false);
  EXPECT_TRUE(m().m_rangeMarkOn);
  EXPECT_EQ(m().m_rangeStart, 300);
  EXPECT_EQ(m().m_rangeEnd, 300);
  view->moveRangeDrag(at(250, 10));
  EXPECT_EQ(m().m_rangeStart, 250);
  EXPECT_EQ(m().m_rangeEnd, 300);
  view->moveRangeDrag(at(5000, 10));
  EXPECT_EQ(m().m_rangeEnd, kSamples - 1);
  view->endRangeDrag(false);
  // Shift-click extends from the farther end.
  m().m_rangeStart = 100;
  m().m_rangeEnd = 200;
  m().m_lastMouse = {120, 10};
  view->updateRangeMark(120, true, false, false);
  EXPECT_EQ(m().m_rangeStart, 120);
  EXPECT_EQ(m().m_rangeEnd, 200);
  view->endRangeDrag(false);
  // Without a marked range Shift-click does nothing.
  m().m_rangeMarkOn = false;
  view->updateRangeMark(50, true, false, false);
  EXPECT_EQ(m().m_rangeDrag, -1);
  EXPECT_FALSE(m().m_rangeMarkOn);
}

TEST_F(Drags, SnappedRangeCoversHalfBeatsOrWholeChords) {
  int first = 0, last = 0, index = 0;
  // Eighths of 20 samples; a sample snaps to the nearest boundary, at the
  // end to the segment before it.
  view->getBeatSegment(45, first, last, index, true);
  EXPECT_EQ((std::array<int, 3>{first, last, index}), (std::array<int, 3>{40, 59, -1}));
  view->getBeatSegment(79, first, last, index, false);
  EXPECT_EQ((std::array<int, 2>{first, last}), (std::array<int, 2>{60, 79}));
  view->getBeatSegment(399, first, last, index, true);
  EXPECT_EQ(last, kSamples - 1);
  EXPECT_LE(first, last);

  // From the chord bar: the range runs from the pressed segment to the one
  // under the pointer.
  view->updateRangeMark(45, false, true, true);
  EXPECT_EQ(m().m_rangeDrag, 1);
  EXPECT_EQ(m().m_rangeStart, 40);
  EXPECT_EQ(m().m_rangeEnd, 59);
  view->moveRangeDrag(at(105, -1));
  EXPECT_EQ(m().m_rangeStart, 40);
  EXPECT_EQ(m().m_rangeEnd, 119);
  view->endRangeDrag(false);

  // A chord from bar 2 to its end: any sample in it marks the whole chord.
  CChordSymbolEntry chord;
  chord.position = 160;
  doc->m_chordSymbols = {chord};
  doc->calcChordList();
  ASSERT_EQ(doc->m_chordList.getNumEntries(), 1);
  view->updateRangeMark(170, false, true, true);
  view->moveRangeDrag(at(200, -1));
  EXPECT_EQ(m().m_rangeStart, 160);
  EXPECT_EQ(m().m_rangeEnd, 319);
  view->endRangeDrag(false);
  view->getBeatSegment(300, first, last, index, true);
  EXPECT_EQ(index, 0);
}

TEST_F(Drags, ChordBarPressAndDragGoThroughTheView) {
  CSpektrumNoten* score = view->getNoten();
  ASSERT_NE(score, nullptr);
  QWidget* vp = score->viewport();
  const int vo = score->getViewOffset();
  const int sx = view->getScrollPosition().x();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(vo + 45 - sx, 3));
  EXPECT_EQ(m().m_rangeDrag, 1);
  QTest::mouseMove(vp, QPoint(vo + 105 - sx, 3));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(vo + 105 - sx, 3));
  EXPECT_EQ(m().m_rangeDrag, -1);
  EXPECT_TRUE(m().m_rangeMarkOn);
  EXPECT_EQ(m().m_rangeStart, 40);
  EXPECT_EQ(m().m_rangeEnd, 119);
}

TEST_F(Drags, NewToneBoundsAndTheYKey) {
  toneView();
  m().m_newToneState = 0;
  m().m_newToneAnchor = 100;
  m().m_newToneRow = 390;
  view->startNewToneDrag(atRow(150, 400));
  EXPECT_EQ(m().m_newToneState, 1);
  EXPECT_EQ(m().m_newToneEnd, 150);
  view->moveNewToneDrag(atRow(80, 400));
  EXPECT_EQ(m().m_newToneStart, 80);
  view->moveNewToneDrag(atRow(100, 400));
  EXPECT_EQ(m().m_newToneStart, 100);
  // Outside the data nothing moves.
  view->moveNewToneDrag(atRow(kSamples + 50, 400));
  EXPECT_EQ(m().m_newToneEnd, 150);
  // Y still held: the tone stays pending.
  view->keyState().setDown('Y', true);
  view->endNewToneDrag(false);
  EXPECT_EQ(m().m_newToneState, 0);
  // Y released before the button: the tone goes.
  view->startNewToneDrag(atRow(60, 400));
  EXPECT_EQ(m().m_newToneStart, 60);
  view->keyState().setDown('Y', false);
  view->endNewToneDrag(false);
  EXPECT_EQ(m().m_newToneState, -1);
}

TEST_F(Drags, VisibilityDragMovesTheChosenSlider) {
  QSlider* sliders[3] = {regelung->m_sliderSpectrum, regelung->m_sliderWaveLines, regelung->m_sliderMidiNotes};
  const int before[3] = {sliders[0]->value(), sliders[1]->value(), sliders[2]->value()};
  // Ctrl: the MIDI notes' slider, moved by the pointer's rows and clamped.
  view->startVisibilityDrag(at(10, 50, true));
  EXPECT_EQ(m().m_visibilityDrag, 2);
  const int y0 = at(10, 50).y;
  view->moveVisibilityDrag(m().mousePosAt(10, y0 + 7, 0, 0, true, false, false));
  EXPECT_EQ(sliders[2]->value(), std::clamp(before[2] + 7, sliders[2]->minimum(), sliders[2]->maximum()));
  view->moveVisibilityDrag(m().mousePosAt(10, y0 + 100000, 0, 0, false, false, false));
  EXPECT_EQ(sliders[2]->value(), sliders[2]->maximum());
  EXPECT_EQ(sliders[0]->value(), before[0]);
  view->endVisibilityDrag(false);
  EXPECT_EQ(m().m_visibilityDrag, -1);
  // Shift: the wave lines' slider.
  view->startVisibilityDrag(at(10, 50, false, true));
  EXPECT_EQ(m().m_visibilityDrag, 1);
  view->moveVisibilityDrag(m().mousePosAt(10, y0 - 100000, 0, 0, false, false, false));
  EXPECT_EQ(sliders[1]->value(), sliders[1]->minimum());
  view->endMouseOperation(false);
  EXPECT_EQ(m().m_visibilityDrag, -1);
}

TEST_F(Drags, KeyAuditionRunsUntilReleased) {
  toneView();
  view->startKeyAudition(atRow(10, 0));
  EXPECT_TRUE(m().m_keyAudition);
  EXPECT_TRUE(m().isMouseEditing());
  // Another press waits until it ends.
  m().m_barLineHit = 1;
  EXPECT_FALSE(view->startBarLineDrag(at(160, 10)));
  view->moveKeyAudition(atRow(10, 5 * m().getToneKeyHeight()));
  view->endMouseOperation(false);
  EXPECT_FALSE(m().m_keyAudition);
  EXPECT_FALSE(m().isMouseEditing());
}

}  // namespace
