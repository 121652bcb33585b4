/*
 * Exercises the tone recognition dialog against a fake host, with scripted answers standing in for
 * message boxes and file choosers. A test opens the dialog through the shared fixture, then
 * presses controls by numeric id, sends command numbers or calls dialog methods, and compares the
 * dialog's parameters with what arrived at the host. Voices live in parallel lists indexed by
 * voice, while tabs and staff voices have numberings of their own, so the tests convert between
 * the three. Reactions to nested modal dialogs must be queued before the step that opens them.
 * Preview results and key polling arrive through the event loop and are waited for.
 */
#include "analysis/ui/AccompHarmRhythmControl.h"
#include "analysis/ui/BassBeatAreaControl.h"
#include "dialogs/recognition/ToneCognDlg.h"
#include "dialogs/recognition/tests/FakeCognHost.h"
#include "dialogs/recognition/ToneCognPages.h"
#include "dialogs/records/ToneCognFiles.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {


// Runs act on the next modal dialog of type T once it shows.
template <class T>
void onModal(std::function<void(T*)> act) {
  // On the heap because the function returns before the dialog exists. The timer keeps polling
  // from whatever event loop runs next, including the one the modal dialog starts, and has no time
  // limit of its own.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    // The cast yields null both when no modal widget is active and when it has another type; in
    // either case the next tick looks again.
    if (!d || !d->isVisible()) return;
    // Stopped before act runs: act may process events itself, and another tick would then run it a
    // second time on the same dialog.
    timer->stop();
    // Deferred, since this code runs inside the timer's own signal and the lambda holding act must
    // survive until it returns.
    timer->deleteLater();
    act(d);
  });
  timer->start();
}

// Shared setup for the dialog tests. Declaration order matters: each scoped object is built from
// the scripted service above it, so it is constructed after that service and destroyed before it.
// The dialog comes after the host it refers to for the same reason.
struct ToneCognDlgTest : ::testing::Test {
  FakeCognHost host;
  ScriptedMessageService messages;
  ScopedMessageService scopedMessages{messages};
  ScriptedFileDialogService files;
  ScopedFileDialogService scopedFiles{files};
  std::unique_ptr<CToneCognDlg> dlg;
  fs::path dir;

  void SetUp() override {
    // A static call, so what the class remembers from one dialog to the next does not leak from
    // one test into another.
    CToneCognDlg::resetRemembered();
    // Named after the running test, so tests writing the same file name do not meet. It is emptied
    // before use, not afterwards, so the output stays available once the test has ended.
    dir = fs::path(QS_TEST_OUT_DIR) / "cogndlg" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { dlg.reset(); }

  // May be called again within a test. The new dialog is built before the assignment destroys the
  // old one, page pointers taken earlier become invalid, and the host keeps its current state.
  CToneCognDlg& open(const CToneCognParam& p = {}, CToneCognDlgConf conf = {}) {
    dlg = std::make_unique<CToneCognDlg>(host, -1, p, conf);
    dlg->show();
    // EXPECT rather than ASSERT, because ASSERT can be used only in functions returning void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    return *dlg;
  }
  CToneCognPage* page(int tab) const { return qobject_cast<CToneCognPage*>(dlg->sheet()->widget(tab)); }
  // Needed because tab order and voice order differ: the default tabs run melody, two
  // accompaniments, bass, which are voices 0, 1, 3 and 2. Returns null if no page shows the voice.
  CToneCognPage* pageOfVoice(int voice) const {
    for (CToneCognPage* p : dlg->pages())
      if (p->voiceIndex() == voice) return p;
    return nullptr;
  }
  // Types into a page's edit and reads all pages back.
  bool typeAndTransfer(CToneCognPage* p, int edit, const QString& text) {
    // The page has to be the current tab for its edit to be visible when the keys arrive.
    // Selecting the old text first makes the typed text replace it. The result is false when an
    // entry is rejected.
    dlg->sheet()->setCurrentWidget(p);
    auto* e = dlgtest::ctl<QLineEdit>(p, edit);
    e->selectAll();
    QTest::keyClicks(e, text);
    return dlg->transferPages(false);
  }
  // Voice types in list order: 0 is a melody, 1 an accompaniment, 2 a bass. The default list reads
  // 0, 1, 2, 1.
  std::vector<int> types() const {
    std::vector<int> t;
    for (const CToneCognVoice& v : dlg->m_param.vVoices) t.push_back(v.nType);
    return t;
  }
  // Searches every message recorded so far for a fragment, so a test that checks several steps has
  // to clear the list in between.
  bool shown(const std::string& part) const {
    for (const auto& s : messages.shown())
      if (s.text.find(part) != std::string::npos) return true;
    return false;
  }
  static void key(QWidget* w, Qt::Key k) {
    // Sent straight to the widget and handled before sendEvent returns, so the result does not
    // depend on keyboard focus.
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(ToneCognDlgTest, OpeningNamesTheStaffVoicesAndBuildsATabPerVoice) {
  open();
  EXPECT_EQ(host.staff[1].name, "Melodie");
  EXPECT_EQ(host.staff[12].name, "Bass");
  EXPECT_EQ(host.notes.showStandardVoice, 0);
  // Four voices plus the administration tab. An ASSERT, as the tab texts below mean nothing if the
  // count is wrong.
  ASSERT_EQ(dlg->sheet()->count(), 5);
  EXPECT_EQ(dlg->sheet()->tabText(0).toStdString(), "M1: Melodie");
  EXPECT_EQ(dlg->sheet()->tabText(1).toStdString(), "B1: Begleitung 1");
  EXPECT_EQ(dlg->sheet()->tabText(2).toStdString(), "B2: Begleitung 2");
  EXPECT_EQ(dlg->sheet()->tabText(3).toStdString(), "Ba1: Bass");
  EXPECT_EQ(dlg->sheet()->tabText(4).toStdString(), "[Verwaltung]");
  // Uniform volume goes off while the dialog is open; the cursor starts at
  // the marked range.
  EXPECT_FALSE(host.uniform);
  EXPECT_EQ(host.cursor, 100);
}

TEST_F(ToneCognDlgTest, FewNamedVoicesWithTonesWarnAndChangeNothing) {
  // Set before open(), since the staff voices are named while the dialog opens.
  host.voicesWithTones = {2};
  host.staff[2].name = "Klavier";
  open();
  EXPECT_TRUE(shown("Warnung: Diese Funktion erkennt standardmäßig 4 Stimmen"));
  EXPECT_EQ(host.staff[2].name, "Klavier");
  EXPECT_TRUE(host.staff[12].name.empty());
}

TEST_F(ToneCognDlgTest, EscapeAndCloseDoNothing) {
  open();
  key(dlg.get(), Qt::Key_Escape);
  dlg->close();
  // Lets a close that was merely postponed take effect before visibility is checked.
  QApplication::processEvents();
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(ToneCognDlgTest, CancelAsksOnlyAfterAChangeAndRestoresTheView) {
  open();
  const auto before = host.staff;
  dlgtest::click(dlg.get(), 1200);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), IDCANCEL);
  // Opening moved the cursor to 100, so 500 shows that cancelling brought back the earlier
  // position. Likewise the staff voice names given on opening are gone again.
  EXPECT_EQ(host.cursor, 500);
  EXPECT_TRUE(host.uniform);
  EXPECT_EQ(host.height, 150);
  EXPECT_TRUE(host.staff[12].name.empty());

  open();
  dlg->onCommand(40906);  // a preset is a change
  // Moves the cursor away so that finding it at 500 later proves a restore after a changed session
  // too.
  host.cursor = 700;
  // Queued before the click, which does not return until the question is answered. Declining it
  // leaves the dialog open.
  onModal<CToneCognAbortDlg>([](CToneCognAbortDlg* d) { dlgtest::click(d, IDCANCEL); });
  dlgtest::click(dlg.get(), 1200);
  EXPECT_TRUE(dlg->isVisible());
  // Control 1000 is pressed before confirming; the host sees this as abortOff, so the choice
  // outlives the question.
  onModal<CToneCognAbortDlg>([](CToneCognAbortDlg* d) {
    dlgtest::click(d, 1000);
    dlgtest::click(d, IDOK);
  });
  dlgtest::click(dlg.get(), 1200);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_TRUE(host.abortOff);
  EXPECT_EQ(host.cursor, 500);
  EXPECT_TRUE(host.uniform);
  EXPECT_TRUE(host.staff[12].name.empty());
  (void)before;
}

TEST_F(ToneCognDlgTest, OkKeepsCursorAndVolumeAndHandsOverTheVoices) {
  open();
  // A position different from both the opening one (100) and the earlier one (500), so the check
  // below can tell keeping from restoring.
  host.cursor = 700;
  EXPECT_TRUE(dlgtest::pressOk(*dlg));
  EXPECT_EQ(host.cursor, 700);
  EXPECT_FALSE(host.uniform);
  EXPECT_EQ(host.mode, 4);
  // The project is back as it was; the voices go to the command.
  EXPECT_TRUE(host.staff[12].name.empty());
  // Indexed by staff voice number, not by voice: the bass is voice 2 but writes into staff voice
  // 12.
  EXPECT_EQ(dlg->m_resultVoices[12].name, "Bass");
}

TEST_F(ToneCognDlgTest, OkWarnsBeforeReplacingNotesOfTargetedVoices) {
  open();
  // Set after opening, so it is the OK button that has to look for existing notes, and opening has
  // nothing to warn about.
  host.voicesWithTones = {1, 12};
  std::vector<std::string> names;
  onModal<CToneCognApplyDlg>([&names](CToneCognApplyDlg* d) {
    // Copied out because the small dialog is gone by the time the names are compared. The captured
    // reference stays valid, as the click below returns only after this has run.
    names = d->m_names;
    EXPECT_EQ(dlgtest::ctl<QLabel>(d, 1000)->text().toStdString(), "Warnung: Die Stimmen");
    EXPECT_NE(dlgtest::ctl<QLabel>(d, 1002)->text().toStdString().find("enthalten"), std::string::npos);
    EXPECT_NE(dlgtest::ctl<QLabel>(d, 1002)->text().toStdString().find("werden"), std::string::npos);
    dlgtest::click(d, IDCANCEL);
  });
  dlgtest::click(dlg.get(), IDOK);
  // Declining the warning returns to the dialog with nothing handed over.
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(names, (std::vector<std::string>{"Melodie", "Bass"}));
}

TEST_F(ToneCognDlgTest, KeepParamsEndsWithTenAndRestoresTheCursor) {
  open();
  // 900 differs from the restored 500, so this button is shown to put the cursor back, unlike OK.
  host.cursor = 900;
  dlgtest::click(dlg.get(), 1201);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), CToneCognDlg::resultKeep);
  EXPECT_EQ(host.cursor, 500);
  EXPECT_TRUE(host.uniform);
}

TEST_F(ToneCognDlgTest, NoteViewModesNeverExceedTheNeededHeight) {
  host.needed = 300;
  open();
  struct Case {
    // With a needed height of 300, modes 0 and 1 both end exactly there, while modes 2 to 4 lie
    // below it and come through as 200, 20 and 150.
    int mode, height;
  } cases[] = {{0, 300}, {1, 300}, {2, 200}, {3, 20}, {4, 150}};
  for (const Case& c : cases) {
    // The five mode commands are consecutive, so mode 3 is command 40916.
    dlg->onCommand(40913 + c.mode);
    EXPECT_EQ(host.height, c.height) << c.mode;
    EXPECT_EQ(dlg->m_conf.m_nNoteViewMode, c.mode);
  }
}

TEST_F(ToneCognDlgTest, TheOpticalPreviewRunsOnTheWorkerAndReachesTheView) {
  open();
  EXPECT_EQ(host.step1Runs, 0);
  dlgtest::click(dlg.get(), 1111);
  // Step 1 has finished by the time the click returns. Step 2 has not necessarily, which is why
  // its outcome is waited for.
  EXPECT_EQ(host.step1Runs, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.previews > 0; }));
  EXPECT_FALSE(host.step2OnUiThread);
  // One staff voice per voice in list order, not tab order: voice 2, the bass, gives 12 before
  // voice 3 gives 5.
  EXPECT_EQ(host.lastResult.staffVoices, (std::vector<int>{1, 4, 12, 5}));
  EXPECT_EQ(host.lastHighlighted, 0);  // the melody page is the current one
  // A change asks again; step 1 is not repeated.
  const int before = host.previews;
  auto* p = pageOfVoice(2);
  dlg->sheet()->setCurrentWidget(p);
  dlgtest::ctl<QSlider>(p, 1100)->setValue(500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.previews > before; }));
  EXPECT_EQ(host.step1Runs, 1);
  // The highlight is given as a voice index; the bass is voice 2 although its tab is number 3.
  EXPECT_EQ(host.lastHighlighted, 2);
  // Switching the optical preview off clears the view; a result still in
  // flight never reaches it.
  dlgtest::click(dlg.get(), 1111);
  EXPECT_FALSE(host.preview);
  const int after = host.previews;
  QApplication::processEvents();
  EXPECT_EQ(host.previews, after);
}

TEST_F(ToneCognDlgTest, TheAcousticPreviewSwitchesTheOpticalOneOn) {
  open();
  dlgtest::click(dlg.get(), 1110);
  EXPECT_TRUE(dlg->m_bOpticPreview);
  // The fake view does not play: the acoustic preview switches itself off.
  EXPECT_FALSE(dlg->m_bSoundPreview);
  EXPECT_EQ(host.mode, 2);  // the recognised tones as MIDI
  // The acoustic preview left the optical one on, so a single click on its button turns it off.
  dlgtest::click(dlg.get(), 1111);
  EXPECT_FALSE(dlg->m_bOpticPreview);
}

TEST_F(ToneCognDlgTest, PresetsKeepTheMelodyOrRestoreTheStaffVoices) {
  CToneCognDlgConf keep;
  open({}, keep);
  // A value the presets do not use, serving as a marker: if it survives the command, the melody
  // was kept.
  dlg->m_param.vVoices[0]._dThr() = 0.123;
  // Preset commands count up from 40903, so preset 4 is command 40907.
  dlg->onCommand(40903 + 4);  // string quartet
  EXPECT_DOUBLE_EQ(dlg->m_param.vVoices[0]._dThr(), 0.123);
  EXPECT_EQ(dlg->m_param.vnScoreVoice[0], 1);
  EXPECT_TRUE(cognVoiceListsValid(dlg->m_param));
  EXPECT_EQ(dlg->sheet()->count(), dlg->m_param.getNumVoices() + 1);
  EXPECT_TRUE(dlg->m_bParamsChanged);

  CToneCognDlgConf replace;
  // The opposite setting: the melody is now replaced as well, and the marker must disappear.
  replace.m_bKeepMelodies = 0;
  open({}, replace);
  const auto base = host.staff;
  dlg->m_param.vVoices[0]._dThr() = 0.123;
  dlg->onCommand(40903 + 4);
  CToneCognParam expected;
  expected.setPreset(4, CTimeSignature());
  EXPECT_NE(dlg->m_param.vVoices[0]._dThr(), 0.123);
  // Compares the order of voice types with a parameter set that received the same preset directly,
  // without the dialog.
  EXPECT_EQ(types(), [&] {
    std::vector<int> t;
    for (const auto& v : expected.vVoices) t.push_back(v.nType);
    return t;
  }());
  (void)base;
}

TEST_F(ToneCognDlgTest, AddingAFourthAccompanimentWhenAllStaffVoicesAreNamed) {
  open();
  for (int s = 1; s <= 13; ++s)
    if (host.staff[static_cast<size_t>(s)].name.empty()) host.staff[static_cast<size_t>(s)].name = "S" + std::to_string(s);
  dlg->addVoice(CToneCognVoice::accompaniment);
  dlg->addVoice(CToneCognVoice::accompaniment);
  ASSERT_EQ(dlg->m_param.getNumVoices(), 6);
  EXPECT_EQ(types(), (std::vector<int>{0, 1, 2, 1, 1, 1}));
  // The second added voice still gets its entries and its tab, but starts inactive, with a staff
  // voice number above 5.
  EXPECT_EQ(dlg->m_param.vbActive[5], 0);
  EXPECT_GT(dlg->m_param.vnScoreVoice[5], 5);
  EXPECT_EQ(dlg->sheet()->count(), 7);
}

TEST_F(ToneCognDlgTest, AddingAVoiceNamesAFreeStaffVoice) {
  open();
  dlg->addVoice(CToneCognVoice::melody);
  ASSERT_EQ(dlg->m_param.getNumVoices(), 5);
  // The first three places hold the leading melody, accompaniment and bass. Further voices follow
  // grouped by type, so the new melody goes in at index 3 and moves the second accompaniment from
  // 3 to 4.
  EXPECT_EQ(types(), (std::vector<int>{0, 1, 2, 0, 1}));
  EXPECT_EQ(dlg->m_param.vbActive[3], 1);
  EXPECT_EQ(dlg->m_param.vnScoreVoice[3], 2);
  EXPECT_EQ(host.staff[2].name, "Melodie 2");
  EXPECT_EQ(dlg->activeVoice(), 3);
}

TEST_F(ToneCognDlgTest, DeletingVoices) {
  open();
  CToneCognParam three;
  // Shortens the three parallel lists together, as they must stay equally long. What remains is
  // one voice of each type, and the last of a type cannot be deleted.
  three.vVoices.resize(3);
  three.vbActive.resize(3);
  three.vnScoreVoice.resize(3);
  dlg->m_param = three;
  dlg->deleteVoice();
  EXPECT_TRUE(shown("Im Moment kann keine Stimme gelöscht werden."));

  // The leading bass goes: the next bass takes its place.
  open();
  dlg->addVoice(CToneCognVoice::bass);
  ASSERT_EQ(types(), (std::vector<int>{0, 1, 2, 1, 2}));
  // Remembered now, because deleting the leading bass moves this voice from index 4 to index 2.
  const int newBassStaff = dlg->m_param.vnScoreVoice[4];
  std::vector<std::string> offered;
  onModal<CToneCognVoiceDeleteDlg>([&offered](CToneCognVoiceDeleteDlg* d) {
    offered = d->m_names;
    auto* combo = dlgtest::ctl<QComboBox>(d, 1000);
    // Chosen by its text, so the test does not depend on the order in which the voices are
    // offered.
    combo->setCurrentIndex(combo->findText("Ba1: Bass"));
    dlgtest::click(d, IDOK);
  });
  dlg->deleteVoice();
  EXPECT_EQ(offered.size(), 4u);  // no melody: it is the only one
  EXPECT_EQ(types(), (std::vector<int>{0, 1, 2, 1}));
  // The bass that moves up brings its own staff voice along and takes over the leading mark. The
  // deleted bass's staff voice 12 loses its name.
  EXPECT_EQ(dlg->m_param.vnScoreVoice[2], newBassStaff);
  EXPECT_EQ(dlg->m_param.vVoices[2].bFirst, 1);
  EXPECT_TRUE(host.staff[12].name.empty());
  EXPECT_EQ(dlg->sheet()->currentWidget(), dlg->adminPage());
}

TEST_F(ToneCognDlgTest, EqualNamesGetALetter) {
  open();
  // Voices 1 and 3 write into staff voices 4 and 5. The first keeps the name; the second gets the
  // letter, both on the staff and in its parameters.
  dlg->m_param.vVoices[1].strName = "Klavier";
  dlg->m_param.vVoices[3].strName = "Klavier";
  dlg->nameStaffVoices();
  EXPECT_EQ(host.staff[4].name, "Klavier");
  EXPECT_EQ(host.staff[5].name, "Klavier a");
  EXPECT_EQ(dlg->m_param.vVoices[3].strName, "Klavier a");
}

TEST_F(ToneCognDlgTest, AltJoinsVoicesOfATypeAndAltCtrlOfAGroup) {
  open();
  dlg->addVoice(CToneCognVoice::accompaniment);  // voice 4, B3
  // Voice 3 continues the group that voice 1 began, while voice 4 starts a new one. Joining by
  // type therefore gives 3, 1, 4, and joining by group gives 3, 1. The voice of the current page
  // comes first.
  dlg->m_param.vVoices[3].accompSection.bGroupStart = 0;
  dlg->m_param.vVoices[4].accompSection.bGroupStart = 1;
  dlg->sheet()->setCurrentWidget(pageOfVoice(3));
  dlg->updateJointVoices(true, false);
  EXPECT_EQ(dlg->m_jointVoices, (std::vector<int>{3, 1, 4}));
  dlg->updateJointVoices(true, true);
  EXPECT_EQ(dlg->m_jointVoices, (std::vector<int>{3, 1}));
  dlg->updateJointVoices(false, false);
  EXPECT_EQ(dlg->m_jointVoices, (std::vector<int>{3}));
  // Moving a slider with the joint list sets every listed voice.
  dlg->updateJointVoices(true, false);
  dlgtest::ctl<QSlider>(pageOfVoice(3), 1300)->setValue(17);
  for (int v : {1, 3, 4}) EXPECT_EQ(dlg->m_param.vVoices[static_cast<size_t>(v)]._nVol(), 17) << v;
  // The timer follows the keys the user holds.
  dlg->updateJointVoices(false, false);
  Qt::KeyboardModifiers held = Qt::AltModifier | Qt::ControlModifier;
  // Replaces the keyboard query. The lambda refers to a local variable and the dialog outlives the
  // test body, so it has to be replaced again before the test ends.
  dlg->m_modifierKeys = [&held] { return held; };
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->m_jointVoices.size() == 2; }));
  held = Qt::NoModifier;
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->m_jointVoices.size() == 1; }));
  dlg->m_modifierKeys = [] { return Qt::KeyboardModifiers(); };
}

TEST_F(ToneCognDlgTest, PageEntriesAreCheckedByTheirKind) {
  open();
  CToneCognPage* m = pageOfVoice(0);
  // Each row types a text into one edit and states whether it must be accepted. The limits are
  // probed closely: 127 against 128 for a volume, and 0.504 against 0.506 for the duration.
  struct Case {
    int edit;
    const char* text;
    bool ok;
  } cases[] = {
      {1101, "-60", true}, {1101, "-70", true}, {1101, "4000", false}, {1101, "x", false},
      {1107, "0.504", true}, {1107, "0.506", false}, {1107, "0.04", false},
      {1301, "127", true}, {1301, "128", false},
  };
  for (const Case& c : cases) {
    // Otherwise the error message of an earlier row would satisfy the check of a later one.
    messages.clear();
    EXPECT_EQ(typeAndTransfer(m, c.edit, c.text), c.ok) << c.edit << " " << c.text;
    EXPECT_EQ(shown("Ungültige Eingabe."), !c.ok) << c.text;
    // Puts a valid text back, because a transfer reads all pages and a rejected entry left
    // standing would make the following rows fail.
    typeAndTransfer(m, c.edit, c.edit == 1101 ? "-20" : c.edit == 1107 ? "0.1" : "80");
  }
  typeAndTransfer(m, 1101, "-60");
  // The edit takes decibels while the parameter holds a power ratio: -60 becomes 10 to the power
  // of -60/10, which is 1e-6.
  EXPECT_NEAR(dlg->m_param.vVoices[0]._dThr(), 1e-6, 1e-12);
  EXPECT_EQ(dlgtest::ctl<QSlider>(m, 1100)->value(), 0);
  typeAndTransfer(m, 1101, "-70");
  // -70 is accepted although the slider already stands at 0 for -60; the edit reaches further than
  // the slider.
  EXPECT_EQ(dlgtest::ctl<QSlider>(m, 1100)->value(), 0);
  typeAndTransfer(m, 1107, "0.504");
  EXPECT_DOUBLE_EQ(dlg->m_param.vVoices[0].melodySection.dMinDur, 0.504);
  // The velocity factor shows with variable velocity.
  dlgtest::click(m, 1311);
  EXPECT_FALSE(typeAndTransfer(m, 1321, "0"));
  EXPECT_TRUE(typeAndTransfer(m, 1321, "1e6"));
  // The factor has no such limit in the edit: a million is taken while the slider stops at 1000.
  EXPECT_EQ(dlgtest::ctl<QSlider>(m, 1323)->value(), 1000);
  dlgtest::click(m, 1310);
  EXPECT_FALSE(typeAndTransfer(m, 1320, "0"));  // a fixed velocity is 1 .. 127
}

TEST_F(ToneCognDlgTest, SmallestRestFinerThanTheGridIsCorrected) {
  open();
  CToneCognPage* m = pageOfVoice(0);
  auto* grid = dlgtest::ctl<QComboBox>(m, 1200);
  auto* rest = dlgtest::ctl<QComboBox>(m, 1201);
  grid->setCurrentIndex(3);  // 1 / 8
  rest->setCurrentIndex(6);  // 1 / 32
  // Setting the index from code does not emit activated, which Qt reserves for a choice by the
  // user, so the signal is emitted by hand.
  emit rest->activated(6);
  EXPECT_EQ(rest->currentText().toStdString(), "1 / 8");
  // The value is the denominator of the note length, so a larger number is a shorter rest: 32 is
  // finer than the grid's 8 and is raised to 8.
  EXPECT_EQ(dlg->m_param.vVoices[0].melodySection.nMinRest, 8);
  EXPECT_TRUE(shown("Die kleinste Pause darf nicht kleiner sein als das Quantisierungsraster."));
}

TEST_F(ToneCognDlgTest, ActivatingAVoiceOnAnOccupiedStaffVoiceDeactivatesTheOther) {
  open();
  CToneCognPage* b2 = pageOfVoice(3);
  dlg->sheet()->setCurrentWidget(b2);
  auto* combo = dlgtest::ctl<QComboBox>(b2, 1002);
  // Staff voice 4 already belongs to voice 1. The voice being edited wins it, and voice 1 is
  // switched off instead of being moved elsewhere.
  combo->setCurrentIndex(combo->findText("Begleitung 1"));
  emit combo->activated(combo->currentIndex());
  EXPECT_EQ(dlg->m_param.vnScoreVoice[3], 4);
  EXPECT_EQ(dlg->m_param.vbActive[3], 1);
  EXPECT_EQ(dlg->m_param.vbActive[1], 0);
  EXPECT_TRUE(shown("Hinweis: Die Registerkarte 'B1' verwendete die gleiche Notenbildstimme 'Begleitung 1'"));
}

TEST_F(ToneCognDlgTest, VoiceFilesSaveLoadAndRefuseForeignOrDamagedFiles) {
  open();
  CToneCognPage* bass = pageOfVoice(2);
  dlg->sheet()->setCurrentWidget(bass);
  typeAndTransfer(bass, 1101, "-30");
  const std::string path = (dir / "bass.cognv").string();
  // Queues the path that the next file dialog will return, so it has to come before the command.
  files.answer(path);
  bass->onCommand(40921);
  EXPECT_TRUE(shown("Speichern erfolgreich."));
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(files.requests().back().title, "Erkennungsstimme 'Ba1: Bass' speichern");

  // Into a melody page: refused, naming the bass twice.
  messages.clear();
  // A full copy taken before loading, so that even a partly applied file would show up in the
  // comparison.
  const CToneCognVoice melodyBefore = dlg->m_param.vVoices[0];
  files.answer(path);
  pageOfVoice(0)->onCommand(40920);
  EXPECT_TRUE(shown("vom Typ 'Bass (Ba)', die aktuelle Registerkarte ist aber vom Typ 'Melodie (M)'"));
  EXPECT_TRUE(dlg->m_param.vVoices[0] == melodyBefore);

  // Truncated and garbage files: "Ungültiges Dateiformat.", nothing taken.
  std::ifstream in(path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), {});
  const std::string cut = (dir / "cut.cognv").string(), junk = (dir / "junk.cognv").string();
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // dialog reads it.
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(junk, std::ios::binary) << std::string(200, 'x');
  const CToneCognVoice bassBefore = dlg->m_param.vVoices[2];
  for (const std::string& bad : {cut, junk}) {
    messages.clear();
    files.answer(bad);
    pageOfVoice(2)->onCommand(40920);
    EXPECT_TRUE(shown("Ungültiges Dateiformat.")) << bad;
    EXPECT_TRUE(dlg->m_param.vVoices[2] == bassBefore);
  }

  // The saved file back into a changed bass page.
  typeAndTransfer(pageOfVoice(2), 1101, "-10");
  files.answer(path);
  pageOfVoice(2)->onCommand(40920);
  EXPECT_NEAR(10 * std::log10(dlg->m_param.vVoices[2]._dThr()), -30.0, 1e-9);
  EXPECT_EQ(dlg->m_param.vVoices[2].bFirst, 1);
}

TEST_F(ToneCognDlgTest, ParameterFilesRoundTripAndBrokenListsAreRefused) {
  open();
  // Makes five voices, which sets the saved file apart from the default of four.
  dlg->addVoice(CToneCognVoice::bass);
  const CToneCognParam saved = dlg->m_param;
  const std::string path = (dir / "p.cogn").string();
  files.answer(path);
  dlg->onCommand(40902);
  EXPECT_TRUE(shown("Speichern erfolgreich."));

  CToneCognParam broken = saved;
  // Puts the bass first and the melody third. The file itself is well formed, but the leading
  // places hold the wrong types, and it is refused with the same message as a damaged one.
  std::swap(broken.vVoices[0], broken.vVoices[2]);
  const std::string bad = (dir / "bad.cogn").string();
  {
    // The inner block destroys the archive and then the file before the dialog is asked to open
    // the path.
    CDiskFile f;
    ASSERT_TRUE(f.open(bad, CDiskFile::modeCreate));
    CArchive ar(f, CArchive::store);
    writeParamFile(ar, param_file::cogn, [&](CArchive& a) { broken.serialize(a); });
  }
  messages.clear();
  files.answer(bad);
  dlg->onCommand(40901);
  EXPECT_TRUE(shown("Ungültiges Dateiformat."));
  EXPECT_EQ(dlg->m_param.getNumVoices(), 5);

  dlg->onCommand(40900);  // defaults: four voices
  EXPECT_EQ(dlg->m_param.getNumVoices(), 4);
  files.answer(path);
  dlg->onCommand(40901);
  EXPECT_EQ(dlg->m_param.getNumVoices(), 5);
  EXPECT_EQ(dlg->sheet()->count(), 6);
}

TEST_F(ToneCognDlgTest, SmallDialogsSpeakInTheRightNumber) {
  // The texts are set on construction, so the dialog need not be shown. One name gives the
  // singular wording; two are joined with a slash.
  CToneCognApplyDlg one({"Bass"});
  EXPECT_EQ(dlgtest::ctl<QLabel>(&one, 1000)->text().toStdString(), "Warnung: Die Stimme");
  EXPECT_EQ(dlgtest::ctl<QLabel>(&one, 1001)->text().toStdString(), "'Bass'");
  EXPECT_NE(dlgtest::ctl<QLabel>(&one, 1002)->text().toStdString().find("enthält"), std::string::npos);
  CToneCognApplyDlg two({"Melodie", "Bass"});
  EXPECT_EQ(dlgtest::ctl<QLabel>(&two, 1001)->text().toStdString(), "'Melodie' / 'Bass'");
}

TEST_F(ToneCognDlgTest, EachVoiceTypeGrabbedInBothLayouts) {
  for (int extended = 0; extended < 2; ++extended) {
    CToneCognDlgConf conf;
    conf.m_bExtended = extended;
    open({}, conf);
    for (int tab = 0; tab < 4; ++tab) {
      dlg->sheet()->setCurrentIndex(tab);
      QApplication::processEvents();
      const QImage img = dlg->grab().toImage();
      EXPECT_FALSE(img.isNull());
      // Kept in the test's folder for viewing; the test itself demands only that the picture is
      // not empty.
      img.save(QString::fromStdString((dir / ("tab" + std::to_string(tab) + "-" + std::to_string(extended) + ".png")).string()));
    }
    // The layout switch selects a different page form: 301 or 304 for the melody, 303 or 306 for
    // the bass on tab 3.
    EXPECT_EQ(page(0)->objectName().toStdString(), extended ? "page301" : "page304");
    EXPECT_EQ(page(3)->objectName().toStdString(), extended ? "page303" : "page306");
  }
}

}  // namespace

namespace {

// The slider goes by the modifiers its mouse events carry; the keyboard
// read live (the dialog's timer) always says the opposite here.
TEST_F(ToneCognDlgTest, ShiftDragsTheCursorFinelyUntilTheDragEnds) {
  open();  // marked range 100 .. 1100, cursor at 100
  Qt::KeyboardModifiers live = Qt::ShiftModifier;
  dlg->m_modifierKeys = [&live] { return live; };
  auto* slider = dlgtest::ctl<QSlider>(dlg.get(), 1120);
  // Coarse rule: the slider's 10000 steps cover the 1000 samples of the range, so position 5000
  // means 100 + 500 = 600.
  const auto sampleAt = [&] { return 100 + roundToInt(slider->sliderPosition() / 10.0); };
  const QPoint at = dlgtest::sliderHandleCentre(slider);
  const int step = slider->width() / 4;
  dlgtest::leftMouse(slider, QEvent::MouseButtonPress, at);
  dlgtest::leftMouse(slider, QEvent::MouseMove, at + QPoint(2 * step, 0));
  // A loose bound, as the exact position depends on the widget's size and style. It makes sure the
  // handle really moved.
  ASSERT_GT(slider->sliderPosition(), 3000);
  EXPECT_EQ(host.cursor, sampleAt());
  // Shift with the move: fine from here, the whole width 1000 samples.
  live = Qt::NoModifier;
  const int anchorSample = host.cursor;
  dlgtest::leftMouse(slider, QEvent::MouseMove, at + QPoint(3 * step, 0), Qt::ShiftModifier);
  // The first move with Shift only sets the anchor: the handle moves on, the cursor stays. Later
  // moves count from this pair of handle position and sample.
  EXPECT_EQ(host.cursor, anchorSample);
  const int anchorPos = slider->sliderPosition();
  // The fine mode lasts until the drag ends, Shift let go of or not.
  live = Qt::ShiftModifier;
  dlgtest::leftMouse(slider, QEvent::MouseMove, at + QPoint(step, 0));
  ASSERT_LT(slider->sliderPosition(), anchorPos);
  // With anchor sample 600 at position 7500, going back to 2500 gives 600 - 500 = 100, where the
  // coarse rule would give 350. The result is held within the marked range.
  EXPECT_EQ(host.cursor, std::clamp(anchorSample + roundToInt((slider->sliderPosition() - anchorPos) / 10000.0 * 1000.0),
                                    100, 1100));
  dlgtest::leftMouse(slider, QEvent::MouseButtonRelease, at + QPoint(step, 0));
  EXPECT_FALSE(dlg->isDragging());
  // During a fine drag handle and cursor drift apart; releasing the button moves the handle to
  // where the cursor is.
  EXPECT_EQ(slider->value(), std::clamp(roundToInt((host.cursor - 100) * 10.0), 0, 10000));  // back at the cursor
  // A new drag starts coarse.
  const QPoint handle = dlgtest::sliderHandleCentre(slider);
  dlgtest::leftMouse(slider, QEvent::MouseButtonPress, handle);
  dlgtest::leftMouse(slider, QEvent::MouseMove, handle - QPoint(step, 0));
  EXPECT_EQ(host.cursor, sampleAt());
  dlgtest::leftMouse(slider, QEvent::MouseButtonRelease, handle - QPoint(step, 0));
  // The earlier lambda refers to a local variable that ends before the dialog does.
  dlg->m_modifierKeys = [] { return Qt::KeyboardModifiers(); };
  host.cursor = 350;
  dlg->onPlayTick();
  // The tick makes the slider follow the cursor: (350 - 100) * 10 = 2500.
  EXPECT_EQ(slider->value(), 2500);
}

TEST_F(ToneCognDlgTest, ConfigurationPresetsOfAccompanimentAndBass) {
  open();
  CToneCognPage* acc = pageOfVoice(1);
  CToneCognPage* bass = pageOfVoice(2);
  ASSERT_NE(acc->accompControl(), nullptr);
  ASSERT_NE(bass->bassControl(1), nullptr);
  CAccompHarmRhythmConfig expected = dlg->m_param.vVoices[1].accompSection.accompConfig;
  // Applied to a copy of the voice's present configuration, so anything the preset leaves alone
  // agrees as well.
  expected.setPreset(3, CTimeSignature());
  EXPECT_TRUE(acc->onCommand(40946 + 3));
  EXPECT_TRUE(dlg->m_param.vVoices[1].accompSection.accompConfig == expected);
  // This local hides the fixture's shown() for the rest of the test. It receives what the control
  // displays, which must match the stored parameters.
  CAccompHarmRhythmConfig shown;
  acc->accompControl()->getConfig(shown);
  EXPECT_TRUE(shown == expected);
  CBassBeatAreaConfig changes = dlg->m_param.vVoices[2].bassSection.bassChanges;
  CBassBeatAreaConfig attacks = dlg->m_param.vVoices[2].bassSection.bassAttacks;
  // A single bass command sets both areas. The second argument tells them apart: 0 for the
  // changes, 1 for the attacks.
  changes.setPreset(1, 0, CTimeSignature());
  attacks.setPreset(1, 1, CTimeSignature());
  EXPECT_TRUE(bass->onCommand(40967 + 1));
  EXPECT_TRUE(dlg->m_param.vVoices[2].bassSection.bassChanges == changes);
  EXPECT_TRUE(dlg->m_param.vVoices[2].bassSection.bassAttacks == attacks);
  // Returning false reports the command as not handled by this page.
  EXPECT_FALSE(pageOfVoice(0)->onCommand(40946));  // not a melody's command
  EXPECT_TRUE(dlg->m_bParamsChanged);
}

}  // namespace

namespace {

TEST_F(ToneCognDlgTest, OrderDialogMarksNewPlacesAndKeepsLoneEntriesStill) {
  std::vector<std::string> names[3] = {{"M1"}, {"B1", "B2"}, {"Ba1"}};
  // One list per voice type, in the order melody, accompaniment, bass, holding indices into the
  // voice list. The two accompaniments are voices 1 and 3.
  std::vector<int32_t> voices[3] = {{0}, {1, 3}, {2}};
  CToneCognVoiceOrderDlg d(names, voices);
  auto* melodies = dlgtest::ctl<QListWidget>(&d, 1010);
  melodies->setCurrentRow(0);
  // A single melody has nowhere to go, so both of its move buttons stay disabled even while it is
  // selected.
  EXPECT_FALSE(dlgtest::ctl<QWidget>(&d, 1011)->isEnabled());
  EXPECT_FALSE(dlgtest::ctl<QWidget>(&d, 1012)->isEnabled());
  auto* accs = dlgtest::ctl<QListWidget>(&d, 1020);
  accs->setCurrentRow(0);
  EXPECT_TRUE(dlgtest::ctl<QWidget>(&d, 1022)->isEnabled());
  d.move(1, 1);
  // An entry keeps its old name and shows its new place beside it, and the voice indices move
  // along with the entries.
  EXPECT_EQ(accs->item(0)->text().toStdString(), "B2   (neu: B1)");
  EXPECT_EQ(accs->item(1)->text().toStdString(), "B1   (neu: B2)");
  EXPECT_EQ(d.m_voices[1], (std::vector<int32_t>{3, 1}));
  // The selection followed the moved entry to the second row, so moving up undoes the first step.
  // Back in its old place, the entry loses its mark.
  d.move(1, -1);
  EXPECT_EQ(accs->item(0)->text().toStdString(), "B1");
}

TEST_F(ToneCognDlgTest, ReorderingMovesTabsAndStaffVoicesUnlessTheyHaveTones) {
  open();
  // Different thresholds identify the two accompaniments after they have changed places.
  dlg->m_param.vVoices[1]._dThr() = 0.01;
  dlg->m_param.vVoices[3]._dThr() = 0.03;
  // Queues the answer for the order dialog: move the first accompaniment down, tick the box for
  // the staff voices if wanted, and confirm. It has to be called before reorderVoices().
  auto swapAccompaniments = [](bool withStaff) {
    onModal<CToneCognVoiceOrderDlg>([withStaff](CToneCognVoiceOrderDlg* d) {
      dlgtest::ctl<QListWidget>(d, 1020)->setCurrentRow(0);
      dlgtest::click(d, 1022);
      if (withStaff) dlgtest::click(d, 1000);
      dlgtest::click(d, IDOK);
    });
  };
  swapAccompaniments(true);
  dlg->reorderVoices();
  EXPECT_DOUBLE_EQ(dlg->m_param.vVoices[1]._dThr(), 0.03);
  // The leading mark belongs to the place, not to the voice, so it does not travel with the
  // threshold.
  EXPECT_EQ(dlg->m_param.vVoices[1].bFirst, 1);
  EXPECT_EQ(dlg->m_param.vVoices[3].bFirst, 0);
  // The staff voices went along: the leading accompaniment still writes into 4,
  // which now holds what 5 held.
  EXPECT_EQ(dlg->m_param.vnScoreVoice[1], 4);
  EXPECT_EQ(host.staff[4].name, "Begleitung 2");
  EXPECT_EQ(host.staff[5].name, "Begleitung 1");
  EXPECT_TRUE(messages.shown().empty());

  // Staff voice 4 now has notes in the document. The voices still swap back, but its name stays
  // where it is, and the message says so.
  host.voicesWithTones = {4};
  swapAccompaniments(true);
  dlg->reorderVoices();
  EXPECT_DOUBLE_EQ(dlg->m_param.vVoices[1]._dThr(), 0.01);
  EXPECT_TRUE(shown("Registerkarten erfolgreich umgeordnet.\n\nEs konnten aber nicht alle Notenbildstimmen "
                    "umgeordnet werden, da einige von ihnen bereits Töne im Dokument besitzen."));
  EXPECT_EQ(host.staff[4].name, "Begleitung 2");
}

}  // namespace

namespace {

// Files saved under 3/4 and loaded into a 4/4 project are adapted and say so.
TEST_F(ToneCognDlgTest, FilesOfAnotherTimeSignatureNameBoth) {
  // Set before opening, so that the dialog works with the project's 3/4 when it writes both files.
  host.ts = CTimeSignature{3, 4};
  open();
  const std::string cogn = (dir / "waltz.cogn").string(), cognv = (dir / "waltz.cognv").string();
  files.answer(cogn);
  dlg->onCommand(40902);
  files.answer(cognv);
  pageOfVoice(1)->onCommand(40921);
  // No answer is queued for the abort question: saving is not a change to the parameters, so the
  // dialog closes at once.
  dlgtest::click(dlg.get(), 1200);
  ASSERT_FALSE(dlg->isVisible());

  host.ts = CTimeSignature{4, 4};
  open();
  messages.clear();
  files.answer(cogn);
  dlg->onCommand(40901);
  EXPECT_TRUE(shown("Erkennungsparameter erfolgreich geladen. Es konnten allerdings nicht alle Einstellungen exakt "
                    "übernommen werden, da das aktuelle Projekt einen anderen Takt verwendet (4/4), als in der "
                    "Erkennungsparameter-Datei gespeichert (3/4)."));
  EXPECT_EQ(dlg->m_param.vVoices[1].accompSection.accompConfig.timeSig, (CTimeSignature{4, 4}));
  messages.clear();
  // Saved from voice 1, the leading accompaniment, and loaded into voice 3, which is not leading.
  files.answer(cognv);
  pageOfVoice(3)->onCommand(40920);
  EXPECT_TRUE(shown("(4/4), als in der Erkennungsstimmen-Datei gespeichert (3/4)."));
  EXPECT_EQ(dlg->m_param.vVoices[3].bFirst, 0);  // the page's own variant stays
  EXPECT_EQ(dlg->m_param.vVoices[3].accompSection.accompConfig.timeSig, (CTimeSignature{4, 4}));
}

}  // namespace

namespace {

TEST_F(ToneCognDlgTest, PageTooltipsFollowTheVoiceType) {
  open();
  // The same control id can mean different things on different pages: 1202 is the first-voice
  // option for an accompaniment but the triplet setting for a melody. Only the beginning of each
  // text is compared.
  struct Case {
    int voice, id;
    const char* start;
  } cases[] = {
      {0, 1101, "Nur Melodietöne, die diese Lautstärke erreichen"},
      {2, 1100, "Nur Basstöne, die diese Lautstärke erreichen"},
      {1, 1202, "Ist diese Option aktiv, bedeutet dies, dass diese Begleitung die erste Stimme"},
      {0, 1202, "Legt fest, ob Triolen notiert werden dürfen."},
      {3, 1301, "Midi-Grundlautstärke (0 - 127).\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Begleitungsstimmen."},
      {0, 1102, "In der oberen Leiste 'Analyse' legen Sie fest, welcher Tonhöhenbereich\r\n bei Erkennen der Melodie"},
      {1, 1102, "Die obere Leiste 'Analyse' legt fest, in welchem Tonhöhenbereich\r\n beim Erkennen der Begleitung"},
      {2, 1102, "Die obere Leiste 'Analyse' legt fest, in welchem Tonhöhenbereich\r\n nach Basstönen"},
      {1, 1200, "Die Grafik zeigt einen Takt. Bearbeitung mit linker/rechter Maustaste.\r\nIn der oberen Leiste 'Harmonisierung'"},
      {2, 1200, "Die Grafik zeigt einen Takt. Bearbeitung mit linker/rechter Maustaste.\r\nDefinieren Sie hier Bereiche"},
      {2, 1201, "Die Grafik zeigt einen Takt. Bearbeitung mit linker/rechter Maustaste.\r\nErstellen Sie hier den gewünschten"},
      {0, 1320, "Wert für festen Midi-Anschlag (1 - 127).\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Melodiestimmen."},
      {1, 1322, "Wert für festen Midi-Anschlag (1 - 127).\r\nAlt-Taste bewirkt gemeinsame Anpassung bei allen Begleitungsstimmen.\r\nAlt+Strg-Taste"},
      {2, 1321, "Umrechnungsfaktor zwischen originaler Wave-Lautstärke und Midi-Anschlag.\r\n Alt-Taste bewirkt gemeinsame Anpassung bei allen Bassstimmen.\r\nOrientieren Sie sich"},
      {1, 1323, "Umrechnungsfaktor zwischen originaler Wave-Lautstärke und Midi-Anschlag.\r\n Alt-Taste bewirkt gemeinsame Anpassung bei allen Begleitungsstimmen.\r\n Alt+Strg-Taste bewirkt gemeinsame Anpassung bei allen Stimmen der Stimmengruppe.\r\nOrientieren"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(dlgtest::ctl<QWidget>(pageOfVoice(c.voice), c.id)->toolTip().startsWith(QString::fromUtf8(c.start)))
        << c.voice << " " << c.id;
  // The dialog's own controls beside the pages.
  const struct {
    int id;
    const char* start;
  } own[] = {
      {1112, "Verschiedene Optionen, die Vorschau betreffend."},
      {1130, "Auswahl, ob das Original oder das Ergebnis der Erkennung"},
      {1131, "Auswahl, ob das Original oder das Ergebnis der Erkennung"},
      {1200, "Schließt den Dialog, wobei das Vorschauergebnis"},
      {1201, "Schließt den Dialog und verwirft das aktuelle Vorschauergebnis"},
  };
  for (const auto& c : own) {
    QWidget* w = dlgtest::ctl<QWidget>(dlg.get(), c.id);
    // Ids such as 1200 and 1201 also occur on the pages, so this makes sure the dialog's own
    // control was found and not one inside a tab.
    EXPECT_EQ(w->parentWidget(), dlg.get()) << c.id;
    EXPECT_TRUE(w->toolTip().startsWith(QString::fromUtf8(c.start))) << c.id;
  }
}

}  // namespace
