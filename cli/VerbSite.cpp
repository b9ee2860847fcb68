// qvx db init --db URL
// qvx push --root DIR --db URL --station NAME [--timeout SECONDS]
// The site database from the command line: making its tables, and a station's push.
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "sitedb/SiteSchema.h"
#include "sitedb/StationPush.h"
#include "startup/Startup.h"

#include <cstdio>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// The push's own exit status: the database could not take it.
constexpr int ExitPushFailed = 3;

} // namespace

int verbDb(const QStringList &args)
{
    QString address;
    bool init = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"init") {
            init = true;
        } else if (args[i] == u"--db" && i + 1 < args.size()) {
            address = args[++i];
        } else {
            init = false;
            break;
        }
    }
    if (!init || address.isEmpty()) {
        std::fputs("usage: qvx db init --db URL\n", stderr);
        return ExitUsage;
    }
    PgConnection db;
    QString error;
    if (!db.open(address, &error) || !InitSiteSchema(db, &error)) {
        printError(
            error.startsWith(u"site database") ? error : QStringLiteral("site database: ") + error);
        return 1;
    }
    std::fputs("site database: tables and roles are in place\n", stderr);
    return 0;
}

int verbPush(const QStringList &args)
{
    QString root, address, station;
    int timeLimit = 120;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--timeout" && i + 1 < args.size()) {
            bool ok = false;
            timeLimit = args[++i].toInt(&ok);
            if (!ok || timeLimit < 1 || timeLimit > 86400) {
                address.clear();
                break;
            }
        } else if (args[i] == u"--root" && i + 1 < args.size()) {
            root = args[++i];
        } else if (args[i] == u"--db" && i + 1 < args.size()) {
            address = args[++i];
        } else if (args[i] == u"--station" && i + 1 < args.size()) {
            station = args[++i];
        } else {
            address.clear();
            break;
        }
    }
    if (address.isEmpty() || station.isEmpty()) {
        std::fputs(
            "usage: qvx push --root DIR --db URL --station NAME [--timeout SECONDS]\n", stderr);
        return ExitUsage;
    }
    if (root.isEmpty()) root = ProgramRootDir();
    if (!root.endsWith(u'/')) root += u'/';
    // The device table names the devices in the site view.
    ProgramState state;
    CliSession session(state, root);
    const PushResult r
        = PushStationTo(address, { root, station, SiteDevicesFromTable(state), timeLimit * 1000 });
    for (const QString &w : r.warnings)
        printError(w);
    printError(PushSummary(station, r));
    return r.ok ? ExitOk : ExitPushFailed;
}
