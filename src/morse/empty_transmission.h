// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Transmissions that key nothing: no carrier, and no character of the text
// with elements. Such a transmission takes no time of its own (with no pause
// after it), so a scheduled run of them would repeat as fast as the processor
// goes and write a log line each time.

#include <cstdint>
#include <optional>
#include <string_view>

namespace morse {

class RunObserver;

// True when a transmission of this text with this carrier keys nothing: the
// carrier is not positive and no character of the text is one the sender keys
// with elements (blanks only wait, unknown characters are skipped).
bool KeysNothing(std::u16string_view text, std::int64_t carrierMs);

// The pace of a scheduled run's transmissions that key nothing: made at a
// transmission's start, Finish waits after it until the clock's second has
// turned since then, so two of them never start within one second. Escape
// and the clock label stay live meanwhile (there is no dot to look at Escape).
// A transmission that keys something, or one that already took past the turn,
// waits nothing.
class EmptyTransmissionPace {
 public:
  explicit EmptyTransmissionPace(bool keysNothing);
  void Finish(RunObserver& observer) const;

 private:
  std::optional<std::int64_t> turnNs_;  // on the waits' clock
};

}  // namespace morse
