// `qvx download --parallel 8` as a process against qvx-sim processes: devices
// that share a wire (two IDs on one pseudo-terminal, two behind one network
// address) are still asked one after another while other links run beside
// them; the reports and Last_refresh.txt come out byte for byte as a run of one
// device at a time writes them; an interrupted run keeps Last_refresh.txt.
#include "tests/faults/FaultFixture.h"

#include "download/FolderLock.h"

#include <QThread>

#include <csignal>

namespace {

const QStringList SideBySide { QStringLiteral("--parallel"), QStringLiteral("8") };

// Copies the files of `from` (sub-folders too) into the empty folder `to`.
bool copyFolder(const QString &from, const QString &to)
{
    for (const auto &[relative, bytes] : folderContents(from)) {
        const QString target = to + u'/' + relative;
        if (QFileInfo(from + u'/' + relative).isDir()) {
            if (!QDir().mkpath(target)) return false;
            continue;
        }
        QDir().mkpath(QFileInfo(target).path());
        if (!writeFileAtomic(target, bytes)) return false;
    }
    return true;
}

// Last_refresh.txt without the hour and minute of each download point.
QStringList withoutTimeOfDay(const QByteArray &lastRefresh)
{
    QStringList lines = decodeText(lastRefresh).lines;
    for (QString &line : lines) {
        QStringList f = line.split(u',');
        if (f.size() > 8) {
            f[7].clear();
            f[8].clear();
        }
        line = f.join(u',');
    }
    return lines;
}

} // namespace

class SideBySideRun : public FaultFixture
{
protected:
    // Two devices on one pseudo-terminal (a, b), two behind one network
    // address (c, d) and two network devices of their own (e, f), each
    // answering after `latency` ms; devices of one channel.
    void startSharedLinks(int block, const QStringList &latency, const QStringList &clock = {})
    {
        const QString cdAddr = deviceAddress(block, 1), efAddr = deviceAddress(block, 2);
        SimProcess &ab = startSim(QStringLiteral("ab"),
            QStringList { QStringLiteral("--pty") } + latency + clock, QStringLiteral("T"));
        SimProcess &cd = startSim(QStringLiteral("cd"),
            QStringList { QStringLiteral("--tcp"), tcpArg(cdAddr) } + latency + clock,
            QStringLiteral("TH"));
        SimProcess &ef = startSim(QStringLiteral("ef"),
            QStringList { QStringLiteral("--tcp"), tcpArg(efAddr), QStringLiteral("--count"),
                QStringLiteral("2") }
                + latency + clock,
            QStringLiteral("THTP"));
        ASSERT_FALSE(ab.pty.isEmpty());
        const QString efNext = deviceAddress(block, 3); // --count: the next address
        writeProgramFiles(
            {
                { QStringLiteral("PtyA"), ab.pty, { QStringLiteral("Air") },
                    &alias(ab, QStringLiteral("a")) },
                { QStringLiteral("PtyB"), ab.pty, { QStringLiteral("Air") },
                    &alias(ab, QStringLiteral("b")) },
                { QStringLiteral("GateC"), cdAddr, { QStringLiteral("Air"), QStringLiteral("Hum") },
                    &alias(cd, QStringLiteral("c")) },
                { QStringLiteral("GateD"), cdAddr, { QStringLiteral("Air") },
                    &alias(cd, QStringLiteral("d")) },
                { QStringLiteral("NetE"), efAddr,
                    { QStringLiteral("Air"), QStringLiteral("Hum"), QStringLiteral("Door") },
                    &alias(ef, QStringLiteral("e")) },
                { QStringLiteral("NetF"), efNext, { QStringLiteral("Air") },
                    &alias(ef, QStringLiteral("f")) },
            },
            4);
    }

    // Every channel of the device list downloaded in full up to today.
    void expectAllDownloaded()
    {
        for (const Device &d : devices) {
            for (int k = 0; k < d.channels.size(); ++k) {
                SCOPED_TRACE(d.name.toStdString() + " channel " + std::to_string(k));
                ASSERT_TRUE(reportIsWhole(d, k));
                EXPECT_EQ(dayLinesSince(readTextFile(reportPath(d, k))->lines), daysDue());
                EXPECT_EQ(lastRefreshOf(d.sim->config.id, k), todayDate());
            }
        }
    }
};

// Six devices on three kinds of link, up to eight at once: the two devices on
// one pseudo-terminal and the two behind one network address are asked one
// after another (no request ever arrives at a transport while one of its
// replies is pending), and every device is downloaded.
TEST_F(SideBySideRun, DevicesSharingALinkAreAskedOneAfterAnother)
{
    startSharedLinks(10, { QStringLiteral("--latency-ms"), QStringLiteral("100") });
    if (HasFatalFailure()) return;
    extraArgs = SideBySide;
    const DownloadRun run = runDownload(180000);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    expectAllDownloaded();
    // The overview ends with every device and channel counted once.
    EXPECT_TRUE(run.output.contains(QLatin1String("devices 6/6 channels 9/9")))
        << run.output.toStdString();

    int transports = 0;
    for (const auto &s : sims) {
        const QStringList lines = s->stats();
        ASSERT_FALSE(lines.isEmpty()) << "no stats from " << s->config.id.toStdString();
        for (const QString &line : lines) {
            EXPECT_TRUE(line.endsWith(QLatin1String(" overlaps=0"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String(" requests=0 "))) << line.toStdString();
            transports += line.startsWith(QLatin1String("stats total")) ? 0 : 1;
        }
    }
    EXPECT_EQ(transports, 4); // the pty, the shared address, e and f
    std::printf(
        "side-by-side run over 6 devices on 4 links: %lld ms\n", static_cast<long long>(run.ms));
}

// The same device list and old reports in two folders, downloaded from the same
// simulated devices (their clocks pinned to 10:30 today, so both runs see the
// same logged hours): one device at a time into one folder, side by side into
// the other. Every file comes out the same, byte for byte. The program's own
// clock cannot be pinned from outside, and Last_refresh.txt holds the hour and
// minute each channel ended: when the two runs straddle a minute, those two
// fields are left out of its comparison.
TEST_F(SideBySideRun, SideBySideWritesTheSameBytesAsOneAtATime)
{
    const QDateTime pinned(QDate::currentDate(), QTime(10, 30));
    startSharedLinks(11, {}, { QStringLiteral("--clock"), pinned.toString(Qt::ISODate) });
    if (HasFatalFailure()) return;
    for (std::size_t i = 0; i < devices.size(); i += 2) // merges as well as new files
        writeOldReport(devices[i], 0, 30);
    QTemporaryDir second;
    ASSERT_TRUE(second.isValid());
    ASSERT_TRUE(copyFolder(dir.path(), second.path()));

    // Both runs within one minute, if the machine allows.
    if (QTime::currentTime().second() > 45)
        QThread::msleep(ulong(61 - QTime::currentTime().second()) * 1000);
    const QDateTime started = QDateTime::currentDateTime();
    const DownloadRun oneAtATime = runDownload(120000);
    root = second.path() + u'/';
    extraArgs = SideBySide;
    const DownloadRun sideBySide = runDownload(120000);
    const QDateTime ended = QDateTime::currentDateTime();
    if (ended.date() != started.date()) GTEST_SKIP() << "the runs straddled midnight";

    ASSERT_TRUE(oneAtATime.finished && sideBySide.finished);
    EXPECT_EQ(oneAtATime.exitCode, 0) << oneAtATime.output.toStdString();
    EXPECT_EQ(sideBySide.exitCode, 0) << sideBySide.output.toStdString();
    expectAllDownloaded(); // the side-by-side folder

    auto expected = folderContents(dir.path());
    auto got = folderContents(second.path());
    // The ledger and the station key belong to each folder (their own times,
    // keys and signatures); `qvx verify` checks them, not this comparison.
    for (auto *files : { &expected, &got }) {
        std::erase_if(*files, [](const auto &entry) {
            return entry.first == u"Ledger.txt" || entry.first.startsWith(u"keys/");
        });
    }
    const QString lastRefresh = QStringLiteral("Last_refresh.txt");
    const bool sameMinute
        = started.toString(QStringLiteral("HH:mm")) == ended.toString(QStringLiteral("HH:mm"));
    if (!sameMinute) {
        EXPECT_EQ(withoutTimeOfDay(got[lastRefresh]), withoutTimeOfDay(expected[lastRefresh]));
        expected.erase(lastRefresh);
        got.erase(lastRefresh);
    }
    EXPECT_EQ(expected.size(), got.size());
    for (const auto &[path, bytes] : expected) {
        const auto it = got.find(path);
        ASSERT_NE(it, got.end()) << path.toStdString() << " was not written side by side";
        EXPECT_EQ(it->second, bytes) << path.toStdString() << " differs";
    }
    std::printf("one at a time %lld ms, side by side %lld ms%s\n",
        static_cast<long long>(oneAtATime.ms), static_cast<long long>(sideBySide.ms),
        sameMinute ? "" : " (Last_refresh.txt compared without hour and minute)");
}

// Ctrl+C in the middle of a side-by-side run: exit status 130, Last_refresh.txt
// byte for byte as before, every report the old one or a whole new one, and the
// folder free for the next run.
TEST_F(SideBySideRun, InterruptedRunExits130AndKeepsLastRefresh)
{
    startSharedLinks(12, { QStringLiteral("--latency-ms"), QStringLiteral("60") });
    if (HasFatalFailure()) return;
    writeProgramFiles(devices, 30);
    std::map<QString, QStringList> old;
    for (const Device &d : devices) {
        writeOldReport(d, 0, 30);
        old[reportPath(d, 0)] = readTextFile(reportPath(d, 0))->lines;
    }
    const QByteArray refreshBefore = readAllBytes(root + QStringLiteral("Last_refresh.txt"));
    extraArgs = SideBySide;

    const DownloadRun run = runDownload(60000, {}, [](QProcess &p) {
        QString output;
        // The first channels of a, c, e and f end together, at about two
        // seconds: then a and f are done, c and e in their next channel, b
        // and d waiting behind them.
        EXPECT_TRUE(waitForOutput(p, output, QStringLiteral(": OK"), 30000));
        ::kill(pid_t(p.processId()), SIGINT);
    });
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 130) << run.output.toStdString();
    EXPECT_EQ(readAllBytes(root + QStringLiteral("Last_refresh.txt")), refreshBefore);
    int merged = 0;
    for (const Device &d : devices) {
        for (int k = 0; k < d.channels.size(); ++k) {
            const QString path = reportPath(d, k);
            if (!QFile::exists(path)) continue; // not reached
            SCOPED_TRACE(path.toStdString());
            ASSERT_TRUE(reportIsWhole(d, k));
            if (k > 0) continue;
            const QStringList now = readTextFile(path)->lines;
            const QStringList &before = old[path];
            if (now == before) continue;
            // Merged: the old lines but the last day line, then new day lines.
            EXPECT_EQ(now.mid(0, before.size() - 1), before.mid(0, before.size() - 1));
            ++merged;
        }
    }
    EXPECT_GT(merged, 0);
    EXPECT_LT(merged, int(devices.size()));
    EXPECT_FALSE(QFile::exists(root + FolderLock::LockFileName));
    std::printf("interrupted after %lld ms: %d first channels merged\n",
        static_cast<long long>(run.ms), merged);
}
