#pragma once
// The one serial connection that keys the transmitter.

#include <string_view>

namespace output {

inline constexpr std::u16string_view kKeyDownCode = u"1";
inline constexpr std::u16string_view kKeyUpCode = u"0";

// True when the name sorts after a single blank (UTF-16 code units).
bool IsPortSelected(std::u16string_view name);
// Opens the named port exclusively with 9600 8N1 and makes it the held one,
// closing the one held before. False, and nothing changes, when it does not
// open. The name stands for a device as platform::SerialDevicePath says.
bool OpenKeyingPort(std::u16string_view name);
// Writes the code's byte to the held port; the number of bytes written.
int PutKeyCode(std::u16string_view code);
void SendKeyCode(std::u16string_view portName, std::u16string_view code);
void DropKeyingPort();
// Writes the key-up code when the last code put on the held port was the
// key-down code, so no way out of the program leaves the transmitter keyed.
void ReleaseKey();

}  // namespace output
