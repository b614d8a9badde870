// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer's own UTF-8 and number texts, which replaced the toolkit's: they
// must read and write the settings file byte for byte as before.

#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace platform {
namespace {

// Each byte that is not part of a well-formed sequence becomes one U+FFFD, so five overlong bytes
// give five replacements, and the cut-short "\xE2\x82" before "A" gives two replacements and then
// keeps the A.
TEST(FromUtf8, EveryByteOutsideAWellFormedSequenceIsOneReplacement) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"ASCII and NUL", std::string("A\0B", 3), std::u16string(u"A\0B", 3)},
      {"two, three and four bytes", "\xC3\xA5\xE2\x82\xAC\xF0\x9F\x98\x80", u"å€😀"},
      {"byte-order mark kept", "\xEF\xBB\xBFZ", u"\uFEFFZ"},
      {"stray continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD"},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short inside",
       "\xE2\x82"
       "A",
       u"\uFFFD\uFFFDA"},
      {"cut short at the end", "A\xF0\x9F\x98", u"A\uFFFD\uFFFD\uFFFD"},
      {"bytes that never start one", "\xF5\xFF", u"\uFFFD\uFFFD"},
  };
  // The case name goes into the failure message, so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.name;
}

TEST(ToUtf8, PairsJoinAndLoneSurrogatesBecomeQuestionMarks) {
  EXPECT_EQ(ToUtf8(u"å€😀"), "\xC3\xA5\xE2\x82\xAC\xF0\x9F\x98\x80");
  // A high (0xD800) and a low (0xDC00) surrogate, each unpaired, become one '?' apiece: "a?b?".
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(ToUtf8(std::u16string_view(lone, 4)), "a?b?");
  // Text with non-ASCII letters comes back unchanged through both directions.
  EXPECT_EQ(FromUtf8(ToUtf8(u"HÄLSNINGAR från SM5 ÅÖ")), u"HÄLSNINGAR från SM5 ÅÖ");
}

TEST(DecimalText, WholeRangeOfSignedNumbers) {
  EXPECT_EQ(DecimalText(0), u"0");
  EXPECT_EQ(DecimalText(-7), u"-7");
  EXPECT_EQ(DecimalText(std::numeric_limits<std::int64_t>::max()), u"9223372036854775807");
  // The minimum has no positive counterpart in int64, and its text ends in 8 where the maximum's
  // ends in 7.
  EXPECT_EQ(DecimalText(std::numeric_limits<std::int64_t>::min()), u"-9223372036854775808");
}

}  // namespace
}  // namespace platform
