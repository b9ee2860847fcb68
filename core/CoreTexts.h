// The fixed texts shown by core: start-up, the device-status file and the
// last-refresh file. Tests compare against these same constants.
#pragma once

#include <QString>

namespace CoreTexts {

// Shown by SaveLastRefresh while YearChanged is set (two trailing spaces).
inline const QString YearChangedMessage
    = QStringLiteral("سال عوض شده است لطفا برنامه را بسته و مجددا باز کنید  ");

// Start-up cannot open the first device's serial port: first part + the
// upper-cased address + second part.
inline const QString PortOpenFailedA = QStringLiteral("امکان باز شدن این پورت وجود ندارد ");
inline const QString PortOpenFailedB
    = QStringLiteral("\r\rنرم افزار دیگری از این پورت استفاده میکند؟"
                     "\rیا شماره پورت سریال تغییر پیدا کرده است؟");

// A whole number that doesn't convert: file name, line number, the text.
inline const QString BadNumber = QStringLiteral("%1, line %2: '%3' is not a valid integer value");
// A file that exists but can't be read or written: path, reason.
inline const QString CannotRead = QStringLiteral("Cannot read %1: %2");
inline const QString CannotWrite = QStringLiteral("Cannot write %1: %2");

inline const QString DeviceStatusName = QStringLiteral("DeviceStatus.txt");
inline const QString LastRefreshName = QStringLiteral("Last_refresh.txt");
inline const QString LastRefreshHeader
    = QStringLiteral("Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute");
inline const QString TileCaptionPrefix = QStringLiteral("Device:");

} // namespace CoreTexts
