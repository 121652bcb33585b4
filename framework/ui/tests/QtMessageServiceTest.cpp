/*
 * Answers real message boxes with whenModal, which clicks a button from a timer inside the box's
 * event loop, and compares the returned Windows id. One box is asked for on the test's thread, the
 * other from a worker while the test pumps events.
 */
#include "framework/ui/QtMessageService.h"

#include "TestDriver.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(QtMessageServiceTest, ShowsTheStyleAndAnswersTheClickedButton) {
  QtMessageService service;
  QString text, defaultName, yesText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  whenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    text = box->text();
    icon = box->icon();
    // Buttons are named ctl plus their Windows id: ctl6 is IDYES, ctl7 is IDNO and, as second
    // button, the MB_DEFBUTTON2 default.
    defaultName = box->defaultButton()->objectName();
    yesText = box->findChild<QPushButton*>("ctl6")->text();
    clickChild(w, "ctl7");
  });
  const int answer = service.messageBox("Möchten Sie wirklich abbrechen?",
                                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, 0);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(text, QStringLiteral("Möchten Sie wirklich abbrechen?"));
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(defaultName, QStringLiteral("ctl7"));
  EXPECT_EQ(yesText, QStringLiteral("&Ja"));
}

TEST(QtMessageServiceTest, ABoxAskedFromAWorkerShowsOnTheUiThread) {
  QtMessageService service;
  // 0 stands for no answer yet; IDOK and IDCANCEL are 1 and 2.
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = service.messageBox("Fehler", MB_OKCANCEL | MB_ICONERROR, 0); });
  bool clicked = false;
  whenModal([&](QWidget* w) {
    clicked = true;
    clickChild(w, "ctl2");
  });
  // Joining before this would deadlock, as the box needs this thread's events.
  ASSERT_TRUE(pumpUntil([&] { return answer.load() != 0; }));
  worker.join();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(answer.load(), IDCANCEL);
}

}  // namespace
