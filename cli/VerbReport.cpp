// qvx gaps --root DIR [--year Y] [--json]
// qvx download --root DIR --refetch-gaps [--year Y]   (from VerbDownload.cpp)
// The completeness of a year's reports and the re-fetch of their missing days
// (the month compliance report itself draws: VerbReportPdf.cpp, in qvx-plot).
#include "cli/CliProgress.h"
#include "cli/VerbView.h"
#include "cli/Verbs.h"
#include "core/ShamsiCalendar.h"
#include "download/Refetch.h"
#include "startup/Startup.h"
#include "viewer/Compliance.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

namespace {

// "--year YY": a two-digit Solar Hijri year; today's when not given.
bool takeYear(const QStringList &args, qsizetype &i, int &year)
{
    // Moves i onto the value, so the caller's loop steps past it. A missing value leaves ok false;
    // 3 is accepted, 103 is not.
    bool ok = false;
    year = i + 1 < args.size() ? args[++i].toInt(&ok) : -1;
    return ok && year >= 0 && year <= 99;
}

int thisYear()
{
    // DateToShamsi fills the structure with calendar parts of the Solar Hijri date, so wYear is
    // not the Gregorian year.
    SYSTEMTIME today;
    DateToShamsi(today, Clock::now());
    return today.wYear;
}

} // namespace

int verbGaps(const QStringList &args)
{
    QString root;
    // -1 means not given, since 0 is a valid year.
    int year = -1;
    bool json = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--root" && i + 1 < args.size()) {
            // The --year branch below has an empty body because takeYear has already stored the
            // year and advanced i.
            root = args[++i];
        } else if (args[i] == u"--year" && takeYear(args, i, year)) {
        } else if (args[i] == u"--json") {
            json = true;
        } else {
            std::fputs("usage: qvx gaps --root DIR [--year Y] [--json]\n", stderr);
            return ExitUsage;
        }
    }
    if (root.isEmpty()) root = ProgramRootDir();
    // Adds the slash only where it is missing: "data" becomes "data/", "data/" stays as it is.
    if (!root.endsWith(u'/')) root += u'/';
    if (year < 0) year = thisYear();

    // The ordered type keeps keys in the order they are inserted. The array is filled in both
    // modes but printed only with --json.
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const QString &path : YearReportFiles(root, year)) {
        const ReportHours report = ReadReportHoursFile(path);
        // An unreadable report does not end the run: its error is printed, the file still gets its
        // entry, and the loop goes on.
        if (!report.ok) PrintError(report.error);
        nlohmann::ordered_json file;
        file["file"] = path.toStdString();
        file["months"] = nlohmann::ordered_json::array();
        if (!json) std::printf("%s\n", path.toUtf8().constData());
        for (const int m : SpanMonths(report)) {
            const ComplianceFigures f = ComputeCompliance(report, m);
            nlohmann::ordered_json gaps = nlohmann::ordered_json::array();
            QStringList runs;
            // Each gap is kept twice, as an object for the JSON and as text for the table. In
            // month 3, a gap from day 4 hour 7 to day 5 hour 2 reads "3/4 7h-3/5 2h"; both ends
            // carry m because the figures cover one month.
            for (const HourRun &g : f.gaps) {
                gaps.push_back({ { "from_day", g.from.day }, { "from_hour", g.from.hour },
                    { "to_day", g.to.day }, { "to_hour", g.to.hour } });
                runs.append(QStringLiteral("%1/%2 %3h-%4/%5 %6h")
                                .arg(m)
                                .arg(g.from.day)
                                .arg(g.from.hour)
                                .arg(m)
                                .arg(g.to.day)
                                .arg(g.to.hour));
            }
            file["months"].push_back(
                { { "month", m }, { "completeness_percent", f.completenessPercent },
                    { "expected_hours", f.expectedHours }, { "present_hours", f.presentHours },
                    { "gaps", gaps } });
            if (!json) {
                std::printf("  %2d  %6.2f %%  %d/%d  %s\n", m, f.completenessPercent,
                    f.presentHours, f.expectedHours,
                    runs.join(QStringLiteral(", ")).toUtf8().constData());
            }
        }
        all.push_back(file);
    }
    // Written once after the loop, so standard output holds a single JSON document.
    if (json) PrintBytes(QByteArray::fromStdString(all.dump(2)));
    return 0;
}

// A negative year selects the current one. The session must come first, as it supplies the device
// table, the root folder and the connection used below.
int runRefetchGaps(const QString &rootDir, int year)
{
    // The state RefetchTargetsForYear reads the device table from.
    ProgramState state;
    CliSession session(state, rootDir);
    InstallInterruptHandler();
    if (year < 0) year = thisYear();
    SYSTEMTIME today;
    DateToShamsi(today, Clock::now());
    const QString &folder = session.state.ProgSet.RootDir;
    const QList<RefetchTarget> targets = RefetchTargetsForYear(session.state, year, today);
    DownloadContext ctx(session.connection, folder);
    ctx.progress = &session.progress;
    const RefetchResult r = RefetchGaps(ctx, targets);
    // A refused run leaves without the summary line; a cancelled one still prints what it got
    // done, and cancellation outranks failed devices in the exit code.
    if (r.refused) return ExitRefused;
    session.progress.print(QStringLiteral("days asked %1, days merged %2, hours filled %3")
                               .arg(r.daysAsked)
                               .arg(r.daysMerged)
                               .arg(r.hoursFilled));
    if (r.cancelled) return ExitCancelled;
    return r.failedDevices > 0 ? ExitDeviceFailed : ExitOk;
}
