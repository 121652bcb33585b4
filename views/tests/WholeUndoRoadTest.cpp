// Strg+Z after "Eigenschaften" with a shorter size, in the program's own
// spectrum window: the project saves byte for byte as it was saved before,
// the window's marks included.
#include "views/tests/SpectrumRoadFixture.h"

#include "audio/WaveSpectrum.h"
#include "dialogs/spectrum/SpectrumPropDlgs.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

class WholeUndoRoad : public SpectrumRoad {
 protected:
  // Strg and the key in the window, as the keyboard gives them.
  void ctrlKey(CSpektrumAnsicht* view, Qt::Key key) {
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    view->setFocus();
    QTest::keyClick(view, key, Qt::ControlModifier);
  }
  static std::vector<char> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(WholeUndoRoad, AShorterSizeUndoneSavesTheProjectAsBefore) {
  CSpektrumAnsicht* view = startRecognised("ganz.wav", {60, 64, 67, 72});
  ASSERT_NE(view, nullptr);
  CSpektrumDok* doc = view->GetDocument();
  CSpectrumViewModel& m = view->model();
  const int n = doc->getNumSamples();
  // The content in the project file, so that both saves hold all of it:
  // "Verweis löschen" in the same dialog, no step recorded.
  if (doc->m_bContentOutside) {
    messages.answer(IDYES);
    onModal<CSpektrumPropDlg>([](CSpektrumPropDlg* d) {
      click(d, 1034);
      click(d, IDOK);
    });
    triggerCommand(40067);
    ASSERT_FALSE(doc->m_bContentOutside);
  }
  docUndoCache().clearDoc(doc);
  // The frames started on the grid the creation decimates to: times that
  // the new length's re-timing moves.
  const CWaveSpectrum& spec = *doc->m_pSpectrum[0];
  int offGrid = 0;
  for (int s = 0; s < n / 2; ++s) offGrid += spec.getSample(s).getTime() != spec.getWaveAlignedTime(s);
  EXPECT_GT(offGrid, 0);
  // The recognised tones marked, one of them through the new end; the whole
  // spectrum marked, the play cursor near its end.
  ASSERT_GE(m.m_markedTones.size(), 4u);
  m.m_rangeMarkOn = true;
  m.m_rangeStart = 0;
  m.m_rangeEnd = n - 1;
  m.m_playCursor = n - 3;
  const std::filesystem::path project = root / "ganz.fspec";
  dialogs.answer(project.string());
  ctrlKey(view, Qt::Key_S);
  ASSERT_FALSE(doc->IsModified());
  const std::vector<char> before = bytesOf(project);
  ASSERT_FALSE(before.empty());

  messages.clear();
  onModal<CSpektrumPropDlg>([n](CSpektrumPropDlg* d) {
    d->findChild<QLineEdit*>(ctlName(1006))->setText(QString::number(n / 2));
    click(d, IDOK);
  });
  triggerCommand(40067);
  ASSERT_EQ(doc->getNumSamples(), n / 2);
  ASSERT_EQ(docUndoCache().getUndoText(doc), "Eigenschaften");
  EXPECT_EQ(m.m_rangeEnd, n / 2 - 1);
  EXPECT_LT(m.m_markedTones.size(), 4u);

  ctrlKey(view, Qt::Key_Z);
  ASSERT_EQ(doc->getNumSamples(), n);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  EXPECT_EQ(m.m_rangeEnd, n - 1);
  EXPECT_EQ(m.m_playCursor, n - 3);
  EXPECT_GE(m.m_markedTones.size(), 4u);
  ctrlKey(view, Qt::Key_S);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(bytesOf(project) == before);
}

}  // namespace
