// The qvx verbs of the link, run as programs against qvx-sim.
#include "tests/BuildTree.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs qvx and qvx-sim as separate processes and checks exit codes and printed lines over real
// sockets. qvx() runs one command to its end and returns an Outcome, while startSim() leaves the
// simulator running in a QProcess that the test owns. The test takes the TCP address from the
// simulator's first line, so "ready" must be seen before anything is sent. The frame count asked
// for at the end depends on the commands run before it.
struct Outcome
{
    // Stays -1 when the program does not start or runs past 10 s, so no expected exit code
    // matches.
    int code = -1;
    QString out;
};

Outcome qvx(const QStringList &args)
{
    QProcess p;
    p.start(QvxProgram(), args);
    Outcome r;
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

// Starts qvx-sim and returns its printed lines up to "ready".
QStringList startSim(QProcess &sim, const QStringList &args)
{
    sim.start(SimProgram(), args);
    QStringList lines;
    if (!sim.waitForStarted(5000)) return lines;
    // Ends on "ready", or when 5 s pass without output or the simulator exits; the caller must
    // therefore look for "ready" itself.
    while (!lines.contains(QStringLiteral("ready")) && sim.waitForReadyRead(5000)) {
        while (sim.canReadLine())
            lines << QString::fromUtf8(sim.readLine()).trimmed();
    }
    return lines;
}

TEST(QvxVerbs, FrameSendSearch)
{
    EXPECT_EQ(
        qvx({ QStringLiteral("frame"), QStringLiteral("AGetFullPara()"), QStringLiteral("a") }).out,
        QStringLiteral("A{GetFullPara():109,a}#\n"));
    EXPECT_EQ(qvx({ QStringLiteral("frame"), QStringLiteral("AGetFullPara()") }).code, 2);

    // The search needs a UDP port known beforehand, so it is derived from the process ID: 20000
    // gives 3571, hence port 43571. The TCP port is 0, and the system picks it.
    const quint16 port
        = static_cast<quint16>(40000 + (QCoreApplication::applicationPid() + 3571) % 20000);
    QProcess sim;
    const QStringList lines = startSim(sim,
        { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--udp"),
            QStringLiteral("127.0.0.4:%1").arg(port), QStringLiteral("--id"),
            QStringLiteral("k") });
    ASSERT_TRUE(lines.contains(QStringLiteral("ready"))) << qPrintable(lines.join(u'|'));
    const QString address = lines[0].section(u' ', 1);

    Outcome r = qvx({ QStringLiteral("send"), QStringLiteral("--address"), address,
        QStringLiteral("--id"), QStringLiteral("k"), QStringLiteral("ASenPara(0,0)") });
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith(QLatin1String("SenPara(0,1,QVX202,k,1,T,"))) << qPrintable(r.out);

    // Another ID: the device stays silent, qvx says so with exit 1.
    r = qvx({ QStringLiteral("send"), QStringLiteral("--address"), address, QStringLiteral("--id"),
        QStringLiteral("z"), QStringLiteral("--trycnt"), QStringLiteral("1"),
        QStringLiteral("--timeout2"), QStringLiteral("50"), QStringLiteral("ASenPara(0,0)") });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty());

    r = qvx({ QStringLiteral("search"), QStringLiteral("--broadcast"),
        QStringLiteral("127.255.255.255"), QStringLiteral("--port"), QString::number(port),
        QStringLiteral("--wait"), QStringLiteral("700") });
    EXPECT_EQ(r.code, 0);
    const QStringList answers = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(answers.size(), 1) << qPrintable(r.out);
    EXPECT_TRUE(answers[0].contains(QLatin1String("\"ID\":\"k\"")));
    EXPECT_TRUE(answers[0].contains(QLatin1String("127.0.0.4")));

    // The unanswered send counts too, and --trycnt 1 holds it to one frame.
    sim.write("frames\n");
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    EXPECT_EQ(QString::fromUtf8(sim.readLine()).trimmed(),
        QStringLiteral("frames 3")); // two sends, one search
    sim.write("quit\n");
    EXPECT_TRUE(sim.waitForFinished(5000));
}

} // namespace
