// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scheduled run on the grid of the clock: each transmission starts at its
// slot instant, with the sound device already running; before each slot the
// system is asked whether its clock is synchronised; steps of the clock are
// seen and the next slot is computed anew from the new time.

#include "morse/slot_grid.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace morse {

// What the grid's sending needs of the run around it.
struct SlotRunHooks {
  // A look between waits: Escape, the clock label, the windows' events. It
  // may throw to leave the run.
  std::function<void()> look;
  // One transmission, without the pause after it; n counts from 1. Its line
  // in the log ("Sändning nr n") is written before it.
  std::function<void(std::int64_t n)> transmit;
  // The port's line: why nothing is sent; empty clears it.
  std::function<void(std::u16string_view)> showWhy;
};

// The sound device, which rests while a run waits, starts this many seconds
// before the first element: it starts on time with a running device.
inline constexpr int kSoundWarmUpLeadS = 3;

// The scheduled run's wait for its start minute ends this many seconds before
// the minute when there is a grid: the slots take over from there.
inline constexpr int kGridStartLeadS = 2;

// Sends on the grid from the first slot whose local minute is at or after
// startStamp, for as long as the next slot's local minute sorts before
// stopStamp; returns once it does not (at the end of a transmission, or
// between slots when the clock steps past the stop minute). Returns the
// number of transmissions.
std::int64_t SendOnGrid(const SlotSchedule& schedule, std::u16string_view startStamp,
                        std::u16string_view stopStamp, const SlotRunHooks& hooks);

}  // namespace morse
