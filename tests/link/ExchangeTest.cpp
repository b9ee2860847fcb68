// Exchanges against the simulated logger over real loopback TCP and real
// pseudo-terminals, in the test's own event loop.
#include "core/Dialogs.h"
#include "link/Unit_Comm.h"
#include "tests/TestProgramState.h"
#include "tools/QvxSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs exchanges with the simulated logger over TCP and a pseudo-terminal, and judges them by the
// reply, the time taken and the number of frames the simulator received. A test opens a link, sets
// how the simulator misbehaves and calls Write2Dev, whose wait runs the event loop, so the
// simulator and timers on the same thread work during it. Changes to ProgSet are handed to the
// connection with followProgSet, while the serial time-out is set on it directly. The device
// search at the end uses UDP and needs no fixture.
class Exchange : public ::testing::Test, public TestProgramState
{
protected:
    void SetUp() override
    {
        ResetModuleState();
        ResetLinks(connection);
        ProgSet.tryCnt = 3;
        ProgSet.TimeOut2 = 500;
        ProgSet.TimeOut3 = 500;
        connection.followProgSet(ProgSet);
        // Far longer than the time limits in the tests of good serial replies, so a reply that
        // isn't recognised shows up as a limit overrun.
        connection.settings.serialTimeOutMs = 5000;
        setDialogs(&dlg);
        receiver = std::make_unique<QObject>();
        // The receiver is the context of both handlers: destroying it disconnects them, and they
        // write to members of this fixture.
        QObject::connect(&connection, &DeviceConnection::sendLine, receiver.get(),
            [this](const QString &line) { sendLog << line; });
        QObject::connect(&connection, &DeviceConnection::statusText, receiver.get(),
            [this](const QString &text) { status = text; });
        SimConfig c;
        c.clock = QDateTime(QDate(2024, 5, 1), QTime(10, 30));
        sim = std::make_unique<QvxSim>(c);
    }
    void TearDown() override
    {
        ResetLinks(connection);
        // The flag outlives the fixture, and some tests leave it at 1.
        StopReading = 0;
        connection.settings.serialTimeOutMs = 5000;
        receiver.reset();
        // The dialogs object is a member and dies with the test, so the global pointer to it must
        // go first.
        setDialogs(nullptr);
    }
    Device_Rec tcpDevice()
    {
        // Port 0 lets the system choose a free port, which is read back for the address below.
        EXPECT_TRUE(sim->listenTcp(QHostAddress::LocalHost, 0));
        Device_Rec d;
        d.ID = QStringLiteral("a");
        d.IP = QStringLiteral("127.0.0.1:%1").arg(sim->tcpPort());
        return d;
    }
    Device_Rec serialDevice()
    {
        Device_Rec d;
        d.ID = QStringLiteral("a");
        d.IP = sim->openPty();
        EXPECT_FALSE(d.IP.isEmpty());
        return d;
    }
    // What the simulator would answer, cleaned as the link cleans it.
    QString expected(const QString &command)
    {
        // A second device with the same settings answers here, so the simulator's own device and
        // frame count stay untouched; its clock is set to match because replies can hold the time.
        SimDevice copy(sim->config());
        copy.setClock(sim->device().now());
        // Gets the bare command back out of a built frame. From A{SenPara(0,0):107,a}# mid(2)
        // drops the first two characters, and the section up to the last colon drops the checksum
        // and tail, leaving SenPara(0,0). Colons inside a command survive.
        return CleanStr(copy.frameReply(
            copy.answer(BuildFrame(command, QStringLiteral("a")).mid(2).section(u':', 0, -2))));
    }

    DeviceConnection connection;
    ScriptedDialogs dlg;
    std::unique_ptr<QObject> receiver; // owns the connections to the link's signals
    QStringList sendLog;
    QString status;
    std::unique_ptr<QvxSim> sim;
};

TEST_F(Exchange, TcpReplyEndsTheWaitAtOnce)
{
    const Device_Rec dev = tcpDevice();
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(Connect2Lan(connection, dev.IP));
    EXPECT_LT(t.elapsed(), 300); // a connect ends when connected, not at TimeOut3
    EXPECT_FALSE(connection.LinkFailed);
    t.restart();
    const QString reply = Write2Dev(connection, Cmd::SenPara.arg(0), dev);
    // TimeOut2 (500 ms) is the longest pause, not a fixed sleep.
    EXPECT_LT(t.elapsed(), 400);
    // Requests count channels from 0 and answers from 1, so asking for 0 gives "a,1".
    EXPECT_TRUE(reply.startsWith(QLatin1String("SenPara(0,1,QVX202,a,1,T,"))) << qPrintable(reply);
    EXPECT_TRUE(reply.endsWith(QLatin1String(",a}")));
    EXPECT_EQ(FrameCheckSum(reply), 0);
    EXPECT_EQ(status, LinkTexts::StatusReady);
    EXPECT_EQ(sim->framesReceived(), 1);
    // A single line for both calls: connecting logs nothing, and the request went out once.
    EXPECT_EQ(sendLog, QStringList { QStringLiteral("A{SenPara(0,0):107,a}#") });

    // Without an earlier Connect2Lan the exchange connects by itself. A JSON
    // reply, which the checksum can't judge, ends "Sending..." as well.
    ResetLinks(connection);
    t.restart();
    status.clear();
    EXPECT_EQ(Write2Dev(connection, Cmd::GetFullPara, dev).left(9), QStringLiteral("{\"Main\":{"));
    EXPECT_LT(t.elapsed(), 400);
    // The count runs on from the first exchange, so 2 means one frame for each.
    EXPECT_EQ(sim->framesReceived(), 2);
    EXPECT_EQ(status, LinkTexts::StatusReady);
}

TEST_F(Exchange, SerialJsonReplyIsSentOnce)
{
    const Device_Rec dev = serialDevice();
    for (const QString &command : { Cmd::GetFullPara, Cmd::EraseLog, Cmd::SenPara.arg(1) }) {
        sim->resetFrames();
        QElapsedTimer t;
        t.start();
        const QString reply = Write2Dev(connection, command, dev);
        // Well under the 5 s serial time-out, so the reply itself must have ended the wait.
        EXPECT_LT(t.elapsed(), 1000) << qPrintable(command);
        EXPECT_EQ(reply, expected(command));
        EXPECT_EQ(sim->framesReceived(), 1) << qPrintable(command); // once, not four times
    }
    EXPECT_TRUE(MSComm1(connection).isOpen()); // the port stays open between exchanges
}

TEST_F(Exchange, SerialWaitEndsOnTheReceiveEvent)
{
    const Device_Rec dev = serialDevice();
    // Starts before the port is opened, so the limit below also covers opening it in the first
    // exchange.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE(Write2Dev(connection, Cmd::SenPara.arg(0), dev).isEmpty());
    // Ten polls of 100 ms would take a second at least.
    EXPECT_LT(t.elapsed(), 800);
}

TEST_F(Exchange, ChunksLoneDollarAndNoise)
{
    const Device_Rec dev = serialDevice();
    const QString clean = expected(Cmd::TimeDateGet).section(u'"', 0, 1);
    sim->config().chunkSize = 3;
    // The gap between pieces is there to have them arrive as separate reads and not merged into
    // one.
    sim->config().chunkDelayMs = 15;
    // Noise with a "#": only the lone "$" piece that restarts the buffer keeps
    // CleanStr from cutting the reply at that "#".
    sim->config().noise = QStringLiteral("line noise#");
    QString reply = Write2Dev(connection, Cmd::SenPara.arg(2), dev);
    EXPECT_EQ(reply, expected(Cmd::SenPara.arg(2)));
    EXPECT_EQ(sim->framesReceived(), 1);

    // Noise with a "$" of its own, all in one piece: CleanStr keeps the reply.
    sim->config().chunkSize = 0;
    sim->config().noise = QStringLiteral("xx$yy$");
    reply = Write2Dev(connection, Cmd::SenPara.arg(2), dev);
    EXPECT_EQ(reply, expected(Cmd::SenPara.arg(2)));

    // The same over TCP.
    const Device_Rec net = tcpDevice();
    sim->config().chunkSize = 2;
    reply = Write2Dev(connection, Cmd::SenPara.arg(2), net);
    EXPECT_EQ(reply, expected(Cmd::SenPara.arg(2)));
    // Two serial exchanges and one over TCP since the start, none of them repeated.
    EXPECT_EQ(sim->framesReceived(), 3);
    EXPECT_TRUE(clean.startsWith(u'{'));
}

TEST_F(Exchange, RetriesFollowTheCounts)
{
    const Device_Rec serial = serialDevice();
    connection.settings.serialTimeOutMs = 200;
    ProgSet.TimeOut2 = 100;
    connection.followProgSet(ProgSet);

    // Serial: silence and a wrong checksum without "}#" are sent four times.
    sim->config().silent = true;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Write2Dev(connection, Cmd::SenPara.arg(0), serial), LinkTexts::TimeOut);
    EXPECT_EQ(sim->framesReceived(), 4);
    // An attempt costs the 200 ms time-out and the 100 ms pause, so four take 1200 ms; 50 ms are
    // allowed for timer slack.
    EXPECT_GE(t.elapsed(), 4 * 300 - 50);
    EXPECT_LT(t.elapsed(), 3000);

    sim->config().silent = false;
    sim->config().badChecksum = true;
    // Without the brace before "#" the checksum decides whether the reply is complete, and it is
    // wrong, so each wait runs out.
    sim->config().hashOnly = true;
    sim->resetFrames();
    EXPECT_EQ(Write2Dev(connection, Cmd::SenPara.arg(0), serial), LinkTexts::TimeOut);
    EXPECT_EQ(sim->framesReceived(), 4);

    // A correct checksum ending in "#" alone ends the wait; the reply stays uncleaned.
    sim->config().badChecksum = false;
    sim->resetFrames();
    const QString raw = Write2Dev(connection, Cmd::SenPara.arg(0), serial);
    EXPECT_TRUE(raw.startsWith(u'$') && raw.endsWith(u'#')) << qPrintable(raw);
    EXPECT_EQ(sim->framesReceived(), 1);

    // Network: silence is sent tryCnt times; a wrong checksum is not resent.
    sim->config().hashOnly = false;
    sim->config().silent = true;
    const Device_Rec net = tcpDevice();
    sim->resetFrames();
    t.restart();
    // A silent network device gives an empty string, where the serial link gives the time-out
    // text.
    EXPECT_EQ(Write2Dev(connection, Cmd::SenPara.arg(0), net), QString());
    EXPECT_EQ(sim->framesReceived(), 3);
    // An attempt here takes 500 ms of TimeOut3 and 100 ms of TimeOut2, and tryCnt is 3 from SetUp:
    // 1800 ms less the slack.
    EXPECT_GE(t.elapsed(), 3 * 600 - 50);
    EXPECT_LT(t.elapsed(), 3000);

    sim->config().silent = false;
    sim->config().badChecksum = true;
    sim->resetFrames();
    // The damaged reply is handed back as it is, so a caller has to judge the checksum itself.
    EXPECT_FALSE(Write2Dev(connection, Cmd::SenPara.arg(0), net).isEmpty());
    EXPECT_EQ(sim->framesReceived(), 1);
    EXPECT_EQ(status, LinkTexts::StatusSending); // only a correct checksum shows "Ready"

    // A count of zero is taken literally: nothing is sent and the reply is empty.
    ProgSet.tryCnt = 0;
    connection.followProgSet(ProgSet);
    sim->resetFrames();
    EXPECT_EQ(Write2Dev(connection, Cmd::SenPara.arg(0), net), QString());
    EXPECT_EQ(sim->framesReceived(), 0);
}

TEST_F(Exchange, LateAnswerIsNotTakenForTheNextOne)
{
    const Device_Rec net = tcpDevice();
    ProgSet.tryCnt = 1;
    ProgSet.TimeOut2 = 100; // the attempt gives up after 600 ms
    connection.followProgSet(ProgSet);
    // The attempt gives up at 600 ms, so the answer comes about 300 ms into the 500 ms pause
    // below, when no exchange is waiting for it.
    sim->config().delayMs = 900;
    EXPECT_EQ(Write2Dev(connection, Cmd::SenPara.arg(0), net), QString());
    QEventLoop pause; // the late answer for channel 0 arrives meanwhile
    QTimer::singleShot(500, &pause, &QEventLoop::quit);
    pause.exec();

    sim->config().delayMs = 0;
    const QString reply = Write2Dev(connection, Cmd::SenPara.arg(1), net);
    EXPECT_EQ(reply, expected(Cmd::SenPara.arg(1)));
    // Shows that the two channels' replies differ, without which the check above could not tell a
    // late answer from the right one.
    EXPECT_NE(reply, expected(Cmd::SenPara.arg(0)));
}

TEST_F(Exchange, MessageOverBothLinks)
{
    sim->config().message = true;
    const Device_Rec serial = serialDevice();
    // The serial link hands the message back (the monitor shows it: CycleTest).
    const QString reply = Write2Dev(connection, Cmd::GetTemp, serial);
    EXPECT_TRUE(reply.contains(QLatin1String("Message")));
    EXPECT_EQ(sim->framesReceived(), 1);
    EXPECT_TRUE(dlg.messages.isEmpty());

    dlg.messages.clear();
    const Device_Rec net = tcpDevice();
    EXPECT_EQ(
        Write2Dev(connection, Cmd::GetTemp, net), QString()); // shown by the link, reply emptied
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].startsWith(QLatin1String("Message(")));
    // One frame on each link: a message counts as an answer and causes no resend.
    EXPECT_EQ(sim->framesReceived(), 2);
}

TEST_F(Exchange, RefusedConnectionAndMissingDevice)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    // Closing the listener leaves a port number that was free a moment ago and that nobody listens
    // on, so the connect is refused quickly.
    probe.close();
    // Set beforehand because a successful connect clears the flag; a failed one must leave it set.
    connection.LinkFailed = true;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(Connect2Lan(connection, address));
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_TRUE(connection.LinkFailed);
    EXPECT_EQ(dlg.messages,
        QStringList { LinkTexts::CannotConnectA + address + u'\r' + LinkTexts::CannotConnectB });

    Device_Rec dev;
    dev.ID = QStringLiteral("a");
    dev.IP = address;
    EXPECT_EQ(Write2Dev(connection, Cmd::GetTemp, dev), QString());

    dlg.messages.clear();
    // With no ID the device counts as not selected, even though an address is still there.
    dev.ID.clear();
    EXPECT_EQ(Write2Dev(connection, Cmd::GetTemp, dev), QString());
    EXPECT_EQ(dlg.messages, QStringList { LinkTexts::SelectDeviceFirst });
}

TEST_F(Exchange, OpenPort2PicksTheLinkByTheAddress)
{
    const QString pty = sim->openPty();
    // Set beforehand to show that opening the port clears it.
    connection.LinkFailed = true;
    OpenPort2(connection, ActiveDevice, pty);
    EXPECT_TRUE(MSComm1(connection).isOpen());
    EXPECT_FALSE(connection.LinkFailed);
    // The call also stores the address it was given in the device passed to it, as the network
    // case below shows again.
    EXPECT_EQ(ActiveDevice.IP, pty);

    const Device_Rec net = tcpDevice();
    OpenPort2(connection, ActiveDevice, net.IP); // closes the port, then connects
    EXPECT_FALSE(MSComm1(connection).isOpen());
    EXPECT_TRUE(LanConnected(connection));
    EXPECT_EQ(ActiveDevice.IP, net.IP);
    EXPECT_TRUE(dlg.messages.isEmpty());

    OpenPort2(connection, ActiveDevice,
        QStringLiteral("COM")); // no port number: said so, every link closed
    EXPECT_FALSE(LanConnected(connection));
    EXPECT_FALSE(MSComm1(connection).isOpen());
    OpenPort2(connection, ActiveDevice, QStringLiteral("/dev/qvx-no-such-port"));
    EXPECT_EQ(
        dlg.messages, QStringList({ LinkTexts::PortNotAvailable, LinkTexts::PortNotAvailable }));

    dlg.messages.clear();
    // The same missing port gets a different message here than from OpenPort2.
    FindComPortAndOpen(connection, QStringLiteral("/dev/qvx-no-such-port"));
    EXPECT_EQ(dlg.messages, QStringList { LinkTexts::CannotOpenPort });
    dlg.messages.clear();
    FindComPortAndOpen(
        connection, QStringLiteral("127.0.0.1:54321")); // a network address: nothing to open
    EXPECT_TRUE(dlg.messages.isEmpty());
}

TEST_F(Exchange, StopReadingEndsAWaitAtOnce)
{
    sim->config().silent = true;
    // Without the stop, a single attempt would take more than 5 s on either link, so ending within
    // 600 ms proves that the flag was noticed during the wait.
    ProgSet.TimeOut2 = 5000;
    connection.followProgSet(ProgSet);
    for (const Device_Rec &dev : { serialDevice(), tcpDevice() }) {
        // The first pass leaves the flag at 1, and the second device needs it clear when its
        // exchange begins.
        StopReading = 0;
        QTimer::singleShot(100, [] { StopReading = 1; });
        QElapsedTimer t;
        t.start();
        const QString reply = Write2Dev(connection, Cmd::GetTemp, dev);
        EXPECT_LT(t.elapsed(), 600) << qPrintable(dev.IP);
        // The result of a stopped wait depends on the link, so both forms are accepted.
        EXPECT_TRUE(reply.isEmpty() || reply == LinkTexts::TimeOut);
    }
}

TEST_F(Exchange, StopReadingLeftSetDoesNotBlockTheNetwork)
{
    // A monitor closed earlier leaves the flag set; network exchanges still
    // work, as they did when only loops looked at the flag.
    StopReading = 1;
    const Device_Rec dev = tcpDevice();
    EXPECT_TRUE(Connect2Lan(connection, dev.IP));
    EXPECT_TRUE(
        Write2Dev(connection, Cmd::SenPara.arg(0), dev).startsWith(QLatin1String("SenPara(")));
    EXPECT_EQ(sim->framesReceived(), 1);
}

TEST_F(Exchange, SecondExchangeIsRefusedWhileOneWaits)
{
    const Device_Rec dev = tcpDevice();
    sim->config().delayMs = 200;
    // This value and the one below are the opposite of what a refusal gives, so the checks fail if
    // the timer's code never runs.
    QString inner = QStringLiteral("unset");
    bool innerConnect = true;
    // Fires 50 ms into the outer wait, which lasts about 200 ms. Both calls must return at once,
    // with no frame sent and the outer exchange undisturbed.
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(ExchangeWaiting(connection));
        inner = Write2Dev(connection, Cmd::GetTemp, dev);
        innerConnect = Connect2Lan(connection, dev.IP);
    });
    const QString outer = Write2Dev(connection, Cmd::SenPara.arg(0), dev);
    EXPECT_TRUE(outer.startsWith(QLatin1String("SenPara(")));
    EXPECT_EQ(inner, QString());
    EXPECT_FALSE(innerConnect);
    EXPECT_EQ(sim->framesReceived(), 1);
    // The outer request, then one line for each of the two refused calls.
    ASSERT_EQ(sendLog.size(), 3);
    EXPECT_TRUE(sendLog[1].startsWith(QLatin1String("Refused")));
    EXPECT_FALSE(ExchangeWaiting(connection));
}

TEST_F(Exchange, BadRepliesEndInBoundedTime)
{
    ProgSet.TimeOut2 = 100;
    connection.followProgSet(ProgSet);
    connection.settings.serialTimeOutMs = 200;
    sim->config().garbageBytes = 3 * 1024 * 1024; // binary, no "#"
    const Device_Rec net = tcpDevice();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Write2Dev(connection, Cmd::GetTemp, net), QString());
    // Three attempts of 600 ms make 1.8 s; the rest of the limit is room for taking in the 3 MB.
    EXPECT_LT(t.elapsed(), 3000);

    sim->config().garbageBytes = 100 * 1024;
    const Device_Rec serial = serialDevice();
    t.restart();
    EXPECT_EQ(Write2Dev(connection, Cmd::GetTemp, serial), LinkTexts::TimeOut);
    // Four attempts of 300 ms make 1.2 s, again with room for the flood.
    EXPECT_LT(t.elapsed(), 3000);

    // The device hangs up halfway through its reply.
    sim->config().garbageBytes = 0;
    sim->config().closeAfter = 0;
    // Closes the links used above, so the exchange has to make a new connection.
    ResetLinks(connection);
    t.restart();
    EXPECT_EQ(Write2Dev(connection, Cmd::GetFullPara, net), QString());
    // Three full waits would take 1.8 s, so the lower limit shows that a hang-up ends a wait
    // early.
    EXPECT_LT(t.elapsed(), 1500);
}

TEST(DeviceSearch, TwoDevicesAnswerOneSearch)
{
    // Both simulators must share one port, since a search goes to a single port number. Taking it
    // from the process ID keeps test runs side by side mostly apart: ID 123456 leaves 3456, so
    // port 43456; the range is 40000 to 59999.
    const quint16 port = static_cast<quint16>(40000 + QCoreApplication::applicationPid() % 20000);
    SimConfig a, b;
    b.id = QStringLiteral("b");
    QvxSim simA(a), simB(b);
    // Different loopback addresses let both simulators bind the same port.
    ASSERT_TRUE(simA.listenUdp(QHostAddress(QStringLiteral("127.0.0.2")), port));
    ASSERT_TRUE(simB.listenUdp(QHostAddress(QStringLiteral("127.0.0.3")), port));
    DeviceSearch search;
    QStringList answers;
    QObject::connect(&search, &DeviceSearch::answer, [&](const QString &text) { answers << text; });
    // The broadcast address of the 127 network, which reaches both simulators with one datagram.
    ASSERT_TRUE(search.search(QHostAddress(QStringLiteral("127.255.255.255")), port));
    QElapsedTimer t;
    t.start();
    // UDP has no end of answers, so the loop stops at two or after 2 s. The extra round of events
    // after it gives a surplus answer the chance to arrive and fail the count.
    while (answers.size() < 2 && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_EQ(answers.size(), 2) << qPrintable(answers.join(u'\n'));
    // Answers come in no fixed order; sorting puts device a first.
    answers.sort();
    EXPECT_TRUE(answers[0].contains(QLatin1String("\"ID\":\"a\","))
        && answers[0].contains(QLatin1String("127.0.0.2")));
    EXPECT_TRUE(answers[1].contains(QLatin1String("\"ID\":\"b\","))
        && answers[1].contains(QLatin1String("127.0.0.3")));
    EXPECT_EQ(simA.framesReceived(), 1);
}

} // namespace
