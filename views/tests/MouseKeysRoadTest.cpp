// The spectrum view's mouse and keys together in the running program: real
// presses, moves and releases on the view mark ranges and tones, move boxes
// and open the tone popup; Esc, focus loss and the auto-scroll timer end or
// drive the drags.
#include "views/tests/SpectrumRoadFixture.h"

#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "framework/ui/tests/WindowSystemKeys.h"
#include "recognition/ToneTable.h"
#include "views/panes/PaneSupport.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/MouseHover.h"
#include "views/spectrum/model/RecognitionCommands.h"
#include "views/tests/DigitRowCheck.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>

namespace {

class MouseKeysRoad : public SpectrumRoad {
 protected:
  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;

  void open() {
    answerRoad(true, 0);
    startProgram({writeWav("mousekeys.wav", true, 8000, 8.0)});
    CSpektrumRahmen* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    view = window->getAnsicht();
    doc = view->GetDocument();
    ASSERT_TRUE(doc && doc->m_pSpectrum[0]);
  }
  // C4 E4 G4 C5 A4 E5 recognised from the menu, shown in the tone view.
  void recognisedProject() {
    view = startRecognised("mousekeys.wav", {60, 64, 67, 72, 69, 76});
    ASSERT_NE(view, nullptr);
    doc = view->GetDocument();
    ASSERT_GT(doc->toneTable()->getNumNotes(), 2);
    view->setViewMode(true, 0);
    QApplication::processEvents();
  }
  bool run(int id) {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    QAction* a = frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    QApplication::processEvents();
    return true;
  }
  QWidget* port() const { return view->viewport(); }
  // Moves go straight to the view (the offscreen platform places the
  // pointer of window-level moves off by the frame's decorations).
  void moveTo(QPoint p, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers keys = {}) {
    QMouseEvent e(QEvent::MouseMove, p, port()->mapToGlobal(p), Qt::NoButton, held, keys);
    QApplication::sendEvent(port(), &e);
  }
  void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    moveTo(p);
    QTest::mousePress(port(), b, {}, p);
  }
  void drag(QPoint to, Qt::KeyboardModifiers keys = {}) { moveTo(to, Qt::LeftButton, keys); }
  void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(port(), b, {}, p); }
  void tick() { QMetaObject::invokeMethod(view->timer1(), "timeout", Qt::DirectConnection); }
  // A key of the keyboard as X delivers it to the focus widget, with its
  // scan code: a press first as the shortcut override the window is asked
  // before the shortcuts are tried. For keys that no shortcut holds.
  static void xKey(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 scan, quint64 time) {
    const QString text = key == Qt::Key_Exclam ? QStringLiteral("!") : key == Qt::Key_1 ? QStringLiteral("1") : QString();
    wskeys::sendScanned(QApplication::focusWidget(), type, key, modifiers, scan, text, time);
  }
  QString status() const { return frame->statusBar()->currentMessage(); }

  // The first cell of the first tone of the pitch.
  std::pair<int, int> toneOf(int pitch) const {
    const CToneTable& t = *doc->toneTable();
    for (int s = 0; s < t.getNumSamples(); ++s)
      for (int c = 0; c < t.getSample(s).getNumTones(); ++c)
        if (t.isToneStart(s, c) && t.getCell(s, c).note->midiPitch == pitch) return {s, c};
    return {-1, -1};
  }
  // A recognised project in a narrow window, scrolled to its first E4, with
  // nothing marked.
  std::pair<int, int> showFirstE4() {
    recognisedProject();
    if (HasFatalFailure()) return {-1, -1};
    narrowMainWindow();
    const auto tone = toneOf(64);
    if (tone.first < 0) return tone;
    showPitchAt(tone.first, 64);
    view->model().clearMarkedTones();
    return tone;
  }
  // The last sample of the tone that starts at the cell.
  int toneEnd(std::pair<int, int> cell) const {
    int s = -1, c = -1;
    doc->toneTable()->findToneEnd(cell.first, cell.second, &s, &c);
    return s;
  }
  // The client point over a sample at the middle of a pitch's key row.
  QPoint pointAt(int sample, int pitch) const {
    const CSpectrumViewModel& m = view->model();
    const int k = m.getToneKeyHeight();
    const int row = (pitch - 21) * k + k / 2;
    const QPoint scroll = view->getScrollPosition();
    return {sample / m.m_samplesPerPixel - scroll.x(), m.contentHeight() - row - 1 - scroll.y()};
  }
  // The view scrolled so that the pitch at the sample lies well inside it.
  void showPitchAt(int sample, int pitch) {
    const CSpectrumViewModel& m = view->model();
    view->scrollToPosition(QPoint(std::max(0, sample / m.m_samplesPerPixel - 40),
                                  std::max(0, m.contentHeight() - (pitch - 21) * m.getToneKeyHeight() -
                                                  port()->height() / 2)));
    QApplication::processEvents();
  }
  bool marked(std::pair<int, int> cell) const {
    return view->model().findMarkedTone(cell.first, cell.second) >= 0;
  }
};

TEST_F(MouseKeysRoad, ADragInTheFrequencyViewMarksATimeRangeAndScrollsPastTheRightEdge) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = view->model();
  view->setViewMode(false, -1);
  view->setSamplesPerPixel(1);
  QApplication::processEvents();
  ASSERT_EQ(m.m_viewMode, 0);
  ASSERT_GT(m.samplesToPixels(m.getNumSamples()), port()->width() + 100);

  const QPoint from(40, 50), to(140, 50);
  press(from);
  EXPECT_EQ(m.m_rangeDrag, 0);
  drag(to);
  release(to);
  EXPECT_EQ(m.m_rangeDrag, -1);
  EXPECT_TRUE(m.m_rangeMarkOn);
  EXPECT_EQ(m.m_rangeStart, view->mousePos(from.x(), from.y()).sample);
  EXPECT_EQ(m.m_rangeEnd, view->mousePos(to.x(), to.y()).sample);
  EXPECT_TRUE(status().startsWith("Bereich: ")) << status().toStdString();

  // Past the right edge the timer scrolls by the overshoot and the range
  // follows the pointer into the new part.
  const int sx = view->getScrollPosition().x();
  const QPoint beyond(port()->width() + 30, 50);
  press(QPoint(200, 50));
  drag(beyond);
  const int end = m.m_rangeEnd;
  tick();
  EXPECT_EQ(view->getScrollPosition().x(), sx + 30);
  EXPECT_GT(m.m_rangeEnd, end);
  release(beyond);
  EXPECT_FALSE(m.m_autoScroll);
  const int scrolled = view->getScrollPosition().x();
  tick();
  EXPECT_EQ(view->getScrollPosition().x(), scrolled);
}

TEST_F(MouseKeysRoad, ARubberBandMarksTonesAndEscOrFocusLossRemovesIt) {
  const auto tone = showFirstE4();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GE(tone.first, 0);
  CSpectrumViewModel& m = view->model();
  const int last = toneEnd(tone);

  // From below the tone's key before it to above it after it.
  const int spp = m.m_samplesPerPixel;
  const QPoint from = pointAt(std::max(0, tone.first - 4 * spp), 62);
  const QPoint to = pointAt(last + 4 * spp, 66);
  ASSERT_TRUE(port()->rect().contains(from) && port()->rect().contains(to));
  moveTo(from);
  ASSERT_EQ(m.m_toneHit, 0);
  press(from);
  ASSERT_TRUE(m.m_rubberBand);
  drag(to);
  EXPECT_GT(m.m_rubberRect.right - m.m_rubberRect.left, 10);
  EXPECT_TRUE(status().startsWith("Rahmen aufziehen")) << status().toStdString();
  release(to);
  EXPECT_FALSE(m.m_rubberBand);
  EXPECT_TRUE(marked(tone));
  EXPECT_TRUE(messages.shown().empty());

  // Esc during the band: the band goes, nothing is marked, no message.
  press(from);
  ASSERT_TRUE(m.m_rubberBand);
  EXPECT_TRUE(m.m_markedTones.empty());
  drag(to);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(m.m_rubberBand);
  EXPECT_FALSE(m.m_autoScroll);
  release(to);
  EXPECT_TRUE(m.m_markedTones.empty());
  EXPECT_TRUE(messages.shown().empty());

  // Shift pressed during the band takes it over the whole time at once, as
  // its key event says, whatever the keyboard holds by then; its release
  // gives the band back its own width.
  press(from);
  drag(to);
  {
    LiveKeyboard keyboard({});
    QTest::keyPress(view, Qt::Key_Shift);
    EXPECT_EQ(m.m_rubberRect.left, 0);
    EXPECT_EQ(m.m_rubberRect.right, m.getNumSamples() - 1);
    LiveKeyboard::hold(Qt::ShiftModifier);
    QTest::keyRelease(view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_GT(m.m_rubberRect.left, 0);
  }
  QTest::keyClick(view, Qt::Key_Escape);
  release(to);
  EXPECT_TRUE(m.m_markedTones.empty());

  // Focus going elsewhere ends the band as cancelled.
  auto* other = new QLineEdit(frame);
  other->show();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  press(from);
  ASSERT_TRUE(view->hasFocus());
  ASSERT_TRUE(m.m_rubberBand);
  drag(to, Qt::ShiftModifier);
  ASSERT_EQ(view->lastModifiers(), Qt::ShiftModifier);
  other->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  EXPECT_FALSE(m.m_rubberBand);
  EXPECT_FALSE(m.isMouseEditing());
  // Shift may be let go of elsewhere: the view forgets it, as its keys.
  EXPECT_EQ(view->lastModifiers(), Qt::NoModifier);
  release(to);
  EXPECT_TRUE(m.m_markedTones.empty());
  EXPECT_TRUE(messages.shown().empty());
}

// Each mouse event goes by the modifiers it carries, never by the keyboard
// as it is by the time the event is handled, here always the opposite.
TEST_F(MouseKeysRoad, TheMouseGoesByTheModifiersItsEventsCarry) {
  const auto tone = showFirstE4();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GE(tone.first, 0);
  CSpectrumViewModel& m = view->model();
  const int spp = m.m_samplesPerPixel;
  const QPoint from = pointAt(std::max(0, tone.first - 4 * spp), 62);
  const QPoint to = pointAt(toneEnd(tone) + 4 * spp, 66);
  ASSERT_TRUE(port()->rect().contains(from) && port()->rect().contains(to));
  const int n = m.getNumSamples(), h = m.contentHeight();
  const Qt::KeyboardModifiers none, both = Qt::ControlModifier | Qt::ShiftModifier;
  LiveKeyboard keyboard({});

  // A rubber band's move: Shift takes the whole time, Ctrl all pitches.
  struct Band {
    Qt::KeyboardModifiers event, live;
    bool allTime, allPitches;
  };
  for (const Band& c : {Band{Qt::ShiftModifier, none, true, false}, Band{Qt::ControlModifier, none, false, true},
                        Band{both, none, true, true}, Band{none, both, false, false}}) {
    SCOPED_TRACE(testing::Message() << "event " << c.event.toInt() << ", keyboard " << c.live.toInt());
    LiveKeyboard::hold({});
    moveTo(from);
    press(from);
    ASSERT_TRUE(m.m_rubberBand);
    LiveKeyboard::hold(c.live);
    drag(to, c.event);
    EXPECT_EQ(m.m_rubberRect.left == 0 && m.m_rubberRect.right == n - 1, c.allTime);
    EXPECT_EQ(m.m_rubberRect.top == 0 && m.m_rubberRect.bottom == h - 1, c.allPitches);
    LiveKeyboard::hold({});
    QTest::keyClick(view, Qt::Key_Escape);
    release(to);
    ASSERT_FALSE(m.isMouseEditing());
  }

  // A left press with Alt puts the play cursor there; without it a band
  // starts over the tones.
  struct Press {
    Qt::KeyboardModifiers event, live;
    bool movesPlayCursor;
  };
  for (const Press& c : {Press{Qt::AltModifier, none, true}, Press{none, Qt::AltModifier, false}}) {
    SCOPED_TRACE(testing::Message() << "press: event " << c.event.toInt() << ", keyboard " << c.live.toInt());
    LiveKeyboard::hold(c.live);
    m.m_playCursor = 0;
    moveTo(from, Qt::NoButton, c.event);
    QTest::mousePress(port(), Qt::LeftButton, c.event, from);
    EXPECT_EQ(m.m_playCursor == view->mousePos(from.x(), from.y()).sample, c.movesPlayCursor);
    EXPECT_EQ(m.m_rubberBand, !c.movesPlayCursor);
    LiveKeyboard::hold({});
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::mouseRelease(port(), Qt::LeftButton, c.event, from);
    ASSERT_FALSE(m.isMouseEditing());
  }

  // The wheel: Shift zooms the time, Ctrl the keys' height; bare it scrolls.
  struct Wheel {
    Qt::KeyboardModifiers event, live;
    int samplesPerPixel, keyHeight;
  };
  const int k = m.getToneKeyHeight();
  ASSERT_GT(k, 2);
  for (const Wheel& c : {Wheel{Qt::ShiftModifier, none, spp + 1, k}, Wheel{Qt::ControlModifier, none, spp + 1, k - 1},
                         Wheel{none, both, spp + 1, k - 1}}) {
    SCOPED_TRACE(testing::Message() << "wheel: event " << c.event.toInt() << ", keyboard " << c.live.toInt());
    LiveKeyboard::hold(c.live);
    QWheelEvent e(from, port()->mapToGlobal(from), QPoint(), QPoint(0, 120), Qt::NoButton, c.event,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(port(), &e);
    EXPECT_EQ(m.m_samplesPerPixel, c.samplesPerPixel);
    EXPECT_EQ(m.getToneKeyHeight(), c.keyHeight);
  }
}

TEST_F(MouseKeysRoad, ABoxDraggedByItsInsideMovesAndUndoPutsItBack) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = view->model();
  ASSERT_TRUE(run(40096));  // a transposition box around the centre of the view
  const CRect r = boxClientRect(m, 3, 0, m.host().scrollX(), m.host().scrollY());
  const QPoint inside((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_TRUE(port()->rect().contains(inside + QPoint(30, 0)));
  const auto& boxes = (m.m_viewMode ? doc->m_toneBoxes : doc->m_freqBoxes)[size_t(m.m_editProfile)][3];
  ASSERT_EQ(boxes.size(), 1u);
  const int first = boxes[0].first, end = boxes[0].end, low = boxes[0].low, high = boxes[0].high;

  press(inside);
  ASSERT_TRUE(m.m_boxDragging);
  drag(inside + QPoint(30, 0));
  EXPECT_TRUE(status().startsWith("Box verschieben.")) << status().toStdString();
  release(inside + QPoint(30, 0));
  EXPECT_FALSE(m.m_boxDragging);
  const int shift = 30 * m.m_samplesPerPixel;
  EXPECT_EQ(boxes[0].first, first + shift);
  EXPECT_EQ(boxes[0].end, end + shift);
  EXPECT_EQ(boxes[0].low, low);
  EXPECT_EQ(boxes[0].high, high);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Box verschieben");

  ASSERT_TRUE(run(57643));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, first);
  EXPECT_EQ(boxes[0].end, end);
}

TEST_F(MouseKeysRoad, ARightClickOnANoteOpensTheTonePopupWhoseEntryRunsItsCommand) {
  const auto tone = showFirstE4();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GE(tone.first, 0);
  CSpectrumViewModel& m = view->model();
  const QPoint at = pointAt((tone.first + toneEnd(tone)) / 2, 64);
  moveTo(at);
  ASSERT_EQ(m.m_toneHit, 1);
  press(at, Qt::RightButton);
  release(at, Qt::RightButton);
  QPointer<QMenu> popup = view->contextPopup();
  ASSERT_FALSE(popup.isNull());
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(m.m_contextToneOnly);
  QAction* remove = popup->findChild<QAction*>("cmd40152");
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(remove->isEnabled());
  const int cells = doc->toneTable()->getSample(tone.first).getNumTones();
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(remove).center());
  QApplication::processEvents();
  EXPECT_TRUE(popup.isNull());  // closed and gone
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Ton löschen");
  EXPECT_EQ(doc->toneTable()->getSample(tone.first).getNumTones(), cells - 1);
  // The click that closed the menu does nothing in the view.
  EXPECT_FALSE(m.isMouseEditing());
}

// An edit that keeps the marks (a voice by Shift+digit, a rhythm by a digit)
// updates the view: the tone under the resting pointer is found again at
// once, so J, a right click and a left press act on it without a move.
TEST_F(MouseKeysRoad, TheToneUnderTheRestingPointerServesRightAfterAnEdit) {
  const auto e4 = showFirstE4();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GE(e4.first, 0);
  CSpectrumViewModel& m = view->model();
  if (doc->m_voices.size() < 2) doc->m_voices.resize(2);
  if (doc->m_voices[1].name.empty()) doc->m_voices[1].name = "Zweite";
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  const auto c4 = toneOf(60), g4 = toneOf(67);
  ASSERT_TRUE(c4.first >= 0 && g4.first >= 0);
  m.setToneMarked(c4.first, c4.second, true);
  m.setToneMarked(g4.first, g4.second, true);
  const QPoint at = pointAt((e4.first + toneEnd(e4)) / 2, 64);
  ASSERT_TRUE(port()->rect().contains(at));
  moveTo(at);
  ASSERT_EQ(m.m_toneHit, 1);
  const std::array<int, 2> hovered = m.m_hoverTone;

  // Shift+1 (a German keyboard's "!"): the marked notes go to voice 1, and
  // the hover and its frame are back before any move.
  QTest::keyClick(view, Qt::Key_Exclam, Qt::ShiftModifier);
  ASSERT_EQ(doc->toneTable()->getCell(c4.first, c4.second).note->voice, 1);
  ASSERT_EQ(m.m_markedTones.size(), 2u);
  EXPECT_EQ(m.m_toneHit, 1);
  EXPECT_EQ(m.m_hoverTone, hovered);
  QTest::keyClick(view, Qt::Key_J);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Midi-Noten Beginn ausrichten");
  ASSERT_EQ(m.m_markedTones.size(), 2u);
  for (const CToneRange& r : m.m_markedTones) EXPECT_EQ(r[0], e4.first);

  // A rhythm digit, then the left button where the pointer rests: the tone
  // is grabbed.
  QTest::keyClick(view, Qt::Key_4);
  QTest::mousePress(port(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(m.m_toneDragging);
  QTest::keyClick(view, Qt::Key_Escape);
  QTest::mouseRelease(port(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(m.isMouseEditing());

  // Again, then the right button: the tone's own popup.
  QTest::keyClick(view, Qt::Key_4);
  QTest::mousePress(port(), Qt::RightButton, {}, at);
  QTest::mouseRelease(port(), Qt::RightButton, {}, at);
  QPointer<QMenu> popup = view->contextPopup();
  ASSERT_FALSE(popup.isNull());
  EXPECT_TRUE(popup->findChild<QAction*>("cmd40133"));  // a tone popup's entry
  popup->close();
}

// Shift+1 as X delivers it on a German keyboard: "!" goes down, and with
// Shift let go of first, "1" comes up, both on the key's scan code. Each
// time it gives the marked tones voice 1, also after an undo by Ctrl+Z and
// one by the toolbar; both ways of letting go, as users do.
TEST_F(MouseKeysRoad, ShiftDigitGivesTheMarkedTonesTheirVoiceEachTime) {
  const auto e4 = showFirstE4();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GE(e4.first, 0);
  CSpectrumViewModel& m = view->model();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  const auto c4 = toneOf(60), g4 = toneOf(67);
  ASSERT_TRUE(c4.first >= 0 && g4.first >= 0);
  const auto voiceOf = [&](std::pair<int, int> t) { return doc->toneTable()->getCell(t.first, t.second).note->voice; };
  QToolButton* toolbarUndo = nullptr;
  for (QToolButton* b : frame->findChildren<QToolButton*>())
    if (b->defaultAction() && b->defaultAction()->data().toInt() == 57643 && b->isVisibleTo(frame)) toolbarUndo = b;
  ASSERT_NE(toolbarUndo, nullptr);
  constexpr quint32 shiftKey = 50, oneKey = 10;  // X key codes
  quint64 t = 1000;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const bool shiftFirst = round % 2 == 0;
    m.clearMarkedTones();
    m.setToneMarked(c4.first, c4.second, true);
    m.setToneMarked(g4.first, g4.second, true);
    moveTo(pointAt((e4.first + toneEnd(e4)) / 2, 64));
    const int before = docUndoCache().getStepCount(doc);
    xKey(QEvent::KeyPress, Qt::Key_Shift, {}, shiftKey, t += 200);
    xKey(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, oneKey, t += 60);
    if (shiftFirst) {
      xKey(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, shiftKey, t += 40);
      xKey(QEvent::KeyRelease, Qt::Key_1, {}, oneKey, t += 40);
    } else {
      xKey(QEvent::KeyRelease, Qt::Key_Exclam, Qt::ShiftModifier, oneKey, t += 40);
      xKey(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, shiftKey, t += 40);
    }
    ASSERT_EQ(docUndoCache().getStepCount(doc), before + 1);
    EXPECT_EQ(docUndoCache().getUndoText(doc), "Stimme von Tönen ändern");
    EXPECT_EQ(voiceOf(c4), 1);
    EXPECT_EQ(voiceOf(g4), 1);
    if (round < 2) {
      QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    } else {
      QApplication::processEvents();  // the buttons follow the commands' states
      ASSERT_TRUE(toolbarUndo->isEnabled());
      QTest::mouseClick(toolbarUndo, Qt::LeftButton);
      view->setFocus();
    }
    ASSERT_EQ(docUndoCache().getStepCount(doc), before);
    EXPECT_EQ(voiceOf(c4), 0);
  }

  // The popup of the unmarked tone under the pointer, closed by Esc: the
  // key still gives the marked tones the voice, not the popup's tone.
  m.setToneMarked(c4.first, c4.second, true);
  m.setToneMarked(g4.first, g4.second, true);
  const QPoint rest = pointAt((e4.first + toneEnd(e4)) / 2, 64);
  moveTo(rest);
  press(rest, Qt::RightButton);
  release(rest, Qt::RightButton);
  QPointer<QMenu> popup = view->contextPopup();
  ASSERT_FALSE(popup.isNull());
  QTest::keyClick(popup, Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_TRUE(popup.isNull() || !popup->isVisible());
  // The offscreen platform gives the window no activation back after a
  // popup; the user's window has it.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  xKey(QEvent::KeyPress, Qt::Key_Shift, {}, shiftKey, t += 200);
  xKey(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, oneKey, t += 60);
  xKey(QEvent::KeyRelease, Qt::Key_Exclam, Qt::ShiftModifier, oneKey, t += 40);
  xKey(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, shiftKey, t += 40);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Stimme von Tönen ändern");
  EXPECT_EQ(voiceOf(c4), 1);
  EXPECT_EQ(voiceOf(g4), 1);
  EXPECT_EQ(voiceOf(e4), 0);
}

// The top row's digit keys on a German, a US, a Swiss and a French keyboard,
// each key as X sends it there: every key gives the digit it is labelled
// with, whatever character the layout puts on it.
class DigitRowRoad : public MouseKeysRoad, public testing::WithParamInterface<wskeys::XLayout> {};

TEST_P(DigitRowRoad, EachDigitKeyGivesItsOwnDigit) {
  const wskeys::XLayout& layout = GetParam();
  recognisedProject();
  ASSERT_FALSE(HasFatalFailure());
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  quint64 t = 1000;
  digitrow::checkEachKeyGivesItsDigit(view, layout, 60, 67,
                                      [&](int d, wskeys::XLevel level) { typeDigit(layout, d, level, t); });
}

INSTANTIATE_TEST_SUITE_P(Layouts, DigitRowRoad, testing::ValuesIn(wskeys::xLayouts()),
                         [](const testing::TestParamInfo<wskeys::XLayout>& i) { return std::string(i.param.name); });

TEST_F(MouseKeysRoad, ANoteDraggedUpIsMovedOnReleaseButNotAfterEscOrFocusLoss) {
  recognisedProject();
  ASSERT_FALSE(HasFatalFailure());
  narrowMainWindow();
  CSpectrumViewModel& m = view->model();
  const auto tone = toneOf(64);
  ASSERT_GE(tone.first, 0);
  showPitchAt(tone.first, 64);
  const int k = m.getToneKeyHeight();
  const QPoint at = pointAt((tone.first + toneEnd(tone)) / 2, 64);
  const QPoint up = at - QPoint(0, 2 * k);
  const auto pitch = [&] { return doc->toneTable()->getCell(tone.first, tone.second).note->midiPitch; };
  ASSERT_EQ(pitch(), 64);
  const std::string undoBefore = docUndoCache().getUndoText(doc);
  auto* other = new QLineEdit(frame);
  other->show();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

  // Esc, then focus going elsewhere, each during the drag: nothing moves.
  for (const bool esc : {true, false}) {
    m.clearMarkedTones();
    press(at);
    ASSERT_TRUE(m.m_toneDragging) << esc;
    drag(up);
    EXPECT_EQ(m.m_dragPitch, 2) << esc;
    if (esc) {
      QTest::keyClick(view, Qt::Key_Escape);
    } else {
      other->setFocus(Qt::OtherFocusReason);
      QApplication::processEvents();
    }
    EXPECT_FALSE(m.m_toneDragging) << esc;
    EXPECT_FALSE(m.m_autoScroll) << esc;
    release(up);
    EXPECT_EQ(pitch(), 64) << esc;
    EXPECT_EQ(docUndoCache().getUndoText(doc), undoBefore) << esc;
  }

  m.clearMarkedTones();
  press(at);
  drag(up);
  release(up);
  EXPECT_FALSE(m.m_toneDragging);
  EXPECT_EQ(pitch(), 66);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Midi-Noten bearbeiten");
  ASSERT_TRUE(run(57643));
  EXPECT_EQ(pitch(), 64);

  // Dragged in time (Shift) past the right edge, the note follows the view
  // that the timer scrolls.
  view->setSamplesPerPixel(1);
  showPitchAt(tone.first, 64);
  ASSERT_GT(m.samplesToPixels(m.getNumSamples()) - view->getScrollPosition().x(), port()->width() + 40);
  m.clearMarkedTones();
  const QPoint on = pointAt((tone.first + toneEnd(tone)) / 2, 64);
  press(on);
  ASSERT_TRUE(m.m_toneDragging);
  // The timer's moves keep the Shift of the last move, the keyboard let go
  // of it or not.
  LiveKeyboard keyboard({});
  const QPoint beyond(port()->width() + 20, on.y());
  drag(beyond, Qt::ShiftModifier);
  const int shift = m.m_dragStartShift, sx = view->getScrollPosition().x();
  EXPECT_EQ(shift, beyond.x() - on.x());
  tick();
  EXPECT_EQ(view->getScrollPosition().x(), sx + 20);
  EXPECT_EQ(m.m_dragStartShift, shift + 20);
  EXPECT_EQ(m.m_dragPitch, 0);
  QTest::keyClick(view, Qt::Key_Escape);
  release(beyond);
  EXPECT_EQ(docUndoCache().getUndoText(doc), undoBefore);
  messages.answer(IDNO);
}

TEST_F(MouseKeysRoad, TheRightButtonDraggedDownMovesTheSpectrumsVisibilitySlider) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = view->model();
  CSpektrumRegelung* pane = onlyWindow()->getAnsicht()->getRegelung();
  ASSERT_NE(pane, nullptr);
  QSlider* slider = pane->m_sliderSpectrum;
  CSpektrumRegelung::setSliderPos(slider, slider->minimum());
  const int before = slider->value();
  const QPoint at(100, 20);
  press(at, Qt::RightButton);
  ASSERT_EQ(m.m_visibilityDrag, 0);
  moveTo(at + QPoint(0, 5), Qt::RightButton);
  EXPECT_EQ(slider->value(), std::min(before + 5, slider->maximum()));
  release(at + QPoint(0, 5), Qt::RightButton);
  EXPECT_EQ(m.m_visibilityDrag, -1);
  EXPECT_EQ(view->contextPopup(), nullptr);
}

TEST_F(MouseKeysRoad, AFixedBarLineDraggedIsMovedOnReleaseButNotAfterEsc) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = view->model();
  view->setViewMode(false, -1);
  view->setSamplesPerPixel(1);
  m.m_barLineView[0] = true;
  doc->m_fixedBarLines = {{100, 0, 0}, {300, 0, 0}};
  doc->calcBeatList();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  QApplication::processEvents();
  view->scrollToPosition(QPoint(0, 0));
  const QPoint at(100 - view->getScrollPosition().x(), 2);
  moveTo(at);
  ASSERT_EQ(m.m_barLineHit, 0);
  EXPECT_EQ(port()->cursor().shape(), Qt::SizeHorCursor);
  const std::string undoBefore = docUndoCache().getUndoText(doc);

  press(at);
  ASSERT_TRUE(m.m_barLineDragging);
  drag(at + QPoint(20, 0));
  EXPECT_EQ(m.m_barLineDragSample, 120);
  EXPECT_TRUE(status().startsWith("Fester Taktstrich: t = ")) << status().toStdString();
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(m.m_barLineDragging);
  release(at + QPoint(20, 0));
  EXPECT_EQ(doc->m_fixedBarLines[0].sample, 100);
  EXPECT_EQ(docUndoCache().getUndoText(doc), undoBefore);

  press(at);
  drag(at + QPoint(20, 0));
  release(at + QPoint(20, 0));
  EXPECT_EQ(doc->m_fixedBarLines[0].sample, 120);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Festen Taktstrich verschieben");
  ASSERT_TRUE(run(57643));
  EXPECT_EQ(doc->m_fixedBarLines[0].sample, 100);
}

}  // namespace
