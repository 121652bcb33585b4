// The view's single keys and the tone popup through real key and mouse
// events on the program's window: keys held down, keys during a drag, keys
// whose modifiers the keyboard no longer holds, the popup's entries for one
// tone, the hover over notes on the staves.
#include "views/tests/SpectrumRoadFixture.h"

#include "analysis/ChordList.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace {

class LetterKeysRoad : public SpectrumRoad {
 protected:
  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;

  void open() {
    answerRoad(true, 0);
    startProgram({writeWav("keys.wav", false, 8000, 8.0)});
    CSpektrumRahmen* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    view = window->getAnsicht();
    doc = view->GetDocument();
    ASSERT_TRUE(doc && doc->m_pSpectrum[0]);
    focusView();
  }
  // The program's window active and the view in the focus, as a user has it.
  void focusView() {
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    view->setFocus();
    QApplication::processEvents();
  }
  void recognised(const std::vector<int>& pitches) {
    view = startRecognised("tones.wav", pitches);
    ASSERT_NE(view, nullptr);
    doc = view->GetDocument();
    view->setViewMode(true, 0);
    focusView();
  }
  CSpectrumViewModel& model() const { return view->model(); }
  QWidget* port() const { return view->viewport(); }
  void moveTo(QPoint p, Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, p, port()->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(port(), &e);
  }
  // A key held down: the system's repeated press, as the keyboard sends it.
  void repeatPress(Qt::Key key) {
    const QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(static_cast<char16_t>(key))).toLower()
                         : key == Qt::Key_Space              ? QStringLiteral(" ")
                         : key == Qt::Key_Tab                ? QStringLiteral("\t")
                                                             : QString();
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text, true);
    QSpontaneKeyEvent::setSpontaneous(&e);
    if (qt_sendShortcutOverrideEvent(view, e.timestamp(), key, Qt::NoModifier, text, true)) return;
    QApplication::sendEvent(view, &e);
  }
  // A press or release at a time of the system's clock, as X delivers it.
  void keyAt(QEvent::Type type, Qt::Key key, quint64 time) {
    const QString text = QString(QChar(static_cast<char16_t>(key))).toLower();
    QKeyEvent e(type, key, Qt::NoModifier, text);
    e.setTimestamp(time);
    QSpontaneKeyEvent::setSpontaneous(&e);
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(view, time, key, Qt::NoModifier, text, false)) return;
    QApplication::sendEvent(view, &e);
  }
  int steps() const { return docUndoCache().getStepCount(doc); }
  QString status() const { return frame->statusBar()->currentMessage(); }
  std::pair<int, int> toneOf(int pitch) const {
    const CToneTable& t = *doc->toneTable();
    for (int s = 0; s < t.getNumSamples(); ++s)
      for (int c = 0; c < t.getSample(s).getNumTones(); ++c)
        if (t.isToneStart(s, c) && t.getCell(s, c).note->midiPitch == pitch) return {s, c};
    return {-1, -1};
  }
  int toneEnd(std::pair<int, int> cell) const {
    int s = -1, c = -1;
    doc->toneTable()->findToneEnd(cell.first, cell.second, &s, &c);
    return s;
  }
  // The client point over a sample in the middle of a key on the keyboard.
  QPoint keyPoint(int sample, int pitch) const {
    const int k = model().getToneKeyHeight();
    const QPoint scroll = view->getScrollPosition();
    return {sample / model().m_samplesPerPixel - scroll.x(), model().contentHeight() - (pitch - 21) * k - k / 2 - 1 - scroll.y()};
  }
  void showSample(int sample, int absRow) {
    view->scrollToPosition(QPoint(std::max(0, sample / model().m_samplesPerPixel - 60),
                                  std::max(0, absRow - port()->height() / 2)));
    QApplication::processEvents();
  }
  // The tone popup opened by a right click at the point.
  QMenu* popupAt(QPoint at) {
    moveTo(at);
    QTest::mousePress(port(), Qt::RightButton, {}, at);
    QTest::mouseRelease(port(), Qt::RightButton, {}, at);
    return view->contextPopup();
  }
};

TEST_F(LetterKeysRoad, LetterSpaceAndTabKeysDoNotRepeatAndDoNotActDuringADrag) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = model();
  view->setViewMode(false, -1);
  m.m_barLineView[0] = true;
  moveTo(QPoint(100, 50));
  ASSERT_GE(m.m_markLine, 0);
  messages.clear();

  // T sets one fixed bar line; held down it sets no further one and says
  // nothing about the line already there.
  const int before = steps();
  QTest::keyPress(view, Qt::Key_T);
  ASSERT_EQ(doc->m_fixedBarLines.size(), 1u);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Neuer fester Taktstrich");
  repeatPress(Qt::Key_T);
  repeatPress(Qt::Key_T);
  QTest::keyRelease(view, Qt::Key_T);
  EXPECT_EQ(doc->m_fixedBarLines.size(), 1u);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(messages.shown().empty());

  // Space held: the mouse mode goes on once and stays on.
  QTest::keyPress(view, Qt::Key_Space);
  EXPECT_EQ(m.m_playMode, 1);
  repeatPress(Qt::Key_Space);
  EXPECT_EQ(m.m_playMode, 1);
  QTest::keyRelease(view, Qt::Key_Space);
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(m.m_playMode, 0);

  // Tab held: frozen once, not thawed by the repeats.
  QTest::keyPress(view, Qt::Key_Tab);
  ASSERT_EQ(m.m_playMode, 2);
  EXPECT_EQ(m.m_playKind, 0);
  repeatPress(Qt::Key_Tab);
  EXPECT_EQ(m.m_playMode, 2);
  EXPECT_EQ(m.m_playKind, 0);
  QTest::keyRelease(view, Qt::Key_Tab);
  triggerCommand(40076);
  ASSERT_EQ(m.m_playMode, 0);

  // During a range drag T, Space and Tab do nothing; the drag goes on.
  const QPoint from(200, 50), to(300, 50);
  moveTo(from);
  QTest::mousePress(port(), Qt::LeftButton, {}, from);
  moveTo(to, Qt::LeftButton);
  ASSERT_TRUE(m.isMouseEditing());
  for (const Qt::Key key : {Qt::Key_T, Qt::Key_Space, Qt::Key_Tab}) {
    QTest::keyClick(view, key);
    EXPECT_TRUE(m.isMouseEditing()) << key;
  }
  EXPECT_TRUE(view->hasFocus() || port()->hasFocus());
  EXPECT_EQ(m.m_playMode, 0);
  QTest::mouseRelease(port(), Qt::LeftButton, {}, to);
  EXPECT_TRUE(m.m_rangeMarkOn);
  EXPECT_EQ(doc->m_fixedBarLines.size(), 1u);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(messages.shown().empty());
}

// Under X without detectable auto-repeat most repeats of a held key lack
// the flag: they come as a release and a press with one timestamp, or as
// presses without a release.
TEST_F(LetterKeysRoad, AHeldKeyActsOnceWhenItsRepeatsLackTheFlag) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = model();
  view->setViewMode(false, -1);
  m.m_barLineView[0] = true;
  messages.clear();
  quint64 t = 1000;
  int x = 100;
  for (const bool pairs : {true, false}) {
    SCOPED_TRACE(pairs ? "release and press" : "presses alone");
    // T held: one fixed bar line and no word about the one already there.
    moveTo(QPoint(x, 50));
    ASSERT_GE(m.m_markLine, 0);
    const size_t lines = doc->m_fixedBarLines.size();
    const int before = steps();
    keyAt(QEvent::KeyPress, Qt::Key_T, t);
    for (int i = 0; i < 6; ++i) {
      t += 33;
      if (pairs) keyAt(QEvent::KeyRelease, Qt::Key_T, t);
      keyAt(QEvent::KeyPress, Qt::Key_T, t);
    }
    keyAt(QEvent::KeyRelease, Qt::Key_T, t += 20);
    EXPECT_EQ(doc->m_fixedBarLines.size(), lines + 1);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
    // Pressed again elsewhere: a press of its own.
    moveTo(QPoint(x += 150, 50));
    keyAt(QEvent::KeyPress, Qt::Key_T, t += 150);
    keyAt(QEvent::KeyRelease, Qt::Key_T, t += 90);
    EXPECT_EQ(doc->m_fixedBarLines.size(), lines + 2);
    x += 150;
    t += 400;
  }

  // Y held in the tone view: its pending tone stays where Y went down
  // while the pointer moves on, through a release and press of one moment.
  view->setViewMode(true, 0);
  m.m_hoverSample = 40;
  m.m_hoverRow = 390;
  keyAt(QEvent::KeyPress, Qt::Key_Y, t);
  ASSERT_EQ(m.m_newToneState, 0);
  m.m_hoverSample = 80;
  keyAt(QEvent::KeyRelease, Qt::Key_Y, t += 33);
  keyAt(QEvent::KeyPress, Qt::Key_Y, t);
  EXPECT_EQ(m.m_newToneState, 0);
  EXPECT_EQ(m.m_newToneAnchor, 40);
  keyAt(QEvent::KeyRelease, Qt::Key_Y, t += 20);
  EXPECT_EQ(m.m_newToneState, -1);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

// A popup that opens while T is down (a menu opened by Alt+T or by the
// mouse) takes T's release, and so does another window: the next T is a
// press of its own and sets its bar line. Qt tells the focus widget of a
// popup without moving the focus, and every widget of a deactivated window.
TEST_F(LetterKeysRoad, ALetterWhoseReleaseWentElsewhereActsAgain) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  view->setViewMode(false, -1);
  model().m_barLineView[0] = true;
  messages.clear();
  const struct {
    const char* what;
    QWidget* to;
    QEvent::Type away, back;
    Qt::FocusReason reason;
  } cases[] = {
      {"a popup", view, QEvent::FocusOut, QEvent::FocusIn, Qt::PopupFocusReason},
      {"another window", view, QEvent::WindowDeactivate, QEvent::WindowActivate, Qt::ActiveWindowFocusReason},
  };
  quint64 t = 1000;
  int x = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    moveTo(QPoint(x, 50));
    const size_t lines = doc->m_fixedBarLines.size();
    keyAt(QEvent::KeyPress, Qt::Key_T, t);
    ASSERT_EQ(doc->m_fixedBarLines.size(), lines + 1);
    if (c.away == QEvent::FocusOut) {
      QFocusEvent out(c.away, c.reason), in(c.back, c.reason);
      QApplication::sendEvent(c.to, &out);
      QApplication::sendEvent(c.to, &in);
    } else {
      QEvent away(c.away), back(c.back);
      QApplication::sendEvent(c.to, &away);
      QApplication::sendEvent(c.to, &back);
    }
    moveTo(QPoint(x += 150, 50));
    keyAt(QEvent::KeyPress, Qt::Key_T, t += 400);
    keyAt(QEvent::KeyRelease, Qt::Key_T, t += 90);
    EXPECT_EQ(doc->m_fixedBarLines.size(), lines + 2);
    x += 150;
    t += 400;
  }
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

TEST_F(LetterKeysRoad, SelectAllShowsTheRangeUnderThePointerAtOnce) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  view->setViewMode(false, -1);
  model().m_rangeMarkOn = false;
  moveTo(QPoint(120, 40));
  ASSERT_FALSE(status().isEmpty());
  ASSERT_FALSE(status().contains("Bereich: "));
  triggerCommand(57642);
  EXPECT_TRUE(model().m_rangeMarkOn);
  EXPECT_EQ(model().m_rangeEnd, model().getNumSamples() - 1);
  EXPECT_TRUE(status().contains("Bereich: 0.000 s - ")) << status().toStdString();

  // The pointer gone from the view: its old place is not read again.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(port(), &leave);
  model().m_rangeMarkOn = false;
  frame->statusBar()->clearMessage();
  triggerCommand(57642);
  EXPECT_TRUE(model().m_rangeMarkOn);
  EXPECT_FALSE(status().contains("Bereich: ")) << status().toStdString();
}

// The entries of the popup of one unmarked tone: each is one undo step
// with its own title.
TEST_F(LetterKeysRoad, TheSingleTonePopupEntriesAreOneUndoStepEach) {
  recognised({60, 64, 67, 72});
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = model();
  // Bars for the quantisation.
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const int first = static_cast<int>(std::lround(0.25 / period)), bar = static_cast<int>(std::lround(2.0 / period));
  doc->m_fixedBarLines = {{first, 0, 0}, {first + bar, 0, 0}, {first + 2 * bar, 0, 0}};
  doc->calcBeatList();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  QApplication::processEvents();

  const struct {
    int id;
    const char* title;
  } entries[] = {{40130, "Stimmen erkennen"},
                 {40136, "Midi-Noten quantisieren"},
                 {40138, "Midi-Noten Beginn quantisieren"},
                 {40144, "Wave-Verlauf löschen"},
                 {40147, "Ton trennen"},
                 {40150, "Ton duplizieren"}};
  for (const auto& e : entries) {
    m.clearMarkedTones();
    const auto tone = toneOf(64);
    ASSERT_GE(tone.first, 0) << e.id;
    const int mid = (tone.first + toneEnd(tone)) / 2;
    showSample(mid, m.contentHeight() - (64 - 21) * m.getToneKeyHeight());
    const QPoint at = keyPoint(mid, 64);
    messages.clear();
    const int before = steps();
    QPointer<QMenu> popup = popupAt(at);
    ASSERT_FALSE(popup.isNull()) << e.id;
    ASSERT_EQ(m.m_toneHit, 1) << e.id;
    QAction* entry = popup->findChild<QAction*>(QStringLiteral("cmd%1").arg(e.id));
    ASSERT_NE(entry, nullptr) << e.id;
    ASSERT_TRUE(entry->isEnabled()) << e.id;
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(entry).center());
    QApplication::processEvents();
    EXPECT_TRUE(popup.isNull()) << e.id;
    EXPECT_EQ(steps(), before + 1) << e.id;
    EXPECT_EQ(docUndoCache().getUndoText(doc), e.title) << e.id;
    EXPECT_TRUE(messages.shown().empty()) << e.id << ": " << messages.shown().front().text;
    focusView();
    triggerCommand(57643);
    EXPECT_EQ(steps(), before) << e.id;
  }
}

// On the staves a note is hit where it is drawn: a MIDI 63 under a D major
// chord shows as D sharp, and there the pointer finds it.
TEST_F(LetterKeysRoad, ANoteOnTheStavesIsHitInTheSpellingItIsDrawnWith) {
  recognised({60, 63, 67, 72, 65});
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = model();
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const int first = static_cast<int>(std::lround(0.25 / period)), bar = static_cast<int>(std::lround(2.0 / period));
  doc->m_barLineAutoConf.adaptToSound = 0;
  doc->m_fixedBarLines = {{first, 0, 0}, {first + bar, 0, 0}};
  doc->calcBeatList();
  ASSERT_GT(doc->m_beatList.getNumBeats(), 0);
  doc->m_chordSymbols.push_back({first, CChordSymbol(2, 2, 2)});  // D major
  doc->calcChordList();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  view->setViewMode(true, 1);
  QApplication::processEvents();

  const auto tone = toneOf(63);
  ASSERT_GE(tone.first, 0);
  const CToneNote& note = *doc->toneTable()->getCell(tone.first, tone.second).note;
  ASSERT_EQ(note.preferredNotation, 0);
  const int mid = (tone.first + toneEnd(tone)) / 2;
  const CStaffLayout& L = m.m_staffLayout;
  const size_t key = 63 - 21;
  const auto rowOf = [&](int spelling) {
    return (L.m_keyHeadTop[static_cast<size_t>(spelling + 1)][key] +
            L.m_keyHeadBottom[static_cast<size_t>(spelling + 1)][key]) / 2;
  };
  ASSERT_NE(rowOf(1), rowOf(-1));
  showSample(mid, rowOf(1));
  port()->repaint();
  ASSERT_EQ(m.staffSpelling(note), 1);

  const QPoint scroll = view->getScrollPosition();
  const int x = mid / m.m_samplesPerPixel - scroll.x();
  moveTo(QPoint(x, rowOf(1) - scroll.y()));
  EXPECT_EQ(m.m_toneHit, 1);
  EXPECT_EQ(m.m_hoverTone[0], tone.first);
  moveTo(QPoint(x, rowOf(-1) - scroll.y()));
  EXPECT_EQ(m.m_toneHit, 0);
}


// On a busy machine a key comes to be handled after the user has let go of
// its modifiers, or has already pressed the next ones: the view goes by the
// modifiers the key's event carries, so a shortcut never runs a letter's
// command and a letter never falls to a shortcut.
TEST_F(LetterKeysRoad, AKeyGoesByTheModifiersItsEventCarriesNotByTheKeyboardLater) {
  recognised({60, 64});
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = model();
  m.m_barLineView[0] = true;
  // The recognised tones marked and the pointer on the first: S alone would
  // split them at the marking line, T alone set a fixed bar line there.
  const auto tone = toneOf(60);
  ASSERT_GE(tone.first, 0);
  const int mid = (tone.first + toneEnd(tone)) / 2;
  showSample(mid, m.contentHeight() - (60 - 21) * m.getToneKeyHeight());
  moveTo(keyPoint(mid, 60));
  ASSERT_GT(m.m_markLine, tone.first);
  ASSERT_FALSE(m.m_markedTones.empty());
  messages.clear();
  const size_t lines = doc->m_fixedBarLines.size();
  const int before = steps();

  // Ctrl and Shift already let go of.
  LiveKeyboard keyboard({});
  auto opened = std::make_shared<int>(0);
  onModal<CBarLineViewDlg>([opened](CBarLineViewDlg* d) {
    ++*opened;
    d->reject();
  });
  QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(*opened, 1) << "Ansicht Taktstriche und Taktschläge";
  EXPECT_EQ(doc->m_fixedBarLines.size(), lines);
  // The offscreen platform gives the window no activation back after a
  // dialog; the user's window has it.
  focusView();
  ASSERT_FALSE(HasFatalFailure());

  const fs::path saved = root / "busy.fspec";
  dialogs.answer(saved.string());
  ASSERT_TRUE(doc->IsModified());
  QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(steps(), before) << docUndoCache().getUndoText(doc);

  // Ctrl and Shift already held for what comes next: the bare keys are the
  // view's letters.
  LiveKeyboard::hold(Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_T);
  EXPECT_EQ(doc->m_fixedBarLines.size(), lines + 1);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Neuer fester Taktstrich");
  QTest::keyClick(view, Qt::Key_S);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Töne trennen");
  EXPECT_EQ(steps(), before + 2);
  EXPECT_EQ(*opened, 1);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
}

// Every key the window's menus name, pressed once in menu order with each
// dialog cancelled, as a user trying them all: none leaves the focus
// elsewhere, a popup open or a mouse operation running. The range's sound
// edits end in the frequency view, where the tone keys have nothing to
// act on; back in the tone view (the next key at once, before the
// program's idle time), with tones marked through the menus, each tone key
// acts.
TEST_F(LetterKeysRoad, AfterEveryKeyOfTheMenusTheToneKeysStillAct) {
  recognised({60, 64, 67, 72});
  ASSERT_FALSE(HasFatalFailure());
  CSpectrumViewModel& m = model();
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const int first = static_cast<int>(std::lround(0.25 / period)), bar = static_cast<int>(std::lround(1.0 / period));
  doc->m_fixedBarLines = {{first, 0, 0}, {first + bar, 0, 0}, {first + 2 * bar, 0, 0}};
  doc->calcBeatList();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  focusView();
  ASSERT_FALSE(HasFatalFailure());

  // Each dialog cancelled; those that refuse Esc by their "Abbrechen".
  auto lastDialog = std::make_shared<QString>();
  QTimer closer;
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [lastDialog] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    *lastDialog = QString::fromLatin1(d->metaObject()->className());
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->isVisible() && b->text().remove('&').startsWith(QStringLiteral("Abbrechen"))) return b->click();
    d->reject();
  });
  closer.start();

  // The keys after the tab of the entries, in menu order, as the menus show.
  std::vector<std::pair<QString, QKeySequence>> keys;
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        walk(a->menu());
        continue;
      }
      const int tab = a->text().indexOf('\t');
      if (tab < 0) continue;
      QString k = a->text().mid(tab + 1);
      k.replace("Strg", "Ctrl").replace("Umschalt", "Shift").replace("Entf", "Del").replace("Eingabe", "Return");
      k.replace("Leertaste", "Space");
      keys.emplace_back(a->objectName(), QKeySequence(k, QKeySequence::PortableText));
    }
  };
  for (QAction* a : frame->menuBar()->actions())
    if (a->menu() && a->isVisible()) walk(a->menu());
  ASSERT_GT(keys.size(), 100u);
  // Left out: undo (it would take back the recognised tones), direct help
  // (it waits for a click) and a new wave pool (its window takes the keys).
  const QStringList left = {"cmd57643", "cmd57669", "cmd40002"};
  for (const auto& [name, sequence] : keys) {
    if (left.contains(name)) continue;
    SCOPED_TRACE(sequence.toString().toStdString() + " " + name.toStdString());
    ASSERT_FALSE(sequence.isEmpty());
    lastDialog->clear();
    QTest::keyClick(QApplication::focusWidget(), sequence[0].key(), sequence[0].keyboardModifiers());
    QApplication::processEvents();
    // The offscreen platform gives the window no activation back after a
    // dialog; the user's window has it.
    if (!lastDialog->isEmpty() || QApplication::activeWindow() != frame) focusView();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(m.isMouseEditing() || m.isNewTonePending());
    if (HasFailure()) return;
  }
  ASSERT_EQ(m.m_viewMode, 0);

  // F2 and at once "Eigenschaften neuer Ton...".
  lastDialog->clear();
  QTest::keyClick(view, Qt::Key_F2);
  QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(m.m_viewMode, 1);
  EXPECT_EQ(*lastDialog, "CNewTonePropDlg");
  focusView();

  triggerCommand(57642);
  triggerCommand(40127);
  ASSERT_GT(m.m_markedTones.size(), 2u);
  const auto tone = toneOf(64);
  ASSERT_GE(tone.first, 0);
  const int mid = (tone.first + toneEnd(tone)) / 2;
  showSample(mid, m.contentHeight() - (64 - 21) * m.getToneKeyHeight());
  moveTo(keyPoint(mid, 64));
  ASSERT_GE(m.m_markLine, 0);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* reaction;  // a dialog's class or the undo step's title
  } tones[] = {
      {Qt::Key_L, {}, "CMidiNoteVolumeDlg"},
      {Qt::Key_H, {}, "CMidiNotePitchDlg"},
      {Qt::Key_Q, {}, "Midi-Noten quantisieren"},
      {Qt::Key_Q, Qt::ShiftModifier, "Midi-Noten Beginn quantisieren"},
      {Qt::Key_N, {}, "CNoteViewToneDlg"},
      {Qt::Key_C, {}, "CToneWaveDuplicateDlg"},
      {Qt::Key_W, {}, "CToneWaveEditPropDlg"},
      {Qt::Key_X, {}, "Wave-Verläufe löschen"},
      {Qt::Key_S, {}, "Töne trennen"},
      {Qt::Key_D, {}, "Töne duplizieren"},
  };
  for (const auto& t : tones) {
    SCOPED_TRACE(QKeySequence(t.key | t.modifiers).toString().toStdString());
    lastDialog->clear();
    messages.clear();
    const int before = steps();
    QTest::keyClick(view, t.key, t.modifiers);
    QApplication::processEvents();
    if (lastDialog->isEmpty()) {
      EXPECT_EQ(steps(), before + 1);
      EXPECT_EQ(docUndoCache().getUndoText(doc), t.reaction);
    } else {
      EXPECT_EQ(*lastDialog, t.reaction);
      focusView();
    }
    EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  }
}

}  // namespace
