// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the keyer's number reader against glibc's strtod in
// the "C" locale, on the input as text and on a decimal near a rounding
// boundary made from it: the same value to the bit (a NaN: any NaN of the
// same sign) and the same length read. FieldNumber is held to single
// precision and rounding half to even done by hand on strtod's value.
#include "morse/c_number.h"
#include "morse/keying.h"
#include "platform/text.h"

#include <locale.h>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

std::int64_t Rounded(double value) {
  if (std::isnan(value)) return kNone;
  if (std::fabs(value) > std::numeric_limits<float>::max()) return kNone;
  const float single = static_cast<float>(value);
  const float below = std::floor(single);
  const float fraction = single - below;
  float rounded = fraction > 0.5f ? below + 1 : below;
  if (fraction == 0.5f && std::fmod(below, 2.0f) != 0) rounded = below + 1;
  if (rounded >= 9223372036854775808.0f || rounded < -9223372036854775808.0f) return kNone;
  return static_cast<std::int64_t>(rounded);
}

// The reader and FieldNumber on one text, against strtod.
void Check(const std::u16string& text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // The grammar is ASCII, so the bytes strtod reads are the code units read.
  const std::string bytes = platform::ToUtf8(text);
  char* end = nullptr;
  const double expected = strtod_l(bytes.c_str(), &end, cLocale);
  const auto expectedLength = static_cast<std::size_t>(end - bytes.c_str());

  const morse::CNumber read = morse::ReadCNumber(text);
  const bool same =
      std::isnan(expected)
          ? std::isnan(read.value) && std::signbit(read.value) == std::signbit(expected)
          : std::bit_cast<std::uint64_t>(read.value) == std::bit_cast<std::uint64_t>(expected);
  if (!same || read.length != expectedLength) {
    std::fprintf(stderr, "ReadCNumber(\"%s\") = %a over %zu, strtod reads %a over %zu\n",
                 bytes.c_str(), read.value, read.length, expected, expectedLength);
    std::abort();
  }
  const std::int64_t number = morse::FieldNumber(text);
  if (number != Rounded(expected)) {
    std::fprintf(stderr, "FieldNumber(\"%s\") = %lld, rounding by hand gives %lld\n", bytes.c_str(),
                 static_cast<long long>(number), static_cast<long long>(Rounded(expected)));
    std::abort();
  }
}

// Arbitrary text seldom lands near a rounding boundary, so the first bytes
// also pick one: the halfway point between a double and the next (exact in
// x87's long double), printed to some digits (rounded by printf to either
// side) with more digits after them or not.
void CheckNearHalfway(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return;
  std::uint64_t bits = 0;
  std::memcpy(&bits, data, sizeof bits);
  const double low = std::bit_cast<double>(bits & ~(std::uint64_t{1} << 63));
  if (!std::isfinite(low)) return;
  const long double high = low == std::numeric_limits<double>::max()
                               ? static_cast<long double>(low) + std::ldexp(1.0L, 971)
                               : std::nextafter(low, std::numeric_limits<double>::infinity());
  const long double halfway = (low + high) / 2;
  std::string text(1000, '\0');
  const int precision = data[8] % 800;
  text.resize(std::snprintf(text.data(), text.size(), "%s%#.*Le", bits >> 63 ? "-" : "", precision,
                            halfway));
  const char* const tails[] = {"", "0000000000000000000000001", "9", "5"};
  text.insert(text.find('e'), tails[data[9] % 4]);
  Check(platform::FromUtf8(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(platform::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
  CheckNearHalfway(data, size);
  return 0;
}
