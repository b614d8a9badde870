// SPDX-License-Identifier: GPL-3.0-or-later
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

// A port name counts up to this many code units (on Linux a device path, such
// as a board's /dev/serial/by-id/... link, counts whole).
inline constexpr std::size_t kPortNameUnits = 59;
// A write may take this long: 100 ms a byte plus 10 ms, 110 ms for one code.
inline constexpr std::int64_t kWriteMsPerByte = 100;
inline constexpr std::int64_t kWriteExtraMs = 10;

// The modem-control lines a plain serial adapter can key a transmitter with.
enum class ModemLine { kDtr, kRts };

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

// Why a port did not open, for the operator's message.
enum class SerialOpenError {
  kNone,
  kAbsent,        // no such device (a wrong name, or the board is unplugged)
  kNoPermission,  // the user may not open it (on Linux: not in group dialout)
  kBusy,          // another program (or this one) holds it
  kNotSerial,     // the name stands for something that is no serial port
  kRefused,       // it would not take the line settings
  kNoModemLines,  // a port that refuses the modem-line calls (DTR, RTS)
};

// Not open when the path is no serial port, is held already (by anyone) or
// refuses the line settings; then *error, when given, says which.
SerialLine OpenSerialLine(std::u16string_view devicePath, SerialOpenError* error = nullptr);
// A port opened for keying on its modem lines, exclusively as a board's.
// Right after the open, before anything else changes on it, both DTR and RTS
// drop (the open itself may have raised them: Linux does unless the port's
// speed was left at B0); then the port stays at speed B0 with hang-up on
// close, so no later open raises the lines the last close dropped. No byte is
// ever written to it. Not open when OpenSerialLine would refuse it, or when
// the port refuses the modem-line calls (kNoModemLines).
SerialLine OpenModemLinePort(std::u16string_view devicePath, SerialOpenError* error = nullptr);
// Raises or drops one modem line; false when the call failed, and *gone when
// given says the device has gone away (as for WriteSerialLine).
bool SetModemLine(const SerialLine& line, ModemLine which, bool raised, bool* gone = nullptr);
// Start-up's probe: opens the port as OpenSerialLine does, except that both
// modem lines drop right after the open, and a port whose speed is B0 (a line-
// keying port as the keyer leaves it) keeps it, since leaving B0 would raise
// both lines. So a probe never keys a transmitter wired to DTR or RTS.
SerialLine ProbeSerialLine(std::u16string_view devicePath, SerialOpenError* error = nullptr);

// Writes the bytes within 100 ms a byte plus 10 ms; the number written. A line
// that has gone away (unplugged, hung up) takes nothing and answers at once,
// and sets *gone when given: its connection is dead for good, and the board
// (if it comes back) must be opened anew.
std::size_t WriteSerialLine(const SerialLine& line, const char* bytes, std::size_t count,
                            bool* gone = nullptr);

// The name that stays with the board when it drops off USB and comes back
// under another device node: on Linux the link in /dev/serial/by-id (named
// from the board's USB serial number) that points at the device the path
// opens. Empty when there is none (Windows keeps the COM name instead).
std::u16string SerialBoardLink(std::u16string_view devicePath);
// Tests stand a folder of their own links in for /dev/serial/by-id.
void SetSerialBoardLinkDirectory(std::u16string directory);

// Key-up on a crash: while a line is armed, a fatal signal or std::terminate
// (on Windows an unhandled exception) writes the key-up byte to it with one
// plain write before the process dies. Installing is safe to call again;
// arming and disarming are cheap and may happen on every key code. A line
// that closes while armed disarms itself.
void InstallCrashKeyUp();
void ArmCrashKeyUp(const SerialLine& line, char keyUpByte);
// The same for a line-keyed port: the crash sets DTR and RTS to these levels
// (true: raised), the idle levels of its key and PTT lines.
void ArmCrashLinesIdle(const SerialLine& line, bool dtrRaised, bool rtsRaised);
void DisarmCrashKeyUp();

}  // namespace platform
