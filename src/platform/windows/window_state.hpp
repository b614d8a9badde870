#pragma once
// Private to the Win32 back end, hence .hpp: what its windows share with its
// keyboard poll.

#include <windows.h>

namespace platform::win32 {

// The native window of a program window; null when it is not open.
HWND NativeWindow(int number);

}  // namespace platform::win32
