#pragma once
// A serial line held for keying: a tty opened exclusively, raw 9600 8N1, no
// flow control, RTS dropped. Only ttys open; anything else is refused unwritten.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Owns the open descriptor; closing gives up the exclusive hold.
class SerialLine {
 public:
  SerialLine() = default;
  explicit SerialLine(int fd) : fd_(fd) {}
  SerialLine(SerialLine&& other) noexcept : fd_(other.fd_), exclusive_(other.exclusive_) {
    other.fd_ = -1;
    other.exclusive_ = false;
  }
  SerialLine& operator=(SerialLine&& other) noexcept;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  ~SerialLine();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // This line made the tty exclusive, so its close lifts that again; a line
  // that failed to open must never lift another holder's exclusivity.
  void MarkExclusive() { exclusive_ = true; }

 private:
  int fd_ = -1;
  bool exclusive_ = false;
};

// Not open when the path is no tty, is held already (by anyone) or refuses the
// line settings.
SerialLine OpenSerialLine(const std::string& path);
// Writes the bytes within 100 ms a byte plus 10 ms; the number written. A line
// that has gone away (unplugged, hung up) takes nothing and answers at once.
std::size_t WriteSerialLine(const SerialLine& line, const char* bytes, std::size_t count);

}  // namespace platform
