// qvx-sim as a separate program, as the demo and the fault tests run it: it
// prints where it listens, answers over TCP and a pseudo-terminal, and counts
// the frames it received.
#include "core/Dialogs.h"
#include "link/Unit_Comm.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(QvxSimProgram, AnswersAndCountsFrames)
{
    ResetModuleState();
    ResetLinks();
    ProgSet.tryCnt = 3;
    ProgSet.TimeOut2 = 500;
    ProgSet.TimeOut3 = 1000;
    QProcess sim;
    sim.start(QStringLiteral(QVX_SIM_PATH),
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
    EXPECT_TRUE(Write2Dev(Cmd::TimeDateGet, dev)
                    .startsWith(QLatin1String(
                        "{\"GetTimeDate\":{\"Year\":\"3\",\"Month\":\"2\",\"Day\":\"12\"")));
    ASSERT_TRUE(lines[1].startsWith(QLatin1String("pty /")));
    dev.IP = lines[1].section(u' ', 1);
    const QString header = Write2Dev(Cmd::SenPara.arg(3), dev);
    EXPECT_TRUE(header.startsWith(QLatin1String("SenPara(0,1,QVX202,b,4,P,")))
        << qPrintable(header);
    sim.write("frames\n");
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    EXPECT_EQ(QString::fromUtf8(sim.readLine()).trimmed(), QStringLiteral("frames 2"));
    sim.write("quit\n");
    EXPECT_TRUE(sim.waitForFinished(5000));
    ResetLinks();
}

} // namespace
