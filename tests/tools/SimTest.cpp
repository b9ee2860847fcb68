// The simulated logger's answers, read the way the program's readers read them.
#include "core/ShamsiCalendar.h"
#include "link/Frame.h"
#include "link/Unit_Comm.h"
#include "tools/QvxSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

SimDevice makeDevice()
{
    SimConfig c;
    c.clock = QDateTime(QDate(2024, 5, 1), QTime(10, 30)); // 1403/2/12
    c.daysBack = 10;
    return SimDevice(c);
}

QString ask(SimDevice &d, const QString &command)
{
    const QString frame = BuildFrame(command, d.config().id);
    return CleanStr(d.frameReply(d.answer(frame.mid(2).section(u':', 0, -2))));
}

TEST(SimDevice, ChannelHeaderFields)
{
    SimDevice d = makeDevice();
    std::array<QString, MaxTokens> Par;
    const QString header = ask(d, Cmd::SenPara.arg(1));
    SplitToTokens(header, Par);
    EXPECT_EQ(Par[2], QStringLiteral("1"));
    const QStringList f = SplitPara1(header, u",()");
    ASSERT_GT(f.size(), 12);
    EXPECT_EQ(f[3], QStringLiteral("QVX202"));
    EXPECT_EQ(f[5], QStringLiteral("2"));
    EXPECT_EQ(f[6], QStringLiteral("H"));
    EXPECT_EQ(f[7], QStringLiteral("20"));
    EXPECT_EQ(f[8], QStringLiteral("80"));
    EXPECT_EQ(f[11], QStringLiteral("3"));
    EXPECT_EQ(f[12], QStringLiteral("2"));
    EXPECT_EQ(FrameCheckSum(header), 0);

    // A channel the device does not have fails the token-2 check.
    d.config().types = QStringLiteral("T");
    SplitToTokens(ask(d, Cmd::SenPara.arg(1)), Par);
    EXPECT_NE(Par[2], QStringLiteral("1"));
}

TEST(SimDevice, DayOfLogInTheDownloadShape)
{
    SimDevice d = makeDevice();
    std::array<QString, MaxTokens> Par;
    SplitToTokens(ask(d, Cmd::GetLogDay.arg(3).arg(0).arg(2).arg(11)), Par);
    EXPECT_EQ(Par[1], QStringLiteral("GetLog"));
    EXPECT_EQ(Par[4], QStringLiteral("Day"));
    EXPECT_EQ(Par[7], QStringLiteral("3"));
    EXPECT_EQ(Par[9], QStringLiteral("0"));
    EXPECT_EQ(Par[10], QStringLiteral("2"));
    EXPECT_EQ(Par[11], QStringLiteral("11"));
    const QString hours = Par[12];
    ASSERT_EQ(hours.size(), 48);
    int missing = 0;
    for (int h = 0; h < 24; ++h) {
        const QChar c0 = hours[2 * h], c1 = hours[2 * h + 1];
        if (c0 == u'?' && c1 == u'?') {
            ++missing;
            continue;
        }
        ASSERT_TRUE(
            c0.unicode() >= 60 && c0.unicode() < 120 && c1.unicode() >= 60 && c1.unicode() < 120);
        const int raw = (c0.unicode() - 60) * 60 + (c1.unicode() - 60);
        const double v = raw / 10.0 - 100; // a "T" channel
        EXPECT_GT(v, 10);
        EXPECT_LT(v, 35);
    }
    EXPECT_LT(missing, 6);

    // Today: hours after the clock are not logged yet; days before the
    // history and in the future are empty; the same day reads the same twice.
    const QString today = d.dayCodes(3, 0, 2, 12);
    EXPECT_EQ(today.mid(22), QString(26, u'?'));
    EXPECT_NE(today.left(2), QStringLiteral("??"));
    EXPECT_EQ(d.dayCodes(3, 0, 1, 20), QString(48, u'?'));
    EXPECT_EQ(d.dayCodes(3, 0, 2, 13), QString(48, u'?'));
    EXPECT_EQ(d.dayCodes(3, 1, 2, 5), d.dayCodes(3, 1, 2, 5));

    d.config().otherChannel = true;
    SplitToTokens(ask(d, Cmd::GetLogDay.arg(3).arg(1).arg(2).arg(11)), Par);
    EXPECT_EQ(Par[9], QStringLiteral("2"));
}

TEST(SimDevice, RawCodesAvoidTheMissingMark)
{
    EXPECT_EQ(SimDevice::rawOf(u'T', 25.0), 1250);
    EXPECT_EQ(SimDevice::rawOf(u'P', 101.3), 3013);
    EXPECT_EQ(SimDevice::rawOf(u'p', 100.0), 1400);
    EXPECT_EQ(SimDevice::rawOf(u'V', 12), 112);
    EXPECT_EQ(SimDevice::rawOf(u'T', -81.7), 184); // 183 would be written "??"
    EXPECT_EQ(SimDevice::rawOf(u'T', 500), 3599);
}

TEST(SimDevice, SettingsWriteClockAndServiceCommands)
{
    SimDevice d = makeDevice();
    const QString doc = ask(d, Cmd::GetFullPara);
    for (const char *section :
        { "BaseParam", "S0", "S1", "S2", "S3", "LAN", "AP", "Station", "GSM" })
        EXPECT_TRUE(doc.contains(QStringLiteral("\"%1\":{").arg(QLatin1String(section))))
            << section;
    EXPECT_TRUE(
        ask(d, Cmd::GetFullStat).startsWith(QLatin1String("{\"FullStat\":{\"BaseParam\":{")));

    // The settings page leaves the last section open and ends members with commas.
    const QString write = Cmd::MainPrefix
        + QStringLiteral("\"S0\":{\"Min1\":5,\"Name\":\"Room\",},\"GSM\":{\"Number1\":\"0912\",})");
    EXPECT_TRUE(ask(d, write).contains(QLatin1String("SetResp")));
    EXPECT_EQ(d.settings()["S0"]["Min1"], 5);
    EXPECT_EQ(d.settings()["S0"]["Name"], "Room");
    EXPECT_EQ(d.settings()["GSM"]["Number1"], "0912");
    EXPECT_EQ(SplitPara1(ask(d, Cmd::SenPara.arg(0)), u",()")[7], QStringLiteral("5"));

    // Clock: set 1403/3/1 08:15:00, then read it back.
    EXPECT_TRUE(ask(d, Cmd::TimeDateSet.arg(QStringLiteral("3,3,1,0,8,15,0")))
                    .contains(QLatin1String("TimeDate")));
    EXPECT_EQ(d.now().date(), QDate(2024, 5, 21));
    EXPECT_TRUE(ask(d, Cmd::TimeDateGet)
                    .startsWith(QLatin1String("{\"GetTimeDate\":{\"Year\":\"3\",\"Month\":\"3\","
                                              "\"Day\":\"1\",\"Hour\":\"8\",\"Minute\":\"15\"")));

    // USSD: the operator answer appears after the configured polls and is cut
    // out of the reply the way the answer poll cuts it.
    ask(d, Cmd::UssdCode.arg(QStringLiteral("*555*1*2$")));
    QString r;
    int polls = 0;
    while (!(r = ask(d, Cmd::UssdRead)).contains(QLatin1String("\"Resp\"")) && polls < 10)
        ++polls;
    EXPECT_EQ(polls, d.config().ussdPolls);
    const qsizetype a = r.indexOf(QLatin1String("\"Resp\"")) + 1;
    const qsizetype b = r.indexOf(QLatin1String("}}")) + 1;
    ASSERT_GT(r.size() - a, 15);
    EXPECT_EQ(r.mid(a + 8 - 1, b - a - 9), QStringLiteral(u"اعتبار شما 12500 ریال است"));
    ask(d, Cmd::UssdReset);
    EXPECT_FALSE(ask(d, Cmd::UssdRead).contains(QLatin1String("\"Resp\"")));

    // Live values with an alarm bit for a value outside the limits; alarm off clears it.
    d.settings()["S1"]["Max1"] = 0; // humidity is always above 0
    QString live = ask(d, Cmd::GetTemp);
    EXPECT_TRUE(live.contains(QLatin1String("\"Alarm\":\"2\""))) << qPrintable(live);
    EXPECT_TRUE(live.contains(QLatin1String("\"ID\":\"a\"")));
    ask(d, Cmd::AlarmOff);
    EXPECT_TRUE(ask(d, Cmd::GetTemp).contains(QLatin1String("\"Alarm\":\"0\"")));

    // Erase: the log is empty up to the moment of the erase.
    ask(d, Cmd::EraseLog);
    EXPECT_EQ(d.dayCodes(3, 0, 2, 29), QString(48, u'?'));
}

TEST(QvxSim, PacedSerialOutputKeepsTheWireRate)
{
    DeviceConnection connection;
    connection.settings.serialTimeOutMs = 5000;
    SimConfig c;
    c.paced = true;
    QvxSim sim(c);
    Device_Rec dev;
    dev.ID = QStringLiteral("a");
    dev.IP = sim.openPty();
    ASSERT_FALSE(dev.IP.isEmpty());
    QElapsedTimer t;
    t.start();
    const QString reply = Write2Dev(connection, Cmd::GetFullPara, dev);
    const qint64 ms = t.elapsed();
    // Request and reply both cross the wire: "$" ... ":" cs "," id "}#" and the frame.
    const double wireMs
        = (reply.toUtf8().size() + 7 + BuildFrame(Cmd::GetFullPara, dev.ID).size()) / 0.96;
    EXPECT_GT(reply.size(), 1000);
    EXPECT_GE(ms, wireMs * 0.95);
    EXPECT_LT(ms, wireMs * 1.3 + 50);
}

// A network gateway with two loggers behind it: the connections to one
// listener are one transport, so a frame on a second connection while the
// first connection's reply waits out its latency is an overlap.
TEST(QvxSim, OverlapsCountOverAllConnectionsOfAListener)
{
    SimConfig c;
    c.latencyMs = 150;
    QvxSim sim(c);
    c.id = QStringLiteral("b");
    ASSERT_NE(sim.addDevice(c), nullptr);
    EXPECT_EQ(sim.addDevice(c), nullptr); // the ID is taken
    ASSERT_TRUE(sim.listenTcp(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QTcpSocket sa;
    QTcpSocket sb;
    QByteArray ra;
    QByteArray rb;
    QObject::connect(&sa, &QTcpSocket::readyRead, [&] { ra += sa.readAll(); });
    QObject::connect(&sb, &QTcpSocket::readyRead, [&] { rb += sb.readAll(); });
    const auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    sa.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), sim.tcpPort());
    sb.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), sim.tcpPort());
    ASSERT_TRUE(waitFor([&] {
        return sa.state() == QAbstractSocket::ConnectedState
            && sb.state() == QAbstractSocket::ConnectedState;
    }));

    // One after the other: no overlap.
    sa.write(BuildFrame(Cmd::TimeDateGet, QStringLiteral("a")).toUtf8());
    ASSERT_TRUE(waitFor([&] { return ra.endsWith(",a}#"); }));
    sb.write(BuildFrame(Cmd::TimeDateGet, QStringLiteral("b")).toUtf8());
    ASSERT_TRUE(waitFor([&] { return rb.endsWith(",b}#"); }));
    EXPECT_EQ(sim.overlaps(), 0);

    // b asked while a's reply is still pending: one overlap, both answered.
    ra.clear();
    rb.clear();
    sa.write(BuildFrame(Cmd::TimeDateGet, QStringLiteral("a")).toUtf8());
    ASSERT_TRUE(waitFor([&] { return sim.linkStats().value(0).requests == 3; }));
    sb.write(BuildFrame(Cmd::TimeDateGet, QStringLiteral("b")).toUtf8());
    ASSERT_TRUE(waitFor([&] { return ra.endsWith(",a}#") && rb.endsWith(",b}#"); }));
    const QList<QvxSim::LinkStats> stats = sim.linkStats();
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(stats[0].kind, QStringLiteral("tcp"));
    EXPECT_EQ(stats[0].where, QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort()));
    EXPECT_EQ(stats[0].requests, 4);
    EXPECT_EQ(stats[0].overlaps, 1);
    EXPECT_EQ(sim.overlaps(), 1);
}

} // namespace
