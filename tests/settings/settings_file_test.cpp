// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file read: the first load, lookups, the line reader, and files
// that are held elsewhere or are no readable file.

#include "settings_fixture.h"

namespace settings {
namespace {

using namespace test_support;

// In a directory without the file, the first load writes the defaults, returns them, and leaves
// the file writable by its owner.
TEST_F(SettingsFileTest, FirstLoadWritesTheDefaultFileAndReadsItBack) {
  EXPECT_EQ(LoadSettings(), DefaultValues());
  const std::string file = ReadFile();
  EXPECT_EQ(file, kDefaultFile);
  EXPECT_EQ(file.size(), 233u);
  // A key with an empty default is written padded to nine characters, then CR LF: 5 key characters
  // + 4 blanks + 2 line-end bytes = 11.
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
  // A key is the first nine characters with trailing blanks cut off, and the value is everything
  // after them. "ZB001 800" is exactly nine characters, so its key is all of it and never equals
  // ZB001. In "ZB003      CQ  ", the first nine characters trim to ZB003 and the value keeps "  CQ
  // ". The byte-order mark stays as a character in front of the first key, so that key is not
  // ZB001. Each of the two bad bytes becomes its own U+FFFD.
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
  // Each case rewrites the file and clears boxes_, so a box or a changed byte is pinned on the
  // case that caused it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.file);
    boxes_.clear();
    // A key that matches first must not lend its value to the next lookup.
    (void)ReadSetting(u"ZB001");
    EXPECT_EQ(ReadSetting(test::U(c.key)), test::U(c.expected));
    EXPECT_TRUE(boxes_.empty());
    // Lookups leave the file byte for byte as written, even with the 10 MB lines.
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
    // Feeding one byte at a time splits every CR LF pair and every multi-byte UTF-8 sequence,
    // including the four-byte one in the ZB021 input, across Feed calls.
    for (char byte : input) reader.Feed(std::string_view(&byte, 1));
    reader.Finish();
    EXPECT_EQ(byteByByte, whole);
  }
  std::vector<std::u16string> lines;
  // CR, LF and CR LF each end one line, and a CR LF pair counts once; the final CR LF adds no
  // empty fifth line.
  ForEachSettingLine("A\rB\nC\r\nD\r\n", [&](std::u16string_view key, std::u16string_view) {
    lines.emplace_back(key);
  });
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"A", u"B", u"C", u"D"}));
}

// While holder keeps its lock, every access fails with a box, and nothing is read or written.
TEST_F(SettingsFileTest, FileHeldByAnotherProgramIsNeitherReadNorWritten) {
  WriteFile(kDefaultFile);
  LockHolder holder(kFileName);
  ASSERT_TRUE(holder.locked());

  EXPECT_EQ(ReadSetting(u"ZB001"), u"");
  // A single lookup gives one box; a full load below gives kSettingCount boxes and all-empty
  // values.
  EXPECT_EQ(boxes_, BoxesTimes(1));

  boxes_.clear();
  EXPECT_EQ(LoadSettings(), SettingValues{});
  EXPECT_EQ(boxes_, BoxesTimes(kSettingCount));
  // Saving is refused too. The file keeps its bytes, and no other file appears next to it.
  EXPECT_FALSE(SaveSettingsFile(DefaultValues()));
  EXPECT_EQ(ReadFile(), kDefaultFile);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
}

TEST_F(SettingsFileTest, WhatIsNotAReadableFileIsNeverWrittenOver) {
  // A directory opens for reading on Linux; a FIFO would block a plain open.
  ASSERT_TRUE(fs::create_directory(kFileName));
  // A directory in place of the file yields empty values and a box per setting. Saving fails and
  // nothing is created inside the directory.
  EXPECT_EQ(LoadSettings(), SettingValues{});
  EXPECT_EQ(boxes_, BoxesTimes(kSettingCount));
  EXPECT_FALSE(SaveSettingsFile(DefaultValues()));
  EXPECT_TRUE(fs::is_directory(kFileName));
  EXPECT_TRUE(fs::is_empty(kFileName));
  fs::remove(kFileName);

  // A FIFO must not block the load or be replaced by it; it is still a FIFO afterwards.
  ASSERT_EQ(::mkfifo(kFileName, 0600), 0);
  boxes_.clear();
  EXPECT_EQ(LoadSettings(), SettingValues{});
  EXPECT_EQ(boxes_, BoxesTimes(kSettingCount));
  EXPECT_TRUE(fs::is_fifo(kFileName));
  fs::remove(kFileName);

  // Without read permission the user's own values must survive; root reads
  // the file all the same, so the refusal is read as nobody.
  const std::string mine = "ZB001    600\r\n";
  WriteFile(mine);
  // Execute rights on dir_ let an unprivileged user reach the file at all. The first check then
  // proves the read works before the permissions drop to none, so the later refusal comes from the
  // file's own permissions.
  fs::permissions(dir_, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(kFileName, fs::perms::owner_read | fs::perms::others_read);
  EXPECT_TRUE(HoldsAsUnprivileged([] { return LoadSettings()[0] == u"600"; }))
      << "the file is readable to others and yet not read";
  fs::permissions(kFileName, fs::perms::none);
  boxes_.clear();
  // Only as root: root reads the file despite no permissions, so 600 comes back and no box is
  // shown.
  if (::geteuid() == 0) {
    EXPECT_EQ(LoadSettings()[0], u"600");
    EXPECT_TRUE(boxes_.empty());
  }
  EXPECT_TRUE(HoldsAsUnprivileged([this] {
    boxes_.clear();
    return LoadSettings() == SettingValues{} && boxes_ == BoxesTimes(kSettingCount);
  })) << "an unreadable file gave values or no boxes";
  // Owner read is restored so that ReadFile can confirm the user's line survived untouched.
  fs::permissions(kFileName, fs::perms::owner_read);
  EXPECT_EQ(ReadFile(), mine);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{kFileName});
}

}  // namespace
}  // namespace settings
