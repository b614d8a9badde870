// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Between the keyboard's own X connection (Xlib) and the Qt side: the event
// loop and the waits watch the connection's descriptor and have its events
// read when it stirs.

namespace platform {

// The connection's descriptor; -1 while the keyboard is not started.
int KeyboardDescriptor();
// Reads the key events that have come on the connection; true when Escape's
// were among them.
bool TakeKeyEvents();

// What the keyboard needs of the Qt windows, handed to it by them when they
// start: the keyboard's file calls nothing of theirs, so the two never call
// each other.
struct KeyboardHooks {
  // Called when the connection opens (with its descriptor) and closes (-1).
  void (*watch)(int descriptor) = nullptr;
  // The X id of the window that must have the focus for Escape to count:
  // the program window of this number, or 0 when it is absent or an open
  // list or calendar has the keyboard.
  unsigned long (*focusWindow)(int number) = nullptr;
};
// Takes the hooks; an open connection is watched at once.
void SetKeyboardHooks(KeyboardHooks hooks);

}  // namespace platform
