// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keyboard.h"

#include "platform/common/backend.h"

namespace platform {
namespace {
bool ignoreEscapeUntilUp = false;
// Escape's state at the previous examination, wherever that was made.
bool escapeWasDown = false;
std::function<std::optional<bool>()> sampler;
}  // namespace

std::optional<bool> SampleEscapeDown() {
  const std::optional<bool> down = sampler ? sampler() : ReadEscapeKey();
  if (down && ignoreEscapeUntilUp) {
    if (*down) return false;
    ignoreEscapeUntilUp = false;
  }
  return down;
}

void ForgetEscapePress() {
  ignoreEscapeUntilUp = true;
}

bool EscapeReleased() {
  const std::optional<bool> down = SampleEscapeDown();
  const bool released = escapeWasDown && down.has_value() && !*down;
  escapeWasDown = down.value_or(false);
  return released;
}

void SetKeyboardSampler(std::function<std::optional<bool>()> sampler_) {
  sampler = std::move(sampler_);
}

}  // namespace platform
