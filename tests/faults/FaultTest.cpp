// Devices that vanish, flood, answer late or answer to another ID; a disk that
// fills up during a merge; kills during merges. Whatever happens, a run ends in
// bounded time, the other devices are downloaded, and every report file is the
// old one or a whole new one.
#include "tests/faults/FaultFixture.h"

#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr int ExitDeviceFailed = 3; // qvx: some device could not be downloaded

QString tcpArg(const QString &address)
{
    return address + QStringLiteral(":54321");
}

} // namespace

// A TCP device resets its connection in the middle of a reply after the header
// and two days; a serial device's pseudo-terminal goes away (its process is
// killed) in the middle of its days. Both channels fail and keep their old
// report byte for byte; the healthy device after them is downloaded in full.
TEST_F(FaultFixture, DeviceVanishingMidDownloadLeavesItsReportAndTheRunGoesOn)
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
TEST_F(FaultFixture, DiskFullDuringAMergeKeepsTheOldReportAndTheRunGoesOn)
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
TEST_F(FaultFixture, KilledDuringMergesEveryReportIsOldOrNew)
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

    constexpr int Rounds = 25;
    QRandomGenerator random(20261215);
    const auto restart = [&] { writeProgramFiles(devices, 6); };
    int oldKept = 0, newWritten = 0;
    for (int round = 0; round < Rounds; ++round) {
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
    std::printf("%d kills: %d reports found old, %d found merged (run %lld ms)\n", Rounds, oldKept,
        newWritten, static_cast<long long>(full.ms));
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
