// Closing a window of the running program while memory runs out in its close
// handler, each of the program's own allocations in turn: the close is
// refused, so the window and its unsaved document stay, and a later close
// asks again. The project window, the wave window and the main window.
#include "views/wave/tests/WaveRoadFixture.h"

#include "testsupport/AllocFailure.h"
#include "views/panes/SpektrumRahmen.h"

#include <QPointer>

#include <cstdio>
#include <functional>
#include <string>

namespace {

class ClosingOutOfMemoryRoad : public WaveRoad {
 protected:
  ClosingOutOfMemoryRoad() : WaveRoad("closingOutOfMemory") {}

  // A modified pool in its window, and a modified project in its window
  // where asked.
  void openWindows(bool project) {
    withProject = project;
    startProgram(true);
    ASSERT_FALSE(HasFatalFailure());
    frame->config().misc.m_bHintOff[CMiscOptions::hintNewWindow] = 1;
    if (project) openAsProject(writeWav("projekt.wav", false, 8000, 1.0));
    openAsPool(writeWav("pool.wav", true, 8000, 1.0));
    for (QMdiSubWindow* s : frame->mdiArea()->subWindowList()) {
      if (qobject_cast<CSpektrumRahmen*>(s->widget())) projectWindow = s;
      if (qobject_cast<CWaveRahmen*>(s->widget())) poolWindow = s;
    }
    ASSERT_EQ(projectWindow.isNull(), !project);
    ASSERT_FALSE(poolWindow.isNull());
    for (CDocTemplate* t : app->getDocTemplates())
      for (CDocument* d : t->getDocuments()) {
        d->SetModifiedFlag(true);
        docs.push_back(d);
      }
    ASSERT_EQ(docs.size(), project ? 2u : 1u);
  }
  bool open(const CDocument* doc) const {
    for (CDocTemplate* t : app->getDocTemplates())
      if (t->hasDocument(doc)) return true;
    return false;
  }
  void everythingStays() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame->isVisible());
    if (withProject) {
      ASSERT_FALSE(projectWindow.isNull());
      EXPECT_TRUE(projectWindow->isVisible());
    }
    ASSERT_FALSE(poolWindow.isNull());
    EXPECT_TRUE(poolWindow->isVisible());
    for (const CDocument* d : docs) {
      ASSERT_TRUE(open(d));
      EXPECT_TRUE(d->IsModified());
    }
  }

  std::string settingsFile() const { return folders.user() + "/qntSonolab2.cfg"; }

  // Closes with each allocation of the program's own failing in turn, each
  // question answered with `answer`; after every failed turn `check`, or,
  // where the close went through all the same, `closedAnyway`, which says
  // whether that was right. The settings file goes before each close: only
  // a close that ran whole writes it. Returns the failed turns; the last
  // close (nothing failed) is left to the caller to judge.
  template <class Close, class Check>
  long eachAllocationOfTheClose(Close close, int answer, Check check,
                                const std::function<bool()>& closedAnyway = {}) {
    long failed = 0;
    for (long i = 0;; i = i < 2000 ? i + 1 : i + 97) {
      messages.clear();
      for (size_t k = 0; k < docs.size(); ++k) messages.answer(answer);
      std::filesystem::remove(settingsFile());
      allocfail::outsideQtOnly(true);
      allocfail::failAt(i);
      const bool closed = close();
      const bool hit = allocfail::fired();
      allocfail::disarm();
      allocfail::outsideQtOnly(false);
      if (!hit) break;
      ++failed;
      SCOPED_TRACE("allocation " + std::to_string(i));
      if (closed) {
        EXPECT_TRUE(closedAnyway && closedAnyway()) << "closed";
      } else {
        check();
      }
      if (HasFailure()) break;
    }
    return failed;
  }

  bool withProject = false;
  QPointer<QMdiSubWindow> projectWindow, poolWindow;
  std::vector<CDocument*> docs;
};

TEST_F(ClosingOutOfMemoryRoad, AProjectOrPoolWindowStaysWithItsDocument) {
  openWindows(true);
  ASSERT_FALSE(HasFatalFailure());
  for (QMdiSubWindow* window : {projectWindow.data(), poolWindow.data()}) {
    SCOPED_TRACE(window->windowTitle().toStdString());
    const long failed = eachAllocationOfTheClose([&] { return window->close(); }, IDCANCEL,
                                                 [&] { everythingStays(); });
    EXPECT_GT(failed, 0);
    // With memory: the question, answered "Abbrechen", and the window stays.
    everythingStays();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text.rfind("Änderungen in ", 0), 0u) << messages.shown()[0].text;
  }
}

// The main window, a modified pool open, asks for every modified document
// and then saves the
// settings: a failure anywhere keeps the program open with its documents,
// and the next close does it all again. Only a failure inside the settings'
// save, which tells it or does without, lets the close go on, the user
// having answered "Nein".
TEST_F(ClosingOutOfMemoryRoad, TheMainWindowStaysWithItsDocuments) {
  for (const int answer : {IDCANCEL, IDNO}) {
    SCOPED_TRACE(answer == IDNO ? "Nein" : "Abbrechen");
    openWindows(false);
    ASSERT_FALSE(HasFatalFailure());
    long closedAnyway = 0;
    // The failure was one the settings' save told, or one that did no harm:
    // the settings were saved (a leftover of an earlier save stays for the
    // next, or a window's update after the close failed).
    const auto toldOrHarmless = [&] {
      const auto shown = messages.shown();
      const bool told = shownContains(messages, "konnte nicht gespeichert werden");
      const bool harmless = std::filesystem::exists(settingsFile());
      EXPECT_TRUE(answer == IDNO && (told || harmless)) << (shown.empty() ? std::string() : shown.back().text);
      ++closedAnyway;
      // The next turn on a program started again.
      closeProgram();
      docs.clear();
      openWindows(false);
      return answer == IDNO && (told || harmless) && !HasFatalFailure();
    };
    const long failed =
        eachAllocationOfTheClose([&] { return frame->close(); }, answer, [&] { everythingStays(); }, toldOrHarmless);
    EXPECT_GT(failed, closedAnyway);
    if (answer == IDCANCEL) {
      everythingStays();
      ASSERT_EQ(messages.shown().size(), 1u);
    } else {
      // The question, then the program closed and kept its settings.
      EXPECT_FALSE(frame->isVisible());
      EXPECT_EQ(messages.shown().size(), 1u);
      EXPECT_TRUE(std::filesystem::exists(settingsFile()));
    }
    std::printf("[          ] %ld failed allocations, %ld closed after the settings' save\n", failed, closedAnyway);
    closeProgram();
    docs.clear();
  }
}

}  // namespace
