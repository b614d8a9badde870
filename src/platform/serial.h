#pragma once
// A serial line held for keying: the port opened exclusively, raw 9600 8N1, no
// flow control, RTS dropped. Anything that is no serial port is refused
// unwritten.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The system's handle of an open line: a descriptor, or a HANDLE's value.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// Owns the open line; closing gives up the exclusive hold.
class SerialLine {
 public:
  SerialLine() = default;
  explicit SerialLine(NativeHandle handle) : handle_(handle) {}
  SerialLine(SerialLine&& other) noexcept : handle_(other.handle_), exclusive_(other.exclusive_) {
    other.handle_ = kNoHandle;
    other.exclusive_ = false;
  }
  SerialLine& operator=(SerialLine&& other) noexcept;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  ~SerialLine();

  bool IsOpen() const { return handle_ != kNoHandle; }
  NativeHandle Handle() const { return handle_; }
  // This line made the port exclusive, so its close lifts that again; a line
  // that failed to open must never lift another holder's exclusivity.
  void MarkExclusive() { exclusive_ = true; }

 private:
  NativeHandle handle_ = kNoHandle;
  bool exclusive_ = false;
};

// The device a port name stands for on this system (on Linux ACMn, USBn and
// COMn -> ttyS(n-1) in the device directory, or a path beginning with "/" as
// it stands). Empty when the name stands for none.
std::u16string SerialDevicePath(std::u16string_view portName);
// Tests point the names at their own directory (default "/dev" on Linux).
void SetSerialDeviceDirectory(std::u16string directory);
// The port names start-up probes, in order: on Linux a genuine Uno's ACM0 to
// ACM9, then the common clones' USB0 to USB9; on Windows COM1 to COM20.
std::vector<std::u16string> DiscoveryPortNames();

// Not open when the path is no serial port, is held already (by anyone) or
// refuses the line settings.
SerialLine OpenSerialLine(std::u16string_view devicePath);
// Writes the bytes within 100 ms a byte plus 10 ms; the number written. A line
// that has gone away (unplugged, hung up) takes nothing and answers at once.
std::size_t WriteSerialLine(const SerialLine& line, const char* bytes, std::size_t count);

}  // namespace platform
