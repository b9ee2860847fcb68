// Devices that vanish, flood, answer late or answer to another ID; a disk that
// fills up during a merge; kills during merges. Whatever happens, a run ends in
// bounded time, the other devices are downloaded, and every report file is the
// old one or a whole new one.
#include "tests/faults/FaultFixture.h"

#include "download/FolderLock.h"
#include "tests/BuildTree.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The temporary files of killed saves lying beside the reports of `folder`.
QStringList saveLeftovers(const QString &folder)
{
    QStringList found;
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString &entry : names) {
        for (const QString &name : names) {
            if (name.endsWith(QLatin1String(".rep")) && isSaveLeftover(entry, name))
                found.append(entry);
        }
    }
    return found;
}

} // namespace

// Test names and failures show the extra arguments as they are typed.
void PrintTo(const QStringList &args, std::ostream *os)
{
    *os << '"' << args.join(u' ').toStdString() << '"';
}

// The faults that matter for both kinds of run: one device at a time (no extra
// arguments) and devices of different links side by side ("--parallel 8").
class BothModes : public FaultFixture, public ::testing::WithParamInterface<QStringList>
{
protected:
    void SetUp() override
    {
        FaultFixture::SetUp();
        extraArgs = GetParam();
    }
    bool sideBySide() const { return !GetParam().isEmpty(); }
};

INSTANTIATE_TEST_SUITE_P(Runs, BothModes,
    ::testing::Values(
        QStringList {}, QStringList { QStringLiteral("--parallel"), QStringLiteral("8") }),
    [](const ::testing::TestParamInfo<QStringList> &mode) {
        return std::string(mode.param.isEmpty() ? "OneAtATime" : "SideBySide");
    });

// A TCP device resets its connection in the middle of a reply after the header
// and two days; a serial device's pseudo-terminal goes away (its process is
// killed) in the middle of its days. Both channels fail and keep their old
// report byte for byte; the healthy device after them is downloaded in full.
TEST_P(BothModes, DeviceVanishingMidDownloadLeavesItsReportAndTheRunGoesOn)
{
    const QString aAddr = deviceAddress(1, 1), cAddr = deviceAddress(1, 3);
    SimProcess &a = startSim(QStringLiteral("a"),
        { QStringLiteral("--tcp"), tcpArg(aAddr), QStringLiteral("--close-after"),
            QStringLiteral("3") });
    SimProcess &b = startSim(QStringLiteral("b"),
        { QStringLiteral("--pty"), QStringLiteral("--delay"), QStringLiteral("60") });
    SimProcess &c = startSim(QStringLiteral("c"), { QStringLiteral("--tcp"), tcpArg(cAddr) });
    ASSERT_FALSE(b.pty.isEmpty());
    writeProgramFiles({ { QStringLiteral("Reset"), aAddr, { QStringLiteral("Air") }, &a },
                          { QStringLiteral("Unplugged"), b.pty, { QStringLiteral("Air") }, &b },
                          { QStringLiteral("Healthy"), cAddr,
                              { QStringLiteral("Air"), QStringLiteral("Hum") }, &c } },
        12);
    const QByteArray oldA = writeOldReport(devices[0], 0, 40);
    const QByteArray oldB = writeOldReport(devices[1], 0, 40);

    const DownloadRun run = runDownload(180000, {}, [&](QProcess &) {
        // Pull the serial device's plug after its header and three days.
        QElapsedTimer t;
        t.start();
        while (b.frames() < 4 && t.elapsed() < 60000)
            QThread::msleep(10);
        b.process.kill();
    });

    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, ExitDeviceFailed) << run.output.toStdString();
    EXPECT_EQ(fileBytes(reportPath(devices[0], 0)), oldA);
    EXPECT_EQ(fileBytes(reportPath(devices[1], 0)), oldB);
    EXPECT_EQ(lastRefreshOf(QStringLiteral("a"), 0), startDate());
    EXPECT_EQ(lastRefreshOf(QStringLiteral("b"), 0), startDate());
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(reportIsWhole(devices[2], k));
        EXPECT_EQ(dayLinesSince(readTextFile(reportPath(devices[2], k))->lines), daysDue());
        EXPECT_EQ(lastRefreshOf(QStringLiteral("c"), k), todayDate());
    }
    std::printf(
        "run with a reset and an unplugged device: %lld ms\n", static_cast<long long>(run.ms));
}

// One device floods megabytes without a "#", one answers only after the reply
// wait is over, one is a device with another ID at the address the table gives
// (it ignores frames that are not its own). None may hang the run or put a line
// into a report that the device did not log; the healthy device is downloaded.
TEST_F(FaultFixture, FloodLateAnswersAndAnotherIdDoNotHangOrCorruptTheRun)
{
    const QString aAddr = deviceAddress(2, 1), bAddr = deviceAddress(2, 2),
                  cAddr = deviceAddress(2, 3), dAddr = deviceAddress(2, 4);
    SimProcess &a = startSim(QStringLiteral("a"),
        { QStringLiteral("--tcp"), tcpArg(aAddr), QStringLiteral("--garbage"),
            QStringLiteral("3000000") });
    SimProcess &b = startSim(QStringLiteral("b"),
        { QStringLiteral("--tcp"), tcpArg(bAddr), QStringLiteral("--delay"),
            QStringLiteral("1000") });
    SimProcess &z = startSim(QStringLiteral("z"), { QStringLiteral("--tcp"), tcpArg(cAddr) });
    SimProcess &d = startSim(QStringLiteral("d"), { QStringLiteral("--tcp"), tcpArg(dAddr) });
    writeProgramFiles({ { QStringLiteral("Flood"), aAddr, { QStringLiteral("Air") }, &a },
                          { QStringLiteral("Late"), bAddr, { QStringLiteral("Air") }, &b },
                          { QStringLiteral("Healthy"), dAddr, { QStringLiteral("Air") }, &d } },
        2);
    // The table names device "c" at the address where device "z" listens.
    {
        auto status = readTextFile(root + QStringLiteral("DeviceStatus.txt"));
        ASSERT_TRUE(status);
        status->lines.insert(4, QStringLiteral("device  =Stranger,%1,Air,,,,c,T,lan,").arg(cAddr));
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("DeviceStatus.txt"), status->lines));
        // Its own download point, like the others': a channel without one starts
        // at today, hour 1, and is not due at all between 01:00 and 02:00.
        auto refresh = readTextFile(root + QStringLiteral("Last_refresh.txt"));
        ASSERT_TRUE(refresh);
        QString line = refresh->lines.value(1);
        line[0] = u'c';
        refresh->lines.append(line);
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("Last_refresh.txt"), refresh->lines));
    }
    Device stranger { QStringLiteral("Stranger"), cAddr, { QStringLiteral("Air") }, &z };
    const QByteArray oldA = writeOldReport(devices[0], 0, 10);
    const QByteArray oldC = [&] {
        SimConfig asC = z.config;
        asC.id = QStringLiteral("c");
        Device named = stranger;
        SimProcess shadow;
        shadow.config = asC;
        named.sim = &shadow;
        return writeOldReport(named, 0, 10);
    }();

    const DownloadRun run = runDownload(180000);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, ExitDeviceFailed) << run.output.toStdString();
    EXPECT_EQ(fileBytes(reportPath(devices[0], 0)), oldA)
        << "the flooding device changed its report";
    EXPECT_EQ(fileBytes(ReportYearFolder(root, today.wYear) + QStringLiteral("/c1_Air.rep")), oldC)
        << "frames for c were answered by z";
    EXPECT_EQ(z.frames() > 0, true) << "the stranger was never asked";
    // The late device may get some replies in (a late reply lands in a later
    // wait); whatever it wrote must be what it logged.
    if (QFile::exists(reportPath(devices[1], 0))) {
        EXPECT_TRUE(reportIsWhole(devices[1], 0));
    }
    EXPECT_TRUE(reportIsWhole(devices[2], 0));
    EXPECT_EQ(dayLinesSince(readTextFile(reportPath(devices[2], 0))->lines), daysDue());
    std::printf(
        "run with flood, late and stranger devices: %lld ms\n", static_cast<long long>(run.ms));
}

// The disk fills up while the big report of one device is merged (a file size
// limit on the qvx process, below that report's new size): the old report stays
// whole, the device is reported, its download point stays, and the run goes on
// to write the next device's new report and Last_refresh.txt.
TEST_P(BothModes, DiskFullDuringAMergeKeepsTheOldReportAndTheRunGoesOn)
{
    const QString aAddr = deviceAddress(3, 1), bAddr = deviceAddress(3, 2);
    SimProcess &a = startSim(QStringLiteral("a"), { QStringLiteral("--tcp"), tcpArg(aAddr) });
    SimProcess &b = startSim(QStringLiteral("b"), { QStringLiteral("--tcp"), tcpArg(bAddr) });
    writeProgramFiles({ { QStringLiteral("Big"), aAddr, { QStringLiteral("Air") }, &a },
                          { QStringLiteral("Small"), bAddr, { QStringLiteral("Air") }, &b } },
        10);
    const QByteArray oldA = writeOldReport(devices[0], 0, 120); // about 7 KB
    const rlim_t limit = rlim_t(oldA.size()) + 200; // the merge adds 11 days, about 700 bytes
    ASSERT_GT(limit, rlim_t(2000)) << "the small device's new report must still fit";

    const DownloadRun run = runDownload(120000, [limit] {
        // In the child: writes past the limit fail with EFBIG instead of
        // killing the process with SIGXFSZ, as a full disk fails them with ENOSPC.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit r { limit, limit };
        ::setrlimit(RLIMIT_FSIZE, &r);
    });

    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, ExitDeviceFailed) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QLatin1String("Software can not connect to Big")))
        << run.output.toStdString();
    EXPECT_EQ(fileBytes(reportPath(devices[0], 0)), oldA);
    EXPECT_TRUE(reportIsWhole(devices[1], 0));
    EXPECT_EQ(dayLinesSince(readTextFile(reportPath(devices[1], 0))->lines), daysDue());
    EXPECT_EQ(lastRefreshOf(QStringLiteral("a"), 0), startDate());
    EXPECT_EQ(lastRefreshOf(QStringLiteral("b"), 0), todayDate());
    // No half-written file was left under a report's name.
    const QStringList names = QDir(ReportYearFolder(root, today.wYear))
                                  .entryList({ QStringLiteral("*.rep") }, QDir::Files);
    EXPECT_EQ(names.size(), 2) << names.join(u' ').toStdString();
}

// `qvx download` killed with SIGKILL at random moments, again and again, while
// it merges days into big reports: after every kill each report is the old file
// or the old file with the new days merged in, never a half, and every hour in
// it is what the device logged.
TEST_P(BothModes, KilledDuringMergesEveryReportIsOldOrNew)
{
    const QString aAddr = deviceAddress(4, 1), bAddr = deviceAddress(4, 2);
    SimProcess &a = startSim(
        QStringLiteral("a"), { QStringLiteral("--tcp"), tcpArg(aAddr) }, QStringLiteral("THTP"));
    SimProcess &b = startSim(
        QStringLiteral("b"), { QStringLiteral("--tcp"), tcpArg(bAddr) }, QStringLiteral("THTP"));
    const QStringList four { QStringLiteral("Air"), QStringLiteral("Hum"), QStringLiteral("Door"),
        QStringLiteral("Gas") };
    writeProgramFiles(
        { { QStringLiteral("One"), aAddr, four, &a }, { QStringLiteral("Two"), bAddr, four, &b } },
        6);
    std::vector<std::pair<const Device *, int>> channels;
    for (const Device &d : devices) {
        for (int k = 0; k < 4; ++k) {
            writeOldReport(d, k, 2000); // about 115 KB: a merge takes a while
            channels.emplace_back(&d, k);
        }
    }

    // One uninterrupted run tells how long a run takes.
    std::map<QString, QStringList> before;
    const auto snapshot = [&] {
        for (auto [d, k] : channels)
            before[reportPath(*d, k)] = readTextFile(reportPath(*d, k))->lines;
    };
    snapshot();
    const DownloadRun full = runDownload(120000);
    ASSERT_TRUE(full.finished) << full.output.toStdString();
    ASSERT_EQ(full.exitCode, 0) << full.output.toStdString();

    // Side by side, both devices merge at once: fewer kills hit as many merges.
    const int Rounds = sideBySide() ? 15 : 25;
    QRandomGenerator random(20261215);
    const auto restart = [&] { writeProgramFiles(devices, 6); };
    const QString yearFolder = ReportYearFolder(root, today.wYear);
    int oldKept = 0, newWritten = 0, leftoversSeen = 0;
    for (int round = 0; round < Rounds; ++round) {
        // A kill during a save leaves its temporary file; the next run that
        // merges that report removes it.
        leftoversSeen += int(saveLeftovers(yearFolder).size());
        restart(); // a run that finished before its kill wrote "today"
        snapshot();
        const int killAfter = int(random.bounded(qint64(full.ms) + 1));
        const DownloadRun run = runDownload(120000, {}, [&](QProcess &p) {
            QThread::msleep(ulong(killAfter));
            ::kill(pid_t(p.processId()), SIGKILL);
        });
        ASSERT_TRUE(run.finished);
        for (auto [d, k] : channels) {
            const QString path = reportPath(*d, k);
            ASSERT_TRUE(reportIsWhole(*d, k))
                << "round " << round << " kill after " << killAfter << " ms";
            const QStringList now = readTextFile(path)->lines;
            const QStringList &old = before[path];
            if (now == old) {
                ++oldKept;
                continue;
            }
            // New: the old lines but the last day line, then only new day lines.
            const QStringList kept = old.mid(0, old.size() - 1);
            ASSERT_EQ(now.mid(0, kept.size()), kept) << path.toStdString() << " round " << round;
            ASSERT_GE(now.size(), kept.size() + 1);
            ++newWritten;
        }
    }
    leftoversSeen += int(saveLeftovers(yearFolder).size());
    restart();
    // A kill while a lock file was being made (the folder's, or the .rmlock of
    // a stale lock's removal) leaves it empty: the next run takes it over once
    // it is 200 ms old (a live run may be between making it and locking it).
    // A fast side-by-side run is often killed right there.
    QThread::msleep(250);
    const DownloadRun last = runDownload(120000);
    ASSERT_TRUE(last.finished);
    EXPECT_EQ(last.exitCode, 0) << "a killed run left the folder locked: "
                                << last.output.toStdString();
    EXPECT_EQ(saveLeftovers(yearFolder), QStringList());
    std::printf("%d kills: %d reports found old, %d found merged, %d leftover temporary files "
                "seen after kills, none after a full run (run %lld ms)\n",
        Rounds, oldKept, newWritten, leftoversSeen, static_cast<long long>(full.ms));
    EXPECT_GT(oldKept, 0);
    EXPECT_GT(newWritten, 0);
}

// The kill loop with a serial device first in the list: `qvx download` killed
// at random moments, many of them between a request and its answer, so the
// answer waits unread in the pseudo-terminal. Every next run opens the port,
// asks again and must read the serial device (and the network one after it).
TEST_F(FaultFixture, KilledBetweenARequestAndItsAnswerTheNextRunReadsTheSerialDevice)
{
    const QString netAddr = deviceAddress(5, 2);
    SimProcess &s = startSim(QStringLiteral("s"),
        { QStringLiteral("--pty"), QStringLiteral("--delay"), QStringLiteral("80") },
        QStringLiteral("T"));
    SimProcess &n = startSim(
        QStringLiteral("n"), { QStringLiteral("--tcp"), tcpArg(netAddr) }, QStringLiteral("T"));
    ASSERT_FALSE(s.pty.isEmpty());
    writeProgramFiles({ { QStringLiteral("Serial"), s.pty, { QStringLiteral("Air") }, &s },
                          { QStringLiteral("Net"), netAddr, { QStringLiteral("Air") }, &n } },
        3);
    const DownloadRun full = runDownload(60000);
    ASSERT_TRUE(full.finished) << full.output.toStdString();
    ASSERT_EQ(full.exitCode, 0) << full.output.toStdString();

    constexpr int Rounds = 15;
    QRandomGenerator random(20261216);
    int failedRuns = 0;
    for (int round = 0; round < Rounds; ++round) {
        writeProgramFiles(devices, 3);
        const int killAfter = int(random.bounded(qint64(full.ms) + 1));
        const DownloadRun killed = runDownload(60000, {}, [&](QProcess &p) {
            QThread::msleep(ulong(killAfter));
            ::kill(pid_t(p.processId()), SIGKILL);
        });
        ASSERT_TRUE(killed.finished);
        QThread::msleep(200); // an answer to the killed run's last request lands meanwhile
        writeProgramFiles(devices, 3);
        const DownloadRun next = runDownload(60000);
        ASSERT_TRUE(next.finished) << "round " << round;
        if (next.exitCode != 0) ++failedRuns;
        EXPECT_EQ(next.exitCode, 0) << "round " << round << ", kill after " << killAfter
                                    << " ms: " << next.output.toStdString();
        EXPECT_EQ(lastRefreshOf(QStringLiteral("s"), 0), todayDate()) << "round " << round;
        EXPECT_TRUE(reportIsWhole(devices[0], 0));
    }
    std::printf("%d kills with the serial device first: %d later runs failed (run %lld ms)\n",
        Rounds, failedRuns, static_cast<long long>(full.ms));
}

// Two `qvx download` on one folder, as when a scheduled run meets the online
// button: the first downloads, the second is refused at once with exit status
// 4 and writes nothing; every day is fetched and stored once.
TEST_P(BothModes, SecondDownloadOnAFolderIsRefusedAndWritesNothing)
{
    const QString aAddr = deviceAddress(5, 1);
    SimProcess &a = startSim(QStringLiteral("a"),
        { QStringLiteral("--tcp"), tcpArg(aAddr), QStringLiteral("--delay"),
            QStringLiteral("200") });
    writeProgramFiles({ { QStringLiteral("Slow"), aAddr, { QStringLiteral("Air") }, &a } }, 9);

    QProcess first;
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QvxProgram(),
        QStringList { QStringLiteral("download"), QStringLiteral("--root"), root } + extraArgs);
    QString firstOutput;
    ASSERT_TRUE(waitForOutput(first, firstOutput, QStringLiteral("reading Air a1"), 20000))
        << firstOutput.toStdString();
    // Ten days at 200 ms each: the first run merges nothing for two seconds.
    const auto before = folderContents(root);
    const DownloadRun second = runDownload(20000);
    const bool firstStillFetching
        = first.state() == QProcess::Running && !QFile::exists(reportPath(devices[0], 0));
    const auto after = folderContents(root);

    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, ExitFolderLocked) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(QLatin1String("another download is running in this folder")))
        << second.output.toStdString();
    ASSERT_TRUE(firstStillFetching) << "the first run ended too soon to tell";
    EXPECT_TRUE(before == after) << "the refused run changed the folder";

    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0)
        << (firstOutput + QString::fromUtf8(first.readAll())).toStdString();
    EXPECT_TRUE(reportIsWhole(devices[0], 0));
    EXPECT_EQ(dayLinesSince(readTextFile(reportPath(devices[0], 0))->lines), daysDue());
    EXPECT_EQ(a.frames(), 1 + daysDue()) << "the device was asked more than once";
    EXPECT_FALSE(QFile::exists(root + FolderLock::LockFileName));
}

// A run killed in the middle leaves its lock file; the next run finds its
// process gone, takes the folder over and downloads.
TEST_F(FaultFixture, KilledRunDoesNotLeaveTheFolderLocked)
{
    const QString aAddr = deviceAddress(6, 1);
    SimProcess &a = startSim(QStringLiteral("a"),
        { QStringLiteral("--tcp"), tcpArg(aAddr), QStringLiteral("--delay"),
            QStringLiteral("100") });
    writeProgramFiles({ { QStringLiteral("Air"), aAddr, { QStringLiteral("Air") }, &a } }, 5);
    const DownloadRun killed = runDownload(20000, {}, [&](QProcess &p) {
        QString output;
        EXPECT_TRUE(waitForOutput(p, output, QStringLiteral("reading Air a1"), 15000));
        ::kill(pid_t(p.processId()), SIGKILL);
    });
    ASSERT_TRUE(killed.finished);
    EXPECT_EQ(killed.exitCode, -1);
    ASSERT_TRUE(QFile::exists(root + FolderLock::LockFileName));

    const DownloadRun next = runDownload(60000);
    ASSERT_TRUE(next.finished);
    EXPECT_EQ(next.exitCode, 0) << next.output.toStdString();
    EXPECT_TRUE(reportIsWhole(devices[0], 0));
    EXPECT_EQ(dayLinesSince(readTextFile(reportPath(devices[0], 0))->lines), daysDue());
}

// Bad files where the program's files should be: a FIFO (whose open would
// block for good), a symlink to /dev/zero (which never ends) and a file over
// the size limit, for DeviceStatus.txt, Last_refresh.txt and a report. Every
// run ends in bounded time with a message naming the file and why, and leaves
// the file as it was.
TEST_F(FaultFixture, SpecialAndOversizedFilesEndEveryRunWithAMessage)
{
    enum Bad { Fifo, Zero, Oversized };
    struct Case
    {
        const char *name; // DeviceStatus.txt, Last_refresh.txt or a report
        Bad bad;
        const char *reason;
    };
    const Case cases[] = {
        { "DeviceStatus.txt", Fifo, "not a regular file" },
        { "DeviceStatus.txt", Zero, "not a regular file" },
        { "DeviceStatus.txt", Oversized, "the file is 4194305 bytes, more than the 4 MB allowed" },
        { "Last_refresh.txt", Fifo, "not a regular file" },
        { "Last_refresh.txt", Zero, "not a regular file" },
        { "Last_refresh.txt", Oversized, "the file is 4194305 bytes, more than the 4 MB allowed" },
        { "report", Fifo, "not a regular file" },
        { "report", Zero, "not a regular file" },
        { "report", Oversized, "the file is 67108865 bytes, more than the 64 MB allowed" },
    };
    const QString aAddr = deviceAddress(7, 1);
    SimProcess &a = startSim(QStringLiteral("a"), { QStringLiteral("--tcp"), tcpArg(aAddr) });
    for (const Case &c : cases) {
        const bool report = QLatin1String(c.name) == QLatin1String("report");
        SCOPED_TRACE(std::string(c.name) + " " + c.reason);
        writeProgramFiles({ { QStringLiteral("Air"), aAddr, { QStringLiteral("Air") }, &a } }, 1);
        QDir().mkpath(ReportYearFolder(root, today.wYear));
        const QString target = report ? reportPath(devices[0], 0) : root + QLatin1String(c.name);
        QFile::remove(target);
        if (c.bad == Fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (c.bad == Zero) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), target));
        } else {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize((report ? ReportFileLimit : SettingsFileLimit) + 1)); // sparse
        }
        const QString message = target + QStringLiteral(": ") + QLatin1String(c.reason);
        const bool badDeviceList = QLatin1String(c.name) == QLatin1String("DeviceStatus.txt");
        const QByteArray refreshBefore = badDeviceList
            ? readAllBytes(root + QStringLiteral("Last_refresh.txt"))
            : QByteArray();

        std::vector<std::pair<QStringList, int>> runs; // arguments, exit status
        if (report) {
            runs.push_back({ { QStringLiteral("view"), target }, 1 });
            runs.push_back({ { QStringLiteral("download"), QStringLiteral("--root"), root },
                ExitDeviceFailed });
        } else {
            runs.push_back({ { QStringLiteral("devices"), QStringLiteral("--root"), root }, 1 });
            // The run goes on with what it could read; its status says nothing
            // about the file.
            runs.push_back({ { QStringLiteral("download"), QStringLiteral("--root"), root }, -2 });
        }
        for (const auto &[args, status] : runs) {
            SCOPED_TRACE(args.first().toStdString());
            const DownloadRun r = runQvx(args, 20000);
            ASSERT_TRUE(r.finished) << "hung";
            if (status >= 0)
                EXPECT_EQ(r.exitCode, status) << r.output.toStdString();
            else
                EXPECT_GE(r.exitCode, 0) << r.output.toStdString(); // no crash, no abort
            EXPECT_TRUE(r.output.contains(message)) << r.output.toStdString();
            // Without a device list no download point may be lost.
            if (badDeviceList) {
                EXPECT_EQ(readAllBytes(root + QStringLiteral("Last_refresh.txt")), refreshBefore);
            }
            // Only a download may replace Last_refresh.txt, with the new points.
            if (report || args.first() != QLatin1String("download")
                || QLatin1String(c.name) != QLatin1String("Last_refresh.txt")) {
                const QFileInfo after(target);
                EXPECT_TRUE(
                    after.isSymLink() || !after.isFile() || after.size() > SettingsFileLimit)
                    << "the bad file was replaced";
            }
        }
        QFile::remove(target);
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
