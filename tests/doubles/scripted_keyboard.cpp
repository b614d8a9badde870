// SPDX-License-Identifier: GPL-3.0-or-later
// The scripted keyboard of the build without a toolkit: Escape is up unless a
// test's sampler (platform::SetKeyboardSampler) says otherwise.

#include "platform/keyboard.h"
#include "platform/common/backend.h"

namespace platform {

bool StartKeyboard(int) {
  return true;
}

void StopKeyboard() {}

std::optional<EscapeReading> ReadEscapeKey() {
  return EscapeReading{};
}

bool EscapeNewsPossible() {
  return true;
}

std::optional<bool> ForgetEscapeEvents() {
  return std::nullopt;
}

}  // namespace platform
