// The month compliance report as an A4 PDF: title lines, device and channel,
// limits and month, the month chart drawn as Chart1 draws it, the figures, a
// daily table, the month's comments and a signature line. Right to left.
// Shared by TForm1's menu item and `qvx report --out`.
#pragma once

#include "core/ProgramState.h"
#include "viewer/Compliance.h"
#include "viewer/MonthView.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QCustomPlot;

struct ComplianceReportPage
{
    QStringList titleLines; // the header lines and the sensor name line
    QString device; // the device as the table names it (may be empty)
    QString channel; // the report name
    Chart_rec info; // header fields for the limit lines and the axis caption
    MonthView view; // the month as the window builds it
    QStringList comments; // the month's comments
    // Printed under the signature line: the file's SHA-256, its last ledger
    // record and the station key's fingerprint.
    QStringList integrity;
};

// Those lines for the report file at `path`.
[[nodiscard]] QStringList ComplianceIntegrityLines(const QString &path);

// The Solar Hijri month and four-digit year of a two-digit year: "فروردین 1403".
[[nodiscard]] QString ComplianceMonthText(int month, int year2);
// The figures' summary as label / value rows, in the order printed.
[[nodiscard]] QList<QPair<QString, QString>> ComplianceSummaryRows(
    const ComplianceFigures &figures, const QLocale &locale = QLocale());

// The report's month chart at width x height pixels, as the PDF prints it:
// Chart1's look, the limit lines, the month view, and the daily min/max
// labels thinned so that none overlaps another.
void DrawComplianceChart(
    QCustomPlot *chart, const ComplianceReportPage &page, int width, int height);

// The PDF's bytes; empty when it could not be drawn.
[[nodiscard]] QByteArray RenderCompliancePdf(
    const ComplianceReportPage &page, const ComplianceFigures &figures);
// Renders and writes the PDF atomically.
[[nodiscard]] bool SaveCompliancePdf(const QString &fileName, const ComplianceReportPage &page,
    const ComplianceFigures &figures, QString *error = nullptr);

// The page of a report loaded into info and its month tables (as OpenMyFile
// leaves them): view built with options, title from the header lines, the
// device named from the state's device table.
[[nodiscard]] ComplianceReportPage CompliancePageFromLoaded(const ProgramState &state,
    const QString &reportPath, int month, const ViewOptions &options, const Chart_rec &info,
    const LoadedReport &report, const MonthComments &comments, const QStringList &headerLines);
