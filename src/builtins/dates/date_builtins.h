// Dates: reals counting days since 1899-12-30 00:00 UTC (the fraction is the time of day), always
// an instant; the time-zone switch chooses whether calendar fields are read and built in local time
// or in UTC. Instants before 1970-01-01 00:00:00 UTC cannot be broken down or built.
//
// The date strings switch the process locale to the user's default for the call (main thread only).
#pragma once

#include <cstdint>
#include <ctime>

// Registers the 43 date built-ins, date_current_datetime ... date_get_timezone.
void Date_AddFunctions();

// The calendar fields of the current system time in the active zone.
struct tm Date_GetCurrentTime();

// Seconds from the start of the year to the given moment (month 1-12, day from 1), with the leap
// rule for the year; 0 for a negative year.
int32_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second);

// Month lengths (month 1-12; 0 outside) and the leap rule: y mod 4 = 0 and (y mod 400 = 0 or
// y mod 100 != 0).
int32_t Date_DaysInMonth(int32_t year, int32_t month);
bool Date_IsLeapYear(int32_t year);

// The date of an instant given in seconds since 1970-01-01 00:00:00 UTC, and back (truncated).
double Date_FromEpoch(int64_t seconds);
int64_t Date_ToEpoch(double date);

// The time-zone switch: false (the start) for local time, true for UTC.
bool Date_UsesUTC();
void Date_SetUTC(bool utc);

// Breaks a date into calendar fields in the active zone; false for instants before 1970 or beyond
// what the platform converts or a year past INT_MAX (so tm_year + 1900 always fits).
[[nodiscard]] bool Date_Breakdown(double date, struct tm* fields);
// Builds the instant of calendar fields in the active zone, normalising fields out of range; false
// when the instant lies before 1970 or cannot be converted.
[[nodiscard]] bool Date_Build(struct tm* fields, double* date);
