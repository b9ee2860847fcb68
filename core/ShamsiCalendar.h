// The Solar Hijri calendar as the devices and the report files count it: a
// fixed arithmetic rule, not an astronomical calendar. File names, folder names
// and device commands are built from exactly these results.
#pragma once

#include "core/Unit_Dev.h"

#include <QDateTime>

#include <optional>

// The program's clock. Production reads the system clock; tests and the
// simulator pin it to a fixed moment.
namespace Clock {
[[nodiscard]] QDateTime now();
void setFixed(std::optional<QDateTime> moment);
// Lets the C library read the local time zone once instead of at every
// local-time conversion. Call first thing in main, before any thread starts.
void keepLocalZoneLoaded();
}

// Fills the whole record from the current moment (Clock::now()), then puts the
// Solar Hijri two-digit year, month and day of date's calendar day into
// wYear/wMonth/wDay.
void DateToShamsi(SYSTEMTIME &out, const QDate &date);
inline void DateToShamsi(SYSTEMTIME &out, const QDateTime &moment)
{
    DateToShamsi(out, moment.date());
}

// A moment as the logs write it in Solar Hijri: "1403/05/12 14:05:09" (the
// moment's own time zone).
[[nodiscard]] QString ShamsiDateTimeText(const QDateTime &moment);

// Day of year 1..366 of a Solar Hijri month/day, and back.
[[nodiscard]] int ShamsiDayOfYear(int month, int day);
void DayOfYearToShamsi(int dayOfYear, int &month, int &day);
