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
// The Qt side: the keyboard calls it when its connection opens (with its
// descriptor) and closes (-1).
void WatchKeyboard(int descriptor);

}  // namespace platform
