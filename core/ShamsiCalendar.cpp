#include "core/ShamsiCalendar.h"

#include <QFile>

namespace {
std::optional<QDateTime> fixedMoment;
constexpr int GregorianMonthDays[13] = { 0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
}

QDateTime Clock::now()
{
    return fixedMoment ? *fixedMoment : QDateTime::currentDateTime();
}

void Clock::setFixed(std::optional<QDateTime> moment)
{
    fixedMoment = std::move(moment);
}

void Clock::keepLocalZoneLoaded()
{
    // With TZ unset, glibc looks at /etc/localtime again (a stat) on every
    // local-time conversion: reading a log of a million lines spent more time
    // there than in the log. ":/etc/localtime" names the same zone, and then
    // the library keeps what it read; Qt takes that value for the system zone
    // too. A TZ someone set, even an empty one (UTC), is left as it is.
    if (!qEnvironmentVariableIsSet("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

void DateToShamsi(SYSTEMTIME &out, const QDate &date)
{
    const QDateTime moment = Clock::now();
    const QDate today = moment.date();
    const QTime time = moment.time();
    out.wYear = quint16(today.year());
    out.wMonth = quint16(today.month());
    out.wDayOfWeek = quint16(today.dayOfWeek() % 7); // Sunday is 0
    out.wDay = quint16(today.day());
    out.wHour = quint16(time.hour());
    out.wMinute = quint16(time.minute());
    out.wSecond = quint16(time.second());
    out.wMilliseconds = quint16(time.msec());

    const int y = date.year();
    const int m = date.month();
    const int d = date.day();
    int n = d;
    for (int i = 1; i < m && i <= 12; ++i)
        n += GregorianMonthDays[i];
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (leap && m > 2) ++n;

    int year, month, day;
    if (n <= 79) {
        n += ((y - 1) % 4 == 0) ? 11 : 10;
        year = y - 622;
        if (n % 30 == 0) {
            month = n / 30 + 9;
            day = 30;
        } else {
            month = n / 30 + 10;
            day = n % 30;
        }
    } else {
        year = y - 621;
        n -= 79;
        if (n <= 186) {
            if (n % 31 == 0) {
                month = n / 31;
                day = 31;
            } else {
                month = n / 31 + 1;
                day = n % 31;
            }
        } else {
            n -= 186;
            if (n % 30 == 0) {
                month = n / 30 + 6;
                day = 30;
            } else {
                month = n / 30 + 7;
                day = n % 30;
            }
        }
    }
    out.wYear = quint16(((year % 100) + 100) % 100);
    out.wMonth = quint16(month);
    out.wDay = quint16(day);
}

int ShamsiDayOfYear(int month, int day)
{
    return month < 7 ? (month - 1) * 31 + day : (month - 7) * 30 + 186 + day;
}

void DayOfYearToShamsi(int dayOfYear, int &month, int &day)
{
    if (dayOfYear <= 186) {
        month = (dayOfYear - 1) / 31 + 1;
        day = (dayOfYear - 1) % 31 + 1;
    } else {
        const int r = dayOfYear - 186;
        month = (r - 1) / 30 + 7;
        day = (r - 1) % 30 + 1;
    }
}

QString ShamsiDateTimeText(const QDateTime &moment)
{
    SYSTEMTIME t;
    DateToShamsi(t, moment.date());
    const int year = t.wYear + 1400 - (t.wYear >= 50 ? 100 : 0); // two-digit year back to four
    return QStringLiteral("%1/%2/%3 %4")
        .arg(year)
        .arg(t.wMonth, 2, 10, QChar(u'0'))
        .arg(t.wDay, 2, 10, QChar(u'0'))
        .arg(moment.time().toString(QStringLiteral("HH:mm:ss")));
}
