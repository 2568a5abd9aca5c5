// The date representation and the calendar conversions in the active zone.
#include "builtins/dates/date_builtins.h"

#include <climits>
#include <cmath>

#include "runtime/conversions/value_convert.h"

namespace {

constexpr double kEpochDate = 25569.0; // 1970-01-01 as a date
constexpr double kSecondsPerDay = 86400.0;
// February has its common length here; the functions that read the table add the leap day
// themselves.
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool g_DateUTC = false;

bool IsLeapYear(int32_t year) {
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

} // namespace

double Date_FromEpoch(int64_t seconds) {
    // The half second keeps the round trip exact, because a value rounded slightly low would lose
    // a second when Date_ToEpoch truncates. Second 0 becomes 25569 + 0.5 / 86400, comes back as
    // about 0.5 and truncates to 0.
    return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kEpochDate;
}

int64_t Date_ToEpoch(double date) {
    return Double_ToInt64((date - kEpochDate) * kSecondsPerDay);
}

bool Date_UsesUTC() {
    return g_DateUTC;
}

void Date_SetUTC(bool utc) {
    g_DateUTC = utc;
}

bool Date_Breakdown(double date, struct tm* fields) {
    const int64_t seconds = Date_ToEpoch(date);
    if (seconds < 0 || std::isnan(date)) return false;
    const time_t instant = static_cast<time_t>(seconds);
    if ((g_DateUTC ? gmtime_r(&instant, fields) : localtime_r(&instant, fields)) == nullptr) return false;
    // The platform goes on to the year INT_MAX + 1900, which the year fields of dates cannot hold.
    return fields->tm_year <= INT_MAX - 1900;
}

bool Date_Build(struct tm* fields, double* date) {
    const time_t instant = g_DateUTC ? timegm(fields) : mktime(fields);
    // mktime and timegm report failure as -1, which is also the last second before 1970, so one
    // test covers both; *date stays untouched.
    if (instant < 0) return false;
    *date = Date_FromEpoch(static_cast<int64_t>(instant));
    return true;
}

struct tm Date_GetCurrentTime() {
    struct tm fields {};
    const time_t now = time(nullptr);
    if (g_DateUTC)
        gmtime_r(&now, &fields);
    else
        localtime_r(&now, &fields);
    return fields;
}

int32_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second) {
    if (year < 0) return 0;
    int32_t days = day - 1;
    // Sums the whole months before this one; the bound of 12 keeps a larger month inside the
    // table. 1 March 2024 gives 31 + 29 = 60 days, so 5184000 seconds at midnight.
    for (int32_t m = 1; m < month && m <= 12; ++m)
        days += kMonthDays[m - 1] + (m == 2 && IsLeapYear(year) ? 1 : 0);
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

int32_t Date_DaysInMonth(int32_t year, int32_t month) {
    if (month < 1 || month > 12) return 0;
    return kMonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool Date_IsLeapYear(int32_t year) {
    return IsLeapYear(year);
}
