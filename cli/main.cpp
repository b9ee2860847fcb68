// qvx: scripts and screenless machines reach the same libraries as QVX_202.
#include "cli/Verbs.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>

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
    { "plot", verbPlot,
        "plot REPORT [--month M] [--avg H] [--minmax] [--no-stats] --out FILE [--size WxH]" },
    { "download", verbDownload, "download [--root DIR] [--refetch-gaps [--year Y]]" },
    { "report", verbReport, "report REPORT [--month M] [--root DIR] (--out FILE.pdf | --json)" },
    { "gaps", verbGaps, "gaps [--root DIR] [--year Y] [--json]" },
    { "range", verbRange, "range --root DIR --device ROW --year YY --from M --to M --out PREFIX" },
    { "frame", verbFrame, "frame COMMAND ID" },
    { "send", verbSend,
        "send --address ADDR --id ID [--trycnt N] [--timeout2 MS] [--timeout3 MS] COMMAND" },
    { "search", verbSearch, "search [--broadcast ADDR] [--port P] [--wait MS]" },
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
    // Only "plot" and "report" draw; they need a QApplication, and without a
    // screen they take Qt's offscreen platform before the application object exists.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && (std::strcmp(argv[1], "plot") == 0 || std::strcmp(argv[1], "report") == 0)) {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty()) return usage();
    const QString name = args.takeFirst();
    for (const Verb &v : verbs) {
        if (name == QLatin1String(v.name)) return v.run(args);
    }
    return usage();
}
