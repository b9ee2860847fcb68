// Asking devices again for days whose hours are missing from their report
// files, and merging the answers without ever losing a stored reading. Which
// days hold gaps is worked out by the caller (the viewer's compliance figures);
// this file only talks to the devices through the download's link and writes
// the report files. It changes neither the device table, DeviceStatus.txt nor
// Last_refresh.txt.
#pragma once

#include "download/Download.h"
#include "report/RefetchTarget.h"

#include <QList>
#include <QString>
#include <QStringList>

struct RefetchResult
{
    bool cancelled = false; // StopReading was set: the days merged before it stay merged
    int failedDevices = 0;
    int daysAsked = 0;
    int daysMerged = 0; // day lines that gained at least one reading
    int hoursFilled = 0;
};

// Merges a re-fetched day line ("month,day,48 hour characters,year,extra")
// into the lines of a report (header first). An hour with a stored reading
// keeps it; a missing hour takes the device's reading when that one is valid.
// The day's last line is changed in place; a day without a line gets the new
// line among the day lines in calendar order, never after the file's last day
// line (the next download replaces that one). Returns the hours filled; 0
// leaves lines as they were.
[[nodiscard]] int MergeRefetchedDay(
    QStringList &lines, const QString &dayLine, const QString &sensorType);

// Asks each target's device for its days, one request per day, and merges
// every accepted answer into the file at once, so that a cancel or a failure
// keeps what came before it. A device that does not answer a day is listed in
// the message list and its remaining days and channels are skipped.
RefetchResult RefetchGaps(DownloadContext &ctx, const QList<RefetchTarget> &targets);
