// SPDX-License-Identifier: GPL-3.0-or-later
// Keying on COM1's DTR and RTS through the real Win32 calls: Wine's serial
// driver turns EscapeCommFunction and the DCB into the modem-line ioctls,
// which the stand-in preloaded beneath Wine (scripts/wine-tests.sh,
// tests/support/modem_lines.c) keeps for COM1's pseudo-terminal and logs.

#include "output/keying_port.h"
#include "platform/serial.h"

#include "crash_helper.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Event {
  std::string what;
  int dtr = 0, rts = 0;
};

class Com1LinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bytes = std::getenv("BRIVANO_COM1_BYTES");
    const char* lines = std::getenv("BRIVANO_COM1_LINES_LOG");
    if (!bytes || !lines) GTEST_SKIP() << "COM1's modem lines are the test script's stand-in only";
    bytes_ = bytes;
    lines_ = lines;
    bytesBefore_ = Contents(bytes_);
    fs::remove(lines_);
    output::BeginKeyingRun();
  }
  void TearDown() override { output::DropKeyingPort(); }

  std::vector<Event> Events() {
    std::vector<Event> events;
    std::istringstream in(Contents(lines_));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      long long ns = 0;
      int pid = 0;
      Event e;
      fields >> ns >> pid >> e.what >> e.dtr >> e.rts;
      events.push_back(e);
    }
    return events;
  }
  // The lines (DTR then RTS) after each change, from the first drop of both
  // that follows the open.
  std::string Changes() {
    std::string trace;
    bool dropped = false;
    for (const Event& e : Events()) {
      if (e.what != "line") continue;
      if (!dropped) {
        dropped = e.dtr == 0 && e.rts == 0;
        continue;
      }
      trace += std::to_string(e.dtr) + std::to_string(e.rts) + " ";
    }
    return trace;
  }

  void Element(std::u16string_view port) {
    output::ReadyToKey(port);
    output::SendKeyCode(port, output::kKeyDownCode);
    output::SendKeyCode(port, output::kKeyUpCode);
  }

  fs::path bytes_, lines_;
  std::string bytesBefore_;
};

TEST_F(Com1LinesTest, ElementsKeyDtrAndNothingIsWritten) {
  for (int i = 0; i < 3; ++i) Element(u"COM1:DTR");
  EXPECT_FALSE(output::KeyingTroubleOfRun());
  output::DropKeyingPort();
  EXPECT_EQ(Changes(), "10 00 10 00 10 00 ");
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().back().dtr + Events().back().rts, 0);
  Sleep(100);
  EXPECT_EQ(Contents(bytes_), bytesBefore_);
}

TEST_F(Com1LinesTest, PttOnRtsSpansTheKeyingAndInvertedLinesIdleRaised) {
  Element(u"com1:dtr:rts");
  Element(u"com1:dtr:rts");
  output::EndTransmission(u"com1:dtr:rts");
  output::DropKeyingPort();
  EXPECT_EQ(Changes(), "01 11 01 11 01 00 ");
  fs::remove(lines_);
  Element(u"COM1:!RTS");
  output::ReleaseKey();
  EXPECT_EQ(Changes(), "01 00 01 ");
}

TEST_F(Com1LinesTest, AWayOutMidKeyDownDropsTheLines) {
  output::ReadyToKey(u"COM1:DTR:RTS");
  output::SendKeyCode(u"COM1:DTR:RTS", output::kKeyDownCode);
  output::ReleaseKey();
  EXPECT_EQ(Changes(), "01 11 01 00 ");
}

TEST_F(Com1LinesTest, ACrashMidKeyDownDropsBothLines) {
  for (const char* mode : {"lines-access-violation", "lines-uncaught-exception"}) {
    SCOPED_TRACE(mode);
    fs::remove(lines_);
    EXPECT_NE(test::RunCrashHelper(mode), 2u);
    // PTT up, the key down, then the crash's filter drops DTR and RTS (a
    // close by the dying process would show as no line change).
    EXPECT_EQ(Changes(), "01 11 01 00 ");
  }
  EXPECT_EQ(Contents(bytes_), bytesBefore_);
}

}  // namespace
