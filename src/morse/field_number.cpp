// SPDX-License-Identifier: GPL-3.0-or-later
// FieldNumber on its own, free of the windows, so that it can be fuzzed.
#include "morse/keying.h"

#include "morse/c_number.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace morse {

namespace {
constexpr std::int64_t kNoNumber = std::numeric_limits<std::int64_t>::min();
}  // namespace

std::int64_t FieldNumber(std::u16string_view text) {
  const double read = ReadCNumber(text).value;
  if (!std::isfinite(read)) return kNoNumber;
  // Beyond single precision's range the value cannot fit 64 bits either; the
  // check also keeps the narrowing conversion defined.
  if (std::fabs(read) > std::numeric_limits<float>::max()) return kNoNumber;
  const float single = static_cast<float>(read);
  const int previousMode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const float rounded = std::nearbyint(single);
  std::fesetround(previousMode);
  // 2^63 is exactly representable; everything from there on does not fit.
  if (rounded >= 9223372036854775808.0f || rounded < -9223372036854775808.0f) return kNoNumber;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace morse
