// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows and controls by number, the program's own event queue and the
// modal message box. The toolkit stays behind this header: the subsystems see
// numbers, UTF-16 texts and events only.

#include "platform/clock.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The main window's number: the runs place their status labels there.
inline constexpr int kMainWindow = 7;

enum class ControlKind {
  Label,
  BorderedLabel,
  Edit,
  UpperCaseEdit,
  PortNameEdit,  // upper case, but a device path (beginning "/") keeps its case
  ReadOnlyEdit,
  Chooser,
  DatePicker,
  Button,
};

// The kinds that hold a typed or shown text of their own.
inline bool IsEdit(ControlKind kind) {
  return kind == ControlKind::Edit || kind == ControlKind::UpperCaseEdit ||
         kind == ControlKind::PortNameEdit || kind == ControlKind::ReadOnlyEdit;
}

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct ControlSetup {
  int number = 0;
  ControlKind kind = ControlKind::Label;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::u16string text;       // label, edit field or button text
  int fontPoints = 0;        // 0: the standard dialog font; else Verdana bold of that size
  std::optional<Rgb> color;  // text colour; none: the standard one
  // A date picker's initial value (to the minute); none: the local time now.
  // Setting it queues no event.
  std::optional<LocalTime> pickerValue;
};

// A control's setup: font and colour default to the standard ones.
ControlSetup ControlAt(int number, ControlKind kind, int x, int y, int width, int height,
                       std::u16string_view text = {}, int fontPoints = 0,
                       std::optional<Rgb> color = std::nullopt);

// Creates a label (bordered or not) anew under its number at this position:
// a control has one position at a time.
void PlaceLabel(int window, int number, int x, int y, int width, int height,
                std::u16string_view text);
void PlaceBorderedLabel(int window, int number, int x, int y, int width, int height,
                        std::u16string_view text);

// Starts the toolkit on the display (on Linux: Qt on X, xcb unless a platform
// was chosen explicitly). (xcb unless a platform was chosen explicitly).
// Call only after DisplayAvailable() said yes.
void StartWindowSystem();
// True when a display can be opened; checked before the toolkit starts (Qt
// would abort the process without one).
bool DisplayAvailable();
void StopWindowSystem();

// Verdana 10, 14 and 16 pt bold, loaded once.
void LoadFonts();

// Opens a fixed-size top-level window of the given client size, centred on the
// primary screen; a window already open under that number is closed first.
void OpenWindow(int number, std::u16string_view title, int width, int height,
                std::optional<Rgb> background = std::nullopt);
void CloseWindow(int number);
bool WindowExists(int number);
// Fires a timer event for the window every intervalMs; at most one is pending.
void StartWindowTimer(int window, int intervalMs);
// Fires a timer event for the window as the local clock's second turns, in
// place of a timer the window had. A back end that polls Escape (Windows)
// fires every 250 ms instead, for the idle loop's look at the key.
void StartClockTimer(int window);

// Creates a control in the window; a control of that number, wherever it
// is, is destroyed first. Tab order is creation order.
void CreateControl(int window, const ControlSetup& setup);
bool ControlExists(int number);
ControlSetup DescribeControl(int number);  // for tests: what is on screen now
std::u16string ControlText(int number);
void SetChooserEntries(int number, const std::vector<std::u16string>& entries);
int ChooserSelection(int number);  // -1 when no entry is selected
std::vector<std::u16string> ChooserEntries(int number);
void SelectChooserEntry(int number, int index);  // as a user's pick: queues a change event
// To the minute (seconds 0); all zero when there is no such picker.
LocalTime PickerValue(int number);
// As a user's pick in the calendar: queues a change event, equal value or not.
void SetPickerValue(int number, const LocalTime& value);
// As typing into an edit field.
void SetControlText(int number, std::u16string_view text);

enum class EventKind { Control, Timer, CloseRequest, Key, Other };
struct WindowEvent {
  int window = 0;
  EventKind kind = EventKind::Other;
  int control = 0;      // for control events
  bool change = false;  // a chooser's new selection, a picker's new date
};

// Blocks until an event of any of the program's windows is queued, then
// takes it.
WindowEvent WaitWindowEvent();
// Takes one pending event without waiting (after letting the toolkit deliver what is
// there); none when the queue is empty.
std::optional<WindowEvent> TakePendingEvent();
// True while a drop-down list or a calendar is open; it has the keyboard.
bool PopupOpen();

// While one lives, the windows take no user input: clicks, keys, wheel turns
// and picks are dropped as they arrive, and when it ends whatever input is
// still queued goes too, so nothing given meanwhile acts afterwards. Escape
// is read from the keyboard, not taken from here, and keeps working.
class UserInputBlock {
 public:
  UserInputBlock();
  ~UserInputBlock();
  UserInputBlock(const UserInputBlock&) = delete;
  UserInputBlock& operator=(const UserInputBlock&) = delete;
};

// Modal box with a title, a text and one OK button. Tests may route the boxes
// elsewhere.
void ShowMessageBox(std::u16string_view title, std::u16string_view text);
using MessageBoxHandler =
    std::function<void(const std::u16string& title, const std::u16string& text)>;
void SetMessageBoxHandler(MessageBoxHandler handler);  // empty: the real box

}  // namespace platform
