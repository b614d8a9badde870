#include "output/keying_port.h"

#include "platform/serial.h"
#include "platform/text.h"

#include <string>

namespace output {
namespace {
platform::SerialLine g_keyingPort;
// The held port was last told to key down (whether or not the byte got through).
bool g_keyDown = false;
}  // namespace

bool IsPortSelected(std::u16string_view name) {
  // Sorts after " ": a first unit above the blank, or a blank with more behind it.
  if (name.empty()) return false;
  return name[0] > u' ' || (name[0] == u' ' && name.size() > 1);
}

bool OpenKeyingPort(std::u16string_view name) {
  const std::u16string path = platform::SerialDevicePath(name);
  if (path.empty()) return false;
  platform::SerialLine line = platform::OpenSerialLine(path);
  if (!line.IsOpen()) return false;  // the port held before stays held
  g_keyingPort = std::move(line);    // closes the one held before
  g_keyDown = false;
  return true;
}

int PutKeyCode(std::u16string_view code) {
  if (!g_keyingPort.IsOpen()) return 0;
  const std::string bytes = platform::ToUtf8(code);
  g_keyDown = code == kKeyDownCode;
  return static_cast<int>(platform::WriteSerialLine(g_keyingPort, bytes.data(), bytes.size()));
}

void SendKeyCode(std::u16string_view portName, std::u16string_view code) {
  if (!IsPortSelected(portName)) return;
  // The open fails while the port is held, which is what keeps it open once
  // between elements; the held one takes the code either way.
  OpenKeyingPort(portName);
  PutKeyCode(code);
}

void DropKeyingPort() {
  g_keyingPort = platform::SerialLine();
  g_keyDown = false;
}

void ReleaseKey() {
  if (g_keyDown) PutKeyCode(kKeyUpCode);
}

}  // namespace output
