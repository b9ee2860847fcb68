/*
 * Turns the lines of an hourly report into tables of valid flags and values by month, day and
 * hour, and works out from them how complete a month is and how far its readings left their
 * limits. The reader fills one ReportHours; the span of expected hours is derived from its day
 * lines, and the month's figures from both. Gap days, completeness rows and the days to fetch
 * again are built on those figures, so they agree on what counts as missing. Nothing is cached:
 * each call recomputes from the report or file it is given.
 */
#include "viewer/Compliance.h"

#include "core/TextFile.h"
#include "viewer/MonthView.h"
#include "viewer/ViewerTexts.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

constexpr int MinDayLineLength = 55; // shorter lines are not day lines

int wholeNumber(const QString &text, bool *ok)
{
    return text.trimmed().toInt(ok);
}

// A comparable number for a moment of the year.
int ordinal(int month, int day, int hour)
{
    // Multiplying by 32 and 24 keeps the order right across day and month ends: 1/31 23h gives
    // 1535 and 2/1 0h gives 1560. The numbers skip values between months, so they serve for
    // comparing, not for counting hours.
    return (month * 32 + day) * 24 + hour;
}

} // namespace

// Reads the header from the first line, then day and comment lines. A month or day that is not a
// number stops the reading with ok false, leaving what was read before it in place; a number out
// of range only skips its line.
ReportHours ReadReportHours(const QStringList &lines)
{
    ReportHours r;
    // Higher than a real month, so that std::min below can take the month of the first day line.
    r.info.StMon = 13;
    if (lines.isEmpty()) {
        r.ok = false;
        r.error = QStringLiteral("the report file is empty");
        return r;
    }
    (void)ParseReportHeader(lines.first(), r.info);
    const QString separators = QStringLiteral(",()");
    // The same rules as LoadReportFile; a later line of a day replaces it.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // Tested before the length, so a long comment is not taken for a day line.
        if (line.contains(u"Comment")) {
            const QStringList f = SplitPara1(line, u",");
            if (f.size() < 3) continue;
            bool ok = false;
            const int m = wholeNumber(f[1], &ok);
            if (!ok) {
                r.ok = false;
                r.error = QStringLiteral("line %1: %2 is not a whole number").arg(i + 1).arg(f[1]);
                return r;
            }
            if (m >= 1 && m <= 12) r.comments[std::size_t(m)].append(f[2]);
            continue;
        }
        if (line.size() < MinDayLineLength) continue;
        const QStringList f = SplitPara1(line, separators);
        if (f.size() < 3) continue;
        bool okM = false;
        bool okD = false;
        const int m = wholeNumber(f[0], &okM);
        const int d = wholeNumber(f[1], &okD);
        if (!okM || !okD) {
            r.ok = false;
            r.error = QStringLiteral("line %1: the month or day is not a whole number").arg(i + 1);
            return r;
        }
        // Keeps the table indexes in range. The day is not checked against the length of its own
        // month.
        if (m < 1 || m > 12 || d < 1 || d > 31) continue;
        r.info.Curr_Mon = m;
        if (f.size() > 3) r.info.Curr_Year = f[3];
        r.info.StMon = std::min(r.info.StMon, m);
        r.info.EndMon = std::max(r.info.EndMon, m);
        r.hasLine[m][d] = true;
        const QString &hours = f[2];
        // All 24 hours are written, so a repeated day leaves nothing of its earlier line. Each
        // hour takes two characters: a text of 10 fills hours 0 to 4, and later hours go through
        // the validity test as -300.
        for (int h = 0; h < 24; ++h) {
            double v = -300;
            if (2 * h + 2 <= hours.size())
                v = DecodeHourValue(QStringView(hours).mid(2 * h, 2), r.info.Sensor_Type);
            const bool valid = IsValidHourValue(v);
            // The flag is kept apart from the value because an invalid hour is stored as 0, which
            // can also be a real reading.
            r.valid[m][d][h] = valid;
            r.value[m][d][h] = valid ? v : 0;
        }
    }
    return r;
}

ReportHours ReadReportHoursFile(const QString &path)
{
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error);
    if (!file) {
        ReportHours r;
        r.ok = false;
        r.error = QStringLiteral("%1: %2").arg(path, error);
        return r;
    }
    ReportHours r = ReadReportHours(file->lines);
    // Set even when parsing failed; ComputeCompliance takes the report name from it to tell
    // whether the sensor measures temperature.
    r.info.FileName = path;
    if (!r.ok) r.error = QStringLiteral("%1: %2").arg(path, r.error);
    return r;
}

// The span runs from hour 0 of the first day line to the last valid hour of the last one. If that
// day has valid hours 0 to 9 and 11, hour 10 counts as missing but 12 to 23 do not.
ExpectedSpan ExpectedHoursSpan(const ReportHours &report)
{
    ExpectedSpan span;
    for (int m = 1; m <= 12; ++m) {
        for (int d = 1; d <= 31; ++d) {
            if (!report.hasLine[m][d]) continue;
            if (span.empty) {
                span.empty = false;
                span.firstMonth = m;
                span.firstDay = d;
            }
            span.lastMonth = m;
            span.lastDay = d;
        }
    }
    if (span.empty) return span;
    // Stays -1 when the last day has no valid hour; its ordinal then falls just before hour 0, so
    // no hour of that day is expected.
    span.lastHour = -1;
    for (int h = 0; h < 24; ++h) {
        if (report.valid[span.lastMonth][span.lastDay][h]) span.lastHour = h;
    }
    return span;
}

// deltaHR is the activation energy divided by the gas constant, in kelvin. The negated tests also
// turn away NaN, and one reading at or below absolute zero voids the whole result.
std::optional<double> MeanKineticTemperature(const std::vector<double> &celsius, double deltaHR)
{
    if (celsius.empty() || !(deltaHR > 0)) return std::nullopt;
    // ln of the mean of exp(-ΔH/(R T)), taken about its largest term so that
    // the exponentials of a cold month do not vanish below the smallest double.
    std::vector<double> x;
    x.reserve(celsius.size());
    for (const double c : celsius) {
        const double kelvin = c + 273.15;
        if (!(kelvin > 0)) return std::nullopt;
        x.push_back(-deltaHR / kelvin);
    }
    // With the largest exponent taken out, its own term becomes exp(0), so the sum is at least 1
    // and its logarithm finite. For equal readings the mean is 1, its logarithm 0, and the result
    // is the reading itself.
    const double top = *std::max_element(x.begin(), x.end());
    long double sum = 0;
    for (const double v : x)
        sum += std::exp(static_cast<long double>(v - top));
    const long double lnMean = top + std::log(sum / static_cast<long double>(x.size()));
    return double(deltaHR / -lnMean - 273.15L);
}

// Walks the month once in time order, keeping at most one open gap and one open excursion. Runs do
// not cross months: a gap over a month end is reported in part by each month. A month outside 1 to
// 12 returns the default figures.
ComplianceFigures ComputeCompliance(const ReportHours &report, int month, double deltaHR)
{
    ComplianceFigures f;
    if (month < 1 || month > 12) return f;
    f.month = month;
    bool yearOk = false;
    f.year = report.info.Curr_Year.trimmed().toInt(&yearOk);
    if (!yearOk) f.year = report.info.LogTime.wYear;
    f.low = report.info.hys1L;
    f.high = report.info.hys1H;
    f.temperature = LeftAxisCaption(report.info.Dev_Type, report.info.Sensor_Type,
                        ReportName(report.info.FileName))
        == ViewerTexts::AxisTemperature;

    const ExpectedSpan span = ExpectedHoursSpan(report);
    // An empty span becomes 1 to 0, a range no hour can fall in.
    const int spanFrom = span.empty ? 1 : ordinal(span.firstMonth, span.firstDay, 0);
    const int spanTo = span.empty ? 0 : ordinal(span.lastMonth, span.lastDay, span.lastHour);
    const int days = MonthDays(month);
    f.days.reserve(std::size_t(days));

    std::vector<double> readings;
    readings.reserve(std::size_t(days) * 24);
    long double sum = 0;
    std::optional<HourRun> gap;
    std::optional<HourRun> excursion;
    int excursionSide = 0; // +1 above, -1 below
    const auto closeGap = [&] {
        if (gap) f.gaps.append(*gap);
        gap.reset();
    };
    const auto closeExcursion = [&] {
        if (!excursion) return;
        ++f.excursions;
        // The strict comparison keeps the earliest of equally long excursions.
        if (!f.longestExcursion || excursion->hours > f.longestExcursion->hours)
            f.longestExcursion = excursion;
        excursion.reset();
        excursionSide = 0;
    };

    for (int d = 1; d <= days; ++d) {
        DayFigures day;
        day.day = d;
        long double daySum = 0;
        for (int h = 0; h < 24; ++h) {
            const DayHour at { d, h };
            const int t = ordinal(month, d, h);
            const bool expected = t >= spanFrom && t <= spanTo;
            const bool valid = report.valid[month][d][h];
            if (expected) ++f.expectedHours;
            if (expected && !valid) {
                if (gap)
                    gap->to = at, ++gap->hours;
                else
                    gap = HourRun { at, at, 1 };
            } else {
                closeGap();
            }
            // A missing hour ends an excursion: hours 3 and 4 too high, 5 missing and 6 too high
            // make two excursions.
            if (!valid) {
                closeExcursion();
                continue;
            }
            if (expected) ++f.presentHours;
            const double v = report.value[month][d][h];
            readings.push_back(v);
            sum += v;
            daySum += v;
            ++day.hoursPresent;
            day.min = day.min ? std::min(*day.min, v) : v;
            day.max = day.max ? std::max(*day.max, v) : v;
            if (!f.min || v < f.min->value) f.min = Extreme { v, at };
            if (!f.max || v > f.max->value) f.max = Extreme { v, at };

            // A reading equal to a limit is within it.
            const int side = v > f.high ? 1 : (v < f.low ? -1 : 0);
            if (side > 0) ++f.hoursAbove;
            if (side < 0) ++f.hoursBelow;
            // Must run before the new side is stored. With limits 2 and 8, readings 9, 9, 1, 5
            // give two excursions, the longest of 2 hours, because the jump from above to below
            // closes the first.
            if (side != excursionSide) closeExcursion();
            if (side == 0) continue;
            if (excursion)
                excursion->to = at, ++excursion->hours;
            else
                excursion = HourRun { at, at, 1 };
            excursionSide = side;
        }
        if (day.hoursPresent > 0) day.mean = double(daySum / day.hoursPresent);
        f.days.push_back(day);
    }
    // Runs still open at the end of the month would otherwise be lost.
    closeGap();
    closeExcursion();

    if (f.expectedHours > 0) f.completenessPercent = 100.0 * f.presentHours / f.expectedHours;
    const std::size_t n = readings.size();
    if (n > 0) {
        const long double mean = sum / n;
        f.mean = double(mean);
        // Sample deviation, dividing by n - 1, so a single reading leaves it unset. Readings 2 and
        // 4 give the square root of 2.
        if (n > 1) {
            long double squares = 0;
            for (const double v : readings)
                squares += (v - mean) * (v - mean);
            f.sd = double(std::sqrt(squares / (n - 1)));
        }
        if (f.temperature) f.mktC = MeanKineticTemperature(readings, deltaHR);
    }
    return f;
}

// Newest month first. Months without a line inside the span are included: lines in months 3 and 5
// give 5, 4, 3.
QList<int> SpanMonths(const ReportHours &report)
{
    QList<int> months;
    const ExpectedSpan span = ExpectedHoursSpan(report);
    if (span.empty) return months;
    for (int m = span.lastMonth; m >= span.firstMonth; --m)
        months.append(m);
    return months;
}

QList<MonthDay> GapDays(const ReportHours &report)
{
    QList<MonthDay> days;
    QList<int> months = SpanMonths(report);
    std::reverse(months.begin(), months.end());
    for (const int m : months) {
        const ComplianceFigures f = ComputeCompliance(report, m);
        for (const HourRun &gap : f.gaps) {
            for (int d = gap.from.day; d <= gap.to.day; ++d) {
                // Gaps come in time order, so comparing with the last entry is enough to drop a
                // day shared by two gaps.
                if (days.isEmpty() || days.last() != MonthDay { m, d }) days.append({ m, d });
            }
        }
    }
    return days;
}

// Keys keep the order they are added in. A figure that could not be computed is written as null,
// but the longest excursion as 0.
QByteArray ComplianceJson(const ComplianceFigures &f)
{
    using nlohmann::ordered_json;
    const auto number = [](const std::optional<double> &v) {
        return v ? ordered_json(*v) : ordered_json(nullptr);
    };
    ordered_json j;
    j["month"] = f.month;
    j["year"] = f.year;
    j["completeness_percent"] = f.completenessPercent;
    j["expected_hours"] = f.expectedHours;
    j["present_hours"] = f.presentHours;
    ordered_json gaps = ordered_json::array();
    for (const HourRun &g : f.gaps) {
        gaps.push_back({ { "from_day", g.from.day }, { "from_hour", g.from.hour },
            { "to_day", g.to.day }, { "to_hour", g.to.hour } });
    }
    j["gaps"] = gaps;
    j["hours_above"] = f.hoursAbove;
    j["hours_below"] = f.hoursBelow;
    j["excursions"] = f.excursions;
    j["longest_excursion_hours"] = f.longestExcursion ? f.longestExcursion->hours : 0;
    j["mkt_c"] = number(f.mktC);
    j["min"] = number(f.min ? std::optional<double>(f.min->value) : std::nullopt);
    j["max"] = number(f.max ? std::optional<double>(f.max->value) : std::nullopt);
    j["mean"] = number(f.mean);
    j["sd"] = number(f.sd);
    return QByteArray::fromStdString(j.dump(2));
}

QStringList YearReportFiles(const QString &rootDir, int year)
{
    const QDir folder(ReportYearFolder(rootDir, year));
    QStringList files;
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".rep"), Qt::CaseInsensitive))
            files.append(folder.filePath(name));
    }
    return files;
}

QList<RefetchTarget> RefetchTargetsForYear(
    const ProgramState &state, int year, const SYSTEMTIME &today)
{
    QList<RefetchTarget> targets;
    const QString folder = ReportYearFolder(state.ProgSet.RootDir, year) + u'/';
    for (int i = 0; i <= state.LastDevIndex && i < MaxDevices; ++i) {
        const Device_Rec &dev = state.Devices[std::size_t(i)];
        if (dev.ID.isEmpty()) continue;
        for (int k = 0; k < MaxSensors; ++k) {
            const Sensor_Rec &s = dev.Sensor[std::size_t(k)];
            if (s.Name.isEmpty()) continue;
            RefetchTarget t;
            t.path = folder + ReportFileName(dev.ID, k, s.Name);
            if (!QFileInfo::exists(t.path)) continue;
            t.device = dev;
            t.senNum = k;
            t.year = year;
            // A file that cannot be read yields no day lines, hence no gaps and no target.
            const ReportHours report = ReadReportHoursFile(t.path);
            for (const MonthDay &d : GapDays(report)) {
                // Compares month, then day, so today must be in the same calendar as the report.
                // With today 7/10, 7/11 is dropped while 7/10 and 6/30 stay.
                const bool future = year == today.wYear
                    && std::pair(d.month, d.day) > std::pair(int(today.wMonth), int(today.wDay));
                if (!future) t.days.append({ d.month, d.day });
            }
            if (!t.days.isEmpty()) targets.append(t);
        }
    }
    return targets;
}

// Rows follow the file names, and within a file run from the newest month back.
QList<CompletenessRow> YearCompleteness(const QString &rootDir, int year)
{
    QList<CompletenessRow> rows;
    for (const QString &path : YearReportFiles(rootDir, year)) {
        const ReportHours report = ReadReportHoursFile(path);
        for (const int m : SpanMonths(report)) {
            const ComplianceFigures f = ComputeCompliance(report, m);
            rows.append({ path, m, f.completenessPercent, f.expectedHours - f.presentHours,
                int(f.gaps.size()) });
        }
    }
    return rows;
}
