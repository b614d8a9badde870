// SPDX-License-Identifier: GPL-3.0-or-later
// The version is written once, as CMake's project version: every place that
// shows or ships it must name that one. A version bump that leaves any of them
// behind fails here.

#include "app/info_window.h"
#include "app/main_window.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kProjectVersion = BRIVANO_TEST_PROJECT_VERSION;

// The windows' form: "0.15" is shown as "015", the minor number in two digits.
std::string WindowsForm(const std::string& version) {
  const std::size_t dot = version.find('.');
  std::string minor = version.substr(dot + 1);
  minor = minor.substr(0, minor.find('.'));
  if (minor.size() < 2) minor.insert(0, 2 - minor.size(), '0');
  return version.substr(0, dot) + minor;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(VersionOnce, WindowsFormOfTheProjectVersion) {
  EXPECT_EQ(WindowsForm("0.15"), "015");
  EXPECT_EQ(WindowsForm("1.2"), "102");
  EXPECT_EQ(WindowsForm("2.10.3"), "210");
}

TEST(VersionOnce, TitleAndInformationWindowNameTheProjectVersion) {
  const std::string shown = "Brivano version " + WindowsForm(kProjectVersion);
  EXPECT_EQ(app::WindowTitle(), platform::FromUtf8(shown) + std::u16string(90, u' '));
  int found = 0;
  for (const app::InfoControl& row : app::kInfoWindowControls) {
    if (row.number != 90) continue;
    EXPECT_EQ(std::string(row.text), shown + " av QUANDREL");
    ++found;
  }
  EXPECT_EQ(found, 1);
}

TEST(VersionOnce, ManifestNamesTheProjectVersion) {
  const std::string manifest = ReadFile(BRIVANO_TEST_MANIFEST);
  EXPECT_NE(manifest.find("name=\"Brivano\" version=\"" + kProjectVersion + ".0.0\""),
            std::string::npos)
      << manifest;
}

// The packages' changelogs open with their version; the package and the
// installer take theirs from the same CMake variable on their command lines.
TEST(VersionOnce, PackageChangelogsNameTheProjectVersion) {
  for (const char* path : {BRIVANO_TEST_CHANGELOGS}) {
    SCOPED_TRACE(path);
    const std::string changelog = ReadFile(path);
    const std::string first = changelog.substr(0, changelog.find('\n'));
    EXPECT_NE(first.find(" (" + kProjectVersion + ") "), std::string::npos) << first;
  }
}

}  // namespace
