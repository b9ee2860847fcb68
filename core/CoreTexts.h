// The fixed texts shown by core: start-up, the device-status file and the
// last-refresh file. Tests compare against these same constants.
#pragma once

#include <QString>

namespace CoreTexts {

// Shown by SaveLastRefresh while YearChanged is set (two trailing spaces).
inline const QString YearChangedMessage
    = QStringLiteral("سال عوض شده است لطفا برنامه را بسته و مجددا باز کنید  ");

// A whole number that doesn't convert: file name, line number, the text.
inline const QString BadNumber = QStringLiteral("%1, line %2: '%3' is not a valid integer value");
// A file that exists but can't be read or written: path, reason.
inline const QString CannotRead = QStringLiteral("Cannot read %1: %2");
inline const QString CannotWrite = QStringLiteral("Cannot write %1: %2");
// A save dialog's name that would replace a report file: the name chosen.
inline const QString SaveOverReportRefused = QStringLiteral(
    "«\u2066%1\u2069» یک فایل گزارش است و با این فرمان ذخیره نمی شود. نام دیگری انتخاب کنید.");

inline const QString DeviceStatusName = QStringLiteral("DeviceStatus.txt");
inline const QString LastRefreshName = QStringLiteral("Last_refresh.txt");
inline const QString LastRefreshHeader
    = QStringLiteral("Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute");
inline const QString TileCaptionPrefix = QStringLiteral("Device:");

// The twelve Solar Hijri month items, as the month-range dialog's month boxes
// and the viewer's date line show them.
inline const QString MonthNames[12] = {
    QStringLiteral("(1) فروردین"),
    QStringLiteral("(2) اردیبهشت"),
    QStringLiteral("(3) خرداد "),
    QStringLiteral("(4) تیر"),
    QStringLiteral("(5) مرداد "),
    QStringLiteral("(6) شهریور"),
    QStringLiteral("(7) مهر "),
    QStringLiteral("(8) آبان "),
    QStringLiteral("(9) آذر "),
    QStringLiteral("(10) دی "),
    QStringLiteral("(11) بهمن "),
    QStringLiteral("(12) اسفند"),
};

} // namespace CoreTexts
