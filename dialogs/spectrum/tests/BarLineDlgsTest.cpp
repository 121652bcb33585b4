/*
 * Drives the bar-line dialogs through their controls, by control id, and checks the fields they
 * leave behind. The tapping tests use TapDialog, which joins a scripted message service, a fake
 * view and the dialog; tapAt moves the view's play cursor and presses Space, so no time or sound
 * is involved. Answers to questions have to be scripted before the click that raises them. Some
 * tests also save a picture of the dialog.
 */
#include "dialogs/spectrum/BarLineDlgs.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace dlgtest;

// Selecting everything first makes the keys replace the old text. Real key events are sent, so the
// edit reacts as it does to a user, which setText would not ensure.
void type(QWidget* d, int id, const QString& t) {
  auto* e = ctl<QLineEdit>(d, id);
  e->selectAll();
  QTest::keyClicks(e, t);
}
QString label(QWidget* d, int id) { return ctl<QLabel>(d, id)->text(); }

void grabTo(QWidget& w, const char* name) {
  const QString folder = QStringLiteral(QS_TEST_OUT_DIR) + "/Images";
  QDir().mkpath(folder);
  EXPECT_TRUE(w.grab().save(folder + "/" + name + ".png"));
}

// A view that plays nothing: the test moves its play cursor. 10 ms per
// sample, the marked range 100..2000.
struct FakeView : CBarLineTapHost {
  // The fields above the overrides are set by the tests or record what the dialog asked for;
  // started counts calibration and tapping together.
  int num = 4, position = 0, latency = 0;
  int started = 0, stopped = 0, clickPeriod = 0;
  double speed = 0;
  int numerator() const override { return num; }
  double samplePeriod() const override { return 0.01; }
  int outputLatencyMs() const override { return latency; }
  int playPosition() const override { return position; }
  void markedRange(int& first, int& last) const override { first = 100, last = 2000; }
  void startCalibration(int period, int) override { ++started, clickPeriod = period; }
  void startTapping(double s) override { ++started, speed = s; }
  void setSpeed(double s) override { speed = s; }
  void stopPlayback() override { ++stopped; }
};

// The member order matters: the dialog is built last and destroyed first, so the message service
// and the view outlive it.
struct TapDialog {
  ScriptedMessageService messages;
  ScopedMessageService scope{messages};
  FakeView view;
  CBarLineTapDlg d{view};
  explicit TapDialog(bool calibrated = true, int taps = 0, int beatLines = 0) {
    // The settings are made before show(). Zero taps stand for the view's numerator, and a delay
    // of 0 keeps the tests from waiting for the calibration part to collapse.
    d.m_conf.m_bCalibrated = calibrated;
    d.m_conf.m_nLatency = 0;
    d.m_conf.m_nTapsPerBar = taps;
    d.m_conf.m_nBeatLineMode = beatLines;
    d.m_collapseDelay = 0;
    d.show();
  }
  void tapAt(int sample) {
    // The cursor is set before the key, since the dialog can learn the time of a tap only from the
    // view. keyClick also sends the release, so the next call is a new tap.
    view.position = sample;
    QTest::keyClick(&d, Qt::Key_Space);
  }
};

}  // namespace

TEST(BarLineTapDlg, EightTapsPerFourFourBarSetBarAndBeatLines) {
  TapDialog t(true, 8, 1);
  EXPECT_TRUE(t.d.calibrationCollapsed());
  click(&t.d, 1100);
  ASSERT_EQ(t.d.state(), CBarLineTapDlg::tapping);
  EXPECT_FALSE(ctl<QWidget>(&t.d, IDOK)->isEnabled());
  EXPECT_TRUE(ctl<QWidget>(&t.d, 1101)->isEnabled());
  // Nine taps at 200, 250 up to 600. With 8 taps to 4 beats, those at 200, 300, 400, 500 and 600
  // become lines.
  for (int i = 0; i < 9; ++i) t.tapAt(200 + 50 * i);
  // Every second tap sets a line: beats 0, 1, 2, 3, then 0 again.
  ASSERT_EQ(t.d.m_newLines.size(), 5u);
  std::vector<int> beats;
  for (const CFixedBarLine& b : t.d.m_newLines) beats.push_back(b.beat);
  EXPECT_EQ(beats, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(t.d.m_newLines[1].sample, 300);
  EXPECT_EQ(label(&t.d, 1106), "5");
  grabTo(t.d, "BarLineTapDlg-tapping");
  // The view's end of playback stops tapping; the beat before it returns.
  t.d.playbackEnded();
  EXPECT_EQ(t.d.state(), CBarLineTapDlg::idle);
  // When idle the last beat of the bar is shown, 7 of 0..7, so that the next first tap is beat 0.
  EXPECT_EQ(t.d.currentBeat(), 7);
  EXPECT_EQ(t.view.stopped, 1);
}

TEST(BarLineTapDlg, StartIsRefusedUntilCalibratedAndForTapsNotAMultiple) {
  {
    // The block ends this dialog and its message service before the second one installs its own.
    TapDialog t(false);
    click(&t.d, 1100);
    EXPECT_EQ(t.d.state(), CBarLineTapDlg::idle);
    ASSERT_EQ(t.messages.shown().size(), 1u);
    EXPECT_EQ(t.messages.shown()[0].text, "Bitte zunächst die Kalibrierung (oben im Dialog) durchführen.");
  }
  // 6 taps are no multiple of the numerator 4, so beat lines cannot be placed on whole taps.
  TapDialog t(true, 6, 1);
  click(&t.d, 1100);
  EXPECT_EQ(t.d.state(), CBarLineTapDlg::idle);
  ASSERT_EQ(t.messages.shown().size(), 1u);
  EXPECT_EQ(t.messages.shown()[0].text,
            "Schlagstriche können nur gesetzt werden, wenn im Feld 'Anzahl Klopfschläge / Takt' ein Vielfaches des "
            "aktuellen Taktzählers (4) eingetragen ist.");
}

TEST(BarLineTapDlg, TapsOnlyInTheRangeAndAfterTheLastLineCountCorrectedByTheLatency) {
  TapDialog t(true, 1, 0);
  type(&t.d, 1000, "100");
  t.view.latency = 50;
  ctl<QSlider>(&t.d, 1103)->setValue(-20);
  EXPECT_EQ(label(&t.d, 1104), "0.50");
  // 150 ms at half speed are 300 ms of the sound: 30 samples back.
  click(&t.d, 1100);
  EXPECT_DOUBLE_EQ(t.view.speed, 0.5);
  t.tapAt(120);   // 90: before the range
  t.tapAt(500);   // 470
  t.tapAt(490);   // 460: not after the last line
  t.tapAt(2030);  // 2000: the range's end counts
  t.tapAt(2100);  // beyond
  // Of the five taps, corrected to 90, 470, 460, 2000 and 2070, two remain: the others lie outside
  // 100..2000 or before the line at 470. With one tap per bar each accepted tap is a line.
  ASSERT_EQ(t.d.m_newLines.size(), 2u);
  EXPECT_EQ(t.d.m_newLines[0].sample, 470);
  EXPECT_EQ(t.d.m_newLines[1].sample, 2000);
}

TEST(BarLineTapDlg, CalibrationTakesTheNearerClickAndSetsTheLatency) {
  TapDialog t(false);
  EXPECT_FALSE(t.d.calibrationCollapsed());
  EXPECT_EQ(label(&t.d, 1050), "nicht kalibriert");
  type(&t.d, 1014, "60");  // a click per second: every 100 samples
  click(&t.d, 1010);
  ASSERT_EQ(t.d.state(), CBarLineTapDlg::calibrating);
  // 60 clicks a minute are one per second, which is 100 samples of 10 ms.
  EXPECT_EQ(t.view.clickPeriod, 100);
  t.tapAt(250);  // half a period: the tap before the next click
  t.tapAt(330);  // 30 ms late
  // Auto-repeats are swallowed.
  QTest::keyPress(&t.d, Qt::Key_Space);
  // Built by hand because the last argument marks it as an auto-repeat. It must not add an offset
  // to the three real presses.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(&t.d, &repeat);
  ASSERT_EQ(t.d.tapOffsets().size(), 3u);
  // Sample 250 lies midway between the clicks at 200 and 300 and counts for the later one: -50
  // samples are -500 ms. Sample 330 is 30 samples after 300, so +300 ms.
  EXPECT_DOUBLE_EQ(t.d.tapOffsets()[0], -500.0);
  EXPECT_DOUBLE_EQ(t.d.tapOffsets()[1], 300.0);
  EXPECT_EQ(label(&t.d, 1020), "3");
  click(&t.d, 1011);
  EXPECT_EQ(t.d.state(), CBarLineTapDlg::idle);
  EXPECT_EQ(t.d.m_conf.m_bCalibrated, 1);
  // The mean is 33.3 and is stored rounded as 33.
  EXPECT_EQ(t.d.m_conf.m_nLatency, std::lround((-500.0 + 300.0 + 300.0) / 3));
  EXPECT_EQ(label(&t.d, 1050), "kalibriert");
  EXPECT_TRUE(t.d.calibrationCollapsed());
  EXPECT_EQ(ctl<QAbstractButton>(&t.d, 1060)->text(), "Kalibrierung v");
  grabTo(t.d, "BarLineTapDlg-calibrated");
}

// A key whose release went to a popup or another window is not held any
// more: its next press is a tap of its own.
TEST(BarLineTapDlg, AKeyWhoseReleaseWentElsewhereTapsAgain) {
  QWidget other;
  const struct {
    const char* what;
    std::function<void(QDialog&)> away;
  } cases[] = {
      {"a popup of the dialog",
       [](QDialog& d) {
         QMenu menu(&d);
         menu.addAction("Eintrag");
         menu.popup(d.mapToGlobal(QPoint(10, 10)));
         // An ASSERT in these lambdas leaves only the lambda; the loop goes on with the failure
         // recorded.
         ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
         menu.close();
       }},
      {"another window",
       [&](QDialog&) {
         other.show();
         other.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         other.hide();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TapDialog t(false);
    type(&t.d, 1014, "60");
    click(&t.d, 1010);
    ASSERT_EQ(t.d.state(), CBarLineTapDlg::calibrating);
    t.d.activateWindow();
    // The dialog has to be really active first, otherwise losing the activation later would not be
    // noticed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.d));
    // tapAt is not used here because it would also release the key, and the missing release is the
    // case under test.
    t.view.position = 250;
    QTest::keyPress(&t.d, Qt::Key_Space);
    c.away(t.d);
    t.d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.d));
    // Down again, its release never seen here.
    t.view.position = 330;
    QTest::keyPress(&t.d, Qt::Key_Space);
    // If the key still counted as held, the second press would be swallowed and only one offset
    // would exist.
    EXPECT_EQ(t.d.tapOffsets().size(), 2u);
  }
}

TEST(BarLineTapDlg, DefaultsResetTheCalibrationAndTheBeatRow) {
  TapDialog t(true, 6);
  t.d.m_conf.m_nLatency = 99;
  // Answers the question that the defaults button asks.
  t.messages.answer(IDYES);
  click(&t.d, 4000);
  EXPECT_EQ(t.d.m_conf.m_bCalibrated, 0);
  EXPECT_EQ(ctl<QLineEdit>(&t.d, 1000)->text(), "40");
  EXPECT_EQ(label(&t.d, 1050), "nicht kalibriert");
  // The 6 taps set at the start give way to the numerator 4, and the idle beat becomes 3.
  EXPECT_EQ(t.d.tapsPerBar(), 4);
  EXPECT_EQ(t.d.currentBeat(), 3);
  // Cleared so that the count below holds only the refusal to start without calibration.
  t.messages.clear();
  click(&t.d, 1100);
  EXPECT_EQ(t.d.state(), CBarLineTapDlg::idle);
  EXPECT_EQ(t.messages.shown().size(), 1u);
}

TEST(BarLineTapDlg, TapsPerBarAcceptOneToTwelveAndOkStoresTheNumeratorAsZero) {
  TapDialog t(true);
  EXPECT_EQ(t.d.tapsPerBar(), 4);
  auto* taps = ctl<QLineEdit>(&t.d, 1102);
  // Values outside 1..12 and text that is no number fall back to the numerator 4.
  for (const char* bad : {"13", "x", "0"}) {
    taps->setText(bad);
    EXPECT_EQ(t.d.tapsPerBar(), 4) << bad;
  }
  taps->setText("12");
  EXPECT_EQ(t.d.tapsPerBar(), 12);
  EXPECT_EQ(t.d.currentBeat(), 11);
  // The same number as the numerator is stored as 0, the value that follows the numerator.
  taps->setText("4");
  EXPECT_TRUE(pressOk(t.d));
  EXPECT_EQ(t.d.m_conf.m_nTapsPerBar, 0);
}

TEST(BarLineTapDlg, CancelWithNewLinesAsks) {
  TapDialog t(true, 1);
  click(&t.d, 1100);
  t.tapAt(300);
  click(&t.d, 1101);
  ASSERT_EQ(t.d.m_newLines.size(), 1u);
  // "No" must keep both the dialog and its lines; only the "Yes" further down closes it.
  t.messages.answer(IDNO);
  click(&t.d, IDCANCEL);
  EXPECT_TRUE(t.d.isVisible());
  EXPECT_EQ(t.d.m_newLines.size(), 1u);
  EXPECT_EQ(t.messages.shown().back().text, "Sind Sie sicher, dass Sie alle definierten Taktstriche verwerfen möchten?");
  t.messages.answer(IDYES);
  click(&t.d, IDCANCEL);
  EXPECT_FALSE(t.d.isVisible());
}

TEST(BarLinePropDlg, TheBeatLiesBetweenOneAndTheNumerator) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  CBarLinePropDlg d;
  // The beat counts from 1 here, while the lines of the tapping dialog count theirs from 0.
  d.m_nBeat = 2;
  d.m_nMode = 1;
  d.m_nMaxBeat = 3;
  d.show();
  EXPECT_TRUE(ctl<QAbstractButton>(&d, 1011)->isChecked());
  grabTo(d, "BarLinePropDlg");
  for (const char* bad : {"4", "0"}) {
    type(&d, 1000, bad);
    EXPECT_FALSE(pressOk(d)) << bad;
  }
  // One message for each refused value, 4 above the numerator 3 and 0 below the first beat.
  EXPECT_EQ(messages.shown().size(), 2u);
  type(&d, 1000, "3");
  click(&d, 1010);
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_nBeat, 3);
  EXPECT_EQ(d.m_nMode, 0);
}

TEST(BarLineAutoDlg, OptionsFollowTheModeAndOneMustBeChosen) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  CBarLineAutoDlg d;
  d.m_conf.adaptToSound = 1;
  d.show();
  EXPECT_TRUE(ctl<QWidget>(&d, 1010)->isEnabled());
  EXPECT_EQ(label(&d, 1011), "10 %");
  grabTo(d, "BarLineAutoDlg");
  // Switching the mode writes adaptToSound at once, without OK, and disables the options that
  // belong to the other mode.
  click(&d, 1001);
  EXPECT_EQ(d.m_conf.adaptToSound, 0);
  for (int id : {1010, 1012, 1020, 1030}) EXPECT_FALSE(ctl<QWidget>(&d, id)->isEnabled()) << id;
  // Even mode refuses when no option is set.
  d.m_conf.soundFeatures = {0, 0, 0};
  EXPECT_FALSE(pressOk(d));
  ASSERT_EQ(messages.shown().size(), 1u);
  // rfind with position 0 tests whether the text starts with these words; the rest of the message
  // is left open.
  EXPECT_EQ(messages.shown()[0].text.rfind("Bitte mindestens eine Option auswählen", 0), 0u);
  // "Standardwerte...": mode 1, every option, the re-run box cleared.
  messages.answer(IDYES);
  click(&d, 3000);
  EXPECT_EQ(d.m_conf.adaptToSound, 1);
  EXPECT_TRUE(ctl<QAbstractButton>(&d, 1022)->isChecked());
  // The defaults have cleared this box, so one click ticks it and OK must hand it on as m_bRerun.
  click(&d, 1030);
  ctl<QSlider>(&d, 1012)->setValue(80);
  EXPECT_TRUE(pressOk(d));
  EXPECT_TRUE(d.m_bRerun);
  EXPECT_EQ(d.m_conf.maxTempoChangeFixed, 80);
}

TEST(BarLineInsertDlg, ModesAndDefaults) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  CBarLineInsertDlg d;
  // Starts from the mode that is not the default, so that the reset below has something to change.
  d.m_conf.m_nMode = 1;
  d.show();
  EXPECT_TRUE(ctl<QAbstractButton>(&d, 1001)->isChecked());
  messages.answer(IDYES);
  click(&d, 3000);
  EXPECT_TRUE(ctl<QAbstractButton>(&d, 1000)->isChecked());
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_conf.m_nMode, 0);
}
