// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's entry and its single way out.

#include <string>
#include <string_view>
#include <vector>

namespace app {

// The ports that opened at start-up, in probing order; never changed later.
inline std::vector<std::u16string> PortList;

// Thrown by ShutDown once everything is released; StartUp catches it and the
// process ends with exit code 0.
struct ProgramEnd {};

int StartUp();
void InitFacilities();
void RequireFacility(bool started, std::u16string_view message);
void DiscoverPorts();
[[noreturn]] void ShutDown();

}  // namespace app
