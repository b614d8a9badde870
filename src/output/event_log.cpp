// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/event_log.h"

#include "brivano_version.h"
#include "output/event_log_file.h"
#include "output/event_log_repeats.h"
#include "platform/realtime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace output {
namespace {

using Clock = std::chrono::system_clock;

// How long the end of the program waits for the log at most: a disk or a
// stdout that takes nothing must not keep the keyer from ending.
constexpr auto kDrainLimit = std::chrono::seconds(2);
// Lines waiting beyond this are dropped (and counted): a writer stuck on a
// hung disk must not grow the keyer's memory without end.
constexpr std::size_t kMaxQueued = 10000;

using Entry = LogEntry;

// The queue between the callers and the log's thread. The thread holds it
// too, so a thread still stuck on its file when the program gives up on it
// never touches freed memory.
struct Writer {
  explicit Writer(std::string path) : file(std::move(path)) {}

  std::mutex mutex;
  std::condition_variable wake;     // lines queued, or the end
  std::condition_variable written;  // a batch went out
  std::deque<Entry> queue;
  std::uint64_t queued = 0;    // lines taken by LogEvent, dropped ones included
  std::uint64_t handled = 0;   // of those, written or dropped
  std::uint64_t overflow = 0;  // dropped at the queue, not yet counted by the thread
  bool ending = false;
  bool ended = false;

  // The thread's own.
  EventLogFile file;
  std::uint64_t lost = 0;  // lines dropped and not yet reported in the file
  RepeatCounter repeats;   // a line that repeats the one before is counted

  void Run();
  void Put(Entry entry);
  void WriteOut(const Entry& entry);
};

void Writer::Put(Entry entry) {
  for (const Entry& line : repeats.Take(std::move(entry))) WriteOut(line);
}

void Writer::WriteOut(const Entry& entry) {
  const std::string line = FormatLogLine(entry.when, entry.text);
  if (lost > 0) {
    // Said once, in the first line that gets through again, stamped with it.
    const std::string report = FormatLogLine(
        entry.when,
        "Logg: " + std::to_string(lost) +
            " rader kunde inte skrivas (disken full, mappen skrivskyddad eller kön full)");
    if (file.Put(report)) lost = 0;
  }
  if (lost > 0 || !file.Put(line)) ++lost;
  if (entry.echo) {
    // A stream adds its own line ends where it has them (Windows' text mode).
    const std::size_t end = line.find_last_not_of("\r\n") + 1;
    std::fwrite(line.data(), 1, end, entry.echo);
    std::fputc('\n', entry.echo);
    std::fflush(entry.echo);
  }
}

void Writer::Run() {
  // Below the keying thread, which never waits for the disk; real-time where
  // it inherited it, so it is never pushed off while it holds the queue.
  platform::KeepLogBelowKeying();
  std::unique_lock lock(mutex);
  for (;;) {
    // A count of repeats not yet written goes out at its minute even when
    // nothing else comes.
    const auto ready = [this] { return !queue.empty() || ending; };
    const std::optional<Clock::time_point> due = repeats.Due();
    if (due) {
      wake.wait_until(lock, *due, ready);
    } else {
      wake.wait(lock, ready);
    }
    std::deque<Entry> batch;
    batch.swap(queue);
    const std::uint64_t dropped = overflow;
    overflow = 0;
    const bool last = ending;
    lock.unlock();
    lost += dropped;
    for (Entry& entry : batch) Put(std::move(entry));
    if (last || (due && Clock::now() >= *due))
      if (const std::optional<Entry> count = repeats.Flush()) WriteOut(*count);
    // Nothing stays open between batches: another program may rotate the
    // file, and a folder that was read-only may take it again.
    file.Close();
    lock.lock();
    handled += batch.size() + dropped;
    written.notify_all();
    if (last && queue.empty()) {
      ended = true;
      written.notify_all();
      return;
    }
  }
}

std::mutex openMutex;  // guards the writer below
std::shared_ptr<Writer> writer;
std::atomic<std::FILE*> echo{nullptr};
std::string logPath;
std::string programLine;

void WaitWritten(Writer& w, std::unique_lock<std::mutex>& lock, bool toEnd) {
  const std::uint64_t target = w.queued;
  w.written.wait_for(lock, kDrainLimit, [&w, target, toEnd] {
    return toEnd ? w.ended : w.handled >= target || w.ended;
  });
}

}  // namespace

void OpenEventLog(std::string_view program) {
  CloseEventLog();
  {
    const std::lock_guard lock(openMutex);
    // Taken whole now: the log stays beside the settings file even should the
    // working folder change.
    std::error_code error;
    const std::filesystem::path path = logPath.empty() ? std::string(kEventLogName) : logPath;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    writer = std::make_shared<Writer>((error ? path : absolute).string());
    // The thread keeps its writer alive; it is never joined, only waited for,
    // so it may be left behind on a disk that hangs.
    std::thread([w = writer] { w->Run(); }).detach();
    programLine = std::string(program) + " " + BRIVANO_VERSION;
  }
  LogEvent("Program startat: " + programLine);
}

void CloseEventLog() {
  std::shared_ptr<Writer> w;
  {
    const std::lock_guard lock(openMutex);
    if (!writer) return;
  }
  LogEvent("Program avslutat: " + programLine);
  {
    const std::lock_guard lock(openMutex);
    w = std::exchange(writer, nullptr);
  }
  std::unique_lock lock(w->mutex);
  w->ending = true;
  w->wake.notify_one();
  WaitWritten(*w, lock, true);
}

void LogEvent(std::string_view text) {
  try {
    Entry entry{Clock::now(), std::string(text), echo.load()};
    std::shared_ptr<Writer> w;
    {
      const std::lock_guard lock(openMutex);
      w = writer;
    }
    if (!w) return;
    {
      const std::lock_guard lock(w->mutex);
      ++w->queued;
      if (w->queue.size() >= kMaxQueued) {
        ++w->overflow;
        return;
      }
      w->queue.push_back(std::move(entry));
    }
    w->wake.notify_one();
  } catch (...) {
    // Out of memory, say: the line is dropped, the keying goes on.
  }
}

void EchoEventLog(std::FILE* stream) {
  echo = stream;
}

void FlushEventLog() {
  std::shared_ptr<Writer> w;
  {
    const std::lock_guard lock(openMutex);
    w = writer;
  }
  if (!w) return;
  std::unique_lock lock(w->mutex);
  WaitWritten(*w, lock, false);
}

void SetEventLogPath(std::string path) {
  const std::lock_guard lock(openMutex);
  logPath = std::move(path);
}

}  // namespace output
