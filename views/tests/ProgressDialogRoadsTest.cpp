// The roads whose work runs under the progress dialog (a WAV opened as a
// pool, a new project from a WAV, a project saved), each with every
// allocation of the user-interface thread failing in turn: every turn ends,
// no dialog stays open, the file saved before is never lost, and the road
// works with memory afterwards.
#include "views/tests/SpectrumRoadFixture.h"

#include "documents/ContentCache.h"
#include "documents/SpektrumDok.h"
#include "framework/OutOfMemory.h"
#include "framework/ui/BackgrWorkDlg.h"
#include "testsupport/AllocFailure.h"
#include "testsupport/HangGuard.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

class ProgressDialogRoads : public SpectrumRoad {
 protected:
  void SetUp() override {
    SpectrumRoad::SetUp();
    setBackgrWorkService(&m_progress);
  }
  void TearDown() override {
    SpectrumRoad::TearDown();
    setBackgrWorkService(nullptr);
  }

  // Runs the road with each allocation of this thread failing in turn
  // (Qt's own left out: Qt is not exception-safe), as a command of the user;
  // after each turn no dialog is open, then afterTurn puts the program back.
  // Indices above denseUpTo advance by stride. Returns the failed turns.
  long eachAllocation(CHangGuard& hang, const std::function<void()>& road, const std::function<void()>& afterTurn,
                      long denseUpTo = 100000, long stride = 1) {
    long failed = 0;
    for (long i = 0;; i = i < denseUpTo ? i + 1 : i + stride) {
      hang.at("allocation " + std::to_string(i) + " failed");
      allocfail::outsideQtOnly(true);
      allocfail::failAt(i);
      runCommandGuarded(road);
      const bool hit = allocfail::fired();
      allocfail::disarm();
      allocfail::outsideQtOnly(false);
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "allocation " << i;
      afterTurn();
      if (!hit) {
        std::printf("[          ] %ld failed allocations\n", failed);
        return failed;
      }
      ++failed;
    }
  }

  // Closes every document of the template without a question.
  void closeAll(CDocTemplate* documents) {
    const std::vector<CDocument*> open = documents->getDocuments();
    for (CDocument* d : open) {
      d->SetModifiedFlag(false);
      d->OnCloseDocument();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    messages.clear();
  }

  QtBackgrWorkService m_progress;
};

TEST_F(ProgressDialogRoads, AWavOpenedAsAPool) {
  startProgram({});
  const std::string wav = writeWav("pool.wav", true, 8000, 0.3);
  CHangGuard hang("a WAV opened as a pool");
  const long failed = eachAllocation(hang, [&] { frame->openWaveAsPool(wav); },
                                     [&] { closeAll(app->waveTemplate()); });
  EXPECT_GT(failed, 0);
  hang.at("with memory");
  ASSERT_NE(frame->openWaveAsPool(wav), nullptr);
  EXPECT_EQ(app->waveTemplate()->getDocuments().size(), 1u);
}

TEST_F(ProgressDialogRoads, ANewProjectFromAWav) {
  startProgram({});
  const std::string wav = writeWav("neu.wav", false, 8000, 0.3);
  CHangGuard hang("a new project from a WAV");
  // Its three progress dialogs come within its first 250 allocations; the
  // window's making after them (some 4300 more) is sampled.
  const long failed = eachAllocation(hang, [&] { newProjectFromSoundFile(wav, 0, true, {}); },
                                     [&] { closeAll(app->spectrumTemplate()); }, 400, 17);
  EXPECT_GT(failed, 0);
  hang.at("with memory");
  ASSERT_NE(newProjectFromSoundFile(wav, 0, true, {}), nullptr);
  EXPECT_EQ(app->spectrumTemplate()->getDocuments().size(), 1u);
}

TEST_F(ProgressDialogRoads, AProjectSaved) {
  startProgram({});
  const std::string wav = writeWav("lied.wav", false, 8000, 0.3);
  onModal<CSpecCreateDlg>([](CSpecCreateDlg* d) { click(d, IDOK); });
  CSpektrumDok* doc = newProjectFromSoundFile(wav, 0, false, {});
  ASSERT_NE(doc, nullptr);
  // The window's set-up, without the carpet.
  QApplication::processEvents();
  const fs::path target = root / "Lied.fspec";
  dialogs.answer(target.string());
  frame->commandAction(57604)->trigger();
  ASSERT_TRUE(fs::exists(target));
  const auto savedSize = fs::file_size(target);
  messages.clear();
  CHangGuard hang("a project saved");
  const long failed = eachAllocation(
      hang,
      [&] {
        doc->SetModifiedFlag(true);
        frame->commandAction(57603)->trigger();
      },
      [&] {
        // Saved anew or kept whole.
        EXPECT_TRUE(fs::exists(target));
        EXPECT_EQ(fs::file_size(target), savedSize);
        messages.clear();
      });
  EXPECT_GT(failed, 0);
  hang.at("with memory");
  doc->SetModifiedFlag(true);
  frame->commandAction(57603)->trigger();
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(messages.shown().empty());
}

}  // namespace

