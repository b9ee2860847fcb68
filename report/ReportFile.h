// The report file (.rep): one channel of one device for one Solar Hijri year.
// Header line (the device's reply to "ASenPara(0,%d)"), day lines of 24 coded
// hourly values, comment lines. Naming, the merge of a download, the limits
// rewrite, and the reader that fills the month tables live here.
#pragma once

#include "core/Unit_Dev.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The month tables a report fills, indexed [month 1..12][day 1..31][hour 0..23]
// (index 0 of month and day unused).
using HourValueTable = double[13][32][24];
using HourValidTable = qint32[13][32][24];

// A report's month tables as a load leaves them: the value of each hour and
// whether it holds a reading (1) or not (0, its value 0). Its owner keeps it
// (the viewer window, the live chart's cache, one qvx run); 120 KB, so
// owners on a worker thread's small stack keep it on the heap.
struct LoadedReport
{
    HourValueTable HourValue {};
    HourValidTable HourValid {};
};

// Comment texts of the loaded report per month 1..12 (index 0 unused).
using MonthComments = std::array<QStringList, 13>;

// Value of a two-character hour code for a sensor type letter; "??" gives -300.
[[nodiscard]] double DecodeHourValue(QStringView code, const QString &sensorType);

struct ReportLoadResult
{
    bool headerConversionFailed
        = false; // show "نتوانستم تنظیمات را از فایل بخوانم", loading went on
    bool ok = true; // false: the load stopped (empty file, a month or day that is not a number)
    QString error; // when !ok: what stopped it, with the line number
};

// Fills the header fields of info from a header line. Returns false when a
// field didn't convert (the fields taken before it keep their new values).
// A header of 12 fields or fewer is ignored and returns true.
[[nodiscard]] bool ParseReportHeader(const QString &line, Chart_rec &info);

// Reads the lines of a report (first line the header) into the header fields
// of info, the month tables of `report` (every hour without a reading is 0
// and not valid) and comments. info keeps the fields no report holds (the
// shown month's averaging, the file name). Drawing the limit lines is the
// caller's job.
[[nodiscard]] ReportLoadResult LoadReportFile(
    const QStringList &lines, Chart_rec &info, MonthComments &comments, LoadedReport &report);

// Whether a decoded hour value counts as a reading: -199.9 <= v <= 159.9 on the
// value rounded to one decimal, so the codes worth exactly the limits are valid.
[[nodiscard]] bool IsValidHourValue(double value);

// ---- Naming ----------------------------------------------------------------

// The year folder: root folder (with its trailing separator) followed by the
// two-digit year without leading zero ("99", "0", "1").
[[nodiscard]] QString ReportYearFolder(const QString &rootDir, int year);
// "%s%d_%s.rep": device ID, channel index + 1, "_", channel name.
[[nodiscard]] QString ReportFileName(
    const QString &deviceId, int senIndex, const QString &sensorName);

// ---- Writers ---------------------------------------------------------------

// Merges a download into the channel's report file (sensor.parent). lines[0] is
// the new header, the rest are new day lines in download order. Creates the
// year folder of sensor.Last_ref.wYear under rootDir when missing. A new file
// gets all lines; an existing one keeps its header, loses its last line when
// that is a day line (the incomplete day the previous download ended on) and
// gets the new day lines appended. Written atomically in the file's encoding.
// Returns false (with *error) when the file is empty, unreadable or unwritable.
// A line break inside a new line is stored as U+FFFD, so that every line given
// stays one line of the file.
// Removes the temporary files that killed saves of this report left behind
// first, so it runs only under the download's folder lock (FolderLock.h).
[[nodiscard]] bool AppendSensorReport(const Sensor_Rec &sensor, const QStringList &lines,
    const QString &rootDir, QString *error = nullptr);

// The header with its comma-separated fields 7 and 8 replaced by the limit
// texts, then fields 0..15 each followed by a comma (exactly 16 fields). Only
// commas separate here, unlike the readers. nullopt when the header has fewer
// than 16 comma-separated fields.
[[nodiscard]] std::optional<QString> EditHeader1(
    const QString &header, const QString &lowText, const QString &highText);

// Rewrites the header of one report file with EditHeader1. Returns false (with
// *error) when the file can't be read or written or its header is too short.
[[nodiscard]] bool RewriteReportLimits(
    const QString &path, const QString &lowText, const QString &highText, QString *error = nullptr);

// The report of sensor `sensor` (0..3) of `device` for the two-digit year:
// rootDir + year + "/" + ID + (sensor + 1) + "_" + name + ".rep", the file name
// matched without regard to letter case. Empty when the sensor index is
// outside 0..3 or the sensor has no name.
[[nodiscard]] QString SensorReportPath(
    const QString &rootDir, int year, const Device_Rec &device, int sensor);
