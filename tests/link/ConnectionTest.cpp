// Device connections of their own against the simulated logger: how each
// exchange ended, the guards, the serial input that waited from before, the
// checksum resend of plain serial replies, and two connections side by side.
// Every test makes its own connections: no shared state to reset.
#include "link/DeviceConnection.h"
#include "link/Link.h"
#include "link/LinkTexts.h"
#include "tools/QvxSim.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

SimConfig simConfig(const QString &id = QStringLiteral("a"))
{
    SimConfig c;
    c.id = id;
    c.clock = QDateTime(QDate(2024, 5, 1), QTime(10, 30));
    return c;
}

Device_Rec device(const QString &address, const QString &id = QStringLiteral("a"))
{
    Device_Rec d;
    d.ID = id;
    d.IP = address;
    return d;
}

Device_Rec tcpDevice(QvxSim &sim, const QString &host = QStringLiteral("127.0.0.1"))
{
    EXPECT_TRUE(sim.listenTcp(QHostAddress(host), 0));
    return device(QStringLiteral("%1:%2").arg(host).arg(sim.tcpPort()), sim.config().id);
}

// Short waits: a silent serial device costs 4 x 200 ms, a network one 3 x 150 ms.
LinkSettings quick()
{
    LinkSettings s;
    s.serialTimeOutMs = 100;
    s.pauseMs = 50;
    s.readTimeOutMs = 100;
    return s;
}

void pause(int ms)
{
    (void)PauseFor(ms);
}

TEST(DeviceConnection, EachEndingHasItsOwnResult)
{
    QvxSim sim(simConfig());
    const Device_Rec serial = device(sim.openPty());
    const Device_Rec net = tcpDevice(sim);
    DeviceConnection c;
    c.settings = quick();

    for (const Device_Rec &dev : { serial, net }) {
        sim.config().silent = false;
        ExchangeResult r = c.exchange(Cmd::SenPara.arg(0), dev);
        EXPECT_EQ(r.end, ExchangeEnd::Reply) << qPrintable(dev.IP);
        EXPECT_TRUE(r.reply.startsWith(QLatin1String("SenPara(0,1,"))) << qPrintable(r.reply);
        EXPECT_TRUE(r.checksumOk);
        EXPECT_EQ(r.sends, 1);

        sim.config().silent = true;
        r = c.exchange(Cmd::SenPara.arg(0), dev);
        EXPECT_EQ(r.end, ExchangeEnd::TimeOut) << qPrintable(dev.IP);
        EXPECT_EQ(r.sends, IsSerialAddress(dev.IP) ? 4 : 3);
        EXPECT_EQ(r.reply, IsSerialAddress(dev.IP) ? LinkTexts::TimeOut : QString());

        StopToken stop;
        QTimer::singleShot(50, [&stop] { stop.stop(); });
        c.settings.serialTimeOutMs = 5000;
        c.settings.pauseMs = 5000;
        QElapsedTimer t;
        t.start();
        r = c.exchange(Cmd::SenPara.arg(0), dev, &stop);
        EXPECT_EQ(r.end, ExchangeEnd::Cancelled) << qPrintable(dev.IP);
        EXPECT_EQ(r.sends, 1); // no sends after the cancel
        EXPECT_LT(t.elapsed(), 1000);
        c.settings = quick();
    }

    // No link: no device address, a port that is not there, nobody listening
    // (a fresh connection: an open port or client is used whatever the address).
    DeviceConnection fresh;
    ExchangeResult r = fresh.exchange(Cmd::GetTemp, device(QString()));
    EXPECT_EQ(r.end, ExchangeEnd::NoLink);
    EXPECT_EQ(r.notices, QStringList { LinkTexts::SelectDeviceFirst });
    r = fresh.exchange(Cmd::GetTemp, device(QStringLiteral("/dev/qvx-no-such-port")));
    EXPECT_EQ(r.end, ExchangeEnd::NoLink);
    EXPECT_EQ(r.notices, QStringList { LinkTexts::CannotOpenPort });
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    r = fresh.exchange(Cmd::GetTemp, device(closed));
    EXPECT_EQ(r.end, ExchangeEnd::NoLink);
    EXPECT_EQ(r.sends, 0);
    r = fresh.connectTo(closed);
    EXPECT_EQ(r.end, ExchangeEnd::NoLink);
    EXPECT_EQ(r.notices,
        QStringList { LinkTexts::CannotConnectA + closed + u'\r' + LinkTexts::CannotConnectB });
}

TEST(DeviceConnection, RefusedWhileAnExchangeWaitsOrAnotherRunHoldsIt)
{
    QvxSim sim(simConfig());
    const Device_Rec dev = tcpDevice(sim);
    DeviceConnection c;
    QStringList sent;
    QObject::connect(&c, &DeviceConnection::sendLine, [&sent](const QString &l) { sent << l; });
    sim.config().delayMs = 150;
    ExchangeResult inner, innerConnect;
    bool guardWhileWaiting = true;
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(c.exchangeWaiting());
        inner = c.exchange(Cmd::GetTemp, dev);
        innerConnect = c.connectTo(dev.IP);
        guardWhileWaiting = RunGuard(c).acquired();
    });
    const ExchangeResult outer = c.exchange(Cmd::SenPara.arg(0), dev);
    EXPECT_EQ(outer.end, ExchangeEnd::Reply);
    EXPECT_EQ(inner.end, ExchangeEnd::Refused);
    EXPECT_TRUE(inner.reply.isEmpty());
    EXPECT_EQ(innerConnect.end, ExchangeEnd::Refused);
    EXPECT_FALSE(guardWhileWaiting); // a run can't start inside someone's wait
    EXPECT_EQ(sim.framesReceived(), 1);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[1].startsWith(QLatin1String("Refused")));

    // A run holds the connection: only its own exchanges go through.
    sim.config().delayMs = 0;
    {
        RunGuard run(c);
        ASSERT_TRUE(run.acquired());
        EXPECT_TRUE(c.runUnderWay());
        EXPECT_FALSE(RunGuard(c).acquired());
        EXPECT_EQ(c.exchange(Cmd::GetTemp, dev).end, ExchangeEnd::Refused);
        EXPECT_EQ(c.connectTo(dev.IP).end, ExchangeEnd::Refused);
        EXPECT_EQ(c.exchange(Cmd::GetTemp, dev, nullptr, &run).end, ExchangeEnd::Reply);
    }
    EXPECT_FALSE(c.runUnderWay());
    EXPECT_EQ(c.exchange(Cmd::GetTemp, dev).end, ExchangeEnd::Reply);
}

TEST(DeviceConnection, TwoConnectionsOnTwoDevicesSideBySide)
{
    QvxSim simA(simConfig(QStringLiteral("a")));
    QvxSim simB(simConfig(QStringLiteral("b")));
    const Device_Rec a = tcpDevice(simA, QStringLiteral("127.0.0.2"));
    const Device_Rec b = device(simB.openPty(), QStringLiteral("b"));
    DeviceConnection ca, cb;
    ca.settings.tryCnt = 1;
    ca.settings.pauseMs = 100;
    ca.settings.readTimeOutMs = 100; // A gives up 200 ms after its send
    simA.config().delayMs = 400;
    // While A waits, B's exchange runs in A's wait: a different connection is
    // not refused, and each keeps its own state.
    ExchangeResult fromB;
    QTimer::singleShot(30, [&] { fromB = cb.exchange(Cmd::SenPara.arg(1), b); });
    const ExchangeResult fromA = ca.exchange(Cmd::SenPara.arg(0), a);
    EXPECT_EQ(fromB.end, ExchangeEnd::Reply);
    EXPECT_TRUE(fromB.reply.startsWith(QLatin1String("SenPara(0,1,QVX202,b,2,")))
        << qPrintable(fromB.reply);
    EXPECT_EQ(fromA.end, ExchangeEnd::TimeOut);

    // A's late answer arrives meanwhile; A's next exchange still gets its own.
    simA.config().delayMs = 0;
    pause(400);
    const ExchangeResult again = ca.exchange(Cmd::SenPara.arg(3), a);
    EXPECT_TRUE(again.reply.startsWith(QLatin1String("SenPara(0,1,QVX202,a,4,")))
        << qPrintable(again.reply);
    EXPECT_TRUE(ca.lanConnected());
    EXPECT_FALSE(cb.lanConnected());
    EXPECT_TRUE(cb.serialPort().isOpen());
    EXPECT_FALSE(ca.serialPort().isOpen());
}

TEST(DeviceConnection, SerialInputFromBeforeIsNotTakenForTheReply)
{
    QvxSim sim(simConfig());
    const Device_Rec dev = device(sim.openPty());
    // A late answer arrives after the exchange gave up; the next exchange on
    // the same port gets its own reply.
    {
        DeviceConnection c;
        c.settings.serialTimeOutMs = 100;
        c.settings.serialTries = 1;
        sim.config().delayMs = 300;
        EXPECT_EQ(c.exchange(Cmd::TimeDateGet, dev).end, ExchangeEnd::TimeOut);
        pause(400);
        sim.config().delayMs = 0;
        const ExchangeResult r = c.exchange(Cmd::SenPara.arg(0), dev);
        EXPECT_TRUE(r.reply.startsWith(QLatin1String("SenPara(0,1,"))) << qPrintable(r.reply);
        EXPECT_EQ(r.sends, 1);
    }
    // A program killed after its request: the answer waits unread in the
    // port. The next program opens the port and asks: it gets its own answer.
    {
        DeviceConnection killed;
        killed.settings.serialTimeOutMs = 100;
        killed.settings.serialTries = 1;
        sim.config().delayMs = 200;
        (void)killed.exchange(Cmd::TimeDateGet, dev);
        killed.closeSerial();
    }
    pause(400); // the answer lands in the terminal's input meanwhile
    sim.config().delayMs = 0;
    DeviceConnection next;
    const ExchangeResult r = next.exchange(Cmd::SenPara.arg(0), dev);
    EXPECT_EQ(r.end, ExchangeEnd::Reply);
    EXPECT_TRUE(r.reply.startsWith(QLatin1String("SenPara(0,1,"))) << qPrintable(r.reply);
}

TEST(DeviceConnection, PlainSerialReplyWithAWrongChecksumIsSentAgain)
{
    QvxSim sim(simConfig());
    const Device_Rec dev = device(sim.openPty());
    DeviceConnection c;
    // A line error on the first channel header: the checksum is off by one.
    int frames = 0;
    QObject::connect(&sim, &QvxSim::frameReceived,
        [&](const QString &) { sim.config().badChecksum = ++frames == 1; });
    ExchangeResult r = c.exchange(Cmd::SenPara.arg(0), dev);
    EXPECT_EQ(r.end, ExchangeEnd::Reply);
    EXPECT_EQ(r.sends, 2);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(FrameCheckSum(r.reply), 0) << qPrintable(r.reply);
    EXPECT_EQ(sim.framesReceived(), 2);

    // Wrong every time: four sends, the last reply handed back as it came.
    QObject::disconnect(&sim, &QvxSim::frameReceived, nullptr, nullptr);
    sim.config().badChecksum = true;
    sim.resetFrames();
    r = c.exchange(Cmd::SenPara.arg(0), dev);
    EXPECT_EQ(r.sends, 4);
    EXPECT_FALSE(r.checksumOk);
    EXPECT_EQ(FrameCheckSum(r.reply), 1);
    EXPECT_EQ(sim.framesReceived(), 4);

    // A JSON reply holds ":" before its checksum: the rule can't judge it and
    // it is sent once, whatever its checksum says.
    for (const QString &command : { Cmd::GetFullPara, Cmd::EraseLog }) {
        sim.resetFrames();
        r = c.exchange(command, dev);
        EXPECT_EQ(r.end, ExchangeEnd::Reply);
        EXPECT_EQ(r.sends, 1) << qPrintable(command);
        EXPECT_EQ(sim.framesReceived(), 1) << qPrintable(command);
    }
}

} // namespace
