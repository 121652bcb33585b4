#include "framework/ui/GuardedApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Widgets need an application, the program's own with its guard of every
// event; without a display they run offscreen.
int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  CGuardedApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
