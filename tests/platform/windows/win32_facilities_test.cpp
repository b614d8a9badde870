// The Win32 facilities on the real system calls: the settings file's
// exclusive hold and atomic save, the clocks (the serial ports are
// win32_serial_test's).

#include "platform/clock.h"
#include "platform/file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// A fresh folder of its own as the working directory, removed afterwards.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() /
              ("brivano-" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static std::string Contents(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // Another program holding the file as the keyer does: share mode 0.
  static HANDLE Hold(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  static std::string Read(std::u16string_view name) {
    std::string bytes;
    if (!platform::ReadFileExclusively(name, [&](std::string_view c) { bytes.append(c); }))
      return "<unreadable>";
    return bytes;
  }

  fs::path previous_;
  fs::path folder_;
};

using SettingsFileTest = InTempFolder;

TEST_F(SettingsFileTest, CreatedOnlyWhereNoFileIsAndReadBackWhole) {
  EXPECT_FALSE(platform::FileOpensExclusively(u"morlinde.cnf"));
  const std::string lines = "ZB001    800\r\nZB002    50\r\n";
  ASSERT_TRUE(platform::CreateFileIfAbsent(u"morlinde.cnf", lines));
  EXPECT_TRUE(platform::FileOpensExclusively(u"morlinde.cnf"));
  EXPECT_EQ(Read(u"morlinde.cnf"), lines);
  // A file that is there is never written over by the creation.
  EXPECT_FALSE(platform::CreateFileIfAbsent(u"morlinde.cnf", "other"));
  EXPECT_EQ(Contents("morlinde.cnf"), lines);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, ReplacedWholeWithoutLeftovers) {
  Put("morlinde.cnf", std::string(100000, 'x'));
  ASSERT_TRUE(platform::ReplaceFileWhole(u"morlinde.cnf", "short\r\n"));
  EXPECT_EQ(Contents("morlinde.cnf"), "short\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  // A save where no file was yet makes one.
  ASSERT_TRUE(platform::ReplaceFileWhole(u"new.cnf", "new\r\n"));
  EXPECT_EQ(Contents("new.cnf"), "new\r\n");
}

TEST_F(SettingsFileTest, AFileHeldByAnotherProgramIsNeitherReadNorReplaced) {
  Put("morlinde.cnf", "old\r\n");
  const HANDLE other = Hold(L"morlinde.cnf");
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform::FileOpensExclusively(u"morlinde.cnf"));
  EXPECT_EQ(Read(u"morlinde.cnf"), "<unreadable>");
  EXPECT_FALSE(platform::ReplaceFileWhole(u"morlinde.cnf", "new\r\n"));
  EXPECT_FALSE(platform::CreateFileIfAbsent(u"morlinde.cnf", "new\r\n"));
  CloseHandle(other);
  EXPECT_EQ(Contents("morlinde.cnf"), "old\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  // While the keyer holds it, the other program's open fails in turn.
  bool otherOpened = true;
  ASSERT_TRUE(platform::ReadFileExclusively(u"morlinde.cnf", [&](std::string_view) {
    const HANDLE h = Hold(L"morlinde.cnf");
    otherOpened = h != INVALID_HANDLE_VALUE;
    if (otherOpened) CloseHandle(h);
  }));
  EXPECT_FALSE(otherOpened);
}

TEST_F(SettingsFileTest, ReadOnlyFilesAndFoldersAreLeftAlone) {
  Put("morlinde.cnf", "frozen\r\n");
  ASSERT_TRUE(SetFileAttributesW(L"morlinde.cnf", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::ReplaceFileWhole(u"morlinde.cnf", "new\r\n"));
  EXPECT_EQ(Contents("morlinde.cnf"), "frozen\r\n");
  SetFileAttributesW(L"morlinde.cnf", FILE_ATTRIBUTE_NORMAL);

  fs::create_directory("folder.cnf");
  EXPECT_FALSE(platform::FileOpensExclusively(u"folder.cnf"));
  EXPECT_FALSE(platform::ReplaceFileWhole(u"folder.cnf", "new\r\n"));
  EXPECT_FALSE(platform::CreateFileIfAbsent(u"folder.cnf", "new\r\n"));
  EXPECT_TRUE(fs::is_directory("folder.cnf"));
}

TEST_F(SettingsFileTest, LeftoversOfCutOffSavesGoAndOnlyThey) {
  Put("morlinde.cnf", "kept\r\n");
  Put("morlinde.cnf.17.4242.tmp", "half");
  Put("morlinde.cnf.18.4243.tmp", "being written");
  Put("morlinde.cnf.bak", "the user's");
  const HANDLE writer = Hold(L"morlinde.cnf.18.4243.tmp");  // a save running elsewhere
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  platform::RemoveLeftoverReplacements(u"morlinde.cnf");
  CloseHandle(writer);
  EXPECT_FALSE(fs::exists("morlinde.cnf.17.4242.tmp"));
  EXPECT_TRUE(fs::exists("morlinde.cnf.18.4243.tmp"));
  EXPECT_EQ(Contents("morlinde.cnf"), "kept\r\n");
  EXPECT_EQ(Contents("morlinde.cnf.bak"), "the user's");
}

TEST(Clocks, LocalTimeIsTheSystemsAndWaitsEndAfterTheirDeadline) {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  const platform::LocalTime now = platform::LocalNow();
  EXPECT_EQ(now.year, st.wYear);
  EXPECT_EQ(now.month, st.wMonth);
  EXPECT_EQ(now.day, st.wDay);

  const std::int64_t start = platform::MonotonicNs();
  for (std::int64_t step : {0, 1'000'000, 5'000'000, 20'000'000}) {
    const std::int64_t deadline = platform::MonotonicNs() + step;
    platform::SleepUntilNs(deadline);
    EXPECT_GE(platform::MonotonicNs(), deadline);
  }
  EXPECT_GT(platform::MonotonicNs(), start);
}

}  // namespace
