/*
 * Checks the diagram settings dialog from its configuration record to its widgets and back. The
 * record and the stereo flag are filled before show(), radio clicks then change which fields are
 * enabled, and OK writes the choices back to the same record. Entries outside their range must
 * keep the dialog open with a fitting message, and Cancel must end it as rejected.
 */
#include "dialogs/spectrum/DiagrammKonfigDlg.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dlgtest;
using namespace dlgtest::common;

// Gives the effective state: in Qt a widget also counts as disabled when a parent of it is.
bool enabled(QWidget* d, int id) { return ctl(d, id)->isEnabled(); }

TEST(DiagrammKonfigDlg, ShowsTheSettingsAndEnablesByTheRadioChoices) {
  CDiagrammKonfigDlg d;
  d.m_config.m_nXZoomMode = 0;
  // The 7 goes into a field that zoom mode 0 disables, so the test shows that a disabled field
  // still displays its value.
  d.m_config.m_nSamplesPerPixel = 7;
  d.m_config.m_dAmplPixels = 1234.5;
  d.m_config.m_nBackground = 1;
  d.m_config.m_nCarpetDisplay = 2;
  // Needed for the click on 1044 further down, which is only available in stereo.
  d.m_bStereo = true;
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  QDir().mkpath(QS_TEST_OUT_DIR);
  d.grab().save(QString(QS_TEST_OUT_DIR "/DiagrammKonfigDlg.png"));
  EXPECT_EQ(d.windowTitle(), "Konfiguration Diagramme");
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1000)->isChecked());
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1036)->isChecked());
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1042)->isChecked());
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1051)->isChecked());
  EXPECT_EQ(ctl<QLineEdit>(&d, 1002)->text(), "7");
  EXPECT_EQ(ctl<QLineEdit>(&d, 1020)->text(), "1234.5");
  // Not set above, so this is the record's default.
  EXPECT_EQ(ctl<QLineEdit>(&d, 1010)->text(), "20");
  EXPECT_FALSE(enabled(&d, 1002));
  EXPECT_TRUE(enabled(&d, 1032));
  // The whole group is disabled while 1042 remains checked, so the stored choice is not lost. The
  // chosen button is 1040 plus the stored number: 2 gives 1042.
  for (int id : {1040, 1041, 1042, 1043, 1044}) EXPECT_FALSE(enabled(&d, id)) << id;
  EXPECT_TRUE(enabled(&d, 1050));

  // Each click chooses another option than the one loaded; the enabled states below must be the
  // reverse of those above.
  click(&d, 1001);
  click(&d, 1035);
  click(&d, 1031);
  EXPECT_TRUE(enabled(&d, 1002));
  for (int id : {1040, 1041, 1042, 1043, 1044}) EXPECT_TRUE(enabled(&d, id)) << id;
  EXPECT_FALSE(enabled(&d, 1050));
  EXPECT_FALSE(enabled(&d, 1051));
  click(&d, 1044);
  ASSERT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_config.m_nXZoomMode, 1);
  EXPECT_EQ(d.m_config.m_nBackground, 0);
  EXPECT_EQ(d.m_config.m_nCarpetDisplay, 4);
  // An entry nobody edited comes back unchanged from its text. 1234.5 is exact in binary, so it
  // can be compared without tolerance.
  EXPECT_EQ(d.m_config.m_dAmplPixels, 1234.5);
}

TEST(DiagrammKonfigDlg, MonoDisablesTheStereoColouring) {
  CDiagrammKonfigDlg d;
  d.m_bStereo = false;
  d.show();
  // Its neighbour stays available, so the lock concerns only this one choice and not the group.
  EXPECT_TRUE(enabled(&d, 1043));
  EXPECT_FALSE(enabled(&d, 1044));
}

TEST(DiagrammKonfigDlg, RefusesEntriesOutsideTheirRangesAndKeepsTheDialogOpen) {
  Messages m;
  struct Case {
    int id;
    const char* text;
    const char* message;
  };
  // Most values lie just beyond a limit, such as 9.99 below 10. A fraction or a word gets the
  // message about the kind of number, not the one about the range.
  const Case cases[] = {
      // Disabled with "wie Hauptfenster", still checked.
      {1002, "101", "Geben Sie bitte eine ganze Zahl zwischen 1 und 100 ein."},
      {1002, "1.5", "Geben Sie bitte eine ganze Zahl ein."},
      {1010, "-0.1", "Geben Sie bitte eine Zahl zwischen 0 und 10000 ein."},
      {1020, "9.99", "Geben Sie bitte eine Zahl zwischen 10 und 1000000 ein."},
      {1032, "1", "Geben Sie bitte eine ganze Zahl zwischen 2 und 100 ein."},
      {1060, "10000.5", "Geben Sie bitte eine Zahl zwischen 0 und 10000 ein."},
      {1060, "hell", "Geben Sie bitte eine Zahl ein."},
  };
  for (const Case& c : cases) {
    // A new dialog per case, so an earlier bad entry cannot be the one that is refused.
    CDiagrammKonfigDlg d;
    d.m_config.m_nXZoomMode = 0;
    d.show();
    setText(&d, c.id, c.text);
    EXPECT_FALSE(pressOk(d)) << c.id << " " << c.text;
    EXPECT_TRUE(d.isVisible());
    // Stops the test here, because back() on an empty list would be undefined.
    ASSERT_FALSE(m.texts().empty());
    EXPECT_EQ(m.texts().back(), c.message) << c.id << " " << c.text;
  }
  CDiagrammKonfigDlg d;
  d.show();
  // Both limits belong to their ranges: 0 is the lowest and 10000 the highest accepted value.
  setText(&d, 1060, "0");
  setText(&d, 1010, "10000");
  ASSERT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_config.m_dPitchIntensity, 0.0);
  EXPECT_EQ(d.m_config.m_dOvertoneIntensity, 10000.0);
}

TEST(DiagrammKonfigDlg, CancelReportsRejectedAfterRadioClicks) {
  CDiagrammKonfigDlg d;
  d.show();
  // The radio click must not count as a confirmation or leave a result behind that Cancel fails to
  // replace.
  click(&d, 1036);
  click(&d, IDCANCEL);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

}  // namespace
