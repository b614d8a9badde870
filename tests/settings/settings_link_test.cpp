// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as a symbolic link: loads read, and saves replace, the
// file at the end of the links, within that file's own folder; the links
// themselves are never replaced.

#include "settings/settings_file.h"
#include "settings_fixture.h"

#include "platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace settings {
namespace {

namespace fs = std::filesystem;

const char* const kFileName = "morlinde.cnf";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

SettingValues EditedValues() {
  SettingValues values;
  for (int row = 0; row < kSettingCount; ++row) values[row] = u"v" + std::u16string(1, u'a' + row);
  return values;
}

// The settings tests' fresh working directory and recorded boxes.
class SettingsLinkTest : public test_support::SettingsFileTest {
 protected:
  // Every name under the working directory, a link as "name -> target".
  std::vector<std::string> Tree() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      std::string name = entry.path().lexically_relative(dir_).string();
      if (entry.is_symlink()) name += " -> " + fs::read_symlink(entry.path()).string();
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SettingsLinkTest, LoadAndSaveGoThroughTheLinksToTheirFile) {
  const std::string old = "ZB001    700\r\n";
  struct Case {
    const char* name;
    std::vector<const char*> folders;
    std::vector<std::pair<const char*, const char*>> links;  // name, what it names
    const char* existing;  // a file there before, with `old` in it
    const char* file;      // where the settings end up; none when refused
  };
  const std::vector<Case> cases = {
      {"link to a file in another folder",
       {"kept"},
       {{kFileName, "kept/brivano.cnf"}},
       "kept/brivano.cnf",
       "kept/brivano.cnf"},
      {"absolute link",
       {"kept"},
       {{kFileName, "@/kept/brivano.cnf"}},
       "kept/brivano.cnf",
       "kept/brivano.cnf"},
      {"target not there yet, its folder is",
       {"kept"},
       {{kFileName, "kept/brivano.cnf"}},
       nullptr,
       "kept/brivano.cnf"},
      // The second link is relative to its own folder, not the working one.
      {"chain of links",
       {"a", "b"},
       {{kFileName, "a/next"}, {"a/next", "../b/real.cnf"}},
       "b/real.cnf",
       "b/real.cnf"},
      {"chain ending where no file is yet",
       {"a", "b"},
       {{kFileName, "a/next"}, {"a/next", "../b/real.cnf"}},
       nullptr,
       "b/real.cnf"},
      {"target's folder missing", {}, {{kFileName, "gone/brivano.cnf"}}, nullptr, nullptr},
      {"link to itself", {}, {{kFileName, kFileName}}, nullptr, nullptr},
      {"two links naming each other",
       {},
       {{kFileName, "other"}, {"other", kFileName}},
       nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    boxes_.clear();
    for (const char* folder : c.folders) fs::create_directory(folder);
    for (const auto& [link, target] : c.links) {
      const std::string named =
          target[0] == '@' ? dir_.string() + (target + 1) : std::string(target);
      fs::create_symlink(named, link);
    }
    if (c.existing) WriteFile(c.existing, old);
    const std::vector<std::string> before = Tree();

    const SettingValues loaded = LoadSettings();
    if (!c.file) {
      // Nothing to read, and nowhere a file could be put without replacing a
      // link: every lookup says so, and the save is refused.
      EXPECT_EQ(loaded, SettingValues{});
      EXPECT_EQ(boxes_.size(), static_cast<std::size_t>(kSettingCount));
      EXPECT_FALSE(SaveSettingsFile(EditedValues()));
      EXPECT_EQ(Tree(), before);
      continue;
    }
    EXPECT_EQ(loaded[0], c.existing ? u"700" : u"800");
    EXPECT_TRUE(boxes_.empty());
    ASSERT_TRUE(SaveSettingsFile(EditedValues()));
    EXPECT_EQ(LoadSettings(), EditedValues());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_NE(ReadFile(c.file).find("ZB001    va\r\n"), std::string::npos);
    // The links are as they were, the file is the only name added, and no
    // temporary file is left anywhere.
    std::vector<std::string> expected = before;
    if (!c.existing) expected.push_back(c.file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(), expected);
  }
}

// Names created or moved into a folder, as inotify reports them.
class FolderWatch {
 public:
  FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Watch(const char* folder) {
    const int wd = ::inotify_add_watch(fd_, folder, IN_CREATE | IN_MOVED_TO);
    if (wd < 0) return false;
    folders_.emplace_back(wd, folder);
    return true;
  }
  // "folder/name" for every event since the last call.
  std::vector<std::string> Arrivals() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        for (const auto& [wd, folder] : folders_)
          if (wd == event->wd && event->len > 0) names.push_back(folder + "/" + event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
  std::vector<std::pair<int, std::string>> folders_;
};

// A rename is atomic only within one folder: the new file is written beside
// the link's target, never beside the link.
TEST_F(SettingsLinkTest, TheNewFileIsWrittenInTheTargetsFolder) {
  fs::create_directory("elsewhere");
  WriteFile("elsewhere/real.cnf", "ZB001    700\r\n");
  fs::create_symlink("elsewhere/real.cnf", kFileName);
  FolderWatch watch;
  ASSERT_TRUE(watch.Watch("."));
  ASSERT_TRUE(watch.Watch("elsewhere"));

  ASSERT_TRUE(SaveSettingsFile(EditedValues()));
  const std::vector<std::string> arrivals = watch.Arrivals();
  ASSERT_EQ(arrivals.size(), 2u);
  const std::string temp = ".real.cnf." + std::to_string(::getpid()) + ".";
  EXPECT_EQ(arrivals[0].rfind("elsewhere/" + temp, 0), 0u) << arrivals[0];
  EXPECT_EQ(arrivals[1], "elsewhere/real.cnf");
  EXPECT_TRUE(fs::is_symlink(kFileName));
}

}  // namespace
}  // namespace settings
