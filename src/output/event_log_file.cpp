// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/event_log_file.h"

#include "output/event_log.h"
#include "platform/clock.h"
#include "platform/text.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace output {
namespace {

#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";  // as the settings file has them
#else
constexpr std::string_view kLineEnd = "\n";
#endif

// A run's text may be as long as a field holds; its line keeps this much, so
// one event can never fill the file.
constexpr std::size_t kMaxTextBytes = 4000;

}  // namespace

std::string FormatLogLine(std::chrono::system_clock::time_point when, std::string_view text) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  const std::int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  // The date and time in the forms the windows show them.
  const platform::LocalTime local = platform::LocalTimeAt(seconds);
  char milliseconds[8];
  std::snprintf(milliseconds, sizeof milliseconds, ".%03d ",
                static_cast<int>((ms % 1000 + 1000) % 1000));
  const std::string stamp =
      platform::ToUtf8(platform::FormatDate(local) + u' ' + platform::FormatTime(local)) +
      milliseconds;

  bool cut = false;
  if (text.size() > kMaxTextBytes) {
    std::size_t end = kMaxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
    cut = true;
  }
  std::string line = stamp;
  line.reserve(line.size() + text.size() + 8);
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7F ? ' ' : c;
  }
  if (cut) line += " …";
  line += kLineEnd;
  return line;
}

bool EventLogFile::Open() {
  // Binary: the line ends are the ones written, and the size is counted in
  // bytes as the file has them.
  file_ = std::fopen(path_.c_str(), "ab");
  if (!file_) return false;
  long end = -1;
  if (std::fseek(file_, 0, SEEK_END) == 0) end = std::ftell(file_);
  size_ = end > 0 ? static_cast<std::uintmax_t>(end) : 0;
  return true;
}

void EventLogFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool EventLogFile::Rotate() {
  Close();
  namespace fs = std::filesystem;
  const fs::path old = path_ + std::string(kEventLogOldSuffix);
  std::error_code error, ignored;
  fs::rename(path_, old, error);  // replaces the old file in one step on POSIX
  if (error && fs::exists(old, ignored)) {
    // Windows renames over no file: the old one goes first.
    error.clear();
    fs::remove(old, ignored);
    fs::rename(path_, old, error);
  }
  // A file that is gone already (another program rotated it) needs no room.
  if (error && fs::exists(path_, ignored)) return false;
  return Open();
}

bool EventLogFile::Put(const std::string& line) {
  if (!file_ && !Open()) return false;
  // A full file that cannot be rotated (a folder that takes no new names)
  // takes no more: the lines are dropped rather than growing it.
  if (size_ > 0 && size_ + line.size() > kEventLogLimitBytes && !Rotate()) return false;
  const bool whole = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
  if (std::fflush(file_) == 0 && whole) {
    size_ += line.size();
    return true;
  }
  // A disk that filled up in the middle of the line: the part that got
  // through goes again, so the next line does not start inside it.
  Close();
  std::error_code error;
  if (std::filesystem::is_regular_file(path_, error))
    std::filesystem::resize_file(path_, size_, error);
  return false;
}

}  // namespace output
