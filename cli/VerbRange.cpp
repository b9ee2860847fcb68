// qvx range: the month-range run for one device row, without the dialog. It
// changes neither the device table file nor Last_refresh.txt.
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "config/DeviceList.h"
#include "download/DownloadTexts.h"
#include "download/FolderLock.h"

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: qvx range --root DIR --device ROW --year YY --from M --to M --out PREFIX\n");
    return ExitUsage;
}

} // namespace

int verbRange(const QStringList &args)
{
    QString root;
    QString prefix;
    // The starting values lie outside the accepted ranges, so an option left out fails the check
    // below. The year starts at -1 because 0 is a valid year.
    int row = 0, year = -1, from = 0, to = 0;
    // Arguments are taken as key and value pairs. The loop stops short of a lone last argument,
    // which the odd-count test after it turns into a usage error.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString &key = args[i];
        const QString &value = args[i + 1];
        bool ok = true;
        if (key == u"--root")
            root = value;
        else if (key == u"--out")
            prefix = value;
        else if (key == u"--device")
            row = value.toInt(&ok);
        else if (key == u"--year")
            year = value.toInt(&ok);
        else if (key == u"--from")
            from = value.toInt(&ok);
        else if (key == u"--to")
            to = value.toInt(&ok);
        else
            return usage();
        // A failed toInt gives 0, which would pass as a valid year without this test.
        if (!ok) return usage();
    }
    // The month boxes offer 1..12 for the start and 1..13 (an empty last item) for the end.
    if (args.size() % 2 != 0 || root.isEmpty() || prefix.isEmpty() || row < 1 || year < 0
        || year > 99 || from < 1 || from > 12 || to < 1 || to > 13)
        return usage();

    // Held until the function returns, so it covers both the reading of the table and the run.
    const FolderLock lock(root);
    if (!lock.isLocked()) {
        std::fprintf(stderr, "qvx range: %s\n", lock.refusal().toUtf8().constData());
        return ExitFolderLocked;
    }
    // The state DeviceGridRows reads the device table from.
    ProgramState state;
    CliSession session(state, root);
    CliProgress &progress = session.progress;
    const QList<QStringList> rows = DeviceGridRows(session.state);
    // Rows count from 1 on the command line: row 3 is rows[2], and a table of two rows refuses it.
    if (row > rows.size()) {
        std::fprintf(stderr, "qvx range: there is no device row %d (the device table has %d)\n",
            row, static_cast<int>(rows.size()));
        return ExitUsage;
    }
    InstallInterruptHandler();
    DownloadContext ctx(session.connection, session.state.ProgSet.RootDir);
    ctx.progress = &progress;
    const MonthRangeResult r
        = RunMonthRange(ctx, DeviceFromGridRow(rows[row - 1]), year, from, to, prefix);
    if (r.refused) return ExitRefused;
    // A run stopped by the user is not reported as a read failure.
    if (!r.downloaded && !StopReading) progress.print(DownloadTexts::ReadFailed);
    progress.closeProgress();
    // Printed before the exit code is chosen, so a cancelled or failed run still lists the sensors
    // marked as visited.
    for (const Sensor_Rec &s : r.device.Sensor) {
        if (s.Visit) std::printf("%s\n", s.parent.toUtf8().constData());
    }
    if (StopReading) return ExitCancelled;
    return r.downloaded ? ExitOk : ExitDeviceFailed;
}
