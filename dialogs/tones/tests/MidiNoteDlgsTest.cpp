/*
 * Drives the voice marking dialog and the three note dialogs as a user would: fill a record, show
 * the dialog, work its controls by id, press OK and compare what the record holds afterwards. The
 * document supplies the names and colours for the voice dialog, while the other dialogs work on
 * values set by the test. A Messages object gathers the texts the dialogs report, so a refused OK
 * is checked by its wording as well as its result. Where a question is asked, its answer has to be
 * set before the click that raises it.
 */
#include "dialogs/tones/MidiNoteDlgs.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "documents/SpektrumDok.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;
using namespace dlgtest::common;

// Reading through QAbstractButton lets the same helper serve check boxes and radio buttons.
bool checked(QWidget* d, int id) { return ctl<QAbstractButton>(d, id)->isChecked(); }

// ---- 441 -------------------------------------------------------------------

struct VoiceMarkFixture : ::testing::Test {
  CSpektrumDok doc;
  void SetUp() override {
    for (int i = 0; i < CSpektrumDok::kVoices; ++i) {
      // Names count from 0 while the dialog's number labels count from 1, so slot 5 reads "6."
      // next to "Stimme 5". A mix-up of the two countings would show.
      doc.m_voices[static_cast<size_t>(i)].name = "Stimme " + std::to_string(i);
      // The red part depends on the slot, so a square painted with another voice's colour is
      // noticed; slot 5 gets (50, 200, 40).
      doc.m_voices[static_cast<size_t>(i)].colour = static_cast<int32_t>(RGB(10 * i, 200, 40));
    }
  }
  // Only slots 2 and 5 can be chosen; the record arrives with other flags set.
  void prepare(CVoiceMarkDlg& d) {
    d.m_vAvailable[2] = d.m_vAvailable[5] = 1;
    // Slot 2 is marked and available, slot 5 is available but unmarked, and slots 0 and 9 are
    // marked without being available. These are the combinations that OK has to tell apart.
    d.m_conf.m_vVoices[0] = d.m_conf.m_vVoices[2] = d.m_conf.m_vVoices[9] = 1;
  }
};

TEST_F(VoiceMarkFixture, AllMarksOnlyAvailableVoicesAndStartClearsTheOthers) {
  CVoiceMarkDlg d(doc);
  prepare(d);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Stimme(n) markieren");
  EXPECT_EQ(d.property("helpId").toInt(), 441);
  for (int i = 0; i < 14; ++i) {
    const bool on = i == 2 || i == 5;
    // In Qt, isVisible is true only when the parents are visible too, so this check needs the
    // show() above.
    EXPECT_EQ(ctl(&d, 1000 + i)->isVisible(), on) << i;
    EXPECT_EQ(ctl(&d, 1200 + i)->isEnabled(), on) << i;
    EXPECT_EQ(ctl(&d, 1300 + i)->isEnabled(), on) << i;
    EXPECT_EQ(ctl<QLabel>(&d, 1200 + i)->text(), QString("%1.").arg(i + 1));
    EXPECT_EQ(ctl<QLabel>(&d, 1300 + i)->text(), QString("Stimme %1").arg(i));
  }
  EXPECT_TRUE(checked(&d, 1002));
  EXPECT_FALSE(checked(&d, 1005));

  click(&d, 1401);  // "Keine"
  EXPECT_FALSE(checked(&d, 1002));
  click(&d, 1400);  // "Alle"
  EXPECT_TRUE(checked(&d, 1002));
  EXPECT_TRUE(checked(&d, 1005));
  click(&d, 1005);
  EXPECT_FALSE(checked(&d, 1005));
  ASSERT_TRUE(pressOk(d));
  // Starting from zeros makes the comparison cover slots 0 and 9 too: they came in as 1 and must
  // leave as 0.
  std::vector<int32_t> expected(14, 0);
  expected[2] = 1;
  EXPECT_EQ(d.m_conf.m_vVoices, expected);

  CVoiceMarkDlg again(doc);
  prepare(again);
  again.show();
  click(&again, 1400);
  ASSERT_TRUE(pressOk(again));
  // The second dialog starts from a fresh record and keeps both marks, so slot 5 joins slot 2 in
  // the expected list.
  expected[5] = 1;
  EXPECT_EQ(again.m_conf.m_vVoices, expected);
}

TEST_F(VoiceMarkFixture, WithoutAvailableVoicesAllMarksNothing) {
  CVoiceMarkDlg d(doc);
  // The availability flags stay as constructed while all 14 marks are set, so the zeros expected
  // after OK can't come from the incoming record.
  d.m_conf.m_vVoices.assign(14, 1);
  d.show();
  for (int i = 0; i < 14; ++i) EXPECT_FALSE(ctl(&d, 1000 + i)->isVisible()) << i;
  click(&d, 1400);
  ASSERT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_vVoices, std::vector<int32_t>(14, 0));
}

TEST_F(VoiceMarkFixture, SquaresShowTheColourOfAvailableVoicesOnly) {
  CVoiceMarkDlg d(doc);
  prepare(d);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  const QImage shot = d.grab().toImage();
  saveShot(d, "VoiceMarkDlg.png");
  // Maps a point from the control's own coordinates into the dialog's, which are also the
  // picture's pixels at a device pixel ratio of 1.
  auto at = [&](int id, QPoint p) { return shot.pixelColor(ctl(&d, id)->mapTo(&d, p)); };
  QWidget* sq = ctl(&d, 1105);
  // The centre is taken from square 1105 and used for 1103 as well, which relies on the squares
  // having the same size.
  const QPoint centre = sq->rect().center();
  EXPECT_EQ(at(1105, centre), QColor(50, 200, 40));
  // One pixel in from the left edge lies on the outline, not in the filling.
  EXPECT_EQ(at(1105, QPoint(1, centre.y())), QColor(Qt::black));
  // An unavailable voice: a grey outline, nothing inside.
  EXPECT_EQ(at(1103, QPoint(1, centre.y())), QColor(128, 128, 128));
  EXPECT_EQ(at(1103, centre), d.palette().color(QPalette::Window));
}

TEST_F(VoiceMarkFixture, PitchRangeIsCheckedAndEnabledByTheFilter) {
  struct Case {
    QString lowest, highest;
    bool accepted;
    std::string message;
  };
  // 60/59 breaks only the order rule, and 60/60 shows that equal bounds pass. 20 and 109 lie just
  // outside the limits, one in each field, while 21/108 shows that both limits belong to the
  // range. Text that is no number, such as "c4", gets the range message too.
  const Case cases[] = {
      {"60", "59", false, "Ungültige Eingabe: Der linke Tonhöhenwert muss <= als der rechte sein."},
      {"60", "60", true, ""},
      {"20", "60", false, "Geben Sie bitte eine ganze Zahl zwischen 21 und 108 ein."},
      {"21", "109", false, "Geben Sie bitte eine ganze Zahl zwischen 21 und 108 ein."},
      {"c4", "60", false, "Geben Sie bitte eine ganze Zahl zwischen 21 und 108 ein."},
      {"21", "108", true, ""},
  };
  for (const Case& c : cases) {
    // A new collector for each case keeps the texts of earlier cases out of the comparison below.
    Messages m;
    CVoiceMarkDlg d(doc);
    prepare(d);
    d.show();
    QApplication::setActiveWindow(&d);
    EXPECT_FALSE(ctl(&d, 1501)->isEnabled());
    click(&d, 1500);
    EXPECT_TRUE(ctl(&d, 1501)->isEnabled());
    EXPECT_TRUE(ctl(&d, 1502)->isEnabled());
    setText(&d, 1501, c.lowest);
    setText(&d, 1502, c.highest);
    EXPECT_EQ(pressOk(d), c.accepted) << c.lowest.toStdString() << ".." << c.highest.toStdString();
    if (c.accepted) {
      EXPECT_TRUE(m.texts().empty());
      EXPECT_EQ(d.m_conf.m_bPitchFilter, 1);
      EXPECT_EQ(d.m_conf.m_nLowestPitch, c.lowest.toInt());
      EXPECT_EQ(d.m_conf.m_nHighestPitch, c.highest.toInt());
    } else {
      ASSERT_EQ(m.texts(), std::vector<std::string>{c.message});
      // A refused OK must leave the dialog open so that the input can be corrected.
      EXPECT_TRUE(d.isVisible());
    }
  }
  {
    // The order check stops with the error icon and the focus on the left value.
    Messages m;
    CVoiceMarkDlg d(doc);
    d.show();
    // Qt gives keyboard focus within the active window, so the focus check below depends on this
    // call.
    QApplication::setActiveWindow(&d);
    click(&d, 1500);
    setText(&d, 1501, "70");
    setText(&d, 1502, "50");
    EXPECT_FALSE(pressOk(d));
    // The mask cuts the icon bits out of the style, leaving the button bits out of the comparison.
    EXPECT_EQ(m.lastStyle() & MB_ICONMASK, unsigned(MB_ICONERROR));
    EXPECT_EQ(QApplication::focusWidget(), ctl(&d, 1501));
    // Switching the filter off again disables the edits.
    click(&d, 1500);
    EXPECT_FALSE(ctl(&d, 1501)->isEnabled());
    EXPECT_FALSE(ctl(&d, 1502)->isEnabled());
  }
}

TEST_F(VoiceMarkFixture, AllWithABadPitchTextChangesNothing) {
  Messages m;
  CVoiceMarkDlg d(doc);
  prepare(d);
  d.show();
  // The pitch filter was not switched on here, yet the bad text in its field still stops "Alle"
  // with one message.
  setText(&d, 1502, "x");
  click(&d, 1400);
  EXPECT_EQ(m.texts().size(), 1u);
  EXPECT_FALSE(checked(&d, 1005));
  setText(&d, 1502, "108");
  click(&d, 1400);
  EXPECT_TRUE(checked(&d, 1005));
}

// ---- 442 -------------------------------------------------------------------

TEST(MidiNoteVolumeDlg, ModeEnablesItsFieldAndValuesAreChecked) {
  Messages m;
  CMidiNoteVolumeDlgConf conf;
  // The mode is left at its default, which selects the factor (button 1000). Both values differ
  // from the defaults, so the fields must have been filled from the record.
  conf.m_dFactor = 2.5;
  conf.m_nOffset = 7;
  CMidiNoteVolumeDlg d(conf);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Midi-Noten Lautstärke");
  EXPECT_EQ(d.property("helpId").toInt(), 442);
  EXPECT_TRUE(checked(&d, 1000));
  EXPECT_EQ(textOf(&d, 1002), "2.5");
  EXPECT_EQ(textOf(&d, 1003), "7");
  EXPECT_TRUE(ctl(&d, 1002)->isEnabled());
  EXPECT_FALSE(ctl(&d, 1003)->isEnabled());

  setText(&d, 1002, "1000.5");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts().back(), "Geben Sie bitte eine Zahl zwischen 0 und 1000 ein.");
  // Text that is no number gets a different message from a number beyond the limit, such as 1000.5
  // above.
  setText(&d, 1002, "laut");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts().back(), "Geben Sie bitte eine Zahl ein.");

  // In offset mode the disabled factor is not what stops OK.
  click(&d, 1001);
  // The mode reaches the record on the click itself, before OK.
  EXPECT_EQ(d.m_conf.m_nMode, 1);
  EXPECT_FALSE(ctl(&d, 1002)->isEnabled());
  EXPECT_TRUE(ctl(&d, 1003)->isEnabled());
  setText(&d, 1003, "-10.5");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts().back(), "Geben Sie bitte eine ganze Zahl ein.");
  setText(&d, 1003, "-10");
  ASSERT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_nMode, 1);
  EXPECT_EQ(d.m_conf.m_nOffset, -10);
  // The factor field still holds "laut", so the 2.5 shows that the unused field was not read into
  // the record.
  EXPECT_EQ(d.m_conf.m_dFactor, 2.5);
}

TEST(MidiNoteVolumeDlg, DefaultsAskFirst) {
  CMidiNoteVolumeDlgConf conf;
  conf.m_nMode = 1;
  conf.m_dFactor = 0.0;
  conf.m_nOffset = 3;
  Messages m;
  CMidiNoteVolumeDlg d(conf);
  d.show();
  EXPECT_TRUE(checked(&d, 1001));
  EXPECT_EQ(textOf(&d, 1002), "0");
  // With the answer no, the offset must stay 3; the same click answered with yes then resets the
  // mode and both values.
  m.service.answer(IDNO);
  click(&d, 3000);
  EXPECT_EQ(textOf(&d, 1003), "3");
  m.service.answer(IDYES);
  click(&d, 3000);
  // One question for each click, including the one that was declined.
  EXPECT_EQ(m.texts().size(), 2u);
  EXPECT_TRUE(checked(&d, 1000));
  EXPECT_EQ(textOf(&d, 1002), "1");
  EXPECT_EQ(textOf(&d, 1003), "0");
  ASSERT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf, CMidiNoteVolumeDlgConf());
}

// ---- 443 -------------------------------------------------------------------

TEST(MidiNotePitchDlg, ShiftIsAnIntegerAndDefaultsToZero) {
  Messages m;
  CMidiNotePitchDlgConf conf;
  conf.m_nShift = 5;
  CMidiNotePitchDlg d(conf);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Midi-Noten Tonhöhe");
  EXPECT_EQ(d.property("helpId").toInt(), 443);
  EXPECT_EQ(textOf(&d, 1000), "5");
  saveShot(d, "MidiNotePitchDlg.png");
  setText(&d, 1000, "+1,5");
  EXPECT_FALSE(pressOk(d));
  EXPECT_EQ(m.texts(), std::vector<std::string>{"Geben Sie bitte eine ganze Zahl ein."});
  // The refused text must not have touched the record, which keeps the 5 it came with.
  EXPECT_EQ(d.m_conf.m_nShift, 5);
  m.service.answer(IDYES);
  click(&d, 3000);
  EXPECT_EQ(textOf(&d, 1000), "0");
  setText(&d, 1000, "-12");
  ASSERT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_nShift, -12);
}

// ---- 444 -------------------------------------------------------------------

TEST(NoteViewToneDlg, ValuesSelectTheirItemsAndItemsGiveValuesBack) {
  struct Case {
    int combo;
    int value;
    int item;  // -1: no item for the value
  };
  // 255 selects the first item in combos 1000 to 1002, whereas 1010 begins with 0. Grid 8 is item
  // 4, after 1, 2 and 4, and the rests have an extra item for 0, which moves 1 to item 2. Values
  // such as grid 64 have no item and leave the combo at -1.
  const Case cases[] = {
      {1000, 255, 0}, {1000, 1, 1},  {1000, 8, 4},   {1000, 32, 6},   {1000, 64, -1}, {1000, 0, -1},
      {1001, 255, 0}, {1001, 0, 1},  {1001, 1, 2},   {1001, 4, 4},    {1001, 32, 7},  {1001, -1, -1},
      {1002, 255, 0}, {1002, 0, 1},  {1002, 1, 2},   {1002, 2, -1},   {1010, 0, 0},   {1010, -1, 1},
      {1010, 1, 2},   {1010, 5, -1},
  };
  for (const Case& c : cases) {
    CNoteViewToneDlg d;
    // Points into the dialog itself, so the value written before show() and the result read after
    // OK are the same member.
    CMixedNoteValue* pair = c.combo == 1000   ? &d.m_grid
                            : c.combo == 1001 ? &d.m_smallestRest
                            : c.combo == 1002 ? &d.m_triplets
                                              : &d.m_alteration;
    *pair = CMixedNoteValue{0, c.value};
    d.show();
    EXPECT_EQ(ctl<QComboBox>(&d, c.combo)->currentIndex(), c.item) << c.combo << " " << c.value;
    ASSERT_TRUE(pressOk(d));
    // A value without an item is left to the notes.
    const CMixedNoteValue back = c.item < 0 ? CMixedNoteValue{1, c.value} : CMixedNoteValue{0, c.value};
    // With no item chosen, the first member turns to 1 and the value stays: {0, 64} in combo 1000
    // comes back as {1, 64}.
    EXPECT_EQ(*pair, back) << c.combo << " " << c.value;
  }
}

TEST(NoteViewToneDlg, MixedFieldsStayMixedUnlessChosen) {
  CNoteViewToneDlg d;
  EXPECT_EQ(d.property("helpId").toInt(), 444);
  // A 1 in the first member marks the field as mixed, so the combo opens without a selection even
  // though 8 has an item of its own.
  d.m_grid = {1, 8};  // notes with grids 8 and 16
  d.m_smallestRest = {1, 16};
  d.m_triplets = {0, 1};
  d.m_alteration = {1, -1};
  d.show();
  EXPECT_EQ(d.windowTitle(), "Notendarstellung");
  auto* grid = ctl<QComboBox>(&d, 1000);
  auto* rest = ctl<QComboBox>(&d, 1001);
  EXPECT_EQ(grid->currentIndex(), -1);
  EXPECT_EQ(rest->currentIndex(), -1);
  EXPECT_EQ(ctl<QComboBox>(&d, 1002)->currentText(), "Erlaubt");
  EXPECT_EQ(ctl<QComboBox>(&d, 1010)->currentIndex(), -1);
  QStringList restItems;
  for (int i = 0; i < rest->count(); ++i) restItems << rest->itemText(i);
  EXPECT_EQ(restItems, QStringList({"[Global]", "[Keine Pause]", "1 / 1", "1 / 2", "1 / 4", "1 / 8", "1 / 16",
                                    "1 / 32"}));
  saveShot(d, "NoteViewToneDlg.png");

  // The user picks "[Keine Pause]" and "#" by keyboard; the grid stays untouched.
  rest->setFocus();
  // The combo starts at index -1, so the first key press reaches "[Global]" and the second "[Keine
  // Pause]".
  QTest::keyClick(rest, Qt::Key_Down);
  QTest::keyClick(rest, Qt::Key_Down);
  EXPECT_EQ(rest->currentText(), "[Keine Pause]");
  ctl<QComboBox>(&d, 1010)->setCurrentIndex(2);
  ASSERT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_grid, (CMixedNoteValue{1, 8}));
  // "[Keine Pause]" stands for 0, and choosing it also clears the mixed mark: {1, 16} becomes {0,
  // 0}.
  EXPECT_EQ(d.m_smallestRest, (CMixedNoteValue{0, 0}));
  EXPECT_EQ(d.m_triplets, (CMixedNoteValue{0, 1}));
  EXPECT_EQ(d.m_alteration, (CMixedNoteValue{0, 1}));
}

TEST(MidiNoteDlgs, GrabbedPictures) {
  // The outer braces matter: with round brackets this line would declare a function instead of a
  // dialog.
  CMidiNoteVolumeDlg d{CMidiNoteVolumeDlgConf()};
  d.show();
  saveShot(d, "MidiNoteVolumeDlg.png");
  // The hint texts are coloured blue.
  auto* hint = ctl<QLabel>(&d, 10000);
  EXPECT_EQ(hint->palette().color(QPalette::WindowText), QColor(32, 64, 192));
}

}  // namespace
