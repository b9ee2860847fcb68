// qvx-sim as a separate program, as the demo and the fault tests run it: it
// prints where it listens, answers over TCP and a pseudo-terminal, and counts
// the frames it received.
#include "core/Dialogs.h"
#include "link/Frame.h"
#include "link/Unit_Comm.h"
#include "tests/BuildTree.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Starts qvx-sim and collects its lines up to "ready" (empty when it never got there).
QStringList startSim(QProcess &sim, const QStringList &args)
{
    sim.start(SimProgram(), args);
    QStringList lines;
    if (!sim.waitForStarted(5000)) return {};
    while (!lines.contains(QStringLiteral("ready")) && sim.waitForReadyRead(5000)) {
        while (sim.canReadLine())
            lines << QString::fromUtf8(sim.readLine()).trimmed();
    }
    return lines.contains(QStringLiteral("ready")) ? lines : QStringList();
}

// Sends a control line and returns the answer lines up to the one starting with `last`.
QStringList control(QProcess &sim, const QByteArray &line, const QString &last)
{
    sim.write(line + '\n');
    QStringList out;
    while ((out.isEmpty() || !out.last().startsWith(last)) && sim.waitForReadyRead(5000)) {
        while (sim.canReadLine())
            out << QString::fromUtf8(sim.readLine()).trimmed();
    }
    return out;
}

// The serial end of the pseudo-terminal, raw, read until `replies` frames ended.
struct PtyClient
{
    int fd = -1;
    explicit PtyClient(const QString &path)
        : fd(::open(qPrintable(path), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios t {};
        if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~PtyClient()
    {
        if (fd >= 0) ::close(fd);
    }
    Q_DISABLE_COPY_MOVE(PtyClient)
    void send(const QString &frames) const
    {
        const QByteArray b = frames.toUtf8();
        EXPECT_EQ(::write(fd, b.constData(), static_cast<size_t>(b.size())), b.size());
    }
    QByteArray read(int replies, int timeoutMs = 5000) const
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.count("}#") < replies && t.elapsed() < timeoutMs) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, n);
        }
        return got;
    }
};

TEST(QvxSimProgram, AnswersAndCountsFrames)
{
    DeviceConnection connection;
    program_rec ProgSet;
    ProgSet.tryCnt = 3;
    ProgSet.TimeOut2 = 500;
    ProgSet.TimeOut3 = 1000;
    connection.followProgSet(ProgSet);
    QProcess sim;
    sim.start(SimProgram(),
        { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--id"),
            QStringLiteral("b"), QStringLiteral("--clock"), QStringLiteral("2024-05-01T10:30"),
            QStringLiteral("--pty") });
    ASSERT_TRUE(sim.waitForStarted(5000));
    QStringList lines;
    while (!lines.contains(QStringLiteral("ready")) && sim.waitForReadyRead(5000)) {
        while (sim.canReadLine())
            lines << QString::fromUtf8(sim.readLine()).trimmed();
    }
    ASSERT_TRUE(lines.contains(QStringLiteral("ready"))) << qPrintable(lines.join(u'|'));
    Device_Rec dev;
    dev.ID = QStringLiteral("b");
    dev.IP = lines[0].section(u' ', 1);
    EXPECT_TRUE(Write2Dev(connection, Cmd::TimeDateGet, dev)
                    .startsWith(QLatin1String(
                        "{\"GetTimeDate\":{\"Year\":\"3\",\"Month\":\"2\",\"Day\":\"12\"")));
    ASSERT_TRUE(lines[1].startsWith(QLatin1String("pty /")));
    dev.IP = lines[1].section(u' ', 1);
    const QString header = Write2Dev(connection, Cmd::SenPara.arg(3), dev);
    EXPECT_TRUE(header.startsWith(QLatin1String("SenPara(0,1,QVX202,b,4,P,")))
        << qPrintable(header);
    sim.write("frames\n");
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    EXPECT_EQ(QString::fromUtf8(sim.readLine()).trimmed(), QStringLiteral("frames 2"));
    sim.write("quit\n");
    EXPECT_TRUE(sim.waitForFinished(5000));
}

// --count devices on consecutive addresses with IDs on from --id's letter,
// each waiting out its latency on its own timer: asked at once, all three
// answer in about one latency, where one after the other would take three.
TEST(QvxSimProgram, CountedDevicesAnswerSideBySide)
{
    constexpr int LatencyMs = 300;
    QProcess sim;
    const QStringList lines = startSim(sim,
        { QStringLiteral("--tcp"), QStringLiteral("127.0.3.1:0"), QStringLiteral("--count"),
            QStringLiteral("3"), QStringLiteral("--id"), QStringLiteral("z"),
            QStringLiteral("--latency-ms"), QString::number(LatencyMs) });
    ASSERT_EQ(lines.size(), 4) << qPrintable(lines.join(u'|'));
    const QStringList ids = { QStringLiteral("z"), QStringLiteral("A"), QStringLiteral("B") };
    QList<std::shared_ptr<QTcpSocket>> sockets;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(lines[k].startsWith(QStringLiteral("tcp 127.0.3.%1:").arg(k + 1)))
            << qPrintable(lines[k]);
        auto s = std::make_shared<QTcpSocket>();
        s->connectToHost(QHostAddress(lines[k].section(u' ', 1).section(u':', 0, 0)),
            lines[k].section(u':', 1).toUShort());
        ASSERT_TRUE(s->waitForConnected(5000));
        sockets << s;
    }
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < 3; ++k) {
        sockets[k]->write(BuildFrame(Cmd::TimeDateGet, ids[k]).toUtf8());
        sockets[k]->flush(); // out now, not when this socket is waited on
    }
    for (int k = 0; k < 3; ++k) {
        QByteArray reply;
        while (!reply.endsWith("}#") && sockets[k]->waitForReadyRead(5000))
            reply += sockets[k]->readAll();
        EXPECT_TRUE(reply.endsWith((u',' + ids[k] + QStringLiteral("}#")).toUtf8()))
            << reply.constData();
        EXPECT_TRUE(reply.contains("GetTimeDate"));
    }
    const qint64 ms = t.elapsed();
    EXPECT_GE(ms, LatencyMs);
    EXPECT_LT(ms, 2 * LatencyMs);

    const QStringList stats = control(sim, "stats", QStringLiteral("stats total"));
    ASSERT_EQ(stats.size(), 4) << qPrintable(stats.join(u'|'));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(stats[k], QStringLiteral("stats %1 requests=1 overlaps=0").arg(lines[k]));
    EXPECT_EQ(stats[3], QStringLiteral("stats total requests=3 overlaps=0"));
    sim.terminate(); // SIGTERM: the stats once more, then a clean exit
    EXPECT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAll().contains("stats total requests=3 overlaps=0\n"));
}

// Two loggers behind one serial line, each answering its own ID with the
// latency set at run time; a frame sent while the other's reply is still
// pending counts as an overlap, one sent after the reply does not.
TEST(QvxSimProgram, TwoIdsOnOnePtyAndOverlaps)
{
    QProcess sim;
    const QStringList lines = startSim(sim,
        { QStringLiteral("--pty"), QStringLiteral("--id"), QStringLiteral("ab"),
            QStringLiteral("--clock"), QStringLiteral("2024-05-01T10:30") });
    ASSERT_EQ(lines.size(), 2) << qPrintable(lines.join(u'|'));
    ASSERT_EQ(control(sim, "set latency-ms 150", QStringLiteral("ok")),
        QStringList { QStringLiteral("ok") });
    const QString path = lines[0].section(u' ', 1);
    PtyClient pty(path);
    ASSERT_GE(pty.fd, 0);

    for (const QString &id : { QStringLiteral("a"), QStringLiteral("b") }) {
        QElapsedTimer t;
        t.start();
        pty.send(BuildFrame(Cmd::SenPara.arg(0), id));
        const QByteArray reply = pty.read(1);
        EXPECT_GE(t.elapsed(), 150);
        EXPECT_TRUE(reply.startsWith("$SenPara(0,1,QVX202," + id.toUtf8() + ","))
            << reply.constData();
    }
    pty.send(BuildFrame(Cmd::TimeDateGet, QStringLiteral("c"))); // nobody's ID: no answer
    EXPECT_TRUE(pty.read(1, 400).isEmpty());
    QStringList stats = control(sim, "stats", QStringLiteral("stats total"));
    EXPECT_EQ(stats,
        (QStringList { QStringLiteral("stats pty %1 requests=3 overlaps=0").arg(path),
            QStringLiteral("stats total requests=3 overlaps=0") }));

    pty.send(BuildFrame(Cmd::TimeDateGet, QStringLiteral("a"))
        + BuildFrame(Cmd::TimeDateGet, QStringLiteral("b")));
    const QByteArray both = pty.read(2);
    EXPECT_TRUE(both.contains(",a}#") && both.contains(",b}#")) << both.constData();
    stats = control(sim, "stats", QStringLiteral("stats total"));
    EXPECT_EQ(stats.value(0), QStringLiteral("stats pty %1 requests=5 overlaps=1").arg(path));
    sim.write("quit\n");
    EXPECT_TRUE(sim.waitForFinished(5000));
}

// Device sets that cannot be played are refused before anything listens.
TEST(QvxSimProgram, RefusesBadDeviceSets)
{
    const QList<QStringList> cases = {
        { QStringLiteral("--tcp"), QStringLiteral("10.0.0.1:0") },
        { QStringLiteral("--tcp"), QStringLiteral("::1") },
        { QStringLiteral("--tcp"), QStringLiteral("127.0.0.254:0"), QStringLiteral("--count"),
            QStringLiteral("3") },
        { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--count"),
            QStringLiteral("53") },
        { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--count"),
            QStringLiteral("2"), QStringLiteral("--id"), QStringLiteral("abc") },
        { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--count"),
            QStringLiteral("2"), QStringLiteral("--id"), QStringLiteral("Z") },
        { QStringLiteral("--pty"), QStringLiteral("--count"), QStringLiteral("2") },
        { QStringLiteral("--pty"), QStringLiteral("--id"), QStringLiteral("aa") },
    };
    for (const QStringList &args : cases) {
        QProcess sim;
        sim.start(SimProgram(), args);
        ASSERT_TRUE(sim.waitForFinished(5000)) << qPrintable(args.join(u' '));
        EXPECT_EQ(sim.exitCode(), 2) << qPrintable(args.join(u' '));
        EXPECT_FALSE(sim.readAllStandardOutput().contains("ready"));
        EXPECT_TRUE(sim.readAllStandardError().startsWith("qvx-sim: "));
    }
}

} // namespace
