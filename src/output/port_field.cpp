// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/port_field.h"

#include <vector>

namespace output {
namespace {

using platform::ModemLine;

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

bool IsLetter(char16_t c) {
  return Upper(c) >= u'A' && Upper(c) <= u'Z';
}

bool SameLetters(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (Upper(text[i]) != upper[i]) return false;
  return true;
}

// The pieces between the colons of a suffix.
std::vector<std::u16string_view> SplitAtColons(std::u16string_view text) {
  std::vector<std::u16string_view> pieces;
  for (;;) {
    const std::size_t colon = text.find(u':');
    pieces.push_back(text.substr(0, colon));
    if (colon == std::u16string_view::npos) return pieces;
    text.remove_prefix(colon + 1);
  }
}

// A piece that looks like a line name, right or wrong: "!" and letters.
bool LooksLikeLineName(std::u16string_view piece) {
  if (!piece.empty() && piece[0] == u'!') piece.remove_prefix(1);
  if (piece.empty()) return false;
  for (char16_t c : piece)
    if (!IsLetter(c)) return false;
  return true;
}

std::optional<LineUse> ReadLineName(std::u16string_view piece) {
  LineUse use;
  if (!piece.empty() && piece[0] == u'!') {
    use.inverted = true;
    piece.remove_prefix(1);
  }
  if (SameLetters(piece, u"DTR")) {
    use.line = ModemLine::kDtr;
  } else if (SameLetters(piece, u"RTS")) {
    use.line = ModemLine::kRts;
  } else {
    return std::nullopt;
  }
  return use;
}

// Where the suffix starts: the colon before it, or npos for none. A plain
// name's first colon starts it (no port name has one); in a path, the first
// colon of the last part after which every piece looks like a line name.
std::size_t SuffixColon(std::u16string_view text) {
  if (!text.starts_with(u'/')) return text.find(u':');
  const std::size_t lastPart = text.rfind(u'/') + 1;
  for (std::size_t colon = text.find(u':', lastPart); colon != std::u16string_view::npos;
       colon = text.find(u':', colon + 1)) {
    bool lineNames = true;
    for (std::u16string_view piece : SplitAtColons(text.substr(colon + 1)))
      lineNames = lineNames && LooksLikeLineName(piece);
    if (lineNames) return colon;
  }
  return std::u16string_view::npos;
}

}  // namespace

PortField ReadPortField(std::u16string_view field) {
  const std::u16string_view text =
      field.starts_with(u'/') ? field : field.substr(0, platform::kPortNameUnits);
  PortField read;
  const std::size_t colon = SuffixColon(text);
  read.port = std::u16string(text.substr(0, colon));
  if (colon == std::u16string_view::npos) return read;
  const std::vector<std::u16string_view> pieces = SplitAtColons(text.substr(colon + 1));
  read.badSuffix = true;
  if (read.port.empty() || pieces.size() > 2) return read;
  const std::optional<LineUse> key = ReadLineName(pieces[0]);
  if (!key) return read;
  std::optional<LineUse> ptt;
  if (pieces.size() == 2) {
    ptt = ReadLineName(pieces[1]);
    // Both on one line would key the transmitter for the whole transmission.
    if (!ptt || ptt->line == key->line) return read;
  }
  read.key = key;
  read.ptt = ptt;
  read.badSuffix = false;
  return read;
}

std::u16string PortFieldForms() {
  return u"USB0:DTR, USB0:RTS, USB0:DTR:RTS (PTT på RTS), USB0:RTS:DTR eller USB0:!DTR "
         u"(inverterad)";
}

}  // namespace output
