// SPDX-License-Identifier: GPL-3.0-or-later
// The sketch's folder on Linux: beside the installed keyer, as the install
// rules lay it out (BRIVANO_FIRMWARE_FROM_KEYER, from the keyer's folder to
// the data folder's firmware), else the source tree's firmware/ for a keyer
// run from its build (BRIVANO_SOURCE_FIRMWARE).
#include "platform/places.h"

#include "platform/text.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

bool HoldsSketch(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / "brivano_key.ino", error) ||
         fs::is_regular_file(folder / "brivano_key" / "brivano_key.ino", error);
}

// The home folder's own path as ~, as a shell shows it.
std::string Shortened(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') return path;
  std::string_view prefix(home);
  while (prefix.size() > 1 && prefix.back() == '/') prefix.remove_suffix(1);
  if (prefix.size() > 1 && path.starts_with(prefix) &&
      (path.size() == prefix.size() || path[prefix.size()] == '/'))
    return "~" + path.substr(prefix.size());
  return path;
}

}  // namespace

std::u16string FirmwareFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  fs::path candidates[] = {
      error ? fs::path() : program.parent_path() / BRIVANO_FIRMWARE_FROM_KEYER,
      fs::path(BRIVANO_SOURCE_FIRMWARE),
  };
  for (const fs::path& folder : candidates) {
    if (folder.empty() || !HoldsSketch(folder)) continue;
    const fs::path whole = fs::weakly_canonical(folder, error);
    return FromUtf8(Shortened((error ? folder.lexically_normal() : whole).string()));
  }
  return {};
}

}  // namespace platform
