// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's line reader: key field and value of every line, fed
// chunk by chunk.

#include "platform/text.h"
#include "settings/settings_file.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace settings {
namespace {

// Enough bytes to hold the first nine UTF-16 code units of a line whatever the
// bytes are: a code point takes at most four bytes, a bad byte decodes to one
// replacement character.
constexpr std::size_t kKeyDecisionBytes = 64;

// Bad bytes become U+FFFD each, and a leading byte-order mark stays in the
// text, so it lands in the first key field.
std::u16string_view KeyField(std::u16string_view line) {
  std::u16string_view key = line.substr(0, std::min(line.size(), kKeyFieldWidth));
  while (!key.empty() && key.back() == u' ') key.remove_suffix(1);
  return key;
}

// Room for the key field's code units; on the stack, as most lines are only
// looked at for their key.
using KeyScratch = std::array<char16_t, kKeyFieldWidth>;  // left uninitialised

// The key field from the first bytes of a line (the whole line, or at least
// kKeyDecisionBytes of it) without decoding the rest: most lines are skipped.
std::u16string_view KeyFieldOf(std::string_view bytes, KeyScratch& scratch) {
  const std::size_t head = std::min(bytes.size(), kKeyFieldWidth);
  std::size_t units = 0;
  while (units < head && static_cast<unsigned char>(bytes[units]) < 0x80) {
    scratch[units] = static_cast<char16_t>(bytes[units]);
    ++units;
  }
  if (units < head) {
    const std::u16string decoded = platform::FromUtf8(bytes.substr(0, kKeyDecisionBytes));
    units = std::min(decoded.size(), kKeyFieldWidth);
    std::copy_n(decoded.begin(), units, scratch.begin());
  }
  return KeyField(std::u16string_view(scratch.data(), units));
}

std::u16string_view ValueField(std::u16string_view line) {
  return line.size() > kKeyFieldWidth ? line.substr(kKeyFieldWidth) : std::u16string_view();
}

const char* FindLineBreak(const char* p, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
  const char* stop = lf ? lf : end;
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', stop - p));
  return cr ? cr : stop;
}

}  // namespace

SettingLineReader::SettingLineReader(KeyFilter wanted, LineHandler onLine)
    : wanted_(std::move(wanted)), onLine_(std::move(onLine)) {}

void SettingLineReader::Feed(std::string_view chunk) {
  const char* p = chunk.data();
  const char* end = p + chunk.size();
  if (afterCr_ && p < end) {
    if (*p == '\n') ++p;
    afterCr_ = false;
  }
  while (p < end) {
    const char* lineBreak = FindLineBreak(p, end);
    if (lineBreak == end) {
      AddToLine(std::string_view(p, end - p));
      break;
    }
    if (!lineStarted_) {
      // The whole line lies in this chunk: no copy needed.
      EmitLine(std::string_view(p, lineBreak - p));
    } else {
      AddToLine(std::string_view(p, lineBreak - p));
      EmitLine(line_);
      line_.clear();
      state_ = LineState::Deciding;
      lineStarted_ = false;
    }
    p = lineBreak + 1;
    if (*lineBreak == '\r') {
      if (p == end) {
        afterCr_ = true;
      } else if (*p == '\n') {
        ++p;
      }
    }
  }
}

void SettingLineReader::Finish() {
  if (lineStarted_) EmitLine(line_);
  line_.clear();
  state_ = LineState::Deciding;
  lineStarted_ = false;
  afterCr_ = false;
}

void SettingLineReader::AddToLine(std::string_view bytes) {
  if (bytes.empty()) return;
  lineStarted_ = true;
  if (state_ == LineState::Skipping) return;
  line_.append(bytes);
  if (state_ == LineState::Deciding && line_.size() >= kKeyDecisionBytes) {
    KeyScratch scratch;
    if (wanted_(KeyFieldOf(line_, scratch))) {
      state_ = LineState::Keeping;
    } else {
      state_ = LineState::Skipping;
      line_.clear();
    }
  }
}

void SettingLineReader::EmitLine(std::string_view bytes) {
  if (state_ == LineState::Skipping) return;
  if (state_ == LineState::Deciding) {
    KeyScratch scratch;
    if (!wanted_(KeyFieldOf(bytes, scratch))) return;
  }
  const std::u16string text = platform::FromUtf8(bytes);
  onLine_(KeyField(text), ValueField(text));
}

void ForEachSettingLine(
    std::string_view bytes,
    const std::function<void(std::u16string_view key, std::u16string_view value)>& onLine) {
  SettingLineReader reader([](std::u16string_view) { return true; }, onLine);
  reader.Feed(bytes);
  reader.Finish();
}

}  // namespace settings
