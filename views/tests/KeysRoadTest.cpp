// The spectrum view's keys and popups in the running program: a scale made
// here is recognised, then worked with single keys and the tone popup.
#include "views/tests/SpectrumRoadFixture.h"

#include "analysis/ChordList.h"
#include "app/Rahmen.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "framework/ui/CoolMDIFrameWnd.h"
#include "recognition/ToneTable.h"
#include "views/panes/ButtonPoolWnd.h"
#include "views/panes/SpektrumNoten.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

namespace {

class KeysRoad : public SpectrumRoad {};

// The first cell of the first tone at or after sample s, {-1, -1} for none.
std::array<int, 2> firstToneFrom(const CToneTable& t, int s) {
  for (; s < t.getNumSamples(); ++s)
    if (t.getSample(s).getNumTones() > 0) return {s, 0};
  return {-1, -1};
}

TEST_F(KeysRoad, RecognisedTonesAreWorkedWithKeysAndTheTonePopup) {
  CSpektrumAnsicht* view = startRecognised("scale.wav", {60, 62, 64, 65, 67});
  ASSERT_NE(view, nullptr);
  CSpektrumRahmen* window = onlyWindow();
  CSpektrumDok* doc = view->GetDocument();
  ASSERT_GT(doc->toneTable()->getNumNotes(), 3);
  view->setFocus();
  QApplication::processEvents();

  // F2 from the frequency view to the tone view.
  if (view->model().m_viewMode == 1) QTest::keyClick(view, Qt::Key_F2);
  ASSERT_EQ(view->model().m_viewMode, 0);
  QTest::keyClick(view, Qt::Key_F2);
  ASSERT_EQ(view->model().m_viewMode, 1);

  // Y over the data makes a pending tone and says how to go on.
  view->model().m_hoverSample = 40;
  view->model().m_hoverRow = 390;
  QTest::keyPress(view, Qt::Key_Y);
  EXPECT_EQ(view->model().m_newToneState, 0);
  EXPECT_TRUE(frame->statusBar()->currentMessage().startsWith(
      QStringLiteral("Zusätzlich die X- oder V-Taste drücken, um den fertigen Ton einzufügen.")));
  QTest::keyRelease(view, Qt::Key_Y);
  EXPECT_EQ(view->model().m_newToneState, -1);

  // The popup of an unmarked tone, drawn as the program's menus are, with
  // the voices' colours from the view.
  const std::array<int, 2> tone = firstToneFrom(*doc->toneTable(), 0);
  ASSERT_GE(tone[0], 0);
  view->model().clearMarkedTones();
  view->model().m_toneHit = 1;
  view->model().m_hoverTone = tone;
  view->openContextMenu(50, 50);
  QMenu* popup = view->contextPopup();
  ASSERT_NE(popup, nullptr);
  QAction* standard = popup->findChild<QAction*>("cmd40400");
  ASSERT_NE(standard, nullptr);
  EXPECT_NE(frame->menuSupport().recordOf(standard), nullptr);
  EXPECT_EQ(frame->menuSupport().symbolWindowOf(40400), view->getNotifyTarget());
  popup->grab();  // draws every entry, the voices' through the view
  QAction* remove = popup->findChild<QAction*>("cmd40152");
  ASSERT_NE(remove, nullptr);
  popup->hide();
  EXPECT_EQ(frame->menuSupport().symbolWindowOf(40400), nullptr);
  const int cells = doc->toneTable()->getSample(tone[0]).getNumTones();
  remove->trigger();
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Ton löschen");
  EXPECT_EQ(doc->toneTable()->getSample(tone[0]).getNumTones(), cells - 1);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  frame->findChild<QAction*>("cmd57643")->trigger();
  EXPECT_EQ(doc->toneTable()->getSample(tone[0]).getNumTones(), cells);

  // Marked, then Esc unmarks.
  view->model().setToneMarked(tone[0], tone[1], true);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_TRUE(view->model().m_markedTones.empty());

  // D duplicates the marked tones; with a chord selected in the score pane
  // it sets the chord's accompaniment instead.
  view->model().setToneMarked(tone[0], tone[1], true);
  QTest::keyClick(view, Qt::Key_D);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Töne duplizieren");
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const int bar = static_cast<int>(std::lround(2.0 / period));
  const int first = static_cast<int>(std::lround(0.25 / period));
  doc->m_fixedBarLines = {{first, 0, 0}, {first + bar, 0, 0}};
  doc->calcBeatList();
  doc->m_chordSymbols.push_back({first, CChordSymbol(2, 0, 0)});
  doc->calcChordList();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  QApplication::processEvents();
  CSpektrumNoten* noten = window->getNoten();
  ASSERT_NE(noten, nullptr);
  const QPoint chordAt(noten->sampleToX(first) + 2, 10);
  QTest::mouseMove(noten->viewport(), QPoint(chordAt.x(), 60));
  QTest::mouseMove(noten->viewport(), chordAt);
  ASSERT_TRUE(noten->hasChordSelection());
  messages.clear();
  QTest::keyClick(view, Qt::Key_D);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Begleitung(en) aussetzen (alle Akkordtöne)");
}

TEST_F(KeysRoad, TheSwitchStripsMenuIsDrawnAsTheProgramsMenus) {
  const std::string wav = writeToneSequence(root, "tones.wav", {60, 64});
  answerRoad(true, 0);
  startProgram({wav});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CButtonPoolWnd* strip = window->getAnsicht()->switchStrip();
  ASSERT_NE(strip, nullptr);
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), strip->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(strip, &e);
  ASSERT_NE(strip->contextMenu(), nullptr);
  QAction* option = strip->contextMenu()->actions().first();
  EXPECT_NE(frame->menuSupport().recordOf(option), nullptr);
  strip->contextMenu()->hide();
}

}  // namespace
