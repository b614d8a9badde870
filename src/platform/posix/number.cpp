/*
 * Parses UTF-16 text as a decimal number under the C locale, so the separator is always a point.
 */
#include "platform/text.h"

#include <locale.h>
#include <cstdlib>

namespace platform {

double ReadCDecimal(std::u16string_view text) {
  // Built once on the first call and shared by every later call.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string bytes = ToUtf8(text);
  return strtod_l(bytes.c_str(), nullptr, cLocale);
}

}  // namespace platform
