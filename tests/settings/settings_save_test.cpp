// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the settings file: replaced whole or not at all, rewritten in place
// where the folder allows no new file, and leftovers of cut saves removed.

#include "settings_fixture.h"

namespace settings {
namespace {

using namespace test_support;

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

bool SaveAsUnprivileged(const SettingValues& values) {
  return HoldsAsUnprivileged([&values] { return SaveSettingsFile(values); });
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
