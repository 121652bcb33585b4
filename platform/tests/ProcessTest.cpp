/*
 * Runs real system programs through runProcess and checks the result. A program that never started
 * and one that exits with 3 both fail succeeded(); started tells them apart. The tests need sh,
 * printf, head and cat on the system.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

TEST(Process, ExitCodeAndBothStreamsAreReported) {
  const ProcessResult r = runProcess({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_FALSE(r.succeeded());
  EXPECT_EQ(r.output, "out\nerr\n");
}

TEST(Process, ArgumentsReachTheProgramVerbatim) {
  // printf repeats its format until the arguments are used up, so each gives one bracketed line,
  // even the empty one. A shell in between would expand $HOME and split at the semicolon.
  const ProcessResult r = runProcess(
      {"printf", "[%s]\\n", "two words", "it's", "\"quoted\"", "$HOME", "*", "a;b|c", ""});
  ASSERT_TRUE(r.succeeded()) << r.output;
  EXPECT_EQ(r.output, "[two words]\n[it's]\n[\"quoted\"]\n[$HOME]\n[*]\n[a;b|c]\n[]\n");
}

TEST(Process, MissingProgramIsNotStarted) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"qs-no-such-program"},
        std::vector<std::string>{"/no/such/folder/program", "x"}, std::vector<std::string>{}}) {
    const ProcessResult r = runProcess(argv);
    EXPECT_FALSE(r.started) << (argv.empty() ? "(empty)" : argv[0]);
    EXPECT_FALSE(r.succeeded());
  }
}

// More output than a pipe holds, an empty stdin that ends at once, and a
// program killed by a signal.
TEST(Process, LargeOutputEmptyInputAndSignal) {
  const ProcessResult big = runProcess({"head", "-c", "300000", "/dev/zero"});
  ASSERT_TRUE(big.succeeded());
  EXPECT_EQ(big.output.size(), 300000u);

  // cat ends only when its input does, so an stdin left open would hang the test.
  const ProcessResult cat = runProcess({"cat"});
  EXPECT_TRUE(cat.succeeded());
  EXPECT_EQ(cat.output, "");

  const ProcessResult killed = runProcess({"sh", "-c", "kill -9 $$"});
  EXPECT_TRUE(killed.started);
  // A killed program has no exit code of its own, hence -1.
  EXPECT_EQ(killed.exitCode, -1);
}

TEST(Process, ProgramAvailable) {
  EXPECT_TRUE(programAvailable("sh"));
  EXPECT_TRUE(programAvailable("/bin/sh"));
  EXPECT_FALSE(programAvailable("qs-no-such-program"));
  EXPECT_FALSE(programAvailable("/no/such/program"));
  EXPECT_FALSE(programAvailable("/tmp"));  // a folder is no program
  EXPECT_FALSE(programAvailable(""));
}
