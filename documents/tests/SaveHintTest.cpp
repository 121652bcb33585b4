#include "documents/SaveHint.h"

#include <gtest/gtest.h>

namespace {

FILETIME at(double hours) {
  return fileTimeFromTicks(kFileTimeUnixEpoch + static_cast<uint64_t>(hours * 3600.0 * 1e7));
}

TEST(SaveHintTest, ModesAndHours) {
  struct Case {
    int mode, hours;
    bool saveAs;
    double lastShown, now;  // hours
    bool due;
  } cases[] = {
      {SAVE_HINT_ALWAYS, 24, false, 10, 10, true},
      {SAVE_HINT_NEVER, 0, true, 0, 100, false},
      {7, 0, true, 0, 100, false},  // unknown modes never show it
      {-1, 0, true, 0, 100, false},
      {SAVE_HINT_EVERY_N_HOURS, 24, true, 10, 10, true},  // a new name always
      {SAVE_HINT_EVERY_N_HOURS, 24, false, 10, 33.99, false},
      {SAVE_HINT_EVERY_N_HOURS, 24, false, 10, 34, true},  // exactly N hours
      {SAVE_HINT_EVERY_N_HOURS, 24, false, 0, 1000, true},
      {SAVE_HINT_EVERY_N_HOURS, 0, false, 10, 10, true},
      {SAVE_HINT_EVERY_N_HOURS, 1, false, 50, 10, false},  // clock set back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " hours " << c.hours << " saveAs "
                                    << c.saveAs << " " << c.lastShown << " -> " << c.now);
    EXPECT_EQ(isSaveHintDue(c.mode, c.hours, c.saveAs, at(c.lastShown), at(c.now)), c.due);
  }
  // A project never shown the hint has a zero time stamp: it is long due.
  EXPECT_TRUE(isSaveHintDue(SAVE_HINT_EVERY_N_HOURS, 24, false, FILETIME{}, at(0)));
}

}  // namespace
