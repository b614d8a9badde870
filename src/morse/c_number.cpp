// SPDX-License-Identifier: GPL-3.0-or-later
// Reading numbers as C's strtod does in the "C" locale. The grammar is
// scanned here; the value is rounded exactly with big-integer arithmetic:
// value = digits * base^scale becomes num / den * 2^exp2, and 53 bits of the
// quotient plus its remainder decide the rounding.
#include "morse/c_number.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace morse {

namespace {

// An unsigned integer of any size, 32-bit limbs, least significant first,
// with only the steps the rounding needs.
class Big {
 public:
  explicit Big(std::uint32_t value) {
    if (value != 0) limbs_.push_back(value);
  }

  // *this = *this * factor + add
  void MulAdd(std::uint32_t factor, std::uint32_t add) {
    std::uint64_t carry = add;
    for (std::uint32_t& limb : limbs_) {
      carry += std::uint64_t{limb} * factor;
      limb = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void ShiftLeft(std::int64_t bits) {
    if (limbs_.empty() || bits == 0) return;
    const int small = static_cast<int>(bits % 32);
    if (small != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs_) {
        const std::uint32_t out = limb >> (32 - small);
        limb = (limb << small) | carry;
        carry = out;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0);
  }

  void ShiftRightOne() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0;
      limbs_[i] = (limbs_[i] >> 1) | (next << 31);
    }
    Trim();
  }

  // *this -= other, which is not larger.
  void Subtract(const Big& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t d = std::int64_t{limbs_[i]} - borrow -
                       (i < other.limbs_.size() ? std::int64_t{other.limbs_[i]} : 0);
      borrow = d < 0;
      limbs_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    Trim();
  }

  std::int64_t BitLength() const {
    if (limbs_.empty()) return 0;
    std::int64_t bits = static_cast<std::int64_t>(limbs_.size() - 1) * 32;
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  friend int Compare(const Big& a, const Big& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

void MultiplyByPowerOfFive(Big& x, std::int64_t n) {
  for (; n >= 13; n -= 13) x.MulAdd(1220703125, 0);  // 5^13
  for (; n > 0; --n) x.MulAdd(5, 0);
}

// floor(num / den) for a quotient below 2^56; num is left as the remainder.
std::uint64_t Divide(Big& num, Big den) {
  std::uint64_t quotient = 0;
  den.ShiftLeft(55);
  for (int bit = 55; bit >= 0; --bit, den.ShiftRightOne()) {
    if (Compare(num, den) >= 0) {
      num.Subtract(den);
      quotient |= std::uint64_t{1} << bit;
    }
  }
  return quotient;
}

// num / den * 2^exp2 (num, den non-zero) to the nearest double, ties to even.
double RoundQuotient(Big num, Big den, std::int64_t exp2) {
  // The value lies in [2^(top-1), 2^(top+1)).
  const std::int64_t top = num.BitLength() - den.BitLength() + exp2;
  if (top > 1025) return std::numeric_limits<double>::infinity();
  if (top < -1075) return 0;  // below half the smallest subnormal
  // The weight of the last bit kept: 53 bits, fewer for subnormals.
  std::int64_t last = std::max<std::int64_t>(top - 53, -1074);
  for (;;) {
    Big n = num;
    Big d = den;
    if (last > exp2)
      d.ShiftLeft(last - exp2);
    else
      n.ShiftLeft(exp2 - last);
    std::uint64_t kept = Divide(n, d);  // n is the remainder now
    if (kept >> 53 != 0) {
      ++last;  // 54 bits: one too many
      continue;
    }
    n.ShiftLeft(1);
    const int half = Compare(n, d);
    if (half > 0 || (half == 0 && (kept & 1) != 0)) ++kept;
    return std::ldexp(static_cast<double>(kept), static_cast<int>(last));  // inf past the top
  }
}

bool IsCSpace(char16_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The digit's value in base 10 or 16, or -1.
int DigitValue(char16_t c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char16_t Lower(char16_t c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool StartsWithNoCase(std::u16string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(text[at + i]) != word[i]) return false;
  return true;
}

// Enough significant digits that cutting the rest (noting only whether any of
// them is non-zero) never moves a value across a rounding boundary: the
// halfway points between doubles have at most 768 significant decimal digits,
// and at most 15 hexadecimal ones.
constexpr std::size_t kDecimalDigitsKept = 800;
constexpr std::size_t kHexDigitsKept = 32;
// Exponents beyond this saturate; the digits' own scale stays far smaller.
constexpr std::int64_t kExponentLimit = 1'000'000'000'000'000;

}  // namespace

CNumber ReadCNumber(std::u16string_view text) {
  const auto at = [&](std::size_t i) -> char16_t { return i < text.size() ? text[i] : 0; };
  std::size_t pos = 0;
  while (IsCSpace(at(pos))) ++pos;
  bool negative = false;
  if (at(pos) == '+' || at(pos) == '-') negative = text[pos++] == '-';
  const auto result = [&](double value, std::size_t length) {
    return CNumber{negative ? -value : value, length};
  };

  if (StartsWithNoCase(text, pos, "inf"))
    return result(std::numeric_limits<double>::infinity(),
                  pos + (StartsWithNoCase(text, pos, "infinity") ? 8 : 3));
  if (StartsWithNoCase(text, pos, "nan")) {
    std::size_t end = pos + 3;
    if (at(end) == '(') {
      std::size_t close = end + 1;
      while (IsAsciiLetterOrDigit(at(close)) || at(close) == '_') ++close;
      if (at(close) == ')') end = close + 1;
    }
    return result(std::numeric_limits<double>::quiet_NaN(), end);
  }

  // "0x" starts a hexadecimal number only when a digit follows, perhaps after
  // the point; otherwise the number is the "0" alone.
  const bool hex = at(pos) == '0' && Lower(at(pos + 1)) == 'x' &&
                   (DigitValue(at(pos + 2), 16) >= 0 ||
                    (at(pos + 2) == '.' && DigitValue(at(pos + 3), 16) >= 0));
  const int base = hex ? 16 : 10;
  if (hex) pos += 2;

  // The significant digits (without leading zeros), and the power of the
  // base that the last of them stands for.
  std::vector<std::uint8_t> digits;
  std::int64_t scale = 0;
  bool anyDigit = false;
  bool afterPoint = false;
  bool cutNonZero = false;
  const std::size_t kept = hex ? kHexDigitsKept : kDecimalDigitsKept;
  for (;; ++pos) {
    if (at(pos) == '.' && !afterPoint) {
      afterPoint = true;
      continue;
    }
    const int digit = DigitValue(at(pos), base);
    if (digit < 0) break;
    anyDigit = true;
    if (digits.size() < kept) {
      if (digit != 0 || !digits.empty()) digits.push_back(static_cast<std::uint8_t>(digit));
      if (afterPoint) --scale;
    } else {
      cutNonZero = cutNonZero || digit != 0;
      if (!afterPoint) ++scale;
    }
  }
  if (!anyDigit) return CNumber{};  // "", ".", "-.e1": no number
  if (cutNonZero) {
    digits.push_back(1);  // stands for the non-zero digits cut off
    --scale;
  }

  // The exponent: of 10 for decimals, of 2 for hexadecimals.
  std::int64_t exponent = 0;
  const char16_t exponentMark = hex ? 'p' : 'e';
  if (Lower(at(pos)) == exponentMark) {
    std::size_t end = pos + 1;
    const bool negativeExponent = at(end) == '-';
    if (at(end) == '+' || at(end) == '-') ++end;
    if (DigitValue(at(end), 10) >= 0) {
      for (; DigitValue(at(end), 10) >= 0; ++end)
        exponent = std::min(exponent * 10 + DigitValue(at(end), 10), kExponentLimit);
      exponent = negativeExponent ? -exponent : exponent;
      pos = end;
    }  // else "1e", "1e+": the number ends before the mark
  }
  if (digits.empty()) return result(0, pos);

  Big mantissa(0);
  for (std::uint8_t digit : digits) mantissa.MulAdd(static_cast<std::uint32_t>(base), digit);
  if (hex) return result(RoundQuotient(mantissa, Big(1), 4 * scale + exponent), pos);
  scale += exponent;
  // value = mantissa * 10^scale, which lies below 10^magnitude.
  const std::int64_t magnitude = scale + static_cast<std::int64_t>(digits.size());
  if (magnitude > 310) return result(std::numeric_limits<double>::infinity(), pos);
  if (magnitude < -324) return result(0, pos);
  // 10^scale = 5^scale * 2^scale: the fives multiply the mantissa or divide it.
  Big fives(1);
  MultiplyByPowerOfFive(scale >= 0 ? mantissa : fives, scale >= 0 ? scale : -scale);
  return result(RoundQuotient(mantissa, fives, scale), pos);
}

}  // namespace morse
