// The step window and the main window under a real window manager, which
// stacks and frames them: scripts/under-window-manager runs these on a
// display of their own with openbox. Elsewhere they are skipped.
#include "views/tests/SpectrumRoadFixture.h"

#include "app/AssistWnd.h"
#include "framework/ui/tests/WindowSystemKeys.h"
#include "views/spectrum/DeferredSetup.h"
#include "views/tests/DigitRowCheck.h"

#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

// The X server and the window manager as another client sees them: where
// a window is, and the user's requests at its frame, sent as a pager sends
// them. The program learns of them only from the window manager.
class OtherXClient {
 public:
  OtherXClient() : m_c(xcb_connect(nullptr, nullptr)) {}
  ~OtherXClient() { xcb_disconnect(m_c); }
  OtherXClient(const OtherXClient&) = delete;
  OtherXClient& operator=(const OtherXClient&) = delete;

  bool connected() const { return xcb_connection_has_error(m_c) == 0; }
  // The client area of w on the screen as the X server has it now.
  QRect clientRect(QWidget* w) const {
    const auto id = xcb_window_t(w->winId());
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, id), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, id, root(), 0, 0), nullptr);
    const QRect r = g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
    std::free(g);
    std::free(t);
    return r;
  }
  // The outer frame the window manager put around w, or w itself when it
  // has none.
  QRect frameRect(QWidget* w) const {
    xcb_window_t outer = xcb_window_t(w->winId());
    for (;;) {
      xcb_query_tree_reply_t* t = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, outer), nullptr);
      const xcb_window_t parent = t ? t->parent : root();
      std::free(t);
      if (parent == root() || parent == XCB_WINDOW_NONE) break;
      outer = parent;
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, outer), nullptr);
    const QRect r = g ? QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width) : QRect();
    std::free(g);
    return r;
  }
  void maximise(QWidget* w) {
    send(w, "_NET_WM_STATE",
         {1 /* add */, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"), userSource, 0});
  }
  // Maximised in one direction only, as openbox does on a right click at
  // the maximise button.
  void maximiseOneWay(QWidget* w, bool horizontally) {
    send(w, "_NET_WM_STATE",
         {1 /* add */, atom(horizontally ? "_NET_WM_STATE_MAXIMIZED_HORZ" : "_NET_WM_STATE_MAXIMIZED_VERT"), 0,
          userSource, 0});
  }
  // The directions the window manager has w maximised in: "h", "v", "hv" or "".
  std::string maximised(QWidget* w) {
    const xcb_atom_t vert = atom("_NET_WM_STATE_MAXIMIZED_VERT"), horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, xcb_window_t(w->winId()), atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    bool h = false, v = false;
    if (p && p->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
      for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i) {
        h = h || atoms[i] == horz;
        v = v || atoms[i] == vert;
      }
    }
    std::free(p);
    return std::string(h ? "h" : "") + (v ? "v" : "");
  }
  // The frame's top left corner to at.
  void moveFrame(QWidget* w, QPoint at) {
    const uint32_t northWest = 1, xAndY = 3u << 8;
    send(w, "_NET_MOVERESIZE_WINDOW",
         {northWest | xAndY | userSource << 12, uint32_t(at.x()), uint32_t(at.y()), 0, 0});
  }
  // From now on sees the requests clients send the window manager at the
  // root window, as the window manager gets them.
  void watchRequests() {
    // Clients send them with one of the two.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, root(), XCB_CW_EVENT_MASK, &mask);
    // Done once the server answers: what the program sends afterwards comes.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
  }
  // Whether w's client asked the window manager, since watchRequests, to
  // take the maximised state off w. A window manager may keep a maximised
  // window where it is against a move.
  bool askedToLeaveMaximised(QWidget* w) {
    const xcb_atom_t state = atom("_NET_WM_STATE"), vert = atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                     horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        const uint32_t* d = m->data.data32;
        if (m->window == xcb_window_t(w->winId()) && m->type == state && d[0] == 0 /* remove */ &&
            (d[1] == vert || d[1] == horz || d[2] == vert || d[2] == horz))
          m_leaveMaximisedAsked = true;
      }
      std::free(e);
    }
    return m_leaveMaximisedAsked;
  }
  // A key pressed or let go of in w's window, as another client can send
  // it: the X key code and the modifiers' state before the event, which Qt
  // reads with the server's keyboard layout as it reads the keyboard's.
  void key(QWidget* w, bool press, uint8_t code, uint16_t state) {
    xcb_key_press_event_t e{};
    e.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    e.detail = code;
    e.root = root();
    e.event = xcb_window_t(w->winId());
    e.same_screen = 1;
    e.state = state;
    xcb_send_event(m_c, 0, e.event, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(m_c);
  }

 private:
  static constexpr uint32_t userSource = 2;

  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  void send(QWidget* w, const char* type, const std::array<uint32_t, 5>& data) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(w->winId());
    e.type = atom(type);
    for (size_t i = 0; i < data.size(); ++i) e.data.data32[i] = data[i];
    xcb_send_event(m_c, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(m_c);
  }

  xcb_connection_t* m_c;
  bool m_leaveMaximisedAsked = false;
};

// The key events the program's windows get from the platform, and the
// shortcuts that fired.
class KeyLog : public QObject {
 public:
  KeyLog() { qApp->installEventFilter(this); }
  ~KeyLog() override { qApp->removeEventFilter(this); }
  KeyLog(const KeyLog&) = delete;
  KeyLog& operator=(const KeyLog&) = delete;

  struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scan;
    QString text;
  };
  std::vector<Key> keys;
  int shortcuts = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const bool key = e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease;
    // As the platform hands them to the window, before any widget has them.
    if (key && watched->isWindowType()) {
      const auto* k = static_cast<QKeyEvent*>(e);
      keys.push_back({k->key(), k->modifiers(), k->nativeScanCode(), k->text()});
    }
    if (e->type() == QEvent::Shortcut) ++shortcuts;
    return false;
  }
};

// The X server's keyboard layout for the test, the one it had afterwards.
class ServerLayout {
 public:
  ServerLayout() {
    QProcess query;
    query.start("setxkbmap", {"-query"});
    query.waitForFinished();
    const auto m = QRegularExpression(R"(layout:\s*(\S+))").match(QString::fromUtf8(query.readAllStandardOutput()));
    m_saved = m.hasMatch() ? m.captured(1) : QStringLiteral("us");
  }
  ~ServerLayout() { QProcess::execute("setxkbmap", {"-layout", m_saved}); }
  ServerLayout(const ServerLayout&) = delete;
  ServerLayout& operator=(const ServerLayout&) = delete;
  static bool set(const char* layout) { return QProcess::execute("setxkbmap", {"-layout", layout}) == 0; }

 private:
  QString m_saved;
};

class UnderAWindowManager : public SpectrumRoad {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb" || qEnvironmentVariableIsEmpty("QS_WINDOW_MANAGER"))
      GTEST_SKIP() << "needs a window manager: scripts/under-window-manager";
    SpectrumRoad::SetUp();
  }
  void start() {
    deferredSetupHooks() = {};
    startProgram({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isMaximized() && frame->windowHandle()->isExposed(); }, kWait));
  }
  // The window the X server shows at the middle of w's client area.
  static bool inFront(QWidget* w) { return QApplication::topLevelAt(w->geometry().center()) == w; }
  // Shown, and the main window active again, as the step window leaves it.
  bool settled(CAssistWnd* w) const {
    return w && w->windowHandle() && w->windowHandle()->isExposed() && frame->isActiveWindow();
  }
  // Strg+Umschalt+A ("Ansicht" -> "Assistent") in the project window.
  void assistantKeys(CSpektrumAnsicht* view) {
    ASSERT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
  }
  // "Hilfefenster anordnen", and the wait until both frames are where they
  // belong.
  void arrange() {
    installHelpPages();
    start();
    work = frame->screen()->availableGeometry();
    CHelpSystem* help = frame->helpSystem();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->showHelpTopic(0, CHelpSystem::showAndArrange, "helpsystem_arrange"));
    helpWnd = help->openWindow(0);
    ASSERT_NE(helpWnd, nullptr);
    split = work.left() + static_cast<int>(std::lround(work.width() * 0.75));
    const QRect mainFrame(work.left(), work.top(), split - work.left(), work.height());
    // Where the user sees them, and the program knows it.
    x = std::make_unique<OtherXClient>();
    ASSERT_TRUE(x->connected());
    const auto known = [&](QWidget* w) {
      return x->clientRect(w) == w->geometry() && x->frameRect(w) == w->windowHandle()->frameGeometry() &&
             x->frameRect(w) != w->geometry();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return x->frameRect(frame) == mainFrame && known(frame); }, kWait))
        << "main " << text(x->frameRect(frame)) << ", expected " << text(mainFrame);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QRect f = x->frameRect(helpWnd);
          return f.top() == work.top() && f.right() == work.right() && f.bottom() == work.bottom() && known(helpWnd);
        },
        kWait))
        << "help " << text(x->frameRect(helpWnd)) << ", work " << text(work);
  }
  static std::string text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  }

  static constexpr int kWait = 20000;
  std::unique_ptr<OtherXClient> x;
  // Of the arrangement.
  QRect work;
  int split = 0;
  CHelpWnd* helpWnd = nullptr;
};

// Owned by the main window, the step window stays in front of it: when it
// shows over the maximised main window, and at a place the user gave it
// over the main window.
TEST_F(UnderAWindowManager, TheStepWindowStaysInFrontOfTheMaximisedMainWindow) {
  start();
  frame->config().misc.m_bArrangeBesideAssistant = 0;
  CSpektrumRahmen* window = newProjectFromMenu(writeWav("piece.wav", false, 8000, 1.0));
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CAssistCtrl& assist = frame->assistCtrl();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->GetDocument()->m_bAssistStepWnd && settled(assist.getWnd()); }, kWait));
  ASSERT_TRUE(frame->isMaximized());
  EXPECT_EQ(assist.getWnd()->windowHandle()->transientParent(), frame->windowHandle());
  EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(assist.getWnd()); }, kWait)) << "after the new project";

  // Off and on again by its keys.
  assistantKeys(view);
  ASSERT_EQ(assist.getWnd(), nullptr);
  assistantKeys(view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(assist.getWnd()); }, kWait));
  EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(assist.getWnd()); }, kWait)) << "after Strg+Umschalt+A";

  // Moved over the middle of the main window, it shows there again.
  const QPoint middle = frame->geometry().center() - QPoint(100, 100);
  assist.getWnd()->move(middle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return assist.getWnd()->pos() == middle; }, kWait));
  assistantKeys(view);
  assistantKeys(view);
  CAssistWnd* w = assist.getWnd();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(w); }, kWait));
  EXPECT_EQ(w->pos(), middle);
  EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(w); }, kWait)) << "at the remembered place";
}

// The maximised main window goes beside the step window: the whole of its
// restored frame, whose borders the maximised one lacks, on the screen.
TEST_F(UnderAWindowManager, TheMainWindowBesideTheStepWindowHasItsWholeFrameOnTheScreen) {
  start();
  // Menus narrow enough for the room left of the step window.
  frame->menuBar()->setStyleSheet("QMenuBar { font-size: 3px; } QMenuBar::item { padding: 0px; }");
  const QRect work = frame->screen()->availableGeometry();
  CSpektrumRahmen* window = newProjectFromMenu(writeWav("piece.wav", false, 8000, 1.0));
  ASSERT_NE(window, nullptr);
  CAssistCtrl& assist = frame->assistCtrl();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window->getAnsicht()->GetDocument()->m_bAssistStepWnd && settled(assist.getWnd()); }, kWait));
  const QRect step = assist.getWnd()->frameGeometry();
  const QRect expected(work.left(), work.top(), step.left() - 5 - work.left(), work.height());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isMaximized() && frame->frameGeometry() == expected; }, kWait))
      << "frame " << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " "
      << frame->frameGeometry().width() << "x" << frame->frameGeometry().height() << ", expected " << expected.x()
      << "," << expected.y() << " " << expected.width() << "x" << expected.height();
  EXPECT_NE(frame->frameGeometry(), frame->geometry()) << "the window manager gave it no frame";
}

// "Hilfefenster anordnen": the main window left of the split and the help
// window right of it, each with its whole frame, title bar and borders, in
// the work area, once the window manager has framed them.
TEST_F(UnderAWindowManager, ArrangedHelpWindowsHaveTheirWholeFramesOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(arrange());
  EXPECT_EQ(helpWnd->pagePane()->mapToGlobal(QPoint(0, 0)).x(), split);
}

// Right after the arrangement, while the program still follows the window
// manager's frames, the user maximises the help window and moves the main
// window: both stay as the user left them.
TEST_F(UnderAWindowManager, AWindowTheUserMaximisesOrMovesRightAfterArrangingStaysSo) {
  ASSERT_NO_FATAL_FAILURE(arrange());
  ASSERT_TRUE(CHelpSystem::placing(helpWnd) && CHelpSystem::placing(frame)) << "the frames were followed no longer";
  const QPoint to = x->frameRect(frame).topLeft() + QPoint(40, 30);
  x->moveFrame(frame, to);
  x->maximise(helpWnd);
  // The program learns of both.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return x->frameRect(frame).topLeft() == to && frame->geometry() == x->clientRect(frame) &&
               helpWnd->isMaximized();
      },
      kWait))
      << "main " << text(x->frameRect(frame)) << ", help maximised " << helpWnd->isMaximized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !CHelpSystem::placing(helpWnd) && !CHelpSystem::placing(frame); }, kWait));
  EXPECT_TRUE(helpWnd->isMaximized());
  EXPECT_EQ(x->frameRect(frame).topLeft(), to) << text(x->frameRect(frame));
}

// Some time after arranging, the user maximises the help window, then
// chooses "Hilfefenster anordnen": the program asks the window manager to
// take the maximised state off the help window, and its frame goes beside
// the program window's again, the page at the split.
TEST_F(UnderAWindowManager, AMaximisedHelpWindowGoesBesideTheMainWindowWhenArranged) {
  ASSERT_NO_FATAL_FAILURE(arrange());
  const QRect mainFrame = x->frameRect(frame);
  // Later, when the program no longer follows the frames.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !CHelpSystem::placing(helpWnd) && !CHelpSystem::placing(frame); }, kWait));
  x->maximise(helpWnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return helpWnd->isMaximized() && x->frameRect(helpWnd).left() <= work.left(); },
                              kWait))
      << "help " << text(x->frameRect(helpWnd));
  x->watchRequests();
  // The entry of the help menu.
  QMenu* help = frame->findChild<QMenu*>(QStringLiteral("menuHelp"));
  ASSERT_NE(help, nullptr);
  QAction* entry = nullptr;
  for (QAction* a : help->actions())
    if (a->data().toInt() == 40182) entry = a;
  ASSERT_TRUE(entry && entry->isEnabled());
  entry->trigger();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QRect f = x->frameRect(helpWnd);
        return !helpWnd->isMaximized() && f.top() == work.top() && f.right() == work.right() &&
               f.bottom() == work.bottom() && helpWnd->pagePane()->mapToGlobal(QPoint(0, 0)).x() == split;
      },
      kWait))
      << "help " << text(x->frameRect(helpWnd)) << ", maximised " << helpWnd->isMaximized() << ", split " << split;
  EXPECT_TRUE(QTest::qWaitFor([&] { return x->askedToLeaveMaximised(helpWnd); }, kWait));
  EXPECT_EQ(x->frameRect(frame), mainFrame) << text(x->frameRect(frame));
  EXPECT_TRUE(QTest::qWaitFor([&] { return inFront(frame); }, kWait));
}

// The window manager maximises a window in one direction, which Qt's window
// state does not know: "Hilfefenster anordnen" takes that off the help
// window and the main window as it does a full maximisation, and the page
// of the help window shows beside the main window again.
TEST_F(UnderAWindowManager, AWindowMaximisedInOneDirectionGoesBesideTheOtherWhenArranged) {
  ASSERT_NO_FATAL_FAILURE(arrange());
  const QRect mainFrame = x->frameRect(frame);
  QAction* entry = nullptr;
  for (QAction* a : frame->findChild<QMenu*>(QStringLiteral("menuHelp"))->actions())
    if (a->data().toInt() == 40182) entry = a;
  ASSERT_TRUE(entry && entry->isEnabled());
  const auto pageInFront = [&] {
    const QWidget* pane = helpWnd->pagePane();
    return QApplication::topLevelAt(pane->mapToGlobal(pane->rect().center())) == helpWnd;
  };
  const struct {
    const char* name;
    const char* help;  // the directions the user maximises each window in
    const char* main;
  } cases[] = {
      {"the help window across", "h", ""},
      {"the main window across", "", "h"},
      {"the help window upright and the main window across", "v", "h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Later, when the program no longer follows the frames.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !CHelpSystem::placing(helpWnd) && !CHelpSystem::placing(frame); }, kWait));
    for (const auto& [w, directions] : {std::pair<QWidget*, std::string>{helpWnd, c.help}, {frame, c.main}})
      for (const char d : directions) x->maximiseOneWay(w, d == 'h');
    ASSERT_TRUE(QTest::qWaitFor([&] { return x->maximised(helpWnd) == c.help && x->maximised(frame) == c.main; },
                                kWait));
    if (std::string(c.main) == "h") {
      ASSERT_TRUE(QTest::qWaitFor([&] { return x->frameRect(frame).width() == work.width() && !pageInFront(); },
                                  kWait))
          << "main " << text(x->frameRect(frame));
    }
    EXPECT_FALSE(helpWnd->isMaximized() || frame->isMaximized()) << "Qt knows only both directions";
    entry->trigger();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const QRect f = x->frameRect(helpWnd);
          return x->maximised(helpWnd).empty() && x->maximised(frame).empty() && x->frameRect(frame) == mainFrame &&
                 f.top() == work.top() && f.right() == work.right() && f.bottom() == work.bottom() &&
                 helpWnd->pagePane()->mapToGlobal(QPoint(0, 0)).x() == split && pageInFront();
        },
        kWait))
        << "help " << text(x->frameRect(helpWnd)) << " maximised '" << x->maximised(helpWnd) << "', main "
        << text(x->frameRect(frame)) << " maximised '" << x->maximised(frame) << "'";
  }
}

// The top row's digit keys on a German, a US, a Swiss and a French
// keyboard: the layout set on the X server, each key sent to the window by
// its X key code, which Qt reads with that layout. Qt hands the window the
// keys the table of X's keys says, and each key gives the digit it is
// labelled with, plain, with Shift and with Ctrl. The view takes each key
// before the shortcuts are tried: no shortcut fires on a layout's character.
TEST_F(UnderAWindowManager, TheDigitKeysGiveTheirDigitsOnEveryLayout) {
  deferredSetupHooks() = {};
  CSpektrumAnsicht* view = startRecognised("digits.wav", {60, 64, 67});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isActiveWindow() && frame->windowHandle()->isExposed(); }, kWait));
  view->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), view);
  x = std::make_unique<OtherXClient>();
  ASSERT_TRUE(x->connected());
  ServerLayout server;
  KeyLog log;
  // One event at a time: Qt takes a release followed by a press of its key
  // at the same moment for a repeat.
  const auto send = [&](bool press, quint32 code, uint16_t state) -> std::optional<KeyLog::Key> {
    const size_t before = log.keys.size();
    x->key(frame, press, uint8_t(code), state);
    if (!QTest::qWaitFor([&] { return log.keys.size() > before; }, kWait)) return std::nullopt;
    return log.keys[before];
  };
  // The key right of 0 tells which layout Qt reads with.
  const std::map<std::string, Qt::Key> besideZero{
      {"de", Qt::Key_ssharp}, {"us", Qt::Key_Minus}, {"ch", Qt::Key_Apostrophe}, {"fr", Qt::Key_ParenRight}};
  for (const wskeys::XLayout& layout : wskeys::xLayouts()) {
    SCOPED_TRACE(layout.name);
    ASSERT_TRUE(ServerLayout::set(layout.name));
    const Qt::Key expected = besideZero.at(layout.name);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto e = send(true, 20, 0);
          send(false, 20, 0);
          return e && e->key == expected;
        },
        kWait));
    const int shortcuts = log.shortcuts;
    const auto type = [&](int d, wskeys::XLevel level) {
      const wskeys::XDigitKey& k = layout.digits[static_cast<size_t>((d + 9) % 10)];
      struct Level {
        quint32 code;
        uint16_t state;
        Qt::Key modifierKey, key;
        Qt::KeyboardModifiers held;
        const char* text;
      };
      const Level l = level == wskeys::XLevel::shift ? Level{wskeys::kXShift, 0x01, Qt::Key_Shift, k.shifted,
                                                             Qt::ShiftModifier, k.shiftedText}
                      : level == wskeys::XLevel::ctrl
                          ? Level{wskeys::kXControl, 0x04, Qt::Key_Control, k.plain, Qt::ControlModifier, nullptr}
                      : level == wskeys::XLevel::altGr
                          ? Level{wskeys::kXAltGr, 0x80, Qt::Key_AltGr, k.altGr, Qt::GroupSwitchModifier, k.altGrText}
                          : Level{0, 0, Qt::Key_unknown, k.plain, {}, k.plainText};
      if (l.code) {
        const auto e = send(true, l.code, 0);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->key, l.modifierKey);
      }
      const auto e = send(true, wskeys::xKeyOfDigit(d), l.state);
      ASSERT_TRUE(e);
      // What the table of X's keys gives the window offscreen.
      EXPECT_EQ(e->key, l.key) << std::hex << e->key;
      EXPECT_EQ(e->modifiers, l.held);
      EXPECT_EQ(e->scan, wskeys::xKeyOfDigit(d));
      if (l.text) {
        EXPECT_EQ(e->text, QString::fromUtf8(l.text));
      }
      ASSERT_TRUE(send(false, wskeys::xKeyOfDigit(d), l.state));
      if (l.code) {
        ASSERT_TRUE(send(false, l.code, l.state));
      }
    };
    digitrow::checkEachKeyGivesItsDigit(view, layout, 60, 67, type);
    EXPECT_EQ(log.shortcuts, shortcuts);
  }
}

}  // namespace
