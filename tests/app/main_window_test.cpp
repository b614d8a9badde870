// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as built from its table and the settings file, the pick
// commands, the rebuild and the clock.

#include "app/main_window.h"
#include "app/event_loop.h"
#include "app/startup.h"
#include "app/window_runs.h"
#include "morse/keying.h"
#include "platform/keyboard.h"
#include "platform/unwind.h"
#include "support/keyer_fixture.h"

#include <QApplication>

#include <filesystem>

namespace {

using platform::ControlKind;

// PortList and runCounterText are globals the build reads; clearing them both before and after
// each test keeps one test's ports and counter out of the next.
class MainWindowTest : public test::KeyerTest {
 protected:
  void SetUp() override {
    KeyerTest::SetUp();
    app::PortList.clear();
    app::runCounterText.clear();
  }
  void TearDown() override {
    app::PortList.clear();
    app::runCounterText.clear();
    KeyerTest::TearDown();
  }
  // Lets Qt deliver what a pick queued and hands the control events to the loop.
  static void DispatchPending() {
    // Drains the whole queue; events of any other kind are taken and dropped.
    while (std::optional<platform::WindowEvent> event = platform::TakePendingEvent()) {
      if (event->kind == platform::EventKind::Control) app::DispatchControlEvent(*event);
    }
  }
};

TEST_F(MainWindowTest, BuildMatchesTheControlTableAndTheDefaults) {
  app::BuildMainWindow();

  // Fifteen lines of a nine-wide key field plus CR LF make 165 bytes, and the default values add
  // 68 more, so 233 means the build wrote exactly the default file.
  EXPECT_EQ(ReadFile("morlinde.cnf").size(), 233u);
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
    // Colour is checked only for grey rows, and text only for rows whose source is Text.
    if (row.grey) {
      EXPECT_EQ(shown.color, app::kGrey);
    }
    if (row.source == app::Source::Text) {
      EXPECT_EQ(shown.text, test::U(row.text));
    }
  }

  // Each setting's field paired with its default from kSettingKeys, listed by field rather than
  // file order, so ZB007's field 35 comes before ZB005's 37.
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
  for (const auto& [field, text] : fields)
    EXPECT_EQ(platform::ControlText(field), test::U(text)) << field;

  // With PortList empty, the port chooser still holds one empty entry, and nothing is selected.
  EXPECT_EQ(platform::ChooserEntries(25), std::vector<std::u16string>{u""});
  EXPECT_EQ(platform::ChooserSelection(25), -1);
  // The strip chooser lists the values of ZB021 to ZB025 in row order.
  EXPECT_EQ(platform::ChooserEntries(59),
            (std::vector<std::u16string>{u"TEST DE NOCALL", u"", u"", u"", u""}));
  EXPECT_EQ(app::keying.portName, u"COM1");
  EXPECT_EQ(app::keying.startStamp, u"2030-01-01 00:00");
  EXPECT_EQ(app::keying.stopStamp, u"2035-12-31 23:59");
  // The title carries 90 trailing blanks.
  EXPECT_EQ(app::WindowTitle(), u"Brivano version 015" + std::u16string(90, u' '));
}

TEST_F(MainWindowTest, FieldsShowTheFileAsItStands) {
  // Values are shown as stored: the blanks around 700 stay, and the non-ASCII letters survive the
  // UTF-8 round trip.
  WriteFile("morlinde.cnf", SettingsBytes({{"ZB001", " 700 "},
                                           {"ZB003", "CQ DE SM5ÅÄÖ"},
                                           {"ZB008", "/dev/ttyACM0"},
                                           {"ZB023", "strip three"}}));
  app::BuildMainWindow();
  EXPECT_EQ(platform::ControlText(27), u" 700 ");
  EXPECT_EQ(platform::ControlText(31), u"CQ DE SM5ÅÄÖ");
  EXPECT_EQ(platform::ControlText(24), u"/dev/ttyACM0");  // loaded text keeps its case
  EXPECT_EQ(platform::ControlText(53), u"strip three");
  EXPECT_EQ(app::keying.portName, u"/dev/ttyACM0");
  EXPECT_EQ(platform::ChooserEntries(59)[2], u"strip three");
}

TEST_F(MainWindowTest, PortChooserListsDiscoveredPortsAndPicksThem) {
  app::PortList = {u"ACM0", u"USB1"};
  app::BuildMainWindow();
  // The discovered ports come first, followed by one empty entry.
  EXPECT_EQ(platform::ChooserEntries(25), (std::vector<std::u16string>{u"ACM0", u"USB1", u""}));

  platform::SelectChooserEntry(25, 1);
  DispatchPending();
  EXPECT_EQ(app::keying.portName, u"USB1");
  EXPECT_EQ(platform::ControlText(24), u"USB1");

  // Typing into the field alone does not change the runs' port.
  platform::SetControlText(24, u"ACM7");
  DispatchPending();
  EXPECT_EQ(app::keying.portName, u"USB1");

  // Picking the trailing empty entry clears both the runs' port and the field, and the field stays
  // an editable port-name field.
  platform::SelectChooserEntry(25, 2);
  DispatchPending();
  EXPECT_EQ(app::keying.portName, u"");
  EXPECT_EQ(platform::ControlText(24), u"");
  EXPECT_EQ(platform::DescribeControl(24).kind, ControlKind::PortNameEdit);
}

TEST_F(MainWindowTest, StripAndMinutePicksFillTheirFields) {
  WriteFile("morlinde.cnf", SettingsBytes({{"ZB022", "CQ CQ"}}));
  app::BuildMainWindow();

  // Strip entry 1 is ZB022, and its text goes into read-only field 31; entry 2, ZB023, is empty
  // and empties the field.
  platform::SelectChooserEntry(59, 1);
  DispatchPending();
  EXPECT_EQ(platform::ControlText(31), u"CQ CQ");
  EXPECT_EQ(platform::DescribeControl(31).kind, ControlKind::ReadOnlyEdit);
  platform::SelectChooserEntry(59, 2);
  DispatchPending();
  EXPECT_EQ(platform::ControlText(31), u"");

  // The picked minute becomes a "yyyy-mm-dd hh:mm" stamp, both in the runs' start and in field 42;
  // the seconds play no part.
  platform::SetPickerValue(41, platform::LocalTime{2031, 2, 3, 4, 5, 0});
  DispatchPending();
  EXPECT_EQ(app::keying.startStamp, u"2031-02-03 04:05");
  EXPECT_EQ(platform::ControlText(42), u"2031-02-03 04:05");

  platform::SetPickerValue(44, platform::LocalTime{2032, 12, 31, 23, 59, 0});
  DispatchPending();
  EXPECT_EQ(app::keying.stopStamp, u"2032-12-31 23:59");
  EXPECT_EQ(platform::ControlText(45), u"2032-12-31 23:59");
}

// Only the hand-built events below reach the loop, so the change flag alone decides whether each
// control acts.
TEST_F(MainWindowTest, PicksActOnlyOnTheEventsTheyAreFor) {
  WriteFile("morlinde.cnf", SettingsBytes({{"ZB022", "CQ CQ"}}));
  app::PortList = {u"ACM0"};
  app::BuildMainWindow();
  const auto event = [](int control, bool change) {
    return platform::WindowEvent{app::kMainWindow, platform::EventKind::Control, control, change};
  };
  // A port, a strip and a date chosen without their events reaching the loop.
  platform::SelectChooserEntry(25, 0);
  platform::SelectChooserEntry(59, 1);
  platform::SetPickerValue(41, platform::LocalTime{2031, 2, 3, 4, 5, 0});
  // Discards the queued events unhandled, so the choices above sit in the controls while nothing
  // has acted on them yet.
  while (platform::TakePendingEvent()) {
  }

  // Only a change event picks a port or a minute.
  app::DispatchControlEvent(event(25, false));
  app::DispatchControlEvent(event(41, false));
  EXPECT_EQ(app::keying.portName, u"COM1");
  EXPECT_EQ(app::keying.startStamp, u"2030-01-01 00:00");
  app::DispatchControlEvent(event(25, true));
  app::DispatchControlEvent(event(41, true));
  EXPECT_EQ(app::keying.portName, u"ACM0");
  EXPECT_EQ(app::keying.startStamp, u"2031-02-03 04:05");

  // The strip chooser acts on any event while an entry is selected.
  app::DispatchControlEvent(event(59, false));
  EXPECT_EQ(platform::ControlText(31), u"CQ CQ");

  // Without a selection neither chooser does anything.
  app::BuildMainWindow();
  app::DispatchControlEvent(event(25, true));
  app::DispatchControlEvent(event(59, true));
  EXPECT_EQ(app::keying.portName, u"COM1");
  EXPECT_EQ(platform::ControlText(31), u"");
}

TEST_F(MainWindowTest, CaptionsAndButtonsStandWhereTheOperatorLooks) {
  // Written out apart from the build's own table, so that a slip there shows.
  struct Row {
    int number;
    int x, y, width, height;
    const char* text;
  };
  // Rows with a null text have only their position and size checked.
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
      EXPECT_EQ(shown.text, test::U(row.text));
    }
  }
}

TEST_F(MainWindowTest, PickersStartAtTheMinuteOfTheBuild) {
  platform::SetLocalClock([] { return platform::LocalTime{2027, 6, 7, 8, 9, 10}; });
  app::BuildMainWindow();
  // Both pickers start at the clock's minute with the seconds set to zero: 08:09:10 becomes
  // 08:09:00.
  EXPECT_EQ(platform::PickerValue(41), (platform::LocalTime{2027, 6, 7, 8, 9, 0}));
  EXPECT_EQ(platform::PickerValue(44), (platform::LocalTime{2027, 6, 7, 8, 9, 0}));
  // Building queues no pick of its own.
  DispatchPending();
  // Still the file's stamp, so setting the pickers during the build queued nothing the loop treats
  // as a pick.
  EXPECT_EQ(app::keying.startStamp, u"2030-01-01 00:00");
}

TEST_F(MainWindowTest, RebuildDiscardsEditsAndKeepsTheRunCounter) {
  app::BuildMainWindow();
  // An unsaved edit and a picked port, both lost to the rebuild below, which reads the file again.
  platform::SetControlText(27, u"999");
  platform::SelectChooserEntry(25, 0);
  DispatchPending();
  // Set directly; the rebuilt label 20 must show it unchanged, leading blank included.
  app::runCounterText = u" 3";

  app::BuildMainWindow();
  EXPECT_EQ(platform::ControlText(27), u"800");
  EXPECT_EQ(platform::ControlText(20), u" 3");
  EXPECT_EQ(app::keying.portName, u"COM1");
  // The confirmation label 13 is not part of a fresh build.
  EXPECT_FALSE(platform::ControlExists(13));
}

TEST_F(MainWindowTest, RebuildUnwindsAndExitRequestsTheEnd) {
  app::BuildMainWindow();
  // Rebuilding ends the current loop by throwing RebuildRequested instead of returning.
  EXPECT_THROW(app::RebuildMainWindow(), platform::RebuildRequested);
  app::endRequested = false;
  // Control 68 of the main window requests the end only by setting endRequested; nothing is
  // thrown.
  app::DispatchControlEvent({app::kMainWindow, platform::EventKind::Control, 68, false});
  EXPECT_TRUE(app::endRequested);
  app::endRequested = false;
  // Events of other controls and of other windows are not acted on.
  app::DispatchControlEvent({app::kMainWindow, platform::EventKind::Control, 27, false});
  app::DispatchControlEvent({69, platform::EventKind::Control, 68, false});
  EXPECT_FALSE(app::endRequested);
}

TEST_F(MainWindowTest, AThousandRebuildsLeaveNothingBehind) {
  // Counts this process's open descriptors through /proc, which exists on Linux.
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto rebuild = [] {
    try {
      app::BuildMainWindow();
      app::RebuildMainWindow();
    } catch (const platform::RebuildRequested&) {
    }
    // Widgets deleted later are destroyed only when their deferred-delete events are delivered; no
    // loop runs here, so this delivers them and keeps them out of the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  // The first round sets the baseline, so anything created once, on the first build only, is not
  // counted as a leak.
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
  // The label shows the date and time to the second as "yyyy-mm-dd hh:mm:ss".
  EXPECT_EQ(platform::ControlText(17), u"2026-12-31 23:59:59");
  const platform::ControlSetup label = platform::DescribeControl(17);
  EXPECT_EQ(label.fontPoints, 16);
  EXPECT_EQ(label.x, 950);
  EXPECT_EQ(label.width, 300);

  // The same second on another date is not shown again: only the time counts.
  now = {2027, 1, 1, 23, 59, 59};
  app::RefreshClock();
  // Unchanged, because 23:59:59 is the time last shown even though the date moved.
  EXPECT_EQ(platform::ControlText(17), u"2026-12-31 23:59:59");

  now = {2027, 1, 1, 0, 0, 0};
  app::RefreshClock();
  EXPECT_EQ(platform::ControlText(17), u"2027-01-01 00:00:00");

  // The time last shown survives a rebuild: the new window gets its label
  // with the next second.
  app::BuildMainWindow();
  app::RefreshClock();
  // The same second as last shown, so the new window gets no clock label yet.
  EXPECT_FALSE(platform::ControlExists(17));
  now.second = 1;
  app::RefreshClock();
  EXPECT_EQ(platform::ControlText(17), u"2027-01-01 00:00:01");
}

TEST_F(MainWindowTest, EscapeCountsOnlyItsRelease) {
  // down, down, up, up, unreadable, down, unreadable, up
  escapeSamples = {true, true, false, false, std::nullopt, true, std::nullopt, false};
  // The third sample completes a press and release, and the second up finds no press to end. An
  // unreadable sample forgets a press, so the down in the sixth sample does not count when the
  // eighth sample comes up.
  const bool expected[] = {false, false, true, false, false, false, false, false};
  for (bool released : expected) EXPECT_EQ(platform::EscapeReleased(), released);
}

}  // namespace
