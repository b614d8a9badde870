// SPDX-License-Identifier: GPL-3.0-or-later
// Load time of oversized settings files: LoadSettings (the presence test and
// fifteen lookups) over files of 10 MB and 100 MB in three shapes. Run by hand:
//   settings_load_bench [megabytes...]     (default: 10 100)
#include "platform/text.h"
#include "settings/settings_file.h"

#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Replaces the settings file in the working directory with one of three shapes of about the given
// size.
void WriteShape(const std::string& shape, std::size_t bytes) {
  std::ofstream out(platform::ToUtf8(settings::kSettingsFileName),
                    std::ios::binary | std::ios::trunc);
  if (shape == "default lines repeated") {
    std::string block;
    for (const auto& key : settings::kSettingKeys) {
      block += std::string(key.key) + "    " + key.defaultValue + "\r\n";
    }
    // Whole blocks of every key with its default value are written until at least the requested
    // size, so the file can exceed it by up to one block.
    for (std::size_t written = 0; written < bytes; written += block.size()) out << block;
    return;
  }
  // Two shapes are one long line: with the ZB003 prefix, the whole line is that key's value;
  // without it, no line holds a key.
  if (shape != "one line, no key") out << "ZB003    ";
  // Written in pieces, so the peak memory shown is the loader's.
  const std::string piece(1 << 20, 'x');
  for (std::size_t written = 0; written < bytes; written += piece.size()) {
    // The last piece is cut so the x's come to exactly the requested byte count.
    out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), bytes - written)));
  }
}

// ru_maxrss is a peak for the whole process, so each printed value is the largest reached so far
// and can only grow from one file to the next.
long PeakRssKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizesMb;
  for (int i = 1; i < argc; ++i) sizesMb.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizesMb.empty()) sizesMb = {10, 100};

  char pattern[] = "/tmp/brivano-load-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path previous = fs::current_path();
  fs::current_path(pattern);
  int boxes = 0;
  // Counts message boxes instead of showing them; the exit status is 1 if loading any file raised
  // one.
  platform::SetMessageBoxHandler(
      [&boxes](const std::u16string&, const std::u16string&) { ++boxes; });

  for (const char* shape :
       {"default lines repeated", "one line, no key", "one line, the value of ZB003"}) {
    for (std::size_t mb : sizesMb) {
      // Sizes are decimal megabytes, for example 10 becomes 10,000,000 bytes.
      WriteShape(shape, mb * 1000 * 1000);
      const auto start = std::chrono::steady_clock::now();
      const settings::SettingValues values = settings::LoadSettings();
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      std::printf("%-30s %4zu MB: LoadSettings %8.1f ms, ZB003 %zu chars, peak RSS %ld MiB\n",
                  shape, mb, ms, static_cast<std::size_t>(values[2].size()), PeakRssKiB() / 1024);
    }
  }
  fs::current_path(previous);
  fs::remove_all(pattern);
  return boxes == 0 ? 0 : 1;
}
