// qvx export REPORT (--month M | --year) (--csv | --xlsx) --out FILE: the
// hour-by-day table as a spreadsheet, as the window's File menu exports it.
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "viewer/SheetExport.h"

#include <cstdio>

int verbExport(const QStringList &args)
{
    const char *usage
        = "usage: qvx export REPORT (--month M | --year) (--csv | --xlsx) --out FILE\n";
    QString report, out;
    int month = -1;
    bool year = false, csv = false, xlsx = false, ok = true;
    // The loop ends at the first bad argument, since a failed number, a month outside 1 to 12 and
    // an unknown word all clear ok.
    for (qsizetype i = 0; ok && i < args.size(); ++i) {
        if (args[i] == u"--month" && i + 1 < args.size()) {
            month = args[++i].toInt(&ok);
            ok = ok && month >= 1 && month <= 12;
        } else if (args[i] == u"--year") {
            year = true;
        } else if (args[i] == u"--csv") {
            csv = true;
        } else if (args[i] == u"--xlsx") {
            xlsx = true;
        } else if (args[i] == u"--out" && i + 1 < args.size()) {
            out = args[++i];
        } else if (report.isEmpty() && !args[i].startsWith(u'-')) {
            // Just the first operand lands here; a second one, or an option missing its value,
            // ends in the usage error.
            report = args[i];
        } else {
            ok = false;
        }
    }
    // Each == rejects both choices as well as neither: --year with --month 3 compares true with
    // true, and leaving both out compares false with false, as month is still -1.
    if (!ok || report.isEmpty() || out.isEmpty() || year == (month > 0) || csv == xlsx) {
        std::fputs(usage, stderr);
        return ExitUsage;
    }
    QString error;
    // Month 0 stands for the whole year.
    const auto sheet = BuildSheetExport(report, year ? 0 : month, &error);
    // Without a sheet neither writer runs, so a failed build leaves the output file alone.
    const bool written = sheet
        && (xlsx ? WriteSheetXlsx(out, *sheet, &error) : WriteSheetCsv(out, *sheet, &error));
    if (!written) {
        std::fprintf(stderr, "qvx export: %s\n", error.toUtf8().constData());
        return 1;
    }
    return ExitOk;
}
