#pragma once
// The one calendar routine of the model: the day of the year, with the February
// rule of its caller named. The modules' arithmetic keeps February at 28 days; the
// set-up's model period and the land-use days follow the Gregorian leap years.

namespace calendar {

// Days per month of the modules' calendar arithmetic (index 1..12; February 28).
inline constexpr int kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// February of the modules' calendar: always 28 days.
inline constexpr int kFebruaryOfModules = 28;

constexpr bool IsGregorianLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// February of the year by the Gregorian rule.
constexpr int GregorianFebruary(long year) { return IsGregorianLeapYear(year) ? 29 : 28; }

// Length of month 1..12 with February of februaryDays.
constexpr int MonthLength(int month, int februaryDays) { return month == 2 ? februaryDays : kDaysPerMonth[month]; }

// The day plus the lengths of the months before the month (at most the twelve of a
// year; none for a month below 2), February counted with februaryDays.
constexpr int DayOfYear(int day, int month, int februaryDays) {
  int days = day;
  for (int m = 1; m < month && m <= 12; ++m) days += MonthLength(m, februaryDays);
  return days;
}

}  // namespace calendar
