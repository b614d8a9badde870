// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar arithmetic the scheduled run's warm-up uses, and the clock's
// distance to its next second.

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace platform {
namespace {

TEST(SecondsLater, CarriesIntoMinutesHoursDaysMonthsAndYears) {
  struct Case {
    LocalTime from;
    int seconds;
    LocalTime expected;
  };
  const Case cases[] = {
      {{2027, 1, 1, 11, 59, 56}, 3, {2027, 1, 1, 11, 59, 59}},
      {{2027, 1, 1, 11, 59, 57}, 3, {2027, 1, 1, 12, 0, 0}},
      {{2027, 12, 31, 23, 59, 58}, 3, {2028, 1, 1, 0, 0, 1}},
      {{2028, 2, 28, 23, 59, 59}, 1, {2028, 2, 29, 0, 0, 0}},  // a leap year
      {{2027, 2, 28, 23, 59, 59}, 1, {2027, 3, 1, 0, 0, 0}},
      {{2027, 3, 1, 0, 0, 1}, -2, {2027, 2, 28, 23, 59, 59}},
      {{2027, 6, 15, 8, 30, 0}, 86400, {2027, 6, 16, 8, 30, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.from.day << "." << c.from.month << " " << c.from.hour << ":" << c.from.minute
                 << ":" << c.from.second << " + " << c.seconds);
    EXPECT_EQ(SecondsLater(c.from, c.seconds), c.expected);
  }
}

TEST(NsToNextLocalSecond, IsWithinOneSecondAndAWholeOneOnATestClock) {
  const std::int64_t left = NsToNextLocalSecond();
  EXPECT_GT(left, 0);
  EXPECT_LE(left, 1'000'000'000);
  SetLocalClock([] { return LocalTime{2027, 1, 1, 12, 0, 0}; });
  EXPECT_EQ(NsToNextLocalSecond(), 1'000'000'000);
  SetLocalClock({});
}

// The wall clock in UTC agrees with the C library's, and a test's clock
// stands in for it until removed.
TEST(UtcNowNs, IsTheSystemsWallClockOrATestsClock) {
  const std::int64_t before = std::int64_t{std::time(nullptr)};
  const std::int64_t now = UtcNowNs() / 1'000'000'000;
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 2);
  SetUtcClock([] { return std::int64_t{42}; });
  EXPECT_EQ(UtcNowNs(), 42);
  SetUtcClock({});
  EXPECT_GE(UtcNowNs() / 1'000'000'000, before);
}

// The kernel's answer on this machine is whatever it is; a test's answer
// stands in for it until removed.
TEST(AskClockTruth, TheSystemsAnswerOrATestsAnswer) {
  const ClockTruth system = AskClockTruth();
#ifdef __linux__
  EXPECT_NE(system, ClockTruth::kUnknown);  // adjtimex reads without privilege
#endif
  SetClockTruthAnswer([] { return ClockTruth::kUnsynchronised; });
  EXPECT_EQ(AskClockTruth(), ClockTruth::kUnsynchronised);
  SetClockTruthAnswer({});
  EXPECT_EQ(AskClockTruth(), system);
}

}  // namespace
}  // namespace platform
