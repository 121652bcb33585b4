/*
 * Checks the wording of the fatal error text, the exit code that goes with it, and the message box
 * for a file whose version is too high to load. The box is recorded by a scripted message service,
 * so nothing appears on screen.
 */
#include "framework/Error.h"

#include "platform/MessageService.h"

#include <gtest/gtest.h>

TEST(ErrorDeathTest, FatalErrorShowsGermanTextAndExitsWithOne) {
  EXPECT_EXIT(fatalError("CToneRecog::getToneTable - Not init"), testing::ExitedWithCode(1),
              "Bei der Ausführung des Programms ist ein Fehler aufgetreten.\n\n"
              "CToneRecog::getToneTable - Not init\n\nDas Programm wird beendet.");
}

TEST(ErrorTest, EmptyMessageKeepsBothSentences) {
  EXPECT_EQ(fatalErrorText(""),
            "Bei der Ausführung des Programms ist ein Fehler aufgetreten.\n\n\n\n"
            "Das Programm wird beendet.");
}

TEST(ErrorTest, FileVersionErrorNamesFileVersionFirst) {
  ScriptedMessageService boxes;
  // Must stand before the call, so that the box goes to boxes.
  ScopedMessageService scope(boxes);
  showFileVersionError(5, 3);
  const auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 1u);
  const auto& box = shown[0];
  EXPECT_EQ(box.style, unsigned(MB_OK | MB_ICONERROR));
  EXPECT_NE(box.text.find("\n\nVersion dieser Datei: 5\nMaximale Version, die Programm laden kann: 3\n\n"),
            std::string::npos);
}
