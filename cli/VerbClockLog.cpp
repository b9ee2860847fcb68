// qvx clock-log [--root DIR] [--device ID] [--from YYYY/MM/DD] [--to YYYY/MM/DD]:
// each device's clock checks from ClockLog.txt and how far its clock moved, so
// a drifting clock shows before it crosses the 90-minute rule. The log is read
// as a stream: however long it has grown, memory stays flat, and --from/--to
// (Solar Hijri days of the PC clock) pick a span of it.
#include "cli/CliOutput.h"
#include "cli/Verbs.h"
#include "core/LogReader.h"
#include "core/TextFile.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorTexts.h"
#include "startup/Startup.h"

#include <cstdio>

int verbClockLog(const QStringList &args)
{
    QString root = ProgramRootDir();
    QString device, from, to;
    bool usage = false;
    for (int i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == u"--root" && hasValue)
            root = args[++i];
        else if (args[i] == u"--device" && hasValue)
            device = args[++i];
        else if (args[i] == u"--from" && hasValue)
            from = args[++i];
        else if (args[i] == u"--to" && hasValue)
            to = args[++i];
        else
            usage = true;
    }
    QString error;
    const std::optional<ShamsiSpan> span = ShamsiSpan::parse(from, to, &error);
    if (usage || !span) {
        if (!error.isEmpty()) std::fprintf(stderr, "qvx clock-log: %s\n", qPrintable(error));
        std::fprintf(stderr,
            "usage: qvx clock-log [--root DIR] [--device ID] [--from YYYY/MM/DD] "
            "[--to YYYY/MM/DD]\n");
        return 2;
    }
    const QString path = findFileNoCase(WithTrailingSeparator(root), MonitorTexts::ClockLogName);
    ClockDriftCounts counts;
    const bool ok = WriteClockDriftReport(
        path, device, *span, [](QByteArrayView block) { CliOutLines(block, true); }, &counts,
        &error);
    if (!ok) {
        std::fprintf(
            stderr, "qvx clock-log: cannot read %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    if (counts.ignored > 0)
        std::fprintf(stderr,
            "qvx clock-log: %lld check(s) of devices past the first %lld left out\n",
            static_cast<long long>(counts.ignored), static_cast<long long>(ClockDriftMaxDevices));
    if (counts.checks == 0) {
        std::fprintf(stderr, "qvx clock-log: no clock checks%s\n",
            device.isEmpty() ? "" : qPrintable(QStringLiteral(" of device ") + device));
        return 1;
    }
    return 0;
}
