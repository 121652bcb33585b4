#include "platform/NotifyTarget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr unsigned kTick = WM_APP + 1;
constexpr unsigned kOther = WM_APP + 2;

std::vector<std::pair<unsigned, WPARAM>> remaining(CQueueNotifyTarget& t) {
  std::vector<std::pair<unsigned, WPARAM>> out;
  for (const auto& m : t.takePosted()) out.push_back({m.msg, m.wParam});
  return out;
}

// Queued messages of one id and parameter are dropped up to the first of
// that id with another parameter; other ids stay in their order.
TEST(NotifyTarget, RemovePostedStopsAtTheSameIdWithAnotherParameter) {
  CQueueNotifyTarget t;
  for (auto [msg, w] : std::vector<std::pair<unsigned, WPARAM>>{
           {kTick, 1}, {kOther, 1}, {kTick, 1}, {kTick, 2}, {kTick, 1}})
    t.postMessage(msg, w, 0);
  EXPECT_EQ(t.removePosted(kTick, 1), 2);
  EXPECT_EQ(remaining(t), (std::vector<std::pair<unsigned, WPARAM>>{
                              {kOther, 1}, {kTick, 2}, {kTick, 1}}));
  EXPECT_EQ(t.removePosted(kTick, 1), 0);  // nothing queued
}

TEST(NotifyTarget, DispatchHandsQueuedMessagesOverInOrder) {
  std::vector<WPARAM> got;
  CQueueNotifyTarget t([&](unsigned, WPARAM w, LPARAM l) {
    got.push_back(w);
    return static_cast<LRESULT>(l * 2);
  });
  t.postMessage(kTick, 1, 0);
  t.postMessage(kTick, 2, 0);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(t.sendMessage(kOther, 9, 21), 42);  // sent: at once, with the answer
  EXPECT_EQ(t.dispatch(), 2);
  EXPECT_EQ(got, (std::vector<WPARAM>{9, 1, 2}));
  EXPECT_EQ(t.dispatch(), 0);

  CQueueNotifyTarget none;
  EXPECT_EQ(none.sendMessage(kTick, 1, 1), 0);  // no handler
}

}  // namespace
