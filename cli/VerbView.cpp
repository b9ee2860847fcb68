// qvx view REPORT [--month M] [--avg 1|3|6|12|24] [--minmax] [--no-stats]
// Prints the chart's foot lines, an empty line and the month table as the text
// export writes it: UTF-8, LF line ends.
#include "cli/VerbView.h"
#include "cli/Verbs.h"
#include "viewer/ViewerTexts.h"

#include <cstdio>

namespace {

// Writes by length rather than as a C string, so a NUL inside the text would not cut the line
// short.
void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace

// Writes straight into request, so options not given keep the values the caller left there. After
// a failure request may be half filled and must not be used. The error pointer is written without
// a null check, so it must point to a string.
bool ParseViewRequest(const QStringList &args, bool plot, ViewRequest &request, QString *error)
{
    auto fail = [error](const QString &text) {
        *error = text;
        return false;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--month")) {
            bool ok = false;
            // With no value after the option, toInt is not called and ok stays false, so a
            // trailing "--month" gets the same message as "--month 13".
            request.month = hasValue ? args[++i].toInt(&ok) : 0;
            if (!ok || request.month < 1 || request.month > 12)
                return fail(QStringLiteral("--month takes a month 1..12"));
        } else if (a == QLatin1String("--avg")) {
            bool ok = false;
            request.options.avrHour = hasValue ? args[++i].toInt(&ok) : 0;
            if (!ok || !IsValidAvrHour(request.options.avrHour))
                return fail(QStringLiteral("--avg takes 1, 3, 6, 12 or 24"));
        } else if (a == QLatin1String("--minmax")) {
            request.options.showMinMax = true;
        } else if (a == QLatin1String("--no-stats")) {
            request.options.showMeanSD = false;
        } else if (plot && a == QLatin1String("--out")) {
            // These two options are matched only when plot is true; for the view verb they fall
            // through to the unknown argument message.
            if (!hasValue) return fail(QStringLiteral("--out takes a file name"));
            request.out = args[++i];
        } else if (plot && a == QLatin1String("--size")) {
            // "1200x800" splits into two parts that are both converted. "1200" or "1x2x3" does not
            // give two parts, so okW and okH stay false and the size is refused.
            const QStringList wh = hasValue ? args[++i].split(QLatin1Char('x')) : QStringList();
            bool okW = false;
            bool okH = false;
            if (wh.size() == 2) {
                request.width = wh[0].toInt(&okW);
                request.height = wh[1].toInt(&okH);
            }
            if (!okW || !okH || request.width < 100 || request.height < 100 || request.width > 10000
                || request.height > 10000)
                return fail(QStringLiteral("--size takes WxH, each 100..10000"));
        } else if (a.startsWith(QLatin1String("--")) || !request.report.isEmpty()) {
            // Also refuses a second file name, since report is already set by then. A word with a
            // single dash, such as "-x", is taken as the file name when none has been given.
            return fail(QStringLiteral("unknown argument: %1").arg(a));
        } else {
            request.report = a;
        }
    }
    if (request.report.isEmpty()) return fail(QStringLiteral("no report file given"));
    if (plot && request.out.isEmpty()) return fail(QStringLiteral("--out FILE is required"));
    return true;
}

// The caller owns all four output objects, and they must outlive the use of the view. On status 1
// the view has not been built.
int LoadViewForCli(const ViewRequest &request, Chart_rec &ChartInfo, MonthComments &comments,
    MonthView &view, LoadedReport &report)
{
    ChartInfo.Avr_Hour = request.options.avrHour;
    const ReportOpenResult result = ReadReportForView(request.report, ChartInfo, comments, report);
    if (result.readFailed || !result.ok) {
        printError(result.error);
        return 1;
    }
    // Only a warning: the month is still built and the status can still be 0.
    if (result.headerConversionFailed) printError(ViewerTexts::MsgHeaderUnreadable);
    // Must come after the read, because Curr_Mon is the fallback when no month was asked for. A
    // fallback outside 1..12 is reported as a report without day lines.
    const int month = request.month ? request.month : ChartInfo.Curr_Mon;
    if (month < 1 || month > 12) {
        printError(QStringLiteral("%1: the report holds no day line").arg(request.report));
        return 1;
    }
    // Written back so that ChartInfo names the same month as the view, also when the request chose
    // a month other than the report's own.
    ChartInfo.Curr_Mon = month;
    view = BuildMonthView(
        month, ChartInfo, request.options, report.HourValue, report.HourValid, comments);
    return 0;
}

int verbView(const QStringList &args)
{
    ViewRequest request;
    QString error;
    if (!ParseViewRequest(args, false, request, &error)) {
        printError(error);
        std::fprintf(stderr,
            "usage: qvx view REPORT [--month M] [--avg 1|3|6|12|24] [--minmax] "
            "[--no-stats]\n");
        return 2;
    }
    Chart_rec ChartInfo;
    MonthComments comments;
    MonthView view;
    const auto report = std::make_unique<LoadedReport>();
    // The message is already on stderr when the status is not 0, so it is only passed on.
    if (const int rc = LoadViewForCli(request, ChartInfo, comments, view, *report)) return rc;
    for (const QString &line : view.foot)
        printLine(line);
    printLine(QString());
    for (const QString &line : TableTextLines(view.table.cells))
        printLine(line);
    std::fflush(stdout);
    return 0;
}

// Differs from the file's own printError by its first letter and its linkage: this one is declared
// in VerbView.h for use from other files.
void PrintError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

void PrintBytes(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    // The line end is added here, so bytes that already end in one would print an empty line after
    // them.
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
