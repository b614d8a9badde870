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
  EXPECT_EQ(platform::DescribeControl(24).kind, ControlKind::PortNameEdit);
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

TEST_F(MainWindowTest, PicksActOnlyOnTheEventsTheyAreFor) {
  WriteFile("morlinde.cnf", SettingsBytes({{"ZB022", "CQ CQ"}}));
  app::PortList = {"ACM0"};
  app::BuildMainWindow();
  const auto event = [](int control, bool change) {
    return platform::WindowEvent{app::kMainWindow, platform::EventKind::Control, control, change};
  };
  // A port, a strip and a date chosen without their events reaching the loop.
  platform::SelectChooserEntry(25, 0);
  platform::SelectChooserEntry(59, 1);
  platform::SetPickerValue(41, QDateTime(QDate(2031, 2, 3), QTime(4, 5)));
  while (platform::TakePendingEvent()) {
  }

  // Only a change event picks a port or a minute.
  app::DispatchControlEvent(event(25, false));
  app::DispatchControlEvent(event(41, false));
  EXPECT_EQ(morse::keying.portName, "COM1");
  EXPECT_EQ(morse::keying.startStamp, "2030-01-01 00:00");
  app::DispatchControlEvent(event(25, true));
  app::DispatchControlEvent(event(41, true));
  EXPECT_EQ(morse::keying.portName, "ACM0");
  EXPECT_EQ(morse::keying.startStamp, "2031-02-03 04:05");

  // The strip chooser acts on any event while an entry is selected.
  app::DispatchControlEvent(event(59, false));
  EXPECT_EQ(platform::ControlText(31), "CQ CQ");

  // Without a selection neither chooser does anything.
  app::BuildMainWindow();
  app::DispatchControlEvent(event(25, true));
  app::DispatchControlEvent(event(59, true));
  EXPECT_EQ(morse::keying.portName, "COM1");
  EXPECT_EQ(platform::ControlText(31), "");
}

TEST_F(MainWindowTest, CaptionsAndButtonsStandWhereTheOperatorLooks) {
  // Written out apart from the build's own table, so that a slip there shows.
  struct Row {
    int number;
    int x, y, width, height;
    const char* text;
  };
  const Row rows[] = {
      {11, 400, 30, 600, 30, "BRIVANO by QUANDREL"},
      {19, 120, 440, 200, 20, "Antal körda utsändningar "},
      {40, 120, 470, 200, 20, "Start     åååå-mm-dd tt:mm"},
      {43, 120, 500, 200, 20, "Stopp   åååå-mm-dd tt:mm"},
      {58, 120, 655, 200, 20, "Välj vilken textremsa du vi sända"},
      {34, 120, 350, 200, 20, "Pause i mS mellan bärvåg och text"},
      {60, 120, 700, 100, 20, "Spara/Uppdatera"},
      {63, 250, 700, 100, 20, "Testa slingan"},
      {64, 380, 700, 100, 20, "Kör n antal TX"},
      {65, 510, 700, 100, 20, "Tid start/stopp"},
      {66, 640, 700, 100, 20, "Information"},
      {68, 1030, 700, 100, 20, "Avsluta"},
      {27, 320, 200, 50, 20, "800"},
      {31, 320, 260, 900, 20, ""},
      {41, 430, 470, 20, 20, nullptr},
      {59, 320, 655, 900, 20, nullptr},
  };
  app::BuildMainWindow();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    const platform::ControlSetup shown = platform::DescribeControl(row.number);
    EXPECT_EQ(shown.x, row.x);
    EXPECT_EQ(shown.y, row.y);
    EXPECT_EQ(shown.width, row.width);
    EXPECT_EQ(shown.height, row.height);
    if (row.text) {
      EXPECT_EQ(shown.text, QString::fromUtf8(row.text));
    }
  }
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
