// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests of the window platform on Qt's offscreen screen share: a
// 1920 x 1200 screen at 120 dpi (Qt scales by 1.25), the main window opened afresh for each test,
// and ways to find the Qt widgets behind the program's windows and controls.

#include "platform/window.h"
#include "support/window_events.h"

#include "platform/qt/native_window.h"
#include "platform/qt/qt_state.hpp"
#include "platform/stop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

inline constexpr int kMain = 7;
inline constexpr int kInfo = 69;
inline constexpr double kDpi = 120;  // not 96, so Qt scales the layout
// The screen in the layout's units: 1920 x 1200 pixels at 1.25.
inline const QRect kScreen(0, 0, 1536, 960);

using test::Change;
using test::Click;

inline QWidget* TopLevel(int window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isWindow() && static_cast<unsigned long>(widget->winId()) == NativeWindowId(window))
      return widget;
  return nullptr;
}

template <typename Widget>
Widget* ControlWidget(int window, int number) {
  QWidget* top = TopLevel(window);
  auto* widget = qt::ControlWidget<Widget>(number);
  return top != nullptr && widget != nullptr && widget->window() == top ? widget : nullptr;
}

inline std::vector<WindowEvent> TakeAll() {
  std::vector<WindowEvent> taken;
  while (std::optional<WindowEvent> event = TakePendingEvent()) taken.push_back(*event);
  return taken;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A 1920 x 1200 screen at 120 dpi: Qt scales by 1.25, and the 1280 x 800
    // main window fits with its frame.
    const QString config = QDir::temp().filePath(
        QStringLiteral("brivano-offscreen-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral(R"({"screens": [{"name": "brivano",)"
                              R"( "x": 0, "y": 0, "width": 1920, "height": 1200,)"
                              R"( "logicalDpi": %1, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(kDpi)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    StartWindowSystem();
    LoadFonts();
    QFile::remove(config);
  }
  static void TearDownTestSuite() { StopWindowSystem(); }

  void SetUp() override { OpenWindow(kMain, u"Brivano", 1280, 800); }
  void TearDown() override {
    CloseWindow(kInfo);
    CloseWindow(kMain);
    TakeAll();
    SetMessageBoxHandler({});
  }
};

}  // namespace platform
