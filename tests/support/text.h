// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts in the tests: the keyer's UTF-16 texts from UTF-8 and back, for
// building inputs and for readable failure messages.

#include "platform/text.h"

#include <string>
#include <string_view>

namespace test {

inline std::u16string U(std::string_view utf8) {
  return platform::FromUtf8(utf8);
}
inline std::string Utf8(std::u16string_view text) {
  return platform::ToUtf8(text);
}

}  // namespace test
