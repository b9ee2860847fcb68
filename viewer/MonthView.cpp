/*
 * Turns the hour values and validity flags of one month into averaged chart points, table cells
 * and foot lines, and holds the text helpers around them. BuildMonthView is the centre: it asks
 * PrepareTable for a labelled grid, averages each slot of hours, and writes the same mean to the
 * chart line, the table and slotMeans, from which FormatStatistics makes the statistics line.
 * ReadReportForView comes before it and fills the caller's header, comments and report from a
 * file. Nothing is kept between calls, so each result depends on its arguments alone.
 */
#include "viewer/MonthView.h"
#include "core/TextFile.h"
#include "viewer/ViewerTexts.h"

#include <QFileInfo>

#include <cfenv>
#include <cstdio>

QString TableGrid::cell(int column, int row) const
{
    // The row test has to come before cells[row] is touched. The column is checked against that
    // row's own length because the rows are separate lists.
    if (row < 0 || row >= cells.size() || column < 0 || column >= cells[row].size()) return {};
    return cells[row][column];
}

void TableGrid::setCell(int column, int row, const QString &text)
{
    if (row < 0 || row >= cells.size() || column < 0 || column >= cells[row].size()) return;
    cells[row][column] = text;
}

bool IsValidAvrHour(int avr)
{
    // Each of these divides 24 without a remainder, which the slot loops rely on. Other divisors
    // such as 2 or 8 are refused because the viewer doesn't offer them.
    return avr == 1 || avr == 3 || avr == 6 || avr == 12 || avr == 24;
}

int MonthDays(int month)
{
    // Does not check its argument: month 0 or 13 also gives 30, so callers test the range first.
    // Month 12 counts 30 days in every year.
    return month >= 1 && month <= 6 ? 31 : 30;
}

QString FormatFixed(long double value, int decimals, const QLocale &locale)
{
    // snprintf cuts a text longer than the buffer instead of writing past it.
    char buf[128];
    // Values here are sensor readings and their statistics; a NaN or an
    // infinity can only come from a fault upstream, but must still print.
    std::snprintf(buf, sizeof buf, "%.*Lf", decimals, value);
    QString text = QString::fromLatin1(buf);
    const QString point = locale.decimalPoint();
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // Only the decimal point is exchanged, so 21.5 becomes 21,5 under a locale with a decimal
    // comma while the digits stay ASCII.
    if (dot >= 0 && point != QLatin1String(".")) text.replace(dot, 1, point);
    return text;
}

double RoundTenthHalfEven(long double value)
{
    // nearbyint rounds in the current mode, which is to nearest, ties to even.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // An exact half shows the rule: 2.25 gives 22.5 tenths, which goes to the even 22 and returns
    // 2.2. The caller's rounding mode is put back right after, since it affects all later
    // floating-point work of the thread.
    const long double tenths = std::nearbyintl(value * 10.0L);
    std::fesetround(saved);
    return double(tenths / 10.0L);
}

TableGrid PrepareTable(int avr, int days, int month)
{
    if (!IsValidAvrHour(avr)) avr = 3;
    days = std::clamp(days, 0, 31);
    const int slotCount = 24 / avr;
    TableGrid grid;
    // A fresh grid every time: nothing of an earlier, larger layout survives.
    grid.cells.resize(days + 1);
    for (QStringList &row : grid.cells) {
        // Three columns besides the slots: the row label in front, minimum and maximum behind.
        // With 3-hour slots that is 8 + 3 = 11.
        row.reserve(slotCount + 3);
        for (int c = 0; c < slotCount + 3; ++c)
            row.append(QString());
    }
    grid.setCell(0, 0, ViewerTexts::TableCorner);
    grid.setCell(slotCount + 1, 0, ViewerTexts::TableMin);
    grid.setCell(slotCount + 2, 0, ViewerTexts::TableMax);
    // A column is headed by the hour its slot ends at: for 6-hour slots, columns 1 to 4 read 6,
    // 12, 18 and 24.
    for (int h = avr; h <= 24; h += avr)
        grid.setCell(h / avr, 0, QStringLiteral("  %1").arg(h));
    for (int d = 1; d <= days; ++d)
        grid.setCell(0, d, QStringLiteral("  %1/%2").arg(month).arg(d));
    return grid;
}

QString FormatStatistics(std::span<const long double> slotMeans, int n, const QLocale &locale)
{
    n = std::min<int>(n, int(slotMeans.size()));
    // One value has no deviation, and n - 1 would be a division by zero below.
    if (n < 2) return {};
    long double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += slotMeans[i];
    const long double mean = sum / n;
    long double squares = 0;
    for (int i = 0; i < n; ++i)
        squares += (slotMeans[i] - mean) * (slotMeans[i] - mean);
    // For the means 20, 22 and 24 the mean is 22, the squares add up to 8, and SD is the root of 8
    // / 2, so 2.00, with CV 0.09.
    const long double sd = std::sqrt(squares / (n - 1));
    const QString cv = mean == 0 ? QStringLiteral("-") : FormatFixed(sd / mean, 2, locale);
    return QStringLiteral("Mean = %1 ,  SD = %2  ,  CV = %3")
        .arg(FormatFixed(mean, 2, locale), FormatFixed(sd, 2, locale), cv);
}

QString DateLine(int month, const QString &year)
{
    // A month outside 1..12 leaves the name empty, which keeps the array index in range.
    const QString name = month >= 1 && month <= 12 ? ViewerTexts::MonthNames[month - 1] : QString();
    return ViewerTexts::DateLinePrefix + name + ViewerTexts::DateLineMiddle + year
        + ViewerTexts::DateLineSignature;
}

MonthView BuildMonthView(int month, const Chart_rec &info, const ViewOptions &options,
    const HourValueTable &hourValue, const HourValidTable &hourValid, const MonthComments &comments,
    const QLocale &locale)
{
    MonthView view;
    if (month < 1 || month > 12) return view;
    const int avr = IsValidAvrHour(options.avrHour) ? options.avrHour : 3;
    const int slotCount = 24 / avr;
    view.month = month;
    view.days = MonthDays(month);
    view.table = PrepareTable(avr, view.days, month);
    view.slotMeans.reserve(std::size_t(view.days) * std::size_t(slotCount));
    // One place more than there are slots, for the null point that opens the line.
    view.sensor.reserve(std::size_t(view.days) * std::size_t(slotCount) + 1);
    // The line starts with a break so that day 1 is not joined to anything.
    view.sensor.push_back({ 1.0 });

    for (int d = 1; d <= view.days; ++d) {
        // Anything below -200 in dayMin means that the day has no slot mean yet. This works as
        // long as real means lie above -200.
        long double dayMin = -201;
        long double dayMax = -200;
        for (int s = 0; s <= 23; s += avr) {
            long double sum = 0;
            int missing = 0;
            for (int h = s; h < s + avr; ++h) {
                // Invalid hours are added too but left out of the divisor, so they have to hold 0
                // in hourValue. Hours of 20, invalid and 23 give 43 / 2 = 21.5.
                sum += hourValue[month][d][h];
                if (hourValid[month][d][h] == 0) ++missing;
            }
            // A slot sits at its end hour: day 5 with 3-hour slotCount is 5.125 … 6.0.
            const double x = d + double(s + avr) / 24.0;
            if (missing == avr) {
                // A slot without a single valid hour gets a null point, which interrupts the line,
                // and its table cell stays empty.
                view.sensor.push_back({ x });
                continue;
            }
            const long double mean = sum / (avr - missing);
            view.slotMeans.push_back(mean);
            view.sensor.push_back({ x, double(mean) });
            view.table.setCell(
                (s + avr) / avr, d, QStringLiteral("  ") + FormatFixed(mean, 1, locale));
            if (dayMin < -200) {
                dayMin = mean;
                dayMax = mean;
            }
            // The day's extremes are those of the slot means, not of the single hours. With
            // 24-hour slots both therefore equal the one mean.
            dayMin = std::min(dayMin, mean);
            dayMax = std::max(dayMax, mean);
        }
        if (options.showMinMax && dayMin > -200) {
            // The markers stand at noon of the day, and a day without any slot mean gets neither
            // markers nor table values.
            view.dailyMin.push_back({ d + 0.5, RoundTenthHalfEven(dayMin) });
            view.dailyMax.push_back({ d + 0.5, RoundTenthHalfEven(dayMax) });
            view.table.setCell(
                slotCount + 1, d, QStringLiteral("  ") + FormatFixed(dayMin, 1, locale));
            view.table.setCell(
                slotCount + 2, d, QStringLiteral("  ") + FormatFixed(dayMax, 1, locale));
        }
    }

    // FormatStatistics returns an empty text for fewer than two means, so the same limit here
    // keeps a blank line out of the foot. The foot has four entries with statistics and two
    // without.
    if (view.slotMeans.size() > 1 && options.showMeanSD) {
        view.foot.append(FormatStatistics(view.slotMeans, int(view.slotMeans.size()), locale));
        view.foot.append(QString());
    }
    view.foot.append(DateLine(month, info.Curr_Year));
    view.foot.append(comments[std::size_t(month)]);
    return view;
}

QString ReportName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The max matters for names under four characters: QString::left returns the whole string for
    // a negative length.
    return name.left(std::max<qsizetype>(0, name.size() - 4));
}

namespace {
QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // Touches a to z only, so Persian and other letters pass unchanged and the result doesn't
        // depend on the locale.
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    }
    return out;
}
}

QString LeftAxisCaption(
    const QString &devType, const QString &sensorType, const QString &reportName)
{
    using namespace ViewerTexts;
    const QString name = asciiUpper(reportName);
    const bool devH = devType == QLatin1String("H");
    QString caption = AxisTemperature;
    // Each later rule that matches replaces the earlier choice.
    if (devH && name.contains(QLatin1String("RH"))) caption = AxisHumidity;
    // The sensor type outranks the hints in the report name: device type H with a name containing
    // RH, but sensor type M, ends as temperature. Types are compared by case, so "p" means
    // pressure and "P" matches nothing.
    if (sensorType == QLatin1String("H")) caption = AxisHumidity;
    if (devH && name.contains(QLatin1String("HUMID"))) caption = AxisHumidity;
    if (devH && name.contains(NameHintHumidity)) caption = AxisHumidity;
    if (sensorType == QLatin1String("p")) caption = AxisPressure;
    if (sensorType == QLatin1String("h")) caption = AxisHumidity;
    if (sensorType == QLatin1String("M")) caption = AxisTemperature;
    if (sensorType == QLatin1String("V")) caption = AxisVoltage;
    if (sensorType == QLatin1String("S")) caption = AxisPpm;
    return caption;
}

QStringList ChartTitleLines(const QStringList &headerLines, const QString &reportName)
{
    QStringList lines = headerLines;
    lines.append(ViewerTexts::SensorNameLine.arg(reportName));
    return lines;
}

QStringList TableTextLines(const QList<QStringList> &rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList &row : rows) {
        QString line;
        for (const QString &cell : row)
            line += cell + QLatin1Char(',');
        lines.append(line);
    }
    return lines;
}

QString WithExtension(const QString &name, const QString &extension)
{
    return name.endsWith(extension, Qt::CaseInsensitive) ? name : name + extension;
}

ReportOpenResult ReadReportForView(
    const QString &path, Chart_rec &info, MonthComments &comments, LoadedReport &report)
{
    ReportOpenResult result;
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error);
    if (!file) {
        result.readFailed = true;
        result.error = QStringLiteral("%1: %2").arg(path, error);
        // Leaves before info, comments and report are touched, so the caller can go on showing the
        // earlier report.
        return result;
    }
    info.FileName = path;
    // Depends only on the file having a first line, so it can be true although the load fails
    // further on.
    result.headerRead = !file->lines.isEmpty();
    const ReportLoadResult load = LoadReportFile(file->lines, info, comments, report);
    result.headerConversionFailed = load.headerConversionFailed;
    result.ok = load.ok;
    if (!load.ok) result.error = QStringLiteral("%1: %2").arg(path, load.error);
    return result;
}
