/*
 * Finds the neighbouring sensor report that exists on disk, decodes tile codes, and builds comment
 * and header texts. Both step functions first move the caller's cursor by one place and then
 * search from there, through existingReport, until a path passes the exists test. The cursor is
 * the only state and belongs to the caller, so successive steps must be given the same one.
 */
#include "viewer/Navigation.h"

#include "core/TextFile.h"
#include "report/ReportFile.h"

#include <QFileInfo>

bool ReportFileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

namespace {

// The report of devices[j] sensor i when it exists, else empty.
QString existingReport(const QString &rootDir, int year, const Device_Rec *devices, int deviceCount,
    int j, int i, const ReportExists &exists)
{
    // The stepping range is fixed, while the table may be shorter; indices past its end count as
    // having no report.
    if (j < 0 || j >= deviceCount) return {};
    const QString path = SensorReportPath(rootDir, year, devices[j], i);
    return !path.isEmpty() && exists(path) ? path : QString();
}

} // namespace

QString StepSensorBack(BrowseCursor &cursor, const QString &rootDir, int year,
    const Device_Rec *devices, int deviceCount, const ReportExists &exists)
{
    // At the first sensor of the first device there is nothing before it.
    if (cursor.device == 0 && cursor.sensor == 0) cursor.sensor = -1;
    if (cursor.sensor > 0) {
        --cursor.sensor;
    } else if (cursor.device > 0) {
        --cursor.device;
        // Stepping back enters the previous device at its last sensor, index 3.
        cursor.sensor = 3;
    }
    for (int j = cursor.device; j >= 0; --j) {
        // Only the device under the cursor starts at the cursor's sensor; earlier devices are
        // searched from sensor 3 down. A sensor of -1 skips the loop.
        for (int i = j == cursor.device ? cursor.sensor : 3; i >= 0; --i) {
            const QString path = existingReport(rootDir, year, devices, deviceCount, j, i, exists);
            if (path.isEmpty()) continue;
            cursor = { j, i };
            return path;
        }
    }
    return {};
}

QString StepSensorNext(BrowseCursor &cursor, const QString &rootDir, int year,
    const Device_Rec *devices, int deviceCount, const ReportExists &exists)
{
    // At device 30, sensor 3 neither branch moves, so the search starts at that same sensor and
    // can return its report again.
    if (cursor.sensor < 3) {
        ++cursor.sensor;
    } else if (cursor.device < LastBrowseDevice) {
        ++cursor.device;
        cursor.sensor = 0;
    }
    for (int j = cursor.device; j <= LastBrowseDevice; ++j) {
        for (int i = j == cursor.device ? std::max(cursor.sensor, 0) : 0; i <= 3; ++i) {
            const QString path = existingReport(rootDir, year, devices, deviceCount, j, i, exists);
            if (path.isEmpty()) continue;
            cursor = { j, i };
            return path;
        }
    }
    return {};
}

TileAction ParseTileCode(const QString &hint)
{
    TileAction action;
    if (hint.size() < 2) return action;
    // The subtraction is done in int, so '0' gives -1. Code "20" configures device 1, "24" opens
    // its sensor 3, and "25" does nothing although device is already set.
    const int a = hint.at(0).unicode() - u'1';
    const int b = hint.at(1).unicode() - u'1';
    if (a < 0 || a >= MaxDevices) return action;
    action.device = a;
    if (b == -1) {
        action.kind = TileAction::Configure;
    } else if (b >= 0 && b <= 3) {
        action.kind = TileAction::OpenSensor;
        action.sensor = b;
    }
    return action;
}

QString CommentStamp(const SYSTEMTIME &now)
{
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(now.wYear)
        .arg(now.wMonth)
        .arg(now.wDay)
        .arg(now.wHour)
        .arg(now.wMinute);
}

QString CommentLine(int month, const QString &text)
{
    return QStringLiteral("Comment,%1,%2").arg(month).arg(text);
}

QList<QPair<QString, QString>> HeaderSettings(const QStringList &lines)
{
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < lines.size(); ++i)
        out.append({ QStringLiteral("Comment%1").arg(i), lines[i] });
    // Fills up to eleven entries: three lines give Comment0 to Comment2 with text and Comment3 to
    // Comment10 empty.
    for (qsizetype k = lines.size(); k <= 10; ++k)
        out.append({ QStringLiteral("Comment%1").arg(k), QString() });
    return out;
}
