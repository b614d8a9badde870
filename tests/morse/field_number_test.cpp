// The number reading of the fields and the order of the minute stamps, which
// decide the runs' counts and their start and stop.

#include "morse/keying.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

using test::U;

TEST(FieldNumber, ReadsLikeTheCLibraryAndRoundsHalfToEven) {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  const std::pair<const char*, std::int64_t> cases[] = {
      {"50", 50},
      {"75ms", 75},
      {"1,5", 1},
      {"", 0},
      {"abc", 0},
      {"  42", 42},
      {"\t-7", -7},
      {"+3", 3},
      {"50.5", 50},
      {"51.5", 52},
      {"-0.5", 0},
      {"2.5e1", 25},
      {"1e3", 1000},
      {".5", 0},
      {"0x10", 16},
      {"16777217", 16777216},
      {"NaN", kNone},
      {"+Infinity", kNone},
      {"-inf", kNone},
      {"1e19", kNone},
      {"-1e19", kNone},
      {"1e300", kNone},
      {"9223372036854775807", kNone},
      {"-9223372036854775808", kNone},
      {"1e-400", 0},
      {"٣", 0},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(morse::FieldNumber(U(text)), expected) << text;
}

TEST(SortsAfter, ComparesCodeUnitsWithPrefixesFirst) {
  EXPECT_TRUE(morse::SortsAfter(u"2030-01-01 00:01", u"2030-01-01 00:00"));
  EXPECT_FALSE(morse::SortsAfter(u"2030-01-01 00:00", u"2030-01-01 00:00"));
  EXPECT_FALSE(morse::SortsAfter(u"", u"2030-01-01 00:00"));
  EXPECT_TRUE(morse::SortsAfter(u"2030-01-01 00:00x", u"2030-01-01 00:00"));
  EXPECT_TRUE(morse::SortsAfter(u"X", u"9999-12-31 23:59"));
  EXPECT_TRUE(morse::SortsAfter(u"a", u"B"));  // case-sensitive, by code unit
  // A surrogate pair sorts below U+FFFD by code units, though its code point is higher.
  EXPECT_TRUE(morse::SortsAfter(u"\uFFFD", U("😀")));
}

}  // namespace
