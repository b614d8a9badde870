// SPDX-License-Identifier: GPL-3.0-or-later
// The board behind the keying port as it really behaves: it starts anew on
// every open, it drops off USB and comes back (on Linux under a new node,
// found through its by-id link), and a run that could not key says why.
// Pseudo-terminals stand in for the boards, a folder of links for /dev.

#include "output/event_log.h"
#include "output/keying_port.h"
#include "output/wait.h"
#include "platform/serial.h"
#include "support/event_log_lines.h"
#include "support/pty_board.h"
#include "support/temp_dir.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace output {
namespace {

using platform::SerialOpenError;
using test::U;
using test::Utf8;

constexpr std::int64_t kNsPerMs = 1'000'000;

class BoardLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.IsValid());
    SetWaitClock([this] { return nowNs; }, [](std::int64_t) {});
    BeginKeyingRun();
    SetEventLogPath(LogPath());
    OpenEventLog("brivano");
  }
  void TearDown() override {
    CloseEventLog();
    SetEventLogPath("");
    DropKeyingPort();
    platform::SetSerialDeviceDirectory(u"/dev");
    platform::SetSerialBoardLinkDirectory(u"/dev/serial/by-id");
    SetWaitClock({}, {});
  }
  void AdvanceMs(std::int64_t ms) { nowNs += ms * kNsPerMs; }
  // One element's two key codes.
  void KeyElement(const std::u16string& port) {
    SendKeyCode(port, kKeyDownCode);
    SendKeyCode(port, kKeyUpCode);
  }
  // Points LINK at TARGET, replacing what it pointed at, as udev does.
  static void Link(const std::string& target, const std::string& link) {
    unlink(link.c_str());
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
  }

  std::string LogPath() const { return dir.Path() + "/brivano.log"; }
  // The port's lines in the log so far.
  std::vector<std::string> PortLines() const {
    FlushEventLog();
    return test::LogTexts(LogPath(), "Port ");
  }

  std::int64_t nowNs = 1'000'000'000;
  test::TempDir dir;
};

TEST_F(BoardLinkTest, AfterAnOpenNoKeyCodeReachesTheBoardUntilItHasStarted) {
  PtyBoard board;
  ASSERT_TRUE(board.ok());
  const std::u16string port = U(board.slavePath());
  EXPECT_EQ(PrepareKeyingPort(port), kBoardStartMs);
  AdvanceMs(kBoardStartMs - 1);
  EXPECT_EQ(PrepareKeyingPort(port), 1);
  KeyElement(port);  // would reach the bootloader: held back whole
  EXPECT_EQ(board.TextAfter(0), "");
  AdvanceMs(1);
  EXPECT_EQ(PrepareKeyingPort(port), 0);
  KeyElement(port);
  KeyElement(port);
  EXPECT_EQ(board.TextAfter(4), "1010");

  const std::optional<KeyingTrouble> trouble = KeyingTroubleOfRun();
  ASSERT_TRUE(trouble);
  EXPECT_EQ(trouble->elementsMissed, 1);
  EXPECT_EQ(trouble->elementsKeyed, 2);
  BeginKeyingRun();
  KeyElement(port);
  EXPECT_FALSE(KeyingTroubleOfRun());
  // Names that select no port never wait.
  EXPECT_EQ(PrepareKeyingPort(u""), 0);
  EXPECT_EQ(PrepareKeyingPort(u" "), 0);
}

// A board plugged in after the run began is opened at an element's start and
// keyed once it has started; the elements before are missed because the port
// was absent, not because a line stayed silent.
TEST_F(BoardLinkTest, ABoardPluggedInDuringTheRunIsNotCalledSilent) {
  PtyBoard board;
  ASSERT_TRUE(board.ok());
  const std::string path = dir.Path() + "/ttyACM0";
  const std::u16string port = U(path);
  KeyElement(port);  // nothing there yet
  Link(board.slavePath(), path);
  KeyElement(port);  // opened now; the board starts: held back
  AdvanceMs(kBoardStartMs);
  KeyElement(port);
  EXPECT_EQ(board.TextAfter(2), "10");

  const std::optional<KeyingTrouble> trouble = KeyingTroubleOfRun();
  ASSERT_TRUE(trouble);
  EXPECT_FALSE(trouble->stuck);
  EXPECT_EQ(trouble->openError, SerialOpenError::kAbsent);
  EXPECT_EQ(trouble->elementsMissed, 2);
  EXPECT_EQ(trouble->elementsKeyed, 1);
  EXPECT_EQ(Utf8(DescribeKeyingTrouble(*trouble)).find("svarar inte"), std::string::npos);
}

TEST_F(BoardLinkTest, ABoardBackUnderItsOldPathIsKeyedAgainFromAnElementsStart) {
  auto first = std::make_unique<PtyBoard>();
  ASSERT_TRUE(first->ok());
  const std::string path = dir.Path() + "/port";
  Link(first->slavePath(), path);
  const std::u16string port = U(path);
  PrepareKeyingPort(port);
  AdvanceMs(kBoardStartMs);
  KeyElement(port);
  EXPECT_EQ(first->TextAfter(2), "10");

  first->HangUp();
  SendKeyCode(port, kKeyDownCode);  // finds the line dead
  SendKeyCode(port, kKeyUpCode);
  KeyElement(port);  // the board is still away
  PtyBoard second;
  ASSERT_TRUE(second.ok());
  Link(second.slavePath(), path);
  SendKeyCode(port, kKeyUpCode);  // a key-up alone never opens it
  EXPECT_EQ(second.TextAfter(0), "");
  KeyElement(port);  // opens it: the board starts anew
  AdvanceMs(kBoardStartMs);
  KeyElement(port);
  KeyElement(port);
  EXPECT_EQ(second.TextAfter(4), "1010");

  const std::optional<KeyingTrouble> trouble = KeyingTroubleOfRun();
  ASSERT_TRUE(trouble);
  EXPECT_TRUE(trouble->lost);
  EXPECT_TRUE(trouble->back);
  EXPECT_EQ(trouble->elementsKeyed, 3);
  EXPECT_EQ(trouble->elementsMissed, 3);
  // Each change once, though every element looked for the board.
  const std::string at = " (" + path + ")";
  EXPECT_EQ(PortLines(), (std::vector<std::string>{"Port öppnad: \"" + path + "\"" + at,
                                                   "Port förlorad: \"" + path + "\"" + at,
                                                   "Port tillbaka: \"" + path + "\"" + at}));
}

TEST_F(BoardLinkTest, OnLinuxTheBoardIsFoundAgainUnderANewNodeThroughItsByIdLink) {
  const std::string devices = dir.Path() + "/dev";
  const std::string byId = devices + "/serial/by-id";
  ASSERT_EQ(std::system(("mkdir -p '" + byId + "'").c_str()), 0);
  platform::SetSerialDeviceDirectory(U(devices));
  platform::SetSerialBoardLinkDirectory(U(byId));
  const std::string boardLink = byId + "/usb-Arduino__www.arduino.cc__0043_7573-if00";

  auto first = std::make_unique<PtyBoard>();
  ASSERT_TRUE(first->ok());
  Link(first->slavePath(), devices + "/ttyACM0");
  Link("../../ttyACM0", boardLink);  // relative, as udev makes it
  PtyBoard stranger;                 // another board on ACM1 before the glitch
  ASSERT_TRUE(stranger.ok());
  EXPECT_EQ(Utf8(platform::SerialBoardLink(U(devices + "/ttyACM0"))), boardLink);
  EXPECT_EQ(Utf8(platform::SerialBoardLink(U(stranger.slavePath()))), "");

  PrepareKeyingPort(u"ACM0");
  AdvanceMs(kBoardStartMs);
  KeyElement(u"ACM0");
  EXPECT_EQ(first->TextAfter(2), "10");

  // The board drops off USB; the dead node stays away, and the board comes
  // back as ttyACMn with its link moved there. Lost again, it is still known
  // by its link.
  PtyBoard* lost = first.get();
  std::vector<std::unique_ptr<PtyBoard>> returns;
  for (const char* node : {"ttyACM1", "ttyACM2"}) {
    SCOPED_TRACE(node);
    lost->HangUp();
    KeyElement(u"ACM0");
    returns.push_back(std::make_unique<PtyBoard>());
    PtyBoard& back = *returns.back();
    ASSERT_TRUE(back.ok());
    Link(back.slavePath(), devices + "/" + node);
    Link(std::string("../../") + node, boardLink);
    KeyElement(u"ACM0");
    AdvanceMs(kBoardStartMs);
    KeyElement(u"ACM0");
    EXPECT_EQ(back.TextAfter(2), "10");
    lost = &back;
  }
  EXPECT_EQ(stranger.TextAfter(0), "");
  // The log names the node the board came back at, through its link.
  const std::string acm0 = "Port öppnad: \"ACM0\" (" + devices + "/ttyACM0)";
  const std::string lost0 = "Port förlorad: \"ACM0\" (" + devices + "/ttyACM0)";
  EXPECT_EQ(PortLines(),
            (std::vector<std::string>{acm0, lost0, "Port tillbaka: \"ACM0\" (" + boardLink + ")",
                                      "Port förlorad: \"ACM0\" (" + boardLink + ")",
                                      "Port tillbaka: \"ACM0\" (" + boardLink + ")"}));
}

// Why a port did not open, as the operator is told.
TEST_F(BoardLinkTest, APortThatDoesNotOpenSaysWhy) {
  PtyBoard board;
  ASSERT_TRUE(board.ok());
  const int other = open(board.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);  // another program holds it
  platform::SetSerialDeviceDirectory(U(dir.Path()));

  const struct {
    std::u16string port;
    SerialOpenError why;
  } cases[] = {
      {u"ACM7", SerialOpenError::kAbsent},
      {u"NOPORT", SerialOpenError::kAbsent},
      {U(dir.Path() + "/gone"), SerialOpenError::kAbsent},
      {U(board.slavePath()), SerialOpenError::kBusy},
      {u"/dev/null", SerialOpenError::kNotSerial},
  };
  for (const auto& c : cases) {
    BeginKeyingRun();
    EXPECT_EQ(PrepareKeyingPort(c.port), 0);
    KeyElement(c.port);
    KeyElement(c.port);
    const std::optional<KeyingTrouble> trouble = KeyingTroubleOfRun();
    ASSERT_TRUE(trouble) << Utf8(c.port);
    EXPECT_EQ(trouble->openError, c.why) << Utf8(c.port);
    EXPECT_EQ(trouble->elementsMissed, 2);
    EXPECT_EQ(trouble->elementsKeyed, 0);
    EXPECT_FALSE(trouble->lost);
    // Refused once in the run, for the reason the operator is given.
    const std::vector<std::string> lines = PortLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "Port vägrad: \"" + Utf8(c.port) + "\": " + Utf8(DescribeOpenError(c.why, c.port)));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(&c - cases + 1));
  }
  close(other);
  EXPECT_EQ(board.TextAfter(0), "");
}

TEST_F(BoardLinkTest, APortTheUserMayNotOpenAsksForGroupDialout) {
  PtyBoard board;
  ASSERT_TRUE(board.ok());
  // A user outside the port's group, also when the tests run as root.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)!chmod(board.slavePath().c_str(), 0600);
    if (geteuid() == 0) {
      (void)!chown(board.slavePath().c_str(), 0, 0);
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    } else {
      (void)!chmod(board.slavePath().c_str(), 0);
    }
    platform::SerialOpenError why = SerialOpenError::kNone;
    const bool opened = platform::OpenSerialLine(U(board.slavePath()), &why).IsOpen();
    _exit(opened ? 1 : why == SerialOpenError::kNoPermission ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(KeyingTroubleText, NamesThePortTheReasonAndWhatWasKeyed) {
  const struct {
    KeyingTrouble trouble;
    std::u16string text;
  } cases[] = {
      {{u"ACM0", SerialOpenError::kAbsent, false, false, false, 0, 9},
       u"Porten \"ACM0\" finns inte: kortet är inte anslutet, eller namnet är fel. "
       u"Sändaren nycklades inte."},
      {{u"ACM0", SerialOpenError::kNoPermission, false, false, false, 0, 9},
       u"Brivano får inte öppna porten \"ACM0\". Lägg till dig i gruppen dialout (sudo usermod "
       u"-aG dialout $USER) och logga ut och in igen. Sändaren nycklades inte."},
      {{u"COM3", SerialOpenError::kBusy, false, false, false, 0, 1},
       u"Porten \"COM3\" används av ett annat program. Sändaren nycklades inte."},
      {{u"ACM0", SerialOpenError::kNone, true, false, true, 20, 6},
       u"Kortet på porten \"ACM0\" försvann under körningen och kom tillbaka; det nycklas "
       u"igen. 6 av 26 element nycklades inte."},
      {{u"USB0", SerialOpenError::kNone, false, true, false, 0, 3},
       u"Porten \"USB0\" tar inte emot något: kortet svarar inte. Sändaren nycklades inte."},
      {{u"ACM0", SerialOpenError::kNone, true, false, false, 20, 6},
       u"Kortet på porten \"ACM0\" försvann under körningen och har inte kommit tillbaka. "
       u"6 av 26 element nycklades inte."},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(DescribeKeyingTrouble(c.trouble)), Utf8(c.text));
}

}  // namespace
}  // namespace output
