// qvx report --db URL --station S --device ID --channel N --month M [--year Y]
//            [--root DIR] (--json | --out FILE.pdf)
// The month compliance report of a station's channel from the site database:
// the report is built back as the station's report file (same name, same
// lines the readers use) in a temporary folder, and the file report runs on it.
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "core/TextFile.h"
#include "sitedb/SiteReport.h"

#include <QTemporaryDir>

#include <cstdio>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace

int verbSiteReport(const QStringList &args)
{
    const char *usage = "usage: qvx report --db URL --station S --device ID --channel N --month M "
                        "[--year Y] [--root DIR] (--json | --out FILE.pdf)\n";
    QString address;
    SiteReportKey key;
    key.year = -1;
    QStringList passOn; // --month, --json, --out, --root: the file report's own options
    bool ok = true;
    for (qsizetype i = 0; i < args.size() && ok; ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--db" && hasValue) {
            address = args[++i];
        } else if (a == u"--station" && hasValue) {
            key.station = args[++i];
        } else if (a == u"--device" && hasValue) {
            key.device = args[++i];
        } else if (a == u"--channel" && hasValue) {
            key.channel = args[++i].toInt(&ok);
            ok = ok && key.channel >= 1 && key.channel <= 4;
        } else if (a == u"--year" && hasValue) {
            key.year = args[++i].toInt(&ok);
            ok = ok && key.year >= 0 && key.year <= 99;
        } else if ((a == u"--month" || a == u"--out" || a == u"--root") && hasValue) {
            passOn << a << args[++i];
        } else if (a == u"--json") {
            passOn << a;
        } else {
            ok = false;
        }
    }
    if (!ok || address.isEmpty() || key.station.isEmpty() || key.device.isEmpty()
        || key.channel == 0 || !passOn.contains(QStringLiteral("--month"))) {
        std::fputs(usage, stderr);
        return ExitUsage;
    }
    PgConnection db;
    QString error;
    if (!db.open(address, &error)) {
        printError(error);
        return 1;
    }
    // A year below 0 (none given) is the channel's newest.
    const SiteReport report = LoadSiteReport(db, key);
    if (!report.ok) {
        printError(report.error);
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(report.fileName);
    if (!dir.isValid() || !writeTextFile(path, report.lines, TextEncoding::Utf8, &error)) {
        printError(error);
        return 1;
    }
    return verbReport(QStringList { path } + passOn);
}
