// The edit menu's undo of a step whose undo file was cut short or deleted on
// disk, in the program's own spectrum window: refused, the box says why and
// that the older steps went with it, and the project is as it was.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/WaveSpectrum.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QLineEdit>

#include <filesystem>

namespace {

class UndoFileRoad : public SpectrumRoad {
 protected:
  // A project of a 2 s mono wave whose undo steps go to disk, as
  // "Extras / Optionen / Verschiedenes" sets it, with a range marked for
  // "Lautstärke".
  CSpektrumAnsicht* projectWithUndoOnDisk() {
    answerRoad(true, 0);
    startProgram({writeWav("undo.wav", false, 8000, 2.0)});
    CSpektrumRahmen* window = onlyWindow();
    if (!window || !window->getAnsicht()->GetDocument()) return nullptr;
    CMiscOptions& misc = frame->config().misc;
    misc.m_bSpecUndoOnDisk = 1;
    misc.m_undoFolder = (root / "undo").string();
    frame->initUndoCache();
    CSpectrumViewModel& m = window->getAnsicht()->model();
    m.m_rangeMarkOn = true;
    m.m_rangeStart = 5;
    m.m_rangeEnd = 15;
    return window->getAnsicht();
  }
};

TEST_F(UndoFileRoad, AStepCutShortOnDiskIsRefusedWithItsReason) {
  CSpektrumAnsicht* view = projectWithUndoOnDisk();
  ASSERT_NE(view, nullptr);
  CSpektrumDok* doc = view->GetDocument();
  // "Lautstärke" over the marked range, twice.
  for (int step = 0; step < 2; ++step) {
    onModal<CVolumeDlg>([](CVolumeDlg* d) {
      d->findChild<QLineEdit*>(ctlName(1000))->setText("2");
      click(d, IDOK);
    });
    triggerCommand(40048);
  }
  ASSERT_EQ(docUndoCache().getStepCount(doc), 2);
  auto levels = [doc] {
    std::vector<uint8_t> v;
    for (int c = 0; c < doc->m_nNumChan; ++c)
      for (int s = 0; s < doc->getNumSamples(); ++s)
        for (const CSpecPoint& p : doc->m_pSpectrum[c]->getSample(s).getPoints()) v.push_back(p.amplCode);
    return v;
  };
  const std::vector<uint8_t> louder = levels();
  const std::string file = docUndoCache().getEntry(doc, 1)->fileName;
  ASSERT_EQ(std::filesystem::path(file).parent_path(), root / "undo");
  std::filesystem::resize_file(file, 1);
  doc->SetModifiedFlag(false);
  messages.clear();

  triggerCommand(57643);
  EXPECT_EQ(levels(), louder);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(docUndoCache().canUndo(doc));
  ASSERT_EQ(messages.shown().size(), 1u);
  const std::string text = messages.shown()[0].text;
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_OK | MB_ICONERROR));
  EXPECT_EQ(text.rfind("Ausführen des Rückgängig-Schritts konnte nicht erfolgen.\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("'Lautstärke' sind beschädigt oder unvollständig"), std::string::npos) << text;
  EXPECT_NE(text.find("Dieser und alle älteren Rückgängig-Schritte des Dokuments wurden verworfen."),
            std::string::npos)
      << text;
}

// Strg+Z five times after a cleaner deleted the newest undo file: the first
// says the file is gone and that its step and the older ones went, the
// project stays as it is, and the history is free: the next edit's undo
// works, and nothing lost blocks it.
TEST_F(UndoFileRoad, ADeletedUndoFileDropsItsStepAndTheOlderOnesOnce) {
  CSpektrumAnsicht* view = projectWithUndoOnDisk();
  ASSERT_NE(view, nullptr);
  CSpektrumDok* doc = view->GetDocument();
  const auto louder = [&] {
    onModal<CVolumeDlg>([](CVolumeDlg* d) {
      d->findChild<QLineEdit*>(ctlName(1000))->setText("2");
      click(d, IDOK);
    });
    triggerCommand(40048);
  };
  for (int step = 0; step < 3; ++step) louder();
  ASSERT_EQ(docUndoCache().getStepCount(doc), 3);
  auto levels = [doc] {
    std::vector<uint8_t> v;
    for (int c = 0; c < doc->m_nNumChan; ++c)
      for (int s = 0; s < doc->getNumSamples(); ++s)
        for (const CSpecPoint& p : doc->m_pSpectrum[c]->getSample(s).getPoints()) v.push_back(p.amplCode);
    return v;
  };
  const std::vector<uint8_t> edited = levels();
  const std::string file = docUndoCache().getEntry(doc, 2)->fileName;
  ASSERT_TRUE(std::filesystem::remove(file));
  doc->SetModifiedFlag(false);
  messages.clear();

  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  for (int press = 0; press < 5; ++press) {
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
  }
  EXPECT_EQ(levels(), edited);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(docUndoCache().canUndo(doc));
  ASSERT_EQ(messages.shown().size(), 1u);
  const std::string text = messages.shown()[0].text;
  EXPECT_EQ(text.rfind("Ausführen des Rückgängig-Schritts konnte nicht erfolgen.\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("'Lautstärke' ist nicht mehr vorhanden"), std::string::npos) << text;
  EXPECT_NE(text.find(file), std::string::npos) << text;
  EXPECT_NE(text.find("Dieser und alle älteren Rückgängig-Schritte des Dokuments wurden verworfen."),
            std::string::npos)
      << text;

  louder();
  ASSERT_EQ(docUndoCache().getStepCount(doc), 1);
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(levels(), edited);
  EXPECT_FALSE(docUndoCache().canUndo(doc));
  EXPECT_EQ(messages.shown().size(), 1u);
}

}  // namespace
