// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The C library's reading of a number (strtod in the "C" locale), done by the
// keyer itself in standard C++: the C libraries of the platforms read the
// same text differently (msvcrt takes "NaN", "Infinity" and "0x10" for 0), and
// a field must give the same run everywhere.

#include <cstddef>
#include <string_view>

namespace morse {

struct CNumber {
  double value = 0;
  // Code units read, leading white space and sign included; 0 when the text
  // holds no number (value is then +0).
  std::size_t length = 0;
};

// Leading white space (the "C" locale's), an optional sign, then the longest
// prefix that is a decimal number (digits, '.', e/E exponent), a hexadecimal
// one ("0x", hex digits, '.', p/P binary exponent), "inf", "infinity", "nan"
// or "nan(chars)", in any case. Values are rounded to the nearest double,
// ties to even; too large gives infinity, too small zero. A NaN is the quiet
// NaN with the sign read (the C library also puts chars into its payload).
CNumber ReadCNumber(std::u16string_view text);

}  // namespace morse
