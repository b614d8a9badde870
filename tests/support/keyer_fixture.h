// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests of the keyer as a whole share: the window platform (Qt on
// its offscreen screen, or the recorded window of the build without Qt),
// a fresh working directory, recorded message boxes, a scripted keyboard, a
// settable clock and a pseudo-terminal standing in for the Arduino.

#include "output/keying_port.h"
#include "output/sidetone.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "support/pty_board.h"
#include "support/temp_dir.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The sound engine without a device, once per test program: the elements
// play their sidetone into it.
inline void EnsureOfflineSoundSystem() {
  static const bool once = [] {
    output::UseSoundSystemWithoutDevice();
    return output::EnsureSoundSystem();
  }();
  ASSERT_TRUE(once);
}

struct MessageBoxCall {
  std::u16string title;
  std::u16string text;
};

// A fresh working directory with the boxes, keyboard and clock under the
// test's control. The pseudo-terminals that stand in for the board start at
// once, unlike a board behind its bootloader.
class KeyerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWindowSystem();
    output::SetBoardStartMs(0);
    ASSERT_TRUE(dir_.IsValid());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    platform::SetMessageBoxHandler([this](const std::u16string& title, const std::u16string& text) {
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
    output::SetBoardStartMs(output::kBoardStartMs);
    platform::CloseWindow(69);
    platform::CloseWindow(7);
    std::filesystem::current_path(previous_);
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(file.good());
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    if (!file.good()) return {};
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // A settings file with the defaults, some values replaced (keys "ZB001"...,
  // values in UTF-8).
  static std::string SettingsBytes(const std::vector<std::pair<const char*, std::string>>& changes);

  std::vector<MessageBoxCall> boxes;
  // Escape's state at each examination, in order; down=true. Empty: up.
  std::deque<std::optional<bool>> escapeSamples;

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

}  // namespace test
