/*
 * Works the spectrum dialogs one at a time without the main window around them. The usual path is
 * to set public members or a configuration, show the dialog, operate controls by id and compare
 * the members after OK. A refused OK must leave these members alone. Dialogs with a preview get
 * hooks from PreviewRecorder in place of a player, and chains of modal dialogs are answered by
 * callbacks set up before the first one opens.
 */
#include "audio/WaveSpectrum.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "dialogs/spectrum/NewSpectrumDlgs.h"
#include "dialogs/spectrum/PlaybackDlgs.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "framework/ui/tests/TestDriver.h"
#include "platform/MessageService.h"
#include "recognition/InstrDatabase.h"
#include "records/PaneMetrics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QDir>
#include <QTest>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;

QString textOf(QWidget* d, int id) { return ctl<QLabel>(d, id)->text(); }
// Puts the text straight into the field, so a test can also enter values that OK is meant to
// refuse.
void setText(QWidget* d, int id, const QString& t) { ctl<QLineEdit>(d, id)->setText(t); }


using dlgtest::common::Messages;

// ---- Analysis results --------------------------------------------------------

TEST(KeyDetectDlg, ShowsOneRadioPerKeyFoundAndReturnsTheChosenIndex) {
  {
    CKeyDetectDlg d;
    d.m_vKeys = {CKeyInfo(0, 0)};
    d.show();
    EXPECT_TRUE(ctl(&d, 1000)->isVisible());
    EXPECT_FALSE(ctl(&d, 1001)->isVisible());
    EXPECT_FALSE(ctl(&d, 1002)->isVisible());
    EXPECT_EQ(ctl<QRadioButton>(&d, 1000)->text(), "C-Dur (kein Vorz.)");
    EXPECT_EQ(textOf(&d, 10000), "Im markierten Bereich des Tonteppichs wurde folgende Tonart ermittelt:");
    EXPECT_TRUE(textOf(&d, 10002).contains("Notendarstellung"));
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_nChoice, 0);
  }
  {
    CKeyDetectDlg d;
    // Four keys for three radio buttons: the fourth is not offered. CKeyInfo takes the mode first
    // and the accidentals second, so (1, -2) is minor with two flats. CMusicKey has them the other
    // way round.
    d.m_vKeys = {CKeyInfo(0, 1), CKeyInfo(1, -2), CKeyInfo(0, 0), CKeyInfo(1, 0)};
    d.show();
    for (int id : {1000, 1001, 1002}) EXPECT_TRUE(ctl(&d, id)->isVisible()) << id;
    EXPECT_TRUE(ctl<QRadioButton>(&d, 1000)->isChecked());
    EXPECT_EQ(ctl<QRadioButton>(&d, 1001)->text(), "g-Moll (2b)");
    click(&d, 1002);
    EXPECT_TRUE(pressOk(d));
    // The result is the position in m_vKeys, not a key: here 2 stands for C major.
    EXPECT_EQ(d.m_nChoice, 2);
  }
  {
    // Nothing found: nothing to take.
    CKeyDetectDlg d;
    d.show();
    // With an empty list there is no valid index to return, so OK is disabled and the choice stays
    // at -1.
    EXPECT_FALSE(ctl(&d, IDOK)->isEnabled());
    click(&d, IDCANCEL);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.m_nChoice, -1);
  }
}

TEST(TuningDetectDlg, ShowsPitchDeviationAndQuality) {
  CTuningDetectDlg d;
  d.m_dStdPitch = 441.23456;
  d.m_dStdDev = 0.1234;
  d.show();
  EXPECT_EQ(textOf(&d, 1000), "441.235 Hz");
  // The distance from 440 Hz in semitones is 12 * log2(441.23456 / 440), about 0.0485, shown with
  // two decimals as 0.05.
  EXPECT_EQ(textOf(&d, 1001), "(= 440 Hz + 0.05 Halbtöne)");
  EXPECT_EQ(textOf(&d, 1002), "Std-Abw = 0.12 Halbtöne");
  EXPECT_EQ(textOf(&d, 10000), "Im markierten Bereich des Tonteppichs wurde folgende Stimmung ermittelt:");
  EXPECT_EQ(textOf(&d, 10002), "Kammerton a:");
  EXPECT_TRUE(textOf(&d, 10001).contains("Klaviatur"));
  EXPECT_EQ(ctl<QPushButton>(&d, IDOK)->text(), "Übernehmen");
  EXPECT_EQ(ctl<QPushButton>(&d, IDCANCEL)->text(), "Verwerfen");
  EXPECT_EQ(d.property("helpId").toInt(), 191);
}

TEST(CarpetSuccessDlg, ShowsTuningAndKey) {
  CCarpetSuccessDlg d;
  d.m_dStdPitch = 438.0;
  d.m_key = CMusicKey(-3, 1);
  d.show();
  EXPECT_EQ(textOf(&d, 1000), "438.000 Hz");
  // 12 * log2(438 / 440) is about -0.079. The sign is written as a separate character with a space
  // after it, in place of the plus used above.
  EXPECT_EQ(textOf(&d, 1001), "(= 440 Hz - 0.08 Halbtöne)");
  EXPECT_EQ(textOf(&d, 1010), "c-Moll (3b)");
  EXPECT_EQ(ctl<QLabel>(&d, 1010)->font().weight(), QFont::Bold);
  // The dialog just reports a result, so it has no Cancel button at all.
  EXPECT_EQ(d.findChild<QWidget*>(ctlName(IDCANCEL)), nullptr);
}

// ---- View settings -------------------------------------------------------------

TEST(ToneViewBackgroundDlg, MonoCannotChooseStereoColouringAndWidthsAreChecked) {
  Messages m;
  CToneViewBackgroundDlg d;
  d.m_nBackground = 5;
  d.m_nCarpetDisplay = 1;
  d.m_bStereo = false;
  d.show();
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1005)->isChecked());
  // Without stereo this way of colouring stays disabled, while the chosen value 1 is kept.
  EXPECT_FALSE(ctl(&d, 1014)->isEnabled());
  setText(&d, 1021, "21");
  // A valid change made together with the bad width shows that a refused OK stores nothing, not
  // even the part that would have been fine.
  click(&d, 1003);
  EXPECT_FALSE(pressOk(d));
  ASSERT_EQ(m.texts().size(), 1u);
  EXPECT_EQ(m.texts()[0], "Geben Sie bitte eine ganze Zahl zwischen 1 und 20 ein.");
  EXPECT_EQ(d.m_nBackground, 5);  // nothing taken from a refused OK
  setText(&d, 1021, "20");
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(d.m_nBackground, 3);
  EXPECT_EQ(d.m_nCarpetDisplay, 1);
  EXPECT_EQ(d.m_nHarmHalfWidth, 20);
}

// The dialog has no result to fetch after OK here: it reports every change through the callback,
// and the view keeps what it was given last.
TEST(BarLineViewDlg, ChangesReachTheViewAtOnceAndCancelRestoresThem) {
  const CBarLineDisplay start{true, false, true, 40};
  CBarLineDisplay view = start;
  int applied = 0;
  CBarLineViewDlg d(start, [&](const CBarLineDisplay& v) {
    view = v;
    ++applied;
  });
  d.show();
  EXPECT_EQ(textOf(&d, 1011), "40");
  // One click on each box inverts it, so true, false, true becomes false, true, false. The
  // intensity keeps its 40.
  for (int id : {1000, 1001, 1002}) click(&d, id);
  EXPECT_EQ(view, (CBarLineDisplay{false, true, false, 40}));
  EXPECT_FALSE(ctl(&d, 1010)->isEnabled());  // beats off
  click(&d, 1002);
  ctl<QSlider>(&d, 1010)->setValue(200);
  EXPECT_EQ(view.m_nBeatIntensity, 200);
  EXPECT_EQ(textOf(&d, 1011), "200");
  // Counting the calls shows that Cancel passes the start values to the view in a single further
  // call, not in one for each field.
  const int beforeCancel = applied;
  click(&d, IDCANCEL);
  EXPECT_EQ(view, start);
  EXPECT_EQ(applied, beforeCancel + 1);
}

// ---- Edits with preview ----------------------------------------------------------

struct PreviewRecorder {
  // Every mode asked for, in order. The sequence matters, as a preview is stopped with 0 before
  // another one starts.
  std::vector<int> modes;
  CPreviewCallback callback;
  int registrations = 0, unregistrations = 0;
  bool refuse = false;
  // The hooks keep a pointer to the recorder, so it has to outlive the dialog. The tests declare
  // it before the dialog for this reason.
  CSpectrumPreviewHooks hooks() {
    CSpectrumPreviewHooks h;
    // An empty callback means that the dialog signs off. It is tested before the move below,
    // because a moved-from function can no longer be relied on to be filled.
    h.setPreviewDialog = [this](CPreviewCallback c) {
      (c ? registrations : unregistrations)++;
      callback = std::move(c);
    };
    h.setPreviewMode = [this](int mode) {
      modes.push_back(mode);
      // Stopping with mode 0 succeeds even when starting is to be refused.
      return !(refuse && mode != 0);
    };
    return h;
  }
};

TEST(VolumeDlg, PreviewStartsOnlyWithAValidFactorAndScalesThePlayedSample) {
  Messages m;
  PreviewRecorder rec;
  CVolumeDlgConf conf;
  conf.m_dFactor = 2.0;
  CVolumeDlg d(conf, rec.hooks());
  d.show();
  ASSERT_EQ(rec.registrations, 1);
  setText(&d, 1000, "-1");
  click(&d, 2000);
  // The click stops a running preview before it looks at the factor. The bad value then leads to
  // the message and no start follows.
  EXPECT_EQ(rec.modes, std::vector<int>{0});
  ASSERT_EQ(m.texts().size(), 1u);
  EXPECT_EQ(m.texts()[0], "Geben Sie bitte eine Zahl zwischen 0 und 1000000 ein.");
  setText(&d, 1000, "0.5");
  click(&d, 2000);
  click(&d, 2001);
  click(&d, 2002);
  // The first 0 comes from the refused click. Button 2000 adds 0 and 2, button 2001 adds 0 and 1,
  // and button 2002 just stops with 0.
  EXPECT_EQ(rec.modes, (std::vector<int>{0, 0, 2, 0, 1, 0}));

  CWaveSpectrum source, work;
  source.init(3, 8);
  work.init(1, 8);
  source.getSample(1).setAmpl({0, 1, 2, 3, 4, 3, 2, 1});
  // The callback takes sample 1 of the source and writes the scaled copy into sample 0 of the work
  // spectrum, which has room for one sample.
  rec.callback(1, source, work);
  // Amplitudes are stored coded, to about 1 %.
  EXPECT_NEAR(work.getSample(0).getNorm() / source.getSample(1).getNorm(), 0.5, 0.01);

  // Cleared so that the single 0 expected next can come from OK alone, which has to stop the
  // preview before the dialog signs off.
  rec.modes.clear();
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(rec.modes, std::vector<int>{0});
  EXPECT_EQ(rec.unregistrations, 1);
  EXPECT_DOUBLE_EQ(d.m_conf.m_dFactor, 0.5);
}

TEST(PitchShiftDlg, DefaultsAfterYesAndCancelUnregisters) {
  Messages m;
  PreviewRecorder rec;
  CPitchShiftDlgConf conf;
  conf.m_dSemitones = -3.5;
  CPitchShiftDlg d(conf, 2, 3, rec.hooks());
  d.show();
  EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "-3.5");
  // The same click is tried with both answers: No must keep the -3.5, and Yes replaces it by the
  // default 0.
  m.service.answer(IDNO);
  click(&d, 3000);
  EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "-3.5");
  m.service.answer(IDYES);
  click(&d, 3000);
  EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "0");
  EXPECT_EQ(rec.modes, (std::vector<int>{0, 0}));  // off before each question
  setText(&d, 1000, "zwei");
  EXPECT_FALSE(pressOk(d));
  // Text that is no number gets its own message, which names no range.
  EXPECT_EQ(m.texts().back(), "Geben Sie bitte eine Zahl ein.");
  click(&d, IDCANCEL);
  // Leaving by Cancel must sign the callback off just as OK does, or the player would keep calling
  // a dialog that is gone.
  EXPECT_EQ(rec.unregistrations, 1);
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(TimeStretchDlg, TakesFactorsWithinItsRange) {
  Messages m;
  struct Case {
    const char* text;
    bool ok;
  };
  // Both limits belong to the range: 0.001 and 1000 pass, and the values just outside are refused.
  for (const Case c : {Case{"0.0009", false}, Case{"1000.5", false}, Case{"0.001", true}, Case{"1000", true}}) {
    CTimeStretchDlg d;
    d.m_conf.m_dFactor = 2.0;
    d.show();
    EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "2");
    setText(&d, 1000, c.text);
    EXPECT_EQ(pressOk(d), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(d.m_conf.m_dFactor, QString(c.text).toDouble());
    }
  }
}

// ---- New spectrum and channel separation --------------------------------------------

TEST(ChannelSepFinalDlg, EndsOnlyWithOkAndStoresTheSliders) {
  Messages m;
  CWaveSpectrum left, right;
  left.init(100, 8);
  right.init(100, 8);
  left.setSampleRate(10.0);  // 2 s = 20 samples
  right.setSampleRate(10.0);
  // Plays the part of the player's position. The hooks refer to it, so the test can both move it
  // and see where the buttons put it.
  int cursor = 0;
  PreviewRecorder rec;
  CSpectrumPreviewHooks hooks = rec.hooks();
  hooks.playCursor = [&] { return cursor; };
  hooks.setPlayCursor = [&](int c) { cursor = c; };
  CChannelSepFinalDlgConf conf;
  conf.m_nPlay = 1;
  conf.m_range.m_dSuppressDb = -12.3;
  conf.m_range.m_dVolumeDb = 4.0;
  CChannelSepFinalDlg d(conf, &left, &right, hooks);
  d.show();
  // The sliders count in tenths of a decibel, since they hold whole numbers: -12.3 dB is position
  // -123.
  EXPECT_EQ(ctl<QSlider>(&d, 1020)->value(), -123);
  EXPECT_EQ(textOf(&d, 1021), "-12.3 dB");
  EXPECT_EQ(textOf(&d, 1023), "+4.0 dB");
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1011)->isChecked());
  EXPECT_EQ(d.findChild<QWidget*>(ctlName(IDCANCEL)), nullptr);
  EXPECT_EQ(d.ctrlColors().ids(), (std::vector<int>{10000, 10001, 10002}));
  EXPECT_EQ(d.ctrlColors().textColors(), (std::vector<COLORREF>{RGB(32, 64, 192), RGB(32, 64, 192), RGB(192, 0, 32)}));

  // Neither Escape nor closing the window may end this dialog. There is no Cancel button either,
  // so OK is the way out.
  QTest::keyClick(&d, Qt::Key_Escape);
  d.close();
  EXPECT_TRUE(d.isVisible());

  // Going back 20 samples from 0 stops at the start instead of becoming negative.
  click(&d, 1003);  // << 2 s at the start
  EXPECT_EQ(cursor, 0);
  cursor = 90;
  // 90 + 20 would be 110, but the spectrum has 100 samples, so the cursor stops at the last index,
  // 99. Going back from there gives 79.
  click(&d, 1004);
  EXPECT_EQ(cursor, 99);
  click(&d, 1003);
  EXPECT_EQ(cursor, 79);
  click(&d, 1002);
  EXPECT_EQ(cursor, 0);

  click(&d, 1012);
  ctl<QSlider>(&d, 1020)->setValue(-200);
  ctl<QSlider>(&d, 1022)->setValue(-15);
  EXPECT_EQ(textOf(&d, 1023), "-1.5 dB");
  click(&d, 1000);
  // The mode handed to the player is the number of the chosen radio button: 1012 stands for 2, the
  // same value that OK stores in m_nPlay.
  EXPECT_EQ(rec.modes.back(), 2);
  EXPECT_TRUE(pressOk(d));
  EXPECT_EQ(rec.modes.back(), 0);
  EXPECT_EQ(rec.unregistrations, 1);
  EXPECT_EQ(d.m_conf.m_nPlay, 2);
  // Position -200 goes back into the configuration as -20.0 dB, the reverse of the conversion seen
  // when the dialog opened.
  EXPECT_DOUBLE_EQ(d.m_conf.m_range.m_dSuppressDb, -20.0);
  EXPECT_DOUBLE_EQ(d.m_conf.m_range.m_dVolumeDb, -1.5);
}

TEST(ChannelSepFinalDlg, DefaultsMoveRadiosAndSliders) {
  Messages m;
  CChannelSepFinalDlgConf conf;
  conf.m_nPlay = 0;
  conf.m_range.m_dSuppressDb = -30.0;
  conf.m_range.m_dVolumeDb = 30.0;
  // Without spectra and with empty hooks the controls still have to work, as nothing is played
  // here.
  CChannelSepFinalDlg d(conf, nullptr, nullptr, {});
  d.show();
  m.service.answer(IDYES);
  click(&d, 3000);
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1012)->isChecked());
  EXPECT_EQ(ctl<QSlider>(&d, 1020)->value(), -100);
  EXPECT_EQ(textOf(&d, 1021), "-10.0 dB");
  EXPECT_EQ(textOf(&d, 1023), "+0.0 dB");
  EXPECT_TRUE(pressOk(d));
  // OK has to turn the slider positions back into exactly the default values for this comparison
  // to hold.
  EXPECT_EQ(d.m_conf, CChannelSepFinalDlgConf());
}

// Answers the next modal dialogs in order: the title each should have and
// the button to press (kTickAndOk: the check box 1000, then OK).
constexpr int kTickAndOk = -1;
using Steps = std::vector<std::pair<QString, int>>;

// Each callback handles one dialog and arms the next by calling this function again with k + 1.
// The steps are shared because the callbacks can run after the caller's own copy is gone. The
// titles are held by a plain pointer, so that vector must live until the last dialog is closed.
void answerModals(std::shared_ptr<Steps> steps, size_t k, std::vector<QString>* titles) {
  if (k >= steps->size()) return;
  whenModal([steps, k, titles](QWidget* w) {
    titles->push_back(w->windowTitle());
    // The next callback must be armed before the button is pressed, because the click may open the
    // next dialog at once and not return until that one is closed.
    answerModals(steps, k + 1, titles);
    const int id = (*steps)[k].second;
    if (id == kTickAndOk) {
      w->findChild<QAbstractButton*>(ctlName(1000))->click();
      w->findChild<QAbstractButton*>(ctlName(IDOK))->click();
    } else {
      w->findChild<QAbstractButton*>(ctlName(id))->click();
    }
  });
}

TEST(CarpetQuestion, LaterNeedsTheHintsOkAndTheFlagSkipsThem) {
  const QString ask = "Neues Spektrum: Tonteppich und Zubehör", hint = "Tonteppich und Zubehör: Hinweise";
  struct Case {
    int flag;
    Steps steps;
    bool now;
    int flagAfter;
  };
  // With flag 0, declining leads to the hints, and cancelling those asks the question again.
  // Ticking the box in the hints sets the flag to 1. With flag 1 the first Cancel is final and no
  // hints appear.
  const std::vector<Case> cases = {
      {0, {{ask, IDOK}}, true, 0},
      // "Abbrechen" in the hints goes back to the question.
      {0, {{ask, IDCANCEL}, {hint, IDCANCEL}, {ask, IDCANCEL}, {hint, IDOK}}, false, 0},
      {0, {{ask, IDCANCEL}, {hint, IDCANCEL}, {ask, IDOK}}, true, 0},
      {0, {{ask, IDCANCEL}, {hint, kTickAndOk}}, false, 1},
      {1, {{ask, IDCANCEL}}, false, 1},
      {1, {{ask, IDOK}}, true, 1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::vector<QString> titles;
    // Has to be set up before the call, which blocks until the last modal dialog is answered.
    answerModals(std::make_shared<Steps>(c.steps), 0, &titles);
    int flag = c.flag;
    EXPECT_EQ(askComputeCarpetNow(&flag), c.now) << i;
    EXPECT_EQ(flag, c.flagAfter) << i;
    std::vector<QString> expected;
    for (const auto& s : c.steps) expected.push_back(s.first);
    // Comparing all titles also catches a dialog that was left out or came in the wrong order,
    // which the result alone would not show.
    EXPECT_EQ(titles, expected) << i;
  }
}

TEST(CarpetNewSpecDlg, DrawsItsPictureIntoTheStatic) {
  const QString folder = QStringLiteral(QS_TEST_OUT_DIR) + "/Images";
  QDir().mkpath(folder);
  QImage red(40, 20, QImage::Format_ARGB32);
  red.fill(Qt::red);
  // The picture has to be in the folder under this name before the dialog is created. A plain red
  // area makes its pixels easy to tell from the rest of the dialog.
  ASSERT_TRUE(red.save(folder + "/ImageCarpetAndCo.png"));
  CCarpetNewSpecDlg d(folder);
  d.show();
  EXPECT_EQ(ctl<QPushButton>(&d, IDOK)->text(), "Jetzt berechnen");
  EXPECT_EQ(ctl<QPushButton>(&d, IDCANCEL)->text(), "später durchführen");
  const QImage shot = d.grab().toImage();
  QWidget* place = ctl(&d, 1000);
  const QPoint centre = place->mapTo(&d, place->rect().center());
  EXPECT_EQ(shot.pixelColor(centre), QColor(Qt::red));
}

// ---- Markers, instruments, stereo filter, tempo, profiles, wave pools ----------------

TEST(MarkerDlgs, RangesAndDefaults) {
  Messages m;
  {
    CMarkerNextDlg d;
    d.m_nNextTone = 61;
    d.show();
    EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "61");
    setText(&d, 1000, "109");
    EXPECT_FALSE(pressOk(d));
    setText(&d, 1000, "21");
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_nNextTone, 21);
  }
  {
    CMarkerSetAllDlgConf conf{40, 2.0, 10, 0.25};
    CMarkerSetAllDlg d(conf);
    d.show();
    setText(&d, 1002, "89");
    EXPECT_FALSE(pressOk(d));
    EXPECT_EQ(m.texts().back(), "Geben Sie bitte eine ganze Zahl zwischen 1 und 88 ein.");
    // The refused 89 leaves the configuration as it was passed in. The defaults then replace the
    // bad entry, so the next OK goes through.
    EXPECT_EQ(d.m_conf, conf);
    m.service.answer(IDYES);
    click(&d, 3000);
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_conf, CMarkerSetAllDlgConf());
  }
}

TEST(InstrToneDefDlg, ADeletedInstrumentBecomesTheFirstOfTheList) {
  CInstrDatabase db;
  ASSERT_TRUE(db.addInstrument("Geige"));
  ASSERT_TRUE(db.addInstrument("Bratsche"));
  // The names are read back from the database, so the test does not depend on the order in which
  // it lists them.
  const std::vector<std::string> names = db.getNames();
  CInstrToneDefDlgConf conf;
  // No instrument of this name was added, as happens when one has been deleted since the
  // configuration was stored.
  conf.m_strInstrument = "Cello";
  {
    CInstrToneDefDlg d(&db, conf);
    d.show();
    EXPECT_EQ(ctl<QComboBox>(&d, 1000)->count(), 2);
    EXPECT_EQ(ctl<QComboBox>(&d, 1000)->currentText().toStdString(), names[0]);
    EXPECT_TRUE(pressOk(d));
    // OK stores what the list shows, so the missing name is replaced by the first entry even if
    // the user changes nothing.
    EXPECT_EQ(d.m_conf.m_strInstrument, names[0]);
  }
  conf.m_strInstrument = names[1];
  CInstrToneDefDlg d(&db, conf);
  d.show();
  EXPECT_EQ(ctl<QComboBox>(&d, 1000)->currentText().toStdString(), names[1]);
}

TEST(StereoFilterDlg, LimitsMustBeOrdered) {
  Messages m;
  struct Case {
    const char *left, *right;
    bool ok;
  };
  // Equal limits are allowed; just a left limit above the right one is refused. The message
  // carries no range, as each number is valid in itself.
  for (const Case c : {Case{"5", "3", false}, Case{"3", "3", true}, Case{"-2.5", "7", true}}) {
    CStereoFilterDlg d;
    d.m_nKind = 2;
    d.show();
    setText(&d, 1000, c.left);
    setText(&d, 1001, c.right);
    EXPECT_EQ(pressOk(d), c.ok) << c.left;
    if (!c.ok) {
      EXPECT_EQ(m.texts().back(), "Der Wert der linken Grenze muss kleiner/gleich dem der rechten Grenze sein.");
      EXPECT_EQ(m.service.shown().back().style, unsigned(MB_ICONERROR));
    } else {
      EXPECT_DOUBLE_EQ(d.m_dLeft, QString(c.left).toDouble());
      EXPECT_DOUBLE_EQ(d.m_dRight, QString(c.right).toDouble());
    }
  }
}

TEST(StereoFilterDlg, ChangingTheKindKeepsTheSliderPositions) {
  CStereoFilterDlg d;
  d.m_nKind = 0;
  d.m_dLeft = -10.0;
  d.m_dRight = 10.0;
  d.show();
  EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "-10");
  EXPECT_EQ(textOf(&d, 1002), "cm");
  int p0 = 0, p1 = 0;
  // The field shows centimetres while the conversion works with a hundredth of that, so -10
  // becomes -0.1. The expected angle comes from the slider positions of the old kind, read as a
  // range of the new one.
  CSpektrumRegelungBase::StereoFilterRangeToPos(0, -0.1, 0.1, p0, p1);
  double lo = 0, hi = 0;
  CSpektrumRegelungBase::StereoFilterPosToRange(1, p0, p1, lo, hi);
  click(&d, 1011);
  EXPECT_EQ(textOf(&d, 1003), "°");
  const QString phaseLo = ctl<QLineEdit>(&d, 1000)->text();
  // The range comes back in radians and is shown in degrees with three decimals.
  EXPECT_EQ(phaseLo, QString::asprintf("%.3f", lo * 180.0 / M_PI));
  EXPECT_EQ(ctl<QLineEdit>(&d, 1001)->text(), QString::asprintf("%.3f", hi * 180.0 / M_PI));
  EXPECT_EQ(phaseLo.section('.', 1).size(), 3);
  EXPECT_NE(phaseLo.toDouble(), -10.0);
  // Back to the path: within a slider step of where it was.
  click(&d, 1010);
  const QString pathLo = ctl<QLineEdit>(&d, 1000)->text();
  // Slider positions are whole numbers, so the way there and back loses up to a step and the old
  // value is not met exactly.
  EXPECT_NEAR(pathLo.toDouble(), -10.0, 0.1);
  // A limit that is no number stays as typed; only the unit follows.
  setText(&d, 1001, "weit");
  click(&d, 1012);
  // One unreadable limit stops the conversion of both, so the valid left one also keeps its number
  // although its unit changes.
  EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), pathLo);
  EXPECT_EQ(ctl<QLineEdit>(&d, 1001)->text(), "weit");
  EXPECT_EQ(textOf(&d, 1002), "dB");
}

TEST(StereoFilterDlg, IntensityListEntryFollowsTheValue) {
  struct Case {
    double in;
    int index;
    double out;
  };
  // The list holds 0, 0.1, 0.5 and 1. A value in between takes a neighbouring entry, here 0.3
  // becomes 0.5, and 2.0 ends at the last one. OK then stores the entry and not the value passed
  // in.
  for (const Case c : {Case{0.0, 0, 0.0}, Case{0.1, 1, 0.1}, Case{0.3, 2, 0.5}, Case{1.0, 3, 1.0},
                       Case{2.0, 3, 1.0}}) {
    CStereoFilterDlg d;
    d.m_dIntensity = c.in;
    d.show();
    EXPECT_EQ(ctl<QComboBox>(&d, 1020)->currentIndex(), c.index) << c.in;
    EXPECT_TRUE(pressOk(d));
    EXPECT_DOUBLE_EQ(d.m_dIntensity, c.out);
  }
}

TEST(TempoDlg, EachFactorHasItsRange) {
  Messages m;
  struct Case {
    int id;
    const char* text;
    const char* message;
  };
  // Each case spoils one field of a fresh dialog. 1.5 is too large for the second factor and 0.9
  // too small for the third, though both would do for the first.
  for (const Case c : {Case{1000, "0", "Geben Sie bitte eine Zahl zwischen 0.001 und 1000 ein."},
                       Case{1001, "1.5", "Geben Sie bitte eine Zahl zwischen 0.001 und 1 ein."},
                       Case{1002, "0.9", "Geben Sie bitte eine Zahl zwischen 1 und 1000 ein."}}) {
    CTempoDlg d;
    d.show();
    setText(&d, c.id, c.text);
    EXPECT_FALSE(pressOk(d)) << c.id;
    EXPECT_EQ(m.texts().back(), c.message);
  }
  CTempoDlg d;
  d.m_dStretch = 1.414;
  d.show();
  EXPECT_EQ(ctl<QLineEdit>(&d, 1000)->text(), "1.414");
  setText(&d, 1001, "0.25");
  setText(&d, 1002, "4");
  EXPECT_TRUE(pressOk(d));
  EXPECT_DOUBLE_EQ(d.m_dStretch, 1.414);
  EXPECT_DOUBLE_EQ(d.m_dCtrlStretch, 0.25);
  EXPECT_DOUBLE_EQ(d.m_dShiftStretch, 4.0);
}

TEST(EditProfilesDlg, NamesMustBeGivenAndDistinct) {
  Messages m;
  struct Case {
    std::array<const char*, 5> names;
    const char* message;  // null: accepted
  };
  // In the third case both A and B occur twice, and A is reported because it comes first. The last
  // case passes since upper and lower case count as different.
  const std::vector<Case> cases = {
      {{"A", "[Ist-Zustand]", "C", "D", "E"},
       "Fehler: Der Name '[Ist-Zustand]' wurde für zwei Profile verwendet. Bitte ändern."},
      // The empty name is found before the duplicate.
      {{"A", "A", "C", "", "E"}, "Bitte geben Sie für jedes Profil einen Namen an."},
      {{"A", "B", "B", "A", "E"}, "Fehler: Der Name 'A' wurde für zwei Profile verwendet. Bitte ändern."},
      {{"Klavier", "klavier", "KLAVIER", "[ist-zustand]", "E"}, nullptr},
  };
  for (const Case& c : cases) {
    // Drops the messages of the case before, so that the count of one holds for each case.
    m.service.clear();
    CEditProfilesDlg d;
    // Name 0 is fixed and shown as a plain label. The fields 1001 to 1005 hold names 1 to 5, which
    // is why field 1003 shows "P4".
    d.m_strNames = {"[Ist-Zustand]", "P2", "P3", "P4", "P5", "P6"};
    d.show();
    EXPECT_EQ(textOf(&d, 1000), "[Ist-Zustand]");
    EXPECT_EQ(ctl<QLineEdit>(&d, 1003)->text(), "P4");
    // Entry i of the case lands in m_strNames[i + 1], so the second entry is the one checked at
    // index 2 below.
    for (int i = 0; i < 5; ++i) setText(&d, 1001 + i, c.names[size_t(i)]);
    EXPECT_EQ(pressOk(d), c.message == nullptr) << c.names[1];
    if (c.message) {
      ASSERT_EQ(m.texts().size(), 1u);
      EXPECT_EQ(m.texts()[0], c.message);
      EXPECT_EQ(d.m_strNames[2], "P3");  // unchanged until OK passes
    } else {
      EXPECT_EQ(d.m_strNames[2], "klavier");
      EXPECT_EQ(d.m_strNames[0], "[Ist-Zustand]");
    }
  }
}

TEST(WavePoolCreateDlgs, EnableStatesTitleAndChoices) {
  CWavePoolCreateDlg d;
  d.m_bRange = true;
  d.m_vProfileNames = {"[Ist-Zustand]", "Soll 1", "Soll 2"};
  d.m_nProfile = 0;
  d.show();
  EXPECT_EQ(d.windowTitle(), "Erzeugen Wave-Pool (Bereich)");
  // Profile 0 is the current state, and these two choices are disabled for it. Picking another
  // profile enables 1012.
  EXPECT_FALSE(ctl(&d, 1012)->isEnabled());
  EXPECT_FALSE(ctl(&d, 1013)->isEnabled());
  ctl<QComboBox>(&d, 1000)->setCurrentIndex(2);
  EXPECT_TRUE(ctl(&d, 1012)->isEnabled());
  // The selection reaches the member at once, before OK is pressed.
  EXPECT_EQ(d.m_nProfile, 2);
  click(&d, 1010);
  EXPECT_TRUE(pressOk(d));
  EXPECT_FALSE(d.m_bFreqBoxes);
  EXPECT_TRUE(d.m_bToneBoxes);

  CWavePoolCreateToneDlg t;
  t.m_vProfileNames = {"[Ist-Zustand]", "Soll 1"};
  t.m_nProfile = 1;
  t.show();
  EXPECT_EQ(t.windowTitle(), "Erzeugen Wave-Pool");
  EXPECT_EQ(ctl<QComboBox>(&t, 1000)->currentText(), "Soll 1");
  click(&t, 1001);
  EXPECT_TRUE(pressOk(t));
  EXPECT_TRUE(t.m_bMarkedOnly);
}

TEST(SpectrumDialogs, EachNamesItsTemplateForHelp) {
  CSpectrumPreviewHooks none;
  // One of the dialogs keeps a pointer to the database, so it is declared before the list and
  // destroyed after it.
  CInstrDatabase db;
  std::vector<std::pair<std::unique_ptr<QDialog>, int>> dialogs;
  dialogs.emplace_back(std::make_unique<CToneViewBackgroundDlg>(), 181);
  dialogs.emplace_back(std::make_unique<CBarLineViewDlg>(CBarLineDisplay{}, nullptr), 182);
  dialogs.emplace_back(std::make_unique<CVolumeDlg>(CVolumeDlgConf{}, none), 184);
  dialogs.emplace_back(std::make_unique<CTimeStretchDlg>(), 189);
  dialogs.emplace_back(std::make_unique<CPitchShiftDlg>(CPitchShiftDlgConf{}, 0, 0, none), 190);
  dialogs.emplace_back(std::make_unique<CKeyDetectDlg>(), 192);
  dialogs.emplace_back(std::make_unique<CChannelSepFinalDlg>(CChannelSepFinalDlgConf{}, nullptr, nullptr, none), 480);
  dialogs.emplace_back(std::make_unique<CChannelSepHintDlg>(), 481);
  dialogs.emplace_back(std::make_unique<CCarpetHintDlg>(), 483);
  dialogs.emplace_back(std::make_unique<CMarkerNextDlg>(), 472);
  dialogs.emplace_back(std::make_unique<CMarkerSetAllDlg>(CMarkerSetAllDlgConf{}), 473);
  dialogs.emplace_back(std::make_unique<CInstrToneDefDlg>(&db, CInstrToneDefDlgConf{}), 474);
  dialogs.emplace_back(std::make_unique<CStereoFilterDlg>(), 475);
  dialogs.emplace_back(std::make_unique<CTempoDlg>(), 476);
  dialogs.emplace_back(std::make_unique<CEditProfilesDlg>(), 477);
  dialogs.emplace_back(std::make_unique<CWavePoolCreateDlg>(), 462);
  dialogs.emplace_back(std::make_unique<CWavePoolCreateToneDlg>(), 463);
  dialogs.emplace_back(std::make_unique<CFixMarkLineDlg>(), 486);
  // The property is read without showing any dialog, so it has to be set during construction.
  for (auto& [d, id] : dialogs) EXPECT_EQ(d->property("helpId").toInt(), id) << d->windowTitle().toStdString();
}

}  // namespace
