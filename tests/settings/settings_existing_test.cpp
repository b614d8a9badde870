// SPDX-License-Identifier: GPL-3.0-or-later
// The beacon's read of the settings file: the file as it is, or nothing; it
// is never created or written, and no box is shown.
#include "settings_fixture.h"

namespace settings {
namespace {

using namespace test_support;

TEST_F(SettingsFileTest, ExistingFileReadsAsTheWindowLoadsIt) {
  const std::string bytes =
      "ZB001    700\r\nZB003    CQ DE SM0XYZ\r\nZB008    /dev/ttyACM0\r\nZB001    600\n";
  WriteFile(bytes);
  const std::optional<SettingValues> read = ReadExistingSettings();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ((*read)[0], u"600");  // the last line of a key counts
  EXPECT_EQ((*read)[2], u"CQ DE SM0XYZ");
  EXPECT_EQ((*read)[7], u"/dev/ttyACM0");
  EXPECT_EQ((*read)[1], u"");  // a key without a line is empty, not its default
  EXPECT_EQ(*read, LoadSettings());
  EXPECT_EQ(ReadFile(), bytes);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SettingsFileTest, NoReadableFileGivesNothingAndWritesNothing) {
  EXPECT_FALSE(ReadExistingSettings().has_value());
  EXPECT_TRUE(DirectoryNames().empty());

  ASSERT_TRUE(fs::create_directory(kFileName));
  EXPECT_FALSE(ReadExistingSettings().has_value());
  EXPECT_TRUE(fs::is_empty(kFileName));
  fs::remove(kFileName);

  // A link to nowhere is a missing file, not one to be made.
  fs::create_symlink("elsewhere/morlinde.cnf", kFileName);
  EXPECT_FALSE(ReadExistingSettings().has_value());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
  fs::remove(kFileName);

  WriteFile(kDefaultFile);
  {
    LockHolder holder(kFileName);
    ASSERT_TRUE(holder.locked());
    EXPECT_FALSE(ReadExistingSettings().has_value());
  }
  EXPECT_EQ(ReadFile(), kDefaultFile);

  // Root reads whatever the permissions say: the refusal is read as nobody,
  // after a read that shows nobody gets through to the file at all.
  fs::permissions(dir_, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(kFileName, fs::perms::owner_read | fs::perms::others_read);
  EXPECT_TRUE(HoldsAsUnprivileged([] { return ReadExistingSettings().has_value(); }));
  fs::permissions(kFileName, fs::perms::none);
  EXPECT_TRUE(HoldsAsUnprivileged([] { return !ReadExistingSettings().has_value(); }));
  fs::permissions(kFileName, fs::perms::owner_read);
  EXPECT_EQ(ReadFile(), kDefaultFile);
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace settings
