/*
 * Drives the spectrum properties dialog and the channel format dialog through their controls,
 * found by numeric id, and compares what they show with what they hand back in their public
 * members. A test fills the members, calls show(), works the controls with simulated keys and
 * clicks and then presses OK or Cancel. Edited values are read from the members after OK, but the
 * transposition is already checked while typing. Message boxes are answered and recorded through a
 * Messages object, so an answer has to be set before the click that raises the question.
 */
#include "dialogs/spectrum/SpectrumPropDlgs.h"
#include "framework/ui/tests/DialogTestSupport.h"
#include "audio/WavePool.h"
#include "documents/ContentCache.h"
#include "platform/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace dlgtest;

QString editText(QWidget* d, int id) { return ctl<QLineEdit>(d, id)->text(); }
// Replaces the text as the user types it.
void type(QWidget* d, int id, const QString& t) {
  // Real key events make the line edit report an edit by the user, which setText() would not.
  // Select-all plus Backspace empties the field even when t is empty, and the dialog then sees
  // each prefix: "466.164" arrives as "4", "46", "466" and so on.
  auto* e = ctl<QLineEdit>(d, id);
  e->setFocus();
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Backspace);
  QTest::keyClicks(e, t);
}
void pushButton(QWidget* d, int id) {
  // Looks the control up as QAbstractButton, so push buttons, check boxes and radio buttons all
  // fit.
  auto* b = ctl<QAbstractButton>(d, id);
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}
bool pressOk(QDialog& d) {
  pushButton(&d, IDOK);
  // Both conditions count: a dialog held open by a refused value is still visible, and one closed
  // with Cancel has the result Rejected.
  return !d.isVisible() && d.result() == QDialog::Accepted;
}

using dlgtest::common::Messages;

void grabTo(QWidget& w, const char* name) {
  const QImage image = w.grab().toImage();
  // ASSERT leaves only this helper, not the calling test. The picture is written for viewing and
  // not compared with anything; only an empty grab or a failed save counts as an error.
  ASSERT_FALSE(image.isNull());
  QDir().mkpath(QS_TEST_OUT_DIR);
  EXPECT_TRUE(image.save(QString(QS_TEST_OUT_DIR) + "/" + name));
}

// A C major project at 440 Hz with a recovery file.
struct PropFixture : ::testing::Test {
  // Declared before the dialog, so it is constructed first and destroyed last and is there for the
  // dialog's whole life.
  Messages messages;
  CSpektrumPropDlg d;
  void SetUp() override {
    // The dialog is already constructed here, so these values can reach its controls only later.
    // Tests that want other values change the members before show().
    d.m_nFormat = 1;
    d.m_strType = "FFT";
    d.m_strPoolRate = "44100";
    d.m_strFrqCount = "1024";
    d.m_strMinFrq = "0 (DC)";
    d.m_strMaxFrq = "22050.0";
    d.m_nSize = 5000;
    d.m_dSampleRate = 86.132813;
    d.m_dStdPitch = 440.0;
    d.m_key = CKeyInfo(0, 0);
    d.m_nPhaseCorr = 1;
    d.m_strRecoveryName = "take1.wav";
    d.m_strRecoveryPath = "..\\Wave";
  }
  QString keyText() { return ctl<QLabel>(&d, 1014)->text(); }
};

TEST_F(PropFixture, OpensWithTheValuesTheCommandFilled) {
  d.show();
  EXPECT_EQ(d.property("helpId").toInt(), 409);
  EXPECT_EQ(d.windowTitle(), "Eigenschaften Spektrum");
  EXPECT_EQ(ctl<QComboBox>(&d, 1000)->currentText(), "Stereo");
  EXPECT_EQ(editText(&d, 1001), "FFT");
  EXPECT_TRUE(ctl<QLineEdit>(&d, 1001)->isReadOnly());
  EXPECT_EQ(editText(&d, 1004), "0 (DC)");
  EXPECT_EQ(editText(&d, 1006), "5000");
  EXPECT_EQ(editText(&d, 1007), "86.132813");
  // Semitones are counted from 440 Hz here, 12 * log2(440 / 440) = 0, and shown with two decimals.
  // With no shift, both sides of the key text name the same key.
  EXPECT_EQ(editText(&d, 1011), "0.00");
  EXPECT_TRUE(ctl<QCheckBox>(&d, 1013)->isChecked());
  EXPECT_EQ(keyText(), "Tonart: C-Dur (kein Vorz.) -> C-Dur (kein Vorz.)");
  EXPECT_EQ(ctl<QSlider>(&d, 1020)->minimum(), -2);
  EXPECT_EQ(ctl<QSlider>(&d, 1020)->maximum(), 2);
  EXPECT_EQ(ctl<QLabel>(&d, 1021)->text(), "1");
  EXPECT_EQ(editText(&d, 1030), "take1.wav");
  EXPECT_EQ(editText(&d, 1032), "..\\Wave");
  // The path field and its two buttons are enabled because a recovery file name is set.
  for (int id : {1032, 1033, 1034}) EXPECT_TRUE(ctl(&d, id)->isEnabled()) << id;
  // Hints blue, the warning red.
  for (int id : {1014, 10000, 10001, 10002, 10003, 10004, 10006, 10007})
    EXPECT_EQ(ctl<QLabel>(&d, id)->palette().color(QPalette::WindowText), QColor(0x20, 0x40, 0xC0)) << id;
  EXPECT_EQ(ctl<QLabel>(&d, 10005)->palette().color(QPalette::WindowText), QColor(0xC0, 0x00, 0x20));
  grabTo(d, "SpektrumPropDlg.png");
}

TEST_F(PropFixture, StandardPitchAndSemitonesFollowEachOtherAndTheKey) {
  d.show();
  type(&d, 1010, "466.164");
  // 12 * log2(466.164 / 440) is 1.00 semitone.
  EXPECT_EQ(editText(&d, 1011), "1.00");
  // Raising the pitch a semitone moves the tones one down.
  EXPECT_EQ(keyText(), "Tonart: C-Dur (kein Vorz.) -> H-Dur (5#)");
  // The transposition has the opposite sign of the pitch change, +1 semitone giving -1, and is
  // written to the member at once, without OK. One step down from C is H with five sharps.
  EXPECT_EQ(d.m_nTranspose, -1);

  // Unchecking sets the transposition to 0 but leaves the pitch alone, which is why checking the
  // box again brings back -1.
  click(&d, 1013);
  EXPECT_FALSE(ctl<QCheckBox>(&d, 1013)->isChecked());
  EXPECT_EQ(keyText(), "Tonart: C-Dur (kein Vorz.) -> C-Dur (kein Vorz.)");
  EXPECT_EQ(d.m_nTranspose, 0);
  click(&d, 1013);
  EXPECT_EQ(d.m_nTranspose, -1);

  // No number, or below 1 Hz: the other field and the key stay.
  for (const char* bad : {"abc", "0.5"}) {
    // No prefix of these texts is a number of at least 1 ("0", "0.", "0.5"), so no intermediate
    // state while typing can move the other field either.
    type(&d, 1010, bad);
    EXPECT_EQ(editText(&d, 1011), "1.00") << bad;
    EXPECT_EQ(d.m_nTranspose, -1) << bad;
  }

  type(&d, 1011, "-2");
  // The other direction: 440 * 2^(-2/12) = 391.995 Hz. Two semitones lower in pitch moves the key
  // two up, from C to D.
  EXPECT_EQ(editText(&d, 1010), "391.995");
  EXPECT_EQ(d.m_nTranspose, 2);
  EXPECT_EQ(keyText(), "Tonart: C-Dur (kein Vorz.) -> D-Dur (2#)");
}

// The arrows are found by the names a screen reader speaks.
TEST_F(PropFixture, SpinUpperArrowAddsOneSemitone) {
  d.show();
  QWidget* spin = ctl<QWidget>(&d, 1012);
  QAbstractButton *up = nullptr, *down = nullptr;
  for (QAbstractButton* b : spin->findChildren<QAbstractButton*>()) {
    if (b->accessibleName() == QString::fromUtf8("Halbton höher")) up = b;
    if (b->accessibleName() == QString::fromUtf8("Halbton tiefer")) down = b;
  }
  // Without both arrows the pointers below would be null, so the test has to stop here.
  ASSERT_TRUE(up && down);
  ASSERT_LT(up->y(), down->y());
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(editText(&d, 1011), "1.00");
  EXPECT_EQ(editText(&d, 1010), "466.164");
  EXPECT_EQ(d.m_nTranspose, -1);
  QTest::mouseClick(down, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  // Two steps down from 1.00 give -1.00, and 440 * 2^(-1/12) = 415.305 Hz.
  EXPECT_EQ(editText(&d, 1011), "-1.00");
  EXPECT_EQ(editText(&d, 1010), "415.305");
  EXPECT_EQ(d.m_nTranspose, 1);
}

TEST_F(PropFixture, OkHandsBackTheEditedValues) {
  d.show();
  ctl<QComboBox>(&d, 1000)->setCurrentIndex(0);
  // 10 is the smallest size and 10000 the highest sample rate that the range messages allow, so
  // this also shows that both limits are inclusive.
  type(&d, 1006, "10");
  type(&d, 1007, "10000");
  type(&d, 1010, "466.164");
  ctl<QSlider>(&d, 1020)->setValue(-2);
  EXPECT_EQ(ctl<QLabel>(&d, 1021)->text(), "-2");
  // The trailing backslash is dropped on OK, so the member ends up as "..\Wave".
  type(&d, 1032, "..\\Wave\\");
  ASSERT_TRUE(pressOk(d));
  EXPECT_TRUE(messages.texts().empty());
  EXPECT_EQ(d.m_nFormat, 0);
  EXPECT_EQ(d.m_nSize, 10);
  // 10000 is exact in a double and can be compared directly; the pitch below has no exact binary
  // form and gets the tolerant comparison.
  EXPECT_EQ(d.m_dSampleRate, 10000.0);
  EXPECT_DOUBLE_EQ(d.m_dStdPitch, 466.164);
  EXPECT_EQ(d.m_nTranspose, -1);
  // The original key stays as it was. The change of key is handed back only through m_nTranspose.
  EXPECT_EQ(d.m_key, CKeyInfo(0, 0));
  EXPECT_EQ(d.m_nPhaseCorr, -2);
  EXPECT_EQ(d.m_strRecoveryName, "take1.wav");
  EXPECT_EQ(d.m_strRecoveryPath, "..\\Wave");
}

TEST_F(PropFixture, OutOfRangeAndEmptyPathKeepTheDialogOpen) {
  struct Case {
    int id;
    const char* text;
    std::string message;
  };
  // The numbers lie just outside the limits; 2147483648 is one more than a 32-bit int holds and
  // must be refused, not wrapped. A lone backslash counts as an empty path, since the trailing one
  // is removed first.
  const Case cases[] = {
      {1006, "9", "Geben Sie bitte eine ganze Zahl zwischen 10 und 2147483647 ein."},
      {1006, "2147483648", "Geben Sie bitte eine ganze Zahl zwischen 10 und 2147483647 ein."},
      {1007, "0.5", "Geben Sie bitte eine Zahl zwischen 1 und 10000 ein."},
      {1007, "10000.5", "Geben Sie bitte eine Zahl zwischen 1 und 10000 ein."},
      {1010, "100001", "Geben Sie bitte eine Zahl zwischen 1 und 100000 ein."},
      {1010, "x", "Geben Sie bitte eine Zahl ein."},
      {1032, "\\", "Bitte geben Sie einen Pfad ein."},
      {1032, "", "Bitte geben Sie einen Pfad ein."},
  };
  for (const Case& c : cases) {
    // A new dialog for each case keeps one bad value from affecting the next. Fields not set here
    // keep their defaults, which have to pass the checks, or the path cases would report another
    // message.
    CSpektrumPropDlg dlg;
    dlg.m_nSize = 5000;
    dlg.m_strRecoveryName = "take1.wav";
    dlg.m_strRecoveryPath = "C:\\Musik";
    dlg.show();
    // Emptied before the input, because the comparison below demands exactly one message for the
    // whole case.
    messages.service.clear();
    type(&dlg, c.id, c.text);
    pushButton(&dlg, IDOK);
    EXPECT_TRUE(dlg.isVisible()) << c.id << " " << c.text;
    EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message}) << c.id << " " << c.text;
    // A refused OK must leave the members alone, so the caller still finds the old size and path.
    EXPECT_EQ(dlg.m_nSize, 5000);
    EXPECT_EQ(dlg.m_strRecoveryPath, "C:\\Musik");
  }
}

TEST_F(PropFixture, WithoutRecoveryFileThePathIsNeitherShownNorRead) {
  d.m_strRecoveryName.clear();
  d.m_strRecoveryPath.clear();
  d.show();
  EXPECT_EQ(editText(&d, 1030), "[keine]");
  for (int id : {1032, 1033, 1034}) EXPECT_FALSE(ctl(&d, id)->isEnabled()) << id;
  // An empty path is refused when a recovery file is set. Here OK goes through, so the path check
  // depends on the file.
  EXPECT_TRUE(pressOk(d));
  EXPECT_TRUE(messages.texts().empty());
}

TEST_F(PropFixture, UnlinkingAsksAndTakesEffectOnlyWithOk) {
  d.show();
  messages.service.answer(IDNO);
  pushButton(&d, 1034);
  ASSERT_EQ(messages.service.shown().size(), 1u);
  // MB_DEFBUTTON2 makes No the default, so pressing Enter without reading doesn't unlink the file.
  EXPECT_EQ(messages.service.shown()[0].style, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_EQ(editText(&d, 1030), "take1.wav");
  EXPECT_TRUE(ctl(&d, 1034)->isEnabled());

  messages.service.answer(IDYES);
  pushButton(&d, 1034);
  // After Yes only the controls change: the fields are emptied and the path controls disabled. The
  // members keep the old link until OK.
  EXPECT_EQ(editText(&d, 1030), "[keine]");
  EXPECT_EQ(editText(&d, 1031), "");
  EXPECT_EQ(editText(&d, 1032), "");
  for (int id : {1032, 1033, 1034}) EXPECT_FALSE(ctl(&d, id)->isEnabled()) << id;

  // Cancel keeps the link.
  pushButton(&d, IDCANCEL);
  EXPECT_EQ(d.m_strRecoveryName, "take1.wav");

  // The first dialog was closed with Cancel, so a second one runs the same steps to the end with
  // OK and finds both members cleared.
  CSpektrumPropDlg again;
  again.m_strRecoveryName = "take1.wav";
  again.m_strRecoveryPath = ".";
  again.show();
  messages.service.answer(IDYES);
  pushButton(&again, 1034);
  EXPECT_TRUE(pressOk(again));
  EXPECT_EQ(again.m_strRecoveryName, "");
  EXPECT_EQ(again.m_strRecoveryPath, "");
}

TEST_F(PropFixture, DetailsDescribeSourceCreationAndCacheFiles) {
  CWaveFileDesc src;
  src.m_strFileName = "take1.wav";
  src.m_nSrcChannels = 2;
  src.m_nSpecChannels = 1;
  src.m_nStereoMode = 1;
  src.m_nSampleRate = 44100;
  CSpecCreateDesc create;
  create.m_nFirstSample = 44100;
  create.m_nLastSample = 88199;
  create.m_bChannelSep = 1;
  create.m_sepRange.m_dSuppressDb = -10.0;
  create.m_sepRange.m_dVolumeDb = 3.0;
  // The dialog gets only the addresses of these local objects. The details are built anew from
  // them on each call, which the second half relies on when it changes create and src in place.
  d.m_pSource = &src;
  d.m_pCreate = &create;
  d.m_strCacheFolder = "/tmp/cache";
  const QStringList lines = d.detailsText().split("\r\n");
  // Guards the indexing below, where each line is addressed by its fixed position.
  ASSERT_GE(lines.size(), 16);
  EXPECT_EQ(lines[0], "Name:                    take1.wav");
  EXPECT_TRUE(lines[1].startsWith("Datum:                   "));
  EXPECT_EQ(lines[2], "Ursprungsformat:         Stereo");
  EXPECT_EQ(lines[3], QString::fromStdString("Zielformat:              Mono (Konvertierung: " +
                                             CWavePool::getWavePoolStToMoText(1) + ")"));
  // Levels are printed with one decimal and an explicit plus sign.
  EXPECT_EQ(lines[4], "Kanalauftrennung:        Unterdr. = -10.0 dB, Lautst. = +3.0 dB");
  EXPECT_EQ(lines[5], "Sample-Rate:             44100 Hz");
  // Sample numbers divided by the rate: 44100 / 44100 = 1.000000 s and 88199 / 44100 = 1.999977 s.
  // The end is the time of the last sample itself, so it stays just below 2 s.
  EXPECT_EQ(lines[6], "Verwendeter Bereich:     1.000000 s - 1.999977 s");
  EXPECT_EQ(lines[7], "FFT mit verb. Auflösung: nein");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[10], " Verzeichnis (-> 'Extras/Optionen/Verschiedenes'): /tmp/cache");
  EXPECT_EQ(lines[11], " Spektrum:   /");
  EXPECT_EQ(lines[12], " Tonteppich: /");

  // Without separation the line is left out; a damaged stereo mode gives no
  // conversion text.
  create.m_bChannelSep = 0;
  src.m_nStereoMode = 7;
  const QStringList plain = d.detailsText().split("\r\n");
  EXPECT_EQ(plain[3], "Zielformat:              Mono");
  // With the separation line gone, the following lines move up by one, so the sample rate is now
  // at index 4 instead of 5.
  EXPECT_EQ(plain[4], "Sample-Rate:             44100 Hz");
}

// ---- Channel format ----------------------------------------------------------

TEST(SpektrumChannelFormatDlg, OffersTheModesOfItsDirectionAndReturnsTheChoice) {
  Messages messages;
  struct Case {
    bool toMono;
    int helpId;
    const char* title;
    int modes;
  };
  // Mono to stereo has three modes, stereo to mono four. Radio button ids are 1000 plus the mode.
  for (const Case& c : {Case{false, 410, "Format: Mono -> Stereo", 3}, Case{true, 411, "Format: Stereo -> Mono", 4}}) {
    CSpektrumChannelFormatDlg d(c.toMono);
    d.m_conf.m_nMode = 1;
    d.show();
    EXPECT_EQ(d.property("helpId").toInt(), c.helpId);
    EXPECT_EQ(d.windowTitle(), c.title);
    EXPECT_TRUE(ctl<QRadioButton>(&d, 1001)->isChecked());
    // The id after the last mode must not exist: 1003 for three modes, 1004 for four. Label 10000
    // belongs to the stereo to mono direction only.
    EXPECT_EQ(d.findChild<QWidget*>(ctlName(1000 + c.modes)), nullptr);
    EXPECT_EQ(d.findChild<QLabel*>(ctlName(10000)) != nullptr, c.toMono);
    click(&d, 1000 + c.modes - 1);
    EXPECT_TRUE(pressOk(d));
    EXPECT_EQ(d.m_conf.m_nMode, c.modes - 1) << c.title;
    if (c.toMono) grabTo(d, "SpektrumChannelFormatDlg.png");
  }
}

TEST(SpektrumChannelFormatDlg, DefaultsAfterYesAndCancelKeepsTheRecord) {
  Messages messages;
  CSpektrumChannelFormatDlg d(true);
  d.m_conf.m_nMode = 3;
  d.show();
  // No has to leave mode 3 selected; Yes goes back to mode 0, the button with id 1000.
  messages.service.answer(IDNO);
  pushButton(&d, 3000);
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1003)->isChecked());
  messages.service.answer(IDYES);
  pushButton(&d, 3000);
  EXPECT_TRUE(ctl<QRadioButton>(&d, 1000)->isChecked());
  pushButton(&d, IDCANCEL);
  EXPECT_FALSE(d.isVisible());
  // Rejected is also the result of a dialog that was never closed, so the visibility check above
  // is what proves that Cancel worked.
  EXPECT_EQ(d.result(), QDialog::Rejected);

  CSpektrumChannelFormatDlg other(false);
  other.m_conf.m_nMode = 2;
  other.show();
  click(&other, 1000);
  pushButton(&other, IDCANCEL);
  // The click on mode 0 changed only the button. The record is written on OK, so mode 2 is still
  // there.
  EXPECT_EQ(other.m_conf.m_nMode, 2);
}

}  // namespace
