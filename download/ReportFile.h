// The report file (.rep): one channel of one device for one Solar Hijri year.
// Header line (the device's reply to "ASenPara(0,%d)"), day lines of 24 coded
// hourly values, comment lines. Naming, the merge of a download, the limits
// rewrite, and the reader that fills the month tables live here.
#pragma once

#include "Unit_Dev.h"

#include <QString>
#include <QStringList>

#include <array>

// The month tables of the loaded report, indexed [month 1..12][day 1..31][hour 0..23]
// (index 0 of month and day unused). Shared by the viewer and the live chart.
inline double HourValue[13][32][24];
inline qint32 HourValid[13][32][24];

// Comment texts of the loaded report per month 1..12 (index 0 unused).
using MonthComments = std::array<QStringList, 13>;

// Value of a two-character hour code for a sensor type letter; "??" gives -300.
[[nodiscard]] double DecodeHourValue(QStringView code, const QString &sensorType);

struct ReportLoadResult
{
    bool headerConversionFailed = false; // show "نتوانستم تنظیمات را از فایل بخوانم", loading went on
    bool ok = true; // false: the load stopped (empty file, a month or day that is not a number)
    QString error; // when !ok: what stopped it, with the line number
};

// Fills the header fields of info from a header line. Returns false when a
// field didn't convert (the fields taken before it keep their new values).
// A header of 12 fields or fewer is ignored and returns true.
[[nodiscard]] bool ParseReportHeader(const QString &line, Chart_rec &info);

// Reads the lines of a report (first line the header) into info, HourValue,
// HourValid and comments. Drawing the limit lines is the caller's job.
[[nodiscard]] ReportLoadResult LoadReportFile(const QStringList &lines, Chart_rec &info,
                                              MonthComments &comments);
