#pragma once
// Dates of the model: hour, day, month, year, compared through DateKey, in which
// every month counts 31 days and every year 12 such months.

#include "framework/calendar.h"

constexpr int DateKey(int year, int month, int day, int hour) { return 8928 * year + 744 * month + 24 * day + hour; }

// Days per month of the modules' calendar arithmetic (index 1..12; February 28).
using calendar::kDaysPerMonth;

struct ModelDate {
  int hour = 0;
  int day = 0;
  int month = 0;
  int year = 0;
  constexpr int Key() const { return DateKey(year, month, day, hour); }
};
