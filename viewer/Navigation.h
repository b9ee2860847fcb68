// The main window's ways around the reports of this year without a window:
// the report path of a device's sensor, the sensor-stepping cursor, the codes
// in the device tiles' hints, the comment stamp and line, and the header keys.
#pragma once

#include "report/ReportFile.h"

#include "core/Unit_Dev.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Sensor stepping covers device indices 0..30, not the whole device table.
constexpr int LastBrowseDevice = 30;

// The sensor-stepping cursor of the main window: device index and sensor index
// (−1: before the first sensor of that device).
struct BrowseCursor
{
    int device = 0;
    int sensor = -1;
};

// `exists` answers whether a report path names a file (tests pass their own).
using ReportExists = std::function<bool(const QString &path)>;
[[nodiscard]] bool ReportFileExists(const QString &path);

// One step back / on. The cursor moves first, then the search; the path found
// becomes the cursor and is returned; empty when none was found (the cursor
// then stays where the first move left it).
[[nodiscard]] QString StepSensorBack(BrowseCursor &cursor, const QString &rootDir, int year,
    const Device_Rec *devices, int deviceCount, const ReportExists &exists = ReportFileExists);
[[nodiscard]] QString StepSensorNext(BrowseCursor &cursor, const QString &rootDir, int year,
    const Device_Rec *devices, int deviceCount, const ReportExists &exists = ReportFileExists);

// What a click on a device tile control does, read from the two-character code
// in its hint: tile digit n (device n − 1), then "0" for the device's
// configuration, "1".."4" for a sensor's report, anything else nothing.
struct TileAction
{
    enum Kind { Nothing, Configure, OpenSensor } kind = Nothing;
    int device = -1;
    int sensor = -1;
};
[[nodiscard]] TileAction ParseTileCode(const QString &hint);

// "%d/%d/%d %d:%d": two-digit Solar Hijri year, month, day, hour, minute, no
// leading zeros.
[[nodiscard]] QString CommentStamp(const SYSTEMTIME &now);
// "Comment,month,text", the line a comment adds to a report file.
[[nodiscard]] QString CommentLine(int month, const QString &text);

// The settings a header of `lines` writes: "Comment0".."Comment10", the lines
// first, empty values for the numbers without a line. Lines past the eleventh
// get keys of their own ("Comment11" ...).
[[nodiscard]] QList<QPair<QString, QString>> HeaderSettings(const QStringList &lines);
