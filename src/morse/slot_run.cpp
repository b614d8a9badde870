// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/slot_run.h"

#include "morse/keying.h"
#include "morse/run_log.h"
#include "output/event_log.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/wait.h"
#include "platform/clock.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace morse {
namespace {

// The waits wake just past each turn of the clock's second, as the clock
// label does, and at the slot instant itself.
constexpr std::int64_t kPastTheTurnNs = 1'000'000;
// The wall clock moved against the wait clock by more than this, beyond what
// a time daemon slewing it may move it (at most 500 µs a second), was set.
constexpr std::int64_t kStepNs = 100'000'000;
constexpr std::int64_t kSlewPerNs = 2'000;  // 1 ns of slew per 2000 ns

constexpr std::u16string_view kUnsynchronised =
    u"Klockan är inte synkroniserad enligt systemet: inget sänds förrän den är det";

std::int64_t FloorSeconds(std::int64_t ns) {
  return ns / kNsPerSecond - (ns % kNsPerSecond < 0 ? 1 : 0);
}

// A decimal with a comma, as the log writes its numbers: "0,8" ms, "30,000" s.
std::string Decimal(std::int64_t ns, double unitNs, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, static_cast<double>(ns) / unitNs);
  std::string result = text;
  std::replace(result.begin(), result.end(), '.', ',');
  return result;
}

std::string MsText(std::int64_t ns) {
  return Decimal(ns, 1e6, 1);
}

std::string SecondsText(std::int64_t ns) {
  return Decimal(ns, 1e9, 3);
}

std::string SlotName(std::int64_t slotS) {
  return "slot " + SlotTimeText(slotS) + " UTC";
}

// Both clocks read together: the wall clock in UTC and the waits' clock.
struct Reading {
  std::int64_t utcNs = 0;
  std::int64_t waitNs = 0;
};

Reading ReadClocks() {
  return {platform::UtcNowNs(), output::WaitClockNs()};
}

// A step of the wall clock shows as a jump of its distance to the waits'
// clock, which only runs forward.
class ClockWatch {
 public:
  explicit ClockWatch(const Reading& now) : last_(now) {}
  // The step since the last look, in ns; 0 when none. Logs it.
  std::int64_t Look(const Reading& now) {
    const std::int64_t moved = (now.utcNs - now.waitNs) - (last_.utcNs - last_.waitNs);
    const std::int64_t allowed = kStepNs + (now.waitNs - last_.waitNs) / kSlewPerNs;
    last_ = now;
    if (moved <= allowed && moved >= -allowed) return 0;
    output::LogEvent("Klockan ställdes " + SecondsText(moved < 0 ? -moved : moved) + " s " +
                     (moved < 0 ? "bakåt" : "framåt") + ": nästa slot räknas från den nya tiden");
    return moved;
  }

 private:
  Reading last_;
};

// The local minute of a slot, to compare with the start and stop minutes:
// the local clock read on both sides of the wall clock, so a turn of the
// second in between cannot put the slot a second off.
std::u16string LocalMinuteOf(std::int64_t slotS) {
  for (;;) {
    const platform::LocalTime before = platform::LocalNow();
    const std::int64_t nowS = FloorSeconds(platform::UtcNowNs());
    const platform::LocalTime after = platform::LocalNow();
    if (before == after)
      return platform::FormatMinuteStamp(
          platform::SecondsLater(after, static_cast<int>(slotS - nowS)));
  }
}

enum class Approach { kArrived, kStepped, kPastStop };

// Waits until the slot's instant, waking at each turn of the second for the
// looks. The sound device runs for the last seconds before a slot that will
// be sent; the arrival is seen before any look, so nothing comes between the
// instant and the first element. slotWaitNs is the instant on the waits'
// clock.
Approach AwaitSlot(std::int64_t slotS, std::u16string_view stopStamp, bool warm, ClockWatch& watch,
                   const SlotRunHooks& hooks, std::int64_t& slotWaitNs) {
  for (;;) {
    const Reading now = ReadClocks();
    if (watch.Look(now) != 0) return Approach::kStepped;
    const std::int64_t leftNs = slotS * kNsPerSecond - now.utcNs;
    slotWaitNs = now.waitNs + leftNs;
    if (leftNs <= 0) return Approach::kArrived;
    hooks.look();
    if (!SortsAfter(stopStamp, LocalMinuteOf(slotS))) return Approach::kPastStop;
    if (warm && leftNs <= kSoundWarmUpLeadS * kNsPerSecond) {
      output::EnsureSoundSystem();
    } else {
      output::RestSoundWhenIdle();
    }
    const std::int64_t toTurnNs = platform::NsToNextLocalSecond() + kPastTheTurnNs;
    output::WaitForInputUntilNs(now.waitNs + std::min(leftNs, toTurnNs));
  }
}

// Whether the clock may be trusted for this slot; what the system says is
// logged, and shown on the port's line, once per change.
class ClockTruthNotes {
 public:
  bool LetsSend(std::int64_t slotS, const SlotRunHooks& hooks) {
    const platform::ClockTruth truth = platform::AskClockTruth();
    if (truth == last_) return truth != platform::ClockTruth::kUnsynchronised;
    switch (truth) {
      case platform::ClockTruth::kUnsynchronised:
        output::LogEvent(platform::ToUtf8(kUnsynchronised) + " (" + SlotName(slotS) + ")");
        hooks.showWhy(kUnsynchronised);
        break;
      case platform::ClockTruth::kSynchronised:
        output::LogEvent("Klockan är synkroniserad enligt systemet: sändningen börjar på " +
                         SlotName(slotS));
        if (last_) hooks.showWhy(u"");
        break;
      case platform::ClockTruth::kUnknown:
        output::LogEvent(
            "Systemet kan inte säga om klockan är synkroniserad: sänder efter klockan som den går");
        if (last_) hooks.showWhy(u"");
        break;
    }
    last_ = truth;
    return truth != platform::ClockTruth::kUnsynchronised;
  }

 private:
  std::optional<platform::ClockTruth> last_;
};

void LogLateness(std::int64_t n, std::int64_t slotS, std::int64_t slotWaitNs) {
  const std::optional<std::int64_t> keyDown = output::FirstKeyDownNs();
  if (!keyDown) return;  // nothing keyed: the run's end says why
  output::LogEvent("Sändning nr " + std::to_string(n) + ": första nedtryckningen " +
                   MsText(*keyDown - slotWaitNs) + " ms efter " + SlotName(slotS));
}

void LogSkipped(const NextSlot& next, std::int64_t periodS) {
  const std::int64_t first = next.slotS - next.skipped * periodS;
  std::string text = "Sändningen räckte in i " + SlotName(first);
  if (next.skipped > 1) text += " och " + std::to_string(next.skipped - 1) + " till";
  output::LogEvent(text + ": " + (next.skipped > 1 ? "de hoppas" : "den hoppas") +
                   " över, nästa är " + SlotName(next.slotS));
}

}  // namespace

std::int64_t SendOnGrid(const SlotSchedule& schedule, std::u16string_view startStamp,
                        std::u16string_view stopStamp, const SlotRunHooks& hooks) {
  const SlotGrid& grid = schedule.grid;
  output::LogEvent("Rutnät: var " + std::to_string(grid.periodS) + ":e sekund från " +
                   SlotTimeText(grid.offsetS) + " UTC" +
                   (schedule.clockCheck ? "" : ", klockan kontrolleras inte (--no-clock-check)"));
  Reading now = ReadClocks();
  ClockWatch watch(now);
  ClockTruthNotes truth;
  std::optional<std::int64_t> lastSent;
  std::int64_t sent = 0;
  std::int64_t slot = SlotAtOrAfter(grid, now.utcNs);
  for (;;) {
    // Slots before the start minute pass unsent (the wait for the start
    // minute ends a little before it, and a clock set back may go before it).
    const bool afterStart = !SortsAfter(startStamp, LocalMinuteOf(slot));
    std::int64_t slotWaitNs = 0;
    const Approach approach = AwaitSlot(slot, stopStamp, afterStart, watch, hooks, slotWaitNs);
    if (approach == Approach::kPastStop) return sent;
    if (approach == Approach::kStepped) {
      now = ReadClocks();
      slot = lastSent ? SlotAfterTransmission(grid, *lastSent, now.utcNs).slotS
                      : SlotAtOrAfter(grid, now.utcNs);
      continue;
    }
    if (!afterStart || (schedule.clockCheck && !truth.LetsSend(slot, hooks))) {
      slot += grid.periodS;
      continue;
    }
    ++sent;
    LogTransmission(SlotName(slot));
    output::WatchFirstKeyDown();
    hooks.transmit(sent);
    LogLateness(sent, slot, slotWaitNs);
    lastSent = slot;
    now = ReadClocks();
    const bool stepped = watch.Look(now) != 0;
    const NextSlot next = SlotAfterTransmission(grid, slot, now.utcNs);
    if (!stepped && next.skipped > 0) LogSkipped(next, grid.periodS);
    slot = next.slotS;
  }
}

}  // namespace morse
