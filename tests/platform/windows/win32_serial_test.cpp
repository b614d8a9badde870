// SPDX-License-Identifier: GPL-3.0-or-later
// The serial keying link on the real Win32 calls: port names, why a port does
// not open, COM1's line settings, a line whose terminal dies and comes back,
// and the key-up on a crash. COM1 is the test script's pseudo-terminal
// (scripts/wine-tests.sh, scripts/wine-com1.sh); COM2 to COM20 lead nowhere.

#include "output/keying_port.h"
#include "platform/serial.h"
#include "platform/text.h"

#include "crash_helper.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::SerialOpenError;

const char* Why(SerialOpenError error) {
  switch (error) {
    case SerialOpenError::kNone:
      return "none";
    case SerialOpenError::kAbsent:
      return "absent";
    case SerialOpenError::kNoPermission:
      return "no permission";
    case SerialOpenError::kBusy:
      return "busy";
    case SerialOpenError::kNotSerial:
      return "not serial";
    case SerialOpenError::kRefused:
      return "refused";
    case SerialOpenError::kNoModemLines:
      return "no modem lines";
  }
  return "?";
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SerialPortNames, ComPortsInAnyCaseStandForTheirDevices) {
  const struct {
    std::u16string name;
    std::u16string device;
  } cases[] = {
      {u"COM1", u"\\\\.\\COM1"},
      {u"COM20", u"\\\\.\\COM20"},
      {u"com1", u"\\\\.\\COM1"},  // as a hand-edited settings file may have it
      {u"Com3", u"\\\\.\\COM3"},
      {u"cOM12", u"\\\\.\\COM12"},
      {u"COM0", u""},
      {u"COM01", u""},
      {u"LPT1", u""},
      {u"CO", u""},
      {u"", u""},
      {u" ", u""},
      {u"COM1 ", u""},
      {u"ACM0", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::SerialDevicePath(c.name), c.device) << platform::ToUtf8(c.name);
  // Windows keeps the COM name of a board that comes back.
  EXPECT_EQ(platform::SerialBoardLink(u"\\\\.\\COM1"), u"");
}

TEST(SerialOpen, WhatIsNoSerialPortIsRefusedUnwritten) {
  // (A file named "COM1" would be the port itself, in any folder.)
  const fs::path file =
      fs::temp_directory_path() / ("brivano-port-" + std::to_string(GetCurrentProcessId()));
  std::ofstream{file};
  const struct {
    std::u16string path;
    SerialOpenError why;
  } cases[] = {
      {file.u16string(), SerialOpenError::kNotSerial},  // a disk file
      {u"\\\\.\\NUL", SerialOpenError::kNotSerial},     // a device, but no port
      {u"", SerialOpenError::kAbsent},
  };
  for (const auto& c : cases) {
    SerialOpenError why = SerialOpenError::kNone;
    EXPECT_FALSE(platform::OpenSerialLine(c.path, &why).IsOpen()) << platform::ToUtf8(c.path);
    EXPECT_STREQ(Why(why), Why(c.why)) << platform::ToUtf8(c.path);
  }
  EXPECT_EQ(Contents(file), "");
  fs::remove(file);
  bool gone = true;
  EXPECT_EQ(platform::WriteSerialLine(platform::SerialLine(), "1", 1, &gone), 0u);
  EXPECT_FALSE(gone);
}

// COM1, its bytes and its control (the test script's environment).
class Com1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bytes = std::getenv("BRIVANO_COM1_BYTES");
    const char* control = std::getenv("BRIVANO_COM1_CONTROL");
    if (!bytes || !control) GTEST_SKIP() << "COM1 is the test script's pseudo-terminal only";
    bytesFile_ = bytes;
    control_ = control;
    Received(0);
    output::SetBoardStartMs(0);  // the pseudo-terminal starts at once
  }
  void TearDown() override {
    output::DropKeyingPort();
    output::SetBoardStartMs(output::kBoardStartMs);
  }

  // What reached the other end since the last call, once at least `count`
  // bytes arrived (or after five seconds).
  std::string Received(std::size_t count) {
    std::string got;
    for (int i = 0; i < 500; ++i) {
      got = Contents(bytesFile_);
      if (got.size() >= received_ + count) break;
      Sleep(10);
    }
    std::string fresh = got.substr(std::min(received_, got.size()));
    received_ = got.size();
    return fresh;
  }

  // Runs scripts/wine-com1.sh with these arguments to its end. It is a Unix
  // program, which Wine starts as it is but cannot wait for: its end is the
  // file it writes last.
  void Control(const std::string& arguments) {
    const fs::path done = StateFile("com1-done");
    fs::remove(done);
    const std::u16string line = platform::FromUtf8(control_ + " " + arguments);
    std::wstring command(line.begin(), line.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << arguments;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 6000 && !fs::exists(done); ++i) Sleep(10);
    ASSERT_EQ(Contents(done), arguments.substr(0, arguments.find(' ')) + " 0\n");
  }

  fs::path StateFile(const char* name) const { return fs::path(bytesFile_).parent_path() / name; }

  // What stty says about COM1's terminal.
  std::string Stty(const std::string& arguments) {
    Control("stty " + arguments);
    return Contents(StateFile("com1-stty"));
  }

  const std::u16string com1_ = platform::SerialDevicePath(u"COM1");
  std::string bytesFile_;
  std::string control_;
  std::size_t received_ = 0;
};

TEST_F(Com1Test, KeyCodesReachThePortWhichIsHeldExclusively) {
  ASSERT_TRUE(output::OpenKeyingPort(u"COM1"));
  // While the keyer holds it, no one else opens it.
  SerialOpenError why = SerialOpenError::kNone;
  EXPECT_FALSE(platform::OpenSerialLine(com1_, &why).IsOpen());
  EXPECT_STREQ(Why(why), "busy");
  for (std::u16string_view code : {u"1", u"0", u"1", u"0"}) EXPECT_EQ(output::PutKeyCode(code), 1);
  EXPECT_EQ(Received(4), "1010");
  // The held line keeps the port: opening it again as the keyer does before
  // each code fails, and the codes go on through the held one, under any
  // spelling of its name.
  EXPECT_FALSE(output::OpenKeyingPort(u"COM1"));
  output::SendKeyCode(u"com1", u"1");
  EXPECT_EQ(Received(1), "1");
  // Given up, it opens again, also by a name in small letters.
  {
    output::DropKeyingPort();
    platform::SerialLine other = platform::OpenSerialLine(com1_);
    ASSERT_TRUE(other.IsOpen());
    EXPECT_EQ(platform::WriteSerialLine(other, "0", 1), 1u);
  }
  EXPECT_EQ(Received(1), "0");
  EXPECT_FALSE(output::OpenKeyingPort(u"COM2"));
  output::SendKeyCode(u"com1", u"1");
  EXPECT_EQ(Received(1), "1");
}

TEST_F(Com1Test, APortThatDoesNotOpenSaysWhy) {
  // Wine opens a COM name whose link leads nowhere, as a device that answers
  // nothing; Windows finds no such file.
  SerialOpenError why = SerialOpenError::kNone;
  EXPECT_FALSE(platform::OpenSerialLine(platform::SerialDevicePath(u"COM9"), &why).IsOpen());
  EXPECT_STREQ(Why(why), "absent");
  {
    const platform::SerialLine held = platform::OpenSerialLine(com1_);
    ASSERT_TRUE(held.IsOpen());
    EXPECT_FALSE(platform::OpenSerialLine(platform::SerialDevicePath(u"com1"), &why).IsOpen());
    EXPECT_STREQ(Why(why), "busy");
  }
  // Another program holds the terminal (TIOCEXCL; Wine runs without the
  // privilege to get past that).
  Control("hold");
  EXPECT_FALSE(platform::OpenSerialLine(com1_, &why).IsOpen());
  EXPECT_STREQ(Why(why), "busy");
  Control("release");
  EXPECT_TRUE(platform::OpenSerialLine(com1_, &why).IsOpen()) << Why(why);
}

TEST_F(Com1Test, TheLineComesUpAt9600AndKeepsWhatItDoesNotSet) {
  // (A pseudo-terminal is always 8 bits without parity.)
  Control("stty 19200 cstopb crtscts ixon ixoff");
  {
    const platform::SerialLine line = platform::OpenSerialLine(com1_);
    ASSERT_TRUE(line.IsOpen());
    const std::string settings = Stty("-a");
    std::set<std::string> flags;
    std::istringstream words(settings);
    for (std::string word; words >> word;) flags.insert(word);
    EXPECT_NE(settings.find("speed 9600 baud"), std::string::npos) << settings;
    // One stop bit, no hardware flow control; the driver's XON/XOFF stays.
    for (const char* flag : {"-cstopb", "-crtscts", "ixon", "ixoff"})
      EXPECT_TRUE(flags.contains(flag)) << flag << " in " << settings;
    EXPECT_EQ(platform::WriteSerialLine(line, "0", 1), 1u);
    EXPECT_EQ(Received(1), "0");
  }
  Control("stty -ixon -ixoff");
}

TEST_F(Com1Test, ALineWhoseTerminalDiesIsGoneAndTheNameOpensAgainOnceItIsBack) {
  platform::SerialLine line = platform::OpenSerialLine(com1_);
  ASSERT_TRUE(line.IsOpen());
  bool gone = true;
  EXPECT_EQ(platform::WriteSerialLine(line, "1", 1, &gone), 1u);
  EXPECT_FALSE(gone);
  EXPECT_EQ(Received(1), "1");

  Control("restart");  // the board drops off and comes back as COM1
  EXPECT_EQ(platform::WriteSerialLine(line, "0", 1, &gone), 0u);
  EXPECT_TRUE(gone);
  // The dead line holds the name no more, even before it is let go.
  SerialOpenError why = SerialOpenError::kNone;
  platform::SerialLine back = platform::OpenSerialLine(com1_, &why);
  ASSERT_TRUE(back.IsOpen()) << Why(why);
  // Letting the dead line go leaves the new one held.
  line = platform::SerialLine();
  EXPECT_FALSE(platform::OpenSerialLine(com1_, &why).IsOpen());
  EXPECT_STREQ(Why(why), "busy");
  EXPECT_EQ(platform::WriteSerialLine(back, "0", 1, &gone), 1u);
  EXPECT_FALSE(gone);
  EXPECT_EQ(Received(1), "0");
}

// The keyer's own way through a glitch: the element that finds the board gone
// goes unkeyed, the next one opens COM1 again and keys it whole.
TEST_F(Com1Test, TheKeyerOpensTheBoardAgainWhenItComesBack) {
  output::BeginKeyingRun();
  output::SendKeyCode(u"COM1", output::kKeyDownCode);
  output::SendKeyCode(u"COM1", output::kKeyUpCode);
  EXPECT_EQ(Received(2), "10");

  Control("restart");  // the board drops off USB and comes back as COM1
  for (int element = 0; element < 3; ++element) {
    output::SendKeyCode(u"COM1", output::kKeyDownCode);
    output::SendKeyCode(u"COM1", output::kKeyUpCode);
  }
  EXPECT_EQ(Received(4), "1010");
  const std::optional<output::KeyingTrouble> trouble = output::KeyingTroubleOfRun();
  ASSERT_TRUE(trouble);
  EXPECT_TRUE(trouble->lost);
  EXPECT_TRUE(trouble->back);
  EXPECT_EQ(trouble->elementsMissed, 1);
  EXPECT_EQ(trouble->elementsKeyed, 3);
}

TEST_F(Com1Test, ACrashKeysUpBeforeTheProcessEnds) {
  const struct {
    const char* mode;
    DWORD exitCode;
  } cases[] = {
      {"access-violation", 0xC0000005},  // EXCEPTION_ACCESS_VIOLATION
      {"uncaught-exception", 3},         // abort()
      {"terminate", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::RunCrashHelper(c.mode), c.exitCode) << c.mode;
    EXPECT_EQ(Received(2), "10") << c.mode;
  }
}

}  // namespace
