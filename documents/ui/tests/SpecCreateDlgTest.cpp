/*
 * Drives the dialog for a new spectrum through its controls and checks what ends up in its
 * members. The fixture paints the preset pictures into a temporary folder and replaces the message
 * service with a scripted one; its open() fills the members, shows the dialog and hands it over to
 * the test. The tests click controls by id and read m_settings, m_nStorage and result(). Radio ids
 * are a base plus the stored value, as in 1200 to 1202 for the quality and 1300 or 1301 for the
 * storage.
 */
#include "documents/ui/SpecCreateDlg.h"

#include "framework/AppConstants.h"
#include "framework/FileHelpers.h"
#include "framework/ui/tests/TestImages.h"
#include "platform/MessageService.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The four pictures of the presets, drawn here: a rounded tile in its own
// colour with a simple sign (notes, keys, staff, wave).
void makeSpecCreateImages(const QString& folder) {
  QDir().mkpath(folder);
  struct Pic {
    const std::string* name;
    QColor tile;
    int sign;
  };
  // The sign number selects the drawing in the switch below, and the tile colour is what the
  // picture test later looks for. The names are held as pointers into the global appConstants,
  // which outlives this array.
  const Pic pics[] = {{&appConstants.imageToneCogn, QColor(0x30, 0x90, 0x30), 0},
                      {&appConstants.imageMidiRecog, QColor(0x30, 0x60, 0xC0), 1},
                      {&appConstants.imageNoteRecog, QColor(0xC0, 0x80, 0x20), 2},
                      {&appConstants.imageWaveMod, QColor(0xA0, 0x30, 0xA0), 3}};
  for (const Pic& pic : pics) {
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(pic.tile);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::white);
    switch (pic.sign) {
      case 0:  // two beamed notes
        p.drawEllipse(QPointF(20, 44), 6, 5);
        p.drawEllipse(QPointF(42, 40), 6, 5);
        p.drawLine(QPointF(25, 44), QPointF(25, 16));
        p.drawLine(QPointF(47, 40), QPointF(47, 12));
        p.drawLine(QPointF(25, 16), QPointF(47, 12));
        break;
      case 1:  // keys
        // Four vertical lines at x = 14, 26, 38 and 50.
        for (int k = 0; k < 4; ++k) p.drawLine(QPointF(14 + 12 * k, 14), QPointF(14 + 12 * k, 50));
        break;
      case 2:  // a staff
        p.setPen(QPen(Qt::white, 2));
        // Five lines at y = 16, 24, 32, 40 and 48.
        for (int l = 0; l < 5; ++l) p.drawLine(QPointF(10, 16 + 8 * l), QPointF(54, 16 + 8 * l));
        break;
      default: {  // a wave
        QPainterPath path(QPointF(8, 32));
        // The 48 pixels of width cover 4 pi, so two full periods. The minus turns the sine
        // upright, because y grows downwards: at x = 14 the angle is pi / 2 and y is 32 - 16 = 16.
        for (int x = 8; x <= 56; ++x) path.lineTo(x, 32 - 16 * std::sin((x - 8) / 48.0 * 4 * M_PI));
        // With the white brush still set, drawPath would fill the area of the curve instead of
        // just tracing it.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
      }
    }
    p.end();
    img.save(folder + "/" + QString::fromStdString(*pic.name));
  }
}

// The cast gives null for a control of another type, and the tests use the result directly, so the
// id must belong to a button.
QAbstractButton* button(CSpecCreateDlg& d, int id) { return qobject_cast<QAbstractButton*>(d.control(id)); }
QLineEdit* edit(CSpecCreateDlg& d, int id) { return qobject_cast<QLineEdit*>(d.control(id)); }

// Supplies the pictures and the scripted messages for each test. The scope is declared after the
// service it refers to and therefore ends before it.
class SpecCreateDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_images.isValid());
    makeSpecCreateImages(m_images.path());
  }
  // The dialog as the new-project path sets it up, shown.
  std::unique_ptr<CSpecCreateDlg> open(bool stereo, const QString& recovery, int storage,
                                       const CSpecCreateSettings& s = {}, bool range = false) {
    // The members are set before show(), because OnInitDialog runs once, at the first show.
    // Members changed later would need updateData(false) to reach the controls.
    auto d = std::make_unique<CSpecCreateDlg>();
    d->setImagesFolder(m_images.path());
    d->m_bStereoSource = stereo;
    d->m_strRecoveryFile = recovery;
    d->m_nStorage = storage;
    d->m_settings = s;
    d->m_bRangeOnly = range;
    d->show();
    // EXPECT is used since the ASSERT macros return without a value and so can't stand in a
    // function that returns something.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    return d;
  }
  QTemporaryDir m_images;
  ScriptedMessageService m_messages;
  ScopedMessageService m_scope{m_messages};
};

TEST_F(SpecCreateDlgTest, MonoSourceForcesMonoAndKeepsItThroughThePresets) {
  CSpecCreateSettings stereo;  // remembered "Stereo"
  stereo.m_nSampleQuality = 1;
  auto d = open(false, "song.wav", 0, stereo);
  EXPECT_TRUE(button(*d, 1100)->isChecked());
  EXPECT_FALSE(button(*d, 1101)->isEnabled());
  EXPECT_FALSE(button(*d, 1102)->isEnabled());
  EXPECT_TRUE(button(*d, 1201)->isChecked());
  saveTestImage(d->grab().toImage(), "SpecCreateDlgMonoSource");

  QTest::mouseClick(button(*d, 1011), Qt::LeftButton);  // wave editing would be stereo
  EXPECT_TRUE(button(*d, 1100)->isChecked());
  // The quality moves from 1 to 0, which proves the preset took effect although the format stayed
  // mono.
  EXPECT_TRUE(button(*d, 1200)->isChecked());
  button(*d, IDOK)->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(d->m_settings.m_nChannelFormat, 0);
  EXPECT_EQ(d->m_settings.m_nSampleQuality, 0);
  EXPECT_TRUE(m_messages.shown().empty());
}

TEST_F(SpecCreateDlgTest, PresetsOfAStereoSourceSetFormatAndQualityButKeepTheCutOff) {
  CSpecCreateSettings s;
  s.m_nSampleQuality = 2;
  s.m_dCutOffHz = 4500;
  auto d = open(true, "song.wav", 0, s);
  EXPECT_TRUE(button(*d, 1101)->isChecked());
  EXPECT_TRUE(edit(*d, 1210)->isEnabled());
  EXPECT_EQ(edit(*d, 1210)->text(), "4500");

  edit(*d, 1210)->setText("6000");
  // The preset reads the controls before it shows the members again; otherwise the typed 6000
  // would fall back to the 4500 the dialog was opened with.
  QTest::mouseClick(button(*d, 1010), Qt::LeftButton);
  EXPECT_TRUE(button(*d, 1100)->isChecked());
  EXPECT_TRUE(button(*d, 1200)->isChecked());
  EXPECT_FALSE(edit(*d, 1210)->isEnabled());
  EXPECT_EQ(edit(*d, 1210)->text(), "6000");  // taken from the control first

  QTest::mouseClick(button(*d, 1011), Qt::LeftButton);
  EXPECT_TRUE(button(*d, 1101)->isChecked());
  // The typed value is already in the member although OK was never clicked.
  EXPECT_EQ(d->m_settings.m_dCutOffHz, 6000.0);
}

TEST_F(SpecCreateDlgTest, QualityRadiosEnableTheCutOffAtOnce) {
  auto d = open(true, "song.wav", 0);
  EXPECT_FALSE(edit(*d, 1210)->isEnabled());
  QTest::mouseClick(button(*d, 1202), Qt::LeftButton);
  EXPECT_TRUE(edit(*d, 1210)->isEnabled());
  // A click on a quality radio reaches the member at once, without OK.
  EXPECT_EQ(d->m_settings.m_nSampleQuality, 2);
  QTest::mouseClick(button(*d, 1201), Qt::LeftButton);
  EXPECT_FALSE(edit(*d, 1210)->isEnabled());
}

TEST_F(SpecCreateDlgTest, CutOffOutsideItsRangeKeepsTheDialogOpen) {
  // Both limits belong to the range: 10 and 100000 pass, 5 and 100000.5 don't. Text that isn't
  // wholly a number, such as "12k" or an empty field, gets the other message. Blanks around the
  // number and a decimal comma are accepted, so " 2500,5 " gives 2500.5. The value is unused where
  // a message is expected.
  struct Case {
    const char* text;
    const char* message;  // null: accepted
    double value;
  } cases[] = {
      {"5", "Geben Sie bitte eine Zahl zwischen 10 und 100000 ein.", 0},
      {"100000.5", "Geben Sie bitte eine Zahl zwischen 10 und 100000 ein.", 0},
      {"abc", "Geben Sie bitte eine Zahl ein.", 0},
      {"", "Geben Sie bitte eine Zahl ein.", 0},
      {"12k", "Geben Sie bitte eine Zahl ein.", 0},
      {"10", nullptr, 10.0},
      {" 2500,5 ", nullptr, 2500.5},
      {"100000", nullptr, 100000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    m_messages.clear();
    // An accepted case closes its dialog, so each case starts with a new one.
    auto d = open(true, "song.wav", 0);
    QTest::mouseClick(button(*d, 1202), Qt::LeftButton);
    edit(*d, 1210)->setText(QString::fromUtf8(c.text));
    button(*d, IDOK)->click();
    if (c.message) {
      ASSERT_EQ(m_messages.shown().size(), 1u);
      EXPECT_EQ(m_messages.shown()[0].text, c.message);
      EXPECT_TRUE(d->isVisible());
      // The refused text stays out of the member, which keeps the default of 10000.
      EXPECT_EQ(d->m_settings.m_dCutOffHz, 10000.0);
    } else {
      EXPECT_TRUE(m_messages.shown().empty());
      EXPECT_FALSE(d->isVisible());
      EXPECT_EQ(d->result(), QDialog::Accepted);
      EXPECT_EQ(d->m_settings.m_dCutOffHz, c.value);
      EXPECT_EQ(d->m_settings.m_nSampleQuality, 2);
    }
  }
}

TEST_F(SpecCreateDlgTest, WithoutRecoveryFileOnlyEmbeddedStorageRemains) {
  // Storage 0 is asked for, but without a recovery file the dialog switches to 1, and OK returns
  // that.
  auto d = open(true, "", 0);
  for (int id : {1300, 1310, 10014, 10015, 10016}) EXPECT_FALSE(d->control(id)->isEnabled()) << id;
  EXPECT_TRUE(button(*d, 1301)->isChecked());
  EXPECT_TRUE(button(*d, 1301)->isEnabled());
  button(*d, IDOK)->click();
  EXPECT_EQ(d->m_nStorage, 1);
}

TEST_F(SpecCreateDlgTest, RecoveryFileIsShownReadOnlyAndTheChosenStorageHasTheFocus) {
  for (int storage : {0, 1}) {
    auto d = open(true, "Lied.mp3", storage);
    d->activateWindow();
    EXPECT_EQ(edit(*d, 1320)->text(), "Lied.mp3");
    EXPECT_TRUE(edit(*d, 1320)->isReadOnly());
    EXPECT_TRUE(button(*d, 1300 + storage)->isChecked());
    // focusWidget() names the child that has or would get the focus, so the check doesn't depend
    // on the window really becoming active.
    EXPECT_EQ(d->focusWidget(), d->control(1300 + storage));
    // 1301 - storage is the radio not yet chosen: 1301 for storage 0 and 1300 for storage 1.
    QTest::mouseClick(button(*d, 1301 - storage), Qt::LeftButton);
    button(*d, IDOK)->click();
    EXPECT_EQ(d->m_nStorage, 1 - storage);
  }
}

TEST_F(SpecCreateDlgTest, TitleAndCancel) {
  auto whole = open(true, "a.wav", 0);
  EXPECT_EQ(whole->windowTitle(), "Erzeugen Spektrum");
  auto range = open(true, "a.wav", 0, {}, true);
  EXPECT_EQ(range->windowTitle(), "Erzeugen Spektrum (Bereich)");
  QTest::mouseClick(button(*range, 1102), Qt::LeftButton);
  button(*range, IDCANCEL)->click();
  EXPECT_EQ(range->result(), QDialog::Rejected);
  // The format is still 1 after the click on 1102: unlike a quality radio, a format radio alone
  // doesn't change m_settings, so Cancel leaves it as it was.
  EXPECT_EQ(range->m_settings.m_nChannelFormat, 1);
}

TEST_F(SpecCreateDlgTest, HintColoursAndPicturesAreDrawnAndAMissingPictureLeavesItsAreaEmpty) {
  // Removed before the dialog is opened, so it has three pictures to find and one that is absent.
  QFile::remove(m_images.path() + "/" + QString::fromStdString(appConstants.imageWaveMod));
  auto d = open(true, "Lied.mp3", 0);
  const auto colour = [&](int id) {
    return d->control(id)->palette().color(QPalette::WindowText).rgb() & 0xFFFFFFu;
  };
  EXPECT_EQ(colour(10000), 0x2040C0u);
  EXPECT_EQ(colour(10007), 0x2040C0u);
  for (int id : {10008, 10015, 10016, 10017}) EXPECT_EQ(colour(id), 0xC00020u) << id;
  // A line edit draws its content with the Text role, the labels above theirs with WindowText.
  EXPECT_EQ(d->control(1320)->palette().color(QPalette::Text).rgb() & 0xFFFFFFu, 0xC00020u);

  const QImage shot = d->grab().toImage();
  saveTestImage(shot, "SpecCreateDlg");
  const auto centre = [&](int id) {
    const QWidget* w = d->control(id);
    // One sixth down the middle lies above the signs: in a 64 by 64 picture that is (32, 10),
    // where only the tile colour is visible.
    const QPoint c = w->mapTo(d.get(), QPoint(w->width() / 2, w->height() / 6));
    return rgbAt(shot, c.x(), c.y());
  };
  EXPECT_EQ(centre(1000), 0x309030u);
  EXPECT_EQ(centre(1001), 0x3060C0u);
  EXPECT_EQ(centre(1002), 0xC08020u);
  // The pixel near the dialog's corner serves as reference, so no fixed background colour is
  // assumed.
  EXPECT_EQ(centre(1003), rgbAt(shot, 2, 2));  // background
}

// Stands outside the fixture because the default folder is wanted, which a call of setImagesFolder
// would replace.
TEST(SpecCreateDlgImages, PicturesComeFromTheProgramsImagesFolder) {
  CSpecCreateDlg d;
  EXPECT_EQ(d.imagesFolder(), QString::fromStdString(getProgramFolder() + "/Images"));
}

}  // namespace
