// The modifiers a slider's own key events leave for its handlers, with the
// events as each kind of platform sends them.
#include "framework/ui/EventKeys.h"

#include "framework/ui/tests/WindowSystemKeys.h"

#include <QApplication>
#include <QKeySequence>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct KeyStep {
  QEvent::Type type;
  Qt::Key key;
  Qt::KeyboardModifiers heldAfter;  // what the keyboard holds once it is done
};

TEST(EventKeys, AModifierKeyCountsFromItsPressToItsReleaseWhateverStateItsEventsCarry) {
  constexpr auto press = QEvent::KeyPress, release = QEvent::KeyRelease;
  constexpr Qt::KeyboardModifiers none{}, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                                        alt = Qt::AltModifier;
  const std::vector<std::vector<KeyStep>> sequences = {
      {{press, Qt::Key_Shift, shift}, {release, Qt::Key_Shift, none}},
      {{press, Qt::Key_Control, ctrl}, {release, Qt::Key_Control, none}},
      {{press, Qt::Key_Alt, alt}, {release, Qt::Key_Alt, none}},
      // Two held together around an arrow key, let go of in the order pressed.
      {{press, Qt::Key_Shift, shift},
       {press, Qt::Key_Control, shift | ctrl},
       {press, Qt::Key_Right, shift | ctrl},
       {release, Qt::Key_Right, shift | ctrl},
       {release, Qt::Key_Shift, ctrl},
       {release, Qt::Key_Control, none}},
  };
  QWidget window;
  auto* slider = new QSlider(Qt::Horizontal, &window);
  (new QVBoxLayout(&window))->addWidget(slider);
  const CEventKeys keys(slider);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // X11 gives the event of a modifier key the state before it; a platform
  // or a test may give it the state after it. The second comes last, so the
  // application is left with nothing held.
  for (const bool stateBefore : {true, false}) {
    for (const auto& steps : sequences) {
      Qt::KeyboardModifiers state;
      for (const KeyStep& s : steps) {
        SCOPED_TRACE(::testing::Message() << (stateBefore ? "state before, " : "state after, ")
                                          << QKeySequence(s.key).toString().toStdString()
                                          << (s.type == press ? " pressed" : " released"));
        wskeys::sendKey(slider, s.type, s.key, stateBefore ? state : s.heldAfter);
        EXPECT_EQ(keys.held(), s.heldAfter);
        state = s.heldAfter;
      }
    }
  }
}

}  // namespace
