// The date built-ins.
#include "builtins/dates/date_builtins.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/system/platform_locale.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

using Builtin = BuiltinBody;

// The first argument broken down; false when it cannot be.
bool FieldsOf(const RValue* args, int index, struct tm* fields) {
    return Date_Breakdown(Arg_GetReal(args, index), fields);
}

void Answer(RValue* result, double value) {
    RValue_ReplaceWithReal(result, value);
}

// A getter of one field, or fallback when the date cannot be broken down.
template <typename Field> void Get(RValue* result, const RValue* args, double fallback, Field field) {
    struct tm fields {};
    Answer(result, FieldsOf(args, 0, &fields) ? field(fields) : fallback);
}

// The seconds into the year of the fields, with the day of month shifted by dayShift.
int32_t IntoYear(const struct tm& f, int32_t dayShift) {
    // struct tm counts years from 1900 and months from 0, while the callee wants the full year and
    // months from 1. A dayShift of 1 makes 1 January come out as 86400 seconds, so that dividing
    // by 86400 numbers the days from 1; a shift of 0 gives the seconds since the year began.
    return Date_SecondsIntoYear(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday + dayShift, f.tm_hour, f.tm_min,
                                f.tm_sec);
}

// field += amount, when the sum fits the field; false (the field unchanged) otherwise.
bool AddTo(int& field, int64_t amount) {
    // The sum is taken in 64 bits, where an int plus seven times a 32-bit amount cannot overflow,
    // and only then compared with the int range.
    const int64_t sum = int64_t{field} + amount;
    if (sum < INT_MIN || sum > INT_MAX) return false;
    field = static_cast<int>(sum);
    return true;
}

// Adds amount to one field of the broken-down date and builds it again with the breakdown's
// daylight-saving flag (the rebuild is not checked); -1 when the date cannot be broken down. A sum
// that no field can hold is a date the rebuild cannot make: its failure value.
template <typename Field> void Increment(RValue* result, const RValue* args, Field field) {
    struct tm fields {};
    if (!FieldsOf(args, 0, &fields)) {
        Answer(result, -1);
        return;
    }
    time_t instant = -1;
    // The normalising in mktime or timegm does the carrying: 31 January 2023 plus one month is 31
    // February, which becomes 3 March. tm_isdst stays as broken down, unlike in Rebuild, so mktime
    // first presumes the original date's daylight-saving state. When field refuses the sum,
    // nothing is converted and instant stays -1.
    if (field(fields, int64_t{Arg_GetInt32(args, 1)}))
        instant = Date_UsesUTC() ? timegm(&fields) : mktime(&fields);
    if (instant < 0) instant = -1; // the conversion's failure value, as for instants before 1970
    // A failed rebuild therefore answers Date_FromEpoch(-1), about 25568.999994, and not the -1 of
    // a failed breakdown.
    Answer(result, Date_FromEpoch(static_cast<int64_t>(instant)));
}

void Span(RValue* result, const RValue* args, double factor) {
    const double first = Arg_GetReal(args, 0), second = Arg_GetReal(args, 1);
    Answer(result, std::fabs(first - second) * factor);
}

// Answers -1, 0 or 1 for a below, equal to or above b; a NaN on either side fails both tests and
// yields -1.
int CompareNumbers(double a, double b) {
    return a == b ? 0 : (a > b ? 1 : -1);
}

// Compares the keys of two broken-down dates; when either cannot be broken down, compares the dates.
template <typename Key> void CompareBy(RValue* result, const RValue* args, Key key) {
    const double a = Arg_GetReal(args, 0);
    const double b = Arg_GetReal(args, 1);
    struct tm fa {
    }, fb{};
    // One date that cannot be broken down is enough to abandon the keys for both, so that two
    // values of the same kind are compared.
    if (!Date_Breakdown(a, &fa) || !Date_Breakdown(b, &fb)) {
        Answer(result, CompareNumbers(a, b));
        return;
    }
    Answer(result, CompareNumbers(key(fa), key(fb)));
}

// strftime of the date in the user's locale, or "invalid time".
void Format(RValue* result, const RValue* args, const char* format) {
    struct tm fields {};
    if (!FieldsOf(args, 0, &fields)) {
        RValue_SetString(result, "invalid time");
        return;
    }
    char text[1024];
    const size_t length = PlatformUserLocale().FormatTime(text, sizeof text, format, &fields);
    text[length] = '\0';
    RValue_SetString(result, text);
}

void CurrentDatetime(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Answer(result, Date_FromEpoch(static_cast<int64_t>(time(nullptr))));
}

void CreateDatetime(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    struct tm fields {};
    const int32_t year = Arg_GetInt32(args, 0);
    // Years below 1900 are clamped to 1900, which also keeps the subtraction from overflowing for
    // very negative years. Such a date then fails in Date_Build unless the other fields carry it
    // past the start of 1970.
    fields.tm_year = year < 1900 ? 0 : year - 1900;
    // The subtraction is done in 64 bits because INT32_MIN minus 1 would overflow an int. Months
    // outside 1-12 are not refused: month 13 becomes index 12, which normalises to January of the
    // next year.
    fields.tm_mon = static_cast<int>(std::max<int64_t>(int64_t{Arg_GetInt32(args, 1)} - 1, INT32_MIN));
    fields.tm_mday = Arg_GetInt32(args, 2);
    fields.tm_hour = Arg_GetInt32(args, 3);
    fields.tm_min = Arg_GetInt32(args, 4);
    fields.tm_sec = Arg_GetInt32(args, 5);
    // -1 leaves it to mktime to work out whether daylight saving applies at that moment.
    fields.tm_isdst = -1;
    double date = 0;
    if (!Date_Build(&fields, &date)) {
        Answer(result, 0);
        Code_RaiseErrorText("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    Answer(result, date);
}

void ValidDatetime(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t year = Arg_GetInt32(args, 0);
    const int32_t month = Arg_GetInt32(args, 1);
    const int32_t day = Arg_GetInt32(args, 2);
    const int32_t hour = Arg_GetInt32(args, 3);
    const int32_t minute = Arg_GetInt32(args, 4);
    const int32_t second = Arg_GetInt32(args, 5);
    // Checks the numbers only, with no conversion, so the answer does not depend on the zone.
    // Date_DaysInMonth settles the last day: 29 February passes for 2024 and fails for 2023.
    // Fields out of range, which CreateDatetime lets the conversion normalise, are invalid here.
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 &&
                       day <= Date_DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
                       minute <= 59 && second >= 0 && second <= 59;
    Answer(result, valid ? 1 : 0);
}

// Rebuilds the date's fields after change; -1 when the date cannot be broken down or rebuilt.
template <typename Change> void Rebuild(RValue* result, const RValue* args, Change change) {
    struct tm fields {};
    double date = -1;
    if (FieldsOf(args, 0, &fields)) {
        change(fields);
        // The changed fields can fall under another daylight-saving state than the original, as
        // when TimeOf moves a July date to January, so the old flag is discarded and mktime
        // decides anew.
        fields.tm_isdst = -1;
        if (!Date_Build(&fields, &date)) date = -1;
    }
    Answer(result, date);
}

void DateOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Midnight is taken in the active zone; cutting off the fraction of the date would give
    // midnight UTC instead.
    Rebuild(result, args, [](struct tm& f) { f.tm_hour = f.tm_min = f.tm_sec = 0; });
}

void TimeOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Rebuild(result, args, [](struct tm& f) {
        // Keeps the time of day on 1 January 1970. In a zone ahead of UTC the first hours of that
        // day lie before the epoch: 00:30 at UTC+1 is -1800 seconds, for which Rebuild answers -1.
        f.tm_year = 70;
        f.tm_mon = 0;
        f.tm_mday = 1;
    });
}

void GetYear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, -1, [](const struct tm& f) { return f.tm_year + 1900; });
}
void GetMonth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, -1, [](const struct tm& f) { return f.tm_mon + 1; });
}
void GetDay(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, -1, [](const struct tm& f) { return f.tm_mday; });
}
void GetWeekday(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // tm_wday runs from 0 for Sunday to 6 for Saturday.
    Get(result, args, -1, [](const struct tm& f) { return f.tm_wday; });
}
void GetHour(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, -1, [](const struct tm& f) { return f.tm_hour; });
}
void GetMinute(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, -1, [](const struct tm& f) { return f.tm_min; });
}
void GetSecond(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, -1, [](const struct tm& f) { return f.tm_sec; });
}
void GetWeek(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The day of the year, counted from 1, is divided by 7 and rounded down: 1 to 6 January are
    // week 0 and 7 January begins week 1. The weekday on which the year starts plays no part.
    Get(result, args, -1, [](const struct tm& f) { return std::floor((IntoYear(f, 1) / 86400) / 7.0); });
}
void GetDayOfYear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, 0, [](const struct tm& f) { return IntoYear(f, 1) / 86400; });
}
void GetHourOfYear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Counts completed hours, so the year starts at 0: 2 January 05:00 is 104400 seconds, hour 29.
    Get(result, args, 0, [](const struct tm& f) { return IntoYear(f, 0) / 3600; });
}
void GetMinuteOfYear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, 0, [](const struct tm& f) { return IntoYear(f, 0) / 60; });
}
void GetSecondOfYear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, 0, [](const struct tm& f) { return IntoYear(f, 0); });
}
void DaysInMonth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, 0, [](const struct tm& f) { return Date_DaysInMonth(f.tm_year + 1900, f.tm_mon + 1); });
}
void DaysInYear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, 365, [](const struct tm& f) { return Date_IsLeapYear(f.tm_year + 1900) ? 366 : 365; });
}
void LeapYear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, 0, [](const struct tm& f) { return Date_IsLeapYear(f.tm_year + 1900) ? 1 : 0; });
}
void IsToday(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Get(result, args, 0, [](const struct tm& f) {
        // Both sides are broken down in the same active zone, so the day boundary follows the zone
        // switch. The year has to match as well, since tm_yday repeats every year.
        const struct tm now = Date_GetCurrentTime();
        return f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0;
    });
}

void IncYear(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // 29 February 2024 plus one year is 29 February 2025, which normalises to 1 March 2025.
    Increment(result, args, [](struct tm& f, int64_t n) { return AddTo(f.tm_year, n); });
}
void IncMonth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Amounts may be negative or exceed a year: index 11 (December) plus 2 is 13, which becomes
    // February of the next year.
    Increment(result, args, [](struct tm& f, int64_t n) { return AddTo(f.tm_mon, n); });
}
void IncWeek(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Increment(result, args, [](struct tm& f, int64_t n) { return AddTo(f.tm_mday, 7 * n); });
}
void IncDay(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Increment(result, args, [](struct tm& f, int64_t n) { return AddTo(f.tm_mday, n); });
}
void IncHour(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Increment(result, args, [](struct tm& f, int64_t n) { return AddTo(f.tm_hour, n); });
}
void IncMinute(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Increment(result, args, [](struct tm& f, int64_t n) { return AddTo(f.tm_min, n); });
}
void IncSecond(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Increment(result, args, [](struct tm& f, int64_t n) { return AddTo(f.tm_sec, n); });
}

void YearSpan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // A year counts as 365.25 days, so the 365 days of a common year give about 0.9993 and not 1.
    Span(result, args, 1 / 365.25);
}
void MonthSpan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The factor equals 12 / 365.25, which makes a month 30.4375 days: 31 days give about 1.0185.
    Span(result, args, 0.03285420944558522);
}
void WeekSpan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Span(result, args, 1 / 7.0);
}
void DaySpan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Span(result, args, 1);
}
void HourSpan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Span(result, args, 24);
}
void MinuteSpan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Span(result, args, 1440);
}
void SecondSpan(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Span(result, args, 86400);
}

void CompareDatetime(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double first = Arg_GetReal(args, 0), second = Arg_GetReal(args, 1);
    Answer(result, CompareNumbers(first, second));
}
void CompareDate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CompareBy(result, args,
              [](const struct tm& f) { return f.tm_year * 366.0 + f.tm_mon * 31.0 + f.tm_mday; });
}
void CompareTime(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The key is the seconds since midnight in the active zone and leaves the calendar day out, so
    // 08:00 on two different days compares as equal.
    CompareBy(result, args,
              [](const struct tm& f) { return f.tm_hour * 3600.0 + f.tm_min * 60.0 + f.tm_sec; });
}

void DateString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // %x here, and %X and %c below, are the locale's own date, time and combined forms, so the
    // text varies between users.
    Format(result, args, "%x");
}
void TimeString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Format(result, args, "%X");
}
void DatetimeString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Format(result, args, "%c");
}

void SetTimezone(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Any non-zero number selects UTC. Dates already made stay the same instants; what changes is
    // how later calls read and build their fields.
    Date_SetUTC(Arg_GetInt32(args, 0) != 0);
    Answer(result, 0);
}
void GetTimezone(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Answer(result, Date_UsesUTC() ? 1 : 0);
}

} // namespace

// The bodies index args without looking at the count they are passed, so the number registered
// here has to cover what a body reads, such as six for date_create_datetime.
void Date_AddFunctions() {
    Function_Add("date_current_datetime", CurrentDatetime, 0);
    Function_Add("date_create_datetime", CreateDatetime, 6);
    Function_Add("date_valid_datetime", ValidDatetime, 6);
    Function_Add("date_inc_year", IncYear, 2);
    Function_Add("date_inc_month", IncMonth, 2);
    Function_Add("date_inc_week", IncWeek, 2);
    Function_Add("date_inc_day", IncDay, 2);
    Function_Add("date_inc_hour", IncHour, 2);
    Function_Add("date_inc_minute", IncMinute, 2);
    Function_Add("date_inc_second", IncSecond, 2);
    Function_Add("date_get_year", GetYear, 1);
    Function_Add("date_get_month", GetMonth, 1);
    Function_Add("date_get_week", GetWeek, 1);
    Function_Add("date_get_day", GetDay, 1);
    Function_Add("date_get_hour", GetHour, 1);
    Function_Add("date_get_minute", GetMinute, 1);
    Function_Add("date_get_second", GetSecond, 1);
    Function_Add("date_get_weekday", GetWeekday, 1);
    Function_Add("date_get_day_of_year", GetDayOfYear, 1);
    Function_Add("date_get_hour_of_year", GetHourOfYear, 1);
    Function_Add("date_get_minute_of_year", GetMinuteOfYear, 1);
    Function_Add("date_get_second_of_year", GetSecondOfYear, 1);
    Function_Add("date_year_span", YearSpan, 2);
    Function_Add("date_month_span", MonthSpan, 2);
    Function_Add("date_week_span", WeekSpan, 2);
    Function_Add("date_day_span", DaySpan, 2);
    Function_Add("date_hour_span", HourSpan, 2);
    Function_Add("date_minute_span", MinuteSpan, 2);
    Function_Add("date_second_span", SecondSpan, 2);
    Function_Add("date_compare_datetime", CompareDatetime, 2);
    Function_Add("date_compare_date", CompareDate, 2);
    Function_Add("date_compare_time", CompareTime, 2);
    Function_Add("date_date_of", DateOf, 1);
    Function_Add("date_time_of", TimeOf, 1);
    Function_Add("date_datetime_string", DatetimeString, 1);
    Function_Add("date_date_string", DateString, 1);
    Function_Add("date_time_string", TimeString, 1);
    Function_Add("date_days_in_month", DaysInMonth, 1);
    Function_Add("date_days_in_year", DaysInYear, 1);
    Function_Add("date_leap_year", LeapYear, 1);
    Function_Add("date_is_today", IsToday, 1);
    Function_Add("date_set_timezone", SetTimezone, 1);
    Function_Add("date_get_timezone", GetTimezone, 0);
}
