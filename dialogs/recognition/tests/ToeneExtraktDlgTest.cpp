/*
 * Drives CToeneExtraktDlg with simulated typing, clicks and slider drags and checks what arrives
 * in its m_param record, in its fields and sliders, and at a fake host that counts the two
 * recognition steps. Edits reach the record while they are typed, whereas OK and saving validate
 * first and refuse a bad entry. The fixture puts scripted message and file services in place, so
 * an answer must be queued before the action that asks for it. A change that outdates step 1
 * switches preview and playback off, while other changes just run step 2 again.
 */
#include "dialogs/recognition/PitchEqEditor.h"
#include "dialogs/recognition/ToeneExtraktDlg.h"
#include "dialogs/recognition/ToeneExtraktPages.h"
#include "dialogs/recognition/tests/FakeRecogHost.h"
#include "dialogs/records/ParamFile.h"
#include "framework/Error.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Members are destroyed in reverse order: the dialog goes first, then the scoped services, then
// what they refer to. Keep host and the scripted services declared above the members that use
// them.
struct ToeneExtraktDlgTest : ::testing::Test {
  FakeRecogHost host;
  ScriptedMessageService messages;
  ScopedMessageService scopedMessages{messages};
  ScriptedFileDialogService files;
  ScopedFileDialogService scopedFiles{files};
  std::unique_ptr<CToeneExtraktDlg> dlg;

  // The remembered page and place outlive a dialog, so without this reset a test could open where
  // an earlier one left off.
  void SetUp() override { CToeneExtraktDlg::resetRemembered(); }

  // A second call builds the new dialog before the assignment destroys the old one. Widget
  // pointers taken earlier are dangling from then on, while host keeps its counters and settings.
  CToeneExtraktDlg& open(int channel = -1, const CToneExtractParam& p = {}) {
    dlg = std::make_unique<CToeneExtraktDlg>(host, channel, p);
    dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    return *dlg;
  }
  // The cast is unchecked: i must be the index of a tab that really holds a CToeneExtraktPage.
  CToeneExtraktPage* page(int i) const {
    return static_cast<CToeneExtraktPage*>(dlg->m_pSheet->widget(i));
  }
  template <typename T = QWidget>
  T* ctl(QWidget* w, int id) const {
    return w->findChild<T*>(ctlName(id));
  }
  void click(int id) { QTest::mouseClick(ctl<QPushButton>(dlg.get(), id), Qt::LeftButton); }
  // A button stretched by its layout takes clicks on its indicator only.
  static void clickIndicator(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
  }
  // The old text is selected so that the first key replaces it. The keys arrive one by one, so the
  // field passes through partial texts: "-30" is first "-", then "-3".
  void type(int pageIndex, int param, const QString& text) {
    dlg->m_pSheet->setCurrentIndex(pageIndex);
    QLineEdit* e = page(pageIndex)->edit(param);
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  std::string lastMessage() const {
    const auto shown = messages.shown();
    return shown.empty() ? std::string() : shown.back().text;
  }
  std::string outFile(const char* name) const { return std::string(QS_TEST_OUT_DIR "/") + name; }
};

TEST_F(ToeneExtraktDlgTest, TypedValuesAndSliderEndsReachTheRecord) {
  open();
  type(0, 0, "-30");
  // The field is in decibels and the record holds a power ratio: 10^(-30/10) = 0.001. The slider
  // stands at 400 here and at 1000 for 0 dB, which fits 20 steps per decibel.
  EXPECT_NEAR(dlg->m_param.onsetThreshold, 0.001, 1e-15);
  EXPECT_EQ(page(0)->slider(0)->value(), 400);
  EXPECT_TRUE(dlg->m_bChanged);

  // Outside the scale: taken, slider at its right end.
  type(0, 0, "10");
  // The slider is clamped but the record is not: 10 dB is stored as 10^(10/10) = 10.
  EXPECT_NEAR(dlg->m_param.onsetThreshold, 10.0, 1e-12);
  EXPECT_EQ(page(0)->slider(0)->value(), 1000);

  // Home goes first because the slider already stands at its maximum, where End alone would change
  // nothing and leave the typed 10 in the field.
  QTest::keyClick(page(0)->slider(0), Qt::Key_Home);
  QTest::keyClick(page(0)->slider(0), Qt::Key_End);
  EXPECT_EQ(page(0)->edit(0)->text(), "0.0");
  EXPECT_DOUBLE_EQ(dlg->m_param.onsetThreshold, 1.0);

  // "Wichtigkeitsfilter" at its left end is exactly 0.
  QTest::keyClick(page(0)->slider(4), Qt::Key_Home);
  EXPECT_EQ(dlg->m_param.importanceFilter, 0.0);
  EXPECT_EQ(page(0)->edit(4)->text(), "0.00");

  // 0 is a valid duration and puts its slider to the left end.
  type(2, 2, "0");
  EXPECT_EQ(dlg->m_param.minDuration, 0.0);
  EXPECT_EQ(page(2)->slider(2)->value(), 0);

  // The noise slider is the value minus one.
  QTest::keyClick(page(2)->slider(0), Qt::Key_End);
  EXPECT_EQ(dlg->m_param.noiseSamples, 10);
  EXPECT_EQ(page(2)->edit(0)->text(), "10");
}

TEST_F(ToeneExtraktDlgTest, InvalidEntriesKeepTheDialogOpenWithTheirFieldFocused) {
  // Two entries fail by arithmetic: 10^(4000/10) overflows a double to infinity and 10^(-4000/10)
  // underflows to 0. The last three lie just above 100, the highest value taken in those fields.
  struct Case {
    int page, param;
    const char* text;
  } cases[] = {
      {2, 0, "11"},    // "Rauschunterdrückung" takes 1 .. 10 only
      {2, 0, "2.5"},
      {2, 0, "0"},
      {0, 3, "0"},     // the MIDI-velocity factor must be above 0
      {0, 0, "4000"},  // a decibel figure whose ratio is not finite
      {0, 0, "-4000"}, // ... or whose ratio is 0
      {3, 4, "x"},
      // Beyond what the stored settings can hold: such a ".recog" file or
      // project would not load back.
      {0, 0, "100.1"},
      {2, 2, "101"},
      {3, 5, "101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    open();
    type(c.page, c.param, c.text);
    // Leaves the page of the bad field, so that the checks below can tell that OK jumps back to
    // it.
    dlg->m_pSheet->setCurrentIndex(4);
    click(IDOK);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(lastMessage(), "Ungültige Eingabe.");
    EXPECT_EQ(messages.shown().back().style & MB_ICONMASK, unsigned(MB_ICONERROR));
    EXPECT_EQ(dlg->m_pSheet->currentIndex(), c.page);
    EXPECT_EQ(dlg->focusWidget(), page(c.page)->edit(c.param));
  }
}

TEST_F(ToeneExtraktDlgTest, NoiseSuppressionTakesOneToTen) {
  for (const char* text : {"1", "10"}) {
    open();
    type(2, 0, text);
    click(IDOK);
    EXPECT_EQ(dlg->result(), IDOK);
    EXPECT_EQ(dlg->m_param.noiseSamples, std::atoi(text));
  }
}

TEST_F(ToeneExtraktDlgTest, TheLargestEntriesLoadBackFromAParameterFile) {
  open();
  type(0, 0, "100");
  type(0, 3, "1000000");
  type(1, 1, "100");
  type(2, 2, "100");
  type(3, 0, "100");
  type(3, 5, "100");
  const std::string path = outFile("largest.recog");
  files.answer(path);
  dlg->saveParamFile();
  ASSERT_EQ(lastMessage(), "Speichern erfolgreich.");
  CToneExtractParam loaded;
  // Read through the loader and not the dialog, so a record that cannot be loaded shows up as a
  // result code.
  ASSERT_EQ(loadParamRecord(path, param_file::recog, loaded).result, ParamFileResult::ok);
  EXPECT_TRUE(loaded == dlg->m_param);
  EXPECT_EQ(loaded.minDuration, 100.0);
}

TEST_F(ToeneExtraktDlgTest, UncheckingAFilterDisablesItsFieldsAndKeepsTheValues) {
  open();
  dlg->m_pSheet->setCurrentIndex(3);
  auto* octave = ctl<QCheckBox>(page(3), 1000);
  clickIndicator(octave);
  EXPECT_EQ(dlg->m_param.octaveFilterOn, 0);
  // The check box governs fields 0 and 1. Field 2 stays enabled, which shows that the page is not
  // switched off as a whole.
  for (int i : {0, 1}) {
    EXPECT_FALSE(page(3)->edit(i)->isEnabled());
    EXPECT_FALSE(page(3)->slider(i)->isEnabled());
  }
  EXPECT_TRUE(page(3)->edit(2)->isEnabled());
  EXPECT_EQ(dlg->m_param.octaveLevelRatio, 0.5);
  EXPECT_EQ(page(3)->edit(0)->text(), "0.50");
}

TEST_F(ToeneExtraktDlgTest, SwitchedOffDetectionsOpenAsThresholdOne) {
  CToneExtractParam p;
  p.reattackOn = 0;
  open(-1, p);
  // Opening turns the switch back on and expresses "off" as the ratio 1.0, which is 0 dB and the
  // right end of the slider.
  EXPECT_EQ(dlg->m_param.reattackOn, 1);
  EXPECT_EQ(dlg->m_param.reattackThreshold, 1.0);
  EXPECT_EQ(page(0)->slider(1)->value(), 1000);
}

TEST_F(ToeneExtraktDlgTest, StandardChangesRerunStepTwoOnlyAndNoiseSwitchesThePreviewOff) {
  open();
  click(1111);
  EXPECT_TRUE(dlg->isPreviewOn());
  EXPECT_EQ(host.step1Calls, 1);
  EXPECT_EQ(host.step2Calls, 1);

  type(0, 2, "-35");
  EXPECT_EQ(host.step1Calls, 1);
  // Typed key by key, the value may start step 2 more than once, hence no exact count.
  EXPECT_GT(host.step2Calls, 1);
  EXPECT_TRUE(dlg->isPreviewOn());
  EXPECT_TRUE(dlg->m_bStep1Current);

  click(1110);  // play the recognised notes
  EXPECT_TRUE(host.playing);
  EXPECT_EQ(host.source, 2);

  // The noise setting feeds step 1, so the result of that step is outdated. Playback, the shown
  // preview and the pressed button all have to go with it.
  type(2, 0, "6");
  EXPECT_FALSE(dlg->isPreviewOn());
  EXPECT_FALSE(dlg->isPlayOn());
  EXPECT_FALSE(dlg->m_bStep1Current);
  EXPECT_FALSE(host.playing);
  EXPECT_FALSE(host.previewShown);
  EXPECT_FALSE(ctl<QPushButton>(dlg.get(), 1111)->isChecked());

  click(1111);
  EXPECT_EQ(host.step1Calls, 2);
}

TEST_F(ToeneExtraktDlgTest, PlayAndPreviewButtonsPullEachOther) {
  open();
  click(1110);  // play while the preview is off
  EXPECT_TRUE(dlg->isPlayOn());
  EXPECT_TRUE(dlg->isPreviewOn());
  EXPECT_TRUE(host.playing);

  clickIndicator(ctl<QRadioButton>(dlg.get(), 1130));
  EXPECT_EQ(host.source, 0);
  EXPECT_TRUE(host.playing);

  click(1111);  // preview off stops playback
  EXPECT_FALSE(dlg->isPlayOn());
  EXPECT_FALSE(host.playing);
  EXPECT_FALSE(host.previewShown);

  // The click first pulls the preview on and then fails to play. Play falls back, but the preview
  // stays on.
  host.playRefused = true;
  click(1110);
  EXPECT_FALSE(dlg->isPlayOn());
  EXPECT_TRUE(dlg->isPreviewOn());
}

TEST_F(ToeneExtraktDlgTest, ACancelledFirstStepReleasesBothButtons) {
  // A play click needs the preview and the preview needs step 1, so a failed step 1 has to undo
  // both states.
  host.step1Succeeds = false;
  open();
  click(1110);
  EXPECT_FALSE(dlg->isPlayOn());
  EXPECT_FALSE(dlg->isPreviewOn());
  EXPECT_FALSE(host.previewShown);
  EXPECT_FALSE(host.playing);
  EXPECT_FALSE(ctl<QPushButton>(dlg.get(), 1110)->isChecked());
}

TEST_F(ToeneExtraktDlgTest, PlaceAndPageAreRememberedAfterOkAndKeepNotAfterCancel) {
  // Source 0 differs from the 2 that stands for the recognised notes, so a source that was not put
  // back after playing would show in the check after OK.
  host.cursor = 5000;
  host.source = 0;
  open();
  EXPECT_EQ(host.cursor, host.first);  // the opening moves the cursor to the range
  dlg->m_pSheet->setCurrentIndex(2);
  dlg->move(dlg->pos() + QPoint(37, 23));
  const QRect place = dlg->geometry();
  click(1110);
  click(IDOK);
  EXPECT_EQ(dlg->result(), IDOK);
  EXPECT_FALSE(host.playing);
  EXPECT_FALSE(host.previewShown);
  EXPECT_EQ(host.source, 0);  // restored
  EXPECT_EQ(host.cursor, host.first);  // OK leaves the cursor where it is

  open();
  EXPECT_EQ(dlg->m_pSheet->currentIndex(), 2);
  EXPECT_EQ(dlg->geometry(), place);
  dlg->m_pSheet->setCurrentIndex(3);
  QTest::keyClick(dlg.get(), Qt::Key_Escape);  // ends nothing
  EXPECT_TRUE(dlg->isVisible());
  // Cancel does not store the page: 3 is current now, yet the next dialog opens on 2.
  click(1200);  // nothing changed: no question
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(dlg->result(), IDCANCEL);

  host.cursor = 7000;
  open();
  EXPECT_EQ(dlg->m_pSheet->currentIndex(), 2);
  dlg->m_pSheet->setCurrentIndex(1);
  // Ending with resultKeep stores the page as OK does, but puts the cursor back to 7000, where OK
  // leaves it at the range.
  click(1201);
  EXPECT_EQ(dlg->result(), CToeneExtraktDlg::resultKeep);
  EXPECT_EQ(host.cursor, 7000);  // back where it was

  open();
  EXPECT_EQ(dlg->m_pSheet->currentIndex(), 1);
}

TEST_F(ToeneExtraktDlgTest, CancelAfterAChangeAsksFirst) {
  open();
  type(0, 0, "-20");
  // click(1200) does not return until the question is answered, so the answer is scheduled
  // beforehand and runs in the question's own event loop. The flag records whether the question
  // came at all.
  bool asked = false;
  // "Nein": the dialog stays with its values.
  QTimer::singleShot(0, [&] {
    auto* ask = qobject_cast<CRecogAbortDlg*>(QApplication::activeModalWidget());
    asked = ask != nullptr;
    if (ask) QTest::mouseClick(ask->findChild<QPushButton*>(ctlName(IDCANCEL)), Qt::LeftButton);
  });
  click(1200);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_NEAR(dlg->m_param.onsetThreshold, 0.01, 1e-12);

  // "Ja" with "diese Meldung nicht mehr anzeigen": closes and stores the flag.
  QTimer::singleShot(0, [&] {
    auto* ask = qobject_cast<CRecogAbortDlg*>(QApplication::activeModalWidget());
    if (!ask) return;
    auto* box = ask->findChild<QCheckBox*>(ctlName(1000));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QTest::mouseClick(ask->findChild<QPushButton*>(ctlName(IDOK)), Qt::LeftButton);
  });
  click(1200);
  EXPECT_EQ(dlg->result(), IDCANCEL);
  EXPECT_TRUE(host.abortOff);
}

TEST_F(ToeneExtraktDlgTest, ChannelNote) {
  // With two channels the note appears for a single chosen one, 0 as L and 1 as R. A channel of -1
  // shows none, nor does a host with one channel.
  struct Case {
    int channels, channel;
    bool shown;
    const char* text;
  } cases[] = {{1, 0, false, ""}, {2, -1, false, ""}, {2, 0, true, "Nur L-Kanal!"}, {2, 1, true, "Nur R-Kanal!"}};
  for (const Case& c : cases) {
    host.channels = c.channels;
    open(c.channel);
    auto* note = ctl<QLabel>(dlg.get(), 1300);
    EXPECT_EQ(note->isVisible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(note->text().toStdString(), c.text);
    }
  }
}

// The keyboard as the program reads it live, through the window system: on
// a busy machine it differs from what a mouse event carries.
struct LiveKeysOfWindow {
  QWindow* window;
  // windowHandle() is null until the widget has a native window, so w must have been shown.
  // Sending the key to the QWindow passes it through the window system layer, where
  // queryKeyboardModifiers() picks it up.
  LiveKeysOfWindow(QWidget* w, Qt::KeyboardModifiers held) : window(w->windowHandle()) {
    if (held) QTest::keyPress(window, Qt::Key_Shift, held);
  }
  // Releases Shift even when a test stops halfway, or the key would seem held in the tests that
  // follow.
  ~LiveKeysOfWindow() { QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier); }
};

TEST_F(ToeneExtraktDlgTest, SliderDragsMoveThePlayCursorAndFineModeCoversThousandSamples) {
  open();
  click(1110);
  QSlider* s = ctl<QSlider>(dlg.get(), 1120);
  host.cursor = 1000;
  dlg->onPlayTick();
  EXPECT_EQ(s->value(), 0);
  // 10000 samples into the area are 5000 slider steps: (11000 - 1000) / 2.
  host.cursor = 11000;
  dlg->onPlayTick();
  EXPECT_EQ(s->value(), 5000);

  // Area 1000 .. 21000 over the slider's 10000 steps.
  const auto sampleOf = [&] { return 1000 + 2 * s->sliderPosition(); };
  const QPoint at = dlgtest::sliderHandleCentre(s);
  const int step = s->width() / 5;
  {
    // The keyboard holds Shift by now; the events carry none: a plain drag.
    LiveKeysOfWindow keyboard(dlg.get(), Qt::ShiftModifier);
    // Stops the test if the simulated key did not arrive, because the plain drag would then prove
    // nothing.
    ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    dlgtest::leftMouse(s, QEvent::MouseButtonPress, at);
    dlgtest::leftMouse(s, QEvent::MouseMove, at - QPoint(step, 0));
    EXPECT_TRUE(dlg->isDragging());
    EXPECT_EQ(host.freezeCalls, 1);
    ASSERT_LT(s->sliderPosition(), 4000);
    EXPECT_EQ(host.cursor, sampleOf());
  }
  // Shift with the move, let go of by the time it is handled: fine mode
  // from here on, the whole width 1000 samples, until the drag ends.
  const int from = host.cursor, fromPos = s->sliderPosition();
  dlgtest::leftMouse(s, QEvent::MouseMove, at, Qt::ShiftModifier);
  // The move that switches to fine mode shifts the slider but not the cursor; the slider's new
  // position is the anchor for what follows.
  EXPECT_EQ(host.cursor, from);
  const int anchor = s->sliderPosition();
  ASSERT_GT(anchor, fromPos);
  dlgtest::leftMouse(s, QEvent::MouseMove, at + QPoint(2 * step, 0));
  ASSERT_GT(s->sliderPosition(), anchor);
  // In fine mode a way of 4000 steps is 4000 / 10000 * 1000 = 400 samples; in a plain drag it
  // would be 8000.
  EXPECT_EQ(host.cursor, from + static_cast<int>(std::lround(double(s->sliderPosition() - anchor) / 10000 * 1000)));
  dlgtest::leftMouse(s, QEvent::MouseButtonRelease, at + QPoint(2 * step, 0));
  EXPECT_FALSE(dlg->isDragging());
  // Two samples share a step, so odd distances are rounded up: cursor 4401 gives (3401 + 1) / 2 =
  // 1701.
  EXPECT_EQ(s->value(), (host.cursor - 1000 + 1) / 2);  // back at the cursor
  EXPECT_TRUE(host.playing);                            // resumed

  // Ctrl with the press and the first move: the cursor does not jump.
  const int before = host.cursor;
  const QPoint handle = dlgtest::sliderHandleCentre(s);
  dlgtest::leftMouse(s, QEvent::MouseButtonPress, handle, Qt::ControlModifier);
  dlgtest::leftMouse(s, QEvent::MouseMove, handle + QPoint(step, 0), Qt::ControlModifier);
  EXPECT_EQ(host.cursor, before);
  dlgtest::leftMouse(s, QEvent::MouseButtonRelease, handle + QPoint(step, 0), Qt::ControlModifier);
}

TEST_F(ToeneExtraktDlgTest, ParameterFilesRoundTripAndRefusalsKeepTheValues) {
  open();
  type(0, 0, "-20");
  const std::string path = outFile("roundtrip.recog");
  files.answer(path);
  dlg->saveParamFile();
  EXPECT_EQ(lastMessage(), "Speichern erfolgreich.");

  type(0, 0, "-45");
  files.answer(path);
  dlg->loadParamFile();
  EXPECT_NEAR(dlg->m_param.onsetThreshold, 0.01, 1e-12);
  EXPECT_EQ(page(0)->edit(0)->text(), "-20.0");
  EXPECT_EQ(files.requests().back().title, "Erkennungsparameter laden");

  QFile in(QString::fromStdString(path));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  in.close();

  // Apart from the garbage, the cases are made from the good file. Bytes 16 to 19 hold the
  // version, low byte first; "v2.recog" changes just these, so its message names version 2 against
  // 1.
  struct Case {
    const char* name;
    QByteArray bytes;
    std::string message;
  } cases[] = {
      {"cut.recog", bytes.left(bytes.size() - 5), "Ungültiges Dateiformat."},
      {"short.recog", bytes.left(7), "Ungültiges Dateiformat."},
      {"garbage.recog", QByteArray(200, '\x5a'), "Ungültiges Dateiformat."},
      {"v2.recog", bytes.left(16) + QByteArray("\x02\0\0\0", 4) + bytes.mid(20),
       fileVersionErrorText(2, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    type(0, 0, "-45");
    const CToneExtractParam before = dlg->m_param;
    QFile out(QString::fromStdString(outFile(c.name)));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.bytes);
    out.close();
    files.answer(outFile(c.name));
    dlg->loadParamFile();
    EXPECT_EQ(lastMessage(), c.message);
    EXPECT_TRUE(dlg->m_param == before);
    // The text is still "-45" as typed. A refill from the record would have written "-45.0", as
    // the loaded "-20.0" shows.
    EXPECT_EQ(page(0)->edit(0)->text(), "-45");
  }

  // Each dialog proposes the path last used with it.
  EXPECT_EQ(files.requests().back().fileName, outFile("garbage.recog"));
  EXPECT_EQ(files.requests()[0].title, "Erkennungsparameter speichern");

  // An invalid entry saves nothing.
  type(2, 0, "0");
  // The count must not change: validation comes before the file dialog is opened.
  const size_t asked = files.requests().size();
  dlg->saveParamFile();
  EXPECT_EQ(files.requests().size(), asked);
  EXPECT_EQ(lastMessage(), "Ungültige Eingabe.");
}

TEST_F(ToeneExtraktDlgTest, ResetOnProfiRestoresTheCurveAndSwitchesThePreviewOff) {
  open();
  dlg->m_pSheet->setCurrentIndex(2);
  dlg->m_param.pitchEqPitches = {21, 50, 108};
  dlg->m_param.pitchEqWeights = {1.0f, 0.2f, 0.5f};
  type(2, 1, "20");
  click(1111);
  messages.answer(IDYES);
  QTest::mouseClick(ctl<QPushButton>(page(2), 3000), Qt::LeftButton);
  // The reset drops the inner node and leaves the two ends, 21 and 108, at weight 1.
  EXPECT_EQ(dlg->m_param.pitchEqPitches, (std::vector<int32_t>{21, 108}));
  EXPECT_EQ(dlg->m_param.pitchEqWeights, (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(dlg->m_param.minVelocity, 1);
  EXPECT_EQ(page(2)->edit(1)->text(), "1");
  EXPECT_FALSE(dlg->isPreviewOn());
  EXPECT_FALSE(host.previewShown);

  // "Nein" changes nothing.
  type(2, 1, "20");
  messages.answer(IDNO);
  QTest::mouseClick(ctl<QPushButton>(dlg->m_pPageFile, 1002), Qt::LeftButton);
  EXPECT_EQ(dlg->m_param.minVelocity, 20);
}

TEST_F(ToeneExtraktDlgTest, CurveEditsOnProfiRefreshStepTwo) {
  open();
  click(1111);
  dlg->m_pSheet->setCurrentIndex(2);
  CPitchEqEditor* ed = static_cast<CToeneExtraktPage2*>(page(2))->editor();
  const QPoint p(ed->xOfPitch(60), ed->yOfValue(0.1));
  QTest::mouseMove(ed, p);
  QTest::mouseClick(ed, Qt::RightButton, {}, p);
  EXPECT_EQ(dlg->m_param.pitchEqPitches, (std::vector<int32_t>{21, 60, 108}));
  // One click is one change: step 2 goes from 1 run to exactly 2, and step 1 is not needed again.
  EXPECT_EQ(host.step1Calls, 1);
  EXPECT_EQ(host.step2Calls, 2);
  EXPECT_TRUE(ctl<QLabel>(page(2), 1001)->text().startsWith("Knoten: Wert = 0.1"));
}

TEST_F(ToeneExtraktDlgTest, DialogAndPagesGrabbed) {
  host.channels = 2;
  open(1);
  for (int i = 0; i < dlg->m_pSheet->count(); ++i) {
    dlg->m_pSheet->setCurrentIndex(i);
    const QImage img = dlg->grab().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(QString::fromStdString(outFile(("ToeneExtrakt" + std::to_string(i) + ".png").c_str()))));
  }
  // grab() renders the question without its being shown, so there is no modal loop to answer.
  CRecogAbortDlg ask;
  EXPECT_TRUE(ask.grab().toImage().save(QString::fromStdString(outFile("RecogAbort.png"))));
}

}  // namespace
