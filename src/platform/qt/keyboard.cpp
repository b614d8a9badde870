// SPDX-License-Identifier: GPL-3.0-or-later
// Escape is polled, not waited for: XQueryKeymap on a connection of our own
// answers at once, also while the program's thread is busy sending.

#include "platform/keyboard.h"

#include "platform/common/backend.h"
#include "platform/qt/native_window.h"
#include "platform/stop.h"
#include "platform/window.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <time.h>

#include <vector>

namespace platform {
namespace {

int mainWindow = 0;
Display* display = nullptr;
KeyCode escapeCode = 0;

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

}  // namespace

// Here rather than with the windows: Xlib's macros stay out of the Qt code.
bool DisplayAvailable() {
  Display* probe = OpenDisplayPatiently();
  if (probe == nullptr) return false;
  XCloseDisplay(probe);
  return true;
}

bool StartKeyboard(int mainWindowNumber) {
  mainWindow = mainWindowNumber;
  if (display != nullptr) return true;
  XSetIOErrorHandler(EndOnLostDisplay);
  display = OpenDisplayPatiently();
  if (display == nullptr) return false;
  escapeCode = XKeysymToKeycode(display, XK_Escape);
  if (escapeCode == 0) {
    StopKeyboard();
    return false;
  }
  return true;
}

void StopKeyboard() {
  if (display != nullptr) XCloseDisplay(display);
  display = nullptr;
  escapeCode = 0;
}

std::optional<bool> ReadEscapeKey() {
  // An open list or calendar has the keyboard: its Escape closes it and is
  // no release for the program.
  if (display == nullptr || PopupOpen()) return std::nullopt;
  const Window main = NativeWindowId(mainWindow);
  if (main == None) return std::nullopt;
  CaughtErrors errors;
  if (!MainWindowFocused(main)) return std::nullopt;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  if (errors.Seen()) return std::nullopt;
  return (keys[escapeCode / 8] & (1 << (escapeCode % 8))) != 0;
}

}  // namespace platform
