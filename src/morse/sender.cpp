// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "morse/morse_table.h"
#include "morse/run_observer.h"
#include "output/keying_port.h"
#include "output/wait.h"

#include <limits>
#include <optional>

namespace morse {

namespace {

// A dot length read from "NaN" is the most negative number; its multiples
// saturate instead of overflowing, and a negative wait waits nothing.
std::int64_t Times(std::int64_t factor, std::int64_t ms) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(factor, ms, &product))
    return ms < 0 ? std::numeric_limits<std::int64_t>::min()
                  : std::numeric_limits<std::int64_t>::max();
  return product;
}

}  // namespace

void SendText(KeyingParameters& keying, RunObserver& observer) {
  keying.dotDownMs = keying.dotMs;
  keying.dashDownMs = Times(3, keying.dotMs);
  keying.elementGapMs = keying.dotMs;
  keying.characterGapMs = Times(3, keying.dotMs);
  keying.wordGapMs = Times(7, keying.dotMs);

  std::u16string shownText = u" ";
  if (keying.carrierMs > 0) SendCarrier(keying, observer);

  // The gap before a character is waited after the character is shown: the
  // gap's deadline takes in the showing, so the key-down code that ends the
  // gap leaves on time.
  std::optional<std::int64_t> gapBefore;
  const std::size_t length = keying.text.size();
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t character = keying.text[i];
    shownText += character;
    observer.CharacterShown(keying.messageNumber, shownText);

    const MorseEntry* entry = FindMorseEntry(character);
    if (!entry) continue;
    if (gapBefore) output::WaitMs(*gapBefore);
    if (entry->character == u' ') {
      gapBefore = keying.wordGapMs;
      continue;
    }
    for (const char* element = entry->elements; *element; ++element) {
      if (*element == '.')
        SendDot(keying, observer);
      else
        SendDash(keying);
    }
    gapBefore = keying.characterGapMs;
  }
  if (gapBefore) output::WaitMs(*gapBefore);
  output::EndTransmission(keying.portName);  // a line-keyed port's PTT falls

  observer.TransmissionPauseStarted();
  output::WaitMs(keying.transmissionPauseMs);
  observer.TransmissionPauseEnded();
  observer.PumpEvent();
  observer.PumpEvent();
}

}  // namespace morse
