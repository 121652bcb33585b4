// The view's profile caches: filled by their workers, which repaint the view
// through its message queue, and emptied when the settings they copy change.
#include "SpektrumWindowFixture.h"

#include "audio/WaveSpectrum.h"
#include "framework/FastMath.h"

#include <QEvent>

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Runs the event loop until cond holds; the limit only ends a hung test.
template <typename Cond>
bool waitFor(Cond cond) {
  return QTest::qWaitFor(cond, 120000);
}

class ProfileCacheView : public SpektrumWindow {
 protected:
  // 40 samples with a point at 440 Hz in both channels, then the document
  // update that initialises the caches.
  void SetUp() override {
    for (auto& spec : doc->m_pSpectrum) {
      spec->init(40, 3);
      spec->setFrequencies({0.0, 440.0, 880.0});
      for (int s = 0; s < 40; ++s)
        for (int i = 0; i < 3; ++i) {
          spec->getSample(s)[i].amplCode = i == 1 ? 228 : 127;
          spec->getSample(s)[i].frqOffsetCode = encodeRange16(1, 0.0);
        }
    }
    view->OnUpdate(nullptr, 0, nullptr);
    view->viewport()->installEventFilter(&counter);
    QApplication::processEvents();
  }

  PaintCounter counter;
};

TEST_F(ProfileCacheView, AFinishedWorkerRepaintsTheViewAndTheSettingsEmptyTheCaches) {
  CToneCache& tone = view->toneCache();
  CStereoCache& stereo = view->stereoCache();
  view->model().m_toneViewBg[0] = 2;
  const int before = counter.paints;
  tone.doCalc(0, 39, 1);
  stereo.doCalc(0, 39, 4);
  ASSERT_TRUE(waitFor([&] { return !tone.isCalculating() && !stereo.isCalculating() &&
                                   counter.paints > before; }));
  EXPECT_TRUE(tone.hasProfile(39));
  EXPECT_TRUE(stereo.hasProfile(36));
  EXPECT_FALSE(stereo.hasProfile(37));
  ASSERT_NE(tone.getProfilePtr(7), nullptr);
  EXPECT_EQ((*tone.getProfilePtr(7))[485], 228);

  // A new channel display empties the tone cache only; a new stereo range
  // both.
  view->setChannelDisplayMode(2);
  EXPECT_FALSE(tone.hasProfile(39));
  EXPECT_TRUE(stereo.hasProfile(36));
  tone.doCalc(0, 9, 1);
  ASSERT_TRUE(waitFor([&] { return !tone.isCalculating() && tone.hasProfile(9); }));
  view->setStereoFilterRange(-0.5, 0.5);
  EXPECT_FALSE(tone.hasProfile(9));
  EXPECT_FALSE(stereo.hasProfile(36));

  // An update that keeps the spectrum (hint bit 1) keeps the stereo
  // profiles; one that keeps the carpet (bit 2) keeps the tone profiles.
  stereo.doCalc(0, 3, 1);
  tone.doCalc(0, 3, 1);
  ASSERT_TRUE(waitFor([&] {
    return !tone.isCalculating() && !stereo.isCalculating() && tone.hasProfile(3) && stereo.hasProfile(3);
  }));
  view->OnUpdate(nullptr, 1, nullptr);
  EXPECT_TRUE(stereo.hasProfile(3));
  EXPECT_FALSE(tone.hasProfile(3));
  tone.doCalc(0, 3, 1);
  ASSERT_TRUE(waitFor([&] { return !tone.isCalculating() && tone.hasProfile(3); }));
  view->OnUpdate(nullptr, 2, nullptr);
  EXPECT_FALSE(stereo.hasProfile(3));
  EXPECT_TRUE(tone.hasProfile(3));
}

TEST_F(ProfileCacheView, ClosingTheWindowStopsARunningWorker) {
  view->model().m_toneViewBg[0] = 6;
  view->toneCache().doCalc(0, 39, 1);
  delete subWindow.data();  // must join the worker, not leave it reading a freed view
  EXPECT_TRUE(subWindow.isNull());
}

}  // namespace
