// SPDX-License-Identifier: GPL-3.0-or-later
// Serial ports on Win32: "COMn" in any case opened as \\.\COMn with share
// mode 0, then 9600 8N1 with RTS dropped and no CTS flow control, and a write
// timeout of 100 ms a byte plus 10 ms. Everything else the driver reports
// (DTR, DSR, XON/XOFF, error handling) stays as it is: a driver keeps what it
// cannot do at its own values, and setting it anyway would refuse the port.
// Windows refuses a second open of a port by its share mode; Wine lets it
// through, so the program also keeps its own list of the ports it holds and
// never opens one of them twice.

#include "platform/serial.h"

#include "platform/common/backend.h"
#include "platform/text.h"
#include "platform/windows/crash.h"
#include "platform/windows/wide.h"

#include <windows.h>

#include <map>

namespace platform {
namespace {

constexpr DWORD kQueueBytes = 1024;

std::u16string g_devicePrefix = u"\\\\.\\";

HANDLE AsHandle(NativeHandle h) {
  return reinterpret_cast<HANDLE>(h);
}

// The open lines of this program and the device each one holds. A line whose
// device has gone holds nothing: the board that comes back under its name is
// opened anew, even before the dead line is let go.
struct Held {
  std::wstring device;
  bool gone = false;
};
std::map<NativeHandle, Held> g_heldDevices;

bool HeldHere(const std::wstring& device) {
  for (const auto& [handle, held] : g_heldDevices)
    if (!held.gone &&
        CompareStringOrdinal(held.device.c_str(), -1, device.c_str(), -1, TRUE) == CSTR_EQUAL)
      return true;
  return false;
}

void CloseLine(NativeHandle h) {
  DisarmCrashKeyUpOf(h);  // the handle's value may stand for something else next
  g_heldDevices.erase(h);
  CloseHandle(AsHandle(h));
}

bool AsciiCaseEqual(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i] >= u'a' && text[i] <= u'z' ? text[i] - (u'a' - u'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// Why CreateFileW failed. Windows answers ERROR_FILE_NOT_FOUND for a COM
// port that is not there and ERROR_ACCESS_DENIED for one in use (the share
// mode), so access denied is taken as busy, not as a permission. Wine 8
// answers ERROR_FILE_NOT_FOUND for a COM name without a link, and
// ERROR_LOCK_VIOLATION for a terminal another program holds (TIOCEXCL).
SerialOpenError OpenFailure(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_DEVICE_IN_USE:
      return SerialOpenError::kBusy;
    default:  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_BAD_UNIT, ...
      return SerialOpenError::kAbsent;
  }
}

// What an open is for: the board (DTR as the driver keeps it), start-up's
// probe, or keying on the modem lines.
enum class OpenFor { kBoard, kProbe, kModemLines };

bool SetLine(HANDLE port, ModemLine which, bool raised) {
  const DWORD function =
      which == ModemLine::kDtr ? (raised ? SETDTR : CLRDTR) : (raised ? SETRTS : CLRRTS);
  return EscapeCommFunction(port, function) != FALSE;
}

SerialOpenError SetUpLine(HANDLE port, OpenFor purpose) {
  SetLastError(NO_ERROR);
  const DWORD fileType = GetFileType(port);
  // Wine opens a COM name whose link leads nowhere (a board unplugged) as a
  // device that answers every call with ERROR_INVALID_FUNCTION, its type
  // unknown; Windows would not have opened it.
  if (fileType == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return SerialOpenError::kAbsent;
  // A disk file or a pipe of that name is no port; GetCommState refuses the
  // character devices that are not.
  if (fileType != FILE_TYPE_CHAR) return SerialOpenError::kNotSerial;
  // Only a hint for the driver's buffers; the writes are a byte or two.
  SetupComm(port, kQueueBytes, kQueueBytes);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) return SerialOpenError::kNotSerial;
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fParity = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  if (purpose != OpenFor::kBoard) {
    // The lines stay where EscapeCommFunction puts them, and nothing waits
    // on DSR.
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
  }
  if (!SetCommState(port, &dcb)) return SerialOpenError::kRefused;
  COMMTIMEOUTS timeouts{};  // nothing is read
  timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(kWriteMsPerByte);
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(kWriteExtraMs);
  // A driver without write timeouts still takes the bytes.
  SetCommTimeouts(port, &timeouts);
  return SerialOpenError::kNone;
}

}  // namespace

std::vector<std::u16string> DiscoveryPortNames() {
  std::vector<std::u16string> names;
  for (int n = 1; n <= 20; ++n) names.push_back(u"COM" + DecimalText(n));
  return names;
}

std::u16string SerialDevicePath(std::u16string_view name) {
  const std::u16string_view cut = name.substr(0, kPortNameUnits);
  // Windows takes its device names in any case: "com1" is COM1.
  if (cut.size() < 3 || !AsciiCaseEqual(cut.substr(0, 3), u"COM")) return {};
  const std::int64_t n = PortNumber(cut.substr(3));
  if (n < 1) return {};
  return g_devicePrefix + u"COM" + DecimalText(n);
}

void SetSerialDeviceDirectory(std::u16string directory) {
  g_devicePrefix = std::move(directory);
}

// Windows gives a board that comes back its COM name again.
std::u16string SerialBoardLink(std::u16string_view) {
  return {};
}

void SetSerialBoardLinkDirectory(std::u16string) {}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
  if (this != &other) {
    const NativeHandle old = handle_;
    handle_ = other.handle_;
    exclusive_ = other.exclusive_;
    other.handle_ = kNoHandle;
    other.exclusive_ = false;
    if (old != kNoHandle) CloseLine(old);
  }
  return *this;
}

SerialLine::~SerialLine() {
  if (handle_ != kNoHandle) CloseLine(handle_);
}

namespace {

SerialLine OpenPort(std::u16string_view devicePath, SerialOpenError* error, OpenFor purpose) {
  SerialOpenError ignored;
  SerialOpenError& why = error ? *error : ignored;
  why = SerialOpenError::kAbsent;
  if (devicePath.empty() || devicePath.find(u'\0') != std::u16string_view::npos) return {};
  const std::wstring device = Wide(devicePath);
  if (HeldHere(device)) {
    why = SerialOpenError::kBusy;
    return {};
  }
  const HANDLE port = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    why = OpenFailure(GetLastError());
    return {};
  }
  SerialLine line(reinterpret_cast<NativeHandle>(port));
  g_heldDevices[line.Handle()] = Held{device};
  line.MarkExclusive();  // share mode 0: nobody else opens it while held
  // The driver may have raised DTR at the open (Wine does): both lines drop
  // before anything else, so a transmitter wired to them is not keyed.
  bool linesDropped = true;
  if (purpose != OpenFor::kBoard) {
    linesDropped = SetLine(port, ModemLine::kDtr, false);
    linesDropped = SetLine(port, ModemLine::kRts, false) && linesDropped;
  }
  why = SetUpLine(port, purpose);
  if (why != SerialOpenError::kNone) return {};
  // Wine's driver sets the speed before it takes the DCB's line controls,
  // and a Linux port leaving B0 raises both lines in between: once more.
  if (purpose != OpenFor::kBoard) {
    linesDropped = SetLine(port, ModemLine::kDtr, false) && linesDropped;
    linesDropped = SetLine(port, ModemLine::kRts, false) && linesDropped;
  }
  if (purpose == OpenFor::kModemLines && !linesDropped) {
    why = SerialOpenError::kNoModemLines;
    return {};
  }
  return line;
}

}  // namespace

SerialLine OpenSerialLine(std::u16string_view devicePath, SerialOpenError* error) {
  return OpenPort(devicePath, error, OpenFor::kBoard);
}

SerialLine OpenModemLinePort(std::u16string_view devicePath, SerialOpenError* error) {
  return OpenPort(devicePath, error, OpenFor::kModemLines);
}

SerialLine ProbeSerialLine(std::u16string_view devicePath, SerialOpenError* error) {
  return OpenPort(devicePath, error, OpenFor::kProbe);
}

bool SetModemLine(const SerialLine& line, ModemLine which, bool raised, bool* gone) {
  if (gone) *gone = false;
  if (!line.IsOpen()) return false;
  if (SetLine(AsHandle(line.Handle()), which, raised)) return true;
  // It took the call at the open: a failure now means the device has gone.
  if (gone) *gone = true;
  if (auto held = g_heldDevices.find(line.Handle()); held != g_heldDevices.end())
    held->second.gone = true;
  return false;
}

std::size_t WriteSerialLine(const SerialLine& line, const char* bytes, std::size_t count,
                            bool* gone) {
  if (gone) *gone = false;
  if (!line.IsOpen() || count == 0) return 0;
  const HANDLE port = AsHandle(line.Handle());
  DWORD written = 0;
  BOOL ok = WriteFile(port, bytes, static_cast<DWORD>(count), &written, nullptr);
  if (!ok && GetLastError() == ERROR_OPERATION_ABORTED) {
    // A line error stops the driver's writes when fAbortOnError is on (the
    // driver's own setting, kept); clearing it lets them through again.
    DWORD errors = 0;
    ClearCommError(port, &errors, nullptr);
    ok = WriteFile(port, bytes, static_cast<DWORD>(count), &written, nullptr);
  }
  // A write that times out still succeeds, with fewer bytes; a failure means
  // the device itself has gone (a board off USB, under Wine a dead terminal).
  if (!ok) {
    if (gone) *gone = true;
    if (auto held = g_heldDevices.find(line.Handle()); held != g_heldDevices.end())
      held->second.gone = true;
    return 0;
  }
  return written;
}

}  // namespace platform
