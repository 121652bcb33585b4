// A wave pool goes while its window plays it: the player, whose thread
// reads the pool, must have stopped before the pool is deleted, whether the
// window or the document closes first. The player is held with a full
// sound buffer (no sound card takes its frames) and a card starts taking
// them only once the pool is gone; under ThreadSanitizer (scripts/tsan) a
// read of the freed pool is reported.
#include "views/wave/tests/WaveRoadFixture.h"

#include "audio/DirectSoundDevice.h"
#include "audio/SoundServices.h"
#include "audio/tests/CaptureDrain.h"

#include <QPointer>
#include <QTest>

#include <thread>

namespace {

using namespace std::chrono_literals;

class ClosingWindowOfAPool : public WaveRoad {
 protected:
  ClosingWindowOfAPool() : WaveRoad("closingWindowOfAPool") {}
};

TEST_F(ClosingWindowOfAPool, StopsThePlayerBeforeThePoolGoes) {
  startProgram();
  ASSERT_FALSE(HasFatalFailure());
  auto* capture = dynamic_cast<CCaptureSoundBackend*>(&frame->soundServices()->getSoundDevice().backend());
  ASSERT_NE(capture, nullptr);
  for (const bool documentFirst : {false, true}) {
    SCOPED_TRACE(documentFirst ? "the document closes" : "the window closes");
    onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
    CDocument* doc = app->openDocumentFile(writeWav(documentFirst ? "b.wav" : "a.wav", true, 8000, 10.0));
    ASSERT_NE(doc, nullptr);
    QApplication::processEvents();
    ASSERT_EQ(waveWindows().size(), 1u);
    CWaveAnsicht* view = waveWindows()[0]->getAnsicht();
    QPointer<QWidget> sub = waveWindows()[0]->keyWindow();
    doc->SetModifiedFlag(false);

    const size_t streams = capture->captures().size();
    view->onCommand(40072);  // from the start
    ASSERT_TRUE(view->isPlaying());
    auto stream = capture->waitForCapture(streams + 1, 10s);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->waitForWritten(1, 10s));

    // The card starts once the pool is gone: a player still running writes
    // on from the freed pool.
    std::thread card;
    int64_t written = 0;
    const auto poolGone = [&] {
      written = stream->framesWritten();
      card = std::thread([stream] { drainCapture(*stream, 256); });
    };
    const auto writesOn = [&] { return stream->waitForWritten(written + 1, 10s); };
    bool wroteOn = false;
    if (documentFirst) {
      doc->OnCloseDocument();
      poolGone();
      // Before the window's end stops what still runs.
      wroteOn = writesOn();
    } else {
      QObject::connect(view, &QObject::destroyed, poolGone);
      sub->close();
    }
    const bool closed = QTest::qWaitFor([&] { return sub.isNull(); }, 60000);
    if (!documentFirst && card.joinable()) wroteOn = writesOn();
    if (card.joinable()) card.join();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(wroteOn) << "the player outlived its pool";
    EXPECT_TRUE(stream->isClosed());
    for (CDocTemplate* t : app->getDocTemplates()) EXPECT_FALSE(t->hasDocument(doc));
  }
}

}  // namespace
