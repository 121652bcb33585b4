// The score under the spectrum as a new user meets it: a scale made here is
// recognised through the program's own road, bar lines are set, and the
// staff pane shows the notes; chords come from its popup.
#include "views/tests/SpectrumRoadFixture.h"
#include "views/spectrum/SpectrumCommands.h"
#include "framework/UndoCache.h"
#include "framework/ui/CoolMDIFrameWnd.h"

#include "analysis/ui/ChordEditDlg.h"
#include "audio/MidiOutDevice.h"
#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "recognition/ToneTable.h"
#include "views/panes/SpektrumNoten.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <cmath>

namespace {

class StaffPaneRoad : public SpectrumRoad {
 protected:
  void TearDown() override {
    chordBarHooks() = {};
    SpectrumRoad::TearDown();
  }
};

// C4 D4 E4 F4 G4, half a second each after a quarter second of silence.
std::string writeScale(const std::filesystem::path& folder) {
  return writeToneSequence(folder, "scale.wav", {60, 62, 64, 65, 67});
}

TEST_F(StaffPaneRoad, RecognisedTonesReadAsNotesAndChordsComeFromThePopup) {
  const std::string wav = writeScale(root);
  answerRoad(true, 0);
  startProgram({wav});
  CSpektrumRahmen* window = onlyWindow();
  ASSERT_NE(window, nullptr);
  CSpektrumAnsicht* view = window->getAnsicht();
  CSpektrumDok* doc = view->GetDocument();
  CSpektrumNoten* noten = window->getNoten();
  ASSERT_NE(noten, nullptr);
  std::string error;
  CToneRecog recog;
  ASSERT_TRUE(bindProjectRecogniser(*doc, recog, error)) << error;
  calcProjectCarpet(*doc, recog, 1);

  // Without bar lines the pane asks for them.
  noten->viewport()->repaint();
  EXPECT_TRUE(noten->headPoints().empty());

  messages.clear();
  messages.answer(IDOK);
  onModal<CToeneExtraktDlg>([](CToeneExtraktDlg* d) { click(d, IDOK); });
  frame->findChild<QAction*>("cmd40060")->trigger();
  ASSERT_GT(doc->m_pToneTable->getNumNotes(), 3);

  // Bar lines at the first tone and two seconds later: 4/4 at 120 beats a
  // minute, so each tone lasts a quarter.
  const double period = doc->m_pSpectrum[0]->getSamplePeriod();
  const int bar = static_cast<int>(std::lround(2.0 / period));
  const int first = static_cast<int>(std::lround(0.25 / period));
  doc->m_fixedBarLines = {{first, 0, 0}, {first + bar, 0, 0}};
  doc->calcBeatList();
  doc->calcChordList();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  QApplication::processEvents();
  noten->viewport()->repaint();
  grab(noten, "staff-pane-scale");
  ASSERT_GT(noten->layout().count(), 0);
  EXPECT_GE(noten->headPoints().size(), 5u);
  // The heads rise with the scale, left to right.
  std::vector<CStaffPoint> heads = noten->headPoints();
  std::sort(heads.begin(), heads.end(), [](const CStaffPoint& a, const CStaffPoint& b) { return a.x < b.x; });
  EXPECT_GT(heads.front().y, heads.back().y);

  // A new chord on the chord bar at the second beat.
  const int beat = first + bar / 4;
  const QPoint inBar(noten->sampleToX(beat) + 2, 10);
  ASSERT_LT(inBar.x(), noten->viewport()->width());
  QTest::mouseMove(noten->viewport(), QPoint(inBar.x(), 60));
  QTest::mouseMove(noten->viewport(), inBar);
  ASSERT_GE(noten->chordSel().insertPos, 0);
  noten->OnContextMenu(noten->viewport()->mapToGlobal(inBar));
  ASSERT_NE(noten->chordPopup(), nullptr);
  QAction* add = noten->chordPopup()->findChild<QAction*>("cmd40199");
  ASSERT_NE(add, nullptr);
  EXPECT_NE(frame->menuSupport().recordOf(add), nullptr) << "drawn as the program's menus are";
  bool dialogShown = false;
  onModal<CChordEditDlg>([&](CChordEditDlg* d) {
    dialogShown = true;
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Neuer Akkord"));
    click(d, IDOK);
  });
  add->trigger();
  EXPECT_TRUE(dialogShown);
  ASSERT_EQ(doc->m_chordSymbols.size(), 1u);
  EXPECT_EQ(doc->m_chordSymbols[0].symbol, CChordSymbol(2, 0, 0));
  EXPECT_TRUE(doc->IsModified());

  // Played through the recording MIDI sink from the popup.
  auto backend = std::make_unique<CMidiRecordingBackend>();
  CMidiRecordingBackend* sink = backend.get();
  CMidiOutDevice device(std::move(backend));
  device.setDeviceName("Aufnahme");
  chordBarHooks().midiDevice = [&] { return &device; };
  chordBarHooks().playWait = [](int) {};
  QTest::mouseMove(noten->viewport(), QPoint(inBar.x(), 60));
  QTest::mouseMove(noten->viewport(), inBar);
  ASSERT_EQ(noten->chordSel().hoveredChord, 0);
  noten->OnContextMenu(noten->viewport()->mapToGlobal(inBar));
  QAction* play = noten->chordPopup()->findChild<QAction*>("cmd40185");
  ASSERT_NE(play, nullptr);
  play->trigger();
  int noteOns = 0;
  for (const auto& m : sink->messages()) noteOns += m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0;
  EXPECT_EQ(noteOns, 4);  // the bass and three chord tones

  noten->viewport()->repaint();
  grab(noten, "staff-pane-chord");

  // The chord analysed from the carpet, then its accompaniment set: each an
  // undo step of its own that the edit menu takes back.
  const auto popupCommand = [&](int id) {
    QTest::mouseMove(noten->viewport(), QPoint(inBar.x(), 60));
    QTest::mouseMove(noten->viewport(), inBar);
    ASSERT_GE(noten->chordSel().hoveredChord, 0);
    noten->OnContextMenu(noten->viewport()->mapToGlobal(inBar));
    // With the range marked over the chord the popup offers the range entry.
    QAction* a = noten->chordPopup()->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    if (!a) a = noten->chordPopup()->findChild<QAction*>(QStringLiteral("cmd%1").arg(id + 1));
    ASSERT_NE(a, nullptr) << id;
    a->trigger();
  };
  messages.clear();
  popupCommand(40190);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Akkord(e) analysieren");
  EXPECT_FALSE(doc->m_chordSymbols.empty());
  popupCommand(40186);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Begleitung(en) aussetzen");
  const int notesWithAccompaniment = doc->m_pToneTable->getNumNotes();
  spectrumCommandsOf(frame->mdiArea())->updateUi();
  frame->findChild<QAction*>("cmd57643")->trigger();
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Akkord(e) analysieren");
  EXPECT_LE(doc->m_pToneTable->getNumNotes(), notesWithAccompaniment);
  EXPECT_TRUE(messages.shown().empty());
}

}  // namespace
