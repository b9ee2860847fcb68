// The channel step on its own: a connection of its own, a stop token, a device
// record and a folder, against a simulated logger on loopback TCP. No program
// state and no other connection exist here: what the step did comes back in
// its outcome and its counts.
#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "download/Channel.h"
#include "tests/SimulatedDevices.h"
#include "tools/QvxSim.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 1403/02/10 (year 3, month 2, day 10) is 29 April 2024.
const QDateTime Ordibehesht10Noon { QDate(2024, 4, 29), QTime(12, 0) };

SYSTEMTIME shamsiDay(int y, int m, int d)
{
    SYSTEMTIME t;
    t.wYear = quint16(y);
    t.wMonth = quint16(m);
    t.wDay = quint16(d);
    t.wHour = 1;
    return t;
}

class ChannelStep : public ::testing::Test, protected SimulatedDevices
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setDialogs(&dialog);
        setNow(Ordibehesht10Noon);
        QvxSim &sim = addSim(QStringLiteral("k"), QStringLiteral("T"));
        ASSERT_TRUE(sim.listenTcp(QHostAddress(QStringLiteral("127.44.20.1")), 0));
        device.Name = QStringLiteral("Kiln");
        device.ID = QStringLiteral("k");
        device.IP = QStringLiteral("127.44.20.1:%1").arg(sim.tcpPort());
        device.SenType = QStringLiteral("T");
        device.Sensor[0].Name = QStringLiteral("Room");
        device.Sensor[0].Last_ref = shamsiDay(3, 2, 7);
        device.Sensor[0].Now_ref = shamsiDay(3, 2, 10);
        device.Sensor[0].parent = folder() + QStringLiteral("k1_Room.rep");
        ctx.reconnectPauseMs = 20;
    }
    void TearDown() override
    {
        setDialogs(nullptr);
        Clock::setFixed(std::nullopt);
    }

    QString folder() const { return dir.path() + u'/'; }
    QStringList reportLines() const
    {
        const auto f = readTextFile(device.Sensor[0].parent);
        return f ? f->lines : QStringList();
    }

    QTemporaryDir dir;
    ScriptedDialogs dialog;
    DeviceConnection connection;
    DownloadContext ctx { connection, folder() };
    Device_Rec device;
};

class StopAfterFirstDay : public DownloadProgress
{
public:
    explicit StopAfterFirstDay(StopToken &stop)
        : m_stop(stop)
    {
    }
    void addReceived(const QString &) override { m_stop.stop(); }

private:
    StopToken &m_stop;
};

} // namespace

TEST_F(ChannelStep, FetchesTheDaysMergesThemAndReturnsItsCounts)
{
    ASSERT_EQ(GetSensorGraph(ctx, device, 0), SensorOk);
    // The channel header, then days 7..10 of month 2: five exchanges, all answered.
    EXPECT_EQ(ctx.sent, 5);
    EXPECT_EQ(ctx.received, 5);
    EXPECT_FALSE(ctx.refused);
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SenPara(0,1,QVX202,k,1,T,")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2,7,")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("2,10,")));
    EXPECT_TRUE(dialog.messages.isEmpty());
}

TEST_F(ChannelStep, TheDeviceStepReturnsTheRecordAndTheConnect)
{
    const Device_Rec after = GetDeviceData(ctx, device, folder());
    EXPECT_TRUE(after.Sensor[0].Visit);
    EXPECT_EQ(after.Sensor[0].parent, folder() + QStringLiteral("k1_Room.rep"));
    EXPECT_EQ(after.Sensor[0].Last_ref.wMonth, 2);
    EXPECT_EQ(after.Sensor[0].Last_ref.wDay, 10);
    EXPECT_TRUE(ctx.connected); // a network device is connected before its channels
    EXPECT_FALSE(ctx.yearChanged);
    EXPECT_EQ(ctx.failedDevices, 0);
    EXPECT_EQ(ctx.sent, 5);
    EXPECT_EQ(reportLines().size(), 5);
}

TEST_F(ChannelStep, ItsStopTokenEndsItAfterTheDayUnderWay)
{
    StopAfterFirstDay stopper(ctx.stop);
    ctx.progress = &stopper;
    // The header is not a day: the token is stopped when day 7's reply is
    // shown, and day 7 is the last asked and merged.
    ASSERT_EQ(GetSensorGraph(ctx, device, 0), SensorOk);
    EXPECT_EQ(ctx.sent, 2);
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2,7,")));
}

TEST_F(ChannelStep, AStoppedTokenAsksNothingAndWritesNothing)
{
    ctx.stop.stop();
    EXPECT_EQ(GetSensorGraph(ctx, device, 0), SensorFailed);
    EXPECT_EQ(ctx.received, 0);
    EXPECT_FALSE(QFile::exists(device.Sensor[0].parent));
}
