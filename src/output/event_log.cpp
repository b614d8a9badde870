// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/event_log.h"

#include <chrono>
#include <ctime>
#include <string>

namespace output {
namespace {

std::FILE* logFile = nullptr;
std::FILE* echo = nullptr;
std::string programName;

std::string Stamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms));
  return text;
}

}  // namespace

void OpenEventLog(std::string_view program) {
  programName = program;
  logFile = std::fopen("brivano.log", "a");
  LogEvent(programName + " startar");
}

void CloseEventLog() {
  if (!logFile) return;
  LogEvent(programName + " avslutas");
  std::fclose(logFile);
  logFile = nullptr;
}

void LogEvent(std::string_view text) {
  const std::string line = Stamp() + ' ' + std::string(text) + '\n';
  if (logFile) {
    std::fputs(line.c_str(), logFile);
    std::fflush(logFile);
  }
  if (echo) {
    std::fputs(line.c_str(), echo);
    std::fflush(echo);
  }
}

void EchoEventLog(std::FILE* stream) {
  echo = stream;
}

}  // namespace output
