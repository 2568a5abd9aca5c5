// The date built-ins in UTC and in a zone with daylight saving (TZ rules that glibc reads without
// zone files).
#include "builtins/builtin_fixture.h"

#include "builtins/dates/date_builtins.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

using namespace libtest;
using testvalues::Real;

namespace {

// Date values count days, so an hour is 1/24 of one.
constexpr double kHour = 1.0 / 24;
// In days, so about 86 microseconds: far below the half second that a built date carries, yet wide
// enough for rounding in the day fractions.
constexpr double kTolerance = 1e-9;
constexpr const char* kEarlyDate =
    "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

// Each test picks its own zone through the TZ variable and may switch the built-ins to UTC. Both
// are process-wide, so the fixture saves the variable before the test and puts both back
// afterwards, or a later test would inherit the zone.
class DateBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registers the built-ins only when the table lacks them, since SetUp runs once per test.
        if (Function_FindBuiltin("date_create_datetime") < 0) Date_AddFunctions();
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        // The text is copied because getenv points into the environment, which the setenv in Zone
        // may overwrite.
        if (m_hadTz) m_tz = tz;
    }
    void TearDown() override {
        // Undoes date_set_timezone(1), which a test may leave switched on.
        Date_SetUTC(false);
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library caches the zone rules, so a changed TZ takes full effect only after tzset.
        tzset();
    }

    static void Zone(const char* rule) {
        setenv("TZ", rule, 1);
        tzset();
    }
    // Builds through the built-in itself, so the fields are read in whatever zone and UTC mode are
    // current at the call. The same arguments give different instants before and after a switch.
    static double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return CallBuiltinNumber("date_create_datetime",
                                 Reals({double(y), double(mo), double(d), double(h), double(mi), double(s)}));
    }
    static double Number(const char* name, std::vector<double> args) {
        return CallBuiltinNumber(name, Reals(args));
    }

    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(DateBuiltins, CalendarInUtc) {
    Zone("UTC0");
    EXPECT_EQ(Number("date_get_timezone", {}), 0);
    Number("date_set_timezone", {1});
    EXPECT_EQ(Number("date_get_timezone", {}), 1);

    const double epoch = Date(1970, 1, 1);
    // Day 25569 is 1 January 1970 when days are counted from 30 December 1899. A built date lies
    // half a second past its whole second, hence the added 0.5 / 86400.
    EXPECT_DOUBLE_EQ(epoch, 25569 + 0.5 / 86400);
    EXPECT_EQ(Number("date_get_year", {epoch}), 1970);
    // 1 January 1970 was a Thursday, which is 4 when Sunday is 0.
    EXPECT_EQ(Number("date_get_weekday", {epoch}), 4);
    EXPECT_NEAR(Date(2021, 2, 29, 12), Date(2021, 3, 1, 12), kTolerance) << "fields are normalised";

    // The validity check does not normalise as the building does: 29 February 2021 builds as 1
    // March above, but here it answers 0. So do month 13, 31 April and a day before 1970.
    const struct {
        std::vector<double> fields;
        double valid;
    } validity[] = {
        {{2021, 2, 29, 12, 0, 0}, 0}, {{2020, 2, 29, 12, 0, 0}, 1},   {{1969, 12, 31, 0, 0, 0}, 0},
        {{2021, 4, 31, 0, 0, 0}, 0},  {{2021, 4, 30, 23, 59, 59}, 1}, {{2021, 13, 1, 0, 0, 0}, 0},
    };
    for (const auto& v : validity)
        EXPECT_EQ(Number("date_valid_datetime", v.fields), v.valid) << testing::PrintToString(v.fields);

    // Months and years step the calendar field and then normalise. 31 January plus one month is 31
    // February 2021, three days past the 28th, so 3 March; 29 February 2020 plus a year becomes 1
    // March 2021. Hours carry into the day: 10 + 25 = 35 is 11:00 on the next day.
    const struct {
        const char* name;
        double date;
        double amount;
        double expected;
    } steps[] = {
        {"date_inc_month", Date(2021, 1, 31), 1, Date(2021, 3, 3)},
        {"date_inc_day", Date(2021, 3, 1), -1, Date(2021, 2, 28)},
        {"date_inc_hour", Date(2021, 1, 1, 10), 25, Date(2021, 1, 2, 11)},
        {"date_inc_week", Date(2021, 1, 1), 2, Date(2021, 1, 15)},
        {"date_inc_year", Date(2020, 2, 29), 1, Date(2021, 3, 1)},
        {"date_inc_minute", Date(2021, 1, 1), -1, Date(2020, 12, 31, 23, 59)},
        {"date_inc_second", Date(2021, 6, 1, 5, 6, 7), 0, Date(2021, 6, 1, 5, 6, 7)},
    };
    for (const auto& s : steps)
        EXPECT_NEAR(Number(s.name, {s.date, s.amount}), s.expected, kTolerance) << s.name;
    // Amounts that the field cannot hold give the rebuild's failure value.
    for (const char* name : {"date_inc_second", "date_inc_year", "date_inc_week", "date_inc_day"})
        EXPECT_EQ(Number(name, {Date(2021, 6, 1, 5, 6, 7), 2147483647}), Date_FromEpoch(-1)) << name;
    // The week count fits in 32 bits, but seven times it, 2800000000 days, does not, so the
    // product has to be guarded as well as the amount.
    EXPECT_EQ(Number("date_inc_week", {Date(2021, 6, 1), 400000000}), Date_FromEpoch(-1));

    // Two times on one day, 23:00 and 01:00: the date comparison must tie while the time
    // comparison does not.
    const double a = Date(2021, 5, 1, 23);
    const double b = Date(2021, 5, 1, 1);
    // Spans are unsigned, so swapped arguments give the same 1.5 days. A month counts as 365.25 /
    // 12 days. The week is the one-based day of the year divided by 7: 6 January gives 0 and 7
    // January gives 1. The hour of the year is zero-based, so 05:00 on 2 January is 24 + 5 = 29.
    const struct {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"date_day_span", {a, a + 1.5}, 1.5},
        {"date_day_span", {a + 1.5, a}, 1.5},
        {"date_month_span", {a, a + 365.25}, 12},
        {"date_hour_span", {a, b}, 22},
        {"date_get_week", {Date(2021, 1, 6)}, 0},
        {"date_get_week", {Date(2021, 1, 7)}, 1},
        {"date_get_day_of_year", {Date(2021, 1, 1)}, 1},
        {"date_get_day_of_year", {Date(2020, 12, 31)}, 366},
        {"date_get_hour_of_year", {Date(2021, 1, 2, 5)}, 29},
        {"date_get_second_of_year", {Date(2021, 1, 1, 0, 1, 2)}, 62},
        {"date_days_in_month", {Date(2020, 2, 10)}, 29},
        {"date_days_in_year", {Date(2021, 2, 10)}, 365},
        {"date_leap_year", {Date(2000, 2, 10)}, 1},
        {"date_compare_date", {a, b}, 0},
        {"date_compare_time", {a, b}, 1},
        {"date_compare_datetime", {b, a}, -1},
        {"date_get_hour", {a}, 23},
        {"date_get_minute", {Date(2021, 5, 1, 23, 45)}, 45},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Number(c.name, c.args), c.expected, 1e-6) << c.name;
    EXPECT_NEAR(Number("date_date_of", {a}), Date(2021, 5, 1), kTolerance);
    EXPECT_NEAR(Number("date_time_of", {a}), Date(1970, 1, 1, 23), kTolerance);
}

// Instants before 1970 are refused: building raises, a breakdown answers each getter's fallback,
// and the date and time comparisons fall back to comparing the instants.
TEST_F(DateBuiltins, InstantsBefore1970) {
    Zone("UTC0");
    // In UTC this is one second before the epoch, the nearest whole second that must be refused.
    EXPECT_EQ(testvalues::ErrorOf([] { Date(1969, 12, 31, 23, 59, 59); }), kEarlyDate);
    // 5569 days before day 25569, so well before 1970 in every zone.
    const double early = 20000;
    const double late = Date(2021, 5, 1);
    // The fallbacks differ by getter: -1 for some, 0 for others, and 365 for the days in a year.
    // Both instants in date_compare_time fall at midnight, so comparing times of day would tie;
    // the 1 can only come from comparing the instants.
    const struct {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"date_get_year", {early}, -1},          {"date_get_week", {early}, -1},
        {"date_date_of", {early}, -1},           {"date_time_of", {early}, -1},
        {"date_inc_day", {early, 1}, -1},        {"date_get_day_of_year", {early}, 0},
        {"date_get_second_of_year", {early}, 0}, {"date_days_in_month", {early}, 0},
        {"date_days_in_year", {early}, 365},     {"date_leap_year", {early}, 0},
        {"date_is_today", {early}, 0},           {"date_compare_date", {early, late}, -1},
        {"date_compare_time", {late, early}, 1}, {"date_compare_date", {early, early}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number(c.name, c.args), c.expected) << c.name;
    EXPECT_STREQ(RValue_StringOrEmpty(CallBuiltin("date_date_string", {Real(early)}).get()), "invalid time");
    EXPECT_STREQ(RValue_StringOrEmpty(CallBuiltin("date_datetime_string", {Real(late)}).get()),
                 "Sat May  1 00:00:00 2021");
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    CallBuiltin("date_datetime_string", {Real(late)});
    // With a null locale, setlocale only reports the current setting, so this reads it without
    // changing it.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8") << "the process's locale is never switched";
    // Back to the locale a C program starts in, for the tests that follow.
    std::setlocale(LC_ALL, "C");
    // Two years before 1971 is 1969. Unlike building that date directly, stepping to it raises
    // nothing and gives the failure value.
    EXPECT_EQ(Number("date_inc_year", {Date(1971, 1, 1), -2}), Date_FromEpoch(-1))
        << "the rebuild is not checked";
}

// Near the end of the platform's calendar the year passes INT_MAX: such an instant is refused as an
// early one is.
TEST_F(DateBuiltins, InstantsPastTheLastYear) {
    Zone("UTC0");
    // Day counts on either side of INT_MAX, 2147483647. The 12 million days between them are about
    // 32855 years, which takes year 2147451881 to roughly 2147484736.
    const double last = 784340000000, past = 784352000000;
    EXPECT_EQ(Number("date_get_year", {last}), 2147451881);
    const struct {
        const char* name;
        double expected;
    } cases[] = {{"date_get_year", -1}, {"date_days_in_month", 0},   {"date_days_in_year", 365},
                 {"date_leap_year", 0}, {"date_get_day_of_year", 0}, {"date_get_second_of_year", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Number(c.name, {past}), c.expected) << c.name;
}

TEST_F(DateBuiltins, LocalTimeWithDaylightSaving) {
    // In a TZ rule the offset is what must be added to local time to get UTC, so CET-1 is one hour
    // ahead of it. Summer time runs from the last Sunday of March at 02:00 to the last Sunday of
    // October at 03:00.
    Zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const double summer = Date(2021, 7, 1, 12);
    EXPECT_EQ(Number("date_get_hour", {summer}), 12);
    // Changes only how instants are read: summer was built as 12:00 CEST and is not rebuilt.
    Number("date_set_timezone", {1});
    EXPECT_EQ(Number("date_get_hour", {summer}), 10) << "the same instant read in UTC";
    // Back to local time, which the rest of the test relies on.
    Number("date_set_timezone", {0});

    // The time of day moved to 1970-01-01 (winter time then): 12:00 CET is 11:00 UTC.
    const double timeOf = Number("date_time_of", {summer});
    EXPECT_NEAR(timeOf, 25569 + 11 * kHour + 0.5 / 86400, kTolerance);
    EXPECT_EQ(Number("date_get_hour", {timeOf}), 12);
    EXPECT_EQ(Number("date_time_of", {Date(2021, 7, 1, 0, 30)}), -1)
        << "00:30 CET on 1970-01-01 is before 1970 UTC";

    // Midnight of a day whose clocks change is found in the time of that midnight, not of the noon.
    const double changeDay = Number("date_date_of", {Date(2021, 3, 28, 12)});
    EXPECT_NEAR(changeDay, Date(2021, 3, 28), kTolerance);
    // On 28 March 2021 noon is CEST but midnight is still CET. Using the noon's offset for
    // midnight would land on 23:00 of the 27th, which the day and hour checks would show.
    EXPECT_EQ(Number("date_get_day", {changeDay}), 28);
    EXPECT_EQ(Number("date_get_hour", {changeDay}), 0);

    // Spring forward: 01:30 CET + 1 hour is 03:30 CEST, one hour later.
    const double spring = Date(2021, 3, 28, 1, 30);
    const double springNext = Number("date_inc_hour", {spring, 1});
    EXPECT_NEAR(springNext - spring, kHour, kTolerance);
    // 02:30 does not exist on this night, so the step has to add elapsed time and not just raise
    // the hour field.
    EXPECT_EQ(Number("date_get_hour", {springNext}), 3);

    // Fall back: 02:30 CEST + 1 hour is 02:30 CET, one hour later.
    const double autumn = Number("date_inc_hour", {Date(2021, 10, 31, 0, 30), 2});
    // Reached by stepping from 00:30, since 02:30 occurs twice this night and the six fields
    // cannot say which one is meant.
    EXPECT_EQ(Number("date_get_hour", {autumn}), 2);
    const double autumnNext = Number("date_inc_hour", {autumn, 1});
    EXPECT_NEAR(autumnNext - autumn, kHour, kTolerance);
    // The hour alone cannot show the step, as both instants read 2; the difference checked above
    // does.
    EXPECT_EQ(Number("date_get_hour", {autumnNext}), 2);

    const double now = Number("date_current_datetime", {});
    EXPECT_EQ(Number("date_is_today", {now}), 1);
    EXPECT_EQ(Number("date_is_today", {Number("date_inc_day", {now, -1})}), 0);
    const struct tm current = Date_GetCurrentTime();
    EXPECT_EQ(Number("date_get_day", {now}), current.tm_mday);
}

// Works from the fields alone, so no zone is set. For 1 March the 29 days of February 2020 give
// 5184001 seconds and the 28 of 2021 give 5097601. A year of -1, which is what date_get_year
// answers for a refused instant, gives 0 even though the other fields are valid.
TEST_F(DateBuiltins, SecondsIntoYear) {
    EXPECT_EQ(Date_SecondsIntoYear(2020, 3, 1, 0, 0, 1), (31 + 29) * 86400 + 1);
    EXPECT_EQ(Date_SecondsIntoYear(2021, 3, 1, 0, 0, 1), (31 + 28) * 86400 + 1);
    EXPECT_EQ(Date_SecondsIntoYear(-1, 3, 1, 0, 0, 1), 0);
}

} // namespace
