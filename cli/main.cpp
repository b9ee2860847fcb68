// qvx: scripts and screenless machines reach the same libraries as QVX_202.
#include "cli/Verbs.h"
#include "ledger/LedgerRecorder.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

struct Verb
{
    const char *name;
    int (*run)(const QStringList &args);
    const char *usage;
};

const Verb verbs[] = {
    { "shamsi", verbShamsi, "shamsi YYYY-MM-DD" },
    { "devices", verbDevices, "devices [--root DIR] [--json]" },
    { "view", verbView, "view REPORT [--month M] [--avg 1|3|6|12|24] [--minmax] [--no-stats]" },
    { "plot", verbPlotLauncher,
        "plot REPORT [--month M] [--avg H] [--minmax] [--no-stats] --out FILE [--size WxH]" },
    { "download", verbDownload,
        "download [--root DIR] [--parallel N] [--refetch-gaps [--year Y]]" },
    { "report", verbReportLauncher,
        "report REPORT [--month M] [--root DIR] (--out FILE.pdf | --json)" },
    { "report", verbReportLauncher,
        "report --db URL --station S --device ID --channel N --month M [--year Y] (--json | --out "
        "FILE.pdf)" },
    { "gaps", verbGaps, "gaps [--root DIR] [--year Y] [--json]" },
    { "range", verbRange, "range --root DIR --device ROW --year YY --from M --to M --out PREFIX" },
    { "frame", verbFrame, "frame COMMAND ID" },
    { "send", verbSend,
        "send --address ADDR --id ID [--trycnt N] [--timeout2 MS] [--timeout3 MS] COMMAND" },
    { "search", verbSearch, "search [--broadcast ADDR] [--port P] [--wait MS]" },
    { "settings", verbSettings,
        "settings --address ADDR --id ID [--set SECTION.KEY=VALUE ...] [--root DIR] [--dry-run]" },
    { "clock", verbClock, "clock --address ADDR --id ID [--set]" },
    { "settings-log", verbSettingsLog,
        "settings-log --root DIR [--device ID] [--from YYYY/MM/DD] [--to YYYY/MM/DD]" },
    { "monitor", verbMonitor,
        "monitor [--root DIR] [--passes N] [--on-alarm PROGRAM] [--service]" },
    { "clock-log", verbClockLog,
        "clock-log [--root DIR] [--device ID] [--from YYYY/MM/DD] [--to YYYY/MM/DD]" },
    { "alarms", verbAlarms, "alarms --root DIR [--open] [--json]" },
    { "ack", verbAck, "ack --root DIR ID --reason TEXT" },
    { "watchdog", verbWatchdog, "watchdog --root DIR   (exit 1: the monitor is stopped)" },
    { "db", verbDb, "db init --db URL" },
    { "push", verbPush, "push --root DIR --db URL --station NAME" },
    { "verify", verbVerify, "verify [--root DIR] [--json] [--head SEQ:HASH]" },
    { "keys", verbKeys, "keys add-user NAME [--root DIR]   (passphrase on standard input)" },
    { "sign", verbSign,
        "sign FILE.pdf --user NAME --meaning reviewed|approved|... [--root DIR]   (passphrase on "
        "standard input)" },
};

int usage()
{
    std::fprintf(stderr, "usage: qvx VERB [ARGS]\n");
    for (const Verb &v : verbs)
        std::fprintf(stderr, "  qvx %s\n", v.usage);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // No verb here draws: "plot" runs qvx-plot, which links the window stack.
    QCoreApplication app(argc, argv);
    // Every write of a report, DeviceStatus.txt, Last_refresh.txt or
    // SettingsLog.txt is recorded in its folder's Ledger.txt.
    InstallLedgerRecorder();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty()) return usage();
    const QString name = args.takeFirst();
    for (const Verb &v : verbs) {
        if (name == QLatin1String(v.name)) return v.run(args);
    }
    return usage();
}
