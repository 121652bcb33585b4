// The wave window as a user drives it: control pane, drawing, zoom, keys,
// mouse selection and the status read-out.
#include "views/wave/tests/WaveWindowFixture.h"

#include "views/wave/draw/WaveDraw.h"
#include "framework/ui/GdiTools.h"

#include <QKeyEvent>

#include <cmath>

namespace {

// ---- frame and control pane ----

TEST_F(WaveWindowTest, ControlPaneSnapsBackTo61AndShowsNothingBelow21) {
  open(2, 4000, 1000, sineOf);
  EXPECT_EQ(pane()->width(), 61);
  // The sizes are asked for through the splitter, so the wait gives the pane time to come back
  // from 120 to 61.
  frame->splitter()->setSizes({120, 540});
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane()->width() == 61; })) << pane()->width();

  // 15 is under the limit of 21: the pane keeps this width instead of going back to 61, and hides
  // its slider.
  frame->splitter()->setSizes({15, 645});
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane()->width() == 15; })) << pane()->width();
  EXPECT_FALSE(pane()->slider()->isVisible());
  EXPECT_TRUE(pane()->toolTextAt(QPoint(10, 10)).isEmpty()) << "tooltips are off";

  frame->splitter()->setSizes({61, 599});
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane()->slider()->isVisible(); }));
  EXPECT_EQ(pane()->toolTextAt(pane()->buttonRects()[1].center()),
            QString::fromUtf8("L- und R-Kanal (Darstellung im gleichen Fenster)"));
  EXPECT_EQ(pane()->toolTextAt(QPoint(5, 5)), QString::fromUtf8(CWaveRegelung::toolTexts[0]));
}

TEST_F(WaveWindowTest, ModeButtonsChooseTheModeOnlyForStereo) {
  open(1, 4000, 1000, sineOf);
  // Grabbed before the click, so that the later comparison with the stereo pane shows the greyed
  // state and not an effect of the click.
  const QImage mono = pane()->grab().toImage();
  QTest::mouseClick(pane(), Qt::LeftButton, {}, pane()->buttonRects()[3].center());
  EXPECT_EQ(model().m_channelMode, 0) << "a mono pool has no display modes";

  open(2, 4000, 1000, sineOf);
  const QImage stereo = pane()->grab().toImage();
  const QRect b0 = pane()->buttonRects()[0];
  EXPECT_NE(mono.copy(b0), stereo.copy(b0)) << "mono greys the buttons";
  QTest::mouseClick(pane(), Qt::LeftButton, {}, pane()->buttonRects()[3].center());
  EXPECT_EQ(model().m_channelMode, 3);
  // After opening, mode 0 was selected, so choosing mode 3 has to change how button 0 is drawn as
  // well.
  EXPECT_NE(pane()->grab().toImage().copy(b0), stereo.copy(b0)) << "button 0 is no longer the selected one";
}

TEST_F(WaveWindowTest, SliderEndsGiveTheZoomLimits) {
  open(2, 40000, 1000, sineOf);
  // The slider holds the negated samples per pixel: -1001 is the widest zoom of 1001, -1 the
  // closest of 1.
  pane()->slider()->setValue(-1001);
  EXPECT_EQ(model().m_samplesPerPixel, 1001);
  EXPECT_EQ(view()->statusText(), "Anzahl Samples pro Pixel: 1001");
  pane()->slider()->setValue(-1);
  EXPECT_EQ(model().m_samplesPerPixel, 1);
  // A zoom set from code is held to the same limit: 5000 becomes 1001, and the slider follows to
  // -1001.
  view()->setSamplesPerPixel(5000, true);
  EXPECT_EQ(model().m_samplesPerPixel, 1001);
  EXPECT_EQ(pane()->slider()->value(), -1001);
  EXPECT_EQ(view()->statusText(), "Anzahl Samples pro Pixel: 1001");
}

// ---- keys, zoom, scrolling ----

TEST_F(WaveWindowTest, KeysScrollAndZoomAndKeyUpsNeverReachTheView) {
  open(2, 100000, 1000, sineOf);
  view()->setSamplesPerPixel(10, true);
  view()->scrollTo(0, 0);
  ASSERT_TRUE(view()->hasFocus());
  const int w = viewWidth();
  const int limit = view()->getHorzScrollLimit();
  // The steps below add up to about one view width. With more than two widths to scroll, the limit
  // cuts none of them short, and the sums hold exactly.
  ASSERT_GT(limit, 2 * w);

  QTest::keyClick(view(), Qt::Key_End);
  EXPECT_EQ(scrollX(), limit);
  QTest::keyClick(view(), Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(scrollX(), limit) << "Shift+Home does nothing";
  QTest::keyClick(view(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(scrollX(), 0) << "Ctrl+Home scrolls to the start";

  QTest::keyClick(view(), Qt::Key_Right);
  EXPECT_EQ(scrollX(), static_cast<int>(std::lround(0.1 * w)));
  QTest::keyClick(view(), Qt::Key_Right, Qt::ControlModifier);
  // The two steps are rounded one by one, as the view takes them. For a width of 605 that gives 61
  // + 545 = 606, not 605.
  EXPECT_EQ(scrollX(), static_cast<int>(std::lround(0.1 * w) + std::lround(0.9 * w)));
  // Page Up takes back the same nine tenths that Ctrl+Right went, which leaves the first step of
  // one tenth.
  QTest::keyClick(view(), Qt::Key_PageUp);
  EXPECT_EQ(scrollX(), static_cast<int>(std::lround(0.1 * w)));

  QTest::keyClick(view(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(model().m_samplesPerPixel, 11);
  QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(model().m_samplesPerPixel, 9);

  // Read here because the zoom steps above may have moved the scroll position. The key-up is then
  // tried twice, by a direct call and as a real event; if End were acted on, the position would
  // jump to the limit.
  const int before = scrollX();
  EXPECT_FALSE(view()->onKeyDown(false, Qt::Key_End, Qt::NoModifier));
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(view(), &up);
  EXPECT_EQ(scrollX(), before) << "a key-up is not the view's";
}

TEST_F(WaveWindowTest, ZoomKeepsTheCentreSampleAndTheWheelZoomsWithShift) {
  open(2, 200000, 1000, sineOf);
  view()->setSamplesPerPixel(10, true);
  view()->scrollTo(0, 0);
  view()->scrollTo(3000, 0);
  const int w = viewWidth();
  // The sample in the middle column at 10 samples per pixel. With a width of 600 it is (3000 +
  // 300) * 10 = 33000; at 20 per pixel it lies in column 1650, so the view has to start at 1650 -
  // 300 = 1350.
  const long centre = (3000L + w / 2) * 10;
  view()->setSamplesPerPixel(20, true);
  EXPECT_EQ(scrollX(), centre / 20 - w / 2);
  EXPECT_EQ(pane()->slider()->value(), -20);

  // One notch of 120 away from the user: 24 steps out.
  QWheelEvent wheel(QPointF(50, 50), QPointF(view()->viewport()->mapToGlobal(QPoint(50, 50))), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view()->viewport(), &wheel);
  EXPECT_EQ(model().m_samplesPerPixel, 44);
}

// ---- drawing ----

TEST_F(WaveWindowTest, ChannelModesDrawTheirCurvesInTheirColours) {
  const QColor teal = toQColor(waveChannelColors[0]), orange = toQColor(waveChannelColors[1]);
  struct Case {
    int channels, mode;
    bool teal, orange, black;
  };
  const Case cases[] = {
      {1, 0, false, false, true}, {2, 0, true, true, true},  // the band separator {2, 1, true, true, false},
      {2, 2, false, false, true}, {2, 3, true, false, false}, {2, 4, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, mode " << c.mode);
    open(c.channels, 3000, 1000, sineOf);
    view()->setSamplesPerPixel(5, true);
    view()->setChannelMode(c.mode);
    const QImage img = picture();
    save(img, "wave-" + std::to_string(c.channels) + "ch-mode" + std::to_string(c.mode));
    // Comparing the count with a threshold checks both directions at once: a colour that is
    // expected must cover more than 100 pixels, and one that is not may cover no more than that.
    EXPECT_EQ(countColour(img, teal) > 100, c.teal);
    EXPECT_EQ(countColour(img, orange) > 100, c.orange);
    // Black beyond the range border at column 0: the curve of a mean or a mono pool.
    EXPECT_EQ(countColour(img, Qt::black, 2) > 300, c.black);
  }
}

TEST_F(WaveWindowTest, TwoBandsHaveTheirSeparatorAndTheLastColumnRepeatsTheLastSample) {
  // 1001 samples at 500 per column: the third column holds sample 1000 alone.
  open(2, 1001, 1000, [](int c, int i) { return i == 1000 ? (c ? -0.5f : 0.5f) : 0.0f; });
  CWaveLayout layout;
  // The rows to look at come from the view's own layout, so the test does not depend on the
  // window's height.
  ASSERT_TRUE(view()->calcLayout(layout));
  ASSERT_EQ(layout.kind, 2);
  const QImage img = picture();
  // The separator is three rows thick, centred on the middle row.
  for (int y = layout.mid - 1; y <= layout.mid + 1; ++y) EXPECT_EQ(img.pixelColor(1, y), QColor(Qt::black)) << y;
  // The connecting line reaches the value of sample 1000 in column 2 of each band.
  EXPECT_EQ(img.pixelColor(2, layout.curve[0].yOf(0.5)), toQColor(waveChannelColors[0]));
  // The last sample has opposite signs in the two channels, so swapped bands or curves would miss
  // these pixels.
  EXPECT_EQ(img.pixelColor(2, layout.curve[1].yOf(-0.5)), toQColor(waveChannelColors[1]));
  EXPECT_EQ(img.pixelColor(4, layout.curve[0].yOf(0.5)), QColor(Qt::white)) << "nothing beyond the pool";
}

TEST_F(WaveWindowTest, EmptyPoolsAndLowViewsShowOnlyTheBackground) {
  struct Case {
    const char* name;
    int channels, n;
    QSize size;
  };
  const Case cases[] = {
      {"0 samples", 2, 0, QSize(400, 200)},
      {"0 channels", 0, 100, QSize(400, 200)},
      {"lower than 10 pixels", 2, 4000, QSize(400, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.channels, c.n, 1000, sineOf, QSize(400, 200));
    if (c.size.height() < 10) {
      // A frame keeps its view taller: the view alone in a plain window.
      QWidget holder;
      holder.resize(400, 200);
      // Declared after its parent on purpose: it is destroyed first and leaves the parent's child
      // list. The other way round, the holder would delete an object that lives on the stack.
      CWaveAnsicht low(&holder);
      doc->AddView(&low);
      holder.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
      low.OnInitialUpdate();
      // The height that the view needs beyond its drawing area. Added to the wanted 9 pixels, it
      // makes the viewport itself 9 high, and not the whole widget.
      const int bar = low.height() - low.viewport()->height();
      low.setGeometry(0, 0, 400, bar + c.size.height());
      ASSERT_TRUE(QTest::qWaitFor([&] { return low.viewport()->height() == c.size.height(); }))
          << low.viewport()->height();
      // Paints at once, so the buffer read next belongs to the new size.
      low.viewport()->repaint();
      const QImage img = low.getBuffer()->convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(countColour(img, Qt::white), img.width() * img.height());
      // The view ends with this block while the document lives on, so it has to be taken off the
      // document's list first.
      doc->RemoveView(&low);
      continue;
    }
    const QImage img = picture();
    EXPECT_EQ(countColour(img, Qt::white), img.width() * img.height());
    if (c.n == 0 || c.channels == 0) {
      clickAt(QPoint(20, 20));
      view()->onCommand(57642);
      view()->onCommand(40072);
      EXPECT_FALSE(view()->isPlaying());
      EXPECT_FALSE(view()->hasSelection());
      // With samples but no range this call asks whether to mark everything. An empty pool has
      // nothing to mark, so it must refuse without a message.
      EXPECT_FALSE(view()->ensureSelection());
      EXPECT_TRUE(messages.shown().empty());
      EXPECT_EQ(countColour(picture(), Qt::white), img.width() * img.height());
    }
  }
}

// ---- mouse selection and status read-out ----

TEST_F(WaveWindowTest, ClickOutsideMarksOneSampleAndInsideRemovesTheRange) {
  open(2, 20000, 1000, sineOf);
  view()->setSamplesPerPixel(10, true);
  view()->scrollTo(0, 0);
  clickAt(QPoint(100, 40));
  EXPECT_TRUE(model().m_selActive);
  // Column 100 at 10 samples per pixel is sample 1000, which is 1 s at 1000 samples per second.
  EXPECT_EQ(model().m_selStart, 1000);
  EXPECT_EQ(model().m_selEnd, 1000);
  EXPECT_FALSE(view()->hasSelection()) << "one sample is no range";
  EXPECT_NE(view()->statusText().find("Bereich: 1.000000 s - 1.000000 s (Länge = 0.001000 s)"),
            std::string::npos);

  clickAt(QPoint(100, 40));
  EXPECT_FALSE(model().m_selActive) << "a click into the marking removes it";

  press(QPoint(50, 40));
  moveTo(QPoint(150, 40), true);
  release(QPoint(150, 40));
  EXPECT_EQ(model().m_selStart, 500);
  EXPECT_EQ(model().m_selEnd, 1500);
  // Both ends belong to the range: 500 to 1500 are 1001 samples, hence 1.001 s. For the same
  // reason a single sample has a length of 0.001 s above.
  EXPECT_EQ(view()->statusText(), "Bereich: 0.500000 s - 1.500000 s (Länge = 1.001000 s)");

  // Shift extends from the end farther from the click.
  clickAt(QPoint(300, 40), Qt::ShiftModifier);
  // The click is at sample 3000. Of the ends 500 and 1500 the first is farther away, so it stays
  // and the other moves to the click.
  EXPECT_EQ(model().m_selStart, 500);
  EXPECT_EQ(model().m_selEnd, 3000);

  // Alt moves the play cursor only.
  clickAt(QPoint(250, 40), Qt::AltModifier);
  EXPECT_EQ(model().m_playCursor, 2500);
  EXPECT_EQ(model().m_selEnd, 3000);

  // Beyond the pool: a beep, nothing else.
  view()->setSamplesPerPixel(1, true);
  view()->scrollTo(view()->getHorzScrollLimit(), 0);
  // A copy, so it keeps the values from before the click.
  const CWaveViewModel before = model();
  // The click lies beyond the pool only if the view is wider than the samples left after the
  // scroll position; otherwise there is nothing to test here.
  if (viewWidth() > 20000 - scrollX()) {
    clickAt(QPoint(viewWidth() - 1, 40));
    EXPECT_EQ(model().m_selStart, before.m_selStart);
  }
}

TEST_F(WaveWindowTest, StatusShowsTimeAndValueUnderTheMouse) {
  open(2, 20000, 1000, sineOf);
  view()->setSamplesPerPixel(10, true);
  view()->scrollTo(0, 0);
  view()->setChannelMode(1);
  CWaveLayout layout;
  ASSERT_TRUE(view()->calcLayout(layout));
  const CWaveCurve& c = layout.curve[0];
  const int y = c.yOf(0.5);
  moveTo(QPoint(200, y), false);
  // The expected value is read back from the row, because a row of pixels rarely stands for
  // exactly 0.5. Column 200 is sample 2000, or 2 s; with nothing marked, the range part shows one
  // sample at 0.
  EXPECT_EQ(view()->statusText(), waveValueText(2.0, c.valueAt(y)) + ".     " + waveRangeText(0, 0, 0.001));
  EXPECT_EQ(model().m_hoverSample, 2000);
  EXPECT_NE(view()->statusText().find("t = 2.000000 s, Wert = 0.50"), std::string::npos);

  // Two bands: the lower band reads the right channel's scale.
  view()->setChannelMode(0);
  // The mode changed the bands, so the layout from before no longer fits.
  ASSERT_TRUE(view()->calcLayout(layout));
  moveTo(QPoint(210, layout.curve[1].yOf(-0.25)), false);
  EXPECT_NE(view()->statusText().find("t = 2.100000 s, Wert = -0.2"), std::string::npos) << view()->statusText();
}

TEST_F(WaveWindowTest, DraggingPastTheEdgeScrollsByTheOvershootOnEachTick) {
  open(2, 100000, 1000, sineOf);
  view()->setSamplesPerPixel(10, true);
  view()->scrollTo(0, 0);
  const int w = viewWidth();
  press(QPoint(100, 40));
  EXPECT_TRUE(view()->dragTimerActive());
  moveTo(QPoint(w + 30, 40), true);
  EXPECT_EQ(scrollX(), 0);
  // The tick is called directly, so the test need not wait for the timer. The move alone did not
  // scroll; each tick adds the 30 pixels by which the mouse is past the edge.
  view()->onDragTimer();
  EXPECT_EQ(scrollX(), 30);
  view()->onDragTimer();
  EXPECT_EQ(scrollX(), 60);
  // The marking's end follows the scrolling though the mouse stands still: with a width of 600 it
  // is (630 + 60) * 10 = 6900.
  EXPECT_EQ(model().m_selEnd, (w + 30 + 60) * 10);
  moveTo(QPoint(w / 2, 40), true);
  view()->onDragTimer();
  EXPECT_EQ(scrollX(), 60) << "inside the view the timer does nothing";
  release(QPoint(w / 2, 40));
  EXPECT_FALSE(view()->dragTimerActive());
  // The start stays at the sample that was pressed, column 100 at scroll position 0, however far
  // the view has scrolled since.
  EXPECT_EQ(model().m_selStart, 1000);
  EXPECT_EQ(model().m_selEnd, (w / 2 + 60) * 10);
}

TEST_F(WaveWindowTest, OnePoolSampleNeverHasARange) {
  open(1, 1, 1000, sineOf);
  // The answer has to be set before the call that shows the message.
  messages.answer(IDOK);
  // OK marks the whole pool, but here that is sample 0 to sample 0. One sample is no range, so the
  // result is still false.
  EXPECT_FALSE(view()->ensureSelection());
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("Möchten Sie den gesamten Zeitbereich markieren"), std::string::npos);
  EXPECT_TRUE(model().m_selActive);
  EXPECT_EQ(model().m_selEnd, 0);

  open(1, 500, 1000, sineOf);
  messages.answer(IDCANCEL);
  EXPECT_FALSE(view()->ensureSelection());
  // Cancel marked nothing, so the second call asks again; OK then marks samples 0 to 499.
  messages.answer(IDOK);
  EXPECT_TRUE(view()->ensureSelection());
  EXPECT_EQ(model().m_selEnd, 499);
}

TEST_F(WaveWindowTest, ViewStateComesBackInANewWindow) {
  open(2, 100000, 1000, sineOf);
  view()->setSamplesPerPixel(7, true);
  view()->setChannelMode(4);
  view()->onCommand(40044);
  view()->onCommand(40090);
  view()->scrollTo(1234, 0);
  // Pressed after zooming and scrolling, so both count: the marking runs from (1234 + 10) * 7 =
  // 8708 to (1234 + 60) * 7 = 9058.
  press(QPoint(10, 40));
  moveTo(QPoint(60, 40), true);
  release(QPoint(60, 40));
  CWaveViewState state;
  view()->saveViewState(state);
  EXPECT_EQ(state.m_placement[0], 44);
  EXPECT_EQ(state.m_nCtrlPaneWidth, 61);
  EXPECT_EQ(state.m_scrollX, 1234);
  EXPECT_EQ(state.m_nZoom, 7);
  EXPECT_EQ(state.m_nChannelSel, 4);
  EXPECT_EQ(state.m_bFollowPlay, 0);
  EXPECT_EQ(state.m_bGrid100ms, 1);

  auto second = std::make_unique<CWaveRahmen>(doc.get());
  // The same size as the first window, so that the scroll limit is alike and 1234 can be restored.
  second->resize(frame->size());
  second->show();
  second->initialUpdate(doc.get(), true);
  // A value the view cannot take over, put in to show that restoring does not just copy the state.
  state.m_scrollY = 77;
  second->getAnsicht()->restoreViewState(state);
  CWaveViewState again;
  second->getAnsicht()->saveViewState(again);
  EXPECT_EQ(again.m_scrollX, 1234);
  EXPECT_EQ(again.m_scrollY, 0) << "no vertical bar: y is 0";
  EXPECT_EQ(again.m_nRangeStart, state.m_nRangeStart);
  EXPECT_EQ(again.m_nRangeEnd, state.m_nRangeEnd);
  EXPECT_EQ(second->getRegelung()->slider()->value(), -7);
}

}  // namespace
