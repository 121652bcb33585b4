/*
 * Drives the wave duplication, wave property and new-tone dialogs through their controls and
 * checks the values that come out. Each test sets a dialog's members before show(), changes
 * controls found by numeric id, and then calls pressOk, whose result tells whether the dialog
 * accepted. The fixture supplies a document with profile and voice names, and a recorder that
 * answers and collects message boxes. A refused OK leaves the dialog open, so some tests correct
 * the field and go on with the same object.
 */
#include "dialogs/tones/WaveEditDlgs.h"
#include "documents/SpektrumDok.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;

using dlgtest::common::Messages;
using dlgtest::common::setText;
using dlgtest::common::textOf;

// Reads two parallel lists: entry i of textColors() belongs to entry i of ids(). CLR_NONE comes
// back for an id without an entry, which is what the duplication test expects for a name shown
// without warning.
COLORREF textColour(const CBaseDialog& d, int id) {
  const auto& ids = d.ctrlColors().ids();
  // The search runs backwards so that the last entry wins if an id occurs twice. Testing i before
  // the decrement keeps the unsigned counter from wrapping: three entries give 2, 1, 0, and an
  // empty list skips the body.
  for (size_t i = ids.size(); i-- > 0;)
    if (ids[i] == id) return d.ctrlColors().textColors()[i];
  return CLR_NONE;
}

// The position in m_profileNames is the profile number the dialogs store: "Ist" is 0, "Soll E" is
// 5. Voice names count from 1 while indices count from 0, so index 6 is "Stimme 7".
struct EditDlgFixture : ::testing::Test {
  CSpektrumDok doc;
  Messages m;
  void SetUp() override {
    doc.m_profileNames = {"Ist", "Soll A", "Soll B", "Soll C", "Soll D", "Soll E"};
    for (int i = 0; i < CSpektrumDok::kVoices; ++i)
      doc.m_voices[static_cast<size_t>(i)].name = "Stimme " + std::to_string(i + 1);
  }
};

// ---- 445 ---------------------------------------------------------------------

TEST_F(EditDlgFixture, DuplicationOffersTheOtherProfilesAndAvoidsTheCurrentOne) {
  // The current profile is left out of the combo, so a row number is not a profile number and the
  // test compares names. A stored source equal to the current profile can't be shown and falls to
  // the first entry: current 2 with stored 2 gives "Ist".
  struct Case {
    int current, stored;
    QString shownName;
    QString source;
  };
  const std::vector<Case> cases = {
      {0, 0, "Ist    (!)", "Soll A"},  // the actual state: warned, default source 1
      {2, 2, "Soll B", "Ist"},
      {2, 4, "Soll B", "Soll D"},
  };
  for (const Case& c : cases) {
    CToneWaveDuplicateDlg d(doc, c.current);
    d.m_conf.m_nSourceProfile = c.stored;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Wave-Verläufe duplizieren");
    EXPECT_EQ(ctl<QLabel>(&d, 1005)->text(), c.shownName);
    EXPECT_EQ(textColour(d, 1005), c.current == 0 ? COLORREF(0x2000C0) : CLR_NONE);
    auto* combo = ctl<QComboBox>(&d, 1010);
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->findText(QString::fromStdString(doc.m_profileNames[static_cast<size_t>(c.current)])), -1);
    EXPECT_EQ(combo->currentText(), c.source);
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(QString::fromStdString(doc.m_profileNames[static_cast<size_t>(d.m_conf.m_nSourceProfile)]), c.source);
  }
}

TEST_F(EditDlgFixture, DuplicationDefaultsAndTheChoiceByName) {
  CToneWaveDuplicateDlg d(doc, 0);
  d.m_conf.m_nSourceProfile = 3;
  d.show();
  auto* combo = ctl<QComboBox>(&d, 1010);
  EXPECT_EQ(combo->currentText(), "Soll C");
  // The reply must be queued before the click, because the question is asked while the click is
  // being handled.
  m.service.answer(IDYES);
  click(&d, 3000);
  EXPECT_EQ(combo->currentText(), "Soll A");  // default 0 is the current profile
  combo->setCurrentIndex(combo->findText("Soll E"));
  EXPECT_TRUE(pressOk(d));
  // Without "Ist" the combo has five rows, 0 to 4, so a stored 5 can only be a profile number.
  EXPECT_EQ(d.m_conf.m_nSourceProfile, 5);
}

// ---- 446 ---------------------------------------------------------------------

TEST_F(EditDlgFixture, PlaceholdersKeepEachTonesValueUntilANumberIsTyped) {
  // Three tones of factors 0.5, 1.0, 1.0: the caller forms the placeholder.
  const std::string factor = CToneWaveEditPropDlg::placeholder(0.5, 1.0);
  EXPECT_EQ(factor, "[0.5 - 1.0]");
  {
    // The string member tells the caller what to use. Text in brackets means that each tone keeps
    // its own value, while an empty string means that the number in the matching double counts.
    CToneWaveEditPropDlg d;
    d.m_strFactor = factor;
    d.m_dCompensation = 0.25;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Eigenschaften Wave-Bearbeitung");
    EXPECT_EQ(textOf(&d, 1000), "[0.5 - 1.0]");
    EXPECT_EQ(textOf(&d, 1001), "0.25");
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_strFactor, factor);  // untouched: kept
    EXPECT_TRUE(d.m_strCompensation.empty());
    EXPECT_DOUBLE_EQ(d.m_dCompensation, 0.25);
  }
  {
    CToneWaveEditPropDlg d;
    d.m_strFactor = factor;
    d.show();
    setText(&d, 1000, "0.8");
    EXPECT_TRUE(pressOk(d));
    EXPECT_TRUE(d.m_strFactor.empty());
    EXPECT_DOUBLE_EQ(d.m_dFactor, 0.8);
  }
}

// Text passes as a placeholder only with both brackets. The cases lack the closing one, lack the
// opening one, or consist of a single "[", and the compensation must also stay within 0 to 1.
TEST_F(EditDlgFixture, EditPropRefusesTextThatIsNeitherBracketedNorANumber) {
  struct Case {
    int id;
    const char* text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {1000, "[0.5 - 1.0", "Geben Sie bitte eine Zahl ein."},
      {1000, "[", "Geben Sie bitte eine Zahl ein."},
      {1001, "1.5", "Geben Sie bitte eine Zahl zwischen 0 und 1 ein."},
      {1001, "x]", "Geben Sie bitte eine Zahl zwischen 0 und 1 ein."},
  };
  for (const Case& c : cases) {
    CToneWaveEditPropDlg d;
    d.m_strFactor = "[0.5 - 1.0]";
    d.m_strCompensation = "[0.0 - 1.0]";
    d.show();
    // The recorder outlives the dialog of each pass, so it is emptied to leave just this case's
    // message.
    m.service.clear();
    setText(&d, c.id, c.text);
    EXPECT_FALSE(pressOk(d)) << c.text;
    EXPECT_EQ(m.texts(), std::vector<std::string>{c.message}) << c.text;
    EXPECT_EQ(d.focusWidget(), ctl(&d, c.id));
    EXPECT_EQ(d.m_strFactor, "[0.5 - 1.0]");  // nothing taken over
  }
  // Negative factors suppress even better: allowed.
  CToneWaveEditPropDlg d;
  d.show();
  setText(&d, 1000, "-2");
  EXPECT_TRUE(pressOk(d));
  EXPECT_DOUBLE_EQ(d.m_dFactor, -2.0);
}

// ---- 447 ---------------------------------------------------------------------

TEST_F(EditDlgFixture, NewToneListsNamedVoicesAndPreselectsTheRhythm) {
  // Emptying indices 2 and 5 opens gaps in the list: index 6 stands in row 4, and row 2 stands for
  // index 3. Taking a row for a voice index would fail here.
  doc.m_voices[2].name.clear();
  doc.m_voices[5].name.clear();
  CNewTonePropDlg d(doc);
  d.m_nVoice = 6;
  d.m_nRhythmDenom = 8;
  d.m_nDurationMode = 1;
  d.show();
  EXPECT_EQ(d.windowTitle(), "Eigenschaften neuer Ton");
  auto* voices = ctl<QComboBox>(&d, 1000);
  EXPECT_EQ(voices->count(), 12);
  EXPECT_EQ(voices->currentText(), "Stimme 7");
  auto* rhythm = ctl<QComboBox>(&d, 1005);
  EXPECT_EQ(rhythm->count(), 6);
  EXPECT_EQ(rhythm->itemText(5), "1 / 32");
  // The denominators double from row to row, starting at 1, so 8 is row 3 and 16 is row 4.
  EXPECT_EQ(rhythm->currentIndex(), 3);
  EXPECT_FALSE(ctl(&d, 1004)->isEnabled());
  EXPECT_TRUE(rhythm->isEnabled());
  EXPECT_EQ(textColour(d, 10018), COLORREF(0x2000C0));
  EXPECT_EQ(textColour(d, 10017), COLORREF(0xC04020));

  voices->setCurrentIndex(2);  // third listed voice: index 3
  rhythm->setCurrentIndex(4);
  setText(&d, 1004, "nonsense");  // disabled: not checked
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_nVoice, 3);
  EXPECT_EQ(d.m_nRhythmDenom, 16);
  EXPECT_EQ(d.m_nDurationMode, 1);
  // QImage::save does not create directories, so the output path has to exist first.
  QDir().mkpath(QS_TEST_OUT_DIR);
  d.grab().toImage().save(QS_TEST_OUT_DIR "/new-tone-props.png");
}

TEST_F(EditDlgFixture, NewToneValidatesVelocityAndSecondsAndUnlistedVoiceFallsToTheFirst) {
  doc.m_voices[0].name.clear();
  CNewTonePropDlg d(doc);
  // Voice 1 is the first one listed, so the fallback to row 0 makes m_nVoice 1 after OK.
  d.m_nVoice = 0;  // not listed
  d.show();
  EXPECT_EQ(ctl<QComboBox>(&d, 1000)->currentIndex(), 0);
  EXPECT_TRUE(ctl(&d, 1004)->isEnabled());
  EXPECT_FALSE(ctl(&d, 1005)->isEnabled());
  setText(&d, 1001, "0");
  EXPECT_FALSE(pressOk(d));
  setText(&d, 1001, "127");
  setText(&d, 1004, "0");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts(), (std::vector<std::string>{"Geben Sie bitte eine ganze Zahl zwischen 1 und 127 ein.",
                                                 "Geben Sie bitte eine Zahl zwischen 0.001 und 1000 ein."}));
  // Button 1003 chooses the rhythm and 1002 goes back to seconds. The seconds field must be active
  // again before OK, or its value would not be checked.
  click(&d, 1003);
  EXPECT_TRUE(ctl(&d, 1005)->isEnabled());
  click(&d, 1002);
  setText(&d, 1004, "1.25");
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_nVoice, 1);
  EXPECT_EQ(d.m_nVelocity, 127);
  EXPECT_EQ(d.m_nDurationMode, 0);
  EXPECT_DOUBLE_EQ(d.m_dSeconds, 1.25);
}

}  // namespace
