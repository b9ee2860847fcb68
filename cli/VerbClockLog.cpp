// qvx clock-log [--root DIR] [--device ID]: each device's clock checks from
// ClockLog.txt and how far its clock moved, so a drifting clock shows before
// it crosses the 90-minute rule.
#include "cli/Verbs.h"
#include "core/TextFile.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorTexts.h"
#include "startup/Startup.h"

#include <cstdio>

int verbClockLog(const QStringList &args)
{
    QString root = ProgramRootDir();
    QString device;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--root" && i + 1 < args.size()) {
            root = args[++i];
        } else if (args[i] == u"--device" && i + 1 < args.size()) {
            device = args[++i];
        } else {
            std::fprintf(stderr, "usage: qvx clock-log [--root DIR] [--device ID]\n");
            return 2;
        }
    }
    const QString path = findFileNoCase(WithTrailingSeparator(root), MonitorTexts::ClockLogName);
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error);
    if (!file) {
        std::fprintf(
            stderr, "qvx clock-log: cannot read %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    const QStringList report = ClockDriftReport(file->lines, device);
    if (report.isEmpty()) {
        std::fprintf(stderr, "qvx clock-log: no clock checks%s\n",
            device.isEmpty() ? "" : qPrintable(QStringLiteral(" of device ") + device));
        return 1;
    }
    for (const QString &line : report)
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    return 0;
}
