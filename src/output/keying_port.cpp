#include "output/keying_port.h"

#include "platform/serial.h"

#include <QFile>

namespace output {
namespace {

// A short name counts up to this many code units; a device path counts whole
// (a board's /dev/serial/by-id/... path is longer).
constexpr int kNameUnits = 59;

// The port names that survive the upper-case port field, and the device each
// stands for in the device directory.
struct PortFamily {
  QStringView prefix;
  QStringView device;
  int firstNumber;  // the number that stands for device number 0
};
constexpr PortFamily kPortFamilies[] = {
    {u"ACM", u"ttyACM", 0},
    {u"USB", u"ttyUSB", 0},
    {u"COM", u"ttyS", 1},  // COM1 is the first serial port, as under Wine
};

QString g_deviceDirectory = QStringLiteral("/dev");
platform::SerialLine g_keyingPort;
// The held port was last told to key down (whether or not the byte got through).
bool g_keyDown = false;

// Decimal without leading zeros and without sign; -1 when not such a number.
qint64 PortNumber(QStringView digits) {
  if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == u'0')) {
    return -1;
  }
  qint64 n = 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c.unicode() - u'0');
  }
  return n;
}

}  // namespace

bool IsPortSelected(const QString& name) {
  // Sorts after " ": a first unit above the blank, or a blank with more behind it.
  if (name.isEmpty()) return false;
  return name[0].unicode() > u' ' || (name[0] == u' ' && name.size() > 1);
}

QString DevicePathForPort(const QString& name) {
  const QString cut = name.startsWith(u'/') ? name : name.left(kNameUnits);
  if (cut.contains(QChar(0))) return {};  // the system would see a shorter path
  if (cut.startsWith(u'/')) return cut;
  for (const PortFamily& family : kPortFamilies) {
    if (!cut.startsWith(family.prefix)) continue;
    const qint64 n = PortNumber(QStringView(cut).mid(family.prefix.size()));
    if (n < family.firstNumber) return {};
    return g_deviceDirectory + u'/' + family.device.toString() +
           QString::number(n - family.firstNumber);
  }
  return {};
}

void SetDeviceDirectory(const QString& directory) {
  g_deviceDirectory = directory;
}

bool OpenKeyingPort(const QString& name) {
  const QString path = DevicePathForPort(name);
  if (path.isEmpty()) return false;
  platform::SerialLine line = platform::OpenSerialLine(QFile::encodeName(path).toStdString());
  if (!line.IsOpen()) return false;  // the port held before stays held
  g_keyingPort = std::move(line);    // closes the one held before
  g_keyDown = false;
  return true;
}

int PutKeyCode(const QString& code) {
  if (!g_keyingPort.IsOpen()) return 0;
  const QByteArray bytes = code.toLocal8Bit();
  g_keyDown = code == kKeyDownCode;
  return static_cast<int>(platform::WriteSerialLine(g_keyingPort, bytes.constData(),
                                                    static_cast<std::size_t>(bytes.size())));
}

void SendKeyCode(const QString& portName, const QString& code) {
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
