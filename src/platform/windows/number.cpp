/*
 * Parses decimal text with a point as the separator, whatever decimal mark the user's locale sets.
 */
#include "platform/text.h"

#include <locale.h>
#include <stdlib.h>

namespace platform {

double ReadCDecimal(std::u16string_view text) {
  // Created at the first call and reused by every later one.
  static const _locale_t cLocale = _create_locale(LC_NUMERIC, "C");
  const std::string bytes = ToUtf8(text);
  // Text that starts with no number yields 0.
  return _strtod_l(bytes.c_str(), nullptr, cLocale);
}

}  // namespace platform
