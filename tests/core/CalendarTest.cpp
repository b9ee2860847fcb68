/*
 * Checks the conversion of Gregorian dates to Solar Hijri dates with two-digit years, and the
 * mapping between month and day and the day of the year. Worked pairs pin down year ends and month
 * lengths, and a walk over consecutive days looks for gaps between them. The date is taken from
 * the argument, but the time fields come from a global clock that a test can pin and has to
 * release again.
 */
#include "core/ShamsiCalendar.h"

#include <gtest/gtest.h>

namespace {

struct ShamsiCase
{
    const char *gregorian;
    int year, month, day;
};

// Years are kept as two digits: 2021-03-20 still lies in 1399 and gives 99, the next day opens
// 1400 and gives 0.
const ShamsiCase shamsiCases[] = {
    { "2023-03-20", 1, 12, 29 },
    { "2023-03-21", 2, 1, 1 },
    { "2023-12-22", 2, 10, 1 },
    { "2024-01-01", 2, 10, 11 },
    { "2024-03-19", 2, 12, 29 },
    { "2024-03-20", 3, 1, 1 },
    { "2024-09-21", 3, 6, 31 },
    { "2024-09-22", 3, 7, 1 },
    { "2025-01-01", 3, 10, 12 },
    { "2025-03-20", 3, 12, 30 },
    { "2025-03-21", 4, 1, 1 },
    { "2021-03-20", 99, 12, 30 },
    { "2021-03-21", 0, 1, 1 },
    { "2024-12-31", 3, 10, 11 },
    { "2026-12-15", 5, 9, 24 },
};

TEST(DateToShamsi, WorkedExamples)
{
    for (const ShamsiCase &c : shamsiCases) {
        SYSTEMTIME t;
        DateToShamsi(t, QDate::fromString(QString::fromLatin1(c.gregorian), Qt::ISODate));
        EXPECT_EQ(t.wYear, c.year) << c.gregorian;
        EXPECT_EQ(t.wMonth, c.month) << c.gregorian;
        EXPECT_EQ(t.wDay, c.day) << c.gregorian;
    }
}

TEST(DateToShamsi, TimeFieldsComeFromTheClockNotTheInput)
{
    Clock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(13, 45, 7, 250)));
    SYSTEMTIME t;
    DateToShamsi(t, QDate(2023, 3, 21));
    // The pin is global state, so it is lifted before the checks and later tests see the running
    // clock.
    Clock::setFixed(std::nullopt);
    EXPECT_EQ(t.wHour, 13);
    EXPECT_EQ(t.wMinute, 45);
    EXPECT_EQ(t.wSecond, 7);
    EXPECT_EQ(t.wMilliseconds, 250);
    // The input, 2023-03-21, was a Tuesday (2), so 3 shows that the weekday follows the clock as
    // well.
    EXPECT_EQ(t.wDayOfWeek, 3); // Wednesday
    EXPECT_EQ(t.wYear, 2);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 1);
}

TEST(DateToShamsi, EveryDayOfAYearIsConsecutive)
{
    // Walk four Gregorian years day by day: the Solar Hijri date must advance by
    // exactly one day each time, and month 12 must end at 29 or 30.
    SYSTEMTIME prev;
    DateToShamsi(prev, QDate(2021, 1, 1));
    for (QDate d(2021, 1, 2); d <= QDate(2025, 12, 31); d = d.addDays(1)) {
        SYSTEMTIME t;
        DateToShamsi(t, d);
        const int prevDoy = ShamsiDayOfYear(prev.wMonth, prev.wDay);
        const int doy = ShamsiDayOfYear(t.wMonth, t.wDay);
        if (doy == 1) {
            EXPECT_TRUE(prevDoy == 365 || prevDoy == 366) << d.toString(Qt::ISODate).toStdString();
            // The modulo covers the step from 99 to 0, which the walk meets at 2021-03-21.
            EXPECT_EQ(t.wYear, (prev.wYear + 1) % 100);
        } else {
            EXPECT_EQ(doy, prevDoy + 1) << d.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(t.wYear, prev.wYear);
        }
        prev = t;
    }
}

TEST(ShamsiDayOfYear, WorkedPairsAndRoundTrip)
{
    // Six months of 31 days come first, so 7/1 is 6 * 31 + 1 = 187, and 12/30 is 186 + 5 * 30 + 30
    // = 366.
    const int pairs[][3] = { { 1, 1, 1 }, { 1, 31, 31 }, { 2, 1, 32 }, { 6, 31, 186 },
        { 7, 1, 187 }, { 7, 30, 216 }, { 12, 29, 365 }, { 12, 30, 366 } };
    for (const auto &p : pairs) {
        EXPECT_EQ(ShamsiDayOfYear(p[0], p[1]), p[2]);
        int m = 0, d = 0;
        DayOfYearToShamsi(p[2], m, d);
        EXPECT_EQ(m, p[0]);
        EXPECT_EQ(d, p[1]);
    }
    for (int doy = 1; doy <= 366; ++doy) {
        int m = 0, d = 0;
        DayOfYearToShamsi(doy, m, d);
        EXPECT_EQ(ShamsiDayOfYear(m, d), doy);
    }
}

} // namespace
