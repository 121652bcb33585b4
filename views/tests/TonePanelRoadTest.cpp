// The tone properties panel as a user reaches it: tones recognised from the
// menu, one marked, the right pane switched to "Toneigenschaften", its
// volume raised in the panel and the change undone.
#include "views/tests/SpectrumRoadFixture.h"

#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "documents/ProjectRoad.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneTable.h"
#include "views/panes/SpektrumAmplDiagr.h"
#include "views/panes/TonInfoWnd.h"
#include "views/spectrum/SpectrumCommands.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/RecognitionCommands.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Checks the tone panel against the note table and the undo cache, which all work on one
// recognised document. The marking is first narrowed from all tones to one, so that the volume
// field can be compared with a single note. Two relative edits follow, +5 through the apply button
// and -3 through Enter, with an undo between them, so both start from the same velocity. After
// each change of the marks, invalidateView comes before the panel is read.
class TonePanelRoad : public SpectrumRoad {
 protected:
  void trigger(int id) { triggerCommand(id); }
};

TEST_F(TonePanelRoad, AMarkedToneIsMadeLouderInThePanelAndUndone) {
  CSpektrumAnsicht* view = startRecognised("tones.wav", {60, 64, 67});
  ASSERT_NE(view, nullptr);
  CSpektrumRahmen* window = onlyWindow();
  CSpektrumDok* doc = view->GetDocument();
  ASSERT_FALSE(view->model().m_markedTones.empty());

  // All recognised tones marked: the right pane shown in its mode 4 counts
  // them.
  if (!window->isPaneShown(2)) trigger(40022);
  view->setRightPaneMode(4);
  QApplication::processEvents();
  CSpektrumAmplDiagr* ampl = window->getAmplDiagr();
  CTonInfoWnd* panel = ampl->tonInfo();
  ASSERT_TRUE(ampl->panelHolder()->isVisible());
  const size_t all = view->model().m_markedTones.size();
  EXPECT_EQ(panel->counterText(), QString::fromUtf8("Markierte Töne: %1").arg(all));
  // QPixmap::save does not create folders, so the output folder has to exist first.
  QDir().mkpath(QStringLiteral(QS_TEST_OUT_DIR));
  window->grab().save(QStringLiteral(QS_TEST_OUT_DIR "/tone-panel-road-all.png"));

  // One tone marked.
  const CToneRange tone = view->model().m_markedTones.front();
  // tone is a copy of the front entry, so it stays usable when the list is emptied.
  view->model().clearMarkedTones();
  view->model().setToneMarked(tone[0], tone[1], true);
  view->invalidateView();
  ASSERT_EQ(panel->markedTones().size(), 1u);
  EXPECT_EQ(panel->counterText(), QString::fromUtf8("Markierte Töne: 1"));
  CToneNote* note = doc->toneTable()->getCell(tone[0], tone[1]).note;
  const int velocity = note->velocity;
  auto* volume = panel->findChild<QLineEdit*>(ctlName(CTonInfoWnd::kVolumeId));
  EXPECT_EQ(volume->text(), QString::number(velocity));

  ASSERT_TRUE(panel->isUsable()) << ampl->width();
  ASSERT_TRUE(volume->isVisible());
  ASSERT_TRUE(volume->isEnabled());
  // Typed keys replace selected text; without this "+5" would be mixed into the number already
  // shown.
  volume->selectAll();
  QTest::keyClicks(volume, "+5");
  QTest::mouseClick(panel->findChild<QPushButton*>(ctlName(CTonInfoWnd::kApplyId)), Qt::LeftButton);
  QApplication::processEvents();
  // The sign makes the entry relative, with 127 as the ceiling: 100 becomes 105, 125 becomes 127.
  EXPECT_EQ(note->velocity, std::min(127, velocity + 5));
  EXPECT_EQ(docUndoCache().getUndoText(doc), "Midi-Noten bearbeiten");
  EXPECT_EQ(volume->text(), QString::number(note->velocity));
  window->grab().save(QStringLiteral(QS_TEST_OUT_DIR "/tone-panel-road-one.png"));

  trigger(57643);
  // Fetched from the table again, so the check does not depend on undo keeping the same note
  // object.
  EXPECT_EQ(doc->toneTable()->getCell(tone[0], tone[1]).note->velocity, velocity);

  // Enter in a field applies it; the keys typed there stay with the field.
  view->model().setToneMarked(tone[0], tone[1], true);
  view->invalidateView();
  volume->setFocus();
  volume->selectAll();
  QTest::keyClicks(volume, "-3");
  EXPECT_EQ(volume->text(), "-3");
  EXPECT_EQ(panel->markedTones().size(), 1u);
  EXPECT_TRUE(ampl->tonInfoHasEditFocus());
  QTest::keyClick(volume, Qt::Key_Return);
  QApplication::processEvents();
  // The base is the velocity that undo restored, not the raised one, and 1 is the floor: 80
  // becomes 77, 2 becomes 1.
  EXPECT_EQ(doc->toneTable()->getCell(tone[0], tone[1]).note->velocity, std::max(1, velocity - 3));
  QWidget* focus = window->window()->focusWidget();
  EXPECT_TRUE(focus == view || view->isAncestorOf(focus));
  EXPECT_TRUE(messages.shown().empty()) << messages.shown()[0].text;
  messages.answer(IDNO);
}

}  // namespace
