// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the minute stamps, which decides the scheduled run's start
// and stop. (The numbers of the fields are read in c_number_test.cpp.)

#include "morse/keying.h"
#include "support/text.h"

#include <gtest/gtest.h>

namespace {

using test::U;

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
