// The holistic dialog's hold on the panes around its preview, and the
// instrument, octave and clef controls of its voice pages.
#include "analysis/ToneCognVoice.h"
#include "audio/MidiOutDevice.h"
#include "dialogs/recognition/RecogDlgWidgets.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/recognition/ToneCognPages.h"
#include "dialogs/recognition/tests/FakeCognHost.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>

namespace {

// Cancel after a change closes without the question here.
struct LayoutCognHost : FakeCognHost {
  LayoutCognHost() { abortOff = true; }

  // The panes around the preview.
  bool layoutOn = true;
  int arranged = 0, restored = 0, notesRepainted = 0, previewScrolls = 0;
  std::vector<bool> keyboardRow;
  std::vector<int> notesScrolledTo;
  std::vector<std::vector<int>> highlighted;
  bool previewLayoutOn() const override { return layoutOn; }
  void arrangeWindows(QWidget*) override { ++arranged; }
  void restoreWindows() override { ++restored; }
  void showKeyboardRow(bool on) override { keyboardRow.push_back(on); }
  void repaintNotes() override { ++notesRepainted; }
  void scrollNotesToVoice(int v) override { notesScrolledTo.push_back(v); }
  void scrollToPreviewVoice() override { ++previewScrolls; }
  void highlightVoices(const std::vector<int>& v) override { highlighted.push_back(v); }
  void resetRecords() {
    layoutOn = true;
    arranged = restored = notesRepainted = previewScrolls = 0;
    keyboardRow.clear();
    notesScrolledTo.clear();
    highlighted.clear();
  }
};

struct ToneCognLayoutTest : ::testing::Test {
  LayoutCognHost host;
  ScriptedMessageService messages;
  ScopedMessageService scopedMessages{messages};
  std::unique_ptr<CToneCognDlg> dlg;
  // The delays the dialog asked for, run when the test says so.
  std::vector<std::pair<int, std::function<void()>>> delays;

  void SetUp() override { CToneCognDlg::resetRemembered(); }
  void TearDown() override { dlg.reset(); }

  CToneCognDlg& open(CToneCognDlgConf conf = {}, const CToneCognParam& p = {}) {
    dlg = std::make_unique<CToneCognDlg>(host, -1, p, conf);
    dlg->m_delay = [this](int ms, std::function<void()> then) { delays.emplace_back(ms, std::move(then)); };
    dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    return *dlg;
  }
  CToneCognPage* page(int tab) const { return qobject_cast<CToneCognPage*>(dlg->sheet()->widget(tab)); }
  template <class T>
  T* on(int tab, int id) const { return dlgtest::ctl<T>(page(tab), id); }
  // Chooses a combo box item as the user does.
  static void choose(QComboBox* c, int item) {
    c->setCurrentIndex(item);
    emit c->activated(item);
  }
};

TEST_F(ToneCognLayoutTest, TheLayoutIsArrangedOnOpeningAndRestoredByEachClose) {
  struct Case {
    bool layoutOn;
    int button;
  } cases[] = {{true, IDOK}, {true, 1200}, {true, 1201}, {false, IDOK}};
  for (const Case& c : cases) {
    host.resetRecords();
    host.layoutOn = c.layoutOn;
    CToneCognDlgConf conf;
    conf.m_bShowKeyboard = 0;
    open(conf);
    EXPECT_EQ(host.arranged, c.layoutOn ? 1 : 0);
    EXPECT_EQ(host.keyboardRow, c.layoutOn ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(host.restored, 0);
    dlgtest::click(dlg.get(), c.button);
    EXPECT_FALSE(dlg->isVisible()) << c.button;
    EXPECT_EQ(host.restored, c.layoutOn ? 1 : 0) << c.button;
  }
}

TEST_F(ToneCognLayoutTest, ShowKeyboardFollowsTheMenuOnlyWithTheLayoutOption) {
  for (bool layoutOn : {true, false}) {
    host.resetRecords();
    host.layoutOn = layoutOn;
    CToneCognDlgConf conf;
    conf.m_bShowKeyboard = 1;
    open(conf);
    dlg->onCommand(40912);
    dlg->onCommand(40912);
    EXPECT_EQ(dlg->m_conf.m_bShowKeyboard, 1);
    EXPECT_EQ(host.keyboardRow, layoutOn ? (std::vector<bool>{true, false, true}) : std::vector<bool>{});
    dlgtest::click(dlg.get(), 1200);
  }
}

// A clef change shows the hidden keyboard row, which goes again once the
// delay of the last change has passed; the dialog itself never waits.
TEST_F(ToneCognLayoutTest, AClefChangeFlashesTheKeyboardRowForOneAndAHalfSeconds) {
  CToneCognDlgConf conf;
  conf.m_bShowKeyboard = 0;
  open(conf);
  host.keyboardRow.clear();
  const int staff = dlg->m_param.vnScoreVoice[static_cast<size_t>(page(3)->voiceIndex())];
  choose(on<QComboBox>(3, 1400), CMusicClef::bass);
  EXPECT_EQ(host.staff[static_cast<size_t>(staff)].notation.clef.type, CMusicClef::bass);
  EXPECT_TRUE(dlg->m_bParamsChanged);
  choose(on<QComboBox>(3, 1401), 2);  // an octave lower
  EXPECT_EQ(host.staff[static_cast<size_t>(staff)].notation.clef, CMusicClef(CMusicClef::bass, -1));
  EXPECT_EQ(host.keyboardRow, (std::vector<bool>{true, true}));
  EXPECT_EQ(host.notesRepainted, 2);
  ASSERT_EQ(delays.size(), 2u);
  EXPECT_EQ(delays[0].first, 1500);
  delays[0].second();
  EXPECT_EQ(host.keyboardRow.size(), 2u) << "the second change keeps the row";
  delays[1].second();
  EXPECT_EQ(host.keyboardRow, (std::vector<bool>{true, true, false}));

  // With the row shown, or without the layout option, nothing flashes.
  dlg->onCommand(40912);
  host.keyboardRow.clear();
  choose(on<QComboBox>(3, 1400), CMusicClef::treble);
  host.layoutOn = false;
  dlg->onCommand(40912);
  choose(on<QComboBox>(3, 1400), CMusicClef::alto);
  EXPECT_TRUE(host.keyboardRow.empty());
  EXPECT_EQ(delays.size(), 2u);
  dlgtest::click(dlg.get(), 1200);
  // A delay that ends after the dialog closed leaves the panes alone.
  conf.m_bShowKeyboard = 0;
  host.resetRecords();
  delays.clear();
  open(conf);
  choose(on<QComboBox>(1, 1400), CMusicClef::tenor);
  dlgtest::click(dlg.get(), 1200);
  host.keyboardRow.clear();
  delays.back().second();
  EXPECT_TRUE(host.keyboardRow.empty());
}

TEST_F(ToneCognLayoutTest, InstrumentOctaveAndClefShowAndEditTheVoice) {
  // The melody's staff voice sounds through MIDI, an octave lower.
  const int melodyStaff = 1;
  host.staff[1].midiOn = 1;
  host.staff[1].midiProgram = 40;
  host.staff[1].midiPitchShift = -12;
  CToneCognDlgConf conf;
  conf.m_bExtended = 1;
  open(conf);
  ASSERT_EQ(dlg->m_param.vnScoreVoice[0], melodyStaff);
  EXPECT_EQ(on<QLabel>(0, 1302)->text().toStdString(), getMidiInstrName(40));
  auto* octave = on<QComboBox>(0, 1304);
  ASSERT_EQ(octave->count(), 5);
  EXPECT_EQ(octave->itemText(0).toStdString(), "+2 Oktave(n)");
  EXPECT_EQ(octave->itemText(2).toStdString(), "keine");
  EXPECT_EQ(octave->itemText(4).toStdString(), "-2 Oktave(n)");
  EXPECT_EQ(octave->currentIndex(), 3);
  choose(octave, 0);
  EXPECT_EQ(dlg->m_param.vVoices[0].melodySection.nMidiOctave, 2);
  EXPECT_EQ(host.staff[static_cast<size_t>(melodyStaff)].midiPitchShift, 24);

  // The chooser previews each program on the staff voice; Cancel gives the
  // old one back, a choice stays.
  std::vector<int> heard;
  for (bool take : {false, true}) {
    dlg->m_chooseInstrument = [&, take](int& program, int, std::function<void(int)> browse) {
      browse(73);
      heard.push_back(host.staff[static_cast<size_t>(melodyStaff)].midiProgram);
      if (!take) {
        browse(program);
        return false;
      }
      program = 73;
      return true;
    };
    dlgtest::click(page(0), 1303);
    EXPECT_EQ(host.staff[static_cast<size_t>(melodyStaff)].midiProgram, take ? 73 : 40);
    EXPECT_EQ(on<QLabel>(0, 1302)->text().toStdString(), getMidiInstrName(take ? 73 : 40));
  }
  EXPECT_EQ(heard, (std::vector<int>{73, 73}));

  // Inactive voices keep them disabled; the simple view hides the octaves.
  dlg->m_param.vbActive[1] = 0;
  dlg->transferPages(true);
  for (int id : {1303, 1400, 1401}) EXPECT_FALSE(on<QWidget>(1, id)->isEnabled()) << id;
  EXPECT_TRUE(on<QWidget>(0, 1400)->isEnabled());
  dlgtest::click(dlg.get(), 1003);
  EXPECT_TRUE(on<QWidget>(0, 1303)->isVisible());
  EXPECT_FALSE(on<QWidget>(0, 1304)->isVisible());
  EXPECT_FALSE(on<QWidget>(0, 1401)->isVisible());
  EXPECT_TRUE(on<QWidget>(0, 1400)->isVisible());
  // A melody heard through the wave output has no instrument.
  choose(on<QComboBox>(0, 1390), 0);
  EXPECT_FALSE(on<QWidget>(0, 1303)->isVisible());
  dlgtest::click(dlg.get(), 1200);
}

TEST_F(ToneCognLayoutTest, ThePageOfAVoiceBringsItsPreviewAndStaffIntoSight) {
  open();
  host.previewScrolls = 0;
  host.notesScrolledTo.clear();
  dlg->sheet()->setCurrentIndex(3);
  const int staff = dlg->m_param.vnScoreVoice[static_cast<size_t>(page(3)->voiceIndex())];
  EXPECT_EQ(host.previewScrolls, 1);
  EXPECT_EQ(host.notesScrolledTo, std::vector<int>{staff});
  ASSERT_FALSE(host.highlighted.empty());
  EXPECT_EQ(host.highlighted.back(), std::vector<int>{staff});
  // "[Verwaltung]" names no voice: nothing scrolls, nothing is highlighted.
  dlg->sheet()->setCurrentIndex(dlg->sheet()->count() - 1);
  EXPECT_EQ(host.previewScrolls, 1);
  EXPECT_EQ(host.notesScrolledTo.size(), 1u);
  EXPECT_TRUE(host.highlighted.back().empty());
  dlgtest::click(dlg.get(), 1200);
}

TEST(ToneCognVoiceOrder, TheArrowButtonsShowDrawnArrows) {
  auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
  const QImage up = image(recogdlg::arrowIcon(true));
  const QImage down = image(recogdlg::arrowIcon(false));
  // The head is wide where the shaft is narrow: up at the top, down below.
  EXPECT_GT(qAlpha(up.pixel(12, 7)), 0);
  EXPECT_EQ(qAlpha(up.pixel(12, 12)), 0);
  EXPECT_GT(qAlpha(down.pixel(12, 8)), 0);
  EXPECT_EQ(qAlpha(down.pixel(12, 3)), 0);
  std::vector<std::string> names[3] = {{"M1"}, {"B1", "B2"}, {"Ba1"}};
  std::vector<int32_t> voices[3] = {{0}, {1, 2}, {3}};
  CToneCognVoiceOrderDlg d(names, voices);
  d.show();
  d.grab().save(QString(QS_TEST_OUT_DIR) + "/voice-order.png");
  const QImage shown = image(dlgtest::ctl<QPushButton>(&d, 1021)->icon());
  ASSERT_FALSE(shown.isNull());
  EXPECT_GT(qAlpha(shown.pixel(12, 7)), 0);
  EXPECT_EQ(qAlpha(shown.pixel(12, 12)), 0);
}

}  // namespace
