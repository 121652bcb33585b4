/*
 * Drives the MIDI program selection dialog through its real widgets and checks three places where
 * a change must show up: the current program, the number field and the programs reported to the
 * callback. The fixture gives the dialog its start values, shows it and collects the callback's
 * reports in a list. The last two tests put a recording backend under a MIDI device, so that the
 * bytes sent and the opening and closing of the device can be checked too.
 */
#include "audio/ui/MidiSelectInstrDlg.h"

#include "audio/MidiOutDevice.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

struct Calls {
  std::vector<int> programs;
  // Static, so that it fits a plain function pointer; the list to fill comes back through the
  // context pointer.
  static void record(void* context, int program) {
    static_cast<Calls*>(context)->programs.push_back(program);
  }
};

struct MidiDialog : ::testing::Test {
  MidiDialog() : dlg(nullptr, 0) {}
  // The start values go in before show(), because the constructor takes none of them. Initial and
  // current program begin equal, so a later difference means that the user changed something. A
  // failed ASSERT here leaves only this helper, not the calling test.
  void open(int program, int zeroBased = 0) {
    dlg.m_initialProgram = dlg.m_currentProgram = program;
    dlg.m_zeroBased = zeroBased;
    dlg.m_callback = &Calls::record;
    dlg.m_callbackContext = &calls;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  }
  QLineEdit* number() { return dlg.findChild<QLineEdit*>("ctl1001"); }
  CMidiSelectInstrDlg dlg;
  Calls calls;
};

TEST_F(MidiDialog, TreeOfSixteenFamiliesOfEight) {
  std::vector<int> marked(128, 0);
  // One entry per zero-based program. 41 = 5 * 8 + 1, so this marks the second child of family 5.
  marked[41] = 1;
  dlg.m_markedPrograms = &marked;
  dlg.m_title = "Stimme 1";
  dlg.m_titleColor = RGB(200, 0, 0);
  open(0);
  QTreeWidget* tree = dlg.tree();
  ASSERT_EQ(tree->topLevelItemCount(), 16);
  for (int f = 0; f < 16; ++f) {
    QTreeWidgetItem* family = tree->topLevelItem(f);
    EXPECT_EQ(family->text(0).toStdString(), getMidiInstrGroupName(f));
    ASSERT_EQ(family->childCount(), 8);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(family->child(i)->text(0).toStdString(), getMidiInstrName(8 * f + i));
      EXPECT_EQ(family->child(i), dlg.programItem(8 * f + i));
    }
  }
  // Program 41 and its family (5) bold; nothing else.
  EXPECT_TRUE(dlg.programItem(41)->font(0).bold());
  EXPECT_TRUE(tree->topLevelItem(5)->font(0).bold());
  // Program 40 shares family 5 with 41, so the bold font must not spread to siblings.
  EXPECT_FALSE(dlg.programItem(40)->font(0).bold());
  EXPECT_FALSE(tree->topLevelItem(4)->font(0).bold());
  // The current program is selected and only its family open.
  EXPECT_EQ(tree->currentItem(), dlg.programItem(0));
  EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
  EXPECT_FALSE(tree->topLevelItem(1)->isExpanded());
  // With m_zeroBased at 0 the field shows the program plus one.
  EXPECT_EQ(number()->text(), "1");
  auto* info = dlg.findChild<QLabel*>("ctl1030");
  EXPECT_EQ(info->text(), "Stimme 1");
  // Without a device nothing can be listened to.
  EXPECT_TRUE(dlg.findChild<QWidget*>("ctl1020")->isHidden());
  EXPECT_TRUE(dlg.findChild<QWidget*>("ctl1013")->isHidden());
  // Filling the tree and the field on opening must not count as a choice.
  EXPECT_TRUE(calls.programs.empty());
  dlgtest::common::saveShot(dlg, "MidiSelectInstrDlg.png");
}

TEST_F(MidiDialog, ProgramNumberFieldOneBased) {
  open(0);
  const struct {
    const char* text;
    int program;  // expected current program afterwards
  } cases[] = {{"128", 127}, {"0", 127}, {"129", 127}, {"5x", 127}, {"", 127}, {"5", 4}};
  // The order matters, as each case starts from the program the one before left. "128" moves 0 to
  // 127, the next four are refused and leave 127, and "5" gives 4. Hence just two reports below.
  for (const auto& c : cases) {
    number()->setText(c.text);
    EXPECT_EQ(dlg.m_currentProgram, c.program) << c.text;
    EXPECT_EQ(number()->text(), c.text);  // the field keeps what was typed
  }
  EXPECT_EQ(dlg.tree()->currentItem(), dlg.programItem(4));
  EXPECT_EQ(calls.programs, (std::vector<int>{127, 4}));
}

TEST_F(MidiDialog, ProgramNumberFieldZeroBased) {
  open(10, 1);
  EXPECT_EQ(number()->text(), "10");
  number()->setText("0");
  EXPECT_EQ(dlg.m_currentProgram, 0);
  // Counting from zero, 127 is the highest number, so 128 is refused and program 0 stays.
  number()->setText("128");
  EXPECT_EQ(dlg.m_currentProgram, 0);
}

TEST_F(MidiDialog, TreeSelectionUpdatesTheFieldButFamiliesDoNot) {
  open(3);
  dlg.tree()->setCurrentItem(dlg.tree()->topLevelItem(7));
  EXPECT_EQ(dlg.m_currentProgram, 3);
  EXPECT_EQ(number()->text(), "4");
  dlg.tree()->setCurrentItem(dlg.programItem(60));
  EXPECT_EQ(dlg.m_currentProgram, 60);
  EXPECT_EQ(number()->text(), "61");
  EXPECT_EQ(calls.programs, (std::vector<int>{60}));  // the field's own update fed nothing back
}

TEST_F(MidiDialog, CancelReportsTheInitialProgramOnlyAfterChanges) {
  open(3);
  dlg.reject();
  EXPECT_TRUE(calls.programs.empty());

  // A second dialog with its own list, set up by hand because open() works on the fixture's
  // dialog.
  CMidiSelectInstrDlg again(nullptr, 0);
  Calls c2;
  again.m_initialProgram = again.m_currentProgram = 3;
  again.m_callback = &Calls::record;
  again.m_callbackContext = &c2;
  again.show();
  again.tree()->setCurrentItem(again.programItem(20));
  again.reject();
  // The selection reports 20 at once; cancelling then reports 3, so that the receiver returns to
  // where it began.
  EXPECT_EQ(c2.programs, (std::vector<int>{20, 3}));
}

TEST_F(MidiDialog, DoubleClickOnAProgramClosesWithOk) {
  open(3);
  QTreeWidget* tree = dlg.tree();
  const QRect familyRect = tree->visualItemRect(tree->topLevelItem(2));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, familyRect.center());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, familyRect.center());
  EXPECT_TRUE(tree->topLevelItem(2)->isExpanded());
  EXPECT_TRUE(dlg.isVisible());  // a family only opens or closes
  // One-based 10 is program 9, in family 1, which is still closed. Selecting it opens the family;
  // an item in a closed family has an empty rectangle, so the position is read only after this.
  number()->setText("10");
  QApplication::processEvents();
  const QRect r = tree->visualItemRect(dlg.programItem(9));
  ASSERT_FALSE(r.isEmpty());
  // Qt's item views take a double click only after the press of its first click.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_currentProgram, 9);
}

TEST(MidiSelectInstrTest, ListeningFigureOfC4) {
  auto backend = std::make_unique<CMidiRecordingBackend>();
  // The device takes ownership of the backend; this pointer stays usable as long as the device
  // lives.
  CMidiRecordingBackend* rec = backend.get();
  CMidiOutDevice device(std::move(backend));
  device.setDeviceName(CMidiOutDevice::mapperName);
  ASSERT_EQ(device.open(), 1);
  // Discards what opening the device recorded, so that the later comparison starts with the
  // dialog's own messages.
  rec->take();
  CMidiSelectInstrDlg dlg(&device, 2);
  dlg.m_initialProgram = dlg.m_currentProgram = 40;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_FALSE(dlg.findChild<QWidget*>("ctl1013")->isHidden());
  QTest::mouseClick(dlg.findChild<QPushButton*>("ctl1013"), Qt::LeftButton);  // "C4 - C5"
  // Read right after the click without waiting, so the whole figure must have been sent by the
  // time the click returns.
  const auto msgs = rec->take();
  // Channel 2 is the low half of each status byte: 0xC2 selects program 40 once, then 0x92 starts
  // the notes.
  std::vector<std::vector<uint8_t>> expected = {{0xC2, 40}};
  const std::vector<std::vector<int>> steps = {{60}, {64}, {67}, {72}, {62, 65, 67, 71},
                                               {60, 64, 67, 72}};
  // All keys of a step go down before the first is released. The 12 keys make 24 messages, 25 with
  // the program change.
  for (const auto& keys : steps) {
    for (int k : keys) expected.push_back({0x92, uint8_t(k), 80});
    for (int k : keys) expected.push_back({0x92, uint8_t(k), 0});
  }
  // A velocity of 0 may go out as note-on 0 or as note-off.
  ASSERT_EQ(msgs.size(), expected.size());
  for (size_t i = 0; i < msgs.size(); ++i) {
    if (expected[i].size() == 3 && expected[i][2] == 0 && msgs[i][0] == 0x82) {
      EXPECT_EQ(msgs[i][1], expected[i][1]) << i;
      continue;
    }
    EXPECT_EQ(msgs[i], expected[i]) << i;
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(dlg.findChild<QPushButton*>("ctl1013")->text(), "C4 - C5");
  EXPECT_EQ(dlg.findChild<QPushButton*>("ctl1016")->text(), "C7 - C8");
}

TEST(MidiSelectInstrTest, SelectMidiInstrumentOpensTheDeviceAndWritesBack) {
  auto backend = std::make_unique<CMidiRecordingBackend>();
  CMidiRecordingBackend* rec = backend.get();
  CMidiOutDevice device(std::move(backend));
  device.setDeviceName(CMidiOutDevice::mapperName);
  int program = 300;  // clamped to 127 for the dialog
  // The timer is set first because the call below blocks in the modal dialog, whose event loop
  // then runs this.
  QTimer::singleShot(50, [&] {
    auto* dlg = qobject_cast<CMidiSelectInstrDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->m_currentProgram, 127);
    EXPECT_EQ(rec->openedPort(), -1);  // opened for the dialog
    dlg->tree()->setCurrentItem(dlg->programItem(12));
    dlg->accept();
  });
  EXPECT_EQ(selectMidiInstrument(&device, 20, program, nullptr, "", CLR_NONE, 0, nullptr, nullptr),
            1);
  EXPECT_EQ(program, 12);
  EXPECT_EQ(device.isOpen(), 0);  // closed again

  // A device that cannot open: a message, the dialog still runs; OK on the
  // same program returns 0.
  rec->setPorts({});
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  QTimer::singleShot(50, [] {
    if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->accept();
  });
  EXPECT_EQ(selectMidiInstrument(&device, 0, program, nullptr, "", CLR_NONE, 0, nullptr, nullptr),
            0);
  EXPECT_EQ(program, 12);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].style & MB_ICONMASK, unsigned(MB_ICONERROR));
}

}  // namespace
