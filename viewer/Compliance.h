// The month compliance figures of a report: how complete the record is, how
// long the readings stayed outside the limits, the mean kinetic temperature and
// the hourly statistics. Plain functions over a report's hours, read into a
// table of their own so that working them out never disturbs the month tables
// the viewer shows. Qt Core only.
#pragma once

#include "core/ProgramState.h"
#include "core/Unit_Dev.h"
#include "report/RefetchTarget.h"
#include "report/ReportFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One report's hours as the viewer reads them: the same line rules, value
// decoding and validity test as LoadReportFile, plus which days have a line.
struct ReportHours
{
    Chart_rec info; // header fields, Curr_Year, StMon/EndMon, FileName
    MonthComments comments;
    double value[13][32][24] = {}; // [month 1..12][day 1..31][hour 0..23]
    bool valid[13][32][24] = {};
    bool hasLine[13][32] = {};
    bool ok = true; // false: the reading stopped (see error); what was read stays
    QString error;
};

// Reads the lines of a report (header first). Fills no LoadedReport.
[[nodiscard]] ReportHours ReadReportHours(const QStringList &lines);
// Reads the report file at path; ok false with the reason when it can't be read.
[[nodiscard]] ReportHours ReadReportHoursFile(const QString &path);

// A moment of the month: day 1..31, hour 0..23.
struct DayHour
{
    int day = 0;
    int hour = 0;
    friend bool operator==(const DayHour &, const DayHour &) = default;
};

// Hours from..to of one month, both included.
struct HourRun
{
    DayHour from;
    DayHour to;
    int hours = 0;
    friend bool operator==(const HourRun &, const HourRun &) = default;
};

struct Extreme
{
    double value = 0;
    DayHour at;
};

struct DayFigures
{
    int day = 0;
    int hoursPresent = 0;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> mean;
};

struct ComplianceFigures
{
    int month = 0; // 1..12
    int year = 0; // two-digit, as stored in the day lines (else the header's year)
    double low = 0; // lower limit of the header
    double high = 0; // upper limit of the header

    int expectedHours = 0;
    int presentHours = 0;
    double completenessPercent = 100; // 100 when nothing is expected
    QList<HourRun> gaps; // missing expected hours, in time order

    int hoursAbove = 0; // valid readings strictly above the upper limit
    int hoursBelow = 0; // strictly below the lower limit
    int excursions = 0;
    std::optional<HourRun> longestExcursion; // the first of the longest

    bool temperature = false; // the left-axis caption is the temperature caption
    std::optional<double> mktC; // temperature channels with a reading only

    std::optional<Extreme> min; // the first on a tie
    std::optional<Extreme> max;
    std::optional<double> mean;
    std::optional<double> sd; // n - 1 in the divisor: two readings at least
    std::vector<DayFigures> days; // day 1..MonthDays(month)
};

// The span of expected hours: hour 0 of the first day line (in calendar
// order) to the last valid hour of the last day line. When that last line
// holds no valid hour, the span ends with the hour before its day. Empty when
// the report has no day line.
struct ExpectedSpan
{
    bool empty = true;
    int firstMonth = 0, firstDay = 0;
    int lastMonth = 0, lastDay = 0, lastHour = -1;
};
[[nodiscard]] ExpectedSpan ExpectedHoursSpan(const ReportHours &report);

// Mean kinetic temperature in °C of readings in °C; deltaHR is ΔH/R in kelvin.
// nullopt for no reading or a reading at or below absolute zero.
[[nodiscard]] std::optional<double> MeanKineticTemperature(
    const std::vector<double> &celsius, double deltaHR = 10000);

// All figures of one month (1..12; any other month gives empty figures).
[[nodiscard]] ComplianceFigures ComputeCompliance(
    const ReportHours &report, int month, double deltaHR = 10000);

// The months a report's span touches, newest first.
[[nodiscard]] QList<int> SpanMonths(const ReportHours &report);
// The days (month, day) of the report that hold at least one missing expected
// hour, in calendar order.
struct MonthDay
{
    int month = 0;
    int day = 0;
    friend bool operator==(const MonthDay &, const MonthDay &) = default;
};
[[nodiscard]] QList<MonthDay> GapDays(const ReportHours &report);

// The figures as JSON text with the keys of `qvx report --json` (one object,
// indented, UTF-8).
[[nodiscard]] QByteArray ComplianceJson(const ComplianceFigures &figures);

// ---- Reports of a year -----------------------------------------------------

// The report files (*.rep, any letter case) of a year folder beside the
// program, sorted by name.
[[nodiscard]] QStringList YearReportFiles(const QString &rootDir, int year);

// For every channel in use of the state's device table whose report of `year`
// exists beside the program (ProgSet.RootDir): the days holding gaps, without
// the days after `today` (the device can't have logged them yet). Channels
// without such a day are left out.
[[nodiscard]] QList<RefetchTarget> RefetchTargetsForYear(
    const ProgramState &state, int year, const SYSTEMTIME &today);

// One line of the completeness list: a report's month.
struct CompletenessRow
{
    QString file; // full path
    int month = 0;
    double percent = 100;
    int missingHours = 0; // expected hours without a reading
    int gapCount = 0;
};
// Every report of the year, by file name, each with its months newest first.
[[nodiscard]] QList<CompletenessRow> YearCompleteness(const QString &rootDir, int year);
