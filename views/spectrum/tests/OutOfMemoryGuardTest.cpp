// Memory running out in the events of the spectrum window: the guard that
// every event passes (the application's notify) ends the event with one box
// and the program goes on, whatever handler ran out: a key, a popup's
// entry, a drag, a paint, a key inside a modal dialog's own loop.
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpecBox.h"
#include "framework/OutOfMemory.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "testsupport/AllocFailure.h"
#include "views/panes/SpektrumNoten.h"
#include "views/panes/tests/SpektrumWindowFixture.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 2000;
constexpr int kRows = 1000;

// Counts what the guard asks; says what it is told to.
class CountingWatch : public CCommandWatch {
 public:
  void commandBegins() noexcept override { ++begins; }
  CommandOutcome commandFailed() noexcept override {
    ++failed;
    return outcome;
  }
  int begins = 0;
  int failed = 0;
  CommandOutcome outcome = CommandOutcome::unchanged;
};

class ScopedWatch {
 public:
  explicit ScopedWatch(CCommandWatch& w) { setCommandWatch(&w); }
  ~ScopedWatch() { setCommandWatch(nullptr); }
};

// The tone view of a stereo project with three marked tones.
class OomWindow : public SpektrumWindow {
 public:
  OomWindow() {
    for (auto& spec : doc->m_pSpectrum) {
      spec->setFFTFrqs(8000, 4096);
      spec->init(kSamples, kRows);
      spec->setSampleRate(100.0);
    }
    doc->toneTable()->setNumChan(2);
    doc->m_pToneCarpet->setNumChan(2);
    doc->m_pToneCarpet->setNumSamples(kSamples);
    doc->m_voices.assign(14, {});
    doc->m_voices[0].name = "Stimme 0";
    doc->m_voices[0].displayMode = 2;
    doc->m_fixedBarLines = {{0, 0, 0}, {160, 0, 0}, {320, 0, 0}};
    doc->calcBeatList();
    doc->calcChordList();
    setMessageService(&messages);
    docUndoCache().registerDoc(doc.get(), false);
    view->setViewMode(true, 0);
    view->setSamplesPerPixel(1);
    paneKeyModifiers = [] { return Qt::KeyboardModifiers(); };
    threeMarkedTones();
    view->setFocus();
  }
  ~OomWindow() override {
    view->endMouseOperation(true);
    docUndoCache().unregisterDoc(doc.get());
    setMessageService(nullptr);
  }

  // The same start for every turn: three marked tones, no history.
  void threeMarkedTones() {
    view->endMouseOperation(true);
    docUndoCache().unregisterDoc(doc.get());
    docUndoCache().registerDoc(doc.get(), false);
    view->model().m_markedTones.clear();
    doc->toneTable()->setNumSamples(0);
    doc->toneTable()->setNumSamples(kSamples);
    std::vector<int> cells;
    for (const int s : {100, 200, 300}) {
      int first = s;
      cells.push_back(modeltest::insertTone(*doc->toneTable(), s, 40, 60 + s / 100, 0, {}, 0, first, 100));
    }
    doc->SetModifiedFlag(false);
    view->OnUpdate(nullptr, 0, nullptr);
    QApplication::processEvents();
    for (size_t i = 0; i < cells.size(); ++i) view->model().setToneMarked(100 + 100 * static_cast<int>(i), cells[i], true);
    firstCell = cells[0];
    messages.clear();
  }
  // A key as Qt delivers it; counts an exception that left sendEvent.
  void key(Qt::Key k) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      const QString text = k >= Qt::Key_A && k <= Qt::Key_Z ? QString(QChar(k)).toLower() : QString();
      QKeyEvent e(type, k, Qt::NoModifier, text);
      try {
        QApplication::sendEvent(view, &e);
      } catch (...) {
        ++leaks;
        throw;
      }
    }
  }

  ScriptedMessageService messages;
  int firstCell = 0;
  int leaks = 0;
};

struct GuardCase {
  const char* name;
  std::function<void(OomWindow&)> run;
  // Whether the event, run with memory, changes the project.
  bool modifies = false;
};

// Runs step with each of its allocations failing in turn (densely up to 400,
// then every 7th), after set-up that is never failed; check after each
// failed turn. Returns the failed turns.
template <class SetUp, class Step, class Check>
long eachAllocationOfTheStep(SetUp setUp, Step step, Check check) {
  long failed = 0;
  for (long i = 0;; i = i < 400 ? i + 1 : i + 7) {
    setUp();
    allocfail::failAt(i);
    step();
    const bool hit = allocfail::fired();
    allocfail::disarm();
    if (!hit) return failed;
    ++failed;
    check(i);
  }
}

// Each allocation of the event fails in turn: the process goes on, the
// guard shows one box for each failure it caught, nothing leaves Qt's
// sendEvent, and the window works afterwards. The events run inside a
// command of the test, which catches what fails before an event is sent
// (making the event itself).
class OomGuard : public OomWindow {
 public:
  void sweep(const GuardCase& c) {
    SCOPED_TRACE(c.name);
    CountingWatch watch;
    ScopedWatch scope(watch);
    long boxes = 0, caught = 0;
    leaks = 0;
    // Qt's own allocations are left out: Qt is not exception-safe, and a
    // constructor of its that throws halfway leaves a widget half made.
    allocfail::outsideQtOnly(true);
    const long failed = eachAllocationOfTheStep(
        [&] {
          threeMarkedTones();
          watch.failed = 0;
        },
        [&] { runCommandGuarded([&] { c.run(*this); }); },
        [&](long i) {
          SCOPED_TRACE("allocation " + std::to_string(i));
          const auto shown = messages.shown();
          // One failure, at most one box: the guard's when it caught it,
          // else one the command gave as it went on (an undo step that
          // could not be kept).
          ASSERT_LE(shown.size(), 1u);
          ASSERT_LE(watch.failed, 1);
          if (watch.failed == 1) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, kOutOfMemoryText);
          } else if (!shown.empty()) {
            EXPECT_NE(shown[0].text.find("Arbeitsspeicher"), std::string::npos) << shown[0].text;
          }
          boxes += static_cast<long>(shown.size());
          caught += watch.failed;
        });
    allocfail::outsideQtOnly(false);
    EXPECT_GT(failed, 0);
    EXPECT_GT(caught, 0) << "no failure reached the guard";
    EXPECT_EQ(leaks, 0) << "an exception left sendEvent";
    std::printf("[          ] %s: %ld failed allocations, %ld boxes\n", c.name, failed, boxes);
    // The window goes on: the same event once more, with memory.
    threeMarkedTones();
    runCommandGuarded([&] { c.run(*this); });
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(doc->IsModified(), c.modifies);
  }
};

TEST_F(OomGuard, KeysPopupsDragsAndPaintsEndNothing) {
  const std::vector<GuardCase> cases = {
      {"Taste D (Duplizieren)",
       [](OomWindow& w) {
         w.key(Qt::Key_D);
       },
       true},
      {"Taste Entf", [](OomWindow& w) { w.key(Qt::Key_Delete); }, true},
      {"Popup: Duplizieren",
       [](OomWindow& w) {
         CSpectrumViewModel& m = w.view->model();
         m.m_toneHit = 1;
         m.m_hoverTone = {100, w.firstCell};
         // As the right button's press opens it.
         w.view->openContextMenu(100, 100);
         QMenu* menu = w.view->contextPopup();
         if (!menu) return;
         if (QAction* a = menu->findChild<QAction*>("cmd40149"))
           QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
         if (QMenu* open = w.view->contextPopup()) open->close();
       },
       true},
      {"Ziehen in der Akkordleiste",
       [](OomWindow& w) {
         CSpektrumNoten* score = w.view->getNoten();
         QWidget* vp = score->viewport();
         const int vo = score->getViewOffset();
         const int sx = w.view->getScrollPosition().x();
         QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(vo + 45 - sx, 3));
         QTest::mouseMove(vp, QPoint(vo + 105 - sx, 3));
         QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(vo + 105 - sx, 3));
       }},
      {"Zeichnen der Tonansicht", [](OomWindow& w) { w.view->viewport()->repaint(); }},
  };
  for (const GuardCase& c : cases) sweep(c);
}

// A dialog opened by a command runs its own loop: an event of that loop
// that runs out of memory is caught inside it, the dialog goes on and
// closes as asked, and the watch saw one scope begin, the command's.
// Keeps each key it sees, as a handler of the program's allocates.
class KeyLog : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->text().toStdString() + " gedrückt");
    return false;
  }
  std::vector<std::string> keys;
};

TEST_F(OomGuard, KeysInsideAModalDialogsLoopEndNothing) {
  CountingWatch watch;
  ScopedWatch scope(watch);
  long failed = 0, caught = 0;
  allocfail::outsideQtOnly(true);
  for (long i = 0;; i = i < 400 ? i + 1 : i + 7) {
    messages.clear();
    watch.begins = watch.failed = 0;
    bool hit = false;
    // The command that opens the dialog, as a menu entry runs it.
    runCommandGuarded([&] {
      QDialog dialog(view);
      auto* edit = new QLineEdit(&dialog);
      // A handler of the program's own on the dialog's keys.
      KeyLog log;
      edit->installEventFilter(&log);
      // Closing is tried until it has happened: one failed try of it leaves
      // the next.
      QTimer closer;
      closer.setInterval(0);
      QObject::connect(&closer, &QTimer::timeout, &dialog, [&dialog] { dialog.reject(); });
      QTimer::singleShot(0, &dialog, [&] {
        closer.start();
        // From here each allocation in turn, inside the dialog's loop.
        allocfail::failAt(i);
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Return);
      });
      dialog.exec();
      hit = allocfail::fired();
      allocfail::disarm();
    });
    allocfail::disarm();
    if (!hit) break;
    ++failed;
    SCOPED_TRACE("allocation " + std::to_string(i));
    ASSERT_LE(messages.shown().size(), 1u);
    EXPECT_EQ(static_cast<int>(messages.shown().size()), watch.failed);
    EXPECT_EQ(watch.begins, 1);
    caught += watch.failed;
  }
  allocfail::outsideQtOnly(false);
  EXPECT_GT(failed, 0);
  EXPECT_GT(caught, 0);
  std::printf("[          ] %ld failed allocations in the dialog\n", failed);
}

// Throws as a handler out of memory does.
class Thrower : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::bad_alloc();
    return QObject::event(e);
  }
};

// Where a scope begins: the outermost event or command, and a command run
// from a deeper event loop (a modal dialog's); a plain event of that loop
// stays in the scope of the command that opened the dialog. The box says
// "partly changed" when the watch says so.
TEST_F(OomGuard, ScopesBeginAtTheOutermostFrameAndAtACommandInADialogsLoop) {
  CountingWatch watch;
  ScopedWatch scope(watch);
  watch.outcome = CommandOutcome::undoable;
  Thrower thrower;
  struct Case {
    const char* name;
    bool commandInside;
    int begins;
  };
  for (const Case& c : {Case{"Ereignis im Dialog", false, 1}, Case{"Befehl im Dialog", true, 2}}) {
    SCOPED_TRACE(c.name);
    messages.clear();
    watch.begins = watch.failed = 0;
    // The command that opens the dialog goes on and ends well.
    EXPECT_TRUE(runCommandGuarded([&] {
      QDialog dialog(view);
      QTimer::singleShot(0, &dialog, [&] {
        if (c.commandInside) EXPECT_FALSE(runCommandGuarded([] { throw std::bad_alloc(); }));
        else QApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTimer::singleShot(0, &dialog, &QDialog::reject);
      });
      dialog.exec();
    }));
    EXPECT_EQ(watch.begins, c.begins);
    EXPECT_EQ(watch.failed, 1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, kOutOfMemoryPartlyChangedText);
  }
}

// The box needs no memory: with every allocation of 128 bytes or more
// failing, the scripted box cannot even record its text, and the failure
// still does not leave the guard, in an event or in a command.
TEST_F(OomGuard, TheBoxThatCannotBeBuiltDoesNotLeaveTheGuard) {
  Thrower thrower;
  {
    allocfail::SizeScope tight(128);
    QEvent e(QEvent::User);
    EXPECT_NO_THROW(QApplication::sendEvent(&thrower, &e));
    EXPECT_NO_THROW(EXPECT_FALSE(runCommandGuarded([] { throw std::bad_alloc(); })));
    EXPECT_GT(allocfail::sizeFailures(), 0);
  }
  EXPECT_TRUE(messages.shown().empty());
  // With memory the box is there again.
  QEvent e(QEvent::User);
  QApplication::sendEvent(&thrower, &e);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, kOutOfMemoryText);
}


// A drag records its step at the press and changes the document on its
// moves: everything outermost from the press to its release (the moves, a
// view's timer tick, the repaints) stays in the press's scope, so that a
// failure there is judged against the press. Outside a drag every outermost
// event begins a scope of its own: a repaint, a hover, a tick.
class PressTarget : public QWidget {
 public:
  // A press that opens a loop of its own (a popup menu), in which the
  // button comes up.
  bool releaseInside = false;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress && releaseInside) {
      const QPointF at(5, 5);
      QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(this, &up);
    }
    return QWidget::event(e);
  }
};

TEST_F(OomGuard, ADragHoldsItsScopeFromThePressToTheRelease) {
  CountingWatch watch;
  ScopedWatch scope(watch);
  PressTarget target;
  const QPointF at(5, 5);
  auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, at, at, button, held, Qt::NoModifier);
    QApplication::sendEvent(&target, &e);
  };
  auto repaint = [&] {
    QEvent e(QEvent::UpdateRequest);
    QApplication::sendEvent(&target, &e);
  };
  auto tick = [&] {
    QTimerEvent e(1);
    QApplication::sendEvent(&target, &e);
  };
  struct Step {
    const char* name;
    std::function<void()> send;
    int begins;
  };
  const std::vector<Step> steps = {
      {"Drücken", [&] { mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); }, 1},
      {"Zeitgeber beim Ziehen", tick, 0},
      {"Ziehen", [&] { mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton); }, 0},
      {"Neu zeichnen beim Ziehen", repaint, 0},
      {"Zweite Taste beim Ziehen",
       [&] { mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton); }, 0},
      {"Zweite Taste los", [&] { mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton); }, 0},
      {"Loslassen", [&] { mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }, 0},
      {"Neu zeichnen danach", repaint, 1},
      {"Schweben", [&] { mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton); }, 1},
      {"Zeitgeber", tick, 1},
      {"Drücken mit Menü",
       [&] {
         target.releaseInside = true;
         mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
         target.releaseInside = false;
       },
       1},
      {"Neu zeichnen nach dem Menü", repaint, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    watch.begins = 0;
    s.send();
    EXPECT_EQ(watch.begins, s.begins);
  }
}

// A repaint after a command that ran through is none of the command: out of
// memory it says "abgebrochen" and marks nothing, whatever it ran out in.
// The repaint comes while the key is still down, as the window system
// delivers it.
TEST_F(OomGuard, ARepaintAfterACommandIsNoneOfIt) {
  ScopedWatch scope(docCommandWatch());
  long failed = 0;
  const auto keyD = [&](QEvent::Type type) {
    QKeyEvent e(type, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    QApplication::sendEvent(view, &e);
  };
  allocfail::outsideQtOnly(true);
  eachAllocationOfTheStep(
      [&] {
        keyD(QEvent::KeyRelease);
        threeMarkedTones();
        keyD(QEvent::KeyPress);
        ASSERT_TRUE(doc->IsModified());
        ASSERT_TRUE(docUndoCache().canUndo(doc.get()));
        doc->SetModifiedFlag(false);
        messages.clear();
      },
      [&] { view->viewport()->repaint(); },
      [&](long i) {
        SCOPED_TRACE("allocation " + std::to_string(i));
        ++failed;
        const auto shown = messages.shown();
        ASSERT_LE(shown.size(), 1u);
        if (!shown.empty()) {
          EXPECT_EQ(shown[0].text, kOutOfMemoryText);
        }
        EXPECT_FALSE(doc->IsModified());
      });
  allocfail::outsideQtOnly(false);
  keyD(QEvent::KeyRelease);
  EXPECT_GT(failed, 0);
}

// Logs the updates a document sends its views.
struct UpdateLog : CView {
  void OnUpdate(CView*, LPARAM hint, void*) override { hints.push_back(static_cast<int>(hint)); }
  CNotifyTarget* getNotifyTarget() override { return nullptr; }
  std::vector<int> hints;
};

// A box dragged in the frequency view with the view's timer ticking between
// the press and the move: the move out of memory, each of its allocations in
// turn, is judged against the press, which recorded the step. The project
// is marked, its views told, and the box offers Strg+Z.
TEST_F(OomGuard, ABoxDragsMoveOutOfMemoryAfterATickIsMarkedAsThePresss) {
  ScopedWatch scope(docCommandWatch());
  view->setViewMode(false, 0);
  for (auto* family : {&doc->m_freqBoxes, &doc->m_toneBoxes}) {
    family->resize(CSpektrumDok::kProfiles);
    for (auto& lists : *family) lists.resize(CSpektrumDok::kBoxLists);
  }
  CSpectrumViewModel& m = view->model();
  auto& boxes = doc->m_freqBoxes[static_cast<size_t>(m.m_editProfile)][1];
  CSpecBoxHandle h;
  h.box = createFreqViewBox(1);
  boxes.push_back(std::move(h));
  const auto place = [&] {
    boxes[0].first = 100;
    boxes[0].end = 150;
    boxes[0].high = kRows - 50;
    boxes[0].low = kRows - 80;
  };
  const auto client = [&](int sample, int absRow) {
    const QPoint sp = view->getScrollPosition();
    return QPoint(sample / m.m_samplesPerPixel - sp.x(), absRow - sp.y());
  };
  QWidget* port = view->viewport();
  const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, p, port->mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(port, &e);
  };
  UpdateLog log;
  long failed = 0, boxesShown = 0;
  allocfail::outsideQtOnly(true);
  eachAllocationOfTheStep(
      [&] {
        view->endMouseOperation(true);
        send(QEvent::MouseButtonRelease, client(120, 60), Qt::LeftButton, Qt::NoButton);
        docUndoCache().unregisterDoc(doc.get());
        docUndoCache().registerDoc(doc.get(), false);
        place();
        doc->SetModifiedFlag(false);
        send(QEvent::MouseMove, client(120, 60), Qt::NoButton, Qt::NoButton);
        m.m_boxHit = 1;
        m.m_boxKind = 1;
        m.m_boxIndex = 0;
        send(QEvent::MouseButtonPress, client(120, 60), Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(m.m_boxDragging);
        ASSERT_EQ(docUndoCache().getUndoText(doc.get()), "Box verschieben");
        // The press's step is recorded; the document changes on the moves.
        doc->SetModifiedFlag(false);
        QTimerEvent tick(view->timer1()->timerId());
        QApplication::sendEvent(view->timer1(), &tick);
        doc->AddView(&log);
        log.hints.clear();
        messages.clear();
      },
      [&] { send(QEvent::MouseMove, client(140, 70), Qt::NoButton, Qt::LeftButton); },
      [&](long i) {
        SCOPED_TRACE("allocation " + std::to_string(i));
        doc->RemoveView(&log);
        ++failed;
        const auto shown = messages.shown();
        ASSERT_LE(shown.size(), 1u);
        if (shown.empty()) return;
        ++boxesShown;
        EXPECT_EQ(shown[0].text, kOutOfMemoryPartlyChangedText);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_NE(std::find(log.hints.begin(), log.hints.end(), 0), log.hints.end());
      });
  allocfail::outsideQtOnly(false);
  doc->RemoveView(&log);
  send(QEvent::MouseButtonRelease, client(140, 70), Qt::LeftButton, Qt::NoButton);
  EXPECT_GT(failed, 0);
  EXPECT_GT(boxesShown, 0);
  // With memory the drag moved the box.
  EXPECT_EQ(boxes[0].first, 120);
}

}  // namespace
