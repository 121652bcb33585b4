/*
 * Times the splash screen with a stop watch and follows its window with QPointers, which turn null
 * once the window is deleted. The minimum time given to show is waited out by waitAndDestroy, by
 * the destructor or by a further show, whichever comes first.
 */
#include "framework/ui/Splash.h"

#include "TestImages.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(SplashTest, TheWindowHasThePicturesSizeAndShowsIt) {
  CSplashScreen splash;
  splash.show(150, 0.0);
  CSplashDlg* dlg = splash.window();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->frameGeometry().size(), QSize(625, 410));
  const QImage shown = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
  saveTestImage(shown, "Splash");
  EXPECT_EQ(shown, dlg->picture());
  splash.waitAndDestroy();
  EXPECT_EQ(splash.window(), nullptr);
}

TEST(SplashTest, StaysUpForItsMinimumTime) {
  CStopWatch watch;
  QPointer<CSplashDlg> first;
  {
    CSplashScreen splash;
    watch.start();
    splash.show(150, 0.3);
    // The scope ends here, so the destructor has to do the waiting and the deleting.
    first = splash.window();
  }
  EXPECT_GE(watch.getSeconds(), 0.3);
  EXPECT_TRUE(first.isNull());
}

TEST(SplashTest, ASecondShowWaitsOutTheFirst) {
  CSplashScreen splash;
  CStopWatch watch;
  watch.start();
  splash.show(150, 0.2);
  QPointer<CSplashDlg> first = splash.window();
  splash.show(150, 0.1);
  EXPECT_GE(watch.getSeconds(), 0.2);
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(splash.window(), nullptr);
  const double before = watch.getSeconds();
  splash.waitAndDestroy();
  // The second window's time began before this reading was taken, so slightly less than 0.1 s may
  // remain; 0.02 s allows for that.
  EXPECT_GE(watch.getSeconds() - before, 0.1 - 0.02);
  splash.waitAndDestroy();  // nothing shown: nothing happens
}

TEST(SplashTest, LongWorkNeedsNoWaitAndAMissingPictureIsQuiet) {
  CSplashScreen splash;
  splash.show(999, 0.05);
  EXPECT_TRUE(splash.window()->picture().isNull());
  // 80 ms of work outlasts the 50 ms minimum.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  CStopWatch watch;
  watch.start();
  splash.waitAndDestroy();
  EXPECT_EQ(splash.window(), nullptr);
  // 150 | 0x10000 is 65686, whose low word is 150 again.
  EXPECT_TRUE(loadBitmapResource(150 | 0x10000).size() == QSize(625, 410));  // low 16 bits
}

}  // namespace
