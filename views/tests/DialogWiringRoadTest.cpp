// The program's own dialogs behind the menu entries of the wave lines, the
// boxes and the wave instruments: nothing here replaces a dialog hook, so
// the dialogs that open are the ones a user sees.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/WavFile.h"
#include "audio/WavePool.h"
#include "audio/ui/Claviature.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "dialogs/spectrum/BoxDlgs.h"
#include "dialogs/spectrum/WaveInstrumentsDlg.h"
#include "dialogs/tones/WaveLineDlgs.h"
#include "documents/ProjectRoad.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/RecognitionCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <cmath>

namespace {

class DialogWiringRoad : public SpectrumRoad {
 protected:
  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;

  void openProject(const std::string& wav) {
    answerRoad(true, 0);
    startProgram({wav});
    CSpektrumRahmen* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    view = window->getAnsicht();
    doc = view->GetDocument();
    ASSERT_TRUE(doc && doc->m_pSpectrum[0]);
  }
  // Two tones C4 and G4, recognised from the menu and left marked.
  void recognisedProject() {
    const std::string wav = writeToneSequence(root, "tones.wav", {60, 67}, 1, false);
    openProject(wav);
    ASSERT_TRUE(computeCarpet(*doc));
    messages.clear();
    messages.answer(IDOK);
    // The recognition's hooks are filled by the first window that uses
    // them; one of an earlier test in this process is gone.
    recognitionHooks() = {};
    // "erkenne auch Wave-Verläufe", as chosen on the recognition's page.
    doc->m_toneExtractParam.recogWaveLines = 1;
    onModal<CToeneExtraktDlg>([](CToeneExtraktDlg* d) { click(d, IDOK); });
    trigger(40060);
    ASSERT_FALSE(view->model().m_markedTones.empty());
    messages.clear();
  }
  QAction* command(int id) {
    spectrumCommandsOf(frame->mdiArea())->updateUi();
    return frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
  }
  void trigger(int id) {
    QAction* a = command(id);
    ASSERT_NE(a, nullptr) << id;
    ASSERT_TRUE(a->isEnabled()) << id;
    a->trigger();
    QApplication::processEvents();
  }
  // The wave amplitude of the first cell of each marked tone.
  std::vector<double> markedAmplitudes() const {
    std::vector<double> out;
    const int k = view->model().m_editProfile;
    for (const CToneRange& r : view->model().m_markedTones) {
      const CToneNote* n = doc->toneTable()->getCell(r[0], r[1]).note;
      if (n && n->hasWave[k]) out.push_back(doc->toneTable()->getCell(r[0], r[1]).getWaveAmpl(k, 0));
    }
    return out;
  }
};

TEST_F(DialogWiringRoad, WaveLineScalingThroughItsDialogHalvesTheMarkedLinesAndIsUndone) {
  recognisedProject();
  CSpectrumViewModel& m = view->model();
  ASSERT_GT(m.countMarkedTonesFlagged(m.m_editProfile), 0);
  const std::vector<double> before = markedAmplitudes();
  ASSERT_FALSE(before.empty());
  bool shown = false;
  onModal<CToneWaveAmplScaleDlg>([&shown](CToneWaveAmplScaleDlg* d) {
    shown = true;
    EXPECT_EQ(d->windowTitle(), "Wave-Verlauf: Ampl skalieren");
    d->findChild<QLineEdit*>(ctlName(1030))->setText("0.5");
    click(d, IDOK);
  });
  trigger(40140);
  ASSERT_TRUE(shown);
  const std::vector<double> after = markedAmplitudes();
  ASSERT_EQ(after.size(), before.size());
  // The lines keep coded amplitudes: halved up to the code's steps.
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_LT(after[i], before[i]) << i;
    if (before[i] > 1e-3) {
      EXPECT_NEAR(after[i] / before[i], 0.5, 0.08) << i;
    }
  }
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Wave-Verlauf - Ampl skalieren");
  trigger(57643);
  const std::vector<double> undone = markedAmplitudes();
  ASSERT_EQ(undone.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(undone[i], before[i], 1e-9) << i;

  // Cancelled: nothing changes and no undo step is recorded.
  const bool couldUndo = docUndoCache().canUndo(doc);
  onModal<CToneWaveAmplScaleDlg>([](CToneWaveAmplScaleDlg* d) { d->reject(); });
  trigger(40140);
  EXPECT_EQ(markedAmplitudes(), undone);
  EXPECT_EQ(docUndoCache().canUndo(doc), couldUndo);
}

TEST_F(DialogWiringRoad, BoxPropertiesAndDuplicateToProfileThroughTheirDialogs) {
  openProject(writeWav("boxes.wav", true, 8000, 1.0));
  CSpectrumViewModel& m = view->model();
  const int profile = m.m_editProfile;
  auto& freq = doc->m_freqBoxes[size_t(profile)];
  trigger(40096);  // a transposition box around the centre of the view
  ASSERT_EQ(freq[3].size(), 1u);
  // The pointer on the box.
  m.m_boxHit = 1;
  m.m_boxKind = 3;
  m.m_boxIndex = 0;
  bool shown = false;
  onModal<CTransBoxFrqDlg>([&shown](CTransBoxFrqDlg* d) {
    shown = true;
    d->findChild<QLineEdit*>(ctlName(1010))->setText("3");
    click(d, IDOK);
  });
  trigger(40098);
  ASSERT_TRUE(shown);
  auto* box = dynamic_cast<CFreqTransposeBox*>(freq[3][0].box.get());
  ASSERT_NE(box, nullptr);
  EXPECT_DOUBLE_EQ(box->semitones[0], 3.0);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Boxeigenschaften");
  trigger(57643);
  box = dynamic_cast<CFreqTransposeBox*>(freq[3][0].box.get());
  ASSERT_NE(box, nullptr);
  EXPECT_DOUBLE_EQ(box->semitones[0], 0.0);

  // Into another profile: the one the dialog chose gets the copy.
  m.m_boxHit = 1;
  m.m_boxKind = 3;
  m.m_boxIndex = 0;
  int target = -1;
  onModal<CBoxDuplicateDlg>([&target](CBoxDuplicateDlg* d) {
    click(d, IDOK);
    target = d->m_conf.m_nTargetProfile;
  });
  trigger(40100);
  ASSERT_GE(target, 0);
  ASSERT_NE(target, profile);
  EXPECT_EQ(doc->m_freqBoxes[size_t(target)][3].size(), 1u);
  EXPECT_EQ(freq[3].size(), 1u);
}

TEST_F(DialogWiringRoad, WaveInstrumentsOpenFromTheMenuWithASoundingKeyboard) {
  openProject(writeWav("tone.wav", false, 8000, 0.5));
  frame->updateCommandUi();
  QAction* entry = frame->commandAction(40164);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->isEnabled());
  bool shown = false, sounding = false;
  onModal<CWaveInstrumentsDlg>([&](CWaveInstrumentsDlg* d) {
    shown = true;
    EXPECT_EQ(d->m_pInstrDb, &frame->instrumentDb());
    if (!d->m_names.empty()) {
      d->selectInstrument(QString::fromStdString(d->m_names[0]));
      sounding = d->keyboard().isSoundMode();
    }
    d->reject();
  });
  entry->trigger();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(sounding);
}

}  // namespace
