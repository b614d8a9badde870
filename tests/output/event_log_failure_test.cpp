// SPDX-License-Identifier: GPL-3.0-or-later
// The log when its file cannot be written: a read-only folder, a disk that
// fills up (a small tmpfs of its own, and /dev/full), a file that hangs (a
// FIFO nobody reads). The callers never wait, the lines that could not be
// written are dropped and counted once the file takes lines again, nothing
// is left half-written and the settings file beside the log stays as it was.

#include "output/event_log.h"
#include "support/event_log_lines.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace output {
namespace {

namespace fs = std::filesystem;
using test::LogTexts;

const std::string kSettings = "ZB001    800\r\nZB002    50\r\n";

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The count a "Logg: N rader kunde inte skrivas" line gives, 0 when none.
long DroppedCount(const std::string& text) {
  const std::string head = "Logg: ", tail = " rader kunde inte skrivas ";
  if (text.rfind(head, 0) != 0) return 0;
  const size_t digits = text.find_first_not_of("0123456789", head.size());
  if (digits == head.size() || digits == std::string::npos) return 0;
  if (text.compare(digits, tail.size(), tail) != 0) return 0;
  return std::stol(text.substr(head.size(), digits - head.size()));
}

// Runs BODY in a child process; its exit code, or -1 when it did not exit.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

constexpr int kSkip = 77;

// Root writes into any folder: the child that finds the folder read-only
// runs as nobody, who owns the folder but may not write it.
bool BecomeNobodyIfRoot() {
  return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
}

class EventLogFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.IsValid());
    WriteBytes(Path("morlinde.cnf"), kSettings);
  }
  void TearDown() override {
    CloseEventLog();
    SetEventLogPath("");
    chmod(dir.Path().c_str(), 0700);
  }
  std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }

  test::TempDir dir;
};

TEST_F(EventLogFailureTest, AReadOnlyFolderDropsTheLinesAndTheCountComesWhenItTakesThemAgain) {
  // A full log whose folder takes no new names cannot rotate: it takes no
  // more lines instead of growing. Then the folder takes files again.
  const std::string log = Path("brivano.log");
  const std::string full(kEventLogLimitBytes - 50, 'x');
  WriteBytes(log, full);
  ASSERT_EQ(chown(dir.Path().c_str(), 65534, 65534) == 0 || geteuid() != 0, true);
  ASSERT_EQ(chown(log.c_str(), 65534, 65534) == 0 || geteuid() != 0, true);
  const int result = InChild([&] {
    if (!BecomeNobodyIfRoot()) return 3;
    if (chmod(dir.Path().c_str(), 0555) != 0) return 4;
    SetEventLogPath(log);
    OpenEventLog("brivano");
    for (int i = 0; i < 10; ++i) LogEvent("Rad " + std::to_string(i));
    FlushEventLog();
    if (ReadBytes(log) != full) return 5;  // neither grown nor moved
    // No file of its own any more, and no new one may be made.
    if (chmod(dir.Path().c_str(), 0755) != 0 || !fs::remove(log)) return 6;
    if (chmod(dir.Path().c_str(), 0555) != 0) return 7;
    for (int i = 10; i < 20; ++i) LogEvent("Rad " + std::to_string(i));
    FlushEventLog();
    if (fs::exists(log)) return 8;
    if (chmod(dir.Path().c_str(), 0755) != 0) return 9;
    LogEvent("Rad 20");
    CloseEventLog();
    return 0;
  });
  ASSERT_EQ(result, 0);
  const std::vector<std::string> texts = LogTexts(log);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(DroppedCount(texts[0]), 21);  // the start line and rows 0 to 19
  EXPECT_EQ(texts[1], "Rad 20");
  EXPECT_TRUE(texts[2].starts_with("Program avslutat: brivano "));
  EXPECT_EQ(ReadBytes(Path("morlinde.cnf")), kSettings);
  EXPECT_FALSE(fs::exists(log + ".1"));
}

// A tmpfs of a few kilobytes in a mount namespace of the child's own (as
// root, or as a user in a user namespace); skipped where neither is allowed.
TEST_F(EventLogFailureTest, AFullDiskLeavesNoHalfLineAndTheCountFollowsOnceThereIsRoom) {
  const std::string mnt = Path("mnt"), out = Path("out");
  fs::create_directory(mnt);
  fs::create_directory(out);
  const int result = InChild([&] {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return kSkip;
    if (uid != 0) {
      WriteBytes("/proc/self/setgroups", "deny");
      WriteBytes("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      WriteBytes("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kSkip;
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) return kSkip;
    const std::string settings = mnt + "/morlinde.cnf", log = mnt + "/brivano.log";
    WriteBytes(settings, kSettings);
    // The rest of the disk taken but for a little.
    {
      std::ofstream filler(mnt + "/filler", std::ios::binary);
      const std::string block(1024, 'f');
      while (filler.write(block.data(), block.size()) && filler.flush()) {
      }
    }
    // tmpfs counts whole pages: one of them free.
    fs::resize_file(mnt + "/filler", (fs::file_size(mnt + "/filler") / 4096 - 1) * 4096);
    SetEventLogPath(log);
    OpenEventLog("brivano");
    const std::string text(90, 'r');
    for (int i = 0; i < 200; ++i) LogEvent("Rad " + std::to_string(i) + " " + text);
    FlushEventLog();
    fs::copy_file(log, out + "/full.log");
    fs::remove(mnt + "/filler");
    LogEvent("Plats igen");
    CloseEventLog();
    fs::copy_file(log, out + "/brivano.log");
    fs::copy_file(settings, out + "/morlinde.cnf");
    return 0;
  });
  if (result == kSkip) GTEST_SKIP() << "no tmpfs of its own here (mount namespaces not allowed)";
  ASSERT_EQ(result, 0);

  // Full: every line in the file is whole, and what it holds is the start
  // of what was logged.
  const std::string fullBytes = ReadBytes(out + "/full.log");
  ASSERT_FALSE(fullBytes.empty());
  EXPECT_EQ(fullBytes.back(), '\n');
  const std::vector<std::string> full = LogTexts(out + "/full.log");
  ASSERT_GE(full.size(), 2u);
  ASSERT_LT(full.size(), 201u);
  EXPECT_TRUE(full[0].starts_with("Program startat: brivano "));
  for (std::size_t i = 1; i < full.size(); ++i)
    ASSERT_TRUE(full[i].starts_with("Rad " + std::to_string(i - 1) + " ")) << full[i];

  // With room again: the count of the lines lost, then the lines that follow.
  const std::vector<std::string> texts = LogTexts(out + "/brivano.log");
  ASSERT_EQ(texts.size(), full.size() + 3);
  EXPECT_EQ(DroppedCount(texts[full.size()]), static_cast<long>(201 - full.size()));
  EXPECT_EQ(texts[full.size() + 1], "Plats igen");
  EXPECT_EQ(ReadBytes(out + "/morlinde.cnf"), kSettings);
}

TEST_F(EventLogFailureTest, ADeviceThatTakesNothingDropsEveryLineAndTouchesNothingElse) {
  SetEventLogPath("/dev/full");
  OpenEventLog("brivano");
  for (int i = 0; i < 1000; ++i) LogEvent("Rad " + std::to_string(i));
  FlushEventLog();
  CloseEventLog();
  EXPECT_EQ(ReadBytes(Path("morlinde.cnf")), kSettings);
  EXPECT_FALSE(fs::exists("/dev/full.1"));
}

// A FIFO that nobody reads holds the log's thread in its open, as a hung
// disk would: the callers go on, the queue keeps its bound, and the lines come
// once a reader appears.
TEST_F(EventLogFailureTest, AFileThatHangsHoldsUpNoCallerAndKeepsItsQueueBounded) {
  const std::string fifo = Path("hanging");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  SetEventLogPath(fifo);
  OpenEventLog("brivano");
  const int logged = 30000;
  for (int i = 0; i < logged; ++i) LogEvent("Rad " + std::to_string(i));

  // The log lets its file go after each batch of lines and opens it again:
  // the reader keeps its end open throughout, so no batch is ever written
  // to a FIFO that a reader has just left. Between batches a read finds no
  // writer and returns 0 at once.
  std::string bytes;
  std::atomic<bool> ended{false}, readerDone{false};
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, n);
      } else if (ended) {
        break;  // the log has ended: everything it wrote has been read
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    close(fd);
    readerDone = true;
  });
  FlushEventLog();
  CloseEventLog();
  ended = true;
  // Lets the reader go should it still wait in its open. A blocking open
  // here would wait forever for a reader that has just seen the end and left.
  while (!readerDone) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reader.join();

  const std::string path = Path("read.log");
  WriteBytes(path, bytes);
  const std::vector<std::string> texts = LogTexts(path);
  long dropped = 0;
  int rows = 0, next = 0;
  for (const std::string& text : texts) {
    if (const long n = DroppedCount(text)) {
      dropped += n;
    } else if (text.starts_with("Rad ")) {
      const int number = std::stoi(text.substr(4));
      ASSERT_GE(number, next);  // in order, with a gap where lines were dropped
      next = number + 1;
      ++rows;
    }
  }
  // At most the queue's 10000 lines and the batch the thread holds (taken
  // from the queue, so no more than 10000 either) were kept.
  EXPECT_GT(dropped, 0);
  EXPECT_LE(rows, 20000);
  EXPECT_EQ(rows + dropped, logged);
  EXPECT_TRUE(texts.back().starts_with("Program avslutat: brivano "));
}

TEST_F(EventLogFailureTest, TheEndDoesNotWaitForeverForAFileThatHangs) {
  const std::string fifo = Path("never-read");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // In a child, which leaves the stuck thread behind when it exits.
  const int result = InChild([&] {
    SetEventLogPath(fifo);
    OpenEventLog("brivano");
    LogEvent("Rad");
    CloseEventLog();
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(Path("morlinde.cnf")), kSettings);
}

}  // namespace
}  // namespace output
