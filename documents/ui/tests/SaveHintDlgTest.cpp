/*
 * Tests the dialog that names the project file and the recovery file at saving, first on its own
 * and then through a real save. Alone, it is checked for texts, colours and picture, and for the
 * message its path link brings up, which a scripted message service records. In the last test
 * OnSaveDocument opens the dialog itself and blocks until it is closed, so the callback that reads
 * and closes it is registered before the save.
 */
#include "documents/ui/SaveHintDlg.h"

#include "audio/WaveSpectrum.h"
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/AppConstants.h"
#include "framework/ui/tests/TestDriver.h"
#include "framework/ui/tests/TestImages.h"
#include "platform/MessageService.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The exclamation picture, drawn here: a yellow triangle with a black "!".
void makeExclamationImage(const QString& folder) {
  QImage img(64, 64, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared before the triangle is drawn with smooth
  // edges.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x80, 0x60, 0x00), 2));
  p.setBrush(QColor(0xF0, 0xC0, 0x20));
  p.drawPolygon(QPolygonF({QPointF(32, 4), QPointF(61, 58), QPointF(3, 58)}));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(QRectF(29, 20, 6, 24), 3, 3);
  p.drawEllipse(QPointF(32, 50), 3.5, 3.5);
  // The painter has to be finished before the image it draws on is saved.
  p.end();
  img.save(folder + "/" + QString::fromStdString(appConstants.imageExclamation));
}

TEST(SaveHintDlgTest, ShowsBothFilesAndItsPicture) {
  QTemporaryDir images;
  makeExclamationImage(images.path());
  CSaveHintDlg d("Lied.fspec", "Lied.mp3", "");
  d.setImagesFolder(images.path());
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_EQ(d.windowTitle(), "Speichern: Hinweis");
  for (auto [id, text] : {std::pair{1010, "Lied.fspec"}, std::pair{1011, "Lied.mp3"}}) {
    auto* e = qobject_cast<QLineEdit*>(d.control(id));
    EXPECT_EQ(e->text(), text);
    EXPECT_TRUE(e->isReadOnly());
  }
  // The mask drops the alpha byte: an opaque 0xFFC00020 becomes 0xC00020 and can be compared with
  // a plain RGB value.
  const auto text = [&](int id, QPalette::ColorRole role = QPalette::WindowText) {
    return d.control(id)->palette().color(role).rgb() & 0xFFFFFFu;
  };
  for (int id = 10000; id <= 10004; ++id) EXPECT_EQ(text(id), 0xC00020u) << id;
  EXPECT_EQ(text(1011, QPalette::Text), 0xC00020u);
  EXPECT_EQ(text(1020), 0x0000FFu);
  EXPECT_TRUE(d.control(1020)->font().italic());

  const QImage shot = d.grab().toImage();
  saveTestImage(shot, "SaveHintDlg");
  const QWidget* pic = d.control(1000);
  // The point lies in the yellow beside the black sign. With a 64 by 64 picture it is (24, 48),
  // while the dot covers x from 28.5 to 35.5 and the triangle's left edge is near x = 8 at that
  // height.
  const QPoint c = pic->mapTo(&d, QPoint(pic->width() / 2 - 8, pic->height() * 3 / 4));
  EXPECT_EQ(rgbAt(shot, c.x(), c.y()), 0xF0C020u);
}

TEST(SaveHintDlgTest, LinkTellsWhereTheRecoveryFileIsLookedFor) {
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  // This part of the message is the same for both paths; only the line before it changes, and an
  // empty path is described in words there.
  const std::string tail =
      "\n(dieser Pfad ist einstellbar unter 'Spektrum / Eigenschaften')\n\nZusätzlich wird die "
      "Wiederherstellungsdatei immer im gleichen Verzeichnis wie die Projektdatei gesucht.";
  for (auto [path, first] :
       {std::pair{"", "   (= gleiches Verzeichnis wie Projektdatei)"}, std::pair{"Klang", "  Klang"}}) {
    // The service outlives the passes, so without clearing the second pass would count two
    // messages.
    messages.clear();
    CSaveHintDlg d("Lied.fspec", "Lied.mp3", path);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // geometry() is relative to the parent, so this point fits the dialog only while the control
    // is its direct child. The mouse events go to the dialog itself.
    const QPoint link = d.control(1020)->geometry().center();
    QTest::mouseMove(&d, link);
    QTest::mouseClick(&d, Qt::LeftButton, {}, link);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text,
              "Als Pfad für die Wiederherstellungsdatei ist im Moment vermerkt:\n" + std::string(first) + tail);
    // Only the icon bits are compared, so the button flags in the same value don't matter.
    EXPECT_EQ(messages.shown()[0].style & MB_ICONMASK, unsigned(MB_ICONINFORMATION));
    // Elsewhere the dialog shows no message.
    QTest::mouseMove(&d, QPoint(2, 2));
    QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(messages.shown().size(), 1u);
    qobject_cast<QAbstractButton*>(d.control(IDOK))->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
}

}  // namespace

namespace {

// A project whose content lies in the content cache shows the dialog after
// saving, with its file and recovery names.
TEST(SaveHintDlgTest, ShownAfterSavingAProjectWithItsContentOutside) {
  const CDocOptions saved = docOptions();
  installSaveHintDlg();
  docOptions().saveHintMode = 0;  // always
  QTemporaryDir dir;
  CSpektrumDok doc;
  // The spectra are set up by hand, so the save has content to write without a sound file being
  // read.
  for (auto& spec : doc.m_pSpectrum) {
    spec->setFFTFrqs(22050, 1024);
    spec->init(20, 10);
    spec->setSampleRate(100.0);
  }
  doc.m_bContentOutside = 1;
  doc.m_recoverySource.m_strFileName = "Lied.mp3";
  doc.m_strRecoveryPath = "Klang";
  // Filled inside the callback and compared after the save; if the dialog never appears they stay
  // empty and the comparisons fail.
  QString project, recovery;
  whenModal([&](QWidget* w) {
    auto* d = qobject_cast<CSaveHintDlg*>(w);
    ASSERT_NE(d, nullptr);
    project = qobject_cast<QLineEdit*>(d->control(1010))->text();
    recovery = qobject_cast<QLineEdit*>(d->control(1011))->text();
    EXPECT_EQ(d->m_strRecoveryPath, "Klang");
    qobject_cast<QAbstractButton*>(d->control(IDOK))->click();
  });
  EXPECT_TRUE(doc.OnSaveDocument((dir.path() + "/Lied.fspec").toStdString()));
  EXPECT_EQ(project, "Lied.fspec");
  EXPECT_EQ(recovery, "Lied.mp3");
  docOptions() = saved;
}

}  // namespace
