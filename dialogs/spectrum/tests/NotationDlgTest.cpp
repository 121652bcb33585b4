/*
 * Drives the note view dialog through its own widgets and checks what ends up in its records
 * m_notation, m_chordView and m_staffConf. A test fills the records first, calls show(), works the
 * controls by their numeric ids and then presses OK, whose result tells whether the input was
 * accepted. Messages catches the message boxes and hands out the answers queued for them, so no
 * test waits for a user. A refused OK must leave the notation record as it was, and values of
 * controls that are disabled must still survive an accepted one.
 */
#include "dialogs/spectrum/NotationDlg.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;

// Selecting everything first makes the typed keys replace the old text instead of being added to
// it. The keys pass through the field's normal input handling, which a direct setText would skip.
void type(QWidget* d, int id, const QString& t) {
  auto* e = ctl<QLineEdit>(d, id);
  e->selectAll();
  QTest::keyClicks(e, t);
}
bool checked(QWidget* d, int id) { return ctl<QAbstractButton>(d, id)->isChecked(); }
std::vector<bool> alterationBoxes(QWidget* d) {
  std::vector<bool> v;
  // The order of the ids matters: box 1100 + i belongs to alterations.flags[i], so the vector can
  // be compared with a set position by position.
  for (int id = 1100; id <= 1104; ++id) v.push_back(checked(d, id));
  return v;
}

using dlgtest::common::Messages;

// Compared as a whole with the text of the message box, so the blank line and the space before the
// question mark count too.
const std::string kModeQuestion =
    "Sie haben die Tonart zwischen Dur und Moll geändert.\n\nSoll die Alteration entsprechend angepasst werden "
    "(empfohlen) ?";

}  // namespace

TEST(NoteViewDlg, ShowsTheRecordsAndOkWithoutChangeKeepsThem) {
  Messages m;
  CNoteViewDlg d;
  d.m_notation.key = CMusicKey(-2, 1);
  d.m_notation.timeSignature.denominator = 8;
  d.m_notation.colourIntensity = 40;
  d.m_staffConf.rows[2].clef = CMusicClef(CMusicClef::tenor, -1);
  d.m_chordView.chordNaming = 1;
  // The copies are taken before show(), so any value that changes on its way into a control and
  // back shows up in the comparison after OK.
  const CNotationConfig n = d.m_notation;
  const CNoteViewConf c = d.m_chordView;
  const CStaffViewConf s = d.m_staffConf;
  d.show();
  EXPECT_EQ(d.property("helpId").toInt(), 405);
  EXPECT_EQ(d.windowTitle(), "Notendarstellung");
  auto* key = ctl<QComboBox>(&d, 1000);
  ASSERT_EQ(key->count(), 13);
  // Thirteen entries with key 6 on top fit a list that runs from six sharps down to six flats.
  // Negative numbers stand for flats, so -2 is the key with two of them.
  EXPECT_EQ(key->itemText(0).toStdString(), CMusicKey::getKeyName(6));
  EXPECT_EQ(key->currentText().toStdString(), CMusicKey::getKeyName(-2));
  EXPECT_TRUE(checked(&d, 1002));
  auto* den = ctl<QComboBox>(&d, 1004);
  QStringList dens;
  for (int i = 0; i < den->count(); ++i) dens << den->itemText(i);
  EXPECT_EQ(dens, QStringList({"1", "2", "4", "8", "16", "32"}));
  EXPECT_EQ(den->currentText(), "8");
  EXPECT_EQ(ctl<QComboBox>(&d, 1232)->currentText().toStdString(), CMusicClef::getTypeName(CMusicClef::tenor));
  EXPECT_EQ(ctl<QComboBox>(&d, 1242)->currentText().toStdString(), CMusicClef::getOctName(-1));
  EXPECT_EQ(ctl<QLabel>(&d, 1305)->text(), "40 %");
  // Nothing above sets this percentage or the number of rows behind button 1201, so both
  // expectations rest on the defaults of the records.
  EXPECT_EQ(ctl<QLabel>(&d, 1282)->text(), "20 %");
  EXPECT_TRUE(checked(&d, 1411));
  EXPECT_TRUE(checked(&d, 1201));
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_notation, n);
  EXPECT_EQ(d.m_chordView, c);
  EXPECT_EQ(d.m_staffConf, s);
  EXPECT_TRUE(m.texts().empty());
}

TEST(NoteViewDlg, SwitchingMajorAndMinorAsksWhetherToAdaptTheAlterations) {
  CAlterationSet def, raised;
  raised.setAllRaised();
  // The pattern of a fresh CAlterationSet in box order: flags 0, 2 and 3 are set, 1 and 4 are not.
  const std::vector<bool> defaults{true, false, true, true, false}, all(5, true);
  {  // confirmed: every box raised
    Messages m;
    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    m.service.answer(IDOK);
    CNoteViewDlg d;
    d.show();
    click(&d, 1002);
    EXPECT_EQ(m.texts(), std::vector<std::string>{kModeQuestion});
    EXPECT_EQ(m.service.shown()[0].style, unsigned(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(alterationBoxes(&d), all);
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_notation.key.minor, 1);
    EXPECT_EQ(d.m_notation.alterations, raised);
  }
  {  // cancelled: minor, but the boxes stay
    Messages m;
    m.service.answer(IDCANCEL);
    CNoteViewDlg d;
    d.show();
    click(&d, 1002);
    EXPECT_EQ(m.texts().size(), 1u);
    EXPECT_TRUE(checked(&d, 1002));
    EXPECT_EQ(alterationBoxes(&d), defaults);
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_notation.key.minor, 1);
    // The key has become minor while the alterations are still the major ones: refusing the
    // adaptation does not undo the change of mode.
    EXPECT_EQ(d.m_notation.alterations, def);
  }
  {  // the selected "Dur" asks as well and restores the major spelling
    Messages m;
    m.service.answer(IDOK);
    CNoteViewDlg d;
    // Starting from the raised set makes the effect visible. With the default set the boxes would
    // look the same whether or not the click did anything.
    d.m_notation.alterations = raised;
    d.show();
    // This radio button is already on, so its state does not change. The question therefore has to
    // hang on the click itself and not on a change of state.
    click(&d, 1001);
    EXPECT_EQ(m.texts(), std::vector<std::string>{kModeQuestion});
    EXPECT_EQ(alterationBoxes(&d), defaults);
  }
}

TEST(NoteViewDlg, StandardButtonsAndSingleBoxesSetTheAlterations) {
  Messages m;
  CNoteViewDlg d;
  d.show();
  // Button 1111 sets all five boxes and 1110 brings back the pattern 1 0 1 1 0. The click on 1104
  // then turns on the last box, which gives 1 0 1 1 1. None of these ways may raise the question
  // about the mode.
  click(&d, 1111);
  EXPECT_EQ(alterationBoxes(&d), std::vector<bool>(5, true));
  click(&d, 1110);
  click(&d, 1104);
  EXPECT_EQ(alterationBoxes(&d), (std::vector<bool>{true, false, true, true, true}));
  EXPECT_TRUE(m.texts().empty());
  EXPECT_TRUE(pressOk(d));
  const int expected[5] = {1, 0, 1, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.m_notation.alterations.flags[i], expected[i]) << i;
}

TEST(NoteViewDlg, FewerStaffRowsDisableTheRestButKeepTheirValues) {
  CNoteViewDlg d;
  d.m_staffConf.rowCount = 4;
  // The fourth row gets values unlike the defaults of a new record, so that a reset of this row
  // would be noticed at the end.
  d.m_staffConf.rows[3].transposition = -12;
  d.m_staffConf.rows[3].clef = CMusicClef(CMusicClef::bass, 1);
  d.m_staffConf.rows[3].barLinesThrough = 1;
  d.show();
  click(&d, 1201);
  EXPECT_TRUE(checked(&d, 1201));
  EXPECT_FALSE(checked(&d, 1203));
  // Five groups of controls, with the row number added to the base id. With two rows, 1250 and
  // 1251 stay enabled while 1252 and 1253 do not.
  for (int base : {1220, 1230, 1240, 1250, 1260})
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ctl(&d, base + i)->isEnabled(), i < 2) << base + i;
  // Three rows now: the controls of row index 2 come back, those of index 3 stay disabled.
  click(&d, 1202);
  EXPECT_TRUE(ctl(&d, 1252)->isEnabled());
  EXPECT_FALSE(ctl(&d, 1253)->isEnabled());
  click(&d, 1201);
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_staffConf.rowCount, 2);
  // Row index 3 lies beyond the two rows now in use, yet OK has to write its values back
  // unchanged, so that a later return to four rows finds them.
  EXPECT_EQ(d.m_staffConf.rows[3].transposition, -12);
  EXPECT_EQ(d.m_staffConf.rows[3].clef, CMusicClef(CMusicClef::bass, 1));
  EXPECT_EQ(d.m_staffConf.rows[3].barLinesThrough, 1);
}

TEST(NoteViewDlg, RefusesValuesOutOfRangeAndAnOddLineDistance) {
  struct Case {
    int id;
    QString value;
    std::string message;  // empty: accepted
  };
  const std::string even = "Der Wert 'Abstand Notenlinien' muss eine gerade Zahl sein.";
  // The rows sit close to the limits. 52 is even, so it fails on the range and not on the parity,
  // while 7 lies in the range and fails on the parity alone. Field 1303 takes 0, which 1302
  // refuses. Text that is no number, such as "x", gets the same message as a number out of range.
  const Case cases[] = {
      {1301, "7", even},
      {1301, "8", ""},
      {1301, "52", "Geben Sie bitte eine ganze Zahl zwischen 2 und 50 ein."},
      {1302, "0", "Geben Sie bitte eine ganze Zahl zwischen 1 und 50 ein."},
      {1303, "0", ""},
      {1303, "51", "Geben Sie bitte eine ganze Zahl zwischen 0 und 50 ein."},
      {1003, "33", "Geben Sie bitte eine ganze Zahl zwischen 1 und 32 ein."},
      {1003, "x", "Geben Sie bitte eine ganze Zahl zwischen 1 und 32 ein."},
      {1400, "101", "Geben Sie bitte eine ganze Zahl zwischen 1 und 100 ein."},
      {1291, "4", "Geben Sie bitte eine ganze Zahl zwischen 5 und 100 ein."},
      // a row hidden after typing is checked all the same, as OK stores it
      {1253, "129", "Geben Sie bitte eine ganze Zahl zwischen -128 und 128 ein."},
      {1253, "-128", ""},
  };
  for (const Case& c : cases) {
    Messages m;
    CNoteViewDlg d;
    const CNotationConfig before = d.m_notation;
    const bool hiddenRow = c.id == 1253;
    // Field 1253 belongs to the fourth row, so four rows are needed before anything can be typed
    // into it. The click on 1201 afterwards goes back to two rows with the typed value still in
    // the field.
    if (hiddenRow) d.m_staffConf.rowCount = 4;
    d.show();
    type(&d, c.id, c.value);
    if (hiddenRow) click(&d, 1201);
    const bool ok = pressOk(d);
    EXPECT_EQ(ok, c.message.empty()) << c.id << " " << c.value.toStdString();
    if (c.message.empty()) {
      EXPECT_TRUE(m.texts().empty());
      continue;
    }
    EXPECT_EQ(m.texts(), std::vector<std::string>{c.message}) << c.id;
    EXPECT_TRUE(d.isVisible());
    // A disabled field cannot take the focus, so the rule that the focus goes to the faulty field
    // is checked for the other fields alone.
    if (!hiddenRow) {
      EXPECT_EQ(d.focusWidget(), ctl(&d, c.id)) << c.id;
    }
    // OK checks before it stores: one bad field must keep the whole notation record as it was.
    EXPECT_EQ(d.m_notation, before) << c.id;
  }
  {  // the even distance goes into the record
    CNoteViewDlg d;
    d.show();
    type(&d, 1301, "8");
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_notation.lineDistance, 8);
  }
  {  // an odd value shows the stop icon
    Messages m;
    CNoteViewDlg d;
    d.show();
    type(&d, 1301, "7");
    EXPECT_FALSE(pressOk(d));
    ASSERT_EQ(m.service.shown().size(), 1u);
    // The style also carries the bits for the buttons, so the mask cuts out the icon before the
    // comparison.
    EXPECT_EQ(m.service.shown()[0].style & MB_ICONMASK, unsigned(MB_ICONERROR));
  }
}

TEST(NoteViewDlg, OkStoresEveryEditedControl) {
  Messages m;
  CNoteViewDlg d;
  std::vector<COLORREF> offered;
  // Stands in for the colour picker. It notes the colour it was offered before overwriting it, and
  // returning true means the choice was confirmed.
  d.m_chooseColour = [&offered](QWidget*, COLORREF& c) {
    offered.push_back(c);
    c = RGB(10, 200, 30);
    return true;
  };
  d.show();
  ctl<QComboBox>(&d, 1000)->setFocus();
  // One step down the key list leads from the default, no accidentals, to one flat, which is
  // stored as -1.
  QTest::keyClick(ctl(&d, 1000), Qt::Key_Down);  // F major
  // The entries are 1, 2, 4, 8, 16 and 32, so index 3 is the denominator 8.
  ctl<QComboBox>(&d, 1004)->setCurrentIndex(3);
  type(&d, 1003, "6");
  // The index in the list is the same number as the clef type, so the constant can be used
  // directly.
  ctl<QComboBox>(&d, 1230)->setCurrentIndex(CMusicClef::alto);
  ctl<QComboBox>(&d, 1240)->setCurrentIndex(0);  // alta
  ctl<QComboBox>(&d, 1241)->setCurrentIndex(2);  // bassa
  type(&d, 1250, "-7");
  // One click inverts a box. Row 0 ends at 0 and row 1 at 1, so the two start from different
  // defaults.
  click(&d, 1260);
  click(&d, 1261);
  click(&d, 1300);
  type(&d, 1302, "9");
  type(&d, 1303, "0");
  type(&d, 1400, "55");
  click(&d, 1411);
  click(&d, 1412);
  click(&d, 1421);
  QTest::keyClick(ctl(&d, 1304), Qt::Key_Left);
  EXPECT_EQ(ctl<QLabel>(&d, 1305)->text(), "99 %");
  QTest::keyClick(ctl(&d, 1292), Qt::Key_Right);
  EXPECT_EQ(ctl<QLabel>(&d, 1293)->text(), "76 %");
  click(&d, 1221);
  click(&d, 1297);
  // The colours arrive in the order of the two clicks. A COLORREF holds red in its lowest byte, so
  // 0x443196 is red 0x96, green 0x31 and blue 0x44.
  EXPECT_EQ(offered, (std::vector<COLORREF>{0x443196, 0xFFC88C}));
  type(&d, 1291, "100");
  EXPECT_TRUE(pressOk(d));

  EXPECT_EQ(d.m_notation.key, CMusicKey(-1, 0));
  EXPECT_EQ(d.m_notation.timeSignature.numerator, 6);
  EXPECT_EQ(d.m_notation.timeSignature.denominator, 8);
  EXPECT_EQ(d.m_notation.showStandardVoice, 0);
  EXPECT_EQ(d.m_notation.staffDistance, 9);
  EXPECT_EQ(d.m_notation.barNoteDistance, 0);
  EXPECT_EQ(d.m_notation.colourIntensity, 99);
  EXPECT_EQ(d.m_chordView.chordSymbolSize, 55);
  EXPECT_EQ(d.m_chordView.chordNaming, 1);
  EXPECT_EQ(d.m_chordView.showBassTone, 0);
  EXPECT_EQ(d.m_chordView.chordSpelling, 1);
  const auto& rows = d.m_staffConf.rows;
  EXPECT_EQ(rows[0].clef, CMusicClef(CMusicClef::alto, 1));
  // Only the octave of this row was changed, so the bass clef must still be the default one.
  EXPECT_EQ(rows[1].clef, CMusicClef(CMusicClef::bass, -1));
  EXPECT_EQ(rows[0].transposition, -7);
  EXPECT_EQ(rows[0].barLinesThrough, 0);
  EXPECT_EQ(rows[1].barLinesThrough, 1);
  EXPECT_EQ(rows[1].colour, int(RGB(10, 200, 30)));
  EXPECT_EQ(rows[0].colour, 0x784700);
  EXPECT_EQ(d.m_staffConf.arrowShadowColour, int(RGB(10, 200, 30)));
  EXPECT_EQ(d.m_staffConf.arrowIntensity, 76);
  EXPECT_EQ(d.m_staffConf.arrowSpacing, 100);
  EXPECT_TRUE(m.texts().empty());
}

TEST(NoteViewDlg, OptionChecksEnableTheirControls) {
  CNoteViewDlg d;
  d.m_staffConf.showLedgerLines = 0;
  d.show();
  EXPECT_FALSE(ctl(&d, 1281)->isEnabled());
  for (int id : {1291, 1292, 1295, 1297}) EXPECT_TRUE(ctl(&d, id)->isEnabled()) << id;
  click(&d, 1280);
  EXPECT_TRUE(ctl(&d, 1281)->isEnabled());
  click(&d, 1290);
  for (int id : {1291, 1292, 1295, 1297}) EXPECT_FALSE(ctl(&d, id)->isEnabled()) << id;
  // The colour swatch of the arrows is not switched off together with the controls that edit them.
  EXPECT_TRUE(ctl(&d, 1294)->isEnabled());
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_staffConf.showLedgerLines, 1);
  EXPECT_EQ(d.m_staffConf.showAlterationArrows, 0);
}

TEST(NoteViewDlg, CancelledColourChoiceKeepsTheColourAndSwatchesShowTheirs) {
  CNoteViewDlg d;
  // The colour is overwritten although the choice counts as cancelled. The dialog must go by the
  // return value and may not let the changed argument reach its record.
  d.m_chooseColour = [](QWidget*, COLORREF& c) {
    c = RGB(1, 2, 3);
    return false;
  };
  d.m_staffConf.arrowColour = static_cast<int>(RGB(0, 128, 255));
  d.show();
  click(&d, 1220);
  click(&d, 1295);
  EXPECT_EQ(d.m_staffConf.rows[0].colour, 0x784700);
  EXPECT_EQ(d.m_staffConf.arrowColour, int(RGB(0, 128, 255)));
  const QImage shot = d.grab().toImage();
  const QString folder = QStringLiteral(QS_TEST_OUT_DIR) + "/Images";
  QDir().mkpath(folder);
  EXPECT_TRUE(shot.save(folder + "/NoteViewDlg.png"));
  // The control's centre is mapped into the dialog, because the picture covers the whole dialog.
  // This relies on one image pixel for each widget unit.
  const auto at = [&](int id) {
    QWidget* w = ctl(&d, id);
    return shot.pixelColor(w->mapTo(&d, w->rect().center()));
  };
  EXPECT_EQ(at(1294), QColor(0, 128, 255));
  // 0x784700 read as a COLORREF is blue 0x78, green 0x47 and red 0, while QColor takes red first.
  EXPECT_EQ(at(1210), QColor(0, 0x47, 0x78));
  EXPECT_EQ(at(1296), QColor(0x8C, 0xC8, 0xFF));
  // the explanations are drawn in their own colour
  const auto& ids = d.ctrlColors().ids();
  for (int id = 10000; id <= 10007; ++id) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

TEST(NoteViewDlg, ADenominatorBeyondTheListShowsItsLargestEntry) {
  CNoteViewDlg d;
  // 64 has no entry in the list. OK stores what the list shows, so the record changes from 64 to
  // 32 even though nobody touched the control.
  d.m_notation.timeSignature.denominator = 64;
  d.show();
  EXPECT_EQ(ctl<QComboBox>(&d, 1004)->currentText(), "32");
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_notation.timeSignature.denominator, 32);
}
