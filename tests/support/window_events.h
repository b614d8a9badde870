// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window events in the tests of every window back end: compared and printed
// whole, and the two control events by name.

#include "platform/window.h"

#include <ostream>

namespace platform {

inline bool operator==(const WindowEvent& a, const WindowEvent& b) {
  return a.window == b.window && a.kind == b.kind && a.control == b.control && a.change == b.change;
}

inline void PrintTo(const WindowEvent& e, std::ostream* out) {
  *out << "{window " << e.window << ", kind " << static_cast<int>(e.kind) << ", control "
       << e.control << ", change " << e.change << "}";
}

}  // namespace platform

namespace test {

inline platform::WindowEvent Click(int window, int control) {
  return {.window = window, .kind = platform::EventKind::Control, .control = control};
}
inline platform::WindowEvent Change(int window, int control) {
  return {
      .window = window, .kind = platform::EventKind::Control, .control = control, .change = true};
}

}  // namespace test
