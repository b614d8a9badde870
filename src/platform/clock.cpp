/*
 * Gives the local date and time and its fixed text forms. LocalNow answers from the clock a test
 * set through SetLocalClock, and otherwise from the system through localtime_r. The formatters pad
 * each field with zeros, and the year to four digits.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {
namespace {
std::function<LocalTime()> g_clock;

QString Two(int n) {
  return QString::number(n).rightJustified(2, u'0');
}
}  // namespace

LocalTime LocalNow() {
  if (g_clock) return g_clock();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

QString FormatDate(const LocalTime& t) {
  return QString::number(t.year).rightJustified(4, u'0') + u'-' + Two(t.month) + u'-' + Two(t.day);
}

QString FormatTime(const LocalTime& t) {
  return Two(t.hour) + u':' + Two(t.minute) + u':' + Two(t.second);
}

QString FormatMinuteStamp(const LocalTime& t) {
  return FormatDate(t) + u' ' + Two(t.hour) + u':' + Two(t.minute);
}

void SetLocalClock(std::function<LocalTime()> clock) {
  g_clock = std::move(clock);
}

}  // namespace platform
