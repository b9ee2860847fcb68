// qvx download [--root DIR] [--parallel N]: the run over all devices, without
// windows; with N above 1 the devices of up to N links are downloaded side by
// side.
// qvx download [--root DIR] --refetch-gaps [--year Y]: the re-fetch of the
// days holding gaps (VerbReport.cpp).
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "download/FolderLock.h"
#include "sitedb/StationPush.h"
#include "startup/Startup.h"

#include <cstdio>

int verbDownload(const QStringList &args)
{
    QString root = ProgramRootDir();
    bool refetch = false;
    int year = -1;
    int parallel = 1;
    bool ok = true;
    for (int i = 0; ok && i < args.size(); ++i) {
        if (args[i] == u"--root" && i + 1 < args.size()) {
            root = args[++i];
        } else if (args[i] == u"--parallel" && i + 1 < args.size()) {
            parallel = args[++i].toInt(&ok);
            ok = ok && parallel >= 1 && parallel <= MaxDevices;
        } else if (args[i] == u"--refetch-gaps") {
            refetch = true;
        } else if (args[i] == u"--year" && i + 1 < args.size()) {
            year = args[++i].toInt(&ok);
            ok = ok && year >= 0 && year <= 99;
        } else {
            ok = false;
        }
    }
    if (!ok || (year >= 0 && !refetch) || (parallel > 1 && refetch)) {
        std::fprintf(stderr,
            "usage: qvx download [--root DIR] [--parallel N (1..51)] | [--root DIR] "
            "--refetch-gaps [--year Y]\n");
        return ExitUsage;
    }
    const FolderLock lock(root);
    if (!lock.isLocked()) {
        std::fprintf(stderr, "qvx download: %s\n", lock.refusal().toUtf8().constData());
        return ExitFolderLocked;
    }
    if (refetch) return runRefetchGaps(root, year);
    CliSession session(root);
    // A device list that could not be read at all would run over an empty table
    // and then rewrite Last_refresh.txt with its header alone: every channel's
    // download point would be lost.
    if (!session.load.ok() && LastDevIndex < 0) {
        std::fprintf(stderr,
            "qvx download: the device list could not be read; nothing was "
            "downloaded and Last_refresh.txt is left as it is\n");
        return 1;
    }
    CliProgress &progress = session.progress;
    InstallInterruptHandler();

    DownloadContext ctx;
    ctx.progress = &progress;
    ctx.parallel = parallel;
    const DownloadRunResult r = BtnGetAllClick(ctx);
    if (r.refused) return ExitRefused;
    if (r.cancelled) return ExitCancelled;
    // With "database = URL" and "station = NAME" the reports go to the site
    // database now; a push that fails is a message and leaves the exit status alone.
    const QString pushed = PushAfterRun(root);
    if (!pushed.isEmpty()) progress.print(pushed);
    if (!r.lastRefreshWritten) {
        // The reports merged stay; the next run asks for the same days again.
        progress.print(
            QStringLiteral("qvx download: Last_refresh.txt was not written; the next run starts "
                           "from the old download points"));
        return ExitNotSaved;
    }
    return r.failedDevices > 0 ? ExitDeviceFailed : ExitOk;
}
