// SPDX-License-Identifier: GPL-3.0-or-later
// Keying on a modem line, against a pseudo-terminal whose DTR and RTS the
// preloaded stand-in (support/modem_lines.c) keeps and records.

#include "output/keying_port.h"
#include "output/port_field.h"
#include "platform/serial.h"
#include "support/pty_board.h"
#include "support/temp_dir.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace output {
namespace {

using test::U;
using test::Utf8;

struct Event {
  std::string what;  // open, close, speed, line
  int dtr = 0, rts = 0, b0 = 0;
};

// A pseudo-terminal with modem lines: the stand-in watches it and logs here.
class LineKeyingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    ASSERT_TRUE(dir_.IsValid());
    ASSERT_NE(std::getenv("LD_PRELOAD"), nullptr) << "run with the modem-line stand-in";
    log_ = dir_.Path() + "/lines.log";
    setenv("BRIVANO_MODEM_DEVICE", board_.slavePath().c_str(), 1);
    setenv("BRIVANO_MODEM_LOG", log_.c_str(), 1);
    unsetenv("BRIVANO_MODEM_REFUSE");
    BeginKeyingRun();
  }
  void TearDown() override {
    DropKeyingPort();
    unsetenv("BRIVANO_MODEM_DEVICE");
    unsetenv("BRIVANO_MODEM_REFUSE");
  }

  std::u16string Port(std::string_view suffix) {
    return U(board_.slavePath() + ":" + std::string(suffix));
  }

  std::vector<Event> Events() {
    std::vector<Event> events;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      long long ns = 0;
      int pid = 0;
      Event e;
      fields >> ns >> pid >> e.what >> e.dtr >> e.rts >> e.b0;
      events.push_back(e);
    }
    return events;
  }
  // The lines after each event, "DTR RTS" as "10" and so on, with the event.
  std::string Trace() {
    std::string trace;
    for (const Event& e : Events())
      trace += e.what + ":" + std::to_string(e.dtr) + std::to_string(e.rts) + " ";
    return trace;
  }

  void Element(const std::u16string& port) {
    ReadyToKey(port);
    SendKeyCode(port, kKeyDownCode);
    SendKeyCode(port, kKeyUpCode);
  }

  PtyBoard board_;
  test::TempDir dir_;
  std::string log_;
};

TEST_F(LineKeyingTest, EachElementRaisesTheKeyLineAndNothingIsWritten) {
  for (const char* suffix : {"DTR", "dtr"}) {
    SCOPED_TRACE(suffix);
    std::filesystem::remove(log_);
    const std::u16string port = Port(suffix);
    for (int i = 0; i < 3; ++i) Element(port);
    DropKeyingPort();
    // The open raises both (as Linux does), the first change drops both, the
    // port goes to B0; then three elements on DTR, RTS never up; the close.
    EXPECT_EQ(Trace(),
              "open:11 line:00 speed:00 line:10 line:00 line:10 line:00 line:10 line:00 close:00 ");
    EXPECT_TRUE(Events().at(2).b0);
  }
  EXPECT_EQ(board_.TextAfter(0), "");
  EXPECT_FALSE(KeyingTroubleOfRun());
}

// The board's connection and a line-keyed one on the same device take turns:
// each lets the other go first, so neither finds the port held by the keyer.
TEST_F(LineKeyingTest, BoardAndLineKeyingTakeTurnsOnOneDevice) {
  SetBoardStartMs(0);
  const std::u16string boardName = U(board_.slavePath());
  SendKeyCode(boardName, kKeyDownCode);
  SendKeyCode(boardName, kKeyUpCode);
  Element(Port("DTR"));
  SendKeyCode(boardName, kKeyDownCode);
  SendKeyCode(boardName, kKeyUpCode);
  SetBoardStartMs(kBoardStartMs);
  EXPECT_EQ(board_.TextAfter(4), "1010");
  // The board's open keeps DTR up (its reset) and drops RTS; the line-keyed
  // one drops both and keys one element; the board's again after it.
  EXPECT_EQ(Trace(),
            "open:11 speed:11 line:10 close:00 "
            "open:11 line:00 speed:00 line:10 line:00 close:00 "
            "open:00 speed:11 line:10 ");
  EXPECT_FALSE(KeyingTroubleOfRun());
}

TEST_F(LineKeyingTest, AnOpenAfterTheKeyersCloseRaisesNoLine) {
  const std::u16string port = Port("RTS");
  Element(port);
  DropKeyingPort();
  std::filesystem::remove(log_);
  {
    std::ofstream(log_) << "0 0 close 0 0 1\n";  // as the close left it: B0
  }
  Element(port);
  // (The stand-in logs changes only: the first call found both down.)
  EXPECT_EQ(Trace(), "close:00 open:00 speed:00 line:01 line:00 ");
  // And start-up's probe of such a port neither.
  DropKeyingPort();
  EXPECT_TRUE(ProbeKeyingPort(U(board_.slavePath())));
  const std::vector<Event> events = Events();
  for (std::size_t i = events.size() - 3; i < events.size(); ++i) {
    EXPECT_EQ(events[i].dtr + events[i].rts, 0) << Trace();
    EXPECT_TRUE(events[i].b0) << Trace();
  }
}

TEST_F(LineKeyingTest, StartUpsProbeDropsTheLinesTheOpenRaised) {
  EXPECT_TRUE(ProbeKeyingPort(U(board_.slavePath())));
  // Raised by the open itself, dropped by the first call, closed.
  EXPECT_EQ(Trace(), "open:11 line:00 speed:00 close:00 ");
}

TEST_F(LineKeyingTest, PttSpansTheTransmissionAndInvertedLinesIdleRaised) {
  const struct {
    const char* suffix;
    const char* trace;
  } cases[] = {
      {"DTR:RTS",
       "open:11 line:00 speed:00 line:01 line:11 line:01 line:11 line:01 line:00 close:00 "},
      {"RTS:DTR",
       "open:11 line:00 speed:00 line:10 line:11 line:10 line:11 line:10 line:00 close:00 "},
      {"!DTR", "open:11 line:00 speed:00 line:10 line:00 line:10 line:00 line:10 close:00 "},
      {"!dtr:!rts",
       "open:11 line:00 speed:00 line:10 line:11 line:10 line:00 line:10 line:00 line:10 line:11 "
       "close:00 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    std::filesystem::remove(log_);
    const std::u16string port = Port(c.suffix);
    Element(port);
    Element(port);  // PTT stays up between elements
    EndTransmission(port);
    DropKeyingPort();
    EXPECT_EQ(Trace(), c.trace);
  }
}

TEST_F(LineKeyingTest, EveryWayOutLeavesTheLinesIdle) {
  const std::u16string port = Port("DTR:RTS");
  ReadyToKey(port);
  SendKeyCode(port, kKeyDownCode);
  ReleaseKey();  // the ways out: Escape's rebuild, stop signals, the end
  EXPECT_EQ(Trace(), "open:11 line:00 speed:00 line:01 line:11 line:01 line:00 ");
  // A crash mid key-down: the handler puts both lines back. Not under
  // ThreadSanitizer: the stand-in beneath the handler's ioctl opens and locks
  // its log, which no signal handler may do, and its interceptors then lose
  // the dying child's last calls.
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the stand-in is not async-signal-safe under ThreadSanitizer";
#endif
  DropKeyingPort();
  std::filesystem::remove(log_);
  const pid_t child = fork();
  if (child == 0) {
    platform::InstallCrashKeyUp();
    const std::u16string inverted = Port("!DTR:RTS");
    ReadyToKey(inverted);
    SendKeyCode(inverted, kKeyDownCode);
    raise(SIGSEGV);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Dead by the signal, or by a sanitizer's report of it.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<Event> events = Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().dtr, 1) << Trace();  // the inverted key line idles raised
  EXPECT_EQ(events.back().rts, 0) << Trace();
}

TEST_F(LineKeyingTest, AnAdapterThatDropsOffIsOpenedAgainWithItsLinesDown) {
  const std::u16string port = Port("DTR");
  Element(port);
  setenv("BRIVANO_MODEM_REFUSE", "1", 1);  // gone: every call fails
  SendKeyCode(port, kKeyDownCode);
  SendKeyCode(port, kKeyUpCode);
  unsetenv("BRIVANO_MODEM_REFUSE");
  std::filesystem::remove(log_);
  Element(port);  // back: reopened at the element's start, lines down first
  EXPECT_EQ(Trace(), "open:11 line:00 speed:00 line:10 line:00 ");
  const std::optional<KeyingTrouble> trouble = KeyingTroubleOfRun();
  ASSERT_TRUE(trouble);
  EXPECT_TRUE(trouble->lost && trouble->back);
  EXPECT_EQ(trouble->elementsKeyed, 2);
  EXPECT_EQ(trouble->elementsMissed, 1);
}

TEST_F(LineKeyingTest, RefusalsKeyNothingAndSayWhy) {
  const std::string file = dir_.Path() + "/not-a-port";
  std::ofstream(file) << "x";
  const std::string links = dir_.Path() + "/by-id";
  std::filesystem::create_directory(links);
  std::filesystem::create_symlink(board_.slavePath(),
                                  links + "/usb-Arduino__www.arduino.cc__0043_7563-if00");
  const struct {
    std::u16string port;
    bool refuseCalls;
    bool boardLinks;
    std::string says;
  } cases[] = {
      {Port("DTR"), true, false, "kan inte styra linjerna DTR och RTS"},
      {U(file + ":DTR"), false, false, "är ingen serieport"},
      {Port("XYZ"), false, false, "går inte att läsa"},
      {Port("DTR:DTR"), false, false, "USB0:DTR:RTS"},
      {Port("DTR"), false, true, "kort med Brivanos skiss"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.port));
    std::filesystem::remove(log_);
    if (c.refuseCalls) setenv("BRIVANO_MODEM_REFUSE", "1", 1);
    platform::SetSerialBoardLinkDirectory(c.boardLinks ? U(links) : u"/nonexistent");
    BeginKeyingRun();
    EXPECT_EQ(PrepareKeyingPort(c.port), 0);
    Element(c.port);
    unsetenv("BRIVANO_MODEM_REFUSE");
    const std::optional<KeyingTrouble> trouble = KeyingTroubleOfRun();
    ASSERT_TRUE(trouble);
    EXPECT_EQ(trouble->elementsKeyed, 0);  // the run ends "Ej nycklad"
    EXPECT_NE(Utf8(DescribeKeyingTrouble(*trouble)).find(c.says), std::string::npos)
        << Utf8(DescribeKeyingTrouble(*trouble));
    for (const Event& e : Events()) EXPECT_NE(e.what, "line") << Trace();
    DropKeyingPort();
  }
  platform::SetSerialBoardLinkDirectory(u"/dev/serial/by-id");
  EXPECT_EQ(board_.TextAfter(0), "");
}

}  // namespace
}  // namespace output
