// The Win32 facilities on the real system calls: the settings file's
// exclusive hold and atomic save, serial port names and refusals, the C-locale
// number reader, the clocks.

#include "output/keying_port.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/serial.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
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

TEST(SerialPortNames, OnlyComPortsStandForDevices) {
  const struct {
    std::u16string name;
    std::u16string device;
  } cases[] = {
      {u"COM1", u"\\\\.\\COM1"},
      {u"COM20", u"\\\\.\\COM20"},
      {u"COM0", u""},
      {u"COM01", u""},
      {u"com1", u""},
      {u"LPT1", u""},
      {u"", u""},
      {u" ", u""},
      {u"COM1 ", u""},
      {u"ACM0", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::SerialDevicePath(c.name), c.device) << platform::ToUtf8(c.name);
}

TEST_F(InTempFolder, WhatIsNoSerialPortIsRefusedUnwritten) {
  // (A bare "COM1" would be the port itself, in any folder.)
  Put("port.txt", "");
  EXPECT_FALSE(platform::OpenSerialLine(u"port.txt").IsOpen());    // a disk file
  EXPECT_FALSE(platform::OpenSerialLine(u"\\\\.\\NUL").IsOpen());  // a device, no port
  EXPECT_FALSE(platform::OpenSerialLine(u"").IsOpen());
  EXPECT_EQ(Contents("port.txt"), "");
  EXPECT_EQ(platform::WriteSerialLine(platform::SerialLine(), "1", 1), 0u);
}

// COM1 is a pseudo-terminal under Wine whose bytes the test script collects
// in a file (scripts/wine-tests.sh); COM2 stands for nothing.
class Com1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bytes = std::getenv("BRIVANO_COM1_BYTES");
    if (!bytes) GTEST_SKIP() << "COM1 is the test script's pseudo-terminal only";
    bytesFile_ = bytes;
  }
  void TearDown() override { output::DropKeyingPort(); }

  // What reached the other end so far, once at least `count` bytes arrived
  // (or after five seconds).
  std::string Received(std::size_t count) {
    std::string got;
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(bytesFile_, std::ios::binary);
      got.assign(std::istreambuf_iterator<char>(in), {});
      if (got.size() >= received_ + count) break;
      Sleep(10);
    }
    std::string fresh = got.substr(std::min(received_, got.size()));
    received_ = got.size();
    return fresh;
  }

  std::string bytesFile_;
  std::size_t received_ = 0;
};

TEST_F(Com1Test, KeyCodesReachThePortWhichIsHeldExclusively) {
  Received(0);
  ASSERT_TRUE(output::OpenKeyingPort(u"COM1"));
  // While the keyer holds it, no one else opens it.
  EXPECT_FALSE(platform::OpenSerialLine(u"\\\\.\\COM1").IsOpen());
  for (std::u16string_view code : {u"1", u"0", u"1", u"0"}) EXPECT_EQ(output::PutKeyCode(code), 1);
  EXPECT_EQ(Received(4), "1010");
  // The held line keeps the port: opening it again as the keyer does before
  // each code fails, and the codes go on through the held one.
  EXPECT_FALSE(output::OpenKeyingPort(u"COM1"));
  output::SendKeyCode(u"COM1", u"1");
  EXPECT_EQ(Received(1), "1");
  // Given up, it opens again.
  {
    output::DropKeyingPort();
    platform::SerialLine other = platform::OpenSerialLine(u"\\\\.\\COM1");
    ASSERT_TRUE(other.IsOpen());
    EXPECT_EQ(platform::WriteSerialLine(other, "0", 1), 1u);
  }
  EXPECT_EQ(Received(1), "0");
  EXPECT_FALSE(output::OpenKeyingPort(u"COM2"));
  EXPECT_TRUE(output::OpenKeyingPort(u"COM1"));
}

TEST(CDecimal, ReadAsCReadsItWhateverTheLocale) {
  const struct {
    std::u16string text;
    double value;
  } cases[] = {{u"800", 800}, {u" 12.5", 12.5}, {u"-3", -3},    {u"1,5", 1},
               {u"abc", 0},   {u"", 0},         {u"2e3", 2000}, {u"+7x", 7}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::ReadCDecimal(c.text), c.value) << platform::ToUtf8(c.text);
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
