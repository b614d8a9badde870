// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/event_loop.h"

#include "app/info_window.h"
#include "app/keying_priority.h"
#include "app/main_window.h"
#include "app/run_option.h"
#include "app/save_command.h"
#include "app/startup.h"
#include "app/window_runs.h"
#include "output/sidetone.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/unwind.h"

#include <utility>

namespace app {

namespace {

// A picked minute becomes the runs' stamp and is shown in its field anew.
void PickMinute(int picker, int field, std::u16string& stamp) {
  platform::LocalTime value = platform::PickerValue(picker);
  value.second = 0;
  stamp = platform::FormatMinuteStamp(value);
  ShowInField(field, stamp);
}

struct Command {
  int control;
  bool changeOnly;
  void (*run)();
};

// The strip chooser and the run buttons (run_option.h) are handled on their
// own, before this table.
constexpr Command kCommands[] = {
    {41, true, PickStartMinute},         // the start minute's calendar
    {44, true, PickStopMinute},          // the stop minute's
    {60, false, SaveSettings},           // "Spara/Uppdatera"
    {25, true, PickPort},                // the port chooser
    {66, false, ShowInformationWindow},  // "Information"
    {68, false, ExitProgram},            // "Avsluta"
};

void StartRun(morse::RunKind kind) {
  {
    // A click, key or pick made during the run must not act after it: the
    // operator gave it to a keyer that was busy.
    const platform::UserInputBlock block;
    const KeyingThreadPriority priority;
    RunFromWindow(kind);
  }
  // The run's word to the operator comes once the windows take input again,
  // so the box can be closed.
  if (const std::optional<std::u16string> report = TakeRunReport())
    platform::ShowMessageBox(u"Information", *report);
}

}  // namespace

void ShowMainWindow() {
  BuildMainWindow();
  endRequested = false;
  if (const std::optional<int> button = std::exchange(startupRunButton, std::nullopt))
    DispatchControlEvent(
        {.window = kMainWindow, .kind = platform::EventKind::Control, .control = *button});
  while (!endRequested) {
    RefreshClock();
    output::RestSoundWhenIdle();
    const platform::WindowEvent event = platform::WaitWindowEvent();
    if (platform::EscapeReleased()) ShutDown();
    if (event.kind == platform::EventKind::Control) DispatchControlEvent(event);
  }
  platform::CloseWindow(kMainWindow);
  ShutDown();
}

void RebuildMainWindow() {
  platform::RequestRebuild();
}

void DispatchControlEvent(const platform::WindowEvent& event) {
  if (event.window != kMainWindow) return;
  if (event.control == 59) {
    if (platform::ChooserSelection(59) >= 0) PickStrip();
    return;
  }
  if (const std::optional<morse::RunKind> run = RunOfButton(event.control)) {
    StartRun(*run);
    return;
  }
  for (const Command& command : kCommands) {
    if (command.control != event.control) continue;
    if (command.changeOnly && !event.change) return;
    if (command.control == 25 && platform::ChooserSelection(25) < 0) return;
    command.run();
    return;
  }
}

void PickStrip() {
  const std::vector<std::u16string> strips = platform::ChooserEntries(59);
  const int index = platform::ChooserSelection(59);
  const std::u16string text =
      index >= 0 && static_cast<std::size_t>(index) < strips.size() ? strips[index] : u"";
  ShowInField(31, text);
}

void PickStartMinute() {
  PickMinute(41, 42, keying.startStamp);
}

void PickStopMinute() {
  PickMinute(44, 45, keying.stopStamp);
}

void PickPort() {
  // The chooser lists PortList and then one empty entry, which picks no port.
  const int index = platform::ChooserSelection(25);
  keying.portName =
      index >= 0 && static_cast<std::size_t>(index) < PortList.size() ? PortList[index] : u"";
  ShowInField(24, keying.portName);
}

void ExitProgram() {
  endRequested = true;
}

}  // namespace app
