/*
 * Turns a moment into a file name and moves a moment on by one second by calendar arithmetic
 * alone, without asking the system.
 */
#include "app/default_name.h"

namespace {

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year))
    return 29;
  // A month outside 1 to 12 counts as 31 days, so the table is not read past its ends.
  return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

}  // namespace

std::string DefaultName(const LocalTime& time) {
  return FormatDate("yyyy_mm_dd_hhnnss", time) + ".xml";
}

LocalTime NextSecond(LocalTime time) {
  // A field that overflows is reset and carries into the next: 2013-12-31 23:59:59 becomes
  // 2014-01-01 00:00:00.
  if (++time.second < 60)
    return time;
  time.second = 0;
  if (++time.minute < 60)
    return time;
  time.minute = 0;
  if (++time.hour < 24)
    return time;
  time.hour = 0;
  if (++time.day <= DaysInMonth(time.year, time.month))
    return time;
  time.day = 1;
  if (++time.month <= 12)
    return time;
  time.month = 1;
  ++time.year;
  return time;
}
