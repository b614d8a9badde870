// SPDX-License-Identifier: GPL-3.0-or-later
// Escape on a connection of our own: XInput2's raw key events wake the
// waits and the event loop, and catch a press and release that both come
// between two examinations; XQueryKeymap says whether the key is down now,
// also while the program's thread is busy sending. Raw events come from
// every key on the display, whichever window has the focus: the focus test
// is made when the program examines the key.

#include "platform/keyboard.h"

#include "platform/common/backend.h"
#include "platform/qt/key_events.h"
#include "platform/stop.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <time.h>

#include <vector>

namespace platform {
namespace {

int mainWindow = 0;
KeyboardHooks hooks;
Display* display = nullptr;
KeyCode escapeCode = 0;
int inputOpcode = -1;  // XInput's major opcode; -1 without raw events
// What the raw events said since the last examination: Escape went down, and
// went down and up again.
bool escapePressSeen = false;
bool escapeReleaseSeen = false;
// The kind of Escape's last raw event since a reading began (0: none). The
// keymap's answer may be older than the events read with it: the last event
// tells the key's state then.
int escapeLastEvent = 0;

// Xlib ends the process with exit code 1 when the X server goes away; the
// keyer sends the key-up code first, and its exit code is 0 in every case.
int EndOnLostDisplay(Display*) {
  EndAbruptly();
}

// A keyer started at login may come up before the X server takes clients,
// and a loaded server now and then refuses a first connection: the
// connection is tried again for about two seconds before it counts as absent.
constexpr int kDisplayTries = 20;
constexpr long kDisplayRetryNs = 100'000'000;

Display* OpenDisplayPatiently() {
  for (int attempt = 1;; ++attempt) {
    if (Display* opened = XOpenDisplay(nullptr)) return opened;
    if (attempt == kDisplayTries) return nullptr;
    ThrowIfStopRequested();
    const timespec pause{0, kDisplayRetryNs};
    nanosleep(&pause, nullptr);
  }
}

bool errorSeen = false;
int RecordError(Display*, XErrorEvent*) {
  errorSeen = true;
  return 0;
}

// A window that vanished between two requests must not end the program, so
// X errors during one examination are caught and make it answer "unknown".
class CaughtErrors {
 public:
  CaughtErrors() : previous_(XSetErrorHandler(RecordError)) { errorSeen = false; }
  ~CaughtErrors() { XSetErrorHandler(previous_); }
  bool Seen() {
    XSync(display, False);
    return errorSeen;
  }

 private:
  XErrorHandler previous_;
};

// The window and its ancestors below the root, nearest first.
std::vector<Window> Lineage(Window window) {
  std::vector<Window> lineage;
  while (window != None && lineage.size() < 64) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    if (window == root) break;
    lineage.push_back(window);
    window = parent;
  }
  return lineage;
}

// The main window holds the focus when the focus is on it, inside it, or on
// a frame a window manager put around it.
bool MainWindowFocused(Window main) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == PointerRoot) {
    // The keys go to the window under the pointer.
    Window root = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &focus, &rootX, &rootY, &x, &y,
                       &buttons))
      return false;
  }
  if (focus == None) return false;
  if (focus == main) return true;
  for (Window window : Lineage(focus))
    if (window == main) return true;
  for (Window window : Lineage(main))
    if (window == focus) return true;
  return false;
}

// Raw key events of every keyboard, whatever window has the focus; XInput 2.1
// sends them also while another client grabs the keyboard.
bool SelectRawKeyEvents() {
  int event = 0;
  int error = 0;
  if (!XQueryExtension(display, "XInputExtension", &inputOpcode, &event, &error)) return false;
  int major = 2;
  int minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
    return false;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XFlush(display);
  return true;
}

// Whether Escape is down now: its last event read with the keymap, else the
// keymap.
bool EscapeDownNow(const char (&keys)[32]) {
  if (escapeLastEvent == XI_RawKeyPress) return true;
  if (escapeLastEvent == XI_RawKeyRelease) return false;
  return (keys[escapeCode / 8] & (1 << (escapeCode % 8))) != 0;
}

}  // namespace

int KeyboardDescriptor() {
  return display != nullptr ? ConnectionNumber(display) : -1;
}

bool TakeKeyEvents() {
  if (display == nullptr) return false;
  bool escape = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != inputOpcode ||
        !XGetEventData(display, cookie))
      continue;
    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
    if (raw->detail == escapeCode) {
      escape = true;
      escapeLastEvent = cookie->evtype;
      if (cookie->evtype == XI_RawKeyPress) {
        escapePressSeen = true;
      } else if (cookie->evtype == XI_RawKeyRelease && escapePressSeen) {
        escapePressSeen = false;
        escapeReleaseSeen = true;
      }
    }
    XFreeEventData(display, cookie);
  }
  return escape;
}

// Here rather than with the windows: Xlib's macros stay out of the Qt code.
bool DisplayAvailable() {
  Display* probe = OpenDisplayPatiently();
  if (probe == nullptr) return false;
  XCloseDisplay(probe);
  return true;
}

void SetKeyboardHooks(KeyboardHooks given) {
  hooks = given;
  if (display != nullptr && hooks.watch != nullptr) hooks.watch(ConnectionNumber(display));
}

bool StartKeyboard(int mainWindowNumber) {
  mainWindow = mainWindowNumber;
  if (display != nullptr) return true;
  XSetIOErrorHandler(EndOnLostDisplay);
  display = OpenDisplayPatiently();
  if (display == nullptr) return false;
  escapeCode = XKeysymToKeycode(display, XK_Escape);
  if (escapeCode == 0 || !SelectRawKeyEvents()) {
    StopKeyboard();
    return false;
  }
  if (hooks.watch != nullptr) hooks.watch(ConnectionNumber(display));
  return true;
}

void StopKeyboard() {
  if (display != nullptr) {
    if (hooks.watch != nullptr) hooks.watch(-1);
    XCloseDisplay(display);
  }
  display = nullptr;
  escapeCode = 0;
  inputOpcode = -1;
  escapePressSeen = false;
  escapeReleaseSeen = false;
}

std::optional<EscapeReading> ReadEscapeKey() {
  if (display == nullptr) return std::nullopt;
  // An open list or calendar has the keyboard: its Escape closes it and is
  // no release for the program.
  escapeLastEvent = 0;
  const Window main = hooks.focusWindow != nullptr ? hooks.focusWindow(mainWindow) : None;
  bool focused = false;
  char keys[32] = {};
  bool failed = false;
  if (main != None) {
    CaughtErrors errors;
    focused = MainWindowFocused(main);
    XQueryKeymap(display, keys);
    failed = errors.Seen();
  }
  // The round trips read whatever came meanwhile into Xlib's queue, where
  // the descriptor no longer shows it: it is taken now, so every wait that
  // follows starts from an empty queue.
  TakeKeyEvents();
  const bool down = EscapeDownNow(keys);
  const EscapeReading reading{.down = down, .releasedSince = escapeReleaseSeen};
  escapeReleaseSeen = false;
  // A press made elsewhere is no press for the program.
  escapePressSeen = focused && !failed && down;
  if (!focused || failed) return std::nullopt;
  return reading;
}

bool EscapeNewsPossible() {
  TakeKeyEvents();
  return escapePressSeen || escapeReleaseSeen;
}

std::optional<bool> ForgetEscapeEvents() {
  if (display == nullptr) return std::nullopt;
  // The round trip brings every event the server made before it.
  escapeLastEvent = 0;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  TakeKeyEvents();
  escapePressSeen = false;
  escapeReleaseSeen = false;
  return EscapeDownNow(keys);
}

}  // namespace platform
