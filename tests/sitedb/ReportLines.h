// Report lines for the site database's tests: a "T" channel of year 3 (1403)
// whose hours follow a fixed rule, with holes where a test wants them.
#pragma once

#include "core/ShamsiCalendar.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <optional>

// A "T" value as its two-character code; nullopt is "??".
inline QString codeT(std::optional<double> v)
{
    if (!v) return QStringLiteral("??");
    const int raw = int(std::lround((*v + 100) * 10));
    return QString(QChar(char16_t(60 + raw / 60))) + QChar(char16_t(60 + raw % 60));
}

inline QString header(
    const QString &low = QStringLiteral("10"), const QString &high = QStringLiteral("30"))
{
    return QStringLiteral("SenPara,0,1,T,0,1,T,%1,%2,a,b,3,5,z").arg(low, high);
}

// Days `from`..`to` (day of year) of year 3 (1403): hour h of day n worth
// 15 + (n * 7 + h) % 20, "??" where hole(n, h) says so.
inline QStringList yearLines(int from, int to, const std::function<bool(int, int)> &hole = {})
{
    QStringList lines { header() };
    for (int n = from; n <= to; ++n) {
        int m = 0, d = 0;
        DayOfYearToShamsi(n, m, d);
        QString hours;
        for (int h = 0; h < 24; ++h)
            hours += codeT(hole && hole(n, h) ? std::nullopt
                                              : std::optional<double>(15 + (n * 7 + h) % 20 + 0.3));
        lines.append(QStringLiteral("%1,%2,%3,3,0").arg(m).arg(d).arg(hours));
    }
    return lines;
}
