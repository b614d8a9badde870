// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/slot_grid.h"

#include <cstdio>

namespace morse {
namespace {

// Rounds towards minus infinity, for instants before 1970 too.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return -FloorDiv(-a, b);
}

}  // namespace

std::string SlotGridError(std::int64_t periodS, std::int64_t offsetS) {
  if (periodS <= 0 || kSecondsPerDay % periodS != 0)
    return "--every " + std::to_string(periodS) +
           ": perioden ska vara ett helt antal sekunder som delar dygnets 86400 jämnt "
           "(t.ex. 5, 10, 60, 180, 300, 3600)";
  if (offsetS < 0 || offsetS >= periodS)
    return "--offset " + std::to_string(offsetS) +
           ": förskjutningen ska vara minst 0 och mindre än perioden " + std::to_string(periodS) +
           " s";
  return {};
}

std::int64_t SlotAtOrAfter(const SlotGrid& grid, std::int64_t utcNs) {
  // Slots are offset + k * period seconds after the epoch, itself a midnight.
  const std::int64_t periodNs = grid.periodS * kNsPerSecond;
  const std::int64_t k = CeilDiv(utcNs - grid.offsetS * kNsPerSecond, periodNs);
  return grid.offsetS + k * grid.periodS;
}

NextSlot SlotAfterTransmission(const SlotGrid& grid, std::int64_t previousS, std::int64_t utcNs) {
  std::int64_t next = SlotAtOrAfter(grid, utcNs);
  // A clock set back by less than a period would give the slot just sent
  // again: the one after it. One set back further was wrong by more than a
  // slot, and the new time rules (else a step back by a day waits a day).
  const std::int64_t periodNs = grid.periodS * kNsPerSecond;
  if (next <= previousS && previousS * kNsPerSecond - utcNs < periodNs)
    next = previousS + grid.periodS;
  const std::int64_t skipped = next > previousS ? (next - previousS) / grid.periodS - 1 : 0;
  return {next, skipped};
}

std::string SlotTimeText(std::int64_t slotS) {
  const std::int64_t ofDay = slotS - FloorDiv(slotS, kSecondsPerDay) * kSecondsPerDay;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(ofDay / 3600),
                static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
  return text;
}

}  // namespace morse
