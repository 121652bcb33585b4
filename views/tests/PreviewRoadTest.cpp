// The dialogs that preview by ear in the running program: the channel
// separation's playback buttons, the tone-by-tone dialog's instrument, the
// holistic dialog's time slider.
#include "views/tests/SpectrumRoadFixture.h"

#include "analysis/ToneCognParam.h"
#include "audio/MidiOutDevice.h"
#include "audio/SoundServices.h"
#include "audio/ui/MidiSelectInstrDlg.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/spectrum/NewSpectrumDlgs.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "views/spectrum/DeferredSetup.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpectrumDialogHooks.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/CognPreviewFill.h"

#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTreeWidget>

namespace {

class PreviewRoad : public SpectrumRoad {
 protected:
  CSpektrumAnsicht* viewNow() const {
    CSpektrumRahmen* w = onlyWindow();
    return w ? w->getAnsicht() : nullptr;
  }
};

// "Start", the 2-second steps, "<<< Anfang" and "Stopp" play the separation
// by ear; "Start" plays from where the cursor is.
TEST_F(PreviewRoad, TheChannelSeparationIsPlayedByItsButtons) {
  const std::string wav = writeWav("stereo.wav", true, 8000, 6.0);
  // The program's dialogs of the separation, no others.
  installDeferredSetupDialogs();
  const CDeferredSetupHooks program = deferredSetupHooks();
  struct Reset {
    ~Reset() { deferredSetupHooks() = {}; }
  } reset;
  deferredSetupHooks() = {};
  deferredSetupHooks().channelSepFinal = program.channelSepFinal;
  deferredSetupHooks().channelSepHint = program.channelSepHint;
  bool checked = false;
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) {
    onModal<CNewProjectAssistDlg>([](CNewProjectAssistDlg* a) {
      click(a, 1020);
      if (a->m_express) click(a, 1040);
      onModal<CSpecCreateDlg>([](CSpecCreateDlg* s) {
        click(s, 1102);
        click(s, IDOK);
      });
      click(a, IDOK);
    });
    click(d, 1020);
  });
  onModal<CChannelSepFinalDlg>([&](CChannelSepFinalDlg* d) {
    CSpektrumAnsicht* view = viewNow();
    ASSERT_NE(view, nullptr);
    const CSpectrumViewModel& m = view->model();
    const int step = static_cast<int>(std::lround(2.0 / view->GetDocument()->m_pSpectrum[0]->getSamplePeriod()));
    ASSERT_EQ(m.m_playCursor, 0);
    click(d, 1004);  // "2 s >>"
    EXPECT_EQ(m.m_playCursor, step);
    click(d, 1000);  // "Start"
    EXPECT_EQ(m.m_playMode, 2);
    EXPECT_TRUE(m.m_previewOn);
    EXPECT_EQ(m.m_playCursor, step);
    click(d, 1003);  // "<< 2 s", playing on
    EXPECT_EQ(m.m_playCursor, 0);
    click(d, 1004);
    click(d, 1002);  // "<<< Anfang"
    EXPECT_EQ(m.m_playCursor, 0);
    EXPECT_EQ(m.m_playMode, 2);
    click(d, 1001);  // "Stopp"
    EXPECT_EQ(m.m_playMode, 0);
    EXPECT_FALSE(m.m_previewOn);
    click(d, IDOK);
    checked = true;
  });
  onModal<CChannelSepHintDlg>([](CChannelSepHintDlg* d) { d->accept(); });
  startProgram({wav});
  ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }));
  CSpektrumAnsicht* view = viewNow();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->model().m_previewDialog);
  EXPECT_EQ(view->model().m_playMode, 0);
}

// An instrument picked while the preview sounds switches the standard
// voice's notes off: none hangs on with the old program.
TEST_F(PreviewRoad, TheToneByToneInstrumentSwitchesTheStandardVoicesNotesOff) {
  answerRoad(true, 0);
  startProgram({writeWav("tones.wav", false, 8000, 2.0)});
  CSpektrumAnsicht* view = viewNow();
  ASSERT_NE(view, nullptr);
  CSpektrumDok* doc = view->GetDocument();
  ASSERT_TRUE(computeCarpet(*doc));
  CMidiChannelState& channels = (frame->soundServices() ? frame->soundServices() : &theSoundServices())
                                    ->getMidiChannelState();
  const int channel = doc->m_voices[0].midiChannel;
  bool picked = false;
  messages.answer(IDOK);
  onModal<CToeneExtraktDlg>([&](CToeneExtraktDlg* d) {
    channels.setNote(channel, 60, 100, 1);
    ASSERT_EQ(channels.getNoteVelocity(channel, 60), 100);
    onModal<CMidiSelectInstrDlg>([&](CMidiSelectInstrDlg* s) {
      s->tree()->setCurrentItem(s->programItem(40));
      picked = doc->m_voices[0].midiProgram == 40;
      EXPECT_EQ(channels.getNoteVelocity(channel, 60), 0);
      click(s, IDOK);
    });
    click(d, 1113);
    click(d, IDOK);
  });
  triggerCommand(40060);
  EXPECT_TRUE(picked);
}

// The holistic preview of a voice whose velocities come from the sound shows
// the velocity legend at the view's top right; with fixed velocities it does
// not.
TEST_F(PreviewRoad, TheVelocityLegendShowsWhileThePreviewVoiceTakesItsVelocitiesFromTheSound) {
  answerRoad(true, 0);
  startProgram({writeWav("legend.wav", false, 8000, 1.0)});
  CSpektrumAnsicht* view = viewNow();
  ASSERT_NE(view, nullptr);
  view->setViewMode(true, 0);
  CSpectrumViewModel& m = view->model();
  ASSERT_FALSE(m.m_colorMidiVolume);
  const int cw = view->viewport()->width();
  // The legend's scale, left of where the pitch-range markers may lie.
  const QRect legend(cw - 70, 12, 40, 74);
  auto legendArea = [&] {
    view->viewport()->repaint();
    return view->viewport()->grab().toImage().copy(legend);
  };
  const QImage without = legendArea();
  const CToneCognParam param;
  struct Case {
    bool variableVelocity;
    bool shown;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    m.m_cognPreviewItem = 1;
    fillCognPreview(m.m_cognPreview, param, {0}, {}, 0, {}, 0, c.variableVelocity, -1, true);
    const QImage area = legendArea();
    EXPECT_EQ(area != without, c.shown) << c.variableVelocity;
  }
  m.m_cognPreviewItem = -1;
  m.m_cognPreview.clear();
}

// Dragging the holistic dialog's slider holds the sound at the cursor
// (frozen) instead of stopping it; the loop goes on after the drag.
TEST_F(PreviewRoad, TheHolisticSliderFreezesPlaybackWhileDragged) {
  answerRoad(true, 0);
  startProgram({writeWav("lied.wav", false, 8000, 1.0)});
  CSpektrumAnsicht* view = viewNow();
  ASSERT_NE(view, nullptr);
  CSpektrumDok* doc = view->GetDocument();
  ASSERT_TRUE(computeCarpet(*doc));
  twoFixedBarLines(*doc);
  const CSpectrumViewModel& m = view->model();
  bool checked = false;
  messages.answer(IDOK);
  onModal<CToneCognDlg>([&](CToneCognDlg* d) {
    auto* slider = d->findChild<QSlider*>(QStringLiteral("ctl1120"));
    ASSERT_NE(slider, nullptr);
    view->setPlayMode(2, 2);
    ASSERT_EQ(m.m_playMode, 2);
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    opt.tickPosition = slider->tickPosition();
    opt.tickInterval = slider->tickInterval();
    opt.upsideDown = slider->layoutDirection() == Qt::RightToLeft;
    opt.direction = slider->layoutDirection();
    const QPoint at =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    const QPoint to = at + QPoint(slider->width() / 3, 0);
    QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    EXPECT_EQ(m.m_playMode, 2);
    EXPECT_EQ(m.m_playKind, 0);
    EXPECT_GT(m.m_playCursor, 0);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
    EXPECT_EQ(m.m_playMode, 2);
    EXPECT_EQ(m.m_playKind, 2);
    checked = true;
    click(d, 1200);
  });
  triggerCommand(40062);
  EXPECT_TRUE(checked);
  messages.answer(IDNO);
}

}  // namespace
