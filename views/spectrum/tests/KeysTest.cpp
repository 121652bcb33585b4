// The spectrum view's keys and popups, driven through the window's key
// events and the popup the view opens.
#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "framework/UndoCache.h"
#include "framework/ui/CoolMDIFrameWnd.h"
#include "framework/ui/GdiTools.h"
#include "framework/ui/tests/WindowSystemKeys.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/panes/tests/SpektrumWindowFixture.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

#include <cmath>

namespace {

// Sends key events to a spectrum view, or opens its popup, and checks what changes in the view's
// model and in the document. The fixture gives both spectra, the tone table and the tone carpet
// the same length, so one sample number means the same place in each. A test usually writes the
// pointer or playback state straight into the model, adds tones through the helpers, then sends a
// key or triggers a menu action. Key events go out synchronously, so their effect can be read on
// the next line. Many tests call toneView() first, because the view starts in the frequency view,
// where some keys do nothing.
constexpr int kSamples = 2000;
constexpr int kRows = 1000;

// A stereo project of 2000 samples and 1000 frequency rows, wider and
// taller than the view, with named voices 0..6 and tones made by the tests.
class Keys : public SpektrumWindow {
 protected:
  // The data is sized before OnUpdate, so the view takes its extent from the final 2000 by 1000
  // and not from an empty document. At 100 samples a second the project lasts 20 s.
  Keys() {
    for (auto& spec : doc->m_pSpectrum) {
      spec->setFFTFrqs(8000, 4096);
      spec->init(kSamples, kRows);
      spec->setSampleRate(100.0);
    }
    doc->toneTable()->setNumSamples(kSamples);
    doc->toneTable()->setNumChan(2);
    doc->m_pToneCarpet->setNumChan(2);
    doc->m_pToneCarpet->setNumSamples(kSamples);
    nameVoices(7);
    docUndoCache().registerDoc(doc.get(), false);
    view->OnUpdate(nullptr, 0, nullptr);
    QApplication::processEvents();
    view->setFocus();
    // No key held by the time a key is handled: the modifiers that count are
    // the ones its event carries.
    paneKeyModifiers = [] { return Qt::KeyboardModifiers(); };
  }
  // The body of this destructor runs before the base class releases its members, so doc still
  // exists when it is unregistered. It undoes the registerDoc call of the constructor.
  ~Keys() override { docUndoCache().unregisterDoc(doc.get()); }

  void nameVoices(int n) {
    // Each call starts again from 14 blank voices, so a second call replaces the earlier names
    // instead of adding to them. n must not exceed 14, as the loop indexes without a check.
    doc->m_voices.assign(14, {});
    for (int v = 0; v < n; ++v) {
      doc->m_voices[static_cast<size_t>(v)].name = "Stimme " + std::to_string(v);
      // The red part differs for each voice, for example 30 for voice 3, so the colours can be
      // told apart.
      doc->m_voices[static_cast<size_t>(v)].colour = static_cast<int32_t>(RGB(10 * v, 200, 40));
      doc->m_voices[static_cast<size_t>(v)].displayMode = 2;
    }
  }
  void toneView() {
    // The mode is switched first and the update follows, so the layout and the scroll ranges
    // belong to the tone view before a test goes on.
    view->setViewMode(true, 0);
    view->OnUpdate(nullptr, 0, nullptr);
    QApplication::processEvents();
  }
  // A tone over [s0, s0 + length) at a MIDI pitch; its first cell.
  int addTone(int s0, int length, int pitch, int voice) {
    int first = s0;
    // The result is the cell index within sample s0. Tests pass it on, together with s0, to
    // setToneMarked, noteAt and tonePopup.
    return modeltest::insertTone(*doc->toneTable(), s0, length, pitch, voice, {}, 0, first, 100);
  }
  // c must be an index that addTone gave for this sample: the cast would turn a negative one into
  // a huge index.
  const CToneNote* noteAt(int s, int c) const { return doc->toneTable()->getSample(s).cells[static_cast<size_t>(c)].note; }
  // A press as Qt delivers it: sent from here, the shortcut check comes
  // first as for a press from the keyboard.
  static void press(QWidget* w, Qt::Key key, bool autoRepeat, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent down(QEvent::KeyPress, key, mods, QString(), autoRepeat);
    QApplication::sendEvent(w, &down);
  }
  static void release(QWidget* w, Qt::Key key) {
    // The release carries no modifiers even when the press had some, as if the modifier had been
    // let go first.
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
  }
  void click(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    press(view, key, false, mods);
    release(view, key);
  }
  QPoint scroll() const { return view->getScrollPosition(); }
  // The popup for the tone under the pointer.
  QMenu* tonePopup(int s, int c) {
    // The popup is chosen by the hit state in the model, which a pointer move would normally fill
    // in. Setting it here means that the position (100, 100) need not lie on the tone. The result
    // is null if the view opens no popup, so check it before use.
    view->model().m_toneHit = 1;
    view->model().m_hoverTone = {s, c};
    view->openContextMenu(100, 100);
    return view->contextPopup();
  }
  static QStringList texts(QMenu* menu) {
    QStringList t;
    // Separators become "-", so one list comparison covers the wording, the order and the grouping
    // of a menu.
    for (QAction* a : menu->actions()) t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
  }
};

TEST_F(Keys, HoldingYMakesOnePendingToneThatGoesWithTheKey) {
  toneView();
  CSpectrumViewModel& m = view->model();
  m.m_hoverSample = 300;
  m.m_hoverRow = 400;
  press(view, Qt::Key_Y, false);
  EXPECT_EQ(m.m_newToneState, 0);
  EXPECT_EQ(m.m_newToneAnchor, 300);
  EXPECT_EQ(m.m_newToneRow, 400);
  // With no marked range the pending tone has only its anchor; -1 says that no start has been set.
  EXPECT_EQ(m.m_newToneStart, -1);
  // The key's repeats make no second tone at the pointer's new place.
  m.m_hoverSample = 500;
  for (int i = 0; i < 3; ++i) press(view, Qt::Key_Y, true);
  EXPECT_EQ(m.m_newToneAnchor, 300);
  release(view, Qt::Key_Y);
  EXPECT_EQ(m.m_newToneState, -1);

  // A marked range around the pointer gives the tone its bounds.
  m.m_rangeMarkOn = true;
  // The mark runs backwards, from 520 down to 450, with the pointer at 500 inside it. The tone
  // must still get the smaller sample as its start and the larger as its end.
  m.m_rangeStart = 520;
  m.m_rangeEnd = 450;
  press(view, Qt::Key_Y, false);
  EXPECT_EQ(m.m_newToneStart, 450);
  EXPECT_EQ(m.m_newToneEnd, 520);
  release(view, Qt::Key_Y);
}

TEST_F(Keys, YDoesNothingInTheFrequencyViewOrOutsideTheData) {
  CSpectrumViewModel& m = view->model();
  m.m_hoverSample = 300;
  m.m_hoverRow = 40;
  press(view, Qt::Key_Y, false);
  EXPECT_EQ(m.m_newToneState, -1);
  release(view, Qt::Key_Y);
  toneView();
  // Now the view is the right one, and only the missing sample under the pointer (-1) keeps Y from
  // starting a tone.
  m.m_hoverSample = -1;
  press(view, Qt::Key_Y, false);
  EXPECT_EQ(m.m_newToneState, -1);
  release(view, Qt::Key_Y);
}

TEST_F(Keys, XInsertsThePendingToneAndEndsIt) {
  toneView();
  CSpectrumViewModel& m = view->model();
  m.m_hoverSample = 300;
  m.m_hoverRow = 390;  // a tenth-semitone row: MIDI 21 + 39
  press(view, Qt::Key_Y, false);
  ASSERT_EQ(m.m_newToneState, 0);
  // Counted while the tone is already pending, so the difference of one below comes from the
  // insertion alone.
  const int before = doc->toneTable()->getNumNotes();
  // V is pressed while Y is still down. Releasing Y first would drop the pending tone, and there
  // would be nothing left to insert.
  press(view, Qt::Key_V, false);
  EXPECT_EQ(m.m_newToneState, -1);
  EXPECT_EQ(doc->toneTable()->getNumNotes(), before + 1);
  release(view, Qt::Key_V);
  release(view, Qt::Key_Y);
}

TEST_F(Keys, LettersTypedIntoAPaneFieldReachTheField) {
  toneView();
  // Y needs a sample under the pointer to start a tone. With one set, a state of -1 further down
  // shows that the letter did not reach the view.
  view->model().m_hoverSample = 300;
  auto* field = new QLineEdit(frame->getAmplDiagr());
  field->show();
  field->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(field->hasFocus());
  int returns = 0;
  QObject::connect(field, &QLineEdit::returnPressed, [&] { ++returns; });
  QTest::keyClicks(field, "yzid");
  EXPECT_EQ(field->text(), QStringLiteral("yzid"));
  EXPECT_EQ(view->model().m_newToneState, -1);
  EXPECT_FALSE(view->model().m_zoomSlidersShown);
  // Enter applies the field's edit once and plays nothing.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(returns, 1);
  EXPECT_EQ(view->model().m_playMode, 0);
  // Deleting the field removes it from its parent pane and ends the connection whose lambda holds
  // a reference to the local counter.
  delete field;
}

TEST_F(Keys, ArrowsRepeatLettersDoNot) {
  const QPoint from = scroll();
  // The step is rounded once per key press, so the distance is three times the rounded step. For a
  // width of 804 that is 3 * 80 = 240, not the 241 that rounding at the end would give.
  const int step = static_cast<int>(std::lround(view->viewport()->width() * 0.1));
  press(view, Qt::Key_Right, false);
  press(view, Qt::Key_Right, true);
  press(view, Qt::Key_Right, true);
  release(view, Qt::Key_Right);
  EXPECT_EQ(scroll().x(), from.x() + 3 * step);
  // Z shows the zoom sliders on its first press only.
  EXPECT_FALSE(view->handleKeyDown(true, true, 'Z', {}));
  EXPECT_FALSE(view->model().m_zoomSlidersShown);
  // The second argument is the repeat flag. A repeat is reported as not handled, the first press
  // as handled.
  EXPECT_TRUE(view->handleKeyDown(true, false, 'Z', {}));
  EXPECT_TRUE(view->model().m_zoomSlidersShown);
}

TEST_F(Keys, PagesScrollBy90PercentOfWidthOrWithCtrlOfHeight) {
  const int w = view->viewport()->width(), h = view->viewport()->height();
  // These conditions keep the scroll bars from clamping the results. Vertically a page and a small
  // step add up to at most h + 1 after rounding, which a maximum above h still allows.
  ASSERT_GT(view->horizontalScrollBar()->maximum(), 2 * w);
  ASSERT_GT(view->verticalScrollBar()->maximum(), h);
  view->scrollToPosition(QPoint(0, 0));
  click(Qt::Key_PageDown);
  EXPECT_EQ(scroll(), QPoint(static_cast<int>(std::lround(w * 0.9)), 0));
  click(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(scroll(), QPoint(static_cast<int>(std::lround(w * 0.9)), static_cast<int>(std::lround(h * 0.9))));
  click(Qt::Key_Down);
  // The page and the step are rounded separately before they are added, just as the two key
  // presses round them.
  EXPECT_EQ(scroll().y(), static_cast<int>(std::lround(h * 0.9)) + static_cast<int>(std::lround(h * 0.1)));
  click(Qt::Key_Home);
  EXPECT_EQ(scroll().x(), 0);
  click(Qt::Key_End);
  EXPECT_EQ(scroll().x(), view->horizontalScrollBar()->maximum());
  click(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(scroll().x(), view->horizontalScrollBar()->maximum() - static_cast<int>(std::lround(w * 0.9)));
}

TEST_F(Keys, FrozenPlaybackKeepsLeftAndRightFromScrollingAndZooming) {
  CSpectrumViewModel& m = view->model();
  view->scrollToPosition(QPoint(500, 0));
  const int spp = m.m_samplesPerPixel;
  // Play mode 2 together with play kind 0 is the frozen state. Changing the kind to 1 further
  // down, with the mode left alone, is enough to give the arrow keys back.
  m.m_playMode = 2;
  m.m_playKind = 0;
  click(Qt::Key_Right);
  EXPECT_EQ(scroll().x(), 500);
  click(Qt::Key_Left);
  EXPECT_EQ(scroll().x(), 500);
  click(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(scroll().x(), 500);
  EXPECT_EQ(m.m_samplesPerPixel, spp);
  // Other playback lets them.
  m.m_playKind = 1;
  click(Qt::Key_Left, Qt::ShiftModifier);
  // Shift+Left zooms out: one more sample falls on each pixel.
  EXPECT_EQ(m.m_samplesPerPixel, spp + 1);
  click(Qt::Key_Right);
  EXPECT_GT(scroll().x(), 0);
  m.m_playMode = 0;
}

TEST_F(Keys, ShiftDigitPicksANamedVoiceForTheMarkedTones) {
  toneView();
  // Named voices 0, 1, 3, 5, 8, 9 and 11: Shift+5 is the sixth, voice 9.
  doc->m_voices.assign(14, {});
  for (int v : {0, 1, 3, 5, 8, 9, 11}) doc->m_voices[static_cast<size_t>(v)].name = "V" + std::to_string(v);
  // The tone starts with voice 1, so finding voice 9 afterwards proves that the key changed the
  // marked tone and not just the voice for new ones.
  const int c = addTone(100, 30, 60, 1);
  view->model().setToneMarked(100, c, true);
  // A German keyboard gives "%" for Shift+5.
  click(Qt::Key_Percent, Qt::ShiftModifier);
  EXPECT_EQ(view->model().m_newToneVoice, 9);
  EXPECT_EQ(noteAt(100, c)->voice, 9);
  // Shift+7 is past the named voices: nothing.
  EXPECT_FALSE(view->handleKeyDown(true, false, '7', Qt::ShiftModifier));
  EXPECT_EQ(view->model().m_newToneVoice, 9);
}

TEST_F(Keys, CtrlDigitsOneToSixPickTheEditProfile) {
  click(Qt::Key_3, Qt::ControlModifier);
  // Profiles count from zero, so Ctrl+3 picks profile 2 and the digits 1 to 6 cover 0 to 5. For 7
  // and 0 the key is reported as not handled and the profile stays.
  EXPECT_EQ(view->model().m_editProfile, 2);
  EXPECT_FALSE(view->handleKeyDown(true, false, '7', Qt::ControlModifier));
  EXPECT_FALSE(view->handleKeyDown(true, false, '0', Qt::ControlModifier));
  EXPECT_EQ(view->model().m_editProfile, 2);
}

TEST_F(Keys, DigitsSetTheRhythmOfNewTones) {
  // The digits 1, 2, 4 and 8 stand for themselves, while 6 gives 16 and 3 gives 32. The case for
  // 32 must stay last, because the check after the loop expects that value to survive the 5.
  const std::pair<Qt::Key, int> cases[] = {{Qt::Key_1, 1}, {Qt::Key_2, 2}, {Qt::Key_4, 4},
                                           {Qt::Key_8, 8}, {Qt::Key_6, 16}, {Qt::Key_3, 32}};
  for (const auto& [key, rhythm] : cases) {
    click(key);
    EXPECT_EQ(view->model().m_newToneRhythm, rhythm) << key;
  }
  EXPECT_FALSE(view->handleKeyDown(true, false, '5', {}));
  EXPECT_EQ(view->model().m_newToneRhythm, 32);
}

// With a scan code only the top row's keys are digits, by their place: a
// character of the German top row is no digit elsewhere ("!" and "§" at
// the end of a French keyboard's bottom row). The keypad's digits stay
// digits. (X key codes.)
TEST_F(Keys, OffTheTopRowOnlyTheKeypadsDigitsAreDigits) {
  CSpectrumViewModel& m = view->model();
  struct Case {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    quint32 scan;
    int rhythm, voice, profile;  // afterwards
  };
  const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
  const Case cases[] = {
      {"French !", Qt::Key_Exclam, {}, 61, 4, 0, 0},
      {"French \u00a7 (Shift and !)", Qt::Key_section, Qt::ShiftModifier, 61, 4, 0, 0},
      {"keypad 8", Qt::Key_8, pad, 80, 8, 0, 0},
      {"keypad 3 with Ctrl", Qt::Key_3, Qt::ControlModifier | pad, 89, 4, 0, 2},
  };
  for (const Case& c : cases) {
    // Every case starts from the same values, so an effect of one cannot hide in the next. If the
    // section sign counted as Shift+3, for instance, the voice would become 3, the fourth named
    // one, instead of staying 0.
    m.m_newToneRhythm = 4;
    m.m_newToneVoice = 0;
    view->setEditProfile(0);
    // Press and release carry the same scan code, since the place of the key and not only its
    // character decides whether it is a digit.
    wskeys::sendScanned(view, QEvent::KeyPress, c.key, c.mods, c.scan, {}, 0);
    wskeys::sendScanned(view, QEvent::KeyRelease, c.key, c.mods, c.scan, {}, 0);
    EXPECT_EQ(m.m_newToneRhythm, c.rhythm) << c.what;
    EXPECT_EQ(m.m_newToneVoice, c.voice) << c.what;
    EXPECT_EQ(m.m_editProfile, c.profile) << c.what;
  }
}

TEST_F(Keys, EscUnmarksButDuringADragLeavesTheMarks) {
  toneView();
  const int c = addTone(100, 30, 60, 1);
  view->model().setToneMarked(100, c, true);
  // A running rubber band makes Esc leave the marks alone; once the flag is cleared, the same key
  // empties the list.
  view->model().m_rubberBand = true;
  click(Qt::Key_Escape);
  EXPECT_EQ(view->model().m_markedTones.size(), 1u);
  view->model().m_rubberBand = false;
  click(Qt::Key_Escape);
  EXPECT_TRUE(view->model().m_markedTones.empty());
}

TEST_F(Keys, FunctionKeysSwitchViewsAndPanes) {
  CSpectrumViewModel& m = view->model();
  click(Qt::Key_F2);
  EXPECT_EQ(m.m_viewMode, 1);
  const int bg = m.m_toneBackground;
  click(Qt::Key_F3);
  // F3 flips the background between 0 and 1 while the tone view is showing.
  EXPECT_EQ(m.m_toneBackground, 1 - bg);
  click(Qt::Key_F2);
  EXPECT_EQ(m.m_viewMode, 0);
  // The right pane cycles through its four frequency-view modes.
  view->setRightPaneMode(3);
  click(Qt::Key_F7, Qt::ShiftModifier);
  EXPECT_EQ(view->getRightPaneMode(), 0);
  // The bottom pane goes from 3 to 1 and then to 2, so this key passes over mode 0, whereas the
  // right pane above wraps from 3 to 0.
  view->setBottomPaneMode(3);
  click(Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(view->getBottomPaneMode(), 1);
  click(Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(view->getBottomPaneMode(), 2);
  // With another modifier the keys are not the view's, the system key too.
  click(Qt::Key_F2);
  // The loop needs the tone view as its start: if F2 were taken despite a modifier, the mode would
  // drop to 0 and the check would see it.
  ASSERT_EQ(m.m_viewMode, 1);
  for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier),
                                           Qt::KeyboardModifiers(Qt::MetaModifier),
                                           Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier}) {
    SCOPED_TRACE(mods.toInt());
    // Read again on each pass, so a failure with one modifier does not make the following ones
    // fail too.
    const int background = m.m_toneBackground;
    click(Qt::Key_F3, mods);
    click(Qt::Key_F2, mods);
    EXPECT_EQ(m.m_viewMode, 1);
    EXPECT_EQ(m.m_toneBackground, background);
  }
}

// ---- Popups ----

TEST_F(Keys, AnUnmarkedNoteGetsTheSingleTonePopupThatLeavesTheMarksAlone) {
  toneView();
  const int a = addTone(100, 30, 60, 2);
  const int b = addTone(300, 30, 64, 4);
  view->model().setToneMarked(300, b, true);
  QMenu* menu = tonePopup(100, a);
  ASSERT_NE(menu, nullptr);
  // While this flag is set the view ignores a mouse press, so the click that closes the popup
  // starts nothing; the next pointer move clears it.
  EXPECT_TRUE(view->model().m_ignoreClick);
  EXPECT_TRUE(view->model().m_contextToneOnly);
  const QStringList expected = {"&0 Stimme 0", "&1 Stimme 1", "&2 Stimme 2", "&3 Stimme 3", "&4 Stimme 4",
                                "&5 Stimme 5", "&6 Stimme 6", "Stimme e&rkennen", "-",
                                "Midi-Noten &Beginn ausrichten\tJ", "Midi-Noten &Ende ausrichten\tUmschalt+J",
                                "Midi-Note &quantisieren", "&Midi-Note Beginn quantisieren", "-",
                                "Wave-Verlau&f löschen", "-", "&Trennen", "&Duplizieren", "L&öschen"};
  EXPECT_EQ(texts(menu), expected);
  // The note's own voice is checked, not the marked one's.
  EXPECT_TRUE(menu->findChild<QAction*>("cmd40402")->isChecked());
  EXPECT_FALSE(menu->findChild<QAction*>("cmd40404")->isChecked());
  QAction* del = menu->findChild<QAction*>("cmd40152");
  // Checked first because trigger() has no effect on a disabled action, and the deletion below
  // would then fail for an unclear reason.
  ASSERT_TRUE(del->isEnabled());
  del->trigger();
  EXPECT_EQ(doc->toneTable()->getSample(100).getNumTones(), 0);
  ASSERT_EQ(view->model().m_markedTones.size(), 1u);
  EXPECT_EQ(noteAt(300, b)->midiPitch, 64);
}

TEST_F(Keys, AMarkedNoteGetsThePluralPopupWithEveryMarkedVoiceChecked) {
  toneView();
  const int a = addTone(100, 30, 60, 2);
  const int b = addTone(300, 30, 64, 4);
  view->model().setToneMarked(100, a, true);
  view->model().setToneMarked(300, b, true);
  QMenu* menu = tonePopup(300, b);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(view->model().m_contextToneOnly);
  const QStringList t = texts(menu);
  EXPECT_EQ(t.first(), QStringLiteral("&0 Stimme 0\tUmschalt+0"));
  EXPECT_TRUE(t.contains(QStringLiteral("Midi-Noten &Lautstärke...\tL")));
  EXPECT_TRUE(t.contains(QStringLiteral("&Vereinen\tM")));
  EXPECT_EQ(t.last(), QStringLiteral("L&öschen\tEntf"));
  // That makes 27 entries: seven voices and 20 others, with separators counted because texts()
  // lists them as well.
  EXPECT_EQ(t.size(), 7 + 21 - 1);
  for (int v = 0; v < 7; ++v)
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("cmd%1").arg(40400 + v))->isChecked(), v == 2 || v == 4) << v;
  // A voice entry gives every marked tone that voice.
  menu->findChild<QAction*>("cmd40405")->trigger();
  EXPECT_EQ(noteAt(100, a)->voice, 5);
  EXPECT_EQ(noteAt(300, b)->voice, 5);
}

TEST_F(Keys, VoicesBeyondTenHaveNoAccessKeyAndNoShiftHint) {
  toneView();
  nameVoices(12);
  const int a = addTone(100, 30, 60, 2);
  view->model().setToneMarked(100, a, true);
  const QStringList t = texts(tonePopup(100, a));
  // Voice entries come first and without gaps here, so the list index equals the voice number. The
  // ten digits reach voices 0 to 9, and from 10 on both the access key and the Shift hint are
  // missing.
  EXPECT_EQ(t[9], QStringLiteral("&9 Stimme 9\tUmschalt+9"));
  EXPECT_EQ(t[10], QStringLiteral("10 Stimme 10"));
  EXPECT_EQ(t[11], QStringLiteral("11 Stimme 11"));
}

TEST_F(Keys, TonesComeBeforeBoxesAndBoxesBeforeBarLines) {
  CSpectrumViewModel& m = view->model();
  // Empty space: no popup.
  view->openContextMenu(100, 100);
  EXPECT_EQ(view->contextPopup(), nullptr);
  EXPECT_FALSE(m.m_ignoreClick);
  m.m_boxHit = 1;
  // A bar line hit of 0 is a real hit, on the bar line with index 0, while a box hit of 0 means
  // none. Both hits are therefore present here and the box wins; once m_boxHit is 0, the bar line
  // gets its popup.
  m.m_barLineHit = 0;
  view->openContextMenu(100, 100);
  ASSERT_NE(view->contextPopup(), nullptr);
  EXPECT_EQ(texts(view->contextPopup()),
            (QStringList{"Box&eigenschaften...", "-", "Box &duplizieren", "Box in anderes &Profil duplizieren...",
                         "Box &löschen", "-", "Box dehnen auf gesamten &Zeitbereich",
                         "Box dehnen auf gesamten &vertikalen Bereich"}));
  // The popup is closed and its events are processed before the next one is opened, so each check
  // looks at a fresh menu.
  view->contextPopup()->hide();
  QApplication::processEvents();
  m.m_boxHit = 0;
  view->openContextMenu(100, 100);
  ASSERT_NE(view->contextPopup(), nullptr);
  EXPECT_EQ(texts(view->contextPopup()), (QStringList{"Taktstrich&eigenschaften...", "-", "Taktstrich &löschen"}));
  view->contextPopup()->hide();
  QApplication::processEvents();
  // A note over a box in the tone view.
  toneView();
  const int a = addTone(100, 30, 60, 2);
  m.m_boxHit = 1;
  QMenu* menu = tonePopup(100, a);
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->findChild<QAction*>("cmd40152"), nullptr);
  // Nothing while a drag runs.
  menu->hide();
  QApplication::processEvents();
  // The tone and box hits set above are still there, so it is the drag alone that prevents the
  // popup.
  m.m_boxDragging = true;
  view->openContextMenu(100, 100);
  EXPECT_EQ(view->contextPopup(), nullptr);
  m.m_boxDragging = false;
}

TEST_F(Keys, AVoiceEntryShowsTheVoiceColourFramedWhenChecked) {
  // RGB() keeps red in the lowest byte and QRgb keeps blue there. Pure blue would come out as red
  // if the voice colour were used without conversion.
  doc->m_voices[3].colour = static_cast<int32_t>(RGB(0, 0, 255));
  for (bool checked : {false, true}) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the device context before the pixels are read. The request lives on
      // the stack, which is enough because sendMessage returns only after the drawing is done.
      CDC dc(&image);
      CMenuSymbolRequest request{40403, 1, uint8_t(checked), &dc, CRect(0, 0, 20, 20)};
      view->getNotifyTarget()->sendMessage(WM_DRAW_MENU_SYMBOL, 0, LPARAM(&request));
    }
    // Command 40403 is voice 3. Its colour must reach the centre but not the corner region at (1,
    // 1), and the left edge at (0, 10) is painted only when the entry is checked.
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 10) != qRgb(255, 255, 255), checked);
  }
}

}  // namespace
