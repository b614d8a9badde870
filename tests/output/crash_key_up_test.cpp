// SPDX-License-Identifier: GPL-3.0-or-later
// A keyer that crashes while the key is down still opens the key: each fatal
// signal and std::terminate, in a child process keying a pseudo-terminal.

#include "output/keying_port.h"
#include "platform/serial.h"
#include "support/pty_board.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <exception>

namespace output {
namespace {

// Keys down on BOARD in a child that then dies by DIE; the child's status.
template <typename Die>
int KeyDownAndDie(const std::string& board, bool armed, Die die) {
  const pid_t child = fork();
  if (child == 0) {
    SetBoardStartMs(0);
    platform::InstallCrashKeyUp();
    if (armed) {
      SendKeyCode(test::U(board), kKeyDownCode);
    } else {
      SendKeyCode(test::U(board), kKeyDownCode);
      SendKeyCode(test::U(board), kKeyUpCode);
    }
    die();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(CrashKeyUp, EveryFatalEndDuringAKeyDownSendsTheKeyUpCode) {
  const struct {
    const char* what;
    void (*die)();
  } cases[] = {
      {"SIGSEGV", [] { raise(SIGSEGV); }},
      {"SIGBUS", [] { raise(SIGBUS); }},
      {"SIGILL", [] { raise(SIGILL); }},
      {"SIGFPE", [] { raise(SIGFPE); }},
      {"SIGABRT", [] { std::abort(); }},
      {"std::terminate", [] { std::terminate(); }},
      {"a real fault",
       [] {
         // Not null: the sanitizers' own null check would end it first.
         volatile std::uintptr_t nowhere = 16;
         *reinterpret_cast<volatile int*>(nowhere) = 1;
       }},
  };
  for (const auto& c : cases) {
    PtyBoard board;
    ASSERT_TRUE(board.ok());
    const int status = KeyDownAndDie(board.slavePath(), true, c.die);
    // Dead by the signal, or by a sanitizer's report of it.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    EXPECT_EQ(board.TextAfter(2), "10") << c.what;
  }
}

// A line let go while armed must not leave its number armed: the next file to
// take that number would get the key-up byte.
TEST(CrashKeyUp, ALineClosedWhileArmedIsDisarmed) {
  PtyBoard board;
  ASSERT_TRUE(board.ok());
  char path[] = "/tmp/brivano-reused-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  const pid_t child = fork();
  if (child == 0) {
    platform::InstallCrashKeyUp();
    platform::SerialLine line = platform::OpenSerialLine(test::U(board.slavePath()));
    if (!line.IsOpen()) _exit(3);
    platform::ArmCrashKeyUp(line, '0');
    const int number = static_cast<int>(line.Handle());
    line = platform::SerialLine();
    if (dup2(file, number) != number) _exit(4);  // another file takes the number
    raise(SIGSEGV);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Not ended in the set-up (3, 4), and dead by the signal or by a
  // sanitizer's report of it.
  ASSERT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4))
      << "exit code " << WEXITSTATUS(status);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct stat st {};
  ASSERT_EQ(fstat(file, &st), 0);
  EXPECT_EQ(st.st_size, 0);
  close(file);
  unlink(path);
}

TEST(CrashKeyUp, AKeyAlreadyUpGetsNoExtraCode) {
  PtyBoard board;
  ASSERT_TRUE(board.ok());
  KeyDownAndDie(board.slavePath(), false, [] { std::abort(); });
  EXPECT_EQ(board.TextAfter(2), "10");
}

}  // namespace
}  // namespace output
