// A year report for the viewer and compliance benchmarks: a "T" sensor with
// limits 10..30, values 0..40 °C so that there are excursions on both sides, a
// "??" hour every fifth day and one comment a month, in file order.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// The two-character code of a raw value, as the report stores hours.
inline QString BenchHourCode(int raw)
{
    return QString(QChar(60 + raw / 60)) + QChar(60 + raw % 60);
}

// The header and the first `dayCount` days of the year.
inline QStringList BenchYearReport(int dayCount)
{
    QStringList lines { QStringLiteral("SenPara,0,1,T,0,1,T,10,30,a,b,3,5,z") };
    int n = 0;
    for (int m = 1; m <= 12; ++m) {
        const int days = m <= 6 ? 31 : 30;
        for (int d = 1; d <= days && n < dayCount; ++d, ++n) {
            QString hours;
            for (int h = 0; h < 24; ++h)
                hours += (h == 7 && d % 5 == 0) ? QStringLiteral("??")
                                                : BenchHourCode(1000 + (n * 7 + h * 13) % 400);
            lines << QStringLiteral("%1,%2,%3,3,0").arg(m).arg(d).arg(hours);
        }
        lines << QStringLiteral("Comment,%1,1403/%1/02 checked").arg(m);
    }
    return lines;
}
