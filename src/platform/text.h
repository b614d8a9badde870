// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts are UTF-16 code units (std::u16string) everywhere above the back ends:
// the keyer compares them unit by unit, and they map one to one onto the
// wide strings of Windows. These are the conversions the core needs itself.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Decodes UTF-8; every byte that is no part of a well-formed sequence becomes
// one U+FFFD. A byte-order mark at the start is kept as U+FEFF.
std::u16string FromUtf8(std::string_view bytes);
// Encodes UTF-16 as UTF-8; a lone surrogate, which UTF-8 cannot carry,
// becomes '?', as the keyer has always written it.
std::string ToUtf8(std::u16string_view text);
// Decimal digits with a leading minus for negative numbers.
std::u16string DecimalText(std::int64_t n);

}  // namespace platform
