// viewer: what the report viewer computes, without a window. Builds one
// month of a loaded report into chart points, table cells, slot means and foot
// lines; formats the statistics line; lays out the month table, its text
// export and its printed pages. Links Qt Core only: drawing, printing and
// dialogs belong to viewer_ui, which only copies these results to the screen.
#pragma once

#include "core/Unit_Dev.h"
#include "report/ReportFile.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

// A chart point; y is NaN for a null point (a gap in the line).
struct ChartPoint
{
    double x = 0;
    double y = std::numeric_limits<double>::quiet_NaN();
    [[nodiscard]] bool isNull() const { return std::isnan(y); }
};

// The month table as SG_Table shows it: cells[row][column], row 0 the header
// row, column 0 the row labels.
struct TableGrid
{
    QList<QStringList> cells;

    [[nodiscard]] int rowCount() const { return int(cells.size()); }
    [[nodiscard]] int columnCount() const { return cells.isEmpty() ? 0 : int(cells[0].size()); }
    // Empty text outside the grid.
    [[nodiscard]] QString cell(int column, int row) const;
    // Ignored outside the grid.
    void setCell(int column, int row, const QString &text);
};

// The three display options of the option menu.
struct ViewOptions
{
    int avrHour = 3; // 1, 3, 6, 12 or 24
    bool showMinMax = false; // ShowMinMax1, unchecked at design time
    bool showMeanSD = true; // ShowMeanSD1, checked at design time
};

// Everything BuildMonthView produces for one month.
struct MonthView
{
    int month = 0;
    int days = 0;
    std::vector<ChartPoint> dailyMax; // series 1 (Series8), labelled markers
    std::vector<ChartPoint> sensor; // series 2 (Series1), the averaged line
    std::vector<ChartPoint> dailyMin; // series 3 (Series7), labelled markers
    TableGrid table;
    std::vector<long double> slotMeans; // in the order computed, at most 744
    QStringList foot; // statistics line + empty line (when shown), date line, comments
};

// The slot lengths the averaging items offer.
[[nodiscard]] bool IsValidAvrHour(int avr);
// Days of a Solar Hijri month as the viewer counts them: 31 for 1..6, else 30.
[[nodiscard]] int MonthDays(int month);

// Fixed-point text with the locale's decimal separator and ASCII digits, no
// group separators: what "%.Nf" gives under the PC's regional settings.
[[nodiscard]] QString FormatFixed(
    long double value, int decimals, const QLocale &locale = QLocale());
// Nearest tenth, exact halves to the even neighbour.
[[nodiscard]] double RoundTenthHalfEven(long double value);

// Grid of avr-hour slot columns and `days` day rows, header texts and row
// labels filled, every other cell empty. month labels the rows ("  %d/%d").
[[nodiscard]] TableGrid PrepareTable(int avr, int days, int month);

// "Mean = %.2f ,  SD = %.2f  ,  CV = %.2f" over the first n means (n >= 2;
// empty text otherwise). SD divides by n - 1; CV = SD / mean. A mean of
// exactly 0 leaves CV undefined: it reads "CV = -".
[[nodiscard]] QString FormatStatistics(
    std::span<const long double> slotMeans, int n, const QLocale &locale = QLocale());

// The date line of the foot: "تاریخ : ", month name, " ماه سال  ", year, signature.
[[nodiscard]] QString DateLine(int month, const QString &year);

// Builds `month` (1..12) from the hour values and their validity flags. An
// invalid month gives an empty view (month 0), an invalid slot length is taken
// as 3 hours.
[[nodiscard]] MonthView BuildMonthView(int month, const Chart_rec &info, const ViewOptions &options,
    const HourValueTable &hourValue, const HourValidTable &hourValid, const MonthComments &comments,
    const QLocale &locale = QLocale());

// The file name without folder and without its last four characters (".rep").
[[nodiscard]] QString ReportName(const QString &path);
// The left-axis caption for device type, sensor type and report name.
[[nodiscard]] QString LeftAxisCaption(
    const QString &devType, const QString &sensorType, const QString &reportName);
// Title lines: the header lines followed by "Sensor Name : <name> ".
[[nodiscard]] QStringList ChartTitleLines(
    const QStringList &headerLines, const QString &reportName);

// Text export: one line per grid row, every cell followed by ",".
[[nodiscard]] QStringList TableTextLines(const QList<QStringList> &rows);
// name with `extension` (".txt") added unless it already ends with it (any case).
[[nodiscard]] QString WithExtension(const QString &name, const QString &extension);

// A report read for the viewer: the file read whole, FileName recorded, then
// LoadReportFile. The month view is built by the caller.
struct ReportOpenResult
{
    bool readFailed = false; // the file could not be read: nothing changed
    bool headerRead = false; // the file had a first line: the series were cleared, limits redrawn
    bool headerConversionFailed = false;
    bool ok = false; // the whole file was read
    QString error; // what stopped the load (readFailed or !ok)
};
[[nodiscard]] ReportOpenResult ReadReportForView(
    const QString &path, Chart_rec &info, MonthComments &comments, LoadedReport &report);
