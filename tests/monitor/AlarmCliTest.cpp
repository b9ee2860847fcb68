// `qvx monitor`, `qvx ack`, `qvx alarms` and `qvx watchdog` as processes
// against a simulated logger whose alarm flag is up (loopback TCP on
// 127.22.N.1) and a webhook server in this test's event loop (127.22.N.2).
#include "core/TextFile.h"
#include "monitor/AlarmLog.h"
#include "tests/BuildTree.h"
#include "tests/monitor/HttpServer.h"
#include "tools/QvxSim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Waits for done while running this thread's event loop, which the webhook server and the QProcess
// signals need; a blocking wait would leave the monitor's posts unanswered. Gives false once ms
// have passed. A predicate that stays false turns it into a timed pause.
bool serveUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Fixture with one temporary data root, one simulated logger and one webhook server per test.
// SetUp opens both listeners, then a test calls writeStatus, which needs their addresses, and only
// after that starts a command on the root. Monitor, ack, alarms and watchdog are separate
// processes that meet in the files of that root.
class AlarmCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SimConfig c;
        c.id = QStringLiteral("a");
        c.types = QStringLiteral("TT");
        c.daysBack = 1;
        c.liveValues = QStringList { QStringLiteral("21.5"), QStringLiteral("4.0") };
        // Bit 0 flags the first channel, the one writeStatus names Store; its live value 21.5
        // comes back as "21.5(Alarm)" in the notices.
        c.alarmMask = 1;
        sim = std::make_unique<QvxSim>(c);
        // ctest runs these cases side by side: each case has a subnet of its own.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const uint net = 1 + qHash(QByteArray(info->name())) % 250;
        device = QStringLiteral("127.22.%1.1").arg(net);
        webhookHost = QStringLiteral("127.22.%1.2").arg(net);
        ASSERT_TRUE(sim->listenTcp(QHostAddress(device)));
        // Port 0 lets the system pick a free one; writeStatus reads it back with serverPort().
        ASSERT_TRUE(http.server.listen(QHostAddress(webhookHost), 0));
    }

    // Writes the settings a command reads from its root. Without the webhook line an alarm is
    // still raised and logged, but its notice has nowhere to go and stays owed.
    void writeStatus(bool webhook)
    {
        QStringList lines { QStringLiteral("timeout = 500,100,500"), QStringLiteral("trycnt = 1"),
            QStringLiteral("refresh = 1"), QStringLiteral("diskmin = 0"),
            QStringLiteral("device  =Cold,%1,Store,Room,,,a,T,LAN,").arg(device) };
        if (webhook)
            lines.append(QStringLiteral("webhook = http://%1:%2/alarm")
                             .arg(webhookHost)
                             .arg(http.server.serverPort()));
        ASSERT_TRUE(writeTextFile(dir.filePath(QStringLiteral("DeviceStatus.txt")), lines));
    }

    // Starts `qvx monitor`, collecting its stderr lines.
    void startMonitor(QProcess &p, QStringList &errLines)
    {
        QObject::connect(&p, &QProcess::readyReadStandardError, [&p, &errLines] {
            for (const QByteArray &l : p.readAllStandardError().split('\n'))
                if (!l.isEmpty()) errLines.append(QString::fromUtf8(l));
        });
        p.start(QvxProgram(), { QStringLiteral("monitor"), QStringLiteral("--root"), dir.path() });
        ASSERT_TRUE(p.waitForStarted());
    }

    // Runs a short command to its end and gives stdout followed by stderr. It blocks the event
    // loop, so the webhook server answers nothing meanwhile; use it for commands that need no
    // delivery.
    static QString run(const QStringList &args, int *code = nullptr)
    {
        QProcess p;
        p.start(QvxProgram(), args);
        p.waitForFinished(20000);
        if (code) *code = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    // No file yet counts as no lines, so a test can poll this before the first alarm is written.
    QStringList logLines() const
    {
        const auto f = readTextFile(dir.filePath(AlarmLogName));
        return f ? f->lines : QStringList();
    }

    QTemporaryDir dir;
    QString device; // the simulated logger, 127.22.N.1
    QString webhookHost; // 127.22.N.2
    std::unique_ptr<QvxSim> sim;
    HttpServer http { {} };
};

TEST_F(AlarmCliTest, AckFromAnotherProcessReachesTheRunningMonitor)
{
    writeStatus(true);
    QProcess monitor;
    QStringList err;
    startMonitor(monitor, err);
    ASSERT_TRUE(serveUntil([&] { return !http.bodies.isEmpty(); }, 20000))
        << err.join(u'\n').toStdString();
    const auto notice = nlohmann::json::parse(http.bodies[0].toStdString());
    EXPECT_EQ(notice["kind"], "range");
    EXPECT_EQ(notice["channel"], "Store");
    EXPECT_EQ(notice["value"], "21.5(Alarm)");
    const QString id = QString::fromStdString(notice["id"].get<std::string>());

    int code = -1;
    const QString open = run({ QStringLiteral("alarms"), QStringLiteral("--root"), dir.path(),
                                 QStringLiteral("--open"), QStringLiteral("--json") },
        &code);
    EXPECT_EQ(code, 0);
    const auto list = nlohmann::json::parse(open.toStdString());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["state"], "notified");
    EXPECT_TRUE(list[0]["delivery"]["webhook"]["ok"].get<bool>());

    EXPECT_EQ(
        run({ QStringLiteral("ack"), QStringLiteral("--root"), dir.path(), id }, &code).isEmpty(),
        false);
    EXPECT_EQ(code, 2); // no reason given
    run({ QStringLiteral("ack"), QStringLiteral("--root"), dir.path(), id,
            QStringLiteral("--reason"), QStringLiteral("door was open") },
        &code);
    EXPECT_EQ(code, 0);
    // The monitor reads it on its next tick.
    const QString seen = QStringLiteral("alarm %1 acknowledged by ").arg(id);
    EXPECT_TRUE(serveUntil([&] { return err.join(u'\n').contains(seen); }, 3000))
        << err.join(u'\n').toStdString();
    ::kill(pid_t(monitor.processId()), SIGTERM);
    // SIGTERM must end in an orderly stop with code 0, unlike kill() in the next test.
    EXPECT_TRUE(serveUntil([&] { return monitor.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(monitor.exitCode(), 0);
    // With the monitor gone, the reason must come from what was stored in the root.
    const QString text
        = run({ QStringLiteral("alarms"), QStringLiteral("--root"), dir.path() }, &code);
    EXPECT_TRUE(text.contains(QStringLiteral("door was open"))) << text.toStdString();
}

TEST_F(AlarmCliTest, KilledAtRandomMomentsTheLogStaysWholeAndOwedNoticesGoOutAfterRestart)
{
    // Without a channel the alarm is raised and owed; kills come at random
    // moments of polling and writing.
    writeStatus(false);
    for (int round = 0; round < 6; ++round) {
        QProcess monitor;
        QStringList err;
        startMonitor(monitor, err);
        const int wait = int(QRandomGenerator::global()->bounded(100, 1500));
        serveUntil([] { return false; }, wait);
        // SIGKILL gives the process no chance to finish a write, so a torn line would stay in the
        // log and fail the parse below.
        monitor.kill();
        monitor.waitForFinished(5000);
    }
    // Make sure at least one alarm is raised before the last restart.
    {
        QProcess monitor;
        QStringList err;
        startMonitor(monitor, err);
        // Earlier rounds may have died before the first poll, so this one waits until the log has
        // a line.
        ASSERT_TRUE(serveUntil([&] { return !logLines().isEmpty(); }, 20000));
        monitor.kill();
        monitor.waitForFinished(5000);
    }
    for (const QString &line : logLines())
        EXPECT_TRUE(ParseAlarmEventLine(line.toUtf8())) << line.toStdString();

    writeStatus(true);
    QProcess monitor;
    QStringList err;
    startMonitor(monitor, err);
    ASSERT_TRUE(serveUntil([&] { return !http.bodies.isEmpty(); }, 20000))
        << err.join(u'\n').toStdString();
    const auto notice = nlohmann::json::parse(http.bodies[0].toStdString());
    // Id 1 ties the notice to the alarm raised while no webhook was set; the count below rules out
    // a second one.
    EXPECT_EQ(notice["id"], "1");
    ::kill(pid_t(monitor.processId()), SIGTERM);
    serveUntil([&] { return monitor.state() == QProcess::NotRunning; }, 10000);
    // One alarm for the one flag, raised once over all the restarts.
    int raised = 0;
    // A restart that lost track of the open alarm would raise it again and push this above 1.
    for (const QString &line : logLines())
        raised += line.contains(QStringLiteral("\"event\":\"raised\"")) ? 1 : 0;
    EXPECT_EQ(raised, 1);
}

TEST_F(AlarmCliTest, ServiceModeTalksToSystemdAndPrefixesJournalPriorities)
{
    writeStatus(false);
    // systemd's notify socket: a datagram socket the test reads.
    const QString socketPath = dir.filePath(QStringLiteral("notify"));
    // Datagrams keep message borders, so each recv yields one notification. Non-blocking, because
    // the read loop runs after the monitor has ended and must stop with -1 on an empty queue
    // instead of hanging.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toLocal8Bit();
    // Strictly less leaves room for the closing zero byte, which the {} initialisation already put
    // there.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Bound before the start, as the monitor's READY=1 needs a receiver; the kernel queues the
    // messages until the loop reads them.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    QProcess monitor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NOTIFY_SOCKET"), socketPath);
    monitor.setProcessEnvironment(env);
    // --passes 2 makes the monitor end by itself, so STOPPING=1 is tested without a signal.
    monitor.start(QvxProgram(),
        { QStringLiteral("monitor"), QStringLiteral("--root"), dir.path(),
            QStringLiteral("--service"), QStringLiteral("--passes"), QStringLiteral("2") });
    ASSERT_TRUE(serveUntil([&] { return monitor.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(monitor.exitCode(), 0);
    QStringList messages;
    char buffer[512];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0)
        messages.append(QString::fromLatin1(buffer, int(n)));
    ::close(fd);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.first(), QStringLiteral("READY=1"));
    EXPECT_TRUE(messages.contains(QStringLiteral("WATCHDOG=1")));
    EXPECT_EQ(messages.last(), QStringLiteral("STOPPING=1"));
    const QString err = QString::fromUtf8(monitor.readAllStandardError());
    // <2> is the critical level of the journal's line prefixes.
    EXPECT_TRUE(err.contains(QStringLiteral("<2>alarm 1 raised range a1_Store value 21.5(Alarm)")))
        << err.toStdString();
    for (const QString &line : err.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.size() > 3 && line[0] == u'<' && line[2] == u'>') << line.toStdString();
}

TEST_F(AlarmCliTest, WatchdogRaisesMonitorStoppedOnAStaleHeartbeat)
{
    writeStatus(true);
    int code = -1;
    // No heartbeat at all: stopped, and the notice goes out from the watchdog.
    QProcess watchdog;
    // Started by hand and not through run, because the watchdog has to get its webhook answer from
    // this process before it ends.
    watchdog.start(
        QvxProgram(), { QStringLiteral("watchdog"), QStringLiteral("--root"), dir.path() });
    ASSERT_TRUE(serveUntil([&] { return watchdog.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(watchdog.exitCode(), 1) << watchdog.readAllStandardError().toStdString();
    ASSERT_EQ(http.bodies.size(), 1);
    EXPECT_EQ(nlohmann::json::parse(http.bodies[0].toStdString())["kind"], "stopped");
    // A fresh heartbeat: running, and the alarm clears.
    ASSERT_TRUE(writeTextFile(
        dir.filePath(QStringLiteral("MonitorHeartbeat.txt")), { QStringLiteral("5 1") }));
    const QString text
        = run({ QStringLiteral("watchdog"), QStringLiteral("--root"), dir.path() }, &code);
    EXPECT_EQ(code, 0) << text.toStdString();
    // The watchdog writes to the same alarm log, so the clearing must be its last event.
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QStringLiteral("\"event\":\"cleared\"")));
}

} // namespace
