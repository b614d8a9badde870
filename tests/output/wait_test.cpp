// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline of WaitMs on a fake monotonic clock.

#include "output/wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace output {
namespace {

constexpr std::int64_t kMs = 1'000'000;

class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWaitClock([this] { return now; },
                 [this](std::int64_t until) {
                   sleeps.push_back(until);
                   now = std::max(now, until);
                 });
  }
  void TearDown() override { SetWaitClock({}, {}); }

  // Where each wait ended, in ms of the fake clock.
  std::int64_t WaitAndSee(std::int64_t n) {
    sleeps.clear();
    WaitMs(n);
    return now / kMs;
  }

  std::int64_t now = 1000 * kMs;
  std::vector<std::int64_t> sleeps;
};

TEST_F(WaitTest, WaitsThatFollowCloselyKeepOneTimeline) {
  EXPECT_EQ(WaitAndSee(50), 1050);
  now += 2 * kMs;  // the sound start and the key code
  EXPECT_EQ(WaitAndSee(50), 1100);
  EXPECT_EQ(WaitAndSee(0), 1100);
  now += 1 * kMs;
  EXPECT_EQ(WaitAndSee(150), 1250);
  // A short stall: each wait gives up at most half its length, and the
  // timeline is back after a few.
  now += 70 * kMs;
  EXPECT_EQ(WaitAndSee(50), 1345);
  EXPECT_EQ(WaitAndSee(50), 1370);
  EXPECT_EQ(WaitAndSee(50), 1400);
  EXPECT_EQ(WaitAndSee(50), 1450);
}

TEST_F(WaitTest, AWaitLongAfterThePreviousStartsFromNow) {
  EXPECT_EQ(WaitAndSee(50), 1050);
  now += 500 * kMs;  // the program sat idle in between
  EXPECT_EQ(WaitAndSee(50), 1600);
  now += 101 * kMs;
  EXPECT_EQ(WaitAndSee(10), 1711);
  now += 100 * kMs;  // just inside the window: the old timeline, so only half is waited
  EXPECT_EQ(WaitAndSee(10), 1816);
}

TEST_F(WaitTest, ANegativeWaitWaitsNothingAndLeavesTheTimeline) {
  EXPECT_EQ(WaitAndSee(-5), 1000);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(WaitAndSee(50), 1050);
  now += 3 * kMs;
  EXPECT_EQ(WaitAndSee(-1), 1053);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(WaitAndSee(50), 1100);
}

TEST_F(WaitTest, KeyDownsStayWholeAndTheGapsPayWhatTheTimelineOwes) {
  EXPECT_EQ(WaitAndSee(50), 1050);  // a gap
  now += 1 * kMs;                   // the sound start and the key-down code
  sleeps.clear();
  WaitKeyDownMs(50);
  EXPECT_EQ(now / kMs, 1100);  // the late start is taken back: on the timeline
  EXPECT_EQ(WaitAndSee(50), 1150);

  // A stall before a key-down: the dash still goes out whole but for a
  // millisecond, and the gaps after it catch up, each by at most half.
  now += 60 * kMs;
  sleeps.clear();
  WaitKeyDownMs(150);
  EXPECT_EQ(now / kMs, 1359);
  EXPECT_EQ(WaitAndSee(50), 1384);
  EXPECT_EQ(WaitAndSee(150), 1500);  // back on the timeline
  EXPECT_EQ(WaitAndSee(50), 1550);
  // A negative key-down waits nothing.
  sleeps.clear();
  WaitKeyDownMs(-3);
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(WaitTest, TheTimelineTellsWhenEachKeyEdgeWasDue) {
  // What the sidetone places its edges from: the schedule, also where a wait
  // began late and so ended late.
  EXPECT_FALSE(TimelineNs());
  WaitMs(50);
  EXPECT_EQ(*TimelineNs(), 1050 * kMs);
  now += 4 * kMs;  // a character's labels before the key-down
  WaitKeyDownMs(20);
  EXPECT_EQ(now, 1073 * kMs);  // the key-down keeps all but a millisecond
  EXPECT_EQ(*TimelineNs(), 1070 * kMs);
  WaitMs(20);
  EXPECT_EQ(*TimelineNs(), 1090 * kMs);
  WaitMs(-1);  // waits nothing and leaves it
  EXPECT_EQ(*TimelineNs(), 1090 * kMs);
  now += 500 * kMs;  // idle: a new timeline from now
  WaitMs(10);
  EXPECT_EQ(*TimelineNs(), 1600 * kMs);
}

TEST_F(WaitTest, ALongWaitLetsTheWindowsPaintAndEndsOnItsDeadline) {
  WaitAndSee(1000);
  ASSERT_GT(sleeps.size(), 50u);
  EXPECT_EQ(sleeps.back(), 2000 * kMs);
  std::int64_t previous = 1000 * kMs;
  for (std::int64_t until : sleeps) {
    EXPECT_LE(until - previous, 10 * kMs);  // a paint at least every 10 ms
    previous = until;
  }
  // Painting stops a slice short of the deadline; the last stretch is one sleep.
  EXPECT_EQ(sleeps[sleeps.size() - 2], 1990 * kMs);
}

}  // namespace
}  // namespace output
