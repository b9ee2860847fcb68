// What "qvx view" and "qvx plot" share: their options and loading a report
// into the month tables as the main window's OpenMyFile does.
#pragma once

#include "viewer/MonthView.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

struct ViewRequest
{
    QString report;
    int month = 0; // 0: the month OpenMyFile shows
    ViewOptions options; // 3-hour slots, statistics on, minimum/maximum off
    QString out; // plot only
    int width = 1200;
    int height = 800;
};

// Parses the options; false (with *error) on anything it does not know.
[[nodiscard]] bool ParseViewRequest(
    const QStringList &args, bool plot, ViewRequest &request, QString *error);

// Loads the report into ChartInfo, report's month tables and comments, and
// builds the month. Returns the exit status (0, or 1 with the message on stderr).
[[nodiscard]] int LoadViewForCli(const ViewRequest &request, Chart_rec &ChartInfo,
    MonthComments &comments, MonthView &view, LoadedReport &report);

// A verb's error line on stderr (UTF-8).
void PrintError(const QString &text);
// Bytes on stdout with a line end, flushed (a verb's JSON).
void PrintBytes(const QByteArray &bytes);
