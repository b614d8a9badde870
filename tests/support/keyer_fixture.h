#pragma once
// What the tests of the keyer as a whole share: Qt on its offscreen platform,
// a fresh working directory, recorded message boxes, a scripted keyboard, a
// settable clock and a pseudo-terminal standing in for the Arduino.

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "support/pty_board.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <optional>
#include <string>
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
