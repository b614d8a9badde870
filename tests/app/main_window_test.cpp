// The main window as built from its table and the settings file, the pick
// commands, the rebuild and the clock.

#include "app/main_window.h"
#include "app/event_loop.h"
#include "app/startup.h"
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "support/keyer_fixture.h"

#include <QApplication>

#include <filesystem>

namespace {

using platform::ControlKind;

class MainWindowTest : public test::KeyerTest {
 protected:
  void SetUp() override {
    KeyerTest::SetUp();
    app::PortList.clear();
    morse::runCounterText.clear();
  }
  void TearDown() override {
    app::PortList.clear();
    morse::runCounterText.clear();
    KeyerTest::TearDown();
  }
  // Lets Qt deliver what a pick queued and hands the control events to the loop.
  static void DispatchPending() {
    while (std::optional<platform::WindowEvent> event = platform::TakePendingEvent()) {
      if (event->kind == platform::EventKind::Control) app::DispatchControlEvent(*event);
    }
  }
};

TEST_F(MainWindowTest, BuildMatchesTheControlTableAndTheDefaults) {
  app::BuildMainWindow();

  EXPECT_EQ(ReadFile("morlinde.cnf").size(), 233);
  for (const app::MainControl& row : app::kMainWindowControls) {
    SCOPED_TRACE(row.number);
    ASSERT_TRUE(platform::ControlExists(row.number));
    const platform::ControlSetup shown = platform::DescribeControl(row.number);
    EXPECT_EQ(shown.kind, row.kind);
    EXPECT_EQ(shown.x, row.x);
    EXPECT_EQ(shown.y, row.y);
    EXPECT_EQ(shown.width, row.width);
    EXPECT_EQ(shown.height, row.height);
    EXPECT_EQ(shown.fontPoints, row.fontPoints);
    if (row.grey) {
      EXPECT_EQ(shown.color, app::kGrey);
    }
    if (row.source == app::Source::Text) {
      EXPECT_EQ(shown.text, QString::fromUtf8(row.text));
    }
  }

  const std::pair<int, const char*> fields[] = {
      {27, "800"},
      {29, "50"},
      {31, ""},
      {33, "1500"},
      {35, "1000"},
      {37, "2000"},
      {39, "3"},
      {24, "COM1"},
      {42, "2030-01-01 00:00"},
      {45, "2035-12-31 23:59"},
      {49, "TEST DE NOCALL"},
      {51, ""},
      {53, ""},
      {55, ""},
      {57, ""},
  };
  for (const auto& [field, text] : fields) EXPECT_EQ(platform::ControlText(field), text) << field;

  EXPECT_EQ(platform::ChooserEntries(25), QStringList{QString()});
  EXPECT_EQ(platform::ChooserSelection(25), -1);
  EXPECT_EQ(platform::ChooserEntries(59), (QStringList{"TEST DE NOCALL", "", "", "", ""}));
  EXPECT_EQ(morse::keying.portName, "COM1");
  EXPECT_EQ(morse::keying.startStamp, "2030-01-01 00:00");
  EXPECT_EQ(morse::keying.stopStamp, "2035-12-31 23:59");
  EXPECT_EQ(app::WindowTitle(), "Brivano version 015" + QString(90, u' '));
}

TEST_F(MainWindowTest, FieldsShowTheFileAsItStands) {
  WriteFile("morlinde.cnf", SettingsBytes({{"ZB001", " 700 "},
                                           {"ZB003", "CQ DE SM5ÅÄÖ"},
                                           {"ZB008", "/dev/ttyACM0"},
                                           {"ZB023", "strip three"}}));
  app::BuildMainWindow();
  EXPECT_EQ(platform::ControlText(27), " 700 ");
  EXPECT_EQ(platform::ControlText(31), "CQ DE SM5ÅÄÖ");
  EXPECT_EQ(platform::ControlText(24), "/dev/ttyACM0");  // loaded text keeps its case
  EXPECT_EQ(platform::ControlText(53), "strip three");
  EXPECT_EQ(morse::keying.portName, "/dev/ttyACM0");
  EXPECT_EQ(platform::ChooserEntries(59)[2], "strip three");
}

TEST_F(MainWindowTest, PortChooserListsDiscoveredPortsAndPicksThem) {
  app::PortList = {"ACM0", "USB1"};
  app::BuildMainWindow();
  EXPECT_EQ(platform::ChooserEntries(25), (QStringList{"ACM0", "USB1", ""}));

  platform::SelectChooserEntry(25, 1);
  DispatchPending();
  EXPECT_EQ(morse::keying.portName, "USB1");
  EXPECT_EQ(platform::ControlText(24), "USB1");

  // Typing into the field alone does not change the runs' port.
  platform::SetControlText(24, "ACM7");
  DispatchPending();
  EXPECT_EQ(morse::keying.portName, "USB1");

  platform::SelectChooserEntry(25, 2);
  DispatchPending();
  EXPECT_EQ(morse::keying.portName, "");
  EXPECT_EQ(platform::ControlText(24), "");
  EXPECT_EQ(platform::DescribeControl(24).kind, ControlKind::UpperCaseEdit);
}

TEST_F(MainWindowTest, StripAndMinutePicksFillTheirFields) {
  WriteFile("morlinde.cnf", SettingsBytes({{"ZB022", "CQ CQ"}}));
  app::BuildMainWindow();

  platform::SelectChooserEntry(59, 1);
  DispatchPending();
  EXPECT_EQ(platform::ControlText(31), "CQ CQ");
  EXPECT_EQ(platform::DescribeControl(31).kind, ControlKind::ReadOnlyEdit);
  platform::SelectChooserEntry(59, 2);
  DispatchPending();
  EXPECT_EQ(platform::ControlText(31), "");

  platform::SetPickerValue(41, QDateTime(QDate(2031, 2, 3), QTime(4, 5)));
  DispatchPending();
  EXPECT_EQ(morse::keying.startStamp, "2031-02-03 04:05");
  EXPECT_EQ(platform::ControlText(42), "2031-02-03 04:05");

  platform::SetPickerValue(44, QDateTime(QDate(2032, 12, 31), QTime(23, 59)));
  DispatchPending();
  EXPECT_EQ(morse::keying.stopStamp, "2032-12-31 23:59");
  EXPECT_EQ(platform::ControlText(45), "2032-12-31 23:59");
}

TEST_F(MainWindowTest, PickersStartAtTheMinuteOfTheBuild) {
  platform::SetLocalClock([] { return platform::LocalTime{2027, 6, 7, 8, 9, 10}; });
  app::BuildMainWindow();
  EXPECT_EQ(platform::PickerValue(41), QDateTime(QDate(2027, 6, 7), QTime(8, 9)));
  EXPECT_EQ(platform::PickerValue(44), QDateTime(QDate(2027, 6, 7), QTime(8, 9)));
  // Building queues no pick of its own.
  DispatchPending();
  EXPECT_EQ(morse::keying.startStamp, "2030-01-01 00:00");
}

TEST_F(MainWindowTest, RebuildDiscardsEditsAndKeepsTheRunCounter) {
  app::BuildMainWindow();
  platform::SetControlText(27, "999");
  platform::SelectChooserEntry(25, 0);
  DispatchPending();
  morse::runCounterText = " 3";

  app::BuildMainWindow();
  EXPECT_EQ(platform::ControlText(27), "800");
  EXPECT_EQ(platform::ControlText(20), " 3");
  EXPECT_EQ(morse::keying.portName, "COM1");
  EXPECT_FALSE(platform::ControlExists(13));
}

TEST_F(MainWindowTest, RebuildUnwindsAndExitRequestsTheEnd) {
  app::BuildMainWindow();
  EXPECT_THROW(app::RebuildMainWindow(), app::RebuildRequested);
  app::endRequested = false;
  app::DispatchControlEvent({app::kMainWindow, platform::EventKind::Control, 68, false});
  EXPECT_TRUE(app::endRequested);
  app::endRequested = false;
  // Events of other controls and of other windows are not acted on.
  app::DispatchControlEvent({app::kMainWindow, platform::EventKind::Control, 27, false});
  app::DispatchControlEvent({69, platform::EventKind::Control, 68, false});
  EXPECT_FALSE(app::endRequested);
}

TEST_F(MainWindowTest, AThousandRebuildsLeaveNothingBehind) {
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto rebuild = [] {
    try {
      app::BuildMainWindow();
      app::RebuildMainWindow();
    } catch (const app::RebuildRequested&) {
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  rebuild();
  const qsizetype widgets = QApplication::allWidgets().size();
  const auto files = openFiles();
  for (int i = 0; i < 1000; ++i) rebuild();
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);
  EXPECT_EQ(openFiles(), files);
}

TEST_F(MainWindowTest, ClockShowsDateAndTimeOncePerSecond) {
  app::BuildMainWindow();
  platform::LocalTime now{2026, 12, 31, 23, 59, 59};
  platform::SetLocalClock([&now] { return now; });
  app::RefreshClock();
  EXPECT_EQ(platform::ControlText(17), "2026-12-31 23:59:59");
  const platform::ControlSetup label = platform::DescribeControl(17);
  EXPECT_EQ(label.fontPoints, 16);
  EXPECT_EQ(label.x, 950);
  EXPECT_EQ(label.width, 300);

  // The same second on another date is not shown again: only the time counts.
  now = {2027, 1, 1, 23, 59, 59};
  app::RefreshClock();
  EXPECT_EQ(platform::ControlText(17), "2026-12-31 23:59:59");

  now = {2027, 1, 1, 0, 0, 0};
  app::RefreshClock();
  EXPECT_EQ(platform::ControlText(17), "2027-01-01 00:00:00");

  // The time last shown survives a rebuild: the new window gets its label
  // with the next second.
  app::BuildMainWindow();
  app::RefreshClock();
  EXPECT_FALSE(platform::ControlExists(17));
  now.second = 1;
  app::RefreshClock();
  EXPECT_EQ(platform::ControlText(17), "2027-01-01 00:00:01");
}

TEST_F(MainWindowTest, EscapeCountsOnlyItsRelease) {
  // down, down, up, up, unreadable, down, unreadable, up
  escapeSamples = {true, true, false, false, std::nullopt, true, std::nullopt, false};
  const bool expected[] = {false, false, true, false, false, false, false, false};
  for (bool released : expected) EXPECT_EQ(app::EscapeReleased(), released);
}

}  // namespace
