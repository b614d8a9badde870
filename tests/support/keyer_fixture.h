#pragma once
// What the tests of the keyer as a whole share: Qt on its offscreen platform,
// a fresh working directory, recorded message boxes, a scripted keyboard, a
// settable clock and a pseudo-terminal standing in for the Arduino.

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

inline void EnsureWindowSystem() {
  static const bool started = [] {
    platform::StartWindowSystem();
    platform::LoadFonts();
    return true;
  }();
  (void)started;
}

struct MessageBoxCall {
  QString title;
  QString text;
};

// The bytes that reach the far end of a pseudo-terminal, gathered by a reader
// thread.
class PtyPeer {
 public:
  PtyPeer() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    path_ = QString::fromLocal8Bit(name);
    cfmakeraw_slave();
    reader_ = std::thread([this] { Read(); });
  }
  ~PtyPeer() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const QString& path() const { return path_; }

  // Waits briefly for bytes in flight, then returns all received so far.
  std::string Bytes() {
    usleep(50 * 1000);
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  void cfmakeraw_slave() {
    termios t{};
    if (tcgetattr(slave_, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(slave_, TCSANOW, &t);
    }
  }
  void Read() {
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      bytes_.append(buffer, static_cast<size_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  QString path_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string bytes_;
};

// A fresh working directory with the boxes, keyboard and clock under the
// test's control.
class KeyerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWindowSystem();
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    platform::SetMessageBoxHandler([this](const QString& title, const QString& text) {
      boxes.push_back({title, text});
    });
    platform::SetKeyboardSampler([this]() -> std::optional<bool> {
      if (escapeSamples.empty()) return false;
      const std::optional<bool> sample = escapeSamples.front();
      escapeSamples.pop_front();
      return sample;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler({});
    platform::SetKeyboardSampler({});
    platform::SetLocalClock({});
    platform::CloseWindow(69);
    platform::CloseWindow(7);
    QDir::setCurrent(previous_);
  }

  static void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  static QByteArray ReadFile(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }
  // A settings file with the defaults, some values replaced (keys "ZB001"...).
  static QByteArray SettingsBytes(const std::vector<std::pair<const char*, QString>>& changes);

  std::vector<MessageBoxCall> boxes;
  // Escape's state at each examination, in order; down=true. Empty: up.
  std::deque<std::optional<bool>> escapeSamples;

 private:
  QTemporaryDir dir_;
  QString previous_;
};

}  // namespace test
