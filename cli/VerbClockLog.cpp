// qvx clock-log [--root DIR] [--device ID] [--from YYYY/MM/DD] [--to YYYY/MM/DD]:
// each device's clock checks from ClockLog.txt and how far its clock moved, so
// a drifting clock shows before it crosses the 90-minute rule. The log is read
// as a stream: however long it has grown, memory stays flat, and --from/--to
// (Solar Hijri days of the PC clock) pick a span of it.
#include "cli/Verbs.h"
#include "core/LogReader.h"
#include "core/TextFile.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorTexts.h"
#include "startup/Startup.h"

#include <cstdio>
#include <cstring>

namespace {

// Writes whole lines of the report. Each line is written as a C string and a
// line end, as the report has always been printed: a line holding U+0000 (an
// ID or a device time read with one) ends there.
void printReportLines(QByteArrayView block)
{
    const char *p = block.data();
    const char *const end = p + block.size();
    if (!std::memchr(p, 0, size_t(block.size()))) {
        std::fwrite(p, 1, size_t(block.size()), stdout);
        return;
    }
    while (p < end) {
        const auto *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *next = newline ? newline + 1 : end;
        const auto *nul = static_cast<const char *>(std::memchr(p, 0, size_t(next - p)));
        if (!nul) {
            std::fwrite(p, 1, size_t(next - p), stdout);
        } else {
            std::fwrite(p, 1, size_t(nul - p), stdout);
            std::fputc('\n', stdout);
        }
        p = next;
    }
}

} // namespace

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
    const bool ok = WriteClockDriftReport(path, device, *span, printReportLines, &counts, &error);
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
