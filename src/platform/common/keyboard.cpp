// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keyboard.h"

#include "platform/common/backend.h"

namespace platform {
namespace {
bool ignoreEscapeUntilUp = false;
// Escape's state at the previous examination, wherever that was made.
bool escapeWasDown = false;
std::function<std::optional<bool>()> sampler;

// One reading, with the press that belongs to a box or a popup taken out: it
// reads as up, and its release is none.
std::optional<EscapeReading> Examine() {
  std::optional<EscapeReading> reading;
  if (sampler) {
    if (const std::optional<bool> down = sampler()) reading = EscapeReading{.down = *down};
  } else {
    reading = ReadEscapeKey();
  }
  if (reading && ignoreEscapeUntilUp) {
    if (reading->releasedSince || !reading->down) ignoreEscapeUntilUp = false;
    reading->releasedSince = false;
    if (ignoreEscapeUntilUp) reading->down = false;
  }
  return reading;
}
}  // namespace

std::optional<bool> SampleEscapeDown() {
  const std::optional<EscapeReading> reading = Examine();
  if (!reading) return std::nullopt;
  return reading->down;
}

void ForgetEscapePress() {
  const std::optional<bool> down = sampler ? std::nullopt : ForgetEscapeEvents();
  ignoreEscapeUntilUp = down.value_or(true);
  if (down) escapeWasDown = false;
}

bool EscapeReleased() {
  // Up before, and no event of the key since: no release, and up still.
  if (!escapeWasDown && !ignoreEscapeUntilUp && !sampler && !EscapeNewsPossible()) return false;
  const std::optional<EscapeReading> reading = Examine();
  const bool released =
      reading.has_value() && (reading->releasedSince || (escapeWasDown && !reading->down));
  escapeWasDown = reading.has_value() && reading->down;
  return released;
}

void SetKeyboardSampler(std::function<std::optional<bool>()> sampler_) {
  sampler = std::move(sampler_);
}

}  // namespace platform
