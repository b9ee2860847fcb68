// A station's report of one channel and year, built back from the site
// database as the lines of a report file, so that every reader of report
// files (month view, table, statistics, compliance figures and PDF) works on
// it unchanged.
#pragma once

#include "sitedb/PgConnection.h"
#include "sitedb/SiteQuery.h"

#include <QList>
#include <QStringList>

struct SiteReportKey
{
    QString station;
    QString device;
    int channel = 0; // 1..4
    int year = 0; // two-digit Solar Hijri year
};

struct SiteReport
{
    bool ok = false;
    QString error;
    QString fileName; // "<ID><channel>_<name>.rep", as the station names it
    QStringList lines; // header, one day line per day from the first to the last, comments
};

// The report's lines: the header as the device sent it, a day line for every
// day from the station's first to its last day line (hours the database lacks
// as "??"), then the comments in the order they were written.
[[nodiscard]] SiteReport LoadSiteReport(const SiteQuery &query, const SiteReportKey &key);
[[nodiscard]] SiteReport LoadSiteReport(PgConnection &db, const SiteReportKey &key);

// The years (two-digit) the database holds a report of for this channel, newest first.
[[nodiscard]] QList<int> SiteReportYears(
    const SiteQuery &query, const QString &station, const QString &device, int channel);
[[nodiscard]] QList<int> SiteReportYears(
    PgConnection &db, const QString &station, const QString &device, int channel);
