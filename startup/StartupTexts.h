// The fixed texts of the program's start-up, kept in one place so tests compare
// against the same constants the program shows.
#pragma once

#include <QString>

namespace StartupTexts {

// Start-up cannot open the first device's serial port: first part + the
// upper-cased address + second part.
inline const QString PortOpenFailedA = QStringLiteral("امکان باز شدن این پورت وجود ندارد ");
inline const QString PortOpenFailedB
    = QStringLiteral("\r\rنرم افزار دیگری از این پورت استفاده میکند؟"
                     "\rیا شماره پورت سریال تغییر پیدا کرده است؟");

} // namespace StartupTexts
