// Builds report lines for the viewer tests: hour codes, day lines, headers.
#pragma once

#include "core/TextFile.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>
#include <vector>

namespace fixture {

// Two base-60 characters of a raw count 0..3599 ("<" is digit 0).
inline QString CodeRaw(int raw)
{
    return QString(QChar(60 + raw / 60)) + QChar(60 + raw % 60);
}

// A "T" sensor value (raw / 10 - 100); nullopt is "??".
inline QString CodeT(std::optional<double> v)
{
    return v ? CodeRaw(int(std::lround((*v + 100) * 10))) : QStringLiteral("??");
}

// Header with device type dev, sensor type letter type and the two limits.
inline QString Header(const QString &dev = QStringLiteral("T"),
    const QString &type = QStringLiteral("T"), const QString &low = QStringLiteral("10"),
    const QString &high = QStringLiteral("30"))
{
    return QStringLiteral("SenPara,0,1,%1,0,1,%2,%3,%4,a,b,3,5,z").arg(dev, type, low, high);
}

inline QString DayLineCodes(
    int m, int d, const QString &hours48, const QString &year = QStringLiteral("3"))
{
    return QStringLiteral("%1,%2,%3,%4,0").arg(m).arg(d).arg(hours48, year);
}

// Every hour the same "T" value (nullopt: "??").
inline QString DayLineT(
    int m, int d, std::optional<double> v, const QString &year = QStringLiteral("3"))
{
    QString hours;
    for (int h = 0; h < 24; ++h)
        hours += CodeT(v);
    return DayLineCodes(m, d, hours, year);
}

inline QString DayLineT(int m, int d, const std::vector<std::optional<double>> &values24)
{
    QString hours;
    for (int h = 0; h < 24; ++h)
        hours += CodeT(h < int(values24.size()) ? values24[std::size_t(h)] : std::nullopt);
    return DayLineCodes(m, d, hours);
}

inline QString WriteReport(const QString &dir, const QString &name, const QStringList &lines)
{
    const QString path = QDir(dir).filePath(name);
    if (!writeTextFile(path, lines)) return {};
    return path;
}

} // namespace fixture
