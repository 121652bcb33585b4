// The guard every event passes: an event whose handler failed does nothing
// more (a window stays open, a key goes to no one else), and what failed
// names the box, in an event, in a command and in background work alike.
#include "framework/ui/GuardedApplication.h"

#include "framework/BackgrWork.h"
#include "framework/OutOfMemory.h"
#include "platform/MessageService.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ios>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Sets the event's state as given, then fails as a handler out of memory.
class FailingHandler : public QObject {
 public:
  bool event(QEvent* e) override {
    e->setAccepted(acceptBeforeFailing);
    throw std::bad_alloc();
  }
  bool acceptBeforeFailing = false;
};

// A window whose close handler fails after it said yes.
class FailingClose : public QDialog {
 protected:
  void closeEvent(QCloseEvent* e) override {
    e->accept();
    throw std::bad_alloc();
  }
};

TEST(GuardedApplication, AnEventWhoseHandlerFailedIsRefusedOrConsumed) {
  using After = CGuardedApplication::AfterFailure;
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  QMimeData mime;
  const QPointF at(5, 5);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QEvent>()> make;
    After after;
  };
  const auto mouse = [&](QEvent::Type type) {
    return [&at, type] {
      return std::make_unique<QMouseEvent>(type, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    };
  };
  const auto key = [](QEvent::Type type) {
    return [type] { return std::make_unique<QKeyEvent>(type, Qt::Key_Return, Qt::NoModifier); };
  };
  const std::vector<Case> cases = {
      {"Schließen", [] { return std::make_unique<QCloseEvent>(); }, After::refused},
      {"Beenden", [] { return std::make_unique<QEvent>(QEvent::Quit); }, After::refused},
      {"Ziehen herein",
       [&] {
         return std::make_unique<QDragEnterEvent>(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
       },
       After::refused},
      {"Ziehen über",
       [&] {
         return std::make_unique<QDragMoveEvent>(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
       },
       After::refused},
      {"Ablegen",
       [&] { return std::make_unique<QDropEvent>(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier); },
       After::refused},
      {"Taste", key(QEvent::KeyPress), After::consumed},
      {"Taste los", key(QEvent::KeyRelease), After::consumed},
      {"Kürzel-Prüfung", key(QEvent::ShortcutOverride), After::consumed},
      {"Drücken", mouse(QEvent::MouseButtonPress), After::consumed},
      {"Doppelklick", mouse(QEvent::MouseButtonDblClick), After::consumed},
      {"Ziehen", mouse(QEvent::MouseMove), After::consumed},
      {"Loslassen", mouse(QEvent::MouseButtonRelease), After::consumed},
      {"Rad",
       [&] {
         return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                              Qt::NoScrollPhase, false);
       },
       After::consumed},
      {"Kontextmenü", [&] { return std::make_unique<QContextMenuEvent>(QContextMenuEvent::Mouse, at.toPoint()); },
       After::consumed},
      {"Zeichnen", [] { return std::make_unique<QPaintEvent>(QRect(0, 0, 5, 5)); }, After::asLeft},
      {"Zeitgeber", [] { return std::make_unique<QTimerEvent>(1); }, After::asLeft},
      {"Nachricht", [] { return std::make_unique<QEvent>(QEvent::User); }, After::asLeft},
  };
  FailingHandler handler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QEvent> e = c.make();
    EXPECT_EQ(CGuardedApplication::afterFailure(e->type()), c.after);
    // The handler leaves the state the guard must not keep; left as it is,
    // either state stays.
    for (const bool accepted : {false, true}) {
      if ((c.after == After::refused && !accepted) || (c.after == After::consumed && accepted)) continue;
      boxes.clear();
      handler.acceptBeforeFailing = accepted;
      EXPECT_FALSE(QApplication::sendEvent(&handler, e.get()));
      EXPECT_EQ(e->isAccepted(), c.after == After::asLeft ? accepted : c.after == After::consumed);
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].text, kOutOfMemoryText);
    }
  }
  // No button stays held for the events after this test.
  QMouseEvent up(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QObject plain;
  QApplication::sendEvent(&plain, &up);

  // A window closed by the user whose close handler failed stays open.
  FailingClose window;
  window.show();
  boxes.clear();
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(boxes.shown().size(), 1u);
}

// Throws the exception it is given, on the thread that calls it.
using Thrower = std::function<void()>;

class ThrowingHandler : public QObject {
 public:
  explicit ThrowingHandler(Thrower t) : m_throw(std::move(t)) {}
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) m_throw();
    return QObject::event(e);
  }

 private:
  Thrower m_throw;
};

// What a failure was names its box, wherever the guard meets it: memory,
// a thread the system would not start (std::thread's EAGAIN, or a start of
// ours that throws the same), a size no container holds. Any other
// exception passes, an event's and a command's to their caller, background
// work's as its text.
TEST(GuardedApplication, WhatFailedNamesTheBoxInAnEventACommandAndBackgroundWork) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  const std::string memory = failureBoxText(FailureCause::memory, CommandOutcome::unchanged);
  const std::string thread = failureBoxText(FailureCause::thread, CommandOutcome::unchanged);
  const std::string size = failureBoxText(FailureCause::size, CommandOutcome::unchanged);
  EXPECT_EQ(memory, kOutOfMemoryText);
  EXPECT_NE(thread.find("keinen weiteren Thread starten"), std::string::npos) << thread;
  EXPECT_NE(thread.find("Sie wurde abgebrochen."), std::string::npos);
  EXPECT_NE(thread.find("Bitte schließen Sie andere Dokumente oder Programme"), std::string::npos);
  EXPECT_NE(size.find("interner Fehler"), std::string::npos) << size;
  EXPECT_EQ(size.find("Arbeitsspeicher"), std::string::npos) << size;
  struct Case {
    const char* name;
    Thrower fail;
    // The box; empty: the exception passes.
    std::string box;
    // What background work says of an exception that passes.
    std::string workText;
  };
  const auto systemError = [](std::errc e) { return [e] { throw std::system_error(std::make_error_code(e)); }; };
  const std::vector<Case> cases = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, memory, ""},
      {"kein Thread", systemError(std::errc::resource_unavailable_try_again), thread, ""},
      {"kein Thread (Systemfehler)",
       [] { throw std::system_error(EAGAIN, std::system_category(), "pthread_create"); }, thread, ""},
      {"ENOMEM", systemError(std::errc::not_enough_memory), memory, ""},
      {"length_error", [] { (void)std::vector<int>(~size_t{0}).size(); }, size, ""},
      {"bad_array_new_length",
       [] {
         volatile long n = -1;
         delete[] new int[static_cast<size_t>(n)];
       },
       size, ""},
      {"runtime_error", [] { throw std::runtime_error("kaputt"); }, "", "Fehler: kaputt"},
      {"EACCES", systemError(std::errc::permission_denied), "", ""},
      {"Dateifehler",
       [] {
         throw std::filesystem::filesystem_error("fs", std::make_error_code(std::errc::no_such_file_or_directory));
       },
       "", ""},
      {"Datenstrom", [] { throw std::ios_base::failure("stream"); }, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool caught = !c.box.empty();
    const COutOfMemoryBoxes before;

    boxes.clear();
    ThrowingHandler handler(c.fail);
    QEvent e(QEvent::User);
    if (caught) {
      EXPECT_FALSE(QApplication::sendEvent(&handler, &e));
      EXPECT_FALSE(runCommandGuarded(c.fail));
    } else {
      EXPECT_ANY_THROW(QApplication::sendEvent(&handler, &e));
      EXPECT_ANY_THROW(runCommandGuarded(c.fail));
    }

    EXPECT_FALSE(doBackgrWork([&](void*, CBackgrWorkProt*) -> int { c.fail(); return 1; }, nullptr, "", "", {},
                              {}, nullptr, nullptr, 100));
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), caught ? 3u : 1u);
    for (const auto& box : shown) {
      if (caught) {
        EXPECT_EQ(box.text, c.box);
      } else if (!c.workText.empty()) {
        EXPECT_EQ(box.text, c.workText);
      } else {
        EXPECT_EQ(box.text.rfind("Fehler: ", 0), 0u);
      }
    }
    EXPECT_EQ(before.shown(), caught);
  }
}

// Background work that failed may have changed the project first: its box
// asks the watch as the guard's does, once, and counts as the guard's box.
TEST(GuardedApplication, ABackgroundWorkersFailureIsToldWithWhatTheCommandChanged) {
  ScriptedMessageService boxes;
  ScopedMessageService scope(boxes);
  struct Watch : CCommandWatch {
    void commandBegins() noexcept override { ++begins; }
    CommandOutcome commandFailed() noexcept override {
      ++asked;
      return outcome;
    }
    int begins = 0, asked = 0;
    CommandOutcome outcome = CommandOutcome::unchanged;
  } watch;
  setCommandWatch(&watch);
  for (const CommandOutcome outcome :
       {CommandOutcome::unchanged, CommandOutcome::undoable, CommandOutcome::changedForGood}) {
    for (const FailureCause cause : {FailureCause::memory, FailureCause::thread}) {
      boxes.clear();
      watch.begins = watch.asked = 0;
      watch.outcome = outcome;
      bool silent = false;
      // The command that runs the work goes on after it, as its callers do,
      // and keeps quiet after the guard's box.
      EXPECT_TRUE(runCommandGuarded([&] {
        const COutOfMemoryBoxes work;
        EXPECT_FALSE(doBackgrWork(
            [cause](void*, CBackgrWorkProt*) -> int {
              if (cause == FailureCause::thread)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
              throw std::bad_alloc();
            },
            nullptr, "", "", {}, {}, nullptr, nullptr, 100));
        silent = work.shown();
      }));
      EXPECT_TRUE(silent);
      EXPECT_EQ(watch.begins, 1);
      EXPECT_EQ(watch.asked, 1);
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].text, failureBoxText(cause, outcome));
    }
  }
  // Outside any command (a tool without windows) nobody is asked.
  boxes.clear();
  watch.asked = 0;
  EXPECT_FALSE(doBackgrWork([](void*, CBackgrWorkProt*) -> int { throw std::bad_alloc(); }, nullptr, "", "", {}, {},
                            nullptr, nullptr, 100));
  setCommandWatch(nullptr);
  EXPECT_EQ(watch.asked, 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, kOutOfMemoryText);
}

}  // namespace
