/*
 * Tests the control pane of the spectrum window: its layout at small widths, its tips, its sliders
 * for visibility, tempo and stereo filter, and its buttons. Values go both ways. Moving a slider
 * or clicking a button must change the view's model, and the sliders also report in the status
 * bar, while values set in the view must move the sliders without being written back. Positions
 * are logarithmic for visibility and tempo and linear for the stereo filter. The windows come from
 * the shared fixture, once with a mono project.
 */
#include "SpektrumWindowFixture.h"

#include "framework/ui/tests/WindowSystemKeys.h"

#include <QSlider>

#include <cmath>

namespace {

using ControlPane = SpektrumWindow;
using MonoControlPane = MonoSpektrumWindow;

void clickAt(QWidget* w, const CRect& r) {
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

TEST_F(ControlPane, LaysOutItsControlsDownTo43PixelsAndShowsOnlyAMessageBelow) {
  struct Case {
    int width;
    bool active;
  };
  for (const Case c : {Case{123, true}, Case{43, true}, Case{42, false}}) {
    SCOPED_TRACE(c.width);
    // Done while the pane still has the width of the case before, so the slider is visible and can
    // take the focus. This needs 42 to come last: hiding the slider must then hand the focus to
    // the view.
    regelung->m_sliderSpectrum->setFocus();
    setControlWidth(c.width);
    ASSERT_EQ(regelung->width(), c.width);
    EXPECT_EQ(regelung->isActive(), c.active);
    // Width 43 gives (43 - 3) / 4 = 10, and 42 gives 9 after rounding down, the first size at
    // which the pane is inactive.
    EXPECT_EQ(regelung->buttonSize(), std::max(1, (c.width - 3) / 4));
    for (QSlider* s : {regelung->m_sliderSpectrum, regelung->m_sliderMidiNotes, regelung->m_sliderWaveLines,
                       regelung->m_sliderTempo})
      EXPECT_EQ(s->isVisible(), c.active);
    const CRect tempo = regelung->tempoButton();
    const QPoint inTempo((tempo.left + tempo.right) / 2, tempo.top + 2);
    EXPECT_EQ(regelung->toolTips().textAt(regelung, inTempo.x(), inTempo.y()).isEmpty(), !c.active);
    // A click on the second profile button selects it only while active.
    view->model().m_editProfile = 0;
    clickAt(regelung, regelung->profileButton(2));
    EXPECT_EQ(view->model().m_editProfile, c.active ? 2 : 0);
    if (!c.active) {
      EXPECT_EQ(QApplication::focusWidget(), view);
    }
    saveTestImage(regelung->grab().toImage(), QString("SpektrumRegelung-%1").arg(c.width));
  }
}

TEST_F(ControlPane, ProfileTipsNameTheProjectsProfiles) {
  const CRect r = regelung->profileButton(3);
  // Name 3 of the fixture's list is "Soll 3", since entry 0 is "[Ist-Zustand]"; the shortcut
  // counts from 1, hence Strg+4.
  EXPECT_EQ(regelung->toolTips().textAt(regelung, r.left + 1, r.top + 1),
            QString::fromUtf8("Bearbeitungsprofil: \"Soll 3\" [Strg+4]"));
  view->model().m_colorMidiVolume = true;
  regelung->UpdateControls();
  EXPECT_TRUE(regelung->toolTips().textAt(regelung->m_sliderMidiNotes, 1, 1).contains("KEINE Auswirkung"));
}

TEST_F(ControlPane, SlidersGiveTheViewItsFactors) {
  regelung->m_sliderSpectrum->setValue(70);
  // The factor is exp(position / 70): 70 gives 2.718, 0 gives 1 and -70 gives 0.368. The tempo
  // factor has doubled at position 20.
  EXPECT_NEAR(view->model().m_visibility[0], std::exp(1.0), 1e-12);
  EXPECT_EQ(status(), QString::fromUtf8("Sichtbarkeit Spektrum / Hintergrund Tonansicht: 2.718"));
  regelung->m_sliderMidiNotes->setValue(0);
  EXPECT_DOUBLE_EQ(view->model().m_visibility[2], 1.0);
  EXPECT_EQ(status(), QString::fromUtf8("Sichtbarkeit Midi-Noten: 1.000"));
  regelung->m_sliderWaveLines->setValue(-70);
  EXPECT_NEAR(view->model().m_visibility[1], std::exp(-1.0), 1e-12);
  EXPECT_EQ(status(), QString::fromUtf8("Sichtbarkeit Wave-Verläufe: 0.368"));
  regelung->m_sliderTempo->setValue(20);
  EXPECT_DOUBLE_EQ(view->model().m_timeStretch, 2.0);
  EXPECT_EQ(status(), QString::fromUtf8("Time-Stretching-Faktor beim Vorspielen: 2.00"));
}

TEST_F(ControlPane, TheViewsFactorsPlaceTheSlidersAtInitialisation) {
  // 70 * ln(100) = 322.4 and 70 * ln(0.9) = -7.4, both rounded. If placing the slider wrote back,
  // the factor 100 would turn into exp(322 / 70) = 99.5.
  EXPECT_EQ(regelung->m_sliderSpectrum->value(), 322);  // 100
  EXPECT_EQ(regelung->m_sliderWaveLines->value(), 322);
  EXPECT_EQ(regelung->m_sliderMidiNotes->value(), -7);  // 0.9
  EXPECT_EQ(regelung->m_sliderTempo->value(), 0);
  EXPECT_DOUBLE_EQ(view->model().m_visibility[0], 100.0);  // placing reports nothing
}

TEST_F(ControlPane, StereoSlidersShowTheRangeInTheUnitsOfEachMode) {
  view->setChannelDisplayMode(4);
  ASSERT_TRUE(regelung->stereoFilterShown());
  ASSERT_TRUE(regelung->m_sliderStereo[0]->isVisible());
  // Shift pressed on each slider: each moves alone.
  for (QSlider* s : regelung->m_sliderStereo) wskeys::x11Press(s, Qt::Key_Shift);
  struct Case {
    int mode;
    const char* text;
  };
  for (const Case c : {Case{0, "Wegdifferenz = -36.0 .. 36.0 cm."}, Case{1, "Phasendifferenz = -210.0 .. 210.0 °."},
                       Case{2, "Intens.verhältnis = -20.00 .. 20.00 dB."}}) {
    SCOPED_TRACE(c.mode);
    view->model().m_stereoFilterKind = c.mode;
    // A QSlider signals nothing when it is set to the value it already has. From the second case
    // on the first slider still stands at -500, so the detour over 0 makes sure that a text in the
    // new unit appears.
    regelung->m_sliderStereo[0]->setValue(0);
    regelung->m_sliderStereo[0]->setValue(-500);
    regelung->m_sliderStereo[1]->setValue(500);
    EXPECT_EQ(status(), QString::fromUtf8("Bereich Stereofilter: ") + QString::fromUtf8(c.text));
  }
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterLo, -20.0);
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterHi, 20.0);
  grab("SpektrumRegelung-stereo-filter");
}

TEST_F(ControlPane, StereoSlidersMoveAsAPairAndShiftRemeasuresTheirDistance) {
  view->setChannelDisplayMode(5);
  view->model().m_stereoFilterKind = 2;
  // 500 positions stand for 20 dB, so 2 dB are 50 of them.
  regelung->SetStereoFilterRange(2, -2.0, 2.0);  // positions -50 and 50
  ASSERT_EQ(regelung->stereoDistance(), 100);
  QSlider* first = regelung->m_sliderStereo[0];
  QSlider* second = regelung->m_sliderStereo[1];
  // The live keyboard always says the opposite of the slider's own events.
  paneKeyModifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };

  first->setValue(0);
  EXPECT_EQ(second->value(), 100);
  EXPECT_TRUE(status().endsWith("einzeln zu verschieben."));

  // Shift's own events as X11 sends them: the press carries the state
  // before it, without Shift, the release the state with Shift.
  paneKeyModifiers = [] { return Qt::KeyboardModifiers(); };
  wskeys::x11Press(second, Qt::Key_Shift);
  // Moved alone, so the first slider stays at 0, and 300 is the distance the pair keeps from now
  // on.
  second->setValue(300);
  EXPECT_EQ(first->value(), 0);
  EXPECT_EQ(regelung->stereoDistance(), 300);

  paneKeyModifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
  wskeys::x11Release(second, Qt::Key_Shift, Qt::ShiftModifier);
  second->setValue(400);
  EXPECT_EQ(first->value(), 100);
  // At the end of the range the pair stops with its distance.
  first->setValue(350);
  // 350 would put the second slider at 650. It stops at 500 and the first at 500 - 300 = 200,
  // which is 200 / 500 * 20 = 8 dB.
  EXPECT_EQ(first->value(), 200);
  EXPECT_EQ(second->value(), 500);
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterLo, 8.0);
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterHi, 20.0);
}

TEST_F(ControlPane, ButtonsCallTheView) {
  clickAt(regelung, regelung->profileButton(4));
  EXPECT_EQ(view->model().m_editProfile, 4);
  EXPECT_FALSE(regelung->stereoFilterShown());
  clickAt(regelung, regelung->channelModeButton(2));
  EXPECT_EQ(view->model().m_channelDisplay, 2);
  clickAt(regelung, regelung->channelModeButton(4));
  EXPECT_EQ(view->model().m_channelDisplay, 4);
  EXPECT_TRUE(regelung->stereoFilterShown());
  EXPECT_LT(regelung->stereoFilterButton().bottom, regelung->height());
}

TEST_F(MonoControlPane, ChannelButtonsOfAMonoProjectAreGreyAndDoNothing) {
  clickAt(regelung, regelung->channelModeButton(3));
  EXPECT_EQ(view->model().m_channelDisplay, 0);
  // Greyed pictures: no saturated colour in the channel-mode column.
  const QImage image = regelung->grab().toImage();
  // The buttons lie in one column, so the first one's sides and the last one's bottom bound the
  // scan. QColor's saturation runs from 0 to 255; up to 80 passes as grey.
  const CRect first = regelung->channelModeButton(0), last = regelung->channelModeButton(5);
  int coloured = 0;
  for (int y = first.top; y < last.bottom; ++y)
    for (int x = first.left; x < first.right; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.saturation() > 80) ++coloured;
    }
  EXPECT_EQ(coloured, 0);
  saveTestImage(image, "SpektrumRegelung-mono");
}

TEST_F(ControlPane, TheViewsDialogValuesMoveTheSliders) {
  struct Case {
    double stretch;
    int pos;
  };
  // At 20 positions per doubling, 16 would need position 80 and 0.1 about -66; both stop at 60.
  // The model must keep the exact factor, not the 8 or 0.125 that the slider's ends stand for.
  for (const Case c : {Case{16.0, 60}, Case{0.1, -60}, Case{2.0, 20}, Case{1.0, 0}}) {
    view->applyTempo(c.stretch, 0.5, 2.0);
    EXPECT_EQ(regelung->m_sliderTempo->value(), c.pos) << c.stretch;
    EXPECT_DOUBLE_EQ(view->model().m_timeStretch, c.stretch);  // the slider's move is no user's
  }
  view->applyStereoFilter(1, 0.5, -0.5, 0.25);
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterLo, -0.5);
  // 0.5 rad are 28.65 degrees, and 28.65 / 210 * 500 = 68.2. The higher end was passed first, yet
  // the low end of the filter is -0.5.
  EXPECT_EQ(regelung->m_sliderStereo[0]->value(), -68);  // -0.5 rad of 210 degrees at 500
  EXPECT_EQ(regelung->m_sliderStereo[1]->value(), 68);
  EXPECT_EQ(regelung->stereoDistance(), 136);
  EXPECT_DOUBLE_EQ(view->model().m_stereoInactiveIntensity, 0.25);
}

}  // namespace
