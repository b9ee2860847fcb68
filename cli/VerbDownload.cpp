// qvx download [--root DIR]: the run over all devices, without windows.
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "core/Startup.h"
#include "download/FolderLock.h"

#include <cstdio>

int verbDownload(const QStringList &args)
{
    QString root = ProgramRootDir();
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--root" && i + 1 < args.size()) {
            root = args[++i];
        } else {
            std::fprintf(stderr, "usage: qvx download [--root DIR]\n");
            return ExitUsage;
        }
    }
    const FolderLock lock(root);
    if (!lock.isLocked()) {
        std::fprintf(stderr, "qvx download: %s\n", lock.refusal().toUtf8().constData());
        return ExitFolderLocked;
    }
    CliSession session(root);
    CliProgress &progress = session.progress;
    InstallInterruptHandler();

    DownloadContext ctx;
    ctx.progress = &progress;
    const DownloadRunResult r = BtnGetAllClick(ctx);
    if (r.refused) return ExitRefused;
    if (r.cancelled) return ExitCancelled;
    return r.failedDevices > 0 ? ExitDeviceFailed : ExitOk;
}
