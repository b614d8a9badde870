// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scheduled run's grid of the clock: transmissions that start where the
// seconds since 00:00 UTC are the offset modulo the period. The period divides
// a day, so the grid is the same every day and midnight is always on it; the
// grid is UTC, so daylight-saving changes never move it.

#include <cstdint>
#include <string>
#include <string_view>

namespace morse {

inline constexpr std::int64_t kSecondsPerDay = 86'400;
inline constexpr std::int64_t kNsPerSecond = 1'000'000'000;

struct SlotGrid {
  std::int64_t periodS = 0;
  std::int64_t offsetS = 0;
  bool operator==(const SlotGrid&) const = default;
};

// A scheduled run on the grid: clockCheck asks the system before each slot
// whether its clock is synchronised, and sends nothing while it is not.
struct SlotSchedule {
  SlotGrid grid;
  bool clockCheck = true;
  bool operator==(const SlotSchedule&) const = default;
};

// Why these values make no grid, as a Swedish message naming the rule; empty
// when they make one. The period must be a whole number of seconds dividing
// 86400, the offset below the period.
std::string SlotGridError(std::int64_t periodS, std::int64_t offsetS);

// The first slot instant at or after the UTC instant (nanoseconds since
// 1970-01-01 00:00 UTC), in seconds since then. An instant exactly on a slot
// is that slot; one inside a slot, however little after its instant, gives
// the next slot: a transmission never starts late on purpose.
std::int64_t SlotAtOrAfter(const SlotGrid& grid, std::int64_t utcNs);

// Where the next transmission goes once the one in `previousS` has ended at
// `utcNs`: the first slot that has not begun, never `previousS` again.
// `skipped` counts the slots after `previousS` that the transmission overran
// (0 when it fitted), the first of them being `previousS + periodS`. A clock
// set back by more than a period is followed: the slot comes from the new
// time alone (skipped 0).
struct NextSlot {
  std::int64_t slotS = 0;
  std::int64_t skipped = 0;
};
NextSlot SlotAfterTransmission(const SlotGrid& grid, std::int64_t previousS, std::int64_t utcNs);

// "12:03:10", the slot's time of day in UTC.
std::string SlotTimeText(std::int64_t slotS);

}  // namespace morse
