// qvx download [--root DIR] [--parallel N] [--from YYYY/MM/DD]: the run over
// all devices, without windows; with N above 1 the devices of up to N links
// are downloaded side by side; --from starts the channels that have no line in
// Last_refresh.txt at that Solar Hijri day instead of today.
// qvx download [--root DIR] --refetch-gaps [--year Y]: the re-fetch of the
// days holding gaps (VerbReport.cpp).
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "core/CoreTexts.h"
#include "core/TextFile.h"
#include "download/FolderLock.h"
#include "sitedb/StationPush.h"
#include "startup/Startup.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace {

// "1403/07/01" (also 1403-07-01): a Solar Hijri day, the year stored in two
// digits as the files store it. Months 1-6 have 31 days, 7-11 30, 12 up to 30.
std::optional<SYSTEMTIME> parseShamsiDay(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int days = month <= 6 ? 31 : 30;
    if (year < 1300 || year > 1499 || month < 1 || month > 12 || day < 1 || day > days)
        return std::nullopt;
    SYSTEMTIME t {};
    t.wYear = quint16(year % 100);
    t.wMonth = quint16(month);
    t.wDay = quint16(day);
    return t;
}

// The load gave every channel without a line in Last_refresh.txt today's
// date. Reading the file's lines again over a marked table tells those
// channels apart from the ones it names; the unnamed ones start at `from`.
void startUnlistedChannelsAt(ProgramState &state, const SYSTEMTIME &from)
{
    constexpr quint16 Unlisted = 0xFFFF;
    for (int d = 0; d <= state.LastDevIndex && d < MaxDevices; ++d) {
        for (Sensor_Rec &s : state.Devices[d].Sensor)
            s.Last_ref.wYear = Unlisted;
    }
    const auto file
        = readTextFile(findFileNoCase(state.ProgSet.RootDir, CoreTexts::LastRefreshName), nullptr,
            SettingsFileLimit);
    Sensor_Rec scratch;
    for (qsizetype n = 1; file && n < file->lines.size(); ++n)
        (void)ParseLastRefreshLine(state, file->lines.at(n), scratch);
    for (int d = 0; d <= state.LastDevIndex && d < MaxDevices; ++d) {
        for (Sensor_Rec &s : state.Devices[d].Sensor) {
            if (s.Last_ref.wYear == Unlisted) s.Last_ref = from;
        }
    }
}

} // namespace

int verbDownload(const QStringList &args)
{
    QString root = ProgramRootDir();
    bool refetch = false;
    int year = -1;
    int parallel = 1;
    std::optional<SYSTEMTIME> from;
    bool ok = true;
    for (int i = 0; ok && i < args.size(); ++i) {
        if (args[i] == u"--root" && i + 1 < args.size()) {
            root = args[++i];
        } else if (args[i] == u"--parallel" && i + 1 < args.size()) {
            parallel = args[++i].toInt(&ok);
            ok = ok && parallel >= 1 && parallel <= MaxDevices;
        } else if (args[i] == u"--from" && i + 1 < args.size()) {
            from = parseShamsiDay(args[++i]);
            ok = from.has_value();
        } else if (args[i] == u"--refetch-gaps") {
            refetch = true;
        } else if (args[i] == u"--year" && i + 1 < args.size()) {
            year = args[++i].toInt(&ok);
            ok = ok && year >= 0 && year <= 99;
        } else {
            ok = false;
        }
    }
    if (!ok || (year >= 0 && !refetch) || (refetch && (parallel > 1 || from))) {
        std::fprintf(stderr,
            "usage: qvx download [--root DIR] [--parallel N (1..51)] [--from YYYY/MM/DD] | "
            "[--root DIR] --refetch-gaps [--year YY]\n");
        return ExitUsage;
    }
    const FolderLock lock(root);
    if (!lock.isLocked()) {
        std::fprintf(stderr, "qvx download: %s\n", lock.refusal().toUtf8().constData());
        return ExitFolderLocked;
    }
    if (refetch) return runRefetchGaps(root, year);
    // The state the site push reads the device table from (PushAfterRun).
    ProgramState state;
    CliSession session(state, root);
    // A device list that could not be read at all would run over an empty table
    // and then rewrite Last_refresh.txt with its header alone: every channel's
    // download point would be lost.
    if (!session.load.ok() && state.LastDevIndex < 0) {
        std::fprintf(stderr,
            "qvx download: the device list could not be read; nothing was "
            "downloaded and Last_refresh.txt is left as it is\n");
        return 1;
    }
    const QString none = NoDeviceMessage(state, "download");
    if (!none.isEmpty()) {
        session.progress.print(none + QStringLiteral("; nothing was downloaded"));
        return 1;
    }
    if (from) startUnlistedChannelsAt(state, *from);
    CliProgress &progress = session.progress;
    InstallInterruptHandler();

    DownloadContext ctx(session.connection, state.ProgSet.RootDir);
    ctx.progress = &progress;
    ctx.parallel = parallel;
    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    if (r.refused) return ExitRefused;
    if (r.cancelled) return ExitCancelled;
    // With "database = URL" and "station = NAME" the reports go to the site
    // database now; a push that fails is a message and leaves the exit status alone.
    const QString pushed = PushAfterRun(state, root);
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
