// `qvx settings`, `qvx clock` and `qvx monitor` against a logger that answers
// with hostile replies, over loopback TCP (127.26.1.x) and a pseudo-terminal.
// Each run must end within the exchange's own time-outs, say which device
// failed and why, exit non-zero, and stay small: its peak memory is read from
// the kernel for the child alone.
#include "core/TextFile.h"
#include "tests/BuildTree.h"
#include "tests/ChildRun.h"
#include "tools/QvxSim.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

enum class Verb { Settings, Clock, Monitor };
enum class Wire { Tcp, Pty };

// One kind of bad reply. `make` is a plain function pointer, so the lambdas in the table can't
// capture anything; what differs between verbs comes in through `member`.
struct Hostile
{
    const char *name;
    // The reply's bytes around the member the verb reads ("Main", "GetTimeDate", "GetTemp").
    QByteArray (*make)(const QByteArray &member);
};

// Puts the payload into the logger's frame without checking or escaping it, so that broken bytes
// arrive as they are. The closing "#" ends the frame.
QByteArray framed(const QByteArray &payload)
{
    return "$" + payload + ":1,a}#";
}

// Each reply carries the member the verb looks for, so the damage sits where the verb goes on
// reading. Nesting is balanced, 50000 levels opened and closed, which makes it valid in form and a
// matter of depth alone. The invalid UTF-8 is a key of two bytes that never occur in UTF-8 and a
// lead byte \xc3 without its continuation.
const Hostile hostileReplies[] = {
    { "deep objects",
        [](const QByteArray &m) {
            return framed("{\"" + m + "\":" + QByteArray("{\"a\":").repeated(50000) + "1"
                + QByteArray("}").repeated(50000) + "}");
        } },
    { "deep arrays in a key",
        [](const QByteArray &m) {
            return framed("{\"" + m + "\":{\"Sensor0\":" + QByteArray("[").repeated(50000)
                + QByteArray("]").repeated(50000) + "}}");
        } },
    { "a 10 MB string",
        [](const QByteArray &m) {
            return framed("{\"" + m + "\":{\"Year\":\"" + QByteArray(10 << 20, '7') + "\"}}");
        } },
    { "NUL",
        [](const QByteArray &m) {
            // The zero byte is added as a QByteArray of length 1, because a "\0" inside the
            // literal would end the C string there and cut off the rest.
            return framed("{\"" + m + "\":{\"Year\":\"1" + QByteArray(1, '\0') + "3\"}}");
        } },
    { "invalid UTF-8",
        [](const QByteArray &m) { return framed("{\"" + m + "\":{\"\xff\xfe\":\"\xc3\x28\"}}"); } },
    { "a reply that never ends",
        [](const QByteArray &m) {
            // Does not go through framed(), which would add the closing "#". After 4 MB the data
            // just stops, and the verb has to end by its own time-out.
            return "${\"" + m + "\":{\"Year\":\"" + QByteArray(4 << 20, '7'); // no "#" ever
        } },
};

struct Route
{
    Verb verb;
    Wire wire;
};

class HostileReplies : public ::testing::TestWithParam<Route>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SimConfig c;
        c.id = QStringLiteral("a");
        c.types = QStringLiteral("T");
        c.daysBack = 1;
        sim = std::make_unique<QvxSim>(c);
        const Route route = GetParam();
        if (route.wire == Wire::Pty) {
            address = sim->openPty();
            ASSERT_FALSE(address.isEmpty());
        } else {
            // Each route its own address (port 54321, which DeviceStatus.txt
            // implies): ctest may run the routes side by side.
            address = QStringLiteral("127.26.1.%1").arg(1 + int(route.verb) * 2);
            ASSERT_TRUE(sim->listenTcp(QHostAddress(address)));
        }
    }

    // settings and clock take the address on the command line; monitor reads it from
    // DeviceStatus.txt, which is therefore written here, once SetUp has settled the address. One
    // try, short time-outs and a single pass keep the run far from the 30 s limit of the test.
    QStringList args() const
    {
        switch (GetParam().verb) {
        case Verb::Settings:
            return { QStringLiteral("settings"), QStringLiteral("--address"), address,
                QStringLiteral("--id"), QStringLiteral("a") };
        case Verb::Clock:
            return { QStringLiteral("clock"), QStringLiteral("--address"), address,
                QStringLiteral("--id"), QStringLiteral("a") };
        case Verb::Monitor:
            break;
        }
        EXPECT_TRUE(writeTextFile(dir.filePath(QStringLiteral("DeviceStatus.txt")),
            { QStringLiteral("timeout = 500,100,500"), QStringLiteral("trycnt = 1"),
                QStringLiteral("refresh = 0"), QStringLiteral("timecheak = 0"),
                QStringLiteral("device  =Cold,%1,Store,,,,a,T,LAN,").arg(address) }));
        return { QStringLiteral("monitor"), QStringLiteral("--root"), dir.path(),
            QStringLiteral("--passes"), QStringLiteral("1") };
    }

    // Goes together with key(): key() selects the request whose answer is replaced, member() names
    // the object the verb expects in that answer. For settings the request is GetFullPara and the
    // object Main. If the two don't match, the bad reply misses its target.
    QByteArray member() const
    {
        switch (GetParam().verb) {
        case Verb::Settings:
            return "Main";
        case Verb::Clock:
            return "GetTimeDate";
        case Verb::Monitor:
            break;
        }
        return "GetTemp";
    }

    QString key() const
    {
        switch (GetParam().verb) {
        case Verb::Settings:
            return QStringLiteral("GetFullPara");
        case Verb::Clock:
            return QStringLiteral("TimeDate");
        case Verb::Monitor:
            break;
        }
        return QStringLiteral("GetTemp");
    }

    QTemporaryDir dir;
    std::unique_ptr<QvxSim> sim;
    // An IP address or the path of the pseudo-terminal, depending on the route. The test also
    // expects to find it in the error message.
    QString address;
};

TEST_P(HostileReplies, EndWithAMessageAndANonZeroExitInLittleMemory)
{
    // monitor reports a failed device with 3, while settings and clock, which deal with a single
    // device, give 1.
    const int failure = GetParam().verb == Verb::Monitor ? 3 : 1;
    for (const Hostile &h : hostileReplies) {
        SCOPED_TRACE(h.name);
        // Replaces the whole list of prepared replies, so one simulator serves all six cases
        // without anything left over from the last. A new child for each case keeps the memory
        // peaks apart.
        sim->config().rawReplies = { { key(), h.make(member()) } };
        const ChildRun r = RunChild(QvxProgram(), args(), 30000);
        const QString err = QString::fromUtf8(r.err);
        EXPECT_FALSE(r.crashed) << err.toStdString();
        EXPECT_EQ(r.rc, failure) << err.toStdString();
        // The message names the device and its address, and says why.
        EXPECT_TRUE(err.contains(QStringLiteral("device a at ") + address)) << err.toStdString();
        if (CheckPeakRss) {
            EXPECT_LT(r.peakRssKb, PeakRssLimitKb);
        }
        EXPECT_TRUE(r.out.isEmpty()) << r.out.left(200).toStdString(); // nothing taken as a reading
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must differ:
// Settings over TCP becomes "SettingsOverTcp". The array has to keep the order of Verb.
std::string routeName(const ::testing::TestParamInfo<Route> &info)
{
    const char *verbs[] = { "Settings", "Clock", "Monitor" };
    return std::string(verbs[int(info.param.verb)])
        + (info.param.wire == Wire::Tcp ? "OverTcp" : "OverPty");
}

INSTANTIATE_TEST_SUITE_P(Verbs, HostileReplies,
    ::testing::Values(Route { Verb::Settings, Wire::Tcp }, Route { Verb::Settings, Wire::Pty },
        Route { Verb::Clock, Wire::Tcp }, Route { Verb::Clock, Wire::Pty },
        Route { Verb::Monitor, Wire::Tcp }, Route { Verb::Monitor, Wire::Pty }),
    routeName);

// Replies of the wrong shape from an otherwise well-behaved device.
TEST(WrongShapes, AreRefusedNeverPrinted)
{
    SimConfig c;
    c.id = QStringLiteral("a");
    QvxSim sim(c);
    // Port 0 lets the system choose a free one. That works here because --address can carry a
    // port, unlike a device line.
    ASSERT_TRUE(sim.listenTcp(QHostAddress(QStringLiteral("127.26.1.20")), 0));
    const QString address = QStringLiteral("127.26.1.20:%1").arg(sim.tcpPort());
    const QStringList settings { QStringLiteral("settings"), QStringLiteral("--address"), address,
        QStringLiteral("--id"), QStringLiteral("a") };
    QStringList clock = settings;
    clock[0] = QStringLiteral("clock");
    // `args` refers to the two lists above instead of copying them, so they have to outlive the
    // table. `why` is the part of the message that tells the refusals apart.
    const struct
    {
        const QStringList &args;
        const char *key;
        QByteArray payload;
        const char *why;
    } cases[] = {
        { settings, "GetFullPara", "{\"Main\":null}", "no \"Main\" object" },
        { settings, "GetFullPara", "[1,2,3]", "no JSON object" },
        { settings, "GetFullPara", "5", "no JSON object" },
        { settings, "GetFullPara", "{\"Main\":[[[]]]}", "no \"Main\" object" },
        { settings, "GetFullPara", "{\"Main\":{\"S0\":{\"Min1\":{\"a\":1}}}}",
            "\"S0.Min1\" is not a plain value" },
        { clock, "TimeDate", "{\"GetTimeDate\":{}}", "no \"Year\"" },
        { clock, "TimeDate",
            "{\"GetTimeDate\":{\"Year\":\"3\",\"Month\":\"6\",\"Day\":\"1\",\"Hour\":\"-1\","
            "\"Minute\":\"0\"}}",
            "\"Hour\" -1 is out of range" },
    };
    // An empty stdout matters as much as the status: in the last case the other clock fields are
    // fine and Hour alone is -1, yet no part of that reading may be printed.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.payload.toStdString());
        sim.config().rawReplies = { { QString::fromLatin1(k.key), framed(k.payload) } };
        const ChildRun r = RunChild(QvxProgram(), k.args, 30000);
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(k.why)) << r.err.toStdString();
    }

    // The clock set without the device's confirmation: exit 1, though the
    // clock read after it is fine.
    sim.config().rawReplies = { { QStringLiteral("\"Set\""), framed("{\"Error\":\"Locked\"}") } };
    QStringList set = clock;
    set << QStringLiteral("--set");
    const ChildRun r = RunChild(QvxProgram(), set, 30000);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains("did not confirm the clock")) << r.err.toStdString();
    // stdout is not empty this time: the clock reading is still printed, as replacing the list of
    // replies has also removed the bad TimeDate answer. The missing confirmation shows in the
    // status and on stderr.
    EXPECT_TRUE(r.out.startsWith("device ")) << r.out.toStdString();
}

} // namespace
