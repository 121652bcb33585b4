// The spectrum view under real mouse events: hover, presses, the wheel and
// the auto-scroll timer.
#include "audio/SoundServices.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpecBox.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/tests/SpektrumWindowFixture.h"
#include "views/spectrum/model/BoxCommands.h"
#include "views/spectrum/model/MouseHover.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kSamples = 3000;
constexpr int kRows = 200;

// A stereo window of 3000 samples at 100 a second (wider than the view)
// and 200 rows (lower than it).
class MouseView : public SpektrumWindow {
 protected:
  MouseView() {
    for (auto& spec : doc->m_pSpectrum) {
      spec->setFFTFrqs(8000, 2 * (kRows - 1));
      spec->init(kSamples, kRows);
      spec->setSampleRate(100.0);
    }
    doc->toneTable()->setNumSamples(kSamples);
    doc->m_voices.assign(3, {});
    doc->m_voices[0].name = "Melodie";
    doc->m_voices[0].displayMode = 2;
    doc->m_pToneCarpet->setNumChan(2);
    doc->m_pToneCarpet->setNumSamples(kSamples);
    view->OnUpdate(nullptr, 0, nullptr);
    view->model().m_rangeMarkOn = false;
    view->setSamplesPerPixel(1);
    view->scrollToPosition(QPoint(0, 0));
    QApplication::processEvents();
  }
  ~MouseView() override { boxDialogHooks() = {}; }

  QWidget* port() const { return view->viewport(); }
  CSpectrumViewModel& m() { return view->model(); }
  void moveTo(QPoint p) {
    QMouseEvent e(QEvent::MouseMove, p, port()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port(), &e);
  }
  void wheel(int delta, Qt::KeyboardModifiers mods) {
    const QPoint p(100, 50);
    QWheelEvent e(p, port()->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(port(), &e);
  }
  CSpecBoxHandle& addBox(int kind, int first, int end, int low, int high) {
    auto& list = doc->m_freqBoxes[size_t(m().m_editProfile)][size_t(kind)];
    CSpecBoxHandle h;
    h.first = first;
    h.end = end;
    h.low = low;
    h.high = high;
    h.box = std::unique_ptr<CSpecBox>(createFreqViewBox(kind));
    list.push_back(std::move(h));
    return list.back();
  }
  // One tick of the auto-scroll timer, as its interval would give it.
  void tick() { QMetaObject::invokeMethod(view->timer1(), "timeout", Qt::DirectConnection); }
  Qt::CursorShape cursor() const { return port()->cursor().shape(); }
};

TEST_F(MouseView, HoveringABoxSetsItsHitCursorAndStatus) {
  // Client rectangle (100, 50)-(300, 150).
  addBox(0, 100, 300, 50, 150);
  moveTo(QPoint(200, 100));
  EXPECT_EQ(m().m_boxHit, 1);
  EXPECT_EQ(m().m_boxIndex, 0);
  EXPECT_EQ(cursor(), Qt::SizeAllCursor);
  EXPECT_EQ(view->hoverStatusText().rfind("t = 2.000 s, f = ", 0), 0u) << view->hoverStatusText();
  EXPECT_EQ(m().m_markLine, 200);

  moveTo(QPoint(101, 100));
  EXPECT_EQ(m().m_boxHit, 4);
  EXPECT_EQ(cursor(), Qt::SizeHorCursor);
  moveTo(QPoint(100, 51));
  EXPECT_EQ(m().m_boxHit, 20);
  EXPECT_EQ(cursor(), Qt::SizeFDiagCursor);
  // Off the box: the box stays remembered, the cross marks the data.
  moveTo(QPoint(500, 100));
  EXPECT_EQ(m().m_boxHit, 0);
  EXPECT_EQ(m().m_boxIndex, 0);
  EXPECT_EQ(cursor(), Qt::CrossCursor);

  // Below the data: no text, the arrow, the marking line stays.
  moveTo(QPoint(600, kRows + 10));
  EXPECT_EQ(view->hoverStatusText(), "");
  EXPECT_EQ(cursor(), Qt::ArrowCursor);
  EXPECT_EQ(m().m_markLine, 500);

  // A double click on the box opens its properties.
  int opened = 0;
  boxDialogHooks().editBox = [&opened](int family, int kind, CSpecBoxHandle&) {
    EXPECT_EQ(family, 0);
    EXPECT_EQ(kind, 0);
    ++opened;
    return false;
  };
  moveTo(QPoint(200, 100));
  QTest::mouseDClick(port(), Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_EQ(opened, 1);
}

TEST_F(MouseView, TonesUnderThePointerInTheToneView) {
  view->setViewMode(true, 0);
  CToneNote* note = doc->toneTable()->addNote();
  note->midiPitch = 69;
  std::vector<CTableTone> cells(50);
  for (CTableTone& c : cells) c.note = note;
  int c0 = -1;
  doc->toneTable()->insertTone(cells, 100, &c0);
  view->invalidateView();
  QApplication::processEvents();
  // The middle of the key of pitch 69 in client rows.
  const int k = m().getToneKeyHeight();
  const int y = m().contentHeight() - (48 * k + k / 2) - 1 - view->model().host().scrollY();
  ASSERT_GT(y, 0);
  ASSERT_LT(y, port()->height());
  moveTo(QPoint(100, y));
  EXPECT_EQ(m().m_toneHit, 2);
  EXPECT_EQ(m().m_hoverTone, (std::array<int, 2>{100, c0}));
  EXPECT_EQ(cursor(), Qt::SizeHorCursor);
  EXPECT_EQ(view->hoverStatusText().rfind("Stimme = Melodie;  Midi-Note: Ton = 69", 0), 0u)
      << view->hoverStatusText();
  moveTo(QPoint(125, y));
  EXPECT_EQ(m().m_toneHit, 1);
  EXPECT_EQ(cursor(), Qt::ArrowCursor);
  // Off the tone it stays remembered for the popups.
  moveTo(QPoint(125, y - 3 * k));
  EXPECT_EQ(m().m_toneHit, 0);
  EXPECT_EQ(m().m_hoverTone[0], 100);
  EXPECT_EQ(view->hoverStatusText().rfind("t = 1.250 s, Ton = 72.", 0), 0u) << view->hoverStatusText();
}

TEST_F(MouseView, PressesOutsideBeepAndAPopupSwallowsOneClick) {
  // F held: a click fixes the marking line, a second releases it.
  view->keyState().setDown('F', true);
  QTest::mouseClick(port(), Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_TRUE(m().m_markLineFixed);
  QTest::mouseClick(port(), Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_FALSE(m().m_markLineFixed);

  // Right after a popup the press does nothing; the next move re-enables.
  m().m_ignoreClick = true;
  QTest::mouseClick(port(), Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_FALSE(m().m_markLineFixed);
  moveTo(QPoint(201, 100));
  EXPECT_FALSE(m().m_ignoreClick);
  QTest::mouseClick(port(), Qt::LeftButton, {}, QPoint(201, 100));
  EXPECT_TRUE(m().m_markLineFixed);

  // Below the last row: a beep and nothing else, for both buttons and the
  // double click.
  const int beeps = view->mouseBeepCount();
  QTest::mouseClick(port(), Qt::LeftButton, {}, QPoint(200, kRows + 5));
  EXPECT_TRUE(m().m_markLineFixed);
  QTest::mouseClick(port(), Qt::RightButton, {}, QPoint(200, kRows + 5));
  EXPECT_EQ(view->mouseBeepCount(), beeps + 2);
  QTest::mouseDClick(port(), Qt::LeftButton, {}, QPoint(200, kRows + 5));
  EXPECT_GT(view->mouseBeepCount(), beeps + 2);
  view->keyState().releaseAll();
  // Qt shows no menu of its own: the view builds its popups.
  EXPECT_EQ(port()->contextMenuPolicy(), Qt::PreventContextMenu);
}

TEST_F(MouseView, TheWheelZoomsWithShiftAndCtrlInWholeSteps) {
  view->setSamplesPerPixel(4);
  wheel(60, Qt::ShiftModifier);
  EXPECT_EQ(m().m_samplesPerPixel, 4);
  wheel(60, Qt::ShiftModifier);
  EXPECT_EQ(m().m_samplesPerPixel, 5);
  wheel(-240, Qt::ShiftModifier);
  EXPECT_EQ(m().m_samplesPerPixel, 3);
  // Ctrl changes nothing in the frequency view; in the tone view the keys
  // grow as the wheel turns toward the user.
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(m().m_samplesPerPixel, 3);
  view->setViewMode(true, 0);
  const int k = m().getToneKeyHeight();
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(m().getToneKeyHeight(), k + 1);
  // Without a modifier the wheel scrolls.
  const int y = m().host().scrollY();
  wheel(-120, Qt::NoModifier);
  EXPECT_GT(m().host().scrollY(), y);
  EXPECT_EQ(m().getToneKeyHeight(), k + 1);
}

TEST_F(MouseView, TheTimerScrollsByTheOvershootAndInThePlaybackMargin) {
  view->scrollToPosition(QPoint(500, 0));
  CSpectrumViewModel& v = m();
  // A drag left of the view: the overshoot every tick.
  v.enableAutoScroll(true, false);
  v.m_lastMouse = {-15, 40};
  tick();
  EXPECT_EQ(v.host().scrollX(), 485);
  tick();
  EXPECT_EQ(v.host().scrollX(), 470);
  v.disableAutoScroll();
  tick();
  EXPECT_EQ(v.host().scrollX(), 470);

  // The playback mouse mode: 10 pixels from the right edge, 20 per tick;
  // only while the pointer is in the view.
  v.m_playMode = 1;
  v.m_lastMouse = {port()->width() - 10, 40};
  tick();
  EXPECT_EQ(v.host().scrollX(), 470);
  moveTo(QPoint(port()->width() - 10, 40));
  tick();
  EXPECT_EQ(v.host().scrollX(), 490);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(port(), &leave);
  tick();
  EXPECT_EQ(v.host().scrollX(), 490);
  v.m_playMode = 0;
}

TEST_F(MouseView, ZoomSlidersHideAtTheFirstMoveAfterTheirTime) {
  view->showZoomSliders();
  ASSERT_TRUE(m().m_zoomSlidersShown);
  moveTo(QPoint(300, 100));
  EXPECT_TRUE(m().m_zoomSlidersShown);
  m().m_zoomShowTime -= 2.0;
  moveTo(QPoint(301, 100));
  EXPECT_FALSE(m().m_zoomSlidersShown);
  EXPECT_FALSE(view->timeZoomSlider()->isVisible());
}

// Alt with the right button sounds the row's frequency for 0.5 s at the
// test tones' level, through the sound device a card would take it from.
TEST_F(MouseView, AltAndTheRightButtonSoundTheFrequencyUnderThePointer) {
  auto backend = std::make_shared<CCaptureSoundBackend>();
  replaceSoundServices(std::make_unique<CSoundServices>(backend, std::make_unique<CMidiRecordingBackend>()));
  std::string message;
  ASSERT_TRUE(theSoundServices().openSoundDevice("[Standardgerät]", 0.0, message)) << message;
  std::vector<int16_t> heard;
  std::thread card([&] {
    auto capture = backend->waitForCapture(1, 20s);
    if (!capture) return;
    while (capture->waitPlaying(10s) && capture->consume(441)) {
    }
    heard = capture->samples16();
  });
  // Row 50 from the bottom: about 1005 Hz.
  QTest::mouseClick(port(), Qt::RightButton, Qt::AltModifier, QPoint(200, kRows - 51));
  card.join();
  ASSERT_GE(heard.size(), 22050u);
  int peak = 0;
  for (const int16_t v : heard) peak = std::max(peak, std::abs(int(v)));
  // (20 / 100)^2 of full scale.
  EXPECT_NEAR(peak, 0.04 * 32767, 0.01 * 32767);
  EXPECT_EQ(view->mouseBeepCount(), 0);
  replaceSoundServices(nullptr);
}

TEST_F(MouseView, ThePlayCursorHasItsTooltip) {
  m().m_playCursor = 300;
  QHelpEvent e(QEvent::ToolTip, QPoint(303, 40), port()->mapToGlobal(QPoint(303, 40)));
  QApplication::sendEvent(port(), &e);
  EXPECT_EQ(QToolTip::text(), "Play-Cursor. Position verändern durch Alt + Klick linke Maustaste.");
  QToolTip::hideText();
}

}  // namespace
