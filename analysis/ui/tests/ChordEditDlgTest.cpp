/*
 * Operates a chord dialog through its piano keys, combo boxes and buttons and checks that all of
 * them agree on one chord symbol. A symbol is written as type, root and bass, the last two as
 * pitch classes from 0 for C to 11 for B. A change in the keys or boxes has to reach the symbol
 * and the other views, and a combination that is no chord blanks the boxes and blocks OK. The
 * later tests cover playback through a recording MIDI backend and the modal function that wraps
 * the dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "analysis/ChordTypes.h"
#include "analysis/ui/ChordEditDlg.h"
#include "analysis/ui/tests/MouseDriver.h"
#include "audio/MidiOutDevice.h"
#include "framework/ui/tests/TestDriver.h"
#include "framework/ui/tests/TestImages.h"
#include "platform/MessageService.h"

namespace {

constexpr COLORREF background = RGB(255, 255, 240);

// The fixed arguments after the device are the MIDI channel 2, the program 24 and the velocity 90,
// which come back in the messages of the playback test. A null device hides the play button and a
// help id of 0 the help button.
std::unique_ptr<CChordEditDlg> makeDialog(CChordSymbol symbol = {}, bool english = true,
                                          CMidiOutDevice* device = nullptr, int helpId = 0) {
  auto dlg = std::make_unique<CChordEditDlg>(english, 0, background, RGB(0, 0, 128), RGB(0, 0, 0),
                                             RGB(0, 0, 255), device, 2, 24, 90, QString(),
                                             QStringLiteral("Ein Hinweis"), helpId);
  dlg->setSymbol(symbol);
  dlg->show();
  return dlg;
}

// Works for combo boxes and labels only: whatever is no combo box is cast to a label unchecked.
QString text(CChordEditDlg& dlg, int id) {
  QWidget* w = dlg.control(id);
  if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText();
  return static_cast<QLabel*>(w)->text();
}

void click(CChordEditDlg& dlg, int pitch, Qt::MouseButton b = Qt::LeftButton) {
  mouseClick(&dlg, dlg.getKeyPoint(pitch), b);
}

// The 24 chord keys start at pitch 60, so index 9 becomes 69, an A.
std::vector<int> pressedChordKeys(const CChordEditDlg& dlg) {
  std::vector<int> keys;
  for (int i = 0; i < 24; ++i)
    if (dlg.getChordKeys()[i]) keys.push_back(60 + i);
  return keys;
}

TEST(ChordEditDlgTest, OpensWithTheSymbolInBoxesAndKeys) {
  auto dlg = makeDialog({9, 9, 7});  // Am7/G
  EXPECT_EQ(text(*dlg, 1000), "A");
  EXPECT_EQ(text(*dlg, 1001), "m 7");
  EXPECT_EQ(text(*dlg, 1002), "G");
  EXPECT_EQ(dlg->getBassKey(), 7);
  // A is 60 + 9 = 69, and the minor seventh chord adds 3, 7 and 10 to it. The G in the bass is
  // kept apart from these keys.
  EXPECT_EQ(pressedChordKeys(*dlg), (std::vector<int>{69, 72, 76, 79}));
  EXPECT_EQ(text(*dlg, 1031), QString::fromStdString(getChordTypeName(9)));
  EXPECT_EQ(text(*dlg, 1040), "Ein Hinweis");
  EXPECT_EQ(dlg->windowTitle(), "Akkord");
  auto* types = dlg->findChild<QComboBox*>("ctl1001");
  ASSERT_EQ(types->count(), 11);
  EXPECT_EQ(types->itemText(0), "");  // the major triad
  auto* roots = dlg->findChild<QComboBox*>("ctl1000");
  // Seven naturals plus five sharps and five flats: each black key is listed under both names.
  ASSERT_EQ(roots->count(), 17);
  EXPECT_EQ(roots->itemText(1), "C#");
  EXPECT_EQ(roots->itemText(15), "Bb");
  EXPECT_EQ(dlg->findChild<QComboBox*>("ctl1002")->itemText(0), "");
  saveTestImage(dlg->grab().toImage(), "chord-edit-dialog");

  auto german = makeDialog({3, 10, 10}, false);  // B flat minor, German
  EXPECT_EQ(text(*german, 1000), "Hb");
  EXPECT_EQ(german->findChild<QComboBox*>("ctl1000")->itemText(16), "H");
}

TEST(ChordEditDlgTest, KeysAreRecognisedAsChords) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // chord keys; a pitch below 48 is a bass key
    bool valid;
    CChordSymbol symbol;
    const char *root, *type, *bass;
  };
  // Two keys are enough when they fit a chord: C and E count as C major without its fifth. Pitch
  // 40 is 4 above a multiple of 12, so it sets the bass E. The bass box stays empty while the bass
  // is the root.
  const Case cases[] = {
      {"C E G", {60, 64, 67}, true, {2, 0, 0}, "C", "", ""},
      {"C E G Bb", {60, 64, 67, 70}, true, {8, 0, 0}, "C", "7", ""},
      {"C E", {60, 64}, true, {2, 0, 0}, "C", "", ""},
      {"C E G over E", {60, 64, 67, 40}, true, {2, 0, 4}, "C", "", "E"},
      {"C E G F#", {60, 64, 67, 66}, false, {}, "", "", ""},
      {"A C E", {69, 72, 76}, true, {3, 9, 9}, "A", "m", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = makeDialog();
    // Without this the keys of the start chord would still be down, and clicking 60 would release
    // it instead of pressing it.
    mouseClick(dlg.get(), dlg->getKeyPoint(60), Qt::RightButton);  // clears the start symbol
    for (int k : c.keys) click(*dlg, k);
    EXPECT_EQ(dlg->isSymbolValid(), c.valid);
    if (c.valid) {
      EXPECT_EQ(dlg->getSymbol(), c.symbol);
    }
    EXPECT_EQ(text(*dlg, 1000), c.root);
    EXPECT_EQ(text(*dlg, 1001), c.type);
    EXPECT_EQ(text(*dlg, 1002), c.bass);
    EXPECT_EQ(text(*dlg, 1031).isEmpty(), !c.valid);
  }
}

TEST(ChordEditDlgTest, OkNeedsAValidChord) {
  ScriptedMessageService messages;
  // Catches the message box for the length of the test, so the error can be read and nothing waits
  // for a user.
  ScopedMessageService scope(messages);
  auto dlg = makeDialog();  // C major: C, E and G pressed
  click(*dlg, 66);
  EXPECT_EQ(pressedChordKeys(*dlg), (std::vector<int>{60, 64, 66, 67}));
  saveTestImage(dlg->grab().toImage(), "chord-edit-dialog-invalid");
  clickChild(dlg.get(), "ctl1");
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Bitte einen gültigen Akkord eingeben.");
  EXPECT_EQ(messages.shown()[0].style & MB_ICONMASK, MB_ICONERROR);
  EXPECT_TRUE(dlg->isVisible());

  click(*dlg, 66);  // F# off again: C major
  EXPECT_EQ(pressedChordKeys(*dlg), (std::vector<int>{60, 64, 67}));
  EXPECT_TRUE(dlg->isSymbolValid());
  clickChild(dlg.get(), "ctl1");
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  // Still the one message from the first try: accepting a valid chord shows none.
  EXPECT_EQ(messages.shown().size(), 1u);

  // A right click clears every key: nothing valid is left.
  auto cleared = makeDialog({8, 7, 7});
  // The click lands on a bass key, yet the chord keys are cleared along with the bass.
  mouseClick(cleared.get(), cleared->getKeyPoint(40), Qt::RightButton);
  EXPECT_FALSE(cleared->isSymbolValid());
  EXPECT_EQ(cleared->getBassKey(), -1);
  EXPECT_TRUE(pressedChordKeys(*cleared).empty());
}

TEST(ChordEditDlgTest, BassKeyTogglesAndFollowsTheChord) {
  auto dlg = makeDialog({2, 0, 0});
  EXPECT_EQ(dlg->getBassKey(), 0);
  click(*dlg, 43);  // G
  // Pitch 43 is 3 * 12 + 7, so the bass becomes pitch class 7 while type and root stay.
  EXPECT_EQ(dlg->getSymbol(), CChordSymbol(2, 0, 7));
  EXPECT_EQ(text(*dlg, 1002), "G");
  click(*dlg, 43);  // off again: the chord's own bass returns
  EXPECT_EQ(dlg->getSymbol(), CChordSymbol(2, 0, 0));
  EXPECT_EQ(dlg->getBassKey(), 0);
}

TEST(ChordEditDlgTest, TypedNamesMakeTheSymbol) {
  struct Case {
    bool english;
    const char* text;
    int root;  // -1: no valid chord
  };
  // The names are accepted in either language and in lower case; a plain B is 11 even in German,
  // not B flat.
  const Case cases[] = {{true, "h", 11},  {false, "h", 11}, {true, "B", 11},
                        {false, "B", 11}, {true, "Bb", 10}, {false, "Hb", 10},
                        {true, "hb", 10}, {true, "X", -1},  {true, "", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto dlg = makeDialog({}, c.english);
    auto* root = dlg->findChild<QComboBox*>("ctl1000");
    // For the empty name this is the whole test, since no keys follow. Otherwise the text arrives
    // letter by letter: "Bb" passes through "B", root 11, before it becomes 10.
    root->lineEdit()->clear();
    QTest::keyClicks(root->lineEdit(), c.text);
    EXPECT_EQ(dlg->isSymbolValid(), c.root >= 0);
    if (c.root >= 0) {
      // The type comes from the start symbol, and the bass goes along with the root.
      EXPECT_EQ(dlg->getSymbol(), CChordSymbol(2, c.root, c.root));
      EXPECT_EQ(dlg->getBassKey(), c.root);
      EXPECT_EQ(root->currentText(), c.text);  // typing is not overwritten
    } else {
      EXPECT_EQ(dlg->getBassKey(), -1);
      EXPECT_TRUE(pressedChordKeys(*dlg).empty());
    }
  }
  // Type and bass boxes: G7 over B from a list choice and typed text.
  auto dlg = makeDialog({2, 7, 7});
  // The list position is not the type number: entry 5 gives type 8, while entry 0 is the major
  // triad, type 2.
  dlg->findChild<QComboBox*>("ctl1001")->setCurrentIndex(5);  // "7"
  auto* bass = dlg->findChild<QComboBox*>("ctl1002");
  // The bass list begins with an empty entry, so its B stands one place after the B of the root
  // list, which is entry 16.
  bass->setCurrentIndex(17);  // "B"
  EXPECT_EQ(dlg->getSymbol(), CChordSymbol(8, 7, 11));
  EXPECT_EQ(pressedChordKeys(*dlg), (std::vector<int>{67, 71, 74, 77}));
  EXPECT_EQ(dlg->getBassKey(), 11);
  bass->lineEdit()->clear();
  EXPECT_EQ(dlg->getSymbol(), CChordSymbol(8, 7, 7));
}

TEST(ChordEditDlgTest, ButtonsFollowDeviceAndHelp) {
  auto plain = makeDialog();
  EXPECT_FALSE(plain->control(1022)->isVisible());
  EXPECT_FALSE(plain->control(IDHELP)->isVisible());
  auto withHelpDlg =
      std::make_unique<CChordEditDlg>(true, 0, background, 0, 0, 0, nullptr, 0, 0, 90,
                                      QStringLiteral("Akkord bearbeiten"), QString(), 42);
  withHelpDlg->show();
  EXPECT_TRUE(withHelpDlg->control(IDHELP)->isVisible());
  EXPECT_EQ(withHelpDlg->windowTitle(), "Akkord bearbeiten");
  // Without help, OK and Cancel move right by the distance from Cancel to Help.
  const int shift = withHelpDlg->control(IDHELP)->x() - withHelpDlg->control(IDCANCEL)->x();
  EXPECT_GT(shift, 0);
  EXPECT_EQ(plain->control(IDOK)->x(), withHelpDlg->control(IDOK)->x() + shift);
  EXPECT_EQ(plain->control(IDCANCEL)->x(), withHelpDlg->control(IDHELP)->x());

  // The device owns the backend through the unique_ptr; this pointer only looks at it and must not
  // be deleted.
  auto* backend = new CMidiRecordingBackend;
  CMidiOutDevice device{std::unique_ptr<CMidiOutBackend>(backend)};
  auto withDevice = makeDialog({}, true, &device);
  EXPECT_TRUE(withDevice->control(1022)->isVisible());
}

TEST(ChordEditDlgTest, PlaysBassThenChordKeysUpwards) {
  auto* backend = new CMidiRecordingBackend;
  CMidiOutDevice device{std::unique_ptr<CMidiOutBackend>(backend)};
  ASSERT_TRUE(device.open());
  // Discards what opening the device recorded, so that the later take() returns the playback
  // alone.
  backend->take();
  auto dlg = makeDialog({8, 7, 11}, true, &device);  // G7/B
  std::vector<int> waits;
  // Records the waits instead of sleeping, which saves 500 + 4 * 100 + 500 = 1400 ms.
  dlg->setPlayWait([&](int ms) { waits.push_back(ms); });
  clickChild(dlg.get(), "ctl1022");
  using Msg = std::vector<uint8_t>;
  // The program change comes first, then the bass, 36 + 11 = 47, then the chord from low to high.
  // The notes sound together and are released in the same order.
  const std::vector<Msg> expected = {{0xC2, 24},     {0x92, 47, 90}, {0x92, 67, 90}, {0x92, 71, 90},
                                     {0x92, 74, 90}, {0x92, 77, 90}, {0x82, 47, 0},  {0x82, 67, 0},
                                     {0x82, 71, 0},  {0x82, 74, 0},  {0x82, 77, 0}};
  std::vector<Msg> got = backend->take();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i][0] & 0xF0, expected[i][0] & 0xF0) << i;  // note off may be a note on with 0
    EXPECT_EQ(got[i][1], expected[i][1]) << i;
  }
  EXPECT_EQ(waits, (std::vector<int>{500, 100, 100, 100, 100, 500}));
}

TEST(ChordEditDlgTest, EditChordSymbolWritesBackOnlyOnOk) {
  CChordSymbol symbol(2, 0, 0);
  // Has to be set up before editChordSymbol(), which returns only after the dialog has closed.
  whenModal([](QWidget* w) {
    auto* dlg = static_cast<CChordEditDlg*>(w);
    click(*dlg, 70);  // B flat: C7
    clickChild(dlg, "ctl1");
  });
  EXPECT_TRUE(editChordSymbol(true, 0, symbol, background, 0, 0, 0, nullptr, 0, 0, 90, {}, {}, 0));
  EXPECT_EQ(symbol, CChordSymbol(8, 0, 0));

  whenModal([](QWidget* w) {
    // The symbol is C7 by now, so this click releases the B flat and leaves C major in the dialog.
    // Cancel has to drop that change, or the symbol would become type 2.
    click(*static_cast<CChordEditDlg*>(w), 70);
    clickChild(w, "ctl2");
  });
  EXPECT_FALSE(editChordSymbol(true, 0, symbol, background, 0, 0, 0, nullptr, 0, 0, 90, {}, {}, 0));
  EXPECT_EQ(symbol, CChordSymbol(8, 0, 0));

  // A device that cannot be opened is reported; the dialog opens all the same.
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  // The backend gets an empty list of devices, so opening the name set below fails.
  auto* backend = new CMidiRecordingBackend(std::vector<std::string>{});
  CMidiOutDevice device{std::unique_ptr<CMidiOutBackend>(backend)};
  device.setDeviceName("Fehlt");
  bool opened = false;
  whenModal([&](QWidget* w) {
    opened = true;
    clickChild(w, "ctl2");
  });
  EXPECT_FALSE(editChordSymbol(true, 0, symbol, background, 0, 0, 0, &device, 0, 0, 90, {}, {}, 0));
  EXPECT_TRUE(opened);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, device.getError());
  EXPECT_EQ(messages.shown()[0].style & MB_ICONMASK, MB_ICONERROR);
}

}  // namespace
