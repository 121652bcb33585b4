// One key, one action: the shortcuts of the program's window with one and
// with two projects open, given as real key presses.
#include "views/tests/SpectrumRoadFixture.h"

#include "dialogs/tones/MidiNoteDlgs.h"
#include "dialogs/tones/WaveEditDlgs.h"
#include "documents/SpektrumDok.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>
#include <vector>

namespace {

// Qt's warnings while a test runs.
class WarningLog {
 public:
  WarningLog() {
    s_log = this;
    m_previous = qInstallMessageHandler(&WarningLog::handle);
  }
  ~WarningLog() {
    qInstallMessageHandler(m_previous);
    s_log = nullptr;
  }
  int count(const QString& part) const {
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const QString& m : m_messages) n += m.contains(part) ? 1 : 0;
    return n;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (WarningLog* log = s_log) {
      QMutexLocker lock(&log->m_mutex);
      log->m_messages.push_back(text);
    }
    if (s_log && s_log->m_previous) s_log->m_previous(type, context, text);
  }
  static inline WarningLog* s_log = nullptr;
  QtMessageHandler m_previous = nullptr;
  mutable QMutex m_mutex;
  QStringList m_messages;
};

// Offscreen Qt uses the Windows keyboard scheme, whose close keys of a
// document window are Ctrl+F4 and Ctrl+W; under X11 they are Ctrl+W alone.
// Every new document window gets the X11 keys, as the program has them on
// a Linux desktop.
class X11CloseKeys : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Polish)
      if (auto* sub = qobject_cast<QMdiSubWindow*>(watched); sub && sub->systemMenu())
        for (QAction* a : sub->systemMenu()->actions())
          if (!a->shortcuts().isEmpty()) a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W)});
    return false;
  }
};

class ShortcutsRoad : public SpectrumRoad {
 protected:
  void SetUp() override {
    SpectrumRoad::SetUp();
    qApp->installEventFilter(&closeKeys);
  }
  void TearDown() override {
    qApp->removeEventFilter(&closeKeys);
    SpectrumRoad::TearDown();
  }
  // The active window's view in the tone view with a marked range, in the
  // focus of the active main window.
  CSpektrumAnsicht* activeView() {
    QMdiSubWindow* sub = frame->mdiArea()->activeSubWindow();
    auto* window = sub ? qobject_cast<CSpektrumRahmen*>(sub->widget()) : nullptr;
    if (!window) return nullptr;
    CSpektrumAnsicht* view = window->getAnsicht();
    view->setViewMode(true, 0);
    view->model().m_rangeMarkOn = true;
    view->model().m_rangeStart = 0;
    view->model().m_rangeEnd = 100;
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame)) return nullptr;
    view->setFocus();
    // The entries follow the view as after any input.
    frame->requestCommandUiUpdate();
    QAction* entry = spectrumCommandsOf(frame->mdiArea())->action(40128);
    if (!entry || !QTest::qWaitFor([entry] { return entry->isEnabled(); })) return nullptr;
    return view;
  }
  // Ctrl+W on the active window's view: true when the voice-marking dialog
  // opened, and nothing else happened.
  void ctrlWMarksVoices(size_t windows) {
    CSpektrumAnsicht* view = activeView();
    ASSERT_NE(view, nullptr);
    messages.clear();
    const int ambiguous = warnings.count("Ambiguous shortcut");
    auto opened = std::make_shared<bool>(false);
    onModal<CVoiceMarkDlg>([opened](CVoiceMarkDlg* d) {
      *opened = true;
      d->reject();
    });
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(*opened);
    EXPECT_EQ(warnings.count("Ambiguous shortcut"), ambiguous);
    EXPECT_EQ(spectrumWindows().size(), windows);
    EXPECT_EQ(app->spectrumTemplate()->getDocuments().size(), windows);
    EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  }

  X11CloseKeys closeKeys;
  WarningLog warnings;
};

TEST_F(ShortcutsRoad, CtrlWMarksVoicesWithOneAndWithTwoProjectsOpen) {
  answerRoad(true, 0);
  startProgram({writeWav("first.wav", false, 8000, 1.0)});
  frame->config().misc.m_bHintOff[CMiscOptions::hintNewWindow] = 1;
  ASSERT_EQ(spectrumWindows().size(), 1u);
  ctrlWMarksVoices(1);

  dialogs.answer(writeWav("second.wav", false, 8000, 1.0));
  answerRoad(false, 0);
  frame->commandAction(40001)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(spectrumWindows().size(), 2u);
  ctrlWMarksVoices(2);
  // And again on the first window.
  frame->mdiArea()->setActiveSubWindow(spectrumWindows()[0]);
  ctrlWMarksVoices(2);
}

// Where a shortcut of the action can fire: the widgets it stands in that
// are shown in the main window, a menu counting through its own entry.
bool firesInMainWindow(const QAction* a, const QWidget* main, int depth = 0) {
  if (depth > 8) return false;
  for (QObject* o : a->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(o)) {
      if (firesInMainWindow(menu->menuAction(), main, depth + 1)) return true;
    } else if (auto* w = qobject_cast<QWidget*>(o)) {
      if (w->window() == main && w->isVisible()) return true;
    }
  }
  return false;
}

// Per key the actions that fire on it in the main window, each with the
// widget it is bound to (null: the whole window).
struct Holder {
  QString name;
  const QWidget* scope;
};
std::map<QString, std::vector<Holder>> keyHolders(QWidget* main) {
  std::map<QString, std::vector<Holder>> holders;
  for (QAction* a : main->findChildren<QAction*>()) {
    if (!firesInMainWindow(a, main)) continue;
    const QWidget* scope = nullptr;
    if (a->shortcutContext() == Qt::WidgetWithChildrenShortcut || a->shortcutContext() == Qt::WidgetShortcut)
      for (QObject* o : a->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o)) scope = w;
    const QString name = a->objectName().isEmpty() ? a->text() : a->objectName();
    for (const QKeySequence& k : a->shortcuts()) holders[k.toString()].push_back({name, scope});
  }
  return holders;
}

// Two holders of a key clash where their places meet.
void expectNoClash(const std::map<QString, std::vector<Holder>>& holders) {
  auto meet = [](const QWidget* a, const QWidget* b) {
    return !a || !b || a == b || a->isAncestorOf(b) || b->isAncestorOf(a);
  };
  for (const auto& [key, list] : holders)
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j)
        if (meet(list[i].scope, list[j].scope))
          ADD_FAILURE() << key.toStdString() << ": " << list[i].name.toStdString() << ", "
                        << list[j].name.toStdString();
}

TEST_F(ShortcutsRoad, NoKeyIsHeldByTwoActionsOfTheMainWindow) {
  answerRoad(true, 0);
  startProgram({writeWav("first.wav", false, 8000, 1.0)});
  frame->config().misc.m_bHintOff[CMiscOptions::hintNewWindow] = 1;
  dialogs.answer(writeWav("second.wav", false, 8000, 1.0));
  answerRoad(false, 1);
  frame->commandAction(40001)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(spectrumWindows().size(), 2u);
  {
    SCOPED_TRACE("a spectrum window active");
    const auto holders = keyHolders(frame);
    expectNoClash(holders);
    // The walk saw the window's keys.
    for (const char* k : {"Ctrl+W", "Ctrl+F4", "Ctrl+S", "F4"}) EXPECT_TRUE(holders.count(k)) << k;
  }

  dialogs.answer(writeWav("pool.wav", false, 8000, 0.5));
  onModal<COpenWaveDlg>([](COpenWaveDlg* d) { click(d, 1021); });
  frame->commandAction(57601)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(app->waveTemplate()->getDocuments().size(), 1u);
  SCOPED_TRACE("a wave window active");
  expectNoClash(keyHolders(frame));
}

// Keys that X delivers in one go are handled before the program's idle
// time: the shortcut right after F2 finds its entry in the state F2 left,
// not in the one of before.
TEST_F(ShortcutsRoad, AShortcutRightAfterTheKeyThatMadeItsCommandAvailableActs) {
  answerRoad(true, 0);
  startProgram({writeWav("first.wav", false, 8000, 1.0)});
  CSpektrumAnsicht* view = activeView();
  ASSERT_NE(view, nullptr);
  CSpectrumViewModel& m = view->model();
  auto dialogs = std::make_shared<int>(0);
  QTimer closer;
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [dialogs] {
    if (auto* d = qobject_cast<CNewTonePropDlg*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      ++*dialogs;
      d->reject();
    }
  });
  closer.start();
  for (const bool toTones : {false, true}) {
    SCOPED_TRACE(toTones ? "to the tone view" : "to the frequency view");
    // Settled in the other view: the entries show its states.
    ASSERT_EQ(m.m_viewMode, toTones ? 0 : 1);
    QApplication::processEvents();
    const bool marked = m.m_showMarkedTonesFreq;
    const int before = *dialogs;
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_EQ(m.m_viewMode, toTones ? 1 : 0);
    if (toTones) {
      // "Eigenschaften neuer Ton...", a command of the tone view.
      QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
      EXPECT_EQ(*dialogs, before + 1);
    } else {
      // "Markierte Töne", an option of the frequency view.
      QTest::keyClick(view, Qt::Key_J, Qt::ControlModifier);
      EXPECT_NE(m.m_showMarkedTonesFreq, marked);
    }
    // The offscreen platform gives the window no activation back after a
    // dialog; the user's window has it.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    view->setFocus();
  }
}

}  // namespace
