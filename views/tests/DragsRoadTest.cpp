// Ranges marked in the score's chord bar and a fixed bar line dragged in the
// program's own window, the move taken back with the edit menu's undo.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "views/panes/SpektrumNoten.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QScrollBar>
#include <QTest>

namespace {

class DragsRoad : public SpectrumRoad {};

TEST_F(DragsRoad, ChordBarRangeAndBarLineDragWithUndo) {
  answerRoad(true, 0);
  startProgram({writeWav("takt.wav", false, 44100, 4.0)});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  CSpektrumNoten* noten = window->getNoten();
  ASSERT_TRUE(doc && noten);
  CSpectrumViewModel& m = view->model();
  const int n = doc->getNumSamples();
  ASSERT_GT(n, 100);

  // Bars of a quarter of the piece in 4/4: half beats of bar / 8 samples.
  const int bar = n / 4;
  doc->m_barLineAutoConf.adaptToSound = 0;
  doc->m_fixedBarLines = {{0, 0, 0}, {bar, 0, 0}, {2 * bar, 0, 0}};
  doc->calcBeatList();
  doc->calcChordList();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  view->setSamplesPerPixel(1);
  view->horizontalScrollBar()->setValue(0);
  QApplication::processEvents();
  const int spp = m.m_samplesPerPixel;
  const int sx = view->getScrollPosition().x();
  auto paneX = [&](int sample) { return noten->getViewOffset() + sample / spp - sx; };
  int first = 0, last = 0, chord = 0;
  view->getBeatSegment(bar + bar / 8, first, last, chord, true);
  const int eighth = last - first + 1;
  ASSERT_GT(eighth, 2);

  // A press in the chord bar and a drag over three eighths: the range snaps
  // to the half beats.
  QWidget* vp = noten->viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(paneX(bar + 2), 3));
  EXPECT_EQ(m.m_rangeDrag, 1);
  QTest::mouseMove(vp, QPoint(paneX(bar + 2 * eighth + 2), 3));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(paneX(bar + 2 * eighth + 2), 3));
  EXPECT_EQ(m.m_rangeDrag, -1);
  EXPECT_TRUE(m.m_rangeMarkOn);
  EXPECT_EQ(m.m_rangeStart, bar);
  EXPECT_NEAR(m.m_rangeEnd, bar + 3 * eighth - 1, 1);

  // The middle bar line dragged towards the first stops ten pixels from it.
  m.m_barLineHit = 1;
  const QPoint sp = view->getScrollPosition();
  auto at = [&](int sample) { return m.mousePosAt(sample / spp - sp.x(), 20, sp.x(), sp.y(), false, false, false); };
  const int steps = docUndoCache().getStepCount(doc);
  ASSERT_TRUE(view->startBarLineDrag(at(bar)));
  view->moveBarLineDrag(at(0));
  EXPECT_EQ(m.m_barLineDragSample, 10 * spp);
  view->moveBarLineDrag(at(bar / 2));
  view->endMouseOperation(false);
  EXPECT_EQ(doc->m_fixedBarLines[1].sample, bar / 2);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Festen Taktstrich verschieben");

  QAction* undo = frame->findChild<QAction*>("cmd57643");
  ASSERT_NE(undo, nullptr);
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  ASSERT_TRUE(undo->isEnabled());
  undo->trigger();
  QApplication::processEvents();
  EXPECT_EQ(doc->m_fixedBarLines[1].sample, bar);
  EXPECT_EQ(docUndoCache().getStepCount(doc), steps);
}

}  // namespace
