// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The blocking millisecond wait that times every element, gap and pause.

#include <cstdint>
#include <functional>
#include <optional>

namespace output {

// A wait (or a key edge) this soon after the timeline's last deadline belongs
// to the same run of elements; later than that, the program was doing
// something else.
inline constexpr std::int64_t kTimelineWindowNs = 100'000'000;

// Waits n ms; a negative n waits nothing. Waits are deadlines on the monotonic
// clock: a wait that follows the previous one closely continues that one's
// timeline, so the steps between waits (sound start, serial write) do not add
// up over a run. The windows stay painted meanwhile; user input stays queued.
// A stop signal ends it at the next slice with platform::StopSignalled.
void WaitMs(std::int64_t n);
// The key-down wait of an element: n ms from now, shortened by at most 1 ms to
// stay on the timeline, so every dot and dash goes on the air whole even after
// a stall; the timeline moves on by n.
void WaitKeyDownMs(std::int64_t n);

// The waits that watch Escape and the clock between their looks: until the
// wait clock reaches the instant, or less when a key, an event of the windows
// or a stop signal comes (the caller looks again and waits on). A stop
// signal throws platform::StopSignalled. The run's timeline stays as it is.
void WaitForInputUntilNs(std::int64_t instantNs);

// Where the timeline stands, on the wait clock: the instant the last wait was
// due to end by the run's schedule (a wait that had to start late ends later
// than that); none before the first wait. The key edge that follows a wait
// belongs to this instant: the sidetone places its edges from it.
std::optional<std::int64_t> TimelineNs();

// Now, on the clock the waits run on (nanoseconds).
std::int64_t WaitClockNs();

// Tests: the clock the waits run on, in nanoseconds, and the sleep until an
// instant of it. Setting it also forgets the timeline; empty functions restore
// CLOCK_MONOTONIC.
void SetWaitClock(std::function<std::int64_t()> now, std::function<void(std::int64_t)> sleepUntil);

}  // namespace output
