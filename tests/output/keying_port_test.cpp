// The serial keying link against pseudo-terminals standing in for the board.

#include "output/keying_port.h"
#include "support/pty_board.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace output {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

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
  void SetUp() override { ASSERT_TRUE(board.ok()); }
  void TearDown() override {
    DropKeyingPort();
    SetDeviceDirectory(QStringLiteral("/dev"));
  }
  PtyBoard board;
};

TEST(DevicePathForPort, MapsTheNamesThatSurviveTheUpperCaseField) {
  const QString seventy = QStringLiteral("/dev/serial/by-id/") + QString(52, u'x');
  const struct {
    QString name;
    QString path;
  } cases[] = {
      {"ACM0", "/dev/ttyACM0"},
      {"ACM3", "/dev/ttyACM3"},
      {"ACM10", "/dev/ttyACM10"},
      {"USB1", "/dev/ttyUSB1"},
      {"COM1", "/dev/ttyS0"},
      {"COM20", "/dev/ttyS19"},
      {"COM0", ""},
      {"COM01", ""},
      {"ACM", ""},
      {"ACM-1", ""},
      {"ACM+1", ""},
      {"ACM 1", ""},
      {"ACM1 ", ""},
      {"acm0", ""},
      {"com1", ""},
      {"ttyACM0", ""},
      {"dev/ttyS0", ""},
      {"", ""},
      {" ", ""},
      {"/dev/pts/7", "/dev/pts/7"},
      {QString("/dev/a") + QChar(0) + "b", ""},
      {seventy, seventy},  // a path is never cut
      {"/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_95736323632351A0B1C2-if00",
       "/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_95736323632351A0B1C2-if00"},
      {"COM1" + QString(70, u'0'), ""},  // cut to COM1 and 55 zeros: still too long a number
  };
  for (const auto& c : cases)
    EXPECT_EQ(DevicePathForPort(c.name).toStdString(), c.path.toStdString())
        << c.name.toStdString();

  SetDeviceDirectory(QStringLiteral("/tmp/ports"));
  EXPECT_EQ(DevicePathForPort(QStringLiteral("COM3")), QStringLiteral("/tmp/ports/ttyS2"));
  EXPECT_EQ(DevicePathForPort(QStringLiteral("/dev/pts/1")), QStringLiteral("/dev/pts/1"));
  SetDeviceDirectory(QStringLiteral("/dev"));
}

TEST(IsPortSelected, NamesAfterOneBlank) {
  const struct {
    QString name;
    bool selected;
  } cases[] = {
      {"", false},
      {" ", false},
      {"  ", true},
      {" COM1", true},
      {"COM1", true},
      {"\t", false},
      {"\tCOM1", false},
      {QString(QChar(0x1F)), false},
      {QString(QChar(0xE9)), true},
      {"!", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPortSelected(c.name), c.selected) << c.name.toStdString();
}

TEST_F(KeyingPortTest, KeyCodesReachTheBoardAsOneByteEachOverOneHeldOpen) {
  const QString name = Q(board.slavePath());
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

TEST_F(KeyingPortTest, FailedOpensLeaveEveryHoldInPlace) {
  const QString name = Q(board.slavePath());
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
  EXPECT_TRUE(OpenKeyingPort(Q(board.slavePath())));
  SendKeyCode(QString(), kKeyDownCode);             // not selected: nothing
  SendKeyCode(QStringLiteral(" "), kKeyDownCode);   // not selected: nothing
  SendKeyCode(QStringLiteral("  "), kKeyDownCode);  // selected, opens nothing: held port
  SendKeyCode(QStringLiteral("/nonexistent/tty"), kKeyUpCode);
  SendKeyCode(QStringLiteral("ACM99"), kKeyDownCode);
  EXPECT_EQ(board.TextAfter(3), "101");
}

TEST_F(KeyingPortTest, ASuccessfulOpenClosesThePortHeldBefore) {
  PtyBoard other;
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(OpenKeyingPort(Q(board.slavePath())));
  EXPECT_TRUE(LineIsHeld(board.slavePath()));
  ASSERT_TRUE(OpenKeyingPort(Q(other.slavePath())));
  EXPECT_FALSE(LineIsHeld(board.slavePath()));
  EXPECT_TRUE(LineIsHeld(other.slavePath()));
  SendKeyCode(Q(board.slavePath()), kKeyDownCode);  // reopens the first board
  SendKeyCode(Q(board.slavePath()), kKeyUpCode);
  EXPECT_EQ(board.TextAfter(2), "10");
  EXPECT_EQ(other.TextAfter(0), "");
}

TEST_F(KeyingPortTest, PortNamesFindTheirDevicesInTheDeviceDirectory) {
  PtyBoard usb;
  ASSERT_TRUE(usb.ok());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string d = dir.path().toStdString();
  ASSERT_EQ(symlink(board.slavePath().c_str(), (d + "/ttyACM3").c_str()), 0);
  ASSERT_EQ(symlink(usb.slavePath().c_str(), (d + "/ttyUSB1").c_str()), 0);
  ASSERT_EQ(symlink(usb.slavePath().c_str(), (d + "/ttyS4").c_str()), 0);
  SetDeviceDirectory(dir.path());

  QStringList opened;
  for (const char* family : {"ACM", "USB"}) {
    for (int n = 0; n < 10; ++n) {
      const QString name = family + QString::number(n);
      if (OpenKeyingPort(name)) opened << name;
    }
  }
  EXPECT_EQ(opened.join(u','), QStringLiteral("ACM3,USB1"));
  DropKeyingPort();

  SendKeyCode(QStringLiteral("ACM3"), kKeyDownCode);
  SendKeyCode(QStringLiteral("ACM3"), kKeyUpCode);
  // The same line under another name is the same held line.
  EXPECT_FALSE(OpenKeyingPort(Q(board.slavePath())));
  EXPECT_TRUE(OpenKeyingPort(QStringLiteral("COM5")));
  EXPECT_FALSE(OpenKeyingPort(QStringLiteral("USB1")));
  SendKeyCode(QStringLiteral("USB1"), kKeyDownCode);
  EXPECT_EQ(board.TextAfter(2), "10");
  EXPECT_EQ(usb.TextAfter(1), "1");
}

TEST_F(KeyingPortTest, WhatIsNoTtyIsNeverOpenedNorWritten) {
  EXPECT_TRUE(OpenKeyingPort(Q(board.slavePath())));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.path().toStdString() + "/file";
  const std::string fifo = dir.path().toStdString() + "/fifo";
  std::ofstream(file) << "content";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string links[] = {file, fifo, "/dev/null", "/dev/zero", dir.path().toStdString()};
  for (const std::string& path : links) {
    // No reader is on the FIFO: an open without care would block here.
    EXPECT_FALSE(OpenKeyingPort(Q(path))) << path;
    SendKeyCode(Q(path), kKeyDownCode);
  }
  // Named through the device directory as well.
  ASSERT_EQ(symlink(file.c_str(), (dir.path().toStdString() + "/ttyACM0").c_str()), 0);
  ASSERT_EQ(symlink(fifo.c_str(), (dir.path().toStdString() + "/ttyACM1").c_str()), 0);
  SetDeviceDirectory(dir.path());
  EXPECT_FALSE(OpenKeyingPort(QStringLiteral("ACM0")));
  EXPECT_FALSE(OpenKeyingPort(QStringLiteral("ACM1")));

  EXPECT_EQ(FileText(file), "content");
  // The codes went to the line still held.
  EXPECT_EQ(board.TextAfter(5), "11111");
}

TEST_F(KeyingPortTest, ABoardThatVanishesTakesNothingAndStopsNothing) {
  const QString name = Q(board.slavePath());
  SendKeyCode(name, kKeyDownCode);
  EXPECT_EQ(board.TextAfter(1), "1");
  board.HangUp();
  EXPECT_EQ(PutKeyCode(kKeyUpCode), 0);
  for (int i = 0; i < 5; ++i) SendKeyCode(name, kKeyDownCode);
  EXPECT_EQ(PutKeyCode(kKeyUpCode), 0);
}

TEST(KeyingPortFull, ALineThatTakesNothingMoreGivesUpOnTheByte) {
  PtyBoard stuck(/*reading=*/false);
  ASSERT_TRUE(stuck.ok());
  ASSERT_TRUE(OpenKeyingPort(Q(stuck.slavePath())));
  // Nobody reads the board's end: fill the line through a descriptor of our own.
  const int fill = open(stuck.slavePath().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fill, 0);
  char block[1024] = {};
  while (write(fill, block, sizeof block) > 0) {
  }
  EXPECT_EQ(PutKeyCode(kKeyDownCode), 0);
  close(fill);
  DropKeyingPort();
}

}  // namespace
}  // namespace output
