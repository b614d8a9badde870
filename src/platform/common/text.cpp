// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text.h"

#include "platform/common/backend_support.h"

namespace platform {
namespace {

// Stands for each byte rejected by SequenceAt.
constexpr char16_t kReplacement = u'\uFFFD';

// A continuation byte has the form 10xxxxxx.
bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The length of the well-formed sequence starting at p, 0 when there is none
// (a stray byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t SequenceAt(const unsigned char* p, const unsigned char* end, char32_t& code) {
  const unsigned char b = *p;
  if (b < 0x80) {
    code = b;
    return 1;
  }
  std::size_t length = 0;
  char32_t min = 0;
  // The lead byte bounds already shut out some bad forms. C0 and C1 could only start overlong
  // two-byte forms, and F5 and above would pass U+10FFFF.
  if (b >= 0xC2 && b < 0xE0) {
    length = 2, min = 0x80, code = b & 0x1F;
  } else if (b >= 0xE0 && b < 0xF0) {
    length = 3, min = 0x800, code = b & 0x0F;
  } else if (b >= 0xF0 && b < 0xF5) {
    length = 4, min = 0x10000, code = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input counts as none.
  if (static_cast<std::size_t>(end - p) < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(p[i])) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800.
  if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::u16string FromUtf8(std::string_view bytes) {
  // Never more code units than bytes: sized once, cut to what was written.
  std::u16string text(bytes.size(), u'\0');
  char16_t* out = text.data();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      *out++ = *p++;
      continue;
    }
    char32_t code = 0;
    const std::size_t length = SequenceAt(p, end, code);
    // A rejection consumes only one byte, so the next byte is examined afresh. A cut-short "E2 82"
    // at the end yields two U+FFFD.
    if (length == 0) {
      // Every byte that belongs to no well-formed sequence stands for itself.
      *out++ = kReplacement;
      ++p;
      continue;
    }
    // Example: U+1F600 less 0x10000 is 0xF600. That gives 0xD800 + 0x3D = 0xD83D, then 0xDC00 +
    // 0x200 = 0xDE00. Its four bytes become two units, within the sized buffer.
    if (code >= 0x10000) {
      code -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(code);
    }
    p += length;
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::string ToUtf8(std::u16string_view text) {
  std::string bytes;
  // One byte per unit is only the least the result needs.
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. A surrogate without its partner becomes '?'.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = u'?';
    }
    // Code points below 0x80 take one byte, below 0x800 two, below 0x10000 three, and the rest
    // four.
    if (code < 0x80) {
      bytes += static_cast<char>(code);
    } else if (code < 0x800) {
      bytes += static_cast<char>(0xC0 | (code >> 6));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      bytes += static_cast<char>(0xE0 | (code >> 12));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (code >> 18));
      bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return bytes;
}

std::u16string DecimalText(std::int64_t n) {
  // Counted on the unsigned magnitude: the most negative number has no
  // positive counterpart.
  std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : n;
  std::u16string digits;
  do {
    // Digits come out least significant first, so each one is put in front: 120 gives 0, then 2,
    // then 1.
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < 0) digits.insert(digits.begin(), u'-');
  return digits;
}

std::int64_t PortNumber(std::u16string_view digits) {
  // At most nine digits keep n at or below 999,999,999, so it cannot overflow. "0" alone gives 0,
  // while "012" and "" give -1.
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == u'0')) return -1;
  std::int64_t n = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

}  // namespace platform
