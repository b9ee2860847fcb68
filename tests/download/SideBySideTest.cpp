// The run over all devices with the devices of different links side by side:
// which devices share a queue, and that the run writes what the one-at-a-time
// run writes, goes on past a failing device and stops whole on a cancel.
#include "tests/download/DownloadFixture.h"

#include "core/DeviceStatus.h"
#include "download/DownloadTexts.h"
#include "download/SideBySide.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <map>

namespace {

// 1403/02/10 (year 3, month 2, day 10) is 29 April 2024.
const QDateTime Noon { QDate(2024, 4, 29), QTime(12, 0) };

Device_Rec device(const QString &id, const QString &address)
{
    Device_Rec d;
    d.ID = id;
    d.IP = address;
    return d;
}

// Every file under a folder, by path relative to it, with its bytes.
std::map<QString, QByteArray> filesUnder(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) out[QDir(folder).relativeFilePath(path)] = f.readAll();
    }
    return out;
}

} // namespace

TEST(LinkQueues, DevicesSharingAWireOrAnIdShareOneQueueInListOrder)
{
    const QList<Device_Rec> devices {
        device(QStringLiteral("a"), QStringLiteral("127.0.0.5")), // 0
        device(QStringLiteral("b"), QStringLiteral("/dev/pts/9")), // 1
        device(QStringLiteral("c"), QStringLiteral("127.0.0.5:54321")), // 2: 0's wire
        device(QStringLiteral("d"), QStringLiteral("127.0.0.6")), // 3
        device(QStringLiteral("e"), QStringLiteral("/dev/pts/9")), // 4: 1's wire
        device(QStringLiteral("d"), QStringLiteral("127.0.0.7")), // 5: 3's ID, same report files
        device(QStringLiteral("f"), QStringLiteral("127.0.0.5:1000")), // 6: another port
        device(QStringLiteral("g"), QStringLiteral("127.0.0.7")), // 7: 5's wire, so 3's queue
        device(QStringLiteral("h"), QStringLiteral("COM3")), // 8
        device(QStringLiteral("i"), QStringLiteral("com3")), // 9: 8's port
    };
    const std::vector<std::vector<int>> expected { { 0, 2 }, { 1, 4 }, { 3, 5, 7 }, { 6 },
        { 8, 9 } };
    EXPECT_EQ(LinkQueues(devices), expected);
    EXPECT_TRUE(LinkQueues({}).empty());
}

TEST_F(DownloadFixture, SideBySideRunWritesWhatTheOneAtATimeRunWrites)
{
    setNow(Noon);
    const QString types = QStringLiteral("THTP");
    const QStringList names { QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"),
        QStringLiteral("Four") };
    QvxSim &a = addSim(QStringLiteral("a"), types);
    QvxSim &b = addSim(QStringLiteral("b"), types);
    QvxSim &c = addSim(QStringLiteral("c"), types);
    QvxSim &d = addSim(QStringLiteral("d"), QStringLiteral("TH"));
    const QString pty = d.openPty();
    ASSERT_FALSE(pty.isEmpty());
    setDevice(0, QStringLiteral("a"), tcpAddress(a, 11), names, shamsi(3, 2, 1));
    setDevice(1, QStringLiteral("d"), pty, names.mid(0, 2), shamsi(3, 1, 28));
    setDevice(2, QStringLiteral("b"), tcpAddress(b, 12), names, shamsi(3, 2, 4));
    setDevice(3, QStringLiteral("c"), tcpAddress(c, 13), names.mid(0, 3), shamsi(3, 2, 1));
    for (auto &sim : sims)
        sim->config().latencyMs = 5;
    const auto table = Devices;

    // Which device each frame reached, in the order they arrived.
    QString arrivals;
    for (auto &sim : sims) {
        const QString id = sim->config().id;
        QObject::connect(sim.get(), &QvxSim::frameReceived, watcher.get(),
            [&arrivals, id](const QString &) { arrivals += id; });
    }

    const auto runInto = [&](const QString &folder, int parallel) {
        EXPECT_TRUE(QDir().mkpath(folder));
        Devices = table;
        ProgSet.RootDir = folder;
        ProgSet.CntSent = ProgSet.CntRecive = 0;
        ctx.rootDir = folder;
        ctx.parallel = parallel;
        progress = RecordingProgress();
        arrivals.clear();
        return BtnGetAllClick(state, ctx);
    };

    const QString oneAtATime = root + QStringLiteral("one/");
    const DownloadRunResult r1 = runInto(oneAtATime, 1);
    const auto table1 = Devices;
    const int sent1 = ProgSet.CntSent;
    const QStringList messages1 = progress.messages;
    ASSERT_EQ(r1.failedDevices, 0);
    ASSERT_TRUE(r1.lastRefreshWritten);
    EXPECT_EQ(progress.overviews, 0); // the one-at-a-time run shows no overview

    // The program's connection holds the serial device's port, as after start-up:
    // the run lends it to its worker and opens it again at the end.
    ASSERT_TRUE(ctx.link().openSerial(pty, true));
    const QString sideBySide = root + QStringLiteral("side/");
    const DownloadRunResult r2 = runInto(sideBySide, 8);
    EXPECT_EQ(r2.failedDevices, 0);
    EXPECT_FALSE(r2.cancelled);
    EXPECT_TRUE(r2.lastRefreshWritten);
    EXPECT_TRUE(ctx.link().serialPort().isOpen());

    const auto files1 = filesUnder(oneAtATime);
    EXPECT_EQ(files1.size(), 4 + 2 + 4 + 3 + 1u); // the reports and Last_refresh.txt
    EXPECT_EQ(filesUnder(sideBySide), files1);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < MaxSensors; ++k) {
            EXPECT_EQ(Devices[i].Sensor[k].Last_ref, table1[i].Sensor[k].Last_ref);
            EXPECT_EQ(Devices[i].Sensor[k].Visit, table1[i].Sensor[k].Visit);
        }
    }
    EXPECT_EQ(ProgSet.CntSent, sent1);
    EXPECT_EQ(progress.messages, messages1);

    // Side by side: another device was asked before the first one was done.
    const qsizetype lastOfA = arrivals.lastIndexOf(u'a');
    EXPECT_GT(arrivals.left(lastOfA).count(u'b'), 0) << arrivals.toStdString();
    // Step lines name their device; the overview ends with everything done.
    for (const QString &step : progress.steps)
        EXPECT_TRUE(step.startsWith(QLatin1String("Dev "))) << step.toStdString();
    EXPECT_EQ(progress.steps.count(QStringLiteral("Dev c: ") + DownloadTexts::StepOk), 3);
    EXPECT_EQ(progress.overview.devicesTotal, 4);
    EXPECT_EQ(progress.overview.devicesDone, 4);
    EXPECT_EQ(progress.overview.channelsTotal, 4 + 2 + 4 + 3);
    EXPECT_EQ(progress.overview.channelsDone, 4 + 2 + 4 + 3);
    EXPECT_TRUE(progress.overview.underWay.isEmpty());
    EXPECT_EQ(progress.runPosition, 4 + 2 + 4 + 3);
}

TEST_F(DownloadFixture, SideBySideFailingDevicesDoNotStopTheOthers)
{
    setNow(Noon);
    ProgSet.tryCnt = 1;
    ProgSet.TimeOut2 = 20;
    QvxSim &a = addSim(QStringLiteral("a"), QStringLiteral("TT"));
    QvxSim &b = addSim(QStringLiteral("b"), QStringLiteral("TT"));
    QvxSim &c = addSim(QStringLiteral("c"), QStringLiteral("TT"));
    const QString pty = c.openPty();
    ASSERT_FALSE(pty.isEmpty());
    const QStringList names { QStringLiteral("One"), QStringLiteral("Two") };
    setDevice(0, QStringLiteral("a"), tcpAddress(a, 14), names, shamsi(3, 2, 8));
    setDevice(1, QStringLiteral("b"), tcpAddress(b, 15), names, shamsi(3, 2, 8));
    setDevice(2, QStringLiteral("c"), pty, names, shamsi(3, 2, 8));
    a.config().silent = true;
    c.config().otherChannel = true;
    ctx.parallel = 3;

    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    EXPECT_EQ(r.failedDevices, 2);
    EXPECT_TRUE(r.lastRefreshWritten);
    QStringList messages = progress.messages;
    messages.sort();
    EXPECT_EQ(messages,
        QStringList({ DownloadTexts::DeviceUnreachable + QStringLiteral("a"),
            DownloadTexts::DeviceUnreachable + QStringLiteral("c") }));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("3/b1_One.rep")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("3/b2_Two.rep")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("3/c1_One.rep")));
    EXPECT_TRUE(Devices[1].Sensor[1].Visit);
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref, shamsi(3, 2, 8)); // a starts there again next time
    EXPECT_EQ(progress.overview.devicesDone, 3);
    EXPECT_EQ(progress.overview.channelsDone, 6);
}

TEST_F(DownloadFixture, SideBySideCancelKeepsEveryReportWholeAndWritesNoLastRefresh)
{
    setNow(Noon);
    const QStringList names { QStringLiteral("One"), QStringLiteral("Two") };
    for (int i = 0; i < 3; ++i) {
        const QString id = QString(QChar(u'a' + i));
        QvxSim &sim = addSim(id, QStringLiteral("TT"));
        sim.config().latencyMs = 5;
        setDevice(i, id, tcpAddress(sim, 16 + i), names, shamsi(3, 1, 1));
        Devices[i].Sensor[0].Last_ref = shamsi(3, 2, 8); // three days, then 41
    }
    const QString lastRefresh = root + QStringLiteral("Last_refresh.txt");
    {
        QFile f(lastRefresh);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("as before the run\n");
    }
    // Cancel pressed once every device has merged its first channel, in the
    // middle of its second.
    const QStringList firstReports { root + QStringLiteral("3/a1_One.rep"),
        root + QStringLiteral("3/b1_One.rep"), root + QStringLiteral("3/c1_One.rep") };
    int frames = 0;
    int framesAtCancel = -1;
    for (auto &sim : sims) {
        QObject::connect(sim.get(), &QvxSim::frameReceived, watcher.get(), [&](const QString &) {
            ++frames;
            if (framesAtCancel >= 0) return;
            if (std::all_of(firstReports.begin(), firstReports.end(),
                    [](const QString &p) { return QFile::exists(p); })) {
                framesAtCancel = frames;
                StopReading = 1;
            }
        });
    }
    ctx.parallel = 3;

    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    ASSERT_GT(framesAtCancel, 0);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.lastRefreshWritten);
    QFile f(lastRefresh);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("as before the run\n"));
    // Each device stops at its next check: at most one more frame each.
    EXPECT_LE(frames, framesAtCancel + 3);
    // What each device merged stays, and every report is whole: the header and
    // the days from its start on, none missing, none twice.
    const auto reports = filesUnder(root + QStringLiteral("3"));
    EXPECT_GE(reports.size(), 3u);
    EXPECT_LT(reports.size(), 6u);
    for (const auto &[path, bytes] : reports) {
        const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << path.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("SenPara("))) << path.toStdString();
        const int first = path.contains(QLatin1String("One")) ? ShamsiDayOfYear(2, 8) : 1;
        for (int n = 1; n < lines.size(); ++n) {
            int month = 0;
            int day = 0;
            DayOfYearToShamsi(first + n - 1, month, day);
            EXPECT_TRUE(lines[n].startsWith(QStringLiteral("%1,%2,").arg(month).arg(day)))
                << path.toStdString() << ": " << lines[n].toStdString();
        }
        if (path.contains(QLatin1String("One"))) {
            EXPECT_EQ(lines.size(), 1 + 3);
        }
    }
}
