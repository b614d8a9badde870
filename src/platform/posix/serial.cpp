// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial.h"

#include "platform/common/backend.h"
#include "platform/posix/crash.h"
#include "platform/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {
namespace {

void CloseLine(int fd, bool exclusive) {
  DisarmCrashKeyUpOf(fd);  // the number may stand for something else next
  if (exclusive) ioctl(fd, TIOCNXCL);
  close(fd);
}

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
}

bool IsCharacterDevice(const struct stat& st) {
  return S_ISCHR(st.st_mode);
}

bool ApplyLineSettings(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  if (cfsetispeed(&tio, B9600) != 0 || cfsetospeed(&tio, B9600) != 0) return false;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
  // tcsetattr succeeds when any one change took; only the read-back tells.
  termios got{};
  if (tcgetattr(fd, &got) != 0) return false;
  const tcflag_t line = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
  return (got.c_cflag & line) == (CS8 | CLOCAL | CREAD) && cfgetospeed(&got) == B9600 &&
         cfgetispeed(&got) == B9600 && (got.c_oflag & OPOST) == 0;
}

// The port names that survive the upper-case port field, and the device each
// stands for in the device directory.
struct PortFamily {
  std::u16string_view prefix;
  std::u16string_view device;
  std::int64_t firstNumber;  // the number that stands for device number 0
};
constexpr PortFamily kPortFamilies[] = {
    {u"ACM", u"ttyACM", 0},
    {u"USB", u"ttyUSB", 0},
    {u"COM", u"ttyS", 1},  // COM1 is the first serial port, as under Wine
};

std::u16string g_deviceDirectory = u"/dev";
// udev names a USB serial board here after its serial number, so the link
// stays with the board whichever ttyACMn it gets.
std::u16string g_boardLinkDirectory = u"/dev/serial/by-id";

}  // namespace

std::vector<std::u16string> DiscoveryPortNames() {
  std::vector<std::u16string> names;
  for (const char16_t* prefix : {u"ACM", u"USB"})
    for (int n = 0; n <= 9; ++n) names.push_back(prefix + DecimalText(n));
  return names;
}

std::u16string SerialDevicePath(std::u16string_view name) {
  const std::u16string_view cut = name.starts_with(u'/') ? name : name.substr(0, kPortNameUnits);
  if (cut.find(u'\0') != std::u16string_view::npos)
    return {};  // the system would see a shorter path
  if (cut.starts_with(u'/')) return std::u16string(cut);
  for (const PortFamily& family : kPortFamilies) {
    if (!cut.starts_with(family.prefix)) continue;
    const std::int64_t n = PortNumber(cut.substr(family.prefix.size()));
    if (n < family.firstNumber) return {};
    return g_deviceDirectory + u'/' + std::u16string(family.device) +
           DecimalText(n - family.firstNumber);
  }
  return {};
}

void SetSerialDeviceDirectory(std::u16string directory) {
  g_deviceDirectory = std::move(directory);
}

std::u16string SerialBoardLink(std::u16string_view devicePath) {
  struct stat device {};
  if (stat(ToUtf8(devicePath).c_str(), &device) != 0 || !IsCharacterDevice(device)) return {};
  const std::string directory = ToUtf8(g_boardLinkDirectory);
  DIR* links = opendir(directory.c_str());
  if (!links) return {};
  std::u16string found;
  while (const dirent* entry = readdir(links)) {
    const std::string link = directory + '/' + entry->d_name;
    struct stat target {};
    if (entry->d_name[0] == '.' || stat(link.c_str(), &target) != 0) continue;
    if (IsCharacterDevice(target) && target.st_rdev == device.st_rdev) {
      found = FromUtf8(link);
      break;
    }
  }
  closedir(links);
  return found;
}

void SetSerialBoardLinkDirectory(std::u16string directory) {
  g_boardLinkDirectory = std::move(directory);
}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
  if (this != &other) {
    const NativeHandle old = handle_;
    const bool oldExclusive = exclusive_;
    handle_ = other.handle_;
    exclusive_ = other.exclusive_;
    other.handle_ = kNoHandle;
    other.exclusive_ = false;
    if (old != kNoHandle) CloseLine(static_cast<int>(old), oldExclusive);
  }
  return *this;
}

SerialLine::~SerialLine() {
  if (handle_ != kNoHandle) CloseLine(static_cast<int>(handle_), exclusive_);
}

namespace {

// What an open is for: the board (its settings, DTR as the open leaves it),
// start-up's probe, or keying on the modem lines.
enum class OpenFor { kBoard, kProbe, kModemLines };

constexpr int kBothLines = TIOCM_DTR | TIOCM_RTS;

int LineBit(ModemLine which) {
  return which == ModemLine::kDtr ? TIOCM_DTR : TIOCM_RTS;
}

// Raw 8N1 at speed B0: no byte goes out, and the port's driver keeps B0 for
// the next open, which then raises no line (a speed does). Hang-up on close
// drops the lines should anything have raised them.
bool ApplyModemLineSettings(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
  if (cfsetispeed(&tio, B0) != 0 || cfsetospeed(&tio, B0) != 0) return false;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool IsGoneError(int error) {
  return error == EIO || error == ENXIO || error == ENODEV;
}

SerialLine OpenPort(std::u16string_view devicePath, SerialOpenError* error, OpenFor purpose) {
  SerialOpenError ignored = SerialOpenError::kNone;
  SerialOpenError& why = error ? *error : ignored;
  why = SerialOpenError::kNone;
  const std::string path = ToUtf8(devicePath);
  // Refuse files, FIFOs and directories before opening anything: opening a FIFO
  // could block, and a file would be written to.
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    why = errno == EACCES ? SerialOpenError::kNoPermission : SerialOpenError::kAbsent;
    return {};
  }
  why = SerialOpenError::kNotSerial;
  if (!IsCharacterDevice(st)) return {};
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A tty held with TIOCEXCL answers EBUSY; an unplugged board's node can
    // linger for a moment and answer ENXIO or ENODEV.
    if (errno == EACCES || errno == EPERM) why = SerialOpenError::kNoPermission;
    if (errno == EBUSY) why = SerialOpenError::kBusy;
    if (errno == ENOENT || errno == ENXIO || errno == ENODEV) why = SerialOpenError::kAbsent;
    return {};
  }
  SerialLine line(fd);
  // The path may have been swapped since the stat; /dev/null and the like are
  // character devices but no ttys.
  termios probe{};
  if (fstat(fd, &st) != 0 || !IsCharacterDevice(st) || tcgetattr(fd, &probe) != 0) return {};
  // The lock makes a second open fail even for root, whom TIOCEXCL lets through.
  why = SerialOpenError::kBusy;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return {};
  // A program that holds the port with TIOCEXCL alone is let through only for
  // root; the port is theirs all the same.
  int alreadyExclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &alreadyExclusive) == 0 && alreadyExclusive != 0) return {};
  // The port is ours: the lines the open raised drop before anything else,
  // so a transmitter wired to them keys for no longer than these few calls.
  if (purpose != OpenFor::kBoard) {
    int both = kBothLines;
    if (ioctl(fd, TIOCMBIC, &both) != 0 && purpose == OpenFor::kModemLines) {
      why = SerialOpenError::kNoModemLines;
      return {};
    }
  }
  why = SerialOpenError::kBusy;
  if (ioctl(fd, TIOCEXCL) != 0) return {};
  line.MarkExclusive();
  why = SerialOpenError::kRefused;
  if (purpose == OpenFor::kModemLines) {
    if (!ApplyModemLineSettings(fd)) return {};
  } else if (purpose == OpenFor::kProbe && cfgetospeed(&probe) == B0) {
    // Left at B0 by line keying: a speed now would raise both lines.
  } else {
    if (!ApplyLineSettings(fd)) return {};
    int rts = TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &rts) != 0 && errno != ENOTTY && errno != EINVAL) return {};
  }
  why = SerialOpenError::kNone;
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
  int bit = LineBit(which);
  if (ioctl(static_cast<int>(line.Handle()), raised ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
  if (gone && IsGoneError(errno)) *gone = true;
  return false;
}

std::size_t WriteSerialLine(const SerialLine& line, const char* bytes, std::size_t count,
                            bool* gone) {
  if (gone) *gone = false;
  if (!line.IsOpen()) return 0;
  const std::int64_t deadline =
      NowMs() + kWriteMsPerByte * static_cast<std::int64_t>(count) + kWriteExtraMs;
  std::size_t written = 0;
  while (written < count) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd pfd{static_cast<int>(line.Handle()), POLLOUT, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    // The board is gone (unplugged, or the other end of the line closed).
    if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      if (gone) *gone = true;
      break;
    }
    const ssize_t n = write(static_cast<int>(line.Handle()), bytes + written, count - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      if (gone) *gone = true;  // EIO, ENXIO, ENODEV: gone as well
      break;
    }
  }
  return written;
}

}  // namespace platform
