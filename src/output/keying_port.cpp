// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/keying_port.h"

#include "output/event_log.h"
#include "output/line_keying.h"
#include "output/wait.h"
#include "platform/text.h"

#include <string>
#include <utility>

namespace output {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

// The held connection and where its board lives. When the line dies, the
// line goes and the rest stays, so the board can be found again.
struct HeldPort {
  platform::SerialLine line;
  std::u16string name;       // the port name it was opened for
  std::u16string path;       // the device path it was opened at
  std::u16string boardLink;  // the board's by-id link, when it has one
  std::int64_t openedNs = 0;
  bool lost = false;
};

HeldPort g_port;
std::int64_t g_boardStartMs = kBoardStartMs;
// The held port was last told to key down (whether or not the byte got through).
bool g_keyDown = false;
// This element's key-down code was held back, so its key-up code is too.
bool g_elementHeldBack = false;
platform::SerialOpenError g_lastOpenError = platform::SerialOpenError::kNone;
KeyingTrouble g_trouble;
// When the first key went down since WatchFirstKeyDown, on the wait clock.
std::optional<std::int64_t> g_firstKeyDownNs;
// What the log was told last about the keying port, so an element that finds
// the port as the one before did adds no line: the refusal, once per run and
// reason; the silence of a stuck line, once per run.
struct PortLogState {
  std::u16string refusedName;
  platform::SerialOpenError refusedWhy = platform::SerialOpenError::kNone;
  bool stuckLogged = false;
};
PortLogState g_portLog;

// Queued, never written here: a port's line costs the keying nothing.
void LogPort(std::string_view what, std::u16string_view name, std::u16string_view rest = {}) {
  LogEvent("Port " + std::string(what) + ": \"" + platform::ToUtf8(name) + "\"" +
           platform::ToUtf8(rest));
}

void LogPortOpened(std::string_view what) {
  g_portLog = PortLogState{};
  LogPort(what, g_port.name, u" (" + g_port.path + u")");
}

void LogPortRefused(std::u16string_view name) {
  if (g_portLog.refusedName == name && g_portLog.refusedWhy == g_lastOpenError) return;
  g_portLog.refusedName = std::u16string(name);
  g_portLog.refusedWhy = g_lastOpenError;
  LogPort("vägrad", name, u": " + DescribeOpenError(g_lastOpenError, name));
}

bool OpenAt(const std::u16string& path, std::u16string_view name) {
  // A line-keyed connection may hold this very device: it goes first.
  if (LinePortHeld()) DropLinePort();
  platform::SerialOpenError error = platform::SerialOpenError::kAbsent;
  platform::SerialLine line =
      path.empty() ? platform::SerialLine() : platform::OpenSerialLine(path, &error);
  if (!line.IsOpen()) {
    g_lastOpenError = error;
    return false;  // the port held before stays held
  }
  g_port.line = std::move(line);  // closes the one held before, disarmed
  g_port.name = std::u16string(name);
  g_port.path = path;
  g_port.boardLink = platform::SerialBoardLink(path);
  g_port.openedNs = WaitClockNs();
  g_port.lost = false;
  g_keyDown = false;
  return true;
}

void LoseLine() {
  g_port.line = platform::SerialLine();
  g_port.lost = true;
  g_keyDown = false;
  g_trouble.lost = true;
  LogPort("förlorad", g_port.name, u" (" + g_port.path + u")");
}

// A lost board comes back under its by-id link (a new node on Linux) or
// under its old path (Windows keeps the COM name). A failed open changes
// nothing, so while the board is away the next element looks there again.
void ReopenLostBoard() {
  const std::u16string name = g_port.name, path = g_port.path, link = g_port.boardLink;
  if ((!link.empty() && OpenAt(link, name)) || OpenAt(path, name)) {
    g_trouble.back = true;
    LogPortOpened("tillbaka");
  }
}

// Opens the named port unless it is held; a port held under another name
// carries on when the named one does not open.
void ReachPort(std::u16string_view portName) {
  if (g_port.name == portName) {
    // Held already: an open would only fail (and cost a system call per key
    // code); lost: look for the board again.
    if (g_port.lost) ReopenLostBoard();
    if (g_port.lost || g_port.line.IsOpen()) return;
  }
  if (OpenKeyingPort(portName)) {
    LogPortOpened("öppnad");
  } else {
    LogPortRefused(portName);
  }
}

std::int64_t BoardStartingMs() {
  if (!g_port.line.IsOpen()) return 0;
  const std::int64_t left = g_port.openedNs + g_boardStartMs * kNsPerMs - WaitClockNs();
  return left > 0 ? (left + kNsPerMs - 1) / kNsPerMs : 0;
}

void NoteMissedElement(std::u16string_view portName) {
  g_trouble.portName = std::u16string(portName);
  ++g_trouble.elementsMissed;
  if (g_port.line.IsOpen()) {
    // Held back while a board opened anew starts: what made it open anew
    // (its absence at first, its loss) is the reason, not a silent line.
    if (BoardStartingMs() > 0) return;
    g_trouble.stuck = true;  // held, alive, and took nothing
    if (!std::exchange(g_portLog.stuckLogged, true)) LogPort("svarar inte", portName);
  } else if (!g_port.lost) {
    g_trouble.openError = g_lastOpenError;
  }
}

}  // namespace

KeyingTrouble& RunTrouble() {
  return g_trouble;
}

void DropBoardPort() {
  if (g_keyDown) PutKeyCode(kKeyUpCode);
  g_port = HeldPort{};
  g_keyDown = false;
  g_elementHeldBack = false;
}

void SetBoardStartMs(std::int64_t ms) {
  g_boardStartMs = ms;
}

bool IsPortSelected(std::u16string_view name) {
  // Sorts after " ": a first unit above the blank, or a blank with more behind it.
  if (name.empty()) return false;
  return name[0] > u' ' || (name[0] == u' ' && name.size() > 1);
}

bool OpenKeyingPort(std::u16string_view name) {
  return OpenAt(platform::SerialDevicePath(name), name);
}

bool ProbeKeyingPort(std::u16string_view name) {
  return platform::ProbeSerialLine(platform::SerialDevicePath(name)).IsOpen();
}

int PutKeyCode(std::u16string_view code) {
  if (!g_port.line.IsOpen()) return 0;
  const std::string bytes = platform::ToUtf8(code);
  const bool down = code == kKeyDownCode;
  // Armed before the key goes down and disarmed once it is up, so a crash in
  // between still opens the key.
  if (down) platform::ArmCrashKeyUp(g_port.line, platform::ToUtf8(kKeyUpCode)[0]);
  g_keyDown = down;
  bool gone = false;
  const std::size_t written =
      platform::WriteSerialLine(g_port.line, bytes.data(), bytes.size(), &gone);
  if (!down) platform::DisarmCrashKeyUp();
  if (gone) LoseLine();
  return static_cast<int>(written);
}

void SendKeyCode(std::u16string_view portName, std::u16string_view code) {
  if (!IsPortSelected(portName)) {
    if (code == kKeyDownCode && !g_firstKeyDownNs) g_firstKeyDownNs = WaitClockNs();
    return;
  }
  if (NamesKeyingLine(portName)) {
    SendLineCode(portName, code);
    if (code == kKeyDownCode && !g_firstKeyDownNs) g_firstKeyDownNs = WaitClockNs();
    return;
  }
  if (code != kKeyDownCode) {
    if (!g_elementHeldBack) PutKeyCode(code);
    g_elementHeldBack = false;
    return;
  }
  ReachPort(portName);
  // A board that is still starting would take the code as garbage: the
  // element goes unkeyed rather than in part.
  g_elementHeldBack = !g_port.line.IsOpen() || BoardStartingMs() > 0;
  if (!g_elementHeldBack && PutKeyCode(code) == 1) {
    if (!g_firstKeyDownNs) g_firstKeyDownNs = WaitClockNs();
    ++g_trouble.elementsKeyed;
    return;
  }
  NoteMissedElement(portName);
}

void WatchFirstKeyDown() {
  g_firstKeyDownNs.reset();
}

std::optional<std::int64_t> FirstKeyDownNs() {
  return g_firstKeyDownNs;
}

void DropKeyingPort() {
  DropLinePort();
  g_port = HeldPort{};
  g_keyDown = false;
  g_elementHeldBack = false;
}

void ReleaseKey() {
  ReleaseLines();
  if (g_keyDown) PutKeyCode(kKeyUpCode);
}

std::int64_t PrepareKeyingPort(std::u16string_view portName) {
  if (!IsPortSelected(portName)) return 0;
  if (NamesKeyingLine(portName)) {
    // Nothing to start: a line keys at once.
    PrepareLinePort(portName);
    return 0;
  }
  ReachPort(portName);
  return BoardStartingMs();
}

void BeginKeyingRun() {
  g_trouble = KeyingTrouble{};
  g_portLog = PortLogState{};
}

std::optional<KeyingTrouble> KeyingTroubleOfRun() {
  if (g_trouble.elementsMissed == 0) return std::nullopt;
  return g_trouble;
}

}  // namespace output
