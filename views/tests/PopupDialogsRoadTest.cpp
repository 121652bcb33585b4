// The popups of the spectrum window as a user meets them: each entry that
// opens a dialog or a box, chosen through the popup's own key and mouse
// handling, and the dialog closed with OK, with Abbrechen and with Escape.
// The popup must outlive the handler that chose its entry.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/MidiOutDevice.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "framework/ui/QtMessageService.h"
#include "framework/ui/tests/PopupChoice.h"
#include "views/panes/SpektrumNoten.h"
#include "views/spectrum/model/ChordBar.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/MouseHover.h"
#include "views/spectrum/model/tests/TestProject.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <iterator>
#include <optional>
#include <string>

namespace {

using popuptest::Answer;
using popuptest::Choose;

// The popups: of the marked tones, of a box, of a fixed bar line, of a
// chord, of the chord bar where it has none, and the window's system menu.
// (No entry of an unmarked tone's popup opens a dialog.)
enum Kind { markedTones, box, barLine, chord, chordBar, systemMenu };
const char* kindName(Kind k) {
  static const char* const names[] = {"marked tones", "box", "bar line", "chord", "chord bar", "system menu"};
  return names[k];
}

class PopupDialogsRoad : public SpectrumRoad {
 protected:
  CSpektrumRahmen* window = nullptr;
  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;
  CSpektrumNoten* noten = nullptr;
  CMidiOutDevice midi{std::make_unique<CMidiRecordingBackend>()};
  QtMessageService realBoxes;
  std::optional<ScopedMessageService> boxes;

  void TearDown() override {
    chordBarHooks() = {};
    boxes.reset();
    SpectrumRoad::TearDown();
  }

  // A new project on a WAV of four seconds, its boxes the real ones.
  void open() {
    answerRoad(true, 0);
    startProgram({writeWav("popups.wav", false, 8000, 4.0)});
    window = onlyWindow();
    ASSERT_NE(window, nullptr);
    view = window->getAnsicht();
    doc = view->GetDocument();
    noten = window->getNoten();
    ASSERT_TRUE(doc && doc->m_pSpectrum[0] && noten);
    boxes.emplace(realBoxes);
    // The chords sound on a MIDI port that every machine has.
    chordBarHooks().midiDevice = [this] { return &midi; };
    chordBarHooks().playWait = [](int) {};
  }
  QWidget* port() const { return view->viewport(); }
  void moveTo(QPoint p) {
    QMouseEvent e(QEvent::MouseMove, p, port()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port(), &e);
  }
  QMenu* rightClick(QPoint p) {
    moveTo(p);
    QTest::mousePress(port(), Qt::RightButton, {}, p);
    QTest::mouseRelease(port(), Qt::RightButton, {}, p);
    return view->contextPopup();
  }

  std::pair<int, int> tone{-1, -1};
  int barStart = 0, barLength = 0;

  // A tone with a wave line, a transposition box, two fixed bar lines a
  // bar apart and a chord on the second beat.
  void furnish() {
    CSpectrumViewModel& m = view->model();
    const double period = doc->m_pSpectrum[0]->getSamplePeriod();
    barStart = static_cast<int>(std::lround(0.25 / period));
    barLength = static_cast<int>(std::lround(2.0 / period));
    int first = 0;
    const int cell = modeltest::insertTone(
        *doc->toneTable(), barStart + 10, barLength / 4, 64, 0,
        {{m.m_editProfile, barStart + 10, barStart + 9 + barLength / 4, [](int) { return 64.0; }}}, doc->m_nNumChan,
        first, 100);
    tone = {first, cell};
    doc->m_fixedBarLines = {{barStart, 0, 0}, {barStart + barLength, 0, 0}};
    doc->calcBeatList();
    doc->m_chordSymbols.clear();
    doc->calcChordList();
    m.m_barLineView[0] = true;
    view->setViewMode(false, -1);
    doc->UpdateAllViews(nullptr, 0, nullptr);
    QApplication::processEvents();
    triggerCommand(40096);  // a transposition box around the view's centre
    ASSERT_EQ(doc->m_freqBoxes[size_t(m.m_editProfile)][3].size(), 1u);
    hoverChordBar(chordBeat());
    const int at = noten->chordSel().insertPos;
    ASSERT_GE(at, 0);
    doc->m_chordSymbols = {{at, CChordSymbol(2, 0, 0)}};
    doc->calcChordList();
    doc->UpdateAllViews(nullptr, 0, nullptr);
    QApplication::processEvents();
  }
  int chordBeat() const { return barStart + barLength / 4; }
  QPoint hoverChordBar(int sample) {
    const QPoint at(noten->sampleToX(sample) + 2, 10);
    QTest::mouseMove(noten->viewport(), QPoint(at.x(), 60));
    QTest::mouseMove(noten->viewport(), at);
    return at;
  }

  // The popup of the kind, opened as a user opens it; null when none shows.
  QMenu* show(Kind kind) {
    CSpectrumViewModel& m = view->model();
    // The offscreen platform leaves the activation with the last popup.
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame)) ADD_FAILURE() << "the main window is not active";
    switch (kind) {
      case markedTones: {
        view->setViewMode(true, 0);
        const int k = m.getToneKeyHeight();
        const int mid = tone.first + barLength / 8;
        view->scrollToPosition(QPoint(std::max(0, mid / m.m_samplesPerPixel - 40),
                                      std::max(0, m.contentHeight() - (64 - 21) * k - port()->height() / 2)));
        QApplication::processEvents();
        m.clearMarkedTones();
        m.setToneMarked(tone.first, tone.second, true);
        const QPoint scroll = view->getScrollPosition();
        return rightClick(
            {mid / m.m_samplesPerPixel - scroll.x(), m.contentHeight() - (64 - 21) * k - k / 2 - 1 - scroll.y()});
      }
      case box: {
        view->setViewMode(false, -1);
        QApplication::processEvents();
        const CRect r = boxClientRect(m, 3, 0, m.host().scrollX(), m.host().scrollY());
        return rightClick({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      }
      case barLine: {
        view->setViewMode(false, -1);
        view->scrollToPosition(QPoint(0, 0));
        QApplication::processEvents();
        return rightClick({barStart / m.m_samplesPerPixel - view->getScrollPosition().x(), 2});
      }
      case chord:
      case chordBar: {
        const QPoint at = hoverChordBar(kind == chord ? chordBeat() : barStart + barLength / 2);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, noten->viewport()->mapToGlobal(at));
        QApplication::sendEvent(noten->viewport(), &e);
        return noten->chordPopup() && noten->chordPopup()->isVisible() ? noten->chordPopup() : nullptr;
      }
      case systemMenu: {
        auto* sub = qobject_cast<QMdiSubWindow*>(window->keyWindow());
        if (!sub) return nullptr;
        sub->showSystemMenu();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
      }
    }
    return nullptr;
  }
  // The rows [from, to) of the table below, each chosen both ways and
  // answered each way.
  void sweep(size_t from, size_t to);
  QAction* entryOf(QMenu* popup, int id) const {
    if (id) return popup->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    for (QAction* a : popup->actions())
      if (a->text().endsWith(QStringLiteral("Strg+F4"))) return a;
    return nullptr;
  }
  // Takes back what a case did to the project.
  void undoTo(int steps) {
    while (docUndoCache().getStepCount(doc) > steps) {
      const int before = docUndoCache().getStepCount(doc);
      triggerCommand(57643);
      if (docUndoCache().getStepCount(doc) >= before) break;
    }
  }
};

// The entries that open a dialog or a box, by popup: the dialog's title,
// null for a box.
struct DialogEntry {
  Kind kind;
  int id;  // 0: the system menu's Close
  const char* dialog;
};
const DialogEntry kDialogEntries[] = {
    {markedTones, 40131, "Midi-Noten Lautstärke"},
    {box, 40098, "Eigenschaften Transponier-Box"},
    {barLine, 40123, "Eigenschaften fester Taktstrich"},
    {chord, 40184, "Akkord bearbeiten"},
    {chordBar, 40199, "Neuer Akkord"},
    {markedTones, 40148, nullptr},  // one tone cannot be merged
    {systemMenu, 0, nullptr},       // the changed project asks to be saved
    {markedTones, 40132, "Midi-Noten Tonhöhe"},
    {markedTones, 40139, "Notendarstellung"},
    {markedTones, 40140, "Wave-Verlauf: Ampl skalieren"},
    {markedTones, 40141, "Wave-Verlauf: Tonhöhe verschieben"},
    {markedTones, 40142, "Wave-Verläufe duplizieren"},
    {markedTones, 40145, "Eigenschaften Wave-Bearbeitung"},
    {box, 40100, "Box in anderes Profil duplizieren"},
};
// The first rows hold a dialog and a box of every kind of popup.
constexpr size_t kEveryKind = 7;

void PopupDialogsRoad::sweep(size_t from, size_t to) {
  open();
  ASSERT_FALSE(HasFatalFailure());
  furnish();
  ASSERT_FALSE(HasFatalFailure());
  for (size_t r = from; r < to; ++r) {
    const DialogEntry& row = kDialogEntries[r];
    for (Choose how : {Choose::keys, Choose::mouse})
      for (Answer answer : {Answer::cancel, Answer::escape, Answer::ok}) {
        SCOPED_TRACE(std::string(kindName(row.kind)) + " " + std::to_string(row.id) + ", " + popuptest::nameOf(how) +
                     ", " + popuptest::nameOf(answer));
        const int steps = docUndoCache().getStepCount(doc);
        QPointer<QMenu> popup = show(row.kind);
        ASSERT_FALSE(popup.isNull());
        QAction* entry = entryOf(popup, row.id);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        const popuptest::Outcome out = popuptest::choose(popup, entry, how, answer);
        EXPECT_TRUE(out.reached);
        EXPECT_FALSE(out.freedWhileDelivering) << "the popup was freed under its own handler";
        ASSERT_FALSE(out.modals.empty()) << "no dialog";
        EXPECT_EQ(out.modals[0], row.dialog ? row.dialog : QApplication::applicationDisplayName().toStdString());
        // Only OK acts.
        if (answer != Answer::ok) {
          EXPECT_EQ(docUndoCache().getStepCount(doc), steps);
        }
        if (row.kind != systemMenu) {
          EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); })) << "the popup stays";
        }
        ASSERT_EQ(onlyWindow(), window) << "the window went";
        undoTo(steps);
      }
  }
}

// The popup of the tones, of a box, of a bar line, of a chord and of the
// free chord bar, and the window's system menu: an entry that opens a
// dialog or a box, chosen by keys and by mouse, and closed each way.
TEST_F(PopupDialogsRoad, EveryKindOfPopupLivesThroughTheDialogItsEntryOpens) { sweep(0, kEveryKind); }

// The other entries that open a dialog, the same ways.
TEST_F(PopupDialogsRoad, EveryOtherEntryThatOpensADialogLeavesItsPopupWhole) {
  sweep(kEveryKind, std::size(kDialogEntries));
}

}  // namespace
