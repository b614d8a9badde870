#pragma once
// Local date and time in the keyer's fixed text forms.

#include <QString>

#include <functional>

namespace platform {

struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime LocalNow();
QString FormatDate(const LocalTime& t);         // "%yyyy-%mm-%dd"
QString FormatTime(const LocalTime& t);         // "%hh:%ii:%ss"
QString FormatMinuteStamp(const LocalTime& t);  // "%yyyy-%mm-%dd %hh:%ii"

// Tests set the local time; an empty function restores the system clock.
void SetLocalClock(std::function<LocalTime()> clock);

}  // namespace platform
