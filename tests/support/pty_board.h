// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pseudo-terminal standing in for the keying board: the reader thread
// timestamps every byte the keyer writes (CLOCK_MONOTONIC, ns).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct StampedByte {
  char byte = 0;
  std::int64_t ns = 0;
};

inline std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

class PtyBoard {
 public:
  // A board that does not read lets the line fill up.
  explicit PtyBoard(bool reading = true) {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    slavePath_ = name;
    if (reading) reader_ = std::thread([this] { Read(); });
  }
  ~PtyBoard() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }
  PtyBoard(const PtyBoard&) = delete;
  PtyBoard& operator=(const PtyBoard&) = delete;

  bool ok() const { return !slavePath_.empty(); }
  const std::string& slavePath() const { return slavePath_; }

  // The board vanishes: the keyer's side of the line hangs up.
  void HangUp() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    CloseMaster();
  }

  std::vector<StampedByte> Bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::string Text() {
    std::string text;
    for (const StampedByte& b : Bytes()) text += b.byte;
    return text;
  }
  // Waits until count bytes have arrived or a generous guard has passed, so a
  // missing byte fails the test instead of hanging it.
  std::string TextAfter(std::size_t count) {
    for (int i = 0; i < 500 && Bytes().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A stray extra byte shows up too.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Text();
  }

 private:
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  void Read() {
    while (!stop_) {
      pollfd pfd{master_, POLLIN, 0};
      const int ready = poll(&pfd, 1, 5);
      if (ready > 0 && (pfd.revents & POLLIN) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (ready <= 0 || (pfd.revents & POLLIN) == 0) continue;
      char buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      const std::int64_t now = MonotonicNs();
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) bytes_.push_back({buffer[i], now});
    }
  }

  int master_ = -1;
  int slave_ = -1;  // kept open so the line stays up while the keyer has none
  std::string slavePath_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::vector<StampedByte> bytes_;
};
