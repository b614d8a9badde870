// SPDX-License-Identifier: GPL-3.0-or-later
// The key line follows the elements exactly where the board would get its
// key codes; the PTT line rises a lead before a transmission's first key-down
// and falls a tail after its last key-up. Nothing is ever written to the
// port. Every way out leaves both lines at their idle levels, a crash too.

#include "output/line_keying.h"

#include "output/event_log.h"
#include "output/port_field.h"
#include "output/wait.h"
#include "platform/text.h"

#include <optional>
#include <string>
#include <utility>

namespace output {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

struct LinePort {
  platform::SerialLine line;
  std::u16string name;  // the port field it was opened for, suffix and all
  std::u16string path;
  std::u16string boardLink;
  PortField form;
  bool lost = false;
  bool keyActive = false;
  bool pttActive = false;
  std::int64_t lastKeyUpNs = 0;
};

LinePort g_lines;
// This element's key-down found no line, so its key-up touches none either.
bool g_heldBack = false;
platform::SerialOpenError g_lastError = platform::SerialOpenError::kNone;
std::u16string g_refusalLogged;

void Log(std::string_view what, std::u16string_view name, std::u16string_view rest = {}) {
  LogEvent("Port " + std::string(what) + ": \"" + platform::ToUtf8(name) + "\"" +
           platform::ToUtf8(rest));
}

// A line's level for a state: an inverted line is raised while idle.
bool Level(const LineUse& use, bool active) {
  return active != use.inverted;
}

bool IdleLevel(const LinePort& port, platform::ModemLine which) {
  for (const std::optional<LineUse>& use : {port.form.key, port.form.ptt})
    if (use && use->line == which) return Level(*use, false);
  return false;  // a line the port does not use stays down
}

// While the key or PTT is active, a crash puts both lines back to idle.
void ArmCrash() {
  if (g_lines.keyActive || g_lines.pttActive) {
    platform::ArmCrashLinesIdle(g_lines.line, IdleLevel(g_lines, platform::ModemLine::kDtr),
                                IdleLevel(g_lines, platform::ModemLine::kRts));
  } else {
    platform::DisarmCrashKeyUp();
  }
}

void LoseLines() {
  g_lines.line = platform::SerialLine();
  g_lines.lost = true;
  g_lines.keyActive = g_lines.pttActive = false;
  RunTrouble().lost = true;
  Log("förlorad", g_lines.name, u" (" + g_lines.path + u")");
}

// Sets a used line active or idle; a failure means the adapter has gone.
bool Drive(const LineUse& use, bool active) {
  if (!g_lines.line.IsOpen()) return false;
  bool gone = false;
  if (platform::SetModemLine(g_lines.line, use.line, Level(use, active), &gone)) return true;
  LoseLines();
  return false;
}

// A suffix names no board of ours: a genuine Uno or Arduino board runs the
// sketch, and toggling its DTR would reset it at every element.
bool IsSketchBoard(std::u16string_view link) {
  std::u16string lower(link);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
  return lower.find(u"arduino") != std::u16string::npos;
}

bool OpenAt(const std::u16string& path, std::u16string_view name, const PortField& form) {
  platform::SerialOpenError error = platform::SerialOpenError::kAbsent;
  const std::u16string link = path.empty() ? std::u16string() : platform::SerialBoardLink(path);
  if (IsSketchBoard(link)) {
    g_lastError = platform::SerialOpenError::kNone;
    RunTrouble().sketchBoard = true;
    return false;
  }
  // The board's connection may hold this very device; a line-keyed name
  // never falls back on it anyway.
  DropBoardPort();
  platform::SerialLine line =
      path.empty() ? platform::SerialLine() : platform::OpenModemLinePort(path, &error);
  if (!line.IsOpen()) {
    g_lastError = error;
    return false;
  }
  DropLinePort();
  g_lines.line = std::move(line);
  g_lines.name = std::u16string(name);
  g_lines.path = path;
  g_lines.boardLink = link;
  g_lines.form = form;
  // Both lines are down now; an inverted one idles raised.
  for (const std::optional<LineUse>& use : {form.key, form.ptt})
    if (use && use->inverted && !Drive(*use, false)) return false;
  g_refusalLogged.clear();
  return true;
}

void ReachLines(std::u16string_view portName, const PortField& form) {
  if (g_lines.name == portName) {
    if (g_lines.line.IsOpen()) return;
    if (g_lines.lost) {
      const std::u16string name = g_lines.name, path = g_lines.path, link = g_lines.boardLink;
      if ((!link.empty() && OpenAt(link, name, form)) || OpenAt(path, name, form)) {
        RunTrouble().back = true;
        Log("tillbaka", name, u" (" + g_lines.path + u")");
      }
      return;
    }
  }
  if (form.badSuffix) return;
  const std::u16string path = platform::SerialDevicePath(form.port);
  if (OpenAt(path, portName, form)) {
    Log("öppnad för linjenyckling", portName, u" (" + path + u")");
  } else if (g_refusalLogged != portName) {
    g_refusalLogged = std::u16string(portName);
    Log("vägrad", portName);
  }
}

void NoteMissed(std::u16string_view portName, const PortField& form) {
  KeyingTrouble& trouble = RunTrouble();
  trouble.portName = std::u16string(portName);
  ++trouble.elementsMissed;
  if (form.badSuffix) {
    trouble.badSuffix = true;
  } else if (!g_lines.lost && !trouble.sketchBoard) {
    trouble.openError = g_lastError;
  }
}

}  // namespace

bool NamesKeyingLine(std::u16string_view portName) {
  const PortField form = ReadPortField(portName);
  return form.key.has_value() || form.badSuffix;
}

void SendLineCode(std::u16string_view portName, std::u16string_view code) {
  const PortField form = ReadPortField(portName);
  if (code != kKeyDownCode) {
    if (!g_heldBack && g_lines.keyActive && form.key) {
      g_lines.keyActive = false;
      g_lines.lastKeyUpNs = WaitClockNs();
      Drive(*form.key, false);
      ArmCrash();
    }
    g_heldBack = false;
    return;
  }
  ReachLines(portName, form);
  g_heldBack = !g_lines.line.IsOpen() || g_lines.name != portName;
  if (!g_heldBack) {
    g_lines.keyActive = true;
    ArmCrash();  // before the key goes active
    if (Drive(*form.key, true)) {
      ++RunTrouble().elementsKeyed;
      return;
    }
    g_heldBack = true;
  }
  NoteMissed(portName, form);
}

void PrepareLinePort(std::u16string_view portName) {
  ReachLines(portName, ReadPortField(portName));
}

void ReleaseLines() {
  if (!g_lines.line.IsOpen()) return;
  if (g_lines.keyActive && g_lines.form.key) Drive(*g_lines.form.key, false);
  if (g_lines.pttActive && g_lines.form.ptt) Drive(*g_lines.form.ptt, false);
  g_lines.keyActive = g_lines.pttActive = false;
  ArmCrash();
}

void DropLinePort() {
  ReleaseLines();
  g_lines = LinePort{};
  g_heldBack = false;
}

bool LinePortHeld() {
  return g_lines.line.IsOpen() || g_lines.lost;
}

void ReadyToKey(std::u16string_view portName) {
  if (!IsPortSelected(portName) || !NamesKeyingLine(portName)) return;
  const PortField form = ReadPortField(portName);
  if (!form.ptt) return;
  ReachLines(portName, form);
  if (!g_lines.line.IsOpen() || g_lines.name != portName || g_lines.pttActive) return;
  g_lines.pttActive = true;
  ArmCrash();
  if (Drive(*form.ptt, true)) WaitMs(kPttLeadMs);
}

void EndTransmission(std::u16string_view portName) {
  if (!g_lines.pttActive || g_lines.name != portName || !g_lines.form.ptt) return;
  // The tail runs from the last key-up; the text's last gaps have mostly
  // covered it by now.
  const std::int64_t leftNs = g_lines.lastKeyUpNs + kPttTailMs * kNsPerMs - WaitClockNs();
  if (leftNs > 0) WaitMs((leftNs + kNsPerMs - 1) / kNsPerMs);
  g_lines.pttActive = false;
  Drive(*g_lines.form.ptt, false);
  ArmCrash();
}

}  // namespace output
