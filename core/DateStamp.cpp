/*
 * Prints the fields as plain integers, so minute 5 gives 9:5.
 */
#include "core/DateStamp.h"

QString DateTimeStamp(const SYSTEMTIME &t)
{
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(t.wYear)
        .arg(t.wMonth)
        .arg(t.wDay)
        .arg(t.wHour)
        .arg(t.wMinute);
}
