// Recognised tones corrected as a user does it: the "T&öne" menu with its
// dialogs, the tone clipboard of "&Bearbeiten" and the undo after each step.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/WaveSpectrum.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "dialogs/tones/MidiNoteDlgs.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/RecognitionCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cmath>

namespace {

class ToneEditRoad : public SpectrumRoad {
 protected:
  // Three tones C4 E4 G4 of half a second, recognised from the menu; the
  // recognised tones stay marked.
  void recognisedProject() {
    const std::vector<int> pitches = {60, 64, 67};
    const std::string wav = writeToneSequence(root, "chord.wav", pitches);
    answerRoad(true, 0);
    startProgram({wav});
    CSpektrumRahmen* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    view = window->getAnsicht();
    doc = view->GetDocument();
    ASSERT_TRUE(computeCarpet(*doc));
    messages.clear();
    messages.answer(IDOK);
    // The recognition's hooks are filled by the first window that uses
    // them; one of an earlier test in this process is gone.
    recognitionHooks() = {};
    onModal<CToeneExtraktDlg>([](CToeneExtraktDlg* d) { click(d, IDOK); });
    trigger(40060);
    // The recogniser also keeps some overtones as tones of their own.
    std::vector<int> pitchesFound;
    for (const auto& n : markedNotes()) pitchesFound.push_back(n.first);
    for (int p : pitches) ASSERT_NE(std::find(pitchesFound.begin(), pitchesFound.end(), p), pitchesFound.end()) << p;
    ASSERT_TRUE(std::all_of(pitchesFound.begin(), pitchesFound.end(), [](int p) { return p <= 106; }));
    messages.clear();
  }
  void trigger(int id) {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    QAction* a = frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    ASSERT_NE(a, nullptr) << id;
    ASSERT_TRUE(a->isEnabled()) << id;
    a->trigger();
  }
  // The marked notes' pitches and velocities in marking order.
  std::vector<std::pair<int, int>> markedNotes() const {
    std::vector<std::pair<int, int>> out;
    for (const CToneRange& r : view->model().m_markedTones) {
      const CToneNote* n = doc->toneTable()->getCell(r[0], r[1]).note;
      out.emplace_back(n->midiPitch, n->velocity);
    }
    return out;
  }
  int toneCount() const {
    int n = 0;
    const CToneTable& t = *doc->toneTable();
    for (int s = 0; s < t.getNumSamples(); ++s)
      for (int c = 0; c < t.getSample(s).getNumTones(); ++c) n += t.isToneStart(s, c);
    return n;
  }
  void undo() {
    trigger(57643);
    QApplication::processEvents();
  }

  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;
};

TEST_F(ToneEditRoad, PitchAndVelocityDialogsChangeTheMarkedNotesOneUndoStepEach) {
  recognisedProject();
  ASSERT_FALSE(HasFatalFailure());
  const auto before = markedNotes();
  // The entries stand in the main window's "T&öne" menu.
  QMenu* tones = nullptr;
  for (QAction* a : frame->menuBar()->actions())
    if (a->menu() && a->menu()->title() == QStringLiteral("T&öne")) tones = a->menu();
  ASSERT_NE(tones, nullptr);
  EXPECT_TRUE(tones->actions().contains(frame->findChild<QAction*>("cmd40132")));

  onModal<CMidiNotePitchDlg>([](CMidiNotePitchDlg* d) {
    d->findChild<QLineEdit*>(ctlName(1000))->setText("2");
    click(d, IDOK);
  });
  trigger(40132);
  auto after = markedNotes();
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].first, before[i].first + 2);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Tonhöhe von Midi-Noten ändern");

  onModal<CMidiNoteVolumeDlg>([](CMidiNoteVolumeDlg* d) {
    click(d, 1001);
    d->findChild<QLineEdit*>(ctlName(1003))->setText("-200");
    click(d, IDOK);
  });
  trigger(40131);
  for (const auto& n : markedNotes()) EXPECT_EQ(n.second, 1);
  EXPECT_EQ(frame->config().spectrumSettings.m_midiNoteVolume.m_nOffset, -200);

  undo();
  after = markedNotes();
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], std::make_pair(before[i].first + 2, before[i].second));
  undo();
  EXPECT_EQ(markedNotes(), before);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Töne erkennen");
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  messages.answer(IDNO);
}

TEST_F(ToneEditRoad, CopiedNotesArePastedAtTheMarkingLineAndDeletedFromTheMenu) {
  recognisedProject();
  ASSERT_FALSE(HasFatalFailure());
  const int tones = toneCount();
  const auto before = markedNotes();
  const size_t count = before.size();
  trigger(40010);
  ASSERT_EQ(frame->clipboards.tones.size(), count);
  double earliest = 1.0;
  for (const CToneClipNote& n : frame->clipboards.tones) earliest = std::min(earliest, n.start);
  EXPECT_EQ(earliest, 0.0);

  // Pasted at the start: as many notes again, marked, with the same values,
  // the earliest on the marking line.
  CSpectrumViewModel& m = view->model();
  m.m_markLine = 0;
  trigger(40011);
  EXPECT_EQ(toneCount(), tones + static_cast<int>(count));
  EXPECT_EQ(markedNotes(), before);
  int firstPasted = doc->getNumSamples();
  for (const CToneRange& r : m.m_markedTones) firstPasted = std::min(firstPasted, r[0]);
  EXPECT_EQ(firstPasted, 0);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Töne einfügen");

  // "L&öschen" takes the pasted notes; undo brings them back.
  trigger(40151);
  EXPECT_EQ(toneCount(), tones);
  EXPECT_TRUE(m.m_markedTones.empty());
  undo();
  EXPECT_EQ(toneCount(), tones + static_cast<int>(count));
  undo();
  EXPECT_EQ(toneCount(), tones);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  messages.answer(IDNO);
}

}  // namespace
