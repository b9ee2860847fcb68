// The Solar Hijri calendar: file names, folder names and device commands are
// built from its results, so a date out of range would name a wrong file or
// index past a month table. For any day the result must be a real Solar Hijri
// date, consecutive days must give consecutive dates, and the day-of-year
// mapping must be its own inverse.
#include "fuzz/FuzzCommon.h"

#include "core/ShamsiCalendar.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

int monthLength(int month)
{
    return month <= 6 ? 31 : 30; // month 12 has 29 days, 30 in a leap year
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Gregorian 1901..2099: the rule counts every fourth year as a leap year,
    // so outside this range a century year that is not a leap year skips a
    // day (1900-12-31 -> 10/10, 1901-01-01 -> 10/12). That is the rule as the
    // devices count it, and no clock of this program will show such a year.
    const qint64 firstDay = QDate(1901, 1, 1).toJulianDay();
    const qint64 lastDay = QDate(2099, 12, 30).toJulianDay();
    const qint64 jd = in.ConsumeIntegralInRange<qint64>(firstDay, lastDay);
    const QDate date = QDate::fromJulianDay(jd);

    Clock::setFixed(QDateTime(date, QTime(12, 0)));
    SYSTEMTIME today, tomorrow;
    DateToShamsi(today, date);
    DateToShamsi(tomorrow, date.addDays(1));

    FUZZ_REQUIRE(today.wYear <= 99, "two-digit year out of range");
    FUZZ_REQUIRE(today.wMonth >= 1 && today.wMonth <= 12, "month out of range");
    FUZZ_REQUIRE(today.wDay >= 1 && today.wDay <= monthLength(today.wMonth), "day out of range");

    if (tomorrow.wMonth == today.wMonth) {
        FUZZ_REQUIRE(tomorrow.wDay == today.wDay + 1 && tomorrow.wYear == today.wYear,
            "next day is not the next day of the month");
    } else {
        FUZZ_REQUIRE(tomorrow.wDay == 1, "a month does not start on day 1");
        FUZZ_REQUIRE(today.wDay >= 29, "a month ends before day 29");
        if (today.wMonth == 12) {
            FUZZ_REQUIRE(tomorrow.wMonth == 1 && tomorrow.wYear == (today.wYear + 1) % 100,
                "year does not turn after month 12");
        } else {
            FUZZ_REQUIRE(tomorrow.wMonth == today.wMonth + 1 && tomorrow.wYear == today.wYear,
                "months do not follow each other");
        }
    }

    const int dayOfYear = ShamsiDayOfYear(today.wMonth, today.wDay);
    FUZZ_REQUIRE(dayOfYear >= 1 && dayOfYear <= 366, "day of year out of range");
    int month = 0, day = 0;
    DayOfYearToShamsi(dayOfYear, month, day);
    FUZZ_REQUIRE(month == today.wMonth && day == today.wDay, "day of year does not map back");

    Clock::setFixed(std::nullopt);
    return 0;
}
