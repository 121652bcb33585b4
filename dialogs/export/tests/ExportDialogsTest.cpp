/*
 * Drives the three export dialogs the way a user would: each test sets the inputs, shows the
 * dialog so that its first-show adjustments run, operates controls found by number, and checks
 * what follows from that. A scripted message service takes the place of real message boxes,
 * recording texts and supplying answers, so nothing waits for a person. One test opens the
 * conversion's console and waits for its output.
 */
#include "dialogs/export/ExportDialogs.h"
#include "framework/ui/tests/DialogTestSupport.h"

#include "app/QntToMusicConsole.h"
#include "framework/PythonRunner.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;



// Compares whole texts and looks through everything recorded since the last clear, so an old
// message can satisfy a later check unless the list is cleared in between.
bool shown(const ScriptedMessageService& m, const std::string& text) {
  for (const auto& s : m.shown())
    if (s.text == text) return true;
  return false;
}

class ExportDialogs : public ::testing::Test {
 protected:
  ExportDialogs() : scope(messages) {}
  // Declared before scope, which is built from it and must be destroyed first.
  ScriptedMessageService messages;
  ScopedMessageService scope;
};

TEST_F(ExportDialogs, MidiWithoutBarLinesOffersOnlyRealTime) {
  CMidiExportDlg d;
  d.m_bHasBarLines = false;
  d.m_nDeterminedTempo = 120;
  // Showing triggers the adjustment: without bar lines the bar-based export is disabled and 1020
  // is chosen.
  d.show();
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1020)->isChecked());
  EXPECT_FALSE(ctl<QRadioButton>(&d, 1021)->isEnabled());
  EXPECT_TRUE(ctl<QLineEdit>(&d, 1100)->isEnabled());
  EXPECT_FALSE(ctl<QLineEdit>(&d, 1202)->isEnabled());
  EXPECT_EQ(ctl<QComboBox>(&d, 1002)->count(), 15);
  EXPECT_EQ(ctl<QComboBox>(&d, 1002)->currentText(), "96");
  EXPECT_EQ(ctl<QLineEdit>(&d, 1202)->text(), "120");

  // Ranges: tempo 10..720, stretching 0.01..100.
  for (const char* bad : {"5", "800", "x"}) {
    ctl<QLineEdit>(&d, 1100)->setText(bad);
    // Each round needs an empty list, since the three bad inputs give the same text.
    messages.clear();
    d.accept();
    EXPECT_TRUE(shown(messages, "Geben Sie bitte eine ganze Zahl zwischen 10 und 720 ein.")) << bad;
  }
  ctl<QLineEdit>(&d, 1100)->setText("90");
  ctl<QLineEdit>(&d, 1101)->setText("0");
  messages.clear();
  d.accept();
  EXPECT_TRUE(shown(messages, "Geben Sie bitte eine Zahl zwischen 0.01 und 100 ein."));
  EXPECT_NE(d.result(), QDialog::Accepted);
  ctl<QLineEdit>(&d, 1101)->setText("2.5");
  click(ctl<QRadioButton>(&d, 1000));
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.m_conf.m_nTempo, 90);
  EXPECT_EQ(d.m_conf.m_dStretch, 2.5);
  EXPECT_EQ(d.m_conf.m_nFileFormat, 0);
  EXPECT_EQ(d.m_conf.m_nBarInfo, 0);
}

// The determined tempo is stored as 0, so that the next export starts from
// the tempo determined then; another tempo is stored as typed.
TEST_F(ExportDialogs, MidiDeterminedTempoIsStoredAsZero) {
  // With 97 determined, typing 97 must store 0 and typing 100 must store 100.
  for (const auto& [typed, stored] : {std::pair{"97", 0}, std::pair{"100", 100}}) {
    CMidiExportDlg d;
    d.m_bHasBarLines = true;
    d.m_nDeterminedTempo = 97;
    d.m_conf.m_nTempoMode = 0;
    d.show();
    EXPECT_TRUE(ctl<QRadioButton>(&d, 1021)->isChecked());
    EXPECT_TRUE(ctl<QLineEdit>(&d, 1202)->isEnabled());
    EXPECT_FALSE(ctl<QLineEdit>(&d, 1204)->isEnabled());
    EXPECT_EQ(ctl<QLineEdit>(&d, 1202)->text(), "97");
    // Moves the field away from 97 so that the effect of the button is visible.
    ctl<QLineEdit>(&d, 1202)->setText("150");
    click(ctl<QPushButton>(&d, 1203));
    EXPECT_EQ(ctl<QLineEdit>(&d, 1202)->text(), "97");
    ctl<QLineEdit>(&d, 1202)->setText(typed);
    d.accept();
    EXPECT_EQ(d.m_conf.m_nUniformTempo, stored);
  }
  // The dynamic tempo switches the edits over.
  CMidiExportDlg d;
  d.m_bHasBarLines = true;
  d.show();
  click(ctl<QRadioButton>(&d, 1201));
  EXPECT_FALSE(ctl<QLineEdit>(&d, 1202)->isEnabled());
  EXPECT_TRUE(ctl<QLineEdit>(&d, 1204)->isEnabled());
  click(ctl<QRadioButton>(&d, 1020));
  EXPECT_FALSE(ctl<QRadioButton>(&d, 1201)->isEnabled());
  EXPECT_TRUE(ctl<QLineEdit>(&d, 1100)->isEnabled());
}

TEST_F(ExportDialogs, MidiDefaultsAfterTheQuestion) {
  CMidiExportDlg d;
  d.m_bHasBarLines = false;
  d.m_nDeterminedTempo = 111;
  d.m_conf.m_nTempo = 300;
  // A stored record may carry another list of resolutions.
  d.m_conf.m_vResolutions = {24, 48};
  // Index 1 of this list is 48; after the defaults the same box must show the default list, with
  // 96 selected.
  d.m_conf.m_nResolutionIndex = 1;
  d.show();
  QComboBox* resolution = ctl<QComboBox>(&d, 1002);
  EXPECT_EQ(resolution->count(), 2);
  // The answer is set before the click because the question is asked during it. No must leave the
  // edited record and its list alone.
  messages.answer(IDNO);
  d.findChild<QPushButton*>(ctlName(3000))->click();
  EXPECT_EQ(ctl<QLineEdit>(&d, 1100)->text(), "300");
  EXPECT_EQ(resolution->currentText(), "48");
  messages.answer(IDYES);
  d.findChild<QPushButton*>(ctlName(3000))->click();
  EXPECT_EQ(ctl<QLineEdit>(&d, 1100)->text(), "120");
  // The fresh record goes through the opening adjustment again, so this field shows the determined
  // 111, not the fixed 120 of the other tempo.
  EXPECT_EQ(ctl<QLineEdit>(&d, 1202)->text(), "111");
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1020)->isChecked());
  const CMidiExportDlgConf defaults;
  ASSERT_EQ(resolution->count(), static_cast<int>(defaults.m_vResolutions.size()));
  for (int i = 0; i < resolution->count(); ++i)
    EXPECT_EQ(resolution->itemText(i).toInt(), defaults.m_vResolutions[static_cast<size_t>(i)]);
  EXPECT_EQ(resolution->currentText(), "96");
  d.accept();
  EXPECT_EQ(d.m_conf.m_vResolutions.at(static_cast<size_t>(d.m_conf.m_nResolutionIndex)), 96);
}

TEST_F(ExportDialogs, ScoreDialogEnablesAndDetails) {
  CNoteExportDlg d;
  d.m_vVoiceIds = {1, 2, 5};
  d.m_vVoiceNames = {"Melodie", "Begleitung", "Bass"};
  d.m_bHasChords = false;
  d.m_nDeterminedTempo = 88;
  d.show();
  EXPECT_FALSE(ctl<QPushButton>(&d, 1041)->isEnabled());
  EXPECT_FALSE(ctl<QCheckBox>(&d, 1040)->isEnabled());
  EXPECT_FALSE(ctl<QPushButton>(&d, 1002)->isEnabled());
  EXPECT_FALSE(ctl<QLineEdit>(&d, 1022)->isEnabled());
  EXPECT_EQ(ctl<QLineEdit>(&d, 1032)->text(), "88");
  click(ctl<QRadioButton>(&d, 1001));
  EXPECT_TRUE(ctl<QPushButton>(&d, 1002)->isEnabled());
  click(ctl<QRadioButton>(&d, 1021));
  EXPECT_TRUE(ctl<QLineEdit>(&d, 1022)->isEnabled());
  // 0 lies just below the range 1 to 100 and must keep the dialog open.
  ctl<QLineEdit>(&d, 1022)->setText("0");
  d.accept();
  EXPECT_TRUE(shown(messages, "Geben Sie bitte eine ganze Zahl zwischen 1 und 100 ein."));
  ctl<QLineEdit>(&d, 1022)->setText("4");
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.m_conf.m_nFormat, 1);
  EXPECT_EQ(d.m_conf.m_nSystemBreak, 1);
  EXPECT_EQ(d.m_conf.m_nBarsPerSystem, 4);
  EXPECT_EQ(d.m_conf.m_nTempo, 0);  // the determined tempo

  CNoteExportDlg e;
  e.m_bHasChords = true;
  e.show();
  EXPECT_TRUE(ctl<QPushButton>(&e, 1041)->isEnabled());
  // The box starts checked, as the enabled details button shows; the click clears it and takes the
  // details away.
  click(ctl<QCheckBox>(&e, 1040));
  EXPECT_FALSE(ctl<QPushButton>(&e, 1041)->isEnabled());
}

// A stored anchor that no longer exists becomes the accompaniment voice
// when listed, else the first voice; the selection follows the id.
TEST_F(ExportDialogs, ChordSymbolAnchor) {
  const int accompaniment = CChordSymbolExportDlgConf::defaultAnchorVoiceId();
  for (const auto& [ids, expected] :
       {std::pair{std::vector<int32_t>{1, accompaniment, 9}, 1},
        std::pair{std::vector<int32_t>{9, 11}, 0}}) {
    CChordSymbolExportDlg d;
    d.m_vVoiceIds = ids;
    d.m_vVoiceNames = std::vector<std::string>(ids.size(), "x");
    // Plays the anchor that no longer exists, which forces the validation to choose.
    d.m_conf.m_nAnchorVoiceId = 13;
    d.show();
    EXPECT_EQ(ctl<QComboBox>(&d, 1000)->currentIndex(), expected);
    ctl<QLineEdit>(&d, 1010)->setText("31");
    d.accept();
    EXPECT_TRUE(shown(messages, "Geben Sie bitte eine ganze Zahl zwischen 6 und 30 ein."));
    ctl<QLineEdit>(&d, 1010)->setText("12");
    // Picks the last entry, 9 or 11, to show that the stored id is taken from the position.
    ctl<QComboBox>(&d, 1000)->setCurrentIndex(static_cast<int>(ids.size()) - 1);
    d.accept();
    EXPECT_EQ(d.m_conf.m_nAnchorVoiceId, ids.back());
    EXPECT_EQ(d.m_conf.m_nFontSize, 12);
  }
}

// "Konfigurieren" opens the conversion's set-up window running its script;
// a second click brings the same window forward.
TEST_F(ExportDialogs, ConfigureOpensOneConsole) {
  setPythonPathsForTest({"", QS_PYTHON_SCRIPTS_DIR, ""});
  CNoteExportDlg d;
  d.m_conf.m_nFormat = 1;
  d.show();
  click(ctl<QPushButton>(&d, 1002));
  QWidget* console = qntToMusicConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->windowTitle(), "Konfiguration QntToMusic");
  auto* output = console->findChild<QPlainTextEdit*>("output");
  // The output arrives some time after the click, so the test polls while events keep running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return output->toPlainText().contains("Konfiguration QntToMusic"); }));
  click(ctl<QPushButton>(&d, 1002));
  EXPECT_EQ(qntToMusicConsole(), console);
  console->close();
  // Waits until the window is really gone, so that it cannot leak into another test, before the
  // paths are reset.
  ASSERT_TRUE(QTest::qWaitFor([&] { return qntToMusicConsole() == nullptr; }));
  setPythonPathsForTest({});
}

// The notes beside the stretching factors are read in full, on one line.
TEST_F(ExportDialogs, MidiStretchingNotesAreNotClipped) {
  // The two states enable different stretch fields, and both notes must fit in each.
  for (bool barLines : {false, true}) {
    CMidiExportDlg d;
    d.m_bHasBarLines = barLines;
    d.show();
    // The layout has to be settled before measuring; otherwise the labels could still have
    // provisional sizes.
    d.adjustSize();
    QApplication::processEvents();
    for (int id : {10002, 10004}) {
      auto* note = ctl<QLabel>(&d, id);
      ASSERT_NE(note, nullptr) << id;
      // A wrapped or squeezed label would be narrower than its text set on one line.
      EXPECT_GE(note->contentsRect().width(), note->fontMetrics().horizontalAdvance(note->text())) << id;
      EXPECT_GE(note->contentsRect().height(), note->fontMetrics().height()) << id;
    }
  }
}

}  // namespace
