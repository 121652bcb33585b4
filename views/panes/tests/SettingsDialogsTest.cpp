/*
 * Opens the settings dialogs of a spectrum window, from the control pane's buttons or the view's
 * edit calls, and checks what OK and Cancel leave in the model, the document and the sliders. Each
 * dialog is modal, so the call that opens it returns only after it closes. The function that fills
 * in and closes it must therefore be handed to whenModal beforehand, and values read inside it are
 * kept in locals for checking afterwards. Controls are found by the object name that ctlName makes
 * from their id.
 */
#include "dialogs/spectrum/SettingsDlgs.h"
#include "documents/DocServices.h"
#include "framework/ui/tests/TestDriver.h"
#include "platform/MessageService.h"
#include "views/panes/tests/SpektrumWindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <numbers>

namespace {

using SettingsDialogs = SpektrumWindow;

// Clicks the middle of a rectangle given in w's own coordinates, since the control pane describes
// its buttons by rectangles.
void clickAt(QWidget* w, const CRect& r) {
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}
QLineEdit* editOf(QWidget* d, int id) { return d->findChild<QLineEdit*>(ctlName(id)); }
// The id must exist in the dialog, as the result of the search is used without a null check.
void press(QWidget* d, int id) { d->findChild<QAbstractButton*>(ctlName(id))->click(); }

TEST_F(SettingsDialogs, TheControlPanesButtonsOpenTheirDialogs) {
  QString opened;
  whenModal([&](QWidget* w) {
    opened = w->metaObject()->className();
    editOf(w, 1000)->setText("2");
    editOf(w, 1001)->setText("0.25");
    press(w, IDOK);
  });
  clickAt(regelung, regelung->tempoButton());
  EXPECT_EQ(opened, "CTempoDlg");
  EXPECT_DOUBLE_EQ(view->model().m_timeStretch, 2.0);
  EXPECT_DOUBLE_EQ(view->model().m_timeStretchCtrl, 0.25);
  EXPECT_EQ(regelung->m_sliderTempo->value(), 20);

  whenModal([&](QWidget* w) {
    opened = w->metaObject()->className();
    editOf(w, 1001)->setText("geändert");
    press(w, IDCANCEL);
  });
  clickAt(regelung, regelung->profilesButton());
  EXPECT_EQ(opened, "CEditProfilesDlg");
  EXPECT_EQ(doc->m_profileNames[1], "Soll 1");  // Cancel changes nothing

  // The stereo filter button is used only after channel mode 4 has brought up the filter controls.
  clickAt(regelung, regelung->channelModeButton(4));
  ASSERT_TRUE(regelung->stereoFilterShown());
  whenModal([&](QWidget* w) {
    opened = w->metaObject()->className();
    editOf(w, 1000)->setText("-3");
    editOf(w, 1001)->setText("1");
    press(w, IDOK);
  });
  clickAt(regelung, regelung->stereoFilterButton());
  EXPECT_EQ(opened, "CStereoFilterDlg");
  // This unit is entered in hundredths: -3 becomes -0.03 and 1 becomes 0.01.
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterLo, -0.03);
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterHi, 0.01);
}

TEST_F(SettingsDialogs, StereoFilterOkWithoutChangeKeepsTheCaches) {
  view->applyStereoFilter(1, -0.5, 0.5, 0.5);
  // Both buffers are marked valid and the epoch is noted, so that a needless invalidation would
  // show.
  view->model().m_bufferValid = {true, true};
  const unsigned epoch = view->model().m_profileCacheEpoch;
  const int slider0 = regelung->m_sliderStereo[0]->value();
  QString shownLo, shownHi, unit;
  whenModal([&](QWidget* w) {
    shownLo = editOf(w, 1000)->text();
    shownHi = editOf(w, 1001)->text();
    unit = w->findChild<QLabel*>(ctlName(1002))->text();
    w->findChild<QComboBox*>(ctlName(1020))->setCurrentIndex(1);
    press(w, IDOK);
  });
  view->editStereoFilter();
  // 0.5 rad is 28.6479 degrees, shown with three decimals. Reading 28.648 back would give about
  // 0.500002 rad, so an untouched dialog must not write its text into the range.
  EXPECT_EQ(shownLo, "-28.648");
  EXPECT_EQ(shownHi, "28.648");
  EXPECT_EQ(unit, "°");
  // The range keeps its exact radians, not the rounded degrees.
  EXPECT_EQ(view->model().m_stereoFilterLo, -0.5);
  EXPECT_EQ(view->model().m_stereoFilterHi, 0.5);
  EXPECT_EQ(view->model().m_profileCacheEpoch, epoch);
  EXPECT_TRUE(view->model().m_bufferValid[0]);
  // The intensity chosen in the combo box is taken over although the epoch and the buffers stay as
  // they were.
  EXPECT_DOUBLE_EQ(view->model().m_stereoInactiveIntensity, 0.1);

  whenModal([&](QWidget* w) {
    editOf(w, 1000)->setText("-90");
    press(w, IDOK);
  });
  view->editStereoFilter();
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterLo, -std::numbers::pi / 2);
  // Once one limit is edited, the other is read from its text too, so the upper limit is now
  // 28.648 degrees and no longer exactly 0.5 rad.
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterHi, 28.648 * std::numbers::pi / 180.0);
  EXPECT_EQ(view->model().m_profileCacheEpoch, epoch + 1);
  EXPECT_FALSE(view->model().m_bufferValid[0]);
  EXPECT_LT(regelung->m_sliderStereo[0]->value(), slider0);

  // Cancel changes nothing.
  view->model().m_bufferValid = {true, true};
  whenModal([&](QWidget* w) {
    editOf(w, 1000)->setText("-100");
    press(w, IDCANCEL);
  });
  view->editStereoFilter();
  EXPECT_DOUBLE_EQ(view->model().m_stereoFilterLo, -std::numbers::pi / 2);
  EXPECT_EQ(view->model().m_profileCacheEpoch, epoch + 1);
}

TEST_F(SettingsDialogs, TempoShowsTheStretchRoundedToThreeDecimals) {
  view->applyTempo(1.23456, 0.5, 2.0);
  QString shown;
  whenModal([&](QWidget* w) {
    shown = editOf(w, 1000)->text();
    press(w, IDOK);
  });
  view->editTempo();
  EXPECT_EQ(shown, "1.235");
  // Unlike the stereo range, the stretch takes the rounded text even when nothing was typed:
  // 1.23456 becomes 1.235.
  EXPECT_DOUBLE_EQ(view->model().m_timeStretch, 1.235);
}

TEST_F(SettingsDialogs, RenamingAProfileIsOneUndoStep) {
  // A clear modified flag and an empty undo history make the checks below count this rename alone.
  doc->SetModifiedFlag(false);
  docUndoCache().clearDoc(doc.get());
  whenModal([&](QWidget* w) {
    // Ids count up from 1000 with the profile index. Profile 0 is a label and cannot be renamed;
    // 1003 is the field of profile 3.
    EXPECT_EQ(w->findChild<QLabel*>(ctlName(1000))->text(), "[Ist-Zustand]");
    editOf(w, 1003)->setText("Gesang");
    press(w, IDOK);
  });
  view->editProfiles();
  EXPECT_EQ(doc->m_profileNames,
            (std::vector<std::string>{"[Ist-Zustand]", "Soll 1", "Soll 2", "Gesang", "Soll 4", "Soll 5"}));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(docUndoCache().getUndoText(doc.get()), "Bearbeitungsprofile");
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  EXPECT_EQ(doc->m_profileNames[3], "Soll 3");
  // Nothing is left after one undo, which proves that the rename made a single step.
  EXPECT_FALSE(docUndoCache().canUndo(doc.get()));
}

}  // namespace
