// qvx download and qvx range as a user runs them: the real program in a child
// process against simulated loggers of this process (127.79.0.x:54321, since a
// device line has no room for a port).
#include "tests/download/DownloadFixture.h"

#include "download/DownloadTexts.h"
#include "tests/BuildTree.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <csignal>

namespace {

// What one child run leaves behind. exitCode stays -1 unless the process ended by itself with an
// exit status, so death by a signal can't be mistaken for a status the program chose. err holds
// the whole of stderr, including what was read while the program was still running.
struct QvxRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// Base of these tests: DownloadFixture supplies `root` and the simulators, and this class adds the
// program files and the child process. The statuses the tests hold qvx to are 0 for a complete
// run, 1 when the program files are absent, empty or can't be saved, 2 for a refused command line,
// 3 when a device failed and 130 after Ctrl-C.
class QvxCli : public DownloadFixture
{
protected:
    // The base set-up must come first, since clearing the fixed clock has to be the last word on
    // it. Dates in these tests are therefore counted from QDate::currentDate(), never from a fixed
    // day.
    void SetUp() override
    {
        DownloadFixture::SetUp();
        Clock::setFixed(std::nullopt); // the child process reads the real clock
    }

    // Runs qvx with args; `whileRunning` is called once its stderr shows `trigger`.
    QvxRun qvx(const QStringList &args, const QString &trigger = {},
        std::function<void(QProcess &)> whileRunning = {})
    {
        QProcess p;
        QvxRun run;
        // A local event loop rather than a blocking wait: the stderr handler below and the
        // callbacks of `whileRunning` are delivered as events of this thread, and they must go on
        // being served while the child runs.
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        bool triggered = false;
        // stderr is gathered as it arrives, because a test may have to act in the middle of a run.
        // The trigger is looked for in all the text so far, so it is still found when it arrives
        // split over two reads, and `triggered` keeps later output from starting the callback
        // again.
        QObject::connect(&p, &QProcess::readyReadStandardError, [&] {
            run.err += QString::fromUtf8(p.readAllStandardError());
            if (!triggered && whileRunning && run.err.contains(trigger)) {
                triggered = true;
                whileRunning(p);
            }
        });
        p.start(QvxProgram(), args);
        guard.start(60000);
        loop.exec();
        // The loop ends either on finished or on the guard, and a process that is still running
        // tells the second case. It is killed and waited for here, so that the results below are
        // read from an ended process.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << "qvx did not finish in 60 s";
        }
        // Takes what the handler has not read yet. It is appended to the earlier text, while
        // stdout was left in the buffer of QProcess for the whole run and is read here in one go.
        run.err += QString::fromUtf8(p.readAllStandardError());
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return run;
    }

    // Writes both program files afresh, so a second call in one test also undoes the download
    // points an earlier run has moved. The asserts leave this helper only, not the test that
    // called it, and they need its void return type.
    void writeProgramFiles(const QStringList &deviceLines, int daysBack)
    {
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("DeviceStatus.txt"),
            QStringList { QStringLiteral("trycnt = 3"), QStringLiteral("timeout = 500,300,500") }
                + deviceLines));
        SYSTEMTIME s;
        DateToShamsi(s, QDate::currentDate().addDays(-daysBack));
        QStringList lr { QStringLiteral("Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute") };
        // Both a and b get a row, for one channel, even when `deviceLines` lists just one of them.
        // The point is 01:01 on the day `daysBack` days ago; with daysBack = 2 a download done now
        // covers three days: that day, yesterday and today.
        for (const QString &id : { QStringLiteral("a"), QStringLiteral("b") })
            lr.append(QStringLiteral("%1,T,0,0,%2,%3,%4,1,1,")
                          .arg(id)
                          .arg(s.wYear)
                          .arg(s.wMonth)
                          .arg(s.wDay));
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("Last_refresh.txt"), lr));
    }

    // A one-channel simulator on TCP. Its clock is set to the real time because the child compares
    // against the real clock too. The port is fixed, so every test that listens here takes a host
    // address of its own. EXPECT is used since ASSERT can't return from a function with a result.
    QvxSim &tcpSim(const QString &id, const QString &host)
    {
        QvxSim &s = addSim(id, QStringLiteral("T"));
        s.device().setClock(QDateTime::currentDateTime());
        EXPECT_TRUE(s.listenTcp(QHostAddress(host), 54321));
        return s;
    }
};

// Two runs over the same folder: first one good device, then the same device next to a failing
// one. The second part shows that one failure sets the exit status without costing the others
// their new download points.
TEST_F(QvxCli, DownloadExitsZeroWhenAllIsReadAndThreeWhenADeviceFails)
{
    tcpSim(QStringLiteral("a"), QStringLiteral("127.79.0.1"));
    QvxSim &b = addSim(QStringLiteral("b"), QStringLiteral("T"));
    b.device().setClock(QDateTime::currentDateTime());
    const QString pty = b.openPty();
    ASSERT_FALSE(pty.isEmpty());
    writeProgramFiles({ QStringLiteral("device  =Store,127.79.0.1,Air,,,,a,T,LAN,") }, 2);

    QvxRun r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("reading Air a1 data ...")));
    SYSTEMTIME today;
    DateToShamsi(today, QDate::currentDate());
    // The header line plus one line for each of the three days from the point two days back up to
    // today.
    EXPECT_EQ(fileLines(root + QStringLiteral("%1/a1_Air.rep").arg(today.wYear)).size(), 1 + 3);

    // From here on b fails while a still answers. The program files are written again because the
    // first run has already moved the point of a to today.
    b.config().otherChannel = true;
    writeProgramFiles({ QStringLiteral("device  =Store,127.79.0.1,Air,,,,a,T,LAN,"),
                          QStringLiteral("device  =Hall,%1,Temp,,,,b,T,wireless,").arg(pty) },
        2);
    r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root });
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(DownloadTexts::DeviceUnreachable + QStringLiteral("b")));
    EXPECT_TRUE(r.err.contains(DownloadTexts::StepReadError + QStringLiteral("b")));
    // Not cancelled: the new download points are written.
    EXPECT_EQ(fileLines(root + QStringLiteral("Last_refresh.txt")).value(1).section(u',', 4, 6),
        QStringLiteral("%1,%2,%3").arg(today.wYear).arg(today.wMonth).arg(today.wDay));
}

// The reports are merged but the new download points can't be saved: the run
// must not look like a success to a scheduler.
TEST_F(QvxCli, DownloadExitsOneWhenLastRefreshCannotBeWritten)
{
    tcpSim(QStringLiteral("a"), QStringLiteral("127.79.0.8"));
    writeProgramFiles({ QStringLiteral("device  =Store,127.79.0.8,Air,,,,a,T,LAN,") }, 2);
    // The file has to go first, as mkdir fails on a name that exists. A directory in its place
    // makes the write fail for any user, whereas missing write permission would not stop root.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("Last_refresh.txt")));
    ASSERT_TRUE(QDir().mkdir(root + QStringLiteral("Last_refresh.txt")));
    // With no download point the channel starts at today, hour 1: it is not due
    // between 01:00 and 02:00, when there is nothing to merge.
    const bool due = QTime::currentTime().hour() != 1;
    // Run with one device at a time and with up to four, so that the failed save has to be
    // reported either way.
    for (const QString &parallel : { QStringLiteral("1"), QStringLiteral("4") }) {
        const QvxRun r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root,
            QStringLiteral("--parallel"), parallel });
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Last_refresh.txt was not written")))
            << r.err.toStdString();
    }
    SYSTEMTIME today;
    DateToShamsi(today, QDate::currentDate());
    // The hour is asked again because the runs take time: a test begun at 00:59 has due = true,
    // yet the download may have happened after 01:00. A start at 01:59 is left out by `due`
    // itself. The report's presence shows that the data was merged in spite of exit status 1.
    if (due && QTime::currentTime().hour() != 1) {
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("%1/a1_Air.rep").arg(today.wYear)));
    }
}

TEST_F(QvxCli, CtrlCStopsTheRunExits130AndKeepsLastRefresh)
{
    QvxSim &a = tcpSim(QStringLiteral("a"), QStringLiteral("127.79.0.2"));
    // With 30 days back there are 31 days to fetch, and a delay of 100 ms for the replies
    // stretches that to about three seconds, enough for the signal to land in the middle.
    a.config().delayMs = 100;
    writeProgramFiles({ QStringLiteral("device  =Store,127.79.0.2,Air,,,,a,T,LAN,") }, 30);
    const QByteArray before
        = readTextFile(root + QStringLiteral("Last_refresh.txt"))->lines.join(u'\n').toUtf8();
    int days = 0;
    QObject::connect(&a, &QvxSim::frameReceived,
        [&](const QString &f) { days += f.contains(u"GetLog") ? 1 : 0; });

    // The signal goes out 600 ms after the first "reading" line, so some days have been asked for
    // and many have not. Waiting for that line rather than for a time from the start keeps slow
    // program starts out of the calculation.
    const QvxRun r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root },
        QStringLiteral("reading"), [](QProcess &p) {
            QTimer::singleShot(
                600, &p, [&p] { ::kill(static_cast<pid_t>(p.processId()), SIGINT); });
        });
    // 130 is 128 + 2, the shell's convention for SIGINT. The program has to catch the signal and
    // exit with this status itself; if the signal killed it, qvx() would give -1.
    EXPECT_EQ(r.exitCode, 130) << r.err.toStdString();
    // More than none and fewer than all 31 days: proof that the run was stopped part way, not
    // before its first request or after its last.
    EXPECT_GT(days, 0);
    EXPECT_LT(days, 31);
    // The points must stay as they were, otherwise the next download would start after days that
    // this run never fetched.
    EXPECT_EQ(readTextFile(root + QStringLiteral("Last_refresh.txt"))->lines.join(u'\n').toUtf8(),
        before);
}

TEST_F(QvxCli, RangeFetchesTheChosenMonthsOfOneRowAndChangesNoProgramFile)
{
    QvxSim &a = tcpSim(QStringLiteral("a"), QStringLiteral("127.79.0.3"));
    int days = 0;
    QObject::connect(&a, &QvxSim::frameReceived,
        [&](const QString &f) { days += f.contains(u"GetLog") ? 1 : 0; });
    writeProgramFiles({ QStringLiteral("device  =Store,127.79.0.3,Air,,,,a,T,LAN,") }, 2);
    const QStringList statusBefore = fileLines(root + QStringLiteral("DeviceStatus.txt"));
    const QStringList refreshBefore = fileLines(root + QStringLiteral("Last_refresh.txt"));

    const QvxRun r = qvx({ QStringLiteral("range"), QStringLiteral("--root"), root,
        QStringLiteral("--device"), QStringLiteral("1"), QStringLiteral("--year"),
        QStringLiteral("3"), QStringLiteral("--from"), QStringLiteral("7"), QStringLiteral("--to"),
        QStringLiteral("7"), QStringLiteral("--out"), root + QStringLiteral("r_") });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Month 7 of the Shamsi calendar has 30 days, with one GetLog request for each; the report
    // below has 31 lines because of its header.
    EXPECT_EQ(days, 30);
    // The value of --out is a prefix, not a folder: "r_" is put before the usual report name
    // "a1_Air.rep". The path written is the one thing on stdout, so a script can pick it up.
    EXPECT_EQ(r.out.trimmed(), root + QStringLiteral("r_a1_Air.rep"));
    EXPECT_EQ(fileLines(root + QStringLiteral("r_a1_Air.rep")).size(), 31);
    EXPECT_EQ(fileLines(root + QStringLiteral("DeviceStatus.txt")), statusBefore);
    EXPECT_EQ(fileLines(root + QStringLiteral("Last_refresh.txt")), refreshBefore);

    // --device is a row number of the device list, counted from 1. With one device listed, row 2
    // does not exist and is refused as a usage error, status 2, not as a device failure.
    EXPECT_EQ(
        qvx({ QStringLiteral("range"), QStringLiteral("--root"), root, QStringLiteral("--device"),
                QStringLiteral("2"), QStringLiteral("--year"), QStringLiteral("3"),
                QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to"),
                QStringLiteral("1"), QStringLiteral("--out"), root + QStringLiteral("r_") })
            .exitCode,
        2);
}

TEST_F(QvxCli, DeviceMessageIsPrintedNotShown)
{
    QvxSim &a = tcpSim(QStringLiteral("a"), QStringLiteral("127.79.0.4"));
    a.config().message = true;
    writeProgramFiles({ QStringLiteral("device  =Store,127.79.0.4,Air,,,,a,T,LAN,") }, 1);
    const QvxRun r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root });
    // The run has to come to its own end with the status of a failed device. If it waited for
    // somebody to answer the message, the 60 s guard in qvx() would end it instead.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Message"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(DownloadTexts::DeviceUnreachable + QStringLiteral("a")));
}

TEST_F(QvxCli, RefetchGapsFillsRemovedDaysAndChangesNoProgramFile)
{
    QvxSim &a = tcpSim(QStringLiteral("a"), QStringLiteral("127.79.0.6"));
    writeProgramFiles({ QStringLiteral("device  =Store,127.79.0.6,Air,,,,a,T,LAN,") }, 2);
    // Days 5..1 before today as the device holds them; the third one is removed.
    SYSTEMTIME today;
    DateToShamsi(today, QDate::currentDate());
    QStringList full {
        QStringLiteral("SenPara(0,1,QVX202,a,1,T,10,30,0,60,%1,1)").arg(today.wYear)
    };
    // Builds the report lines from the simulator's own day codes, oldest day first, so that the
    // refilled file can be compared with `full` line by line.
    for (int back = 5; back >= 1; --back) {
        SYSTEMTIME s;
        DateToShamsi(s, QDate::currentDate().addDays(-back));
        // Reports are kept in one folder per year. If these five days lay in two years, the single
        // file built here would not be what qvx looks for.
        if (s.wYear != today.wYear) GTEST_SKIP() << "the last five days cross the new year";
        full.append(QStringLiteral("%1,%2,%3,%4,0")
                        .arg(s.wMonth)
                        .arg(s.wDay)
                        .arg(a.device().dayCodes(s.wYear, 0, s.wMonth, s.wDay))
                        .arg(s.wYear));
    }
    QStringList stored = full;
    // Index 0 is the header and 1 is five days back, so index 3 is three days back: a gap with
    // stored days on both sides, which the refetched line must go between, not after.
    stored.removeAt(3);
    ASSERT_TRUE(QDir(root).mkdir(QString::number(today.wYear)));
    const QString path = root + QStringLiteral("%1/a1_Air.rep").arg(today.wYear);
    ASSERT_TRUE(writeTextFile(path, stored));
    const QStringList status = fileLines(root + QStringLiteral("DeviceStatus.txt"));
    const QStringList refresh = fileLines(root + QStringLiteral("Last_refresh.txt"));

    const QvxRun r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root,
        QStringLiteral("--refetch-gaps") });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Equality with the full list checks the content, the position of the refetched day and that
    // no stored day is doubled.
    EXPECT_EQ(fileLines(path), full);
    EXPECT_EQ(fileLines(root + QStringLiteral("DeviceStatus.txt")), status);
    EXPECT_EQ(fileLines(root + QStringLiteral("Last_refresh.txt")), refresh);

    // Nothing missing any more: nothing to ask.
    a.resetFrames();
    const QvxRun again = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root,
        QStringLiteral("--refetch-gaps"), QStringLiteral("--year"), QString::number(today.wYear) });
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    // Not a single frame: the gaps are worked out from the stored report, so a complete year costs
    // no contact with the device.
    EXPECT_EQ(a.framesReceived(), 0);
    EXPECT_EQ(
        qvx({ QStringLiteral("download"), QStringLiteral("--year"), QStringLiteral("3") }).exitCode,
        2);
}

// --parallel takes 1..51 devices at once and does not go with --refetch-gaps; a
// refused command line is refused before the folder is touched.
TEST_F(QvxCli, DownloadParallelTakesOneToFiftyOneAndNotWithRefetchGaps)
{
    tcpSim(QStringLiteral("a"), QStringLiteral("127.79.0.7"));
    writeProgramFiles({ QStringLiteral("device  =Store,127.79.0.7,Air,,,,a,T,LAN,") }, 2);
    // Raw bytes, not lines, so that a rewrite which changes just the line ends would be noticed as
    // well. A file that can't be opened gives an empty array.
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray refresh = bytesOf(root + QStringLiteral("Last_refresh.txt"));
    const struct
    {
        QStringList args;
        int exitCode;
    } cases[] = {
        { { QStringLiteral("--parallel"), QStringLiteral("0") }, 2 },
        { { QStringLiteral("--parallel"), QStringLiteral("52") }, 2 },
        { { QStringLiteral("--parallel"), QStringLiteral("x") }, 2 },
        { { QStringLiteral("--parallel"), QStringLiteral("-1") }, 2 },
        { { QStringLiteral("--parallel") }, 2 },
        { { QStringLiteral("--parallel"), QStringLiteral("2"), QStringLiteral("--refetch-gaps") },
            2 },
        { { QStringLiteral("--refetch-gaps"), QStringLiteral("--parallel"), QStringLiteral("2") },
            2 },
        { { QStringLiteral("--from"), QStringLiteral("1403/13/01") }, 2 },
        { { QStringLiteral("--from"), QStringLiteral("1403/07/31") }, 2 },
        { { QStringLiteral("--from"), QStringLiteral("3/07/01") }, 2 },
        { { QStringLiteral("--from") }, 2 },
        { { QStringLiteral("--from"), QStringLiteral("1403/07/01"),
              QStringLiteral("--refetch-gaps") },
            2 },
    };
    // --refetch-gaps is tried before and after --parallel, as the refusal must not depend on their
    // order. Among the dates, 1403/07/31 fails because month 7 ends on day 30, and 3/07/01 because
    // the year must be written in full. The usage text is checked next to the status to tie the 2
    // to the command line.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const QvxRun r = qvx(
            QStringList { QStringLiteral("download"), QStringLiteral("--root"), root } + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage: qvx download"))) << r.err.toStdString();
        EXPECT_EQ(bytesOf(root + QStringLiteral("Last_refresh.txt")), refresh);
    }
    // The upper bound itself is a run like any other.
    const QvxRun r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root,
        QStringLiteral("--parallel"), QStringLiteral("51") });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // An accepted run does move the point from two days back to today, which shows that the
    // comparisons in the loop would have caught a write.
    EXPECT_NE(bytesOf(root + QStringLiteral("Last_refresh.txt")), refresh);
}

// The device has two channels, but writeProgramFiles gives a just one row, so the second channel
// is left without a point.
TEST_F(QvxCli, DownloadFromStartsOnlyTheChannelsWithoutADownloadPoint)
{
    QvxSim &a = addSim(QStringLiteral("a"), QStringLiteral("TT"));
    a.device().setClock(QDateTime::currentDateTime());
    ASSERT_TRUE(a.listenTcp(QHostAddress(QStringLiteral("127.79.0.9")), 54321));
    // Channel 1 (Air) has a point two days back; channel 2 (Door) has none.
    writeProgramFiles({ QStringLiteral("device  =Store,127.79.0.9,Air,Door,,,a,T,LAN,") }, 2);
    SYSTEMTIME from;
    DateToShamsi(from, QDate::currentDate().addDays(-5));
    // The option wants the full year, while DateToShamsi gives it without the century: year 3,
    // month 7, day 1 becomes 1403/07/01.
    const QString day = QStringLiteral("14%1/%2/%3")
                            .arg(from.wYear, 2, 10, QLatin1Char('0'))
                            .arg(from.wMonth, 2, 10, QLatin1Char('0'))
                            .arg(from.wDay, 2, 10, QLatin1Char('0'));
    const QvxRun r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root,
        QStringLiteral("--from"), day });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    SYSTEMTIME today;
    DateToShamsi(today, QDate::currentDate());
    const QString year = root + QString::number(today.wYear) + u'/';
    // A report holds its header line and one line per day.
    const auto daysIn = [&](const QString &report) { return fileLines(year + report).size() - 1; };
    // The counts hold only if all the days fall into the report of one year. Air starts two days
    // back and has 3 days; Door starts five days back and has 6, today included.
    if (from.wYear == today.wYear) {
        EXPECT_EQ(daysIn(QStringLiteral("a1_Air.rep")), 3); // from its own point
        EXPECT_EQ(daysIn(QStringLiteral("a2_Door.rep")), 6); // from --from
    }
    // The header and one row for each of the two channels of a. The row of b, a device this list
    // does not name, has no place in that count.
    EXPECT_EQ(fileLines(root + QStringLiteral("Last_refresh.txt")).size(), 3);
}

TEST_F(QvxCli, DownloadAndDevicesOnAFolderWithoutDevicesSaySo)
{
    // No program file has been written yet, so `root` has no device list. The refusal must not
    // leave a Last_refresh.txt behind.
    QvxRun r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("has no DeviceStatus.txt"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("Last_refresh.txt")));
    r = qvx({ QStringLiteral("devices"), QStringLiteral("--root"), root });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("qvx init --root"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();

    // qvx init writes a list to start from: its notes are not read as settings
    // or devices, the defaults come back, and a second init leaves it alone.
    r = qvx({ QStringLiteral("init"), QStringLiteral("--root"), root });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = fileLines(root + QStringLiteral("DeviceStatus.txt"));
    EXPECT_GT(lines.filter(QRegularExpression(QStringLiteral("^#"))).size(), 10);
    r = qvx(
        { QStringLiteral("devices"), QStringLiteral("--root"), root, QStringLiteral("--json") });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("lists no device"))) << r.err.toStdString();
    const auto j = nlohmann::json::parse(r.out.toStdString());
    // -1 is the index of the last device when there is none; 0 would mean a single one.
    EXPECT_EQ(j["LastDevIndex"], -1);
    EXPECT_EQ(j["ProgSet"]["ver"], "");
    EXPECT_TRUE(j["ProgSet"]["Comment"].empty());
    EXPECT_EQ(j["ProgSet"]["TimeOut2"], 500);
    EXPECT_EQ(j["ProgSet"]["tryCnt"], 3);
    // Same status as with no file at all, but another message: the list is there and names nobody.
    r = qvx({ QStringLiteral("download"), QStringLiteral("--root"), root });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("lists no device"))) << r.err.toStdString();
    // A second init has to fail rather than start over, or it would wipe out the devices a user
    // has entered since the first.
    r = qvx({ QStringLiteral("init"), QStringLiteral("--root"), root });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(fileLines(root + QStringLiteral("DeviceStatus.txt")), lines);
}
