// How a report's hour is stored in the site database and read back: the hour
// of a Solar Hijri day as a UTC moment (the station's fixed offset), and a
// value as the two-character code a report file holds.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The Gregorian date of day/month of a two-digit Solar Hijri year (50..99 are
// 1350..1399, 0..49 are 1400..1449), by the same arithmetic rule as the
// devices and DateToShamsi; invalid when that rule has no such day.
[[nodiscard]] QDate ShamsiDate(int twoDigitYear, int month, int day);

// Seconds since 1970 (UTC) of an hour of a station whose wall clock is
// offsetMinutes ahead of UTC.
[[nodiscard]] qint64 UtcHour(const QDate &date, int hour, int offsetMinutes);

// The two-character code that decodes to value for the sensor type letter;
// nullopt when no code of a report file reads back as exactly this value.
[[nodiscard]] std::optional<QString> EncodeHourValue(double value, const QString &sensorType);

// A year's days, for turning stored UTC hours back into report days.
struct ShamsiYearDays
{
    explicit ShamsiYearDays(int twoDigitYear);
    int year = 0;
    QDate first; // 1 Farvardin
    int days = 0; // 365 or 366
    // Month and day of a date of this year; false outside it.
    bool monthDay(const QDate &date, int &month, int &day) const;
};
