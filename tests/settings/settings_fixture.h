// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the settings file's tests share: the default file as bytes, a fresh
// working directory per test with the boxes recorded, and another program
// that holds the file locked.
#include "settings/settings_file.h"

#include "platform/window.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace settings::test_support {

namespace fs = std::filesystem;

// Written out by hand rather than from the key table, so a wrong default or
// key in the table shows here.
inline const std::string kDefaultFile =
    "ZB001    800\r\n"
    "ZB002    50\r\n"
    "ZB003    \r\n"
    "ZB004    1500\r\n"
    "ZB005    2000\r\n"
    "ZB006    3\r\n"
    "ZB007    1000\r\n"
    "ZB008    COM1\r\n"
    "ZB009    2030-01-01 00:00\r\n"
    "ZB010    2035-12-31 23:59\r\n"
    "ZB021    TEST DE NOCALL\r\n"
    "ZB022    \r\n"
    "ZB023    \r\n"
    "ZB024    \r\n"
    "ZB025    \r\n";

// The settings file's name as the system sees it.
inline const char* const kFileName = "morlinde.cnf";
static_assert(kSettingsFileName == std::u16string_view(u"morlinde.cnf"));

inline const std::u16string kBoxTitle = u"Information";
inline const std::u16string kBoxText = u"Couldn't open the file";

inline std::string ReadFile(const char* path = kFileName) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& bytes, const char* path = kFileName) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline SettingValues DefaultValues() {
  SettingValues values;
  for (int row = 0; row < kSettingCount; ++row) {
    values[row] = test::U(kSettingKeys[row].defaultValue);
  }
  return values;
}

// Another program holding the settings file with flock, as a second keyer or
// an editor that locks would.
class LockHolder {
 public:
  explicit LockHolder(const char* path) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      int fd = ::open(path, O_RDONLY);
      char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 1 : 0;
      (void)::write(ready[1], &ok, 1);
      char byte;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 0;
    locked_ = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// Runs check in a child process as nobody when this is root, since root
// reads and writes past any permission and CI runs as root; the result is
// whether check held there. The folder must let others through.
inline bool HoldsAsUnprivileged(const std::function<bool()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return false;
  EXPECT_NE(WEXITSTATUS(status), 2) << "cannot drop root's privileges";
  return WEXITSTATUS(status) == 0;
}

// Each test runs in a fresh working directory and records the boxes instead
// of showing them.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brivano-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    platform::SetMessageBoxHandler([this](const std::u16string& title, const std::u16string& text) {
      boxes_.push_back(title + u'|' + text);
    });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler({});
    fs::current_path(previous_);
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }
  // Names in the working directory, to show that no temporary file is left.
  std::vector<std::string> DirectoryNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::u16string> BoxesTimes(int n) const {
    std::vector<std::u16string> expected;
    for (int i = 0; i < n; ++i) expected.push_back(kBoxTitle + u'|' + kBoxText);
    return expected;
  }

  fs::path dir_;
  fs::path previous_;
  std::vector<std::u16string> boxes_;
};

}  // namespace settings::test_support
