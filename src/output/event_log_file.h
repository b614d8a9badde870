// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log's file, as the log's own thread writes it: lines appended one at a
// time, the file rotated at its limit, and nothing left half-written.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace output {

// "YYYY-MM-DD hh:mm:ss.mmm " in local time, the text, and the line end
// ("\r\n" on Windows, "\n" elsewhere). Control characters in the text become
// blanks, so one event stays one line; a text too long for a line is cut.
std::string FormatLogLine(std::chrono::system_clock::time_point when, std::string_view text);

class EventLogFile {
 public:
  explicit EventLogFile(std::string path) : path_(std::move(path)) {}
  ~EventLogFile() { Close(); }
  EventLogFile(const EventLogFile&) = delete;
  EventLogFile& operator=(const EventLogFile&) = delete;

  // Appends one line, opening the file when it is not open and rotating it
  // first when the line would take it past its limit. False when the line
  // could not be written whole: then none of it stays in the file.
  bool Put(const std::string& line);
  // Lets the file go; the next Put opens it again, so a file moved away by
  // another program, or a folder that takes files again, is found anew.
  void Close();

 private:
  bool Open();
  bool Rotate();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::uintmax_t size_ = 0;
};

}  // namespace output
