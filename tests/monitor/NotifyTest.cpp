// The notice channels against real servers on loopback that each test starts
// and stops: an HTTP server (a QTcpServer here) for the webhook, Debian's
// aiosmtpd with STARTTLS and login for mail, and python-dbusmock's
// notification daemon on a private session bus for desktop notices.
#include "core/ShamsiCalendar.h"
#include "monitor/Alarms.h"
#include "tests/TestProgramState.h"
#include "tests/monitor/HttpServer.h"
#include "tests/monitor/SmtpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// Raises an alarm in an AlarmEngine and checks what each notice channel delivers to a real server
// on loopback. The fixtures set up one device, a temporary folder and a fixed clock. A test then
// adds a channel to the engine, feeds it one out-of-range reading and runs the event loop until
// nothing is in flight. Retries and escalation come from moving the clock forward and calling
// housekeeping(). Results are read from the engine's alarm book and from what the server received.
const QString Python = QStringLiteral("/usr/bin/python3");

// Runs this thread's event loop until done() holds, since sockets and replies make no progress
// while a test blocks. done() is tried before the time is checked, so a condition that already
// holds succeeds at once. The limit is real time from QElapsedTimer, so the fixed Clock doesn't
// affect it.
bool waitFor(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A server process that says "ready" on stdout once it listens; stopped
// (stdin closed, then killed) when the test ends.
class ServerProcess
{
public:
    // True means only that the program was launched. It may not be listening yet, so the caller
    // still has to wait for a sign of that.
    bool start(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForStarted(5000)) return false;
        return true;
    }
    bool waitReady()
    {
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            if (p.canReadLine() && p.readLine().startsWith("ready")) return true;
            if (p.state() != QProcess::Running) return false;
            p.waitForReadyRead(100);
        }
        return false;
    }
    // Closing stdin asks the server to end. One that hasn't ended within 3 s is killed, and the
    // second wait collects it before the QProcess is destroyed.
    ~ServerProcess()
    {
        p.closeWriteChannel();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(3000);
        }
    }
    QProcess p;
};

class NotifyFixture : public ::testing::Test, protected TestProgramState
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetModuleState();
        // dir.path() has no trailing slash. The tests append file names straight to root, so the
        // slash has to be here.
        root = dir.path() + u'/';
        ProgSet.RootDir = root;
        Device_Rec &d = Devices[0];
        d.Name = QStringLiteral("Cold");
        d.ID = QStringLiteral("a");
        d.Sensor[0].Name = QStringLiteral("Store");
        LastDevIndex = 0;
        Clock::setFixed(QDateTime(QDate(2024, 9, 15), QTime(10, 0))); // 1403/06/25
    }
    // The fixed time is static and would outlast this test, so it is given up here.
    void TearDown() override { Clock::setFixed(std::nullopt); }

    // An engine without channels; the test adds its own. The limits are 2 to 8 whatever the
    // sensor, and the free space is a fixed -1, so the real disk has no say. With a delay of 0 a
    // single reading is enough to raise the alarm.
    std::unique_ptr<AlarmEngine> engine()
    {
        auto e = std::make_unique<AlarmEngine>(state, root);
        e->limitsOf = [](const Device_Rec &, int) { return ChannelLimits { 2, 8 }; };
        e->freeBytes = [] { return qint64(-1); };
        e->settings.alarmdelay = 0;
        return e;
    }

    // 9.5 is above the upper limit of 8, so this one reading raises a Range alarm. Value index 0
    // becomes sensor 1 in the alarm book, which counts from 1.
    void raiseOne(AlarmEngine &e)
    {
        LiveReading r;
        r.id = QStringLiteral("a");
        r.values[0] = QStringLiteral("9.5");
        e.polled(Devices[0], r);
    }

    // What the named channel last recorded for the Range alarm, or null when that alarm isn't
    // active or the channel has no entry yet. The pointer leads into the engine's own book, so
    // fetch it again after the engine has run.
    static const Delivery *delivery(const AlarmEngine &e, const QString &channel)
    {
        const Alarm *a = e.book().active(AlarmKind::Range, QStringLiteral("a"), 1);
        if (!a) return nullptr;
        const auto it = a->delivery.find(channel);
        return it == a->delivery.end() ? nullptr : &it->second;
    }

    // Moves only the fixed clock, without waiting. The engine acts on the new time when the test
    // next calls housekeeping().
    void later(int minutes) { Clock::setFixed(Clock::now().addSecs(qint64(minutes) * 60)); }

    QTemporaryDir dir;
    QString root;
};

TEST_F(NotifyFixture, WebhookPostsTheAlarmAndRetriesAfterAStatus500)
{
    // One status for each request, in order: the first post fails with 500, the retry gets 200.
    HttpServer http({ 500, 200 });
    // Port 0 lets the system pick a free port; serverPort() then tells the channel which one.
    ASSERT_TRUE(http.server.listen(QHostAddress(QStringLiteral("127.22.0.1")), 0));
    auto e = engine();
    e->channels.push_back(std::make_unique<WebhookChannel>(
        QStringLiteral("http://127.22.0.1:%1/alarm").arg(http.server.serverPort())));
    raiseOne(*e);
    // Both conditions are needed: nothing in flight could also mean nothing sent yet, and the
    // entry shows that a result was recorded.
    ASSERT_TRUE(waitFor([&] { return e->inFlight() == 0 && delivery(*e, ChannelWebhook); }));
    ASSERT_EQ(http.bodies.size(), 1);
    const auto j = nlohmann::json::parse(http.bodies[0].toStdString());
    const Alarm &a = e->book().alarms().at(0);
    EXPECT_EQ(j["id"], a.id.toStdString());
    EXPECT_EQ(j["kind"], "range");
    EXPECT_EQ(j["device"], "a");
    EXPECT_EQ(j["deviceName"], "Cold");
    EXPECT_EQ(j["sensor"], 1);
    EXPECT_EQ(j["channel"], "Store");
    EXPECT_EQ(j["value"], "9.5");
    EXPECT_EQ(j["limit"], "2..8");
    EXPECT_EQ(j["shamsi"], "1403/06/25 10:00");

    // The failure is recorded and is an alarm of its own.
    EXPECT_EQ(delivery(*e, ChannelWebhook)->result, QStringLiteral("HTTP 500"));
    EXPECT_TRUE(e->book().active(AlarmKind::Channel, ChannelWebhook, 0));
    e->housekeeping(); // less than a minute: no retry yet
    EXPECT_EQ(http.bodies.size(), 1);
    // The clock has stood still since the failure, so this one step brings it to the full minute
    // the retry waits for.
    later(1);
    e->housekeeping();
    ASSERT_TRUE(waitFor([&] { return e->inFlight() == 0 && delivery(*e, ChannelWebhook)->ok; }));
    EXPECT_EQ(http.bodies.size(), 2);
    // The successful retry also closes the alarm that the failure had raised about the channel
    // itself.
    EXPECT_FALSE(e->book().active(AlarmKind::Channel, ChannelWebhook, 0));
}

class MailFixture : public NotifyFixture
{
protected:
    void SetUp() override
    {
        NotifyFixture::SetUp();
        // ctest runs the mail cases side by side: each has a server address of its own.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The last part runs from 10 to 249, clear of the webhook test's 127.22.0.1. A hash of
        // 1000, for example, gives 1000 % 240 = 40 and so 127.22.0.50.
        smtpHost = QStringLiteral("127.22.0.%1").arg(10 + qHash(QByteArray(info->name())) % 240);
        // A skip in SetUp keeps the test body from running, while TearDown still runs and frees
        // the clock.
        if (!QFile::exists(Python)) GTEST_SKIP() << "no /usr/bin/python3";
        QString error;
        ASSERT_TRUE(MakeSmtpServerFolder(dir.path(), smtpHost, &error)) << error.toStdString();
    }

    // The port, user and password must stay the same as in mailSettings(), or the login fails.
    bool startServer(ServerProcess &server, bool refuse)
    {
        return StartSmtpServer(server.p, dir.path(), smtpHost, 2525, QStringLiteral("alarm"),
            QStringLiteral("pa55word"), refuse);
    }

    AlarmSettings mailSettings() const
    {
        AlarmSettings s;
        s.smtp = QStringLiteral("smtp://%1:2525").arg(smtpHost);
        // The server's certificate is self-signed, so it serves as its own authority here.
        s.smtpca = root + QStringLiteral("cert.pem");
        s.smtpuser = QStringLiteral("alarm");
        s.smtppass = QStringLiteral("pa55word");
        s.mailfrom = QStringLiteral("qvx@store.test");
        s.mailto1 = QStringList { QStringLiteral("first@store.test") };
        s.mailto2 = QStringList { QStringLiteral("boss@store.test") };
        return s;
    }

    QStringList mails() const
    {
        QStringList out;
        const QDir d(root + QStringLiteral("mail"));
        // Sorted by name, because the tests take got[0] as the first mail and got[1] as the
        // second.
        for (const QString &n : d.entryList(QDir::Files, QDir::Name)) {
            QFile f(d.filePath(n));
            if (f.open(QIODevice::ReadOnly)) out.append(QString::fromUtf8(f.readAll()));
        }
        return out;
    }

    QString smtpHost; // the loopback SMTP server's address, one per case
};

TEST_F(MailFixture, MailGoesOutOverStartTlsWithLoginAndEscalatesToTheSecondList)
{
    // Declared before the engine so that it is destroyed after it: the server outlives the channel
    // that talks to it.
    ServerProcess server;
    ASSERT_TRUE(startServer(server, false)) << server.p.readAllStandardError().toStdString();
    auto e = engine();
    e->settings = mailSettings();
    // The line above replaced all the settings, including the 0 that engine() had set.
    e->settings.alarmdelay = 0;
    e->channels.push_back(std::make_unique<MailChannel>(e->settings));
    raiseOne(*e);
    ASSERT_TRUE(waitFor([&] { return e->inFlight() == 0 && delivery(*e, ChannelMail); }, 40000));
    ASSERT_TRUE(delivery(*e, ChannelMail)->ok) << delivery(*e, ChannelMail)->result.toStdString();
    QStringList got = mails();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].contains(QStringLiteral("X-Rcpt: first@store.test\r\n")));
    EXPECT_TRUE(got[0].contains(QStringLiteral("X-Auth: True")));
    // The same facts as the alarm, put together by hand to get the subject to expect. Clock::now()
    // equals the time of the alarm only because the clock hasn't been moved yet.
    const Notice n = [&] {
        Notice x;
        x.alarmId = e->book().alarms().at(0).id;
        x.device = QStringLiteral("a");
        x.deviceName = QStringLiteral("Cold");
        x.sensor = 1;
        x.channelName = QStringLiteral("Store");
        x.value = QStringLiteral("9.5");
        x.limit = QStringLiteral("2..8");
        x.since = Clock::now();
        return x;
    }();
    EXPECT_EQ(n.subject(),
        QStringLiteral("QVX alarm 1: out of range, Cold a, Store, value 9.5, limit 2..8, "
                       "1403/06/25 10:00"));
    // The subject travels as a MIME encoded word, so it is compared in its base64 form.
    EXPECT_TRUE(got[0].contains(QStringLiteral("Subject: =?UTF-8?B?")
        + QString::fromLatin1(n.subject().toUtf8().toBase64())));
    EXPECT_TRUE(got[0].contains(QStringLiteral("Value: 9.5\r\nLimit: 2..8\r\n")));

    // An hour without acknowledgement: the second list gets it too.
    later(60);
    e->housekeeping();
    // The delivery entry exists since the first round, so only inFlight() can tell when this one
    // is over.
    ASSERT_TRUE(waitFor([&] { return e->inFlight() == 0; }, 40000));
    got = mails();
    ASSERT_EQ(got.size(), 2);
    // The escalation is one mail to both lists, which is why the count is 2 and not 3.
    EXPECT_TRUE(got[1].contains(QStringLiteral("X-Rcpt: first@store.test,boss@store.test")));
}

TEST_F(MailFixture, ARefusedMailIsRetriedRecordedAndShownWithoutThePassword)
{
    ServerProcess server;
    ASSERT_TRUE(startServer(server, true)) << server.p.readAllStandardError().toStdString();
    auto e = engine();
    e->settings = mailSettings();
    e->settings.alarmdelay = 0;
    e->channels.push_back(std::make_unique<MailChannel>(e->settings));
    raiseOne(*e);
    ASSERT_TRUE(waitFor([&] { return e->inFlight() == 0 && delivery(*e, ChannelMail); }, 40000));
    const Delivery *d = delivery(*e, ChannelMail);
    EXPECT_FALSE(d->ok);
    EXPECT_TRUE(d->result.contains(QStringLiteral("554"))) << d->result.toStdString();
    const Alarm *failing = e->book().active(AlarmKind::Channel, ChannelMail, 0);
    ASSERT_TRUE(failing);
    later(1);
    e->housekeeping();
    ASSERT_TRUE(waitFor([&] { return e->inFlight() == 0; }, 40000));
    // One failure from the first sending and one from the retry a minute later.
    EXPECT_EQ(delivery(*e, ChannelMail)->failures, 2);
    EXPECT_TRUE(mails().isEmpty());
    QFile log(e->logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("\"channel\":\"mail\",\"round\":1,\"ok\":false"));
    // The log is read after both attempts, so this covers what each of them wrote.
    EXPECT_FALSE(text.contains("pa55word"));
}

TEST_F(NotifyFixture, DesktopNoticeIsCriticalAndStaysOnAPrivateBus)
{
    if (!QFile::exists(Python)) GTEST_SKIP() << "no /usr/bin/python3";
    ServerProcess bus;
    // --nofork keeps the bus a child that ServerProcess can stop, and --print-address=1 writes its
    // address to stdout, where the test reads it.
    ASSERT_TRUE(bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") }));
    ASSERT_TRUE(bus.p.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.p.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the mock daemon gets this environment. The channel is given the address directly, so
    // the user's own session bus stays out of it.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    const QString logFile = root + QStringLiteral("notifications.log");
    ServerProcess daemon;
    ASSERT_TRUE(daemon.start(Python,
        { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
            QStringLiteral("notification_daemon"), QStringLiteral("-l"), logFile },
        env));
    auto channel = std::make_unique<DesktopChannel>(address);
    // start() returns before the mock is on the bus, so the channel is asked until the service
    // appears. This has to come before the move below, which leaves `channel` empty.
    ASSERT_TRUE(waitFor([&] { return channel->serviceAvailable(); }));
    auto e = engine();
    e->channels.push_back(std::move(channel));
    raiseOne(*e);
    ASSERT_TRUE(waitFor([&] { return e->inFlight() == 0 && delivery(*e, ChannelDesktop); }));
    EXPECT_TRUE(delivery(*e, ChannelDesktop)->ok)
        << delivery(*e, ChannelDesktop)->result.toStdString();
    QString log;
    // The mock writes its log in its own process, perhaps after the delivery is recorded, so the
    // file is read afresh until the call appears.
    ASSERT_TRUE(waitFor([&] {
        QFile f(logFile);
        if (f.open(QIODevice::ReadOnly)) log = QString::fromUtf8(f.readAll());
        return log.contains(QStringLiteral("Notify"));
    }));
    EXPECT_TRUE(log.contains(QStringLiteral("QVX 202"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("out of range, Cold a, Store, value 9.5")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Value: 9.5"))) << log.toStdString();
    // Critical urgency, and an expiry of 0: it stays until closed.
    EXPECT_TRUE(log.contains(QStringLiteral("{\"urgency\": 2} 0"))) << log.toStdString();
}

} // namespace
