// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduled run's grid of the clock: which periods and offsets make one,
// where the next slot lies, and where the one after a transmission lies.

#include "morse/slot_grid.h"

#include <gtest/gtest.h>

#include <chrono>

namespace morse {
namespace {

// Seconds since 1970 of a UTC date and time.
std::int64_t Utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  using namespace std::chrono;
  // Builds the instant from the date's midnight in UTC plus the hours, minutes and seconds, so
  // Utc(1970, 1, 1, 0, 1, 0) is 60.
  const sys_seconds t =
      sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
  return t.time_since_epoch().count();
}

// extraNs may be negative: Ns(noon, -1) is one nanosecond before noon.
std::int64_t Ns(std::int64_t seconds, std::int64_t extraNs = 0) {
  return seconds * kNsPerSecond + extraNs;
}

// The cases expect a grid only when the period is positive and divides 86400, and the offset lies
// in [0, period). So 1000 fails (86400 / 1000 is 86.4), and so does a two-day period.
TEST(SlotGrid, PeriodsDividingADayWithOffsetsBelowThem) {
  struct Case {
    std::int64_t period, offset;
    bool valid;
  };
  const Case cases[] = {
      {1, 0, true},     {5, 0, true},          {10, 9, true},        {60, 0, true}, {180, 10, true},
      {300, 299, true}, {3600, 0, true},       {86400, 86399, true}, {7, 0, false}, {0, 0, false},
      {-5, 0, false},   {86400 * 2, 0, false}, {1000, 0, false},  // does not divide 86400
      {60, 60, false},  {60, -1, false},       {180, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.period) + " " + std::to_string(c.offset));
    const std::string error = SlotGridError(c.period, c.offset);
    EXPECT_EQ(error.empty(), c.valid) << error;
  }
  // The message names its option and the rule.
  EXPECT_NE(SlotGridError(7, 0).find("--every 7"), std::string::npos);
  // Checks that the message for a period that does not divide a day gives the day's length in
  // seconds.
  EXPECT_NE(SlotGridError(7, 0).find("86400"), std::string::npos);
  EXPECT_NE(SlotGridError(60, 60).find("--offset 60"), std::string::npos);
  EXPECT_NE(SlotGridError(60, 60).find("mindre än perioden 60"), std::string::npos);
}

TEST(SlotGrid, NextSlotFromTheClock) {
  const std::int64_t noon = Utc(2026, 12, 13, 12, 0, 0);
  struct Case {
    const char* what;
    SlotGrid grid;
    std::int64_t nowNs;
    std::int64_t slot;
  };
  // A slot exactly at now is that slot, and one nanosecond later it is the next one. Before 1970
  // the grid still counts down from zero: with period 60 and offset 5 the slots are -115 and -55,
  // so -100 s gives -55.
  const Case cases[] = {
      {"on the slot", {10, 0}, Ns(noon), noon},
      {"a nanosecond inside the slot: the next", {10, 0}, Ns(noon, 1), noon + 10},
      {"just before", {10, 0}, Ns(noon, -1), noon},
      {"inside a slot", {10, 0}, Ns(noon + 3, 500'000'000), noon + 10},
      {"offset", {180, 10}, Ns(noon), noon + 10},
      {"offset, just passed", {180, 10}, Ns(noon + 11), noon + 190},
      {"three-minute cycle from midnight", {180, 0}, Ns(noon + 1), noon + 180},
      {"hour", {3600, 0}, Ns(noon + 1), noon + 3600},
      {"before midnight: midnight",
       {300, 0},
       Ns(Utc(2026, 12, 31, 23, 58, 0)),
       Utc(2027, 1, 1, 0, 0, 0)},
      {"before midnight with an offset",
       {300, 30},
       Ns(Utc(2026, 12, 31, 23, 59, 31)),
       Utc(2027, 1, 1, 0, 0, 30)},
      {"a day's period", {86400, 3600}, Ns(Utc(2026, 6, 1, 2, 0, 0)), Utc(2026, 6, 2, 1, 0, 0)},
      {"leap day", {86400, 0}, Ns(Utc(2028, 2, 28, 12, 0, 0)), Utc(2028, 2, 29, 0, 0, 0)},
      {"before 1970", {60, 5}, Ns(-100), -55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SlotAtOrAfter(c.grid, c.nowNs), c.slot);
  }
}

TEST(SlotGrid, NextFreeSlotAfterATransmission) {
  const std::int64_t t = Utc(2026, 12, 13, 12, 3, 10);
  struct Case {
    const char* what;
    SlotGrid grid;
    std::int64_t previous;
    std::int64_t endNs;
    NextSlot next;
  };
  // Cases for the slot after a transmission. An end exactly on a slot leaves that slot free. An
  // end 1 ms past t+10 skips it and gives t+20 with one skipped, and an end at t+35 skips three. A
  // clock set back so the nearest slot is the one just sent gives the slot after it with none
  // skipped. A clock set back a day takes the earlier day's slot, t-86400+60, rather than waiting
  // for t+60.
  const Case cases[] = {
      {"fitted its slot", {10, 0}, t, Ns(t + 4), {t + 10, 0}},
      {"ended exactly on the next slot", {10, 0}, t, Ns(t + 10), {t + 10, 0}},
      {"overran the next slot by a millisecond", {10, 0}, t, Ns(t + 10, 1'000'000), {t + 20, 1}},
      {"overran three slots", {10, 0}, t, Ns(t + 35), {t + 40, 3}},
      {"across midnight",
       {60, 0},
       Utc(2026, 12, 31, 23, 59, 0),
       Ns(Utc(2026, 12, 31, 23, 59, 0) + 70),
       {Utc(2027, 1, 1, 0, 1, 0), 1}},
      {"clock set forward an hour: slots from the new time",
       {60, 0},
       t - 10,
       Ns(t + 3600),
       {t - 10 + 3660, 60}},
      {"clock set back into the slot just sent: the one after",
       {60, 10},
       t,
       Ns(t - 2),
       {t + 60, 0}},
      {"clock set back within a period", {60, 10}, t, Ns(t - 59), {t + 60, 0}},
      {"clock set back a day: the new time rules, no day's wait",
       {60, 10},
       t,
       Ns(t - 86400 + 5),
       {t - 86400 + 60, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares both fields, the slot in seconds and the count of skipped slots.
    const NextSlot next = SlotAfterTransmission(c.grid, c.previous, c.endNs);
    EXPECT_EQ(next.slotS, c.next.slotS);
    EXPECT_EQ(next.skipped, c.next.skipped);
  }
}

// A slot is named by its UTC time of day. -1 is one second before 1970, so the day wraps to
// 23:59:59 rather than giving a negative time.
TEST(SlotGrid, SlotsAreNamedByTheirUtcTimeOfDay) {
  EXPECT_EQ(SlotTimeText(Utc(2026, 12, 13, 12, 3, 10)), "12:03:10");
  EXPECT_EQ(SlotTimeText(Utc(2027, 1, 1, 0, 0, 0)), "00:00:00");
  EXPECT_EQ(SlotTimeText(Utc(2026, 3, 29, 23, 59, 59)), "23:59:59");
  EXPECT_EQ(SlotTimeText(-1), "23:59:59");
}

}  // namespace
}  // namespace morse
