// `qvx monitor` and `qvx clock-log` as processes against simulated loggers
// that run in this test's event loop (on loopback TCP, port 54321 of their own
// 127.88.12.x address).
#include "core/TextFile.h"
#include "tests/BuildTree.h"
#include "tools/QvxSim.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

#include <csignal>
#include <functional>
#include <memory>

namespace {

struct QvxRun
{
    // Stays at -1 when the program could not be started, which no test accepts.
    int exitCode = -1;
    bool crashed = false;
    QStringList out;
    QString err;
};

// Runs qvx with args while this thread's event loop serves the simulators.
// `whenOutput` sees every stdout line as it comes.
QvxRun runQvx(const QStringList &args, int timeoutMs,
    const std::function<void(QProcess &, const QString &)> &whenOutput = {})
{
    QProcess p;
    QvxRun r;
    QEventLoop loop;
    // Holds the bytes of an unfinished line. A read can end inside a line or inside a multi-byte
    // character of the Persian notices, so decoding waits until the newline is there.
    QByteArray pending;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] {
        pending += p.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            r.out.append(line);
            // Runs while the process is still alive, so the callback can act on it in the middle
            // of its output, as the interrupt test does with a signal.
            if (whenOutput) whenOutput(p, line);
        }
    });
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object: if the program ends in time, the pending timeout
    // goes away with it and cannot touch the locals captured here. A killed program shows up as
    // `crashed`.
    QTimer::singleShot(timeoutMs, &loop, [&] {
        p.kill();
        loop.quit();
    });
    p.start(QvxProgram(), args);
    if (!p.waitForStarted()) return r;
    // The simulators live in this thread, so a blocking wait for the process would leave its
    // requests unanswered until the timeout.
    loop.exec();
    // After a timeout the loop ends right behind kill(), before the process is gone; the exit
    // status is valid only once it has finished.
    p.waitForFinished(2000);
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class QvxMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Starts a simulator on the address made from `n`; simulators in one test need different
    // numbers. The reference stays good when more are added, because the vector holds pointers and
    // the objects themselves don't move.
    QvxSim &addSim(int n, const QString &id, const QString &types)
    {
        SimConfig c;
        c.id = id;
        c.types = types;
        c.daysBack = 2;
        sims.push_back(std::make_unique<QvxSim>(c));
        EXPECT_TRUE(sims.back()->listenTcp(QHostAddress(address(n))));
        return *sims.back();
    }
    static QString address(int n) { return QStringLiteral("127.88.12.%1").arg(n); }

    // Writes the settings file the program reads from --root. Short timeouts and a single try keep
    // a pass over a silent device brief, and the clock check is switched on.
    void writeStatus(const QStringList &deviceLines, int refresh)
    {
        QStringList lines { QStringLiteral("timeout = 500,100,500"), QStringLiteral("trycnt = 1"),
            QStringLiteral("refresh = %1").arg(refresh), QStringLiteral("timecheak = 1") };
        for (const QString &d : deviceLines)
            lines.append(QStringLiteral("device  =") + d);
        ASSERT_TRUE(writeTextFile(dir.filePath(QStringLiteral("DeviceStatus.txt")), lines));
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QvxSim>> sims;
};

} // namespace

TEST_F(QvxMonitorTest, TwoPassesWithASilentDeviceExitThree)
{
    QvxSim &a = addSim(1, QStringLiteral("a"), QStringLiteral("TT"));
    // The program shows 150.0 as "D.C.", so the second sensor gives a notice although its bit in
    // the alarm mask is not set.
    a.config().liveValues = QStringList { QStringLiteral("21.5"), QStringLiteral("150.0") };
    a.config().alarmMask = 1;
    QvxSim &b = addSim(2, QStringLiteral("b"), QStringLiteral("T"));
    // Device b accepts requests but doesn't answer. It adds no line to stdout and makes the exit
    // code 3, where runs in which the devices answer end with 0.
    b.config().silent = true;
    writeStatus({ QStringLiteral("Cold,%1,Store,Door,,,a,T,LAN,").arg(address(1)),
                    QStringLiteral("Hall,%1,Air,,,,b,T,LAN,").arg(address(2)) },
        1);

    const QvxRun r = runQvx({ QStringLiteral("monitor"), QStringLiteral("--root"), dir.path(),
                                QStringLiteral("--passes"), QStringLiteral("2") },
        30000);
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    // Each pass: a line per sensor of the device that answered, then the
    // notice of the rising alarm (first pass only).
    const QStringList pass { QStringLiteral("a1_Store : 21.5(Alarm)"),
        QStringLiteral("a2_Door : D.C.") };
    const QStringList notices { QStringLiteral("هشدار: a1_Store : 21.5(Alarm)"),
        QStringLiteral("هشدار: a2_Door : D.C.") };
    // The second pass has the same two conditions, but they are no longer new, so its readings
    // come without notices.
    EXPECT_EQ(r.out, pass + notices + pass);
    // The full pass asked a for its clock, which agrees: a record, no message.
    const auto log = readTextFile(dir.filePath(QStringLiteral("ClockLog.txt")));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->lines.size(), 1); // the periodic round asks no clock
    EXPECT_TRUE(log->lines[0].contains(QLatin1String(",a,")));
    // The fourth field is the drift in minutes. It can be 1 when a minute turns between setting
    // and reading the clock.
    EXPECT_LE(log->lines[0].section(u',', 3).toInt(), 1); // the same clock, read a moment apart
    EXPECT_FALSE(r.err.contains(QLatin1String("Device ID =")));

    const QvxRun report
        = runQvx({ QStringLiteral("clock-log"), QStringLiteral("--root"), dir.path() }, 10000);
    EXPECT_EQ(report.exitCode, 0);
    ASSERT_EQ(report.out.size(), 3);
    EXPECT_EQ(report.out[0], u"Device a"_s);
    // Device b never answered, so it has no record in the log, and asking for it alone ends with
    // 1.
    const QvxRun none = runQvx({ QStringLiteral("clock-log"), QStringLiteral("--root"), dir.path(),
                                   QStringLiteral("--device"), QStringLiteral("b") },
        10000);
    EXPECT_EQ(none.exitCode, 1);
}

TEST_F(QvxMonitorTest, ClockMismatchGoesToStderr)
{
    QvxSim &a = addSim(3, QStringLiteral("a"), QStringLiteral("T"));
    a.device().setClock(QDateTime::currentDateTime().addDays(-3));
    writeStatus({ QStringLiteral("Cold,%1,Store,,,,a,T,LAN,").arg(address(3)) }, 0);
    const QvxRun r = runQvx({ QStringLiteral("monitor"), QStringLiteral("--root"), dir.path(),
                                QStringLiteral("--passes"), QStringLiteral("1") },
        20000);
    // A wrong clock is a message, not a failure: the exit code stays 0, and stdout holds nothing
    // but the one reading.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Device ID =a"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Device Date:"))) << r.err.toStdString();
    EXPECT_EQ(r.out.size(), 1);
}

TEST_F(QvxMonitorTest, OnAlarmRunsTheProgramOncePerRisingEdge)
{
    QvxSim &a = addSim(4, QStringLiteral("a"), QStringLiteral("TT"));
    a.config().liveValues = QStringList { QStringLiteral("21.5"), QStringLiteral("4.0") };
    // Bit 1 is the second sensor, "Cold room"; the program is told its number counted from 1, so
    // it receives 2.
    a.config().alarmMask = 2;
    writeStatus({ QStringLiteral("Cold,%1,Store,Cold room,,,a,T,LAN,").arg(address(4)) }, 1);
    // The program gets its arguments directly: a name with a space and a value
    // with parentheses arrive as they are, one per line.
    const QString script = dir.filePath(QStringLiteral("on-alarm.sh"));
    const QString got = dir.filePath(QStringLiteral("got.txt"));
    {
        // The block closes the file, so the script is completely written before it is made
        // executable and started.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Appends, so a second start of the script would leave extra lines in the file and fail
        // the comparison below.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(got).toUtf8());
    }
    QFile::setPermissions(
        script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QvxRun r = runQvx(
        { QStringLiteral("monitor"), QStringLiteral("--root"), dir.path(),
            QStringLiteral("--passes"), QStringLiteral("3"), QStringLiteral("--on-alarm"), script },
        30000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The program runs detached: give it a moment to write.
    for (int i = 0; i < 50 && !QFile::exists(got); ++i)
        QThread::msleep(20);
    // Time for the script to finish writing, and for an unwanted second start to show.
    QThread::msleep(100);
    const auto lines = readTextFile(got);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->lines,
        (QStringList { QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("Cold room"),
            QStringLiteral("4.0(Alarm)") }));
}

TEST_F(QvxMonitorTest, InterruptStopsCleanly)
{
    addSim(5, QStringLiteral("a"), QStringLiteral("T"));
    writeStatus({ QStringLiteral("Cold,%1,Store,,,,a,T,LAN,").arg(address(5)) }, 1);
    // Both signals run over the same folder, so the second run also starts from the files the
    // first one left behind.
    for (const int signal : { SIGINT, SIGTERM }) {
        int linesSeen = 0;
        // There is no --passes here: the program polls until the signal stops it, and the time
        // limit is the fallback.
        const QvxRun r = runQvx({ QStringLiteral("monitor"), QStringLiteral("--root"), dir.path() },
            20000, [&](QProcess &p, const QString &) {
                // Stop it in the middle of its second poll's output.
                if (++linesSeen == 2) ::kill(pid_t(p.processId()), signal);
            });
        ASSERT_FALSE(r.crashed) << signal;
        // A process ended by the signal's default action would count as crashed, so 0 shows that
        // it caught the signal and left normally.
        EXPECT_EQ(r.exitCode, 0) << signal << r.err.toStdString();
        EXPECT_GE(linesSeen, 2);
    }
    // Nothing half written: every file in the folder is one the program keeps.
    const QStringList names = QDir(dir.path()).entryList(QDir::Files);
    for (const QString &n : names)
        EXPECT_TRUE(n == u"DeviceStatus.txt" || n == u"ClockLog.txt" || n == u"Last_refresh.txt"
            || n == u"MonitorHeartbeat.txt")
            << n.toStdString();
    const auto log = readTextFile(dir.filePath(QStringLiteral("ClockLog.txt")));
    ASSERT_TRUE(log);
    // Three commas make the four fields of a complete record; a line cut short by the signal would
    // have fewer.
    for (const QString &line : log->lines)
        EXPECT_EQ(line.count(u','), 3) << line.toStdString();
}
