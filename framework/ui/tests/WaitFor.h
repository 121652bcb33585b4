#pragma once
// Waits that gtest sees. QTest's QTRY_ macros report a timeout to QTest and
// return, so inside a gtest test they fail unseen; wait with
// ASSERT_TRUE(QTest::qWaitFor(...)) or the macro below instead.
#include <QTest>

#include <gtest/gtest.h>

// Runs the event loop until a == b (qWaitFor's 5 s at most), then asserts it,
// so a timeout shows both values.
#define QS_WAIT_EQ(a, b)                                \
  do {                                                  \
    (void)QTest::qWaitFor([&] { return (a) == (b); });  \
    ASSERT_EQ(a, b);                                    \
  } while (0)
