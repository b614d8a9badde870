// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyer's UTF-16 texts are Windows' wide strings unit for unit.

#include <string>
#include <string_view>

namespace platform {

inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace platform
