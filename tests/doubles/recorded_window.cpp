// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' double of a window back end, for the build without a toolkit:
// the core's tests drive the main window through it. Controls are kept as
// their setups and current values, events go to the same kind of queue as on
// screen, and the tests drive them through the same calls. Nothing is drawn;
// its waits are those of a program without windows (posix/no_windows.cpp).

#include "platform/window.h"
#include "platform/common/backend.h"
#include "platform/stop.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace platform {
namespace {

struct Control {
  int window = 0;
  ControlSetup setup;  // text and picker value are the current ones
  std::vector<std::u16string> entries;
  int selection = -1;
  int seen = -1;  // the last selection the program saw, which tells a new pick
};

std::set<int> windows;
std::set<int> timers;
std::map<int, Control> controls;

Control* FindControl(int number) {
  auto found = controls.find(number);
  return found == controls.end() ? nullptr : &found->second;
}

// Capitals for the letters the keyer's texts use: ASCII and Latin-1.
char16_t UpperCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  return c;
}

void DestroyWindow(int number) {
  std::erase_if(controls, [number](const auto& entry) { return entry.second.window == number; });
  DropEventsOf(number);
  windows.erase(number);
  timers.erase(number);
}

}  // namespace

void StartWindowSystem() {}

bool DisplayAvailable() {
  return true;
}

void StopWindowSystem() {
  controls.clear();
  windows.clear();
  timers.clear();
  ClearEvents();
}

void LoadFonts() {}

void OpenWindow(int number, std::u16string_view, int, int, std::optional<Rgb>) {
  DestroyWindow(number);
  windows.insert(number);
}

void CloseWindow(int number) {
  DestroyWindow(number);
}

bool WindowExists(int number) {
  return windows.contains(number);
}

void StartWindowTimer(int window, int) {
  if (windows.contains(window)) timers.insert(window);
}

void StartClockTimer(int window) {
  StartWindowTimer(window, 1000);
}

void CreateControl(int window, const ControlSetup& setup) {
  controls.erase(setup.number);
  if (!windows.contains(window)) return;
  Control control;
  control.window = window;
  control.setup = setup;
  if (setup.kind == ControlKind::DatePicker && !setup.pickerValue) {
    LocalTime now = LocalNow();
    now.second = 0;
    control.setup.pickerValue = now;
  }
  if (setup.kind == ControlKind::Chooser || setup.kind == ControlKind::DatePicker)
    control.setup.text.clear();
  controls[setup.number] = control;
}

bool ControlExists(int number) {
  return FindControl(number) != nullptr;
}

ControlSetup DescribeControl(int number) {
  const Control* control = FindControl(number);
  if (control == nullptr) return {};
  ControlSetup setup = control->setup;
  setup.text = ControlText(number);
  return setup;
}

std::u16string ControlText(int number) {
  const Control* control = FindControl(number);
  if (control == nullptr) return {};
  switch (control->setup.kind) {
    case ControlKind::Chooser:
      return control->selection >= 0 ? control->entries[control->selection] : u"";
    case ControlKind::DatePicker: {
      const LocalTime t = control->setup.pickerValue.value_or(LocalTime{});
      return FormatMinuteStamp(t);
    }
    default:
      return control->setup.text;
  }
}

void SetChooserEntries(int number, const std::vector<std::u16string>& entries) {
  Control* control = FindControl(number);
  if (control == nullptr || control->setup.kind != ControlKind::Chooser) return;
  control->entries = entries;
  control->selection = -1;
  control->seen = -1;
}

int ChooserSelection(int number) {
  const Control* control = FindControl(number);
  return control == nullptr ? -1 : control->selection;
}

std::vector<std::u16string> ChooserEntries(int number) {
  const Control* control = FindControl(number);
  return control == nullptr ? std::vector<std::u16string>{} : control->entries;
}

void SelectChooserEntry(int number, int index) {
  Control* control = FindControl(number);
  if (control == nullptr || control->setup.kind != ControlKind::Chooser || index < 0 ||
      static_cast<std::size_t>(index) >= control->entries.size())
    return;
  control->selection = index;
  const bool change = index != control->seen;
  control->seen = index;
  QueueControlEvent(control->window, number, change);
}

LocalTime PickerValue(int number) {
  const Control* control = FindControl(number);
  if (control == nullptr || control->setup.kind != ControlKind::DatePicker) return {};
  return control->setup.pickerValue.value_or(LocalTime{});
}

void SetPickerValue(int number, const LocalTime& value) {
  Control* control = FindControl(number);
  if (control == nullptr || control->setup.kind != ControlKind::DatePicker) return;
  LocalTime minute = value;
  minute.second = 0;
  control->setup.pickerValue = minute;
  QueueControlEvent(control->window, number, true);
}

void SetControlText(int number, std::u16string_view text) {
  Control* control = FindControl(number);
  if (control == nullptr || !IsEdit(control->setup.kind) ||
      control->setup.kind == ControlKind::ReadOnlyEdit)
    return;
  std::u16string typed(text);
  const bool upper = control->setup.kind == ControlKind::UpperCaseEdit ||
                     (control->setup.kind == ControlKind::PortNameEdit && !typed.starts_with(u'/'));
  if (upper) std::transform(typed.begin(), typed.end(), typed.begin(), UpperCase);
  control->setup.text = typed;
  QueueControlEvent(control->window, number, false);
}

WindowEvent WaitWindowEvent() {
  ThrowIfStopRequested();
  if (std::optional<WindowEvent> event = TakeQueuedEvent()) return *event;
  // Only a window timer could still fire.
  if (timers.empty()) return {};
  return {.window = *timers.begin(), .kind = EventKind::Timer};
}

std::optional<WindowEvent> TakePendingEvent() {
  return TakeQueuedEvent();
}

bool PopupOpen() {
  return false;
}

// Nothing blocks in the recorded window: its waits look at the signal anyway.
void WakeEventLoopOnStopSignal() {}

namespace {
int inputBlocks = 0;
}  // namespace

UserInputBlock::UserInputBlock() {
  ++inputBlocks;
}

UserInputBlock::~UserInputBlock() {
  DropUserInputEvents();
  --inputBlocks;
}

// No screen to show it on: the text still reaches the user.
void ShowNativeMessageBox(std::u16string_view title, std::u16string_view text) {
  std::fprintf(stderr, "%s: %s\n", ToUtf8(title).c_str(), ToUtf8(text).c_str());
}

}  // namespace platform
