// Serial ports on Win32: "COMn" opened as \\.\COMn with share mode 0, then
// 9600 8N1 without flow control and a write timeout of 100 ms a byte plus
// 10 ms. Windows refuses a second open of a port by its share mode; Wine lets
// it through, so the program also keeps its own list of the ports it holds
// and never opens one of them twice.

#include "platform/serial.h"

#include "platform/common/backend.h"
#include "platform/text.h"
#include "platform/windows/wide.h"

#include <windows.h>

#include <map>

namespace platform {
namespace {

constexpr DWORD kWriteMsPerByte = 100;
constexpr DWORD kWriteExtraMs = 10;
constexpr DWORD kQueueBytes = 64;

// A short name counts up to this many code units, as in the port field.
constexpr std::size_t kNameUnits = 59;

std::u16string g_devicePrefix = u"\\\\.\\";

HANDLE AsHandle(NativeHandle h) {
  return reinterpret_cast<HANDLE>(h);
}

// The open lines of this program and the device each one holds.
std::map<NativeHandle, std::wstring> g_heldDevices;

bool HeldHere(const std::wstring& device) {
  for (const auto& [handle, held] : g_heldDevices)
    if (CompareStringOrdinal(held.c_str(), -1, device.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
  return false;
}

void CloseLine(NativeHandle h) {
  g_heldDevices.erase(h);
  CloseHandle(AsHandle(h));
}

bool ApplyLineSettings(HANDLE port) {
  if (!SetupComm(port, kQueueBytes, kQueueBytes)) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) return false;
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  if (!SetCommState(port, &dcb)) return false;
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // nothing is read; a read would return at once
  timeouts.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
  timeouts.WriteTotalTimeoutConstant = kWriteExtraMs;
  return SetCommTimeouts(port, &timeouts) != 0;
}

}  // namespace

std::vector<std::u16string> DiscoveryPortNames() {
  std::vector<std::u16string> names;
  for (int n = 1; n <= 20; ++n) names.push_back(u"COM" + DecimalText(n));
  return names;
}

std::u16string SerialDevicePath(std::u16string_view name) {
  const std::u16string_view cut = name.substr(0, kNameUnits);
  if (!cut.starts_with(u"COM")) return {};
  const std::int64_t n = PortNumber(cut.substr(3));
  if (n < 1) return {};
  return g_devicePrefix + u"COM" + DecimalText(n);
}

void SetSerialDeviceDirectory(std::u16string directory) {
  g_devicePrefix = std::move(directory);
}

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

SerialLine OpenSerialLine(std::u16string_view devicePath) {
  if (devicePath.empty() || devicePath.find(u'\0') != std::u16string_view::npos) return {};
  const std::wstring device = Wide(devicePath);
  if (HeldHere(device)) return {};
  const HANDLE port = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) return {};
  SerialLine line(reinterpret_cast<NativeHandle>(port));
  g_heldDevices[line.Handle()] = device;
  line.MarkExclusive();  // share mode 0: nobody else opens it while held
  // A disk file or a pipe of that name is no port; GetCommState refuses the
  // character devices that are not.
  if (GetFileType(port) != FILE_TYPE_CHAR || !ApplyLineSettings(port)) return {};
  return line;
}

std::size_t WriteSerialLine(const SerialLine& line, const char* bytes, std::size_t count) {
  if (!line.IsOpen() || count == 0) return 0;
  DWORD written = 0;
  if (!WriteFile(AsHandle(line.Handle()), bytes, static_cast<DWORD>(count), &written, nullptr))
    return 0;  // the board is gone
  return written;
}

}  // namespace platform
