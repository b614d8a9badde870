// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer's reading of numbers from fields, on Linux and under Wine alike:
// the C grammar's edges, exact rounding where decimals fall between doubles,
// and FieldNumber's rounding through single precision. The values are
// glibc's strtod's in the "C" locale.

#include "morse/c_number.h"
#include "morse/keying.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using test::Utf8;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal to the bit, a NaN to any NaN of the same sign.
bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(ReadCNumber, TakesTheLongestPrefixOfTheCGrammar) {
  const struct {
    std::u16string text;
    double value;
    std::size_t length;
  } cases[] = {
      // No number at all: the value is +0 and nothing is read.
      {u"", 0, 0},
      {u"   ", 0, 0},
      {u"abc", 0, 0},
      {u"-", 0, 0},
      {u".", 0, 0},
      {u".e1", 0, 0},
      {u"e5", 0, 0},
      {u"+-1", 0, 0},
      {u"- 1", 0, 0},
      {u"in", 0, 0},
      {u"na", 0, 0},
      {u"\u00a07", 0, 0},  // no-break space is no C white space
      {u"\u0663", 0, 0},   // nor is an Arabic-Indic digit a digit
      // White space, signs, decimals.
      {u" \t\n\v\f\r7", 7, 7},
      {u"+3", 3, 2},
      {u"-0", -0.0, 2},
      {u"00012", 12, 5},
      {u"1e", 1, 1},
      {u"1e+", 1, 1},
      {u"1E-2", 0.01, 4},
      {u"1.5abc", 1.5, 3},
      {u"1.", 1, 2},
      {u".5", 0.5, 2},
      {u"1.2.3", 1.2, 3},
      {u"1,5", 1, 1},
      {u"1e0000000000000000000000002", 100, 27},
      {std::u16string(u"7\0"
                      u"8",
                      3),
       7, 1},
      // Hexadecimal.
      {u"0x", 0, 1},
      {u"-0x", -0.0, 2},
      {u"0x10", 16, 4},
      {u"0XaP1", 20, 5},
      {u"0x.8", 0.5, 4},
      {u"0x.p1", 0, 1},
      {u"0x1p", 1, 3},
      {u"0x1.8p-1z", 0.75, 8},
      {u"0x1e3", 483, 5},
      // Infinities and not-a-number, in any case.
      {u"inf", kInf, 3},
      {u"-INFINITY", -kInf, 9},
      {u"infinit", kInf, 3},
      {u"NaN", kNaN, 3},
      {u"-nan", -kNaN, 4},
      {u"nan(abc_12)", kNaN, 11},
      {u"nan(", kNaN, 3},
      {u"nan(a b)", kNaN, 3},
      {u"nano", kNaN, 3},
      // Out of range.
      {u"1e400", kInf, 5},
      {u"-1e99999999999999999999", -kInf, 23},
      {u"1e-400", 0, 6},
  };
  for (const auto& c : cases) {
    const morse::CNumber read = morse::ReadCNumber(c.text);
    EXPECT_TRUE(SameDouble(read.value, c.value)) << Utf8(c.text) << " reads " << read.value;
    EXPECT_EQ(read.length, c.length) << Utf8(c.text);
  }
}

TEST(ReadCNumber, RoundsToTheNearestDoubleTiesToEven) {
  const std::u16string fartherThanKept = u"9007199254740993." + std::u16string(900, u'0') + u"1";
  const struct {
    std::u16string text;
    double value;
  } cases[] = {
      {u"0.1", 0x1.999999999999ap-4},
      {u"9007199254740993", 0x1p53},  // a tie: the even neighbour
      {u"9007199254740995", 0x1.0000000000002p53},
      {u"9007199254740993.0000000000000000000000000001", 0x1.0000000000001p53},
      {fartherThanKept, 0x1.0000000000001p53},  // the 1 beyond the digits kept counts
      {u"1.7976931348623157e308", 0x1.fffffffffffffp1023},
      {u"1.7976931348623158e308", 0x1.fffffffffffffp1023},
      {u"1.7976931348623159e308", kInf},
      {u"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {u"4.9406564584124654e-324", 0x1p-1074},
      {u"2.4703282292062327e-324", 0},  // just under half the smallest subnormal
      {u"2.4703282292062328e-324", 0x1p-1074},
      {u"0x1.00000000000008p0", 1},
      {u"0x1.00000000000018p0", 0x1.0000000000002p0},
      {u"0x1.000000000000080000001p0", 0x1.0000000000001p0},
      {u"0x1.fffffffffffff7p1023", 0x1.fffffffffffffp1023},
      {u"0x1.fffffffffffff8p1023", kInf},
      {u"0x1p-1075", 0},
      {u"0x1.0000001p-1075", 0x1p-1074},
      {u"0x3p-1076", 0x1p-1074},
  };
  for (const auto& c : cases) {
    const double read = morse::ReadCNumber(c.text).value;
    EXPECT_TRUE(SameDouble(read, c.value)) << Utf8(c.text) << " reads " << read;
  }
}

TEST(FieldNumber, RoundsHalfToEvenThroughSinglePrecision) {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  const std::pair<std::u16string, std::int64_t> cases[] = {
      {u"50", 50},
      {u"75ms", 75},
      {u"1,5", 1},
      {u"", 0},
      {u"abc", 0},
      {u".", 0},
      {u"\u0663", 0},
      {u"  42", 42},
      {u"\t-7", -7},
      {u"+3", 3},
      {u"0.5", 0},
      {u"1.5", 2},
      {u"2.5", 2},
      {u"-2.5", -2},
      {u"50.5", 50},
      {u"51.5", 52},
      {u"-0.5", 0},
      {u"2.5e1", 25},
      {u"1e3", 1000},
      {u".5", 0},
      {u"0x10", 16},
      {u"0x1.8p1", 3},
      {u"1.49999999", 2},  // 1.5 in single precision
      {u"16777217", 16777216},
      {u"16777219", 16777220},
      {u"9223371487098961920", 9223371487098961920},  // the last float below 2^63
      {u"NaN", kNone},
      {u"+Infinity", kNone},
      {u"-inf", kNone},
      {u"nan(1)", kNone},
      {u"1e19", kNone},
      {u"-1e19", kNone},
      {u"9223372036854775807", kNone},
      {u"1e39", kNone},
      {u"1e300", kNone},
      {u"1e-400", 0},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(morse::FieldNumber(text), expected) << Utf8(text);
}

}  // namespace
