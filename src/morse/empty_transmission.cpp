// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/empty_transmission.h"

#include "morse/morse_table.h"
#include "morse/run_observer.h"
#include "output/wait.h"
#include "platform/clock.h"
#include "platform/unwind.h"

namespace morse {

namespace {
// As the scheduled run's other waits: just past the turn, when the clock
// label's timer fires too.
constexpr std::int64_t kPastTheTurnNs = 1'000'000;
}  // namespace

bool KeysNothing(std::u16string_view text, std::int64_t carrierMs) {
  if (carrierMs > 0) return false;
  for (const char16_t character : text) {
    const MorseEntry* entry = FindMorseEntry(character);
    if (entry && *entry->elements != '\0') return false;
  }
  return true;
}

EmptyTransmissionPace::EmptyTransmissionPace(bool keysNothing) {
  if (keysNothing)
    turnNs_ = output::WaitClockNs() + platform::NsToNextLocalSecond() + kPastTheTurnNs;
}

void EmptyTransmissionPace::Finish(RunObserver& observer) const {
  if (!turnNs_) return;
  while (output::WaitClockNs() < *turnNs_) {
    if (observer.AbortRequested()) platform::RequestRebuild();
    observer.RefreshClock();
    output::WaitForInputUntilNs(*turnNs_);
  }
}

}  // namespace morse
