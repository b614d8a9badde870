// libFuzzer target for FieldNumber against a reading of its own: the longest
// prefix the C library takes as a double (white space, sign, decimal or
// hexadecimal digits with fraction and exponent, infinities and not-a-number)
// found by the grammar, its value from std::from_chars, then single precision
// and rounding half to even done by hand.
#include "morse/keying.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c, bool hex) {
  return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}
int DigitValue(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}
bool StartsWithNoCase(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if ((s[i] | 0x20) != word[i]) return false;
  return true;
}

struct Number {
  std::string_view text;  // digits, point and exponent, without sign or 0x
  bool hex = false;
};

// The number at the start of s (after sign and prefix); empty text when none.
Number ScanNumber(std::string_view s) {
  Number number;
  std::size_t at = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] | 0x20) == 'x' &&
      (IsDigit(s[2], true) || (s[2] == '.' && s.size() > 3 && IsDigit(s[3], true)))) {
    number.hex = true;
    s.remove_prefix(2);
  }
  std::size_t digits = 0;
  while (at < s.size() && IsDigit(s[at], number.hex)) ++at, ++digits;
  if (at < s.size() && s[at] == '.') {
    ++at;
    while (at < s.size() && IsDigit(s[at], number.hex)) ++at, ++digits;
  }
  if (digits == 0) return number;
  std::size_t end = at;
  if (at < s.size() && (s[at] | 0x20) == (number.hex ? 'p' : 'e')) {
    std::size_t e = at + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (e < s.size() && s[e] >= '0' && s[e] <= '9') {
      while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
      end = e;
    }
  }
  number.text = s.substr(0, end);
  return number;
}

// For a value from_chars found out of range: whether it is too large (rather
// than too small), from where its leading digit stands.
bool TooLarge(const Number& number) {
  long long lead = 0;
  bool seenPoint = false;
  bool seenNonZero = false;
  std::size_t at = 0;
  const int bitsPerDigit = number.hex ? 4 : 1;
  for (; at < number.text.size(); ++at) {
    const char c = number.text[at];
    if (c == '.') {
      seenPoint = true;
      continue;
    }
    if (!IsDigit(c, number.hex)) break;
    if (!seenNonZero && DigitValue(c) != 0) seenNonZero = true;
    if (seenNonZero && !seenPoint) lead += bitsPerDigit;
    if (!seenNonZero && seenPoint) lead -= bitsPerDigit;
  }
  long long exponent = 0;
  bool negative = false;
  if (at < number.text.size()) {
    ++at;
    if (number.text[at] == '+' || number.text[at] == '-') negative = number.text[at++] == '-';
    for (; at < number.text.size(); ++at)
      exponent = std::min<long long>(exponent * 10 + (number.text[at] - '0'), 1'000'000'000);
  }
  return lead + (negative ? -exponent : exponent) > 0;
}

std::int64_t Reference(std::string_view s) {
  s = s.substr(0, s.find('\0'));  // the C library reads up to the first NUL
  while (!s.empty() && IsCSpace(s.front())) s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (StartsWithNoCase(s, "inf") || StartsWithNoCase(s, "nan")) return kNone;
  const Number number = ScanNumber(s);
  if (number.text.empty()) return 0;

  double value = 0;
  const auto [end, error] =
      std::from_chars(number.text.data(), number.text.data() + number.text.size(), value,
                      number.hex ? std::chars_format::hex : std::chars_format::general);
  if (end != number.text.data() + number.text.size()) std::abort();  // the grammar is off
  if (error == std::errc::result_out_of_range) {
    if (TooLarge(number)) return kNone;
    value = 0;
  }
  if (negative) value = -value;

  if (std::fabs(value) > std::numeric_limits<float>::max()) return kNone;
  const float single = static_cast<float>(value);
  const float below = std::floor(single);
  const float fraction = single - below;
  float rounded = fraction > 0.5f ? below + 1 : below;
  if (fraction == 0.5f && std::fmod(below, 2.0f) != 0) rounded = below + 1;
  if (rounded >= 9223372036854775808.0f || rounded < -9223372036854775808.0f) return kNone;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QByteArray bytes = text.toUtf8();
  const std::int64_t expected = Reference(std::string_view(bytes.constData(), bytes.size()));
  const std::int64_t got = morse::FieldNumber(text);
  if (got != expected) {
    std::fprintf(stderr, "FieldNumber(\"%s\") = %lld, the reference reads %lld\n",
                 bytes.constData(), static_cast<long long>(got), static_cast<long long>(expected));
    std::abort();
  }
  return 0;
}
