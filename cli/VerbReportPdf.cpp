// qvx report REPORT [--month M] [--root DIR] (--out FILE.pdf | --json)
// The month compliance report. It draws the month chart, so it lives in
// qvx-plot with the other drawing verb; qvx runs it from there.
#include "cli/CliProgress.h"
#include "cli/VerbView.h"
#include "cli/Verbs.h"
#include "startup/Startup.h"
#include "viewer/Compliance.h"
#include "viewer/ui/ComplianceReport.h"

#include <cstdio>
#include <memory>

int verbReport(const QStringList &args)
{
    const char *usage
        = "usage: qvx report REPORT [--month M] [--root DIR] (--out FILE.pdf | --json)\n";
    if (args.contains(QStringLiteral("--db"))) return verbSiteReport(args);
    ViewRequest request;
    QString root;
    bool json = false;
    QStringList viewArgs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--json") {
            json = true;
        } else if (args[i] == u"--root" && i + 1 < args.size()) {
            root = args[++i];
        } else if (args[i] == u"--out" && i + 1 < args.size()) {
            request.out = args[++i];
        } else {
            viewArgs.append(args[i]);
        }
    }
    QString error;
    if (!ParseViewRequest(viewArgs, false, request, &error)) {
        PrintError(error);
        std::fputs(usage, stderr);
        return ExitUsage;
    }
    if (json == !request.out.isEmpty()) {
        PrintError(QStringLiteral("give either --out FILE.pdf or --json"));
        std::fputs(usage, stderr);
        return ExitUsage;
    }
    if (!json && !request.out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        PrintError(QStringLiteral("--out must end in .pdf"));
        return ExitUsage;
    }
    // The settings (header lines, ΔH/R, device names) come from the program's
    // folder when one is named. CompliancePageFromLoaded reads the device names
    // from this state.
    ProgramState state;
    std::unique_ptr<CliSession> session;
    if (!root.isEmpty()) session = std::make_unique<CliSession>(state, root);

    MonthComments comments;
    MonthView view;
    const auto tables = std::make_unique<LoadedReport>();
    if (const int rc = LoadViewForCli(request, state.ChartInfo, comments, view, *tables)) return rc;
    const int month = view.month;
    const ReportHours report = ReadReportHoursFile(request.report);
    if (!report.ok) {
        PrintError(report.error);
        return 1;
    }
    const ComplianceFigures figures = ComputeCompliance(report, month, state.ProgSet.MktDeltaHR);
    if (json) {
        PrintBytes(ComplianceJson(figures));
        return 0;
    }
    const ComplianceReportPage page = CompliancePageFromLoaded(state, request.report, month,
        request.options, state.ChartInfo, *tables, comments, state.ProgSet.Comment);
    if (!SaveCompliancePdf(request.out, page, figures, &error)) {
        PrintError(error);
        return 1;
    }
    return 0;
}
