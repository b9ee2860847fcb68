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
    int year = 0; // two-digit Solar Hijri year; NewestYear for the channel's newest
};
inline constexpr int NewestYear = -1;

struct SiteReport
{
    bool ok = false;
    QString error;
    int year = 0; // the report's two-digit year
    QList<int> years; // every year of the channel, newest first
    QString fileName; // "<ID><channel>_<name>.rep", as the station names it
    QStringList lines; // header, one day line per day from the first to the last, comments
};

// The report's lines: the header as the device sent it, a day line for every
// day from the station's first to its last day line (hours the database lacks
// as "??"), then the comments in the order they were written. One statement.
[[nodiscard]] SiteReport LoadSiteReport(const SiteQuery &query, const SiteReportKey &key);
[[nodiscard]] SiteReport LoadSiteReport(PgConnection &db, const SiteReportKey &key);
