// SPDX-License-Identifier: GPL-3.0-or-later
// The serial keying link against pseudo-terminals standing in for the board.

#include "output/keying_port.h"
#include "platform/serial.h"
#include "platform/text.h"
#include "support/pty_board.h"
#include "support/temp_dir.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace output {
namespace {

using platform::SerialDevicePath;
using platform::SetSerialDeviceDirectory;
using test::U;
using test::Utf8;

// Whether anyone holds the line exclusively right now.
bool LineIsHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class KeyingPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board.ok());
    SetBoardStartMs(0);  // a pseudo-terminal starts at once
  }
  void TearDown() override {
    DropKeyingPort();
    SetSerialDeviceDirectory(u"/dev");
    SetBoardStartMs(kBoardStartMs);
  }
  PtyBoard board;
};

TEST(DevicePathForPort, MapsTheNamesThatSurviveTheUpperCaseField) {
  const std::u16string seventy = u"/dev/serial/by-id/" + std::u16string(52, u'x');
  const struct {
    std::u16string name;
    std::u16string path;
  } cases[] = {
      {u"ACM0", u"/dev/ttyACM0"},
      {u"ACM3", u"/dev/ttyACM3"},
      {u"ACM10", u"/dev/ttyACM10"},
      {u"USB1", u"/dev/ttyUSB1"},
      {u"COM1", u"/dev/ttyS0"},
      {u"COM20", u"/dev/ttyS19"},
      {u"COM0", u""},
      {u"COM01", u""},
      {u"ACM", u""},
      {u"ACM-1", u""},
      {u"ACM+1", u""},
      {u"ACM 1", u""},
      {u"ACM1 ", u""},
      {u"acm0", u""},
      {u"com1", u""},
      {u"ttyACM0", u""},
      {u"dev/ttyS0", u""},
      {u"", u""},
      {u" ", u""},
      {u"/dev/pts/7", u"/dev/pts/7"},
      {std::u16string(u"/dev/a\0b", 8), u""},
      {seventy, seventy},  // a path is never cut
      {u"/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_95736323632351A0B1C2-if00",
       u"/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_95736323632351A0B1C2-if00"},
      {u"COM1" + std::u16string(70, u'0'),
       u""},  // cut to COM1 and 55 zeros: still too long a number
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(SerialDevicePath(c.name)), Utf8(c.path)) << Utf8(c.name);

  SetSerialDeviceDirectory(u"/tmp/ports");
  EXPECT_EQ(SerialDevicePath(u"COM3"), u"/tmp/ports/ttyS2");
  EXPECT_EQ(SerialDevicePath(u"/dev/pts/1"), u"/dev/pts/1");
  SetSerialDeviceDirectory(u"/dev");
}

TEST(IsPortSelected, NamesAfterOneBlank) {
  const struct {
    std::u16string name;
    bool selected;
  } cases[] = {
      {u"", false},   {u" ", false},      {u"  ", true},    {u" COM1", true}, {u"COM1", true},
      {u"\t", false}, {u"\tCOM1", false}, {u"\x1F", false}, {u"\xE9", true},  {u"!", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPortSelected(c.name), c.selected) << Utf8(c.name);
}

TEST_F(KeyingPortTest, KeyCodesReachTheBoardAsOneByteEachOverOneHeldOpen) {
  const std::u16string name = U(board.slavePath());
  for (int i = 0; i < 3; ++i) {
    SendKeyCode(name, kKeyDownCode);
    SendKeyCode(name, kKeyUpCode);
  }
  EXPECT_EQ(board.TextAfter(6), "101010");
  // Still held from the first code: nobody, root included, opens it again.
  EXPECT_TRUE(LineIsHeld(board.slavePath()));
  EXPECT_FALSE(OpenKeyingPort(name));
  EXPECT_EQ(PutKeyCode(kKeyDownCode), 1);
  EXPECT_EQ(board.TextAfter(7), "1010101");

  const std::vector<StampedByte> bytes = board.Bytes();
  for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_LE(bytes[i - 1].ns, bytes[i].ns);

  DropKeyingPort();
  EXPECT_FALSE(LineIsHeld(board.slavePath()));
  EXPECT_EQ(PutKeyCode(kKeyUpCode), 0);
  EXPECT_TRUE(OpenKeyingPort(name));
}

// Whether the tty is exclusive, asked through a descriptor of our own (root
// opens it all the same).
bool TtyIsExclusive(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  int exclusive = 0;
  ioctl(fd, TIOCGEXCL, &exclusive);
  close(fd);
  return exclusive != 0;
}

// Whether the system we run on answers TIOCGEXCL. Linux does; qemu-user (the
// arm64 build's tests) knows no such request and answers ENOSYS, and the
// keyer there cannot see another program's TIOCEXCL either.
bool SystemTellsExclusive(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return true;  // the test itself reports the missing line
  int exclusive = 0;
  const bool unknown = ioctl(fd, TIOCGEXCL, &exclusive) != 0 && errno == ENOSYS;
  close(fd);
  return !unknown;
}

TEST_F(KeyingPortTest, FailedOpensLeaveEveryHoldInPlace) {
  if (!SystemTellsExclusive(board.slavePath())) GTEST_SKIP() << "TIOCGEXCL: ENOSYS";
  const std::u16string name = U(board.slavePath());
  SendKeyCode(name, kKeyDownCode);
  SendKeyCode(name, kKeyUpCode);  // its open fails: the port is held
  EXPECT_TRUE(TtyIsExclusive(board.slavePath()));
  DropKeyingPort();
  EXPECT_FALSE(TtyIsExclusive(board.slavePath()));

  // Another program holds the port with TIOCEXCL alone: not ours to take.
  const int other = open(board.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  ASSERT_EQ(ioctl(other, TIOCEXCL), 0);
  EXPECT_FALSE(OpenKeyingPort(name));
  EXPECT_TRUE(TtyIsExclusive(board.slavePath()));
  ioctl(other, TIOCNXCL);
  close(other);
  EXPECT_EQ(board.TextAfter(2), "10");
}

TEST_F(KeyingPortTest, UnselectedOrAbsentNamesSendToThePortHeldBefore) {
  EXPECT_TRUE(OpenKeyingPort(U(board.slavePath())));
  SendKeyCode(u"", kKeyDownCode);    // not selected: nothing
  SendKeyCode(u" ", kKeyDownCode);   // not selected: nothing
  SendKeyCode(u"  ", kKeyDownCode);  // selected, opens nothing: held port
  SendKeyCode(u"/nonexistent/tty", kKeyUpCode);
  SendKeyCode(u"ACM99", kKeyDownCode);
  EXPECT_EQ(board.TextAfter(3), "101");
}

TEST_F(KeyingPortTest, ASuccessfulOpenClosesThePortHeldBefore) {
  PtyBoard other;
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(OpenKeyingPort(U(board.slavePath())));
  EXPECT_TRUE(LineIsHeld(board.slavePath()));
  ASSERT_TRUE(OpenKeyingPort(U(other.slavePath())));
  EXPECT_FALSE(LineIsHeld(board.slavePath()));
  EXPECT_TRUE(LineIsHeld(other.slavePath()));
  SendKeyCode(U(board.slavePath()), kKeyDownCode);  // reopens the first board
  SendKeyCode(U(board.slavePath()), kKeyUpCode);
  EXPECT_EQ(board.TextAfter(2), "10");
  EXPECT_EQ(other.TextAfter(0), "");
}

TEST_F(KeyingPortTest, PortNamesFindTheirDevicesInTheDeviceDirectory) {
  PtyBoard usb;
  ASSERT_TRUE(usb.ok());
  test::TempDir dir;
  ASSERT_TRUE(dir.IsValid());
  const std::string d = dir.Path();
  ASSERT_EQ(symlink(board.slavePath().c_str(), (d + "/ttyACM3").c_str()), 0);
  ASSERT_EQ(symlink(usb.slavePath().c_str(), (d + "/ttyUSB1").c_str()), 0);
  ASSERT_EQ(symlink(usb.slavePath().c_str(), (d + "/ttyS4").c_str()), 0);
  SetSerialDeviceDirectory(U(dir.Path()));

  std::vector<std::u16string> opened;
  for (const char16_t* family : {u"ACM", u"USB"}) {
    for (int n = 0; n < 10; ++n) {
      const std::u16string name = family + platform::DecimalText(n);
      if (OpenKeyingPort(name)) opened.push_back(name);
    }
  }
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"ACM3", u"USB1"}));
  DropKeyingPort();

  SendKeyCode(u"ACM3", kKeyDownCode);
  SendKeyCode(u"ACM3", kKeyUpCode);
  // The same line under another name is the same held line.
  EXPECT_FALSE(OpenKeyingPort(U(board.slavePath())));
  EXPECT_TRUE(OpenKeyingPort(u"COM5"));
  EXPECT_FALSE(OpenKeyingPort(u"USB1"));
  SendKeyCode(u"USB1", kKeyDownCode);
  EXPECT_EQ(board.TextAfter(2), "10");
  EXPECT_EQ(usb.TextAfter(1), "1");
}

TEST_F(KeyingPortTest, WhatIsNoTtyIsNeverOpenedNorWritten) {
  EXPECT_TRUE(OpenKeyingPort(U(board.slavePath())));
  test::TempDir dir;
  ASSERT_TRUE(dir.IsValid());
  const std::string file = dir.Path() + "/file";
  const std::string fifo = dir.Path() + "/fifo";
  std::ofstream(file) << "content";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string links[] = {file, fifo, "/dev/null", "/dev/zero", dir.Path()};
  for (const std::string& path : links) {
    // No reader is on the FIFO: an open without care would block here.
    EXPECT_FALSE(OpenKeyingPort(U(path))) << path;
    SendKeyCode(U(path), kKeyDownCode);
  }
  // Named through the device directory as well.
  ASSERT_EQ(symlink(file.c_str(), (dir.Path() + "/ttyACM0").c_str()), 0);
  ASSERT_EQ(symlink(fifo.c_str(), (dir.Path() + "/ttyACM1").c_str()), 0);
  SetSerialDeviceDirectory(U(dir.Path()));
  EXPECT_FALSE(OpenKeyingPort(u"ACM0"));
  EXPECT_FALSE(OpenKeyingPort(u"ACM1"));

  EXPECT_EQ(FileText(file), "content");
  // The codes went to the line still held.
  EXPECT_EQ(board.TextAfter(5), "11111");
}

TEST_F(KeyingPortTest, ABoardThatVanishesTakesNothingAndStopsNothing) {
  const std::u16string name = U(board.slavePath());
  SendKeyCode(name, kKeyDownCode);
  EXPECT_EQ(board.TextAfter(1), "1");
  board.HangUp();
  EXPECT_EQ(PutKeyCode(kKeyUpCode), 0);
  for (int i = 0; i < 5; ++i) SendKeyCode(name, kKeyDownCode);
  EXPECT_EQ(PutKeyCode(kKeyUpCode), 0);
}

TEST(KeyingPortFull, ALineThatTakesNothingMoreGivesUpOnTheByte) {
  SetBoardStartMs(0);
  PtyBoard stuck(/*reading=*/false);
  ASSERT_TRUE(stuck.ok());
  ASSERT_TRUE(OpenKeyingPort(U(stuck.slavePath())));
  // Nobody reads the board's end: fill the line through a descriptor of our own.
  const int fill = open(stuck.slavePath().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fill, 0);
  char block[1024] = {};
  while (write(fill, block, sizeof block) > 0) {
  }
  EXPECT_EQ(PutKeyCode(kKeyDownCode), 0);
  // Through a run's key code, the operator hears of a board that takes nothing.
  BeginKeyingRun();
  SendKeyCode(U(stuck.slavePath()), kKeyDownCode);
  const std::optional<KeyingTrouble> trouble = KeyingTroubleOfRun();
  ASSERT_TRUE(trouble);
  EXPECT_TRUE(trouble->stuck);
  EXPECT_FALSE(trouble->lost);
  close(fill);
  DropKeyingPort();
  SetBoardStartMs(kBoardStartMs);
}

}  // namespace
}  // namespace output
