// The wave-line group of the tone properties panel as a user reaches it:
// tones recognised from the menu, one with a wave line marked, its diagrams
// drawn, the amplitude drawn by hand and undone from the menu; context help
// over the panel and the images beside its buttons.
#include "views/tests/SpectrumRoadFixture.h"

#include "app/HelpWnd.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneTable.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/TonInfoWaveGroup.h"
#include "views/panes/TonInfoWnd.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/RecognitionCommands.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <set>

namespace {

class WaveGroupRoad : public SpectrumRoad {
 protected:
  void SetUp() override {
    SpectrumRoad::SetUp();
    installHelpPages();
  }
  void trigger(int id) { triggerCommand(id); }

  // A window with recognised tones, the right pane in mode 4 and one tone
  // with a wave line in the edit profile marked.
  void openWithOneWaveTone() {
    view = startRecognised("tones.wav", {60, 64, 67});
    ASSERT_NE(view, nullptr);
    window = onlyWindow();
    frame->showMaximized();
    doc = view->GetDocument();
    ASSERT_FALSE(view->model().m_markedTones.empty());
    if (!window->isPaneShown(2)) trigger(40022);
    view->setRightPaneMode(4);
    QApplication::processEvents();
    ampl = window->getAmplDiagr();
    panel = ampl->tonInfo();
    const int k = view->model().m_editProfile;
    // The longest recognised tone, given a wave line when the recognition
    // left it without one.
    CToneRange best{};
    int longest = -1;
    for (const CToneRange& t : view->model().m_markedTones)
      if (t[2] - t[0] > longest) longest = t[2] - t[0], best = t;
    CToneNote* note = doc->toneTable()->getCell(best[0], best[1]).note;
    if (!note->hasWave[k]) {
      note->hasWave[k] = true;
      for (int s = best[0]; s <= best[2]; ++s) {
        CTableTone& c = doc->toneTable()->getCell(s, doc->toneTable()->getCellAt(best[0], best[1], s));
        c.levelCodes[k][0] = c.levelCodes[k][1] = encodeLevel(0.5);
        c.pitchCodes[k] = encodeRange16(3, 60.0);
      }
    }
    tone = best;
    view->model().clearMarkedTones();
    view->model().setToneMarked(tone[0], tone[1], true);
    view->invalidateView();
    QApplication::processEvents();
    ASSERT_EQ(panel->markedTones().size(), 1u);
    ASSERT_TRUE(panel->isUsable()) << ampl->width();
    ASSERT_TRUE(panel->singleWave());
  }

  CSpektrumRahmen* window = nullptr;
  CSpektrumAnsicht* view = nullptr;
  CSpektrumDok* doc = nullptr;
  CSpektrumAmplDiagr* ampl = nullptr;
  CTonInfoWnd* panel = nullptr;
  CToneRange tone{};
};

int levelAt(CSpektrumDok* doc, const CToneRange& t, int s, int k) {
  const int c = doc->toneTable()->getCellAt(t[0], t[1], s);
  return doc->toneTable()->getCell(s, c).levelCodes[k][0];
}

TEST_F(WaveGroupRoad, AmplitudeDrawnByHandInThePanelAndUndoneFromTheMenu) {
  openWithOneWaveTone();
  if (HasFatalFailure()) return;
  CTonInfoWaveGroup& group = panel->waveGroup();
  // The diagrams need room: the scrolled holder is as high as the panel.
  for (int d = 0; d < 3; ++d) EXPECT_TRUE(group.diagramShown(d)) << d;
  EXPECT_TRUE(group.diagramMessage().isEmpty()) << group.diagramMessage().toStdString();
  QDir().mkpath(QStringLiteral(QS_TEST_OUT_DIR));
  const QImage before = panel->grab().toImage();
  before.save(QStringLiteral(QS_TEST_OUT_DIR "/wave-group-road-diagrams.png"));
  // The amplitude curve is ink in its diagram, not just the background.
  const QRect r = group.diagramRect(1);
  ASSERT_FALSE(r.isEmpty());
  std::set<QRgb> colours;
  for (int x = r.left() + 2; x < r.right() - 2; x += 2)
    for (int y = r.top() + 2; y < r.bottom() - 2; y += 2) colours.insert(before.pixel(x, y));
  EXPECT_GT(colours.size(), 2u);

  // Free-hand amplitude by its pool button, then a stroke across the tone.
  const CButtonPoolButton* freehand = nullptr;
  for (const CButtonPoolButton& b : group.pool().buttons())
    if (b.id == 30) freehand = &b;
  ASSERT_NE(freehand, nullptr);
  ASSERT_TRUE(freehand->visible);
  const QPoint button(freehand->x + 5, freehand->y + 5);
  QTest::mousePress(panel, Qt::LeftButton, {}, button);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, button);
  EXPECT_EQ(panel->m_freehandModes[1], 1);

  const int k = view->model().m_editProfile;
  const int first = std::max(tone[0], group.xToSample(r.left() + 1)) + 1;
  const int last = std::min(tone[2], group.xToSample(r.right() - 1)) - 1;
  ASSERT_LT(first + 3, last);
  const int mid = (first + last) / 2;
  const int oldLevel = levelAt(doc, tone, mid, k);
  const int y = r.top() + 3;  // near the top: a loud level
  const int steps = docUndoCache().getStepCount(doc);
  QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(group.sampleToX(first), y));
  for (int s = first + 1; s <= last; ++s) QTest::mouseMove(panel, QPoint(group.sampleToX(s), y));
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(group.sampleToX(last), y));
  QApplication::processEvents();
  EXPECT_EQ(docUndoCache().getStepCount(doc), steps + 1);
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Wave-Verlauf - Ampl Frei-Hand-Zeichnen");
  // One level along the stroke, other than the recognised one.
  const int drawn = levelAt(doc, tone, mid, k);
  EXPECT_NE(drawn, oldLevel);
  EXPECT_EQ(levelAt(doc, tone, first + 1, k), drawn);
  EXPECT_EQ(levelAt(doc, tone, last - 1, k), drawn);
  panel->grab().save(QStringLiteral(QS_TEST_OUT_DIR "/wave-group-road-drawn.png"));

  trigger(57643);
  EXPECT_EQ(levelAt(doc, tone, mid, k), oldLevel);
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  messages.answer(IDNO);
}

// Shift+F1 over the panel's parts and a pool button, and F1 with the focus
// in one of its fields, show the written pages of the tone window.
TEST_F(WaveGroupRoad, ContextHelpOverThePanelShowsTheToneWindowPages) {
  openWithOneWaveTone();
  if (HasFatalFailure()) return;
  CHelpSystem* help = frame->helpSystem();
  ASSERT_NE(help, nullptr);
  QLineEdit* volume = panel->field(0);
  // F1 in a field of the panel.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  volume->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(volume->hasFocus());
  messages.clear();
  QTest::keyClick(volume, Qt::Key_F1);
  QApplication::processEvents();
  EXPECT_TRUE(showsTopic(help->getHelpWindow(), "ref_toneWindowVoiceMidi", helpPages()));
  EXPECT_TRUE(noHelpShown());

  CTonInfoWaveGroup& group = panel->waveGroup();
  const QPoint upper(panel->width() - 12, panel->midiGroupBottom() - 3);
  const QPoint lower = group.diagramRect(0).center();
  EXPECT_TRUE(showsTopic(shiftF1(panel, upper), "ref_toneWindowVoiceMidi", helpPages()));
  EXPECT_TRUE(showsTopic(shiftF1(panel, lower), "ref_toneWindowWave", helpPages()));
  // Over a child control of the panel: the panel still answers.
  EXPECT_TRUE(showsTopic(shiftF1(volume, QPoint(3, 3)), "ref_toneWindowVoiceMidi", helpPages()));
  // A pool button of the MIDI rows names its command's page.
  const CButtonPoolButton& b = panel->pool().buttons().front();
  const std::string poolTopic = CHelpSystem::topicOf(0x10000 + 40500 + unsigned(b.id), false);
  ASSERT_FALSE(poolTopic.empty());
  EXPECT_TRUE(showsTopic(shiftF1(panel, QPoint(b.x + 4, b.y + 4)), QString::fromStdString(poolTopic), helpPages()));
  EXPECT_TRUE(noHelpShown());

  messages.answer(IDNO);
}

// The panel's buttons stand on its colour, with the toolbar images of their
// commands beside them although no shown toolbar holds those commands.
TEST_F(WaveGroupRoad, ButtonsHaveThePanelColourAndTheirCommandImages) {
  openWithOneWaveTone();
  if (HasFatalFailure()) return;
  for (int id : {CTonInfoWnd::kApplyId, CTonInfoWnd::kNoteDisplayId, 1711, 1712}) {
    auto* b = panel->findChild<QPushButton*>(ctlName(id));
    ASSERT_NE(b, nullptr) << id;
    EXPECT_EQ(b->palette().color(QPalette::Button), QColor(235, 243, 251)) << id;
  }
  panel->renderOffscreen();
  const QImage img = panel->lastPaint();
  // Ink in the white 16 x 15 box 18 pixels left of a button.
  auto hasSymbol = [&](QPushButton* b) {
    int white = 0, ink = 0;
    for (int y = b->y() + 2; y < b->y() + 17; ++y)
      for (int x = b->x() - 18; x < b->x() - 2; ++x) (img.pixel(x, y) == qRgb(255, 255, 255) ? white : ink)++;
    return white > 0 && ink > 0;
  };
  EXPECT_TRUE(hasSymbol(panel->findChild<QPushButton*>(ctlName(CTonInfoWnd::kNoteDisplayId))));
  EXPECT_TRUE(hasSymbol(panel->findChild<QPushButton*>(ctlName(1711))));
  messages.answer(IDNO);
}

}  // namespace
