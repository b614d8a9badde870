// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's log as the tests read it: its lines, and their texts without
// the stamp ("YYYY-MM-DD hh:mm:ss.mmm ", 24 characters).

#include <fstream>
#include <string>
#include <vector>

namespace test {

inline constexpr std::size_t kLogStampLength = 24;

inline std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path, std::ios::binary);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The texts of the lines that begin with PREFIX (all with an empty one).
inline std::vector<std::string> LogTexts(const std::string& path, const std::string& prefix = "") {
  std::vector<std::string> texts;
  for (const std::string& line : LogLines(path)) {
    const std::string text = line.size() >= kLogStampLength ? line.substr(kLogStampLength) : line;
    if (text.starts_with(prefix)) texts.push_back(text);
  }
  return texts;
}

}  // namespace test
