/*
 * Converts report hours to the form the site database uses: a Solar Hijri day becomes a Gregorian
 * date, a date and hour become UTC seconds, and a value becomes its two-character code.
 * ShamsiYearDays holds a year's first day and length, and ShamsiDate uses it to check its own
 * result by converting back.
 */
#include "sitedb/SiteHours.h"

#include "core/ShamsiCalendar.h"
#include "report/ReportFile.h"

#include <QTimeZone>

#include <cmath>

namespace {

int fullYear(int twoDigitYear)
{
    return twoDigitYear >= 50 ? 1300 + twoDigitYear : 1400 + twoDigitYear;
}

// 1 Farvardin: the 80th day of the Gregorian year 621 after it.
QDate yearStart(int twoDigitYear)
{
    return QDate(fullYear(twoDigitYear) + 621, 1, 1).addDays(79);
}

} // namespace

ShamsiYearDays::ShamsiYearDays(int twoDigitYear)
    : year(twoDigitYear)
    , first(yearStart(twoDigitYear))
    , days(int(first.daysTo(yearStart((twoDigitYear + 1) % 100))))
{
}

bool ShamsiYearDays::monthDay(const QDate &date, int &month, int &day) const
{
    const qint64 n = first.daysTo(date) + 1;
    if (n < 1 || n > days) return false;
    DayOfYearToShamsi(int(n), month, day);
    return true;
}

QDate ShamsiDate(int twoDigitYear, int month, int day)
{
    if (twoDigitYear < 0 || twoDigitYear > 99 || month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    const ShamsiYearDays year(twoDigitYear);
    const QDate date = year.first.addDays(ShamsiDayOfYear(month, day) - 1);
    // Converting back catches days the calendar lacks: day 31 of month 7 comes back as day 1 of
    // month 8 and is refused.
    int m = 0, d = 0;
    if (!year.monthDay(date, m, d) || m != month || d != day) return {};
    return date;
}

qint64 UtcHour(const QDate &date, int hour, int offsetMinutes)
{
    // Julian day 2440588 is 1970-01-01; plain arithmetic, as this runs for every hour pushed.
    return (date.toJulianDay() - 2440588) * 86400 + qint64(hour) * 3600
        - qint64(offsetMinutes) * 60;
}

std::optional<QString> EncodeHourValue(double value, const QString &sensorType)
{
    double raw = value;
    static const QString tenths = QStringLiteral("TDtHiMh");
    if (sensorType == u"P")
        raw = value * 10 + 2000;
    else if (sensorType.size() == 1 && tenths.contains(sensorType[0]))
        raw = value * 10 + 1000;
    else if (sensorType == u"K" || sensorType == u"V" || sensorType == u"S")
        raw = value + 100;
    else if (sensorType == u"p")
        raw = value * 100 - 8600;
    // Type T and 23.5 give 1235, which is 20 x 60 + 35, so the characters 80 and 95: "P_".
    // Rounding absorbs the floating-point error of the scaling; the decode check below then
    // refuses a value that rounding changed.
    const long long r = std::llround(raw);
    if (r < 0 || r > 3599) return std::nullopt;
    QString code;
    code.append(QChar(char16_t(60 + r / 60)));
    code.append(QChar(char16_t(60 + r % 60)));
    // "??" is the no-reading mark, never a value.
    if (code == u"??" || DecodeHourValue(code, sensorType) != value) return std::nullopt;
    return code;
}
