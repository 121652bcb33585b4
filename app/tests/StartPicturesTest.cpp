/*
 * Checks the program's pictures in two stages: first as images drawn directly by name, then as
 * pixmaps in the labels of two dialogs. The second stage needs the fixture's program folder,
 * because it starts the application there and reads the background picture back from disk to
 * compare it with the painted dialog.
 */
#include "app/tests/AppFixture.h"
#include "app/ProgramImages.h"
#include "app/WelcomeDlg.h"

#include <QLabel>

TEST(ProgramImages, EveryNamedPictureIsDrawn) {
  for (const QString& name : programImageNames()) {
    const QImage img = makeProgramImage(name);
    ASSERT_FALSE(img.isNull()) << name.toStdString();
    // Not one flat colour.
    const QRgb corner = img.pixel(img.width() / 2, img.height() / 2);
    // Looks at every third pixel of every third row and stops at the first that differs from the
    // centre pixel.
    bool varied = false;
    for (int y = 0; y < img.height() && !varied; y += 3)
      for (int x = 0; x < img.width() && !varied; x += 3) varied = img.pixel(x, y) != corner;
    EXPECT_TRUE(varied) << name.toStdString();
  }
  EXPECT_EQ(makeProgramImage("ImageMainIcon80.png").size(), QSize(80, 80));
  // An unknown name gives a null image, which the dialog checks below rely on to notice a missing
  // picture.
  EXPECT_TRUE(makeProgramImage("unknown.png").isNull());
}

TEST_F(AppFixture, StartDialogsShowTheirPicturesOnTheFramesBackground) {
  CAnwendung app(folders);
  ASSERT_TRUE(app.initInstance({}));
  {
    CWelcomeDlg d(app.frame());
    d.show();
    for (int id : {1000, 1010, 1011, 1012, 1013}) {
      auto* l = d.findChild<QLabel*>(ctlName(id));
      ASSERT_NE(l, nullptr) << id;
      EXPECT_FALSE(l->pixmap().isNull()) << id;
    }
    // The ground comes from "ImageBackgr.png": its top-left pixel.
    const QImage shot = d.grab().toImage();
    const QImage backgr(QString::fromStdString(folders.program + "/Images/ImageBackgr.png"));
    EXPECT_EQ(shot.pixel(1, 1), backgr.pixel(1, 1));
    grab(&d, "welcome-dialog");
  }
  {
    COpenWaveDlg d(app.frame());
    d.show();
    for (int id : {1010, 1011}) EXPECT_FALSE(d.findChild<QLabel*>(ctlName(id))->pixmap().isNull()) << id;
    grab(&d, "open-wave-dialog");
  }
  app.frame()->close();
}
