// The step window and the main window under a real window manager, which
// stacks and frames them: scripts/under-window-manager runs these on a
// display of their own with openbox. Elsewhere they are skipped.
#include "views/tests/SpectrumRoadFixture.h"

#include "app/AssistWnd.h"
#include "views/spectrum/DeferredSetup.h"

#include <QMenuBar>
#include <QTextBrowser>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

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
  // The frame's top left corner to at.
  void moveFrame(QWidget* w, QPoint at) {
    const uint32_t northWest = 1, xAndY = 3u << 8;
    send(w, "_NET_MOVERESIZE_WINDOW",
         {northWest | xAndY | userSource << 12, uint32_t(at.x()), uint32_t(at.y()), 0, 0});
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

}  // namespace
