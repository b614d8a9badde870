// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include "platform/window.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace settings {
namespace {

namespace fs = std::filesystem;

// Written out by hand rather than from the key table, so a wrong default or
// key in the table shows here.
const std::string kDefaultFile =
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
const char* const kFileName = "morlinde.cnf";
static_assert(kSettingsFileName == std::u16string_view(u"morlinde.cnf"));

const std::u16string kBoxTitle = u"Information";
const std::u16string kBoxText = u"Couldn't open the file";

std::string ReadFile(const char* path = kFileName) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& bytes, const char* path = kFileName) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

SettingValues DefaultValues() {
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

TEST_F(SettingsFileTest, FirstLoadWritesTheDefaultFileAndReadsItBack) {
  EXPECT_EQ(LoadSettings(), DefaultValues());
  const std::string file = ReadFile();
  EXPECT_EQ(file, kDefaultFile);
  EXPECT_EQ(file.size(), 233u);
  EXPECT_EQ(kDefaultFile.substr(kDefaultFile.find("ZB003"), 11), "ZB003    \r\n");
  EXPECT_EQ(fs::status(kFileName).permissions() & fs::perms::owner_write, fs::perms::owner_write);

  // Loading again reads; it never adds to or rewrites the file.
  EXPECT_EQ(LoadSettings(), DefaultValues());
  EXPECT_EQ(ReadFile(), kDefaultFile);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
  for (const SettingsRow& row : SettingsTable) {
    EXPECT_TRUE(row.key.empty() && row.value.empty());
  }
}

TEST_F(SettingsFileTest, LookupReadsTheFileAsWritten) {
  const std::string pad(70000, 'x');  // longer than one read chunk
  const std::string huge(10'000'000, 'x');
  struct Case {
    const char* name;
    std::string file;
    const char* key;
    std::string expected;  // UTF-8
  };
  const std::vector<Case> cases = {
      {"later duplicate wins", "ZB001    800\r\nZB002    50\r\nZB001    900\r\n", "ZB001", "900"},
      {"key alone", "ZB001\r\n", "ZB001", ""},
      {"key and four blanks", "ZB001    \r\n", "ZB001", ""},
      {"blanks around the value stay", "ZB003      CQ  \r\n", "ZB003", "  CQ  "},
      {"one blank after the key", "ZB001 800\r\n", "ZB001", ""},
      {"leading blank", " ZB001    800\r\n", "ZB001", ""},
      {"lower-case key", "zb001    800\r\n", "ZB001", ""},
      {"tab is not a blank", "ZB001\t   800\r\n", "ZB001", ""},
      {"LF only", "ZB001    800\nZB002    50\n", "ZB002", "50"},
      {"CR only", "ZB001    800\rZB002    50\r", "ZB002", "50"},
      {"mixed line ends", "ZB001    1\r\rZB002    2\n\r\nZB003    3", "ZB003", "3"},
      {"last line without line end", "ZB002    50\r\nZB001    800", "ZB001", "800"},
      {"byte-order mark hides the first key", "\xEF\xBB\xBFZB001    800\r\nZB002    50\r\n",
       "ZB001", ""},
      {"byte-order mark: other keys found", "\xEF\xBB\xBFZB001    800\r\nZB002    50\r\n", "ZB002",
       "50"},
      {"empty file", "", "ZB001", ""},
      {"extra keys and notes ignored", "note\r\nZB099    x\r\nZB001    800\r\n\r\n", "ZB001",
       "800"},
      {"key with no line", "ZB001    800\r\n", "ZB022", ""},
      {"non-ASCII value", "ZB021    HÄLSNINGAR från SM5 ÅÖ\r\n", "ZB021", "HÄLSNINGAR från SM5 ÅÖ"},
      {"NUL bytes stay in the value", std::string("ZB003    A\0B\r\n", 14), "ZB003",
       std::string("A\0B", 3)},
      {"bad UTF-8 becomes U+FFFD", "ZB003    A\xFF\xC3\r\n", "ZB003", "A\uFFFD\uFFFD"},
      {"long lines before and as the value",
       pad + "\r\nZB003    " + pad + "\r\nZB001    " + pad + "\r", "ZB003", pad},
      {"a line of 10 MB", huge + "\rZB003    " + huge + "\nZB001    800", "ZB001", "800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.file);
    boxes_.clear();
    // A key that matches first must not lend its value to the next lookup.
    (void)ReadSetting(u"ZB001");
    EXPECT_EQ(ReadSetting(test::U(c.key)), test::U(c.expected));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ReadFile(), c.file);
  }
}

TEST_F(SettingsFileTest, ReaderGivesTheSameLinesWhateverTheChunks) {
  const std::vector<std::string> inputs = {
      "ZB001    1\r\nZB002    2\r\n", "A\rB\nC\r\nD", "\r\n\r\n\n\r",
      "ZB021    \xC3\xA5\xE2\x82\xAC\xF0\x9F\x98\x80\r\n", std::string(100, 'Z') + "\r\nZB001"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    std::vector<std::u16string> whole;
    ForEachSettingLine(input, [&](std::u16string_view key, std::u16string_view value) {
      whole.push_back(std::u16string(key) + u'|' + std::u16string(value));
    });
    std::vector<std::u16string> byteByByte;
    SettingLineReader reader(
        [](std::u16string_view) { return true; },
        [&](std::u16string_view key, std::u16string_view value) {
          byteByByte.push_back(std::u16string(key) + u'|' + std::u16string(value));
        });
    for (char byte : input) reader.Feed(std::string_view(&byte, 1));
    reader.Finish();
    EXPECT_EQ(byteByByte, whole);
  }
  std::vector<std::u16string> lines;
  ForEachSettingLine("A\rB\nC\r\nD\r\n", [&](std::u16string_view key, std::u16string_view) {
    lines.emplace_back(key);
  });
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"A", u"B", u"C", u"D"}));
}

TEST_F(SettingsFileTest, FileHeldByAnotherProgramIsNeitherReadNorWritten) {
  WriteFile(kDefaultFile);
  LockHolder holder(kFileName);
  ASSERT_TRUE(holder.locked());

  EXPECT_EQ(ReadSetting(u"ZB001"), u"");
  EXPECT_EQ(boxes_, BoxesTimes(1));

  boxes_.clear();
  EXPECT_EQ(LoadSettings(), SettingValues{});
  EXPECT_EQ(boxes_, BoxesTimes(kSettingCount));
  EXPECT_FALSE(SaveSettingsFile(DefaultValues()));
  EXPECT_EQ(ReadFile(), kDefaultFile);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
}

TEST_F(SettingsFileTest, WhatIsNotAReadableFileIsNeverWrittenOver) {
  // A directory opens for reading on Linux; a FIFO would block a plain open.
  ASSERT_TRUE(fs::create_directory(kFileName));
  EXPECT_EQ(LoadSettings(), SettingValues{});
  EXPECT_EQ(boxes_, BoxesTimes(kSettingCount));
  EXPECT_FALSE(SaveSettingsFile(DefaultValues()));
  EXPECT_TRUE(fs::is_directory(kFileName));
  EXPECT_TRUE(fs::is_empty(kFileName));
  fs::remove(kFileName);

  ASSERT_EQ(::mkfifo(kFileName, 0600), 0);
  boxes_.clear();
  EXPECT_EQ(LoadSettings(), SettingValues{});
  EXPECT_EQ(boxes_, BoxesTimes(kSettingCount));
  EXPECT_TRUE(fs::is_fifo(kFileName));
  fs::remove(kFileName);

  // Without read permission the user's own values must survive; root reads
  // the file all the same.
  const std::string mine = "ZB001    600\r\n";
  WriteFile(mine);
  fs::permissions(kFileName, fs::perms::none);
  boxes_.clear();
  const SettingValues values = LoadSettings();
  if (::geteuid() == 0) {
    EXPECT_EQ(values[0], u"600");
    EXPECT_TRUE(boxes_.empty());
  } else {
    EXPECT_EQ(values, SettingValues{});
    EXPECT_EQ(boxes_, BoxesTimes(kSettingCount));
  }
  fs::permissions(kFileName, fs::perms::owner_read);
  EXPECT_EQ(ReadFile(), mine);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
}

TEST_F(SettingsFileTest, SaveReplacesTheWholeFileWithTheFifteenLines) {
  WriteFile("ZB001    700\r\nnote by hand\r\nZB099    extra\r\nZB001    999\r\n");
  fs::permissions(kFileName,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(SaveSettingsFile(DefaultValues()));
  EXPECT_EQ(ReadFile(), kDefaultFile);
  EXPECT_EQ(fs::status(kFileName).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(LoadSettings(), DefaultValues());

  ASSERT_TRUE(SaveSettingsFile(SettingValues{}));
  const std::string empty = ReadFile();
  EXPECT_EQ(empty.size(), 165u);
  EXPECT_EQ(empty.substr(0, 22), "ZB001    \r\nZB002    \r\n");

  SettingValues edited = DefaultValues();
  edited[2] = u"  CQ DE SM5ÅÄÖ  ";
  edited[0] = u"tusen";
  ASSERT_TRUE(SaveSettingsFile(edited));
  EXPECT_EQ(LoadSettings(), edited);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
  for (const SettingsRow& row : SettingsTable) {
    EXPECT_TRUE(row.key.empty() && row.value.empty());
  }
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFileAndNoTrace) {
  const std::string old = "ZB001    700\r\n";
  WriteFile(old);
  fs::permissions(kFileName, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(SaveSettingsFile(DefaultValues()));
  EXPECT_EQ(ReadFile(), old);
  fs::permissions(kFileName, fs::perms::owner_write, fs::perm_options::add);

  // A disk that fills up half-way through the write.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 100;
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved100 = SaveSettingsFile(DefaultValues());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(saved100);
  EXPECT_EQ(ReadFile(), old);

  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
  for (const SettingsRow& row : SettingsTable) {
    EXPECT_TRUE(row.key.empty() && row.value.empty());
  }
}

// Runs the save in a child process without root's privileges (root may create
// files in any folder); its result is the child's exit code.
bool SaveAsUnprivileged(const SettingValues& values) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(SaveSettingsFile(values) ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return false;
  EXPECT_NE(WEXITSTATUS(status), 2) << "cannot drop root's privileges";
  return WEXITSTATUS(status) == 0;
}

TEST_F(SettingsFileTest, FolderWithoutWriteAccessGetsTheFileRewrittenInPlace) {
  // The folder takes no new files from the saving user, the file itself is
  // writable for everyone.
  const std::string old = "ZB001    700\r\nnote by hand, a line longer than the new ones\r\n";
  WriteFile(old);
  fs::permissions(kFileName, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                 ~fs::perms::others_exec);
  const fs::perms readOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir_, readOnlyFolder);
  struct stat before {};
  ASSERT_EQ(::stat(kFileName, &before), 0);

  ASSERT_TRUE(SaveAsUnprivileged(DefaultValues()));
  EXPECT_EQ(ReadFile(), kDefaultFile);
  struct stat after {};
  ASSERT_EQ(::stat(kFileName, &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, written in place
  SettingValues edited = DefaultValues();
  edited[2] = u"CQ DE SM5ÅÄÖ" + std::u16string(300, u'X');  // longer than before
  ASSERT_TRUE(SaveAsUnprivileged(edited));
  EXPECT_EQ(LoadSettings(), edited);

  // Held by another program: neither way writes it.
  {
    LockHolder holder(kFileName);
    ASSERT_TRUE(holder.locked());
    EXPECT_FALSE(SaveAsUnprivileged(DefaultValues()));
  }
  EXPECT_EQ(LoadSettings(), edited);

  // Not writable either: nothing is written.
  fs::permissions(kFileName,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(SaveAsUnprivileged(DefaultValues()));
  EXPECT_EQ(LoadSettings(), edited);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
}

// What a save cut off by kill -9 leaves behind goes at the next start; a save
// running right now in another keyer keeps its file, and other names stay.
TEST_F(SettingsFileTest, LeftoverSaveFilesGoAtTheNextStart) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  auto temp = [](long pid, const char* random = "0badcafe") {
    return ".morlinde.cnf." + std::to_string(pid) + "." + random + ".tmp";
  };
  const std::string gone[] = {temp(dead), temp(::getpid(), "00000001"), "stale-alive"};
  const std::string kept[] = {kFileName,
                              temp(::getppid()),
                              temp(dead, "badcafe"),
                              temp(dead) + ".x",
                              ".morlinde.cnf.x.0badcafe.tmp",
                              ".other.cnf." + std::to_string(dead) + ".0badcafe.tmp",
                              "morlinde.cnf.0badcafe.tmp"};
  for (const std::string& name : kept) WriteFile("x", name.c_str());
  for (const std::string& name : gone) WriteFile("x", name.c_str());
  // A file of a living process that no save could still be writing.
  fs::rename("stale-alive", temp(::getppid(), "00000002"));
  const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, temp(::getppid(), "00000002").c_str(), old, 0), 0);

  RemoveLeftoverSaveFiles();
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryNames(), expected);
}

}  // namespace
}  // namespace settings
