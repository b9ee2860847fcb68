// qvx settings, qvx clock and qvx settings-log as a script runs them: the real
// program in a child process against the simulated logger of this process.
#include "tests/config/ConfigFixture.h"

#include "config/ConfigTexts.h"
#include "config/SettingsLog.h"
#include "report/ReportFile.h"
#include "tests/BuildTree.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTimer>

namespace {

// Runs qvx in a child process against a simulated logger living in the test's own process, then
// compares exit code, printed text, the logger's settings and the files in the program folder. The
// logger answers from the test thread's event loop, so QvxSettingsCli::qvx() keeps that loop
// turning until the child ends; a blocking wait would leave the requests unanswered. Each run
// comes back as a QvxRun, and between runs the tests change the logger directly through sim. Steps
// within a test build on each other, as a value set by one run is what the next one finds.
struct QvxRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class QvxSettingsCli : public ConfigFixture
{
protected:
    // Runs qvx while this thread's event loop lets the simulator answer.
    QvxRun qvx(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QVX202_HOME"), dir.path()); // the program folder
        p.setProcessEnvironment(env);
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        // Both ways out of the loop are connected before the start, so a child that ends quickly
        // is not missed; the guard ends the loop if finished never comes.
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        p.start(QvxProgram(), args);
        guard.start(30000);
        loop.exec();
        // Still running here means the guard fired. ADD_FAILURE() marks the test failed but does
        // not return, so the caller still gets a QvxRun.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << "qvx did not finish in 30 s";
        }
        QvxRun r;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        // After a crash or a kill exitCode() means nothing, so -1 stands in for it.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }
    QStringList dev() const
    {
        return { QStringLiteral("--address"), device.IP, QStringLiteral("--id"), device.ID };
    }
    // Looks straight into the simulator, so a check on a written value does not depend on qvx
    // reading it back.
    const nlohmann::ordered_json &settings() { return sim->device().settings(); }
};

TEST_F(QvxSettingsCli, ReadPrintsTheDocumentInTheDevicesOrder)
{
    const QvxRun r = qvx(QStringList { QStringLiteral("settings") } + dev());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QLatin1String("{\n    \"Main\": {\n        \"BaseParam\": {")))
        << r.out.left(80).toStdString();
    // In alphabetical order "LAN" would come before "S3", so output from a sorting JSON object
    // would fail here.
    EXPECT_LT(r.out.indexOf(QLatin1String("\"S3\"")), r.out.indexOf(QLatin1String("\"LAN\"")));
}

TEST_F(QvxSettingsCli, DryRunRealSetAndRefusedSet)
{
    // Dry run: the command alone on one line, nothing sent.
    QvxRun r = qvx(QStringList { QStringLiteral("settings") } + dev()
        + QStringList { QStringLiteral("--set"), QStringLiteral("BaseParam.Name=Cold"),
            QStringLiteral("--set"), QStringLiteral("GSM.AlarmType=3"),
            QStringLiteral("--dry-run") });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Strings are quoted, numbers are bare, and a comma follows even the last entry of a section,
    // so the command is not strict JSON.
    EXPECT_EQ(r.out,
        QStringLiteral("ASetFullPara(\"Main\":{\"BaseParam\":{\"Name\":\"Cold\",},"
                       "\"GSM\":{\"AlarmType\":3,})\n"));
    EXPECT_EQ(settings()["BaseParam"]["Name"], "QVX Sim");
    EXPECT_FALSE(QFile::exists(root + SettingsLogName));

    // Real set with --root: sent, accepted, headers of this year rewritten, logged.
    const int year = ShamsiNow().wYear;
    // The rewrite looks in the folder of the current Solar Hijri year, so the report has to be
    // placed there before the set.
    ASSERT_TRUE(QDir().mkpath(ReportYearFolder(root, year)));
    const QString rep = ReportYearFolder(root, year) + QStringLiteral("/a1_Temp1.rep");
    ASSERT_TRUE(writeTextFile(rep, { QStringLiteral("h,1,2,3,4,5,6,-10,50,9,10,11,12,13,14,15") }));
    r = qvx(QStringList { QStringLiteral("settings") } + dev()
        + QStringList { QStringLiteral("--set"), QStringLiteral("S0.Max1=45"),
            QStringLiteral("--root"), dir.path() });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("ASetFullPara(\"Main\":{\"S0\":{\"Max1\":45,},})\n"));
    EXPECT_EQ(settings()["S0"]["Max1"], 45);
    // The ninth field goes from 50 to 45, the new S0.Max1; the -10 before it, S0.Min1, stays. The
    // rewritten line also ends with a comma.
    EXPECT_EQ(readTextFile(rep)->lines.first(),
        QStringLiteral("h,1,2,3,4,5,6,-10,45,9,10,11,12,13,14,15,"));
    ASSERT_EQ(ReadSettingsLog(root).size(), 1);

    // Refused by the checks: messages on stderr, exit 1, the device unchanged.
    sim->resetFrames();
    // 60 is not below the 45 set above. qvx needs the device's own Max1 to find that out, which is
    // the one frame counted below.
    r = qvx(QStringList { QStringLiteral("settings") } + dev()
        + QStringList { QStringLiteral("--set"), QStringLiteral("S0.Min1=60") });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(ConfigTexts::MinNotBelowMax)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(sim->framesReceived(), 1); // the read only
    EXPECT_EQ(settings()["S0"]["Min1"], -10);
    EXPECT_EQ(ReadSettingsLog(root).size(), 1);

    // A device that does not accept the write: exit 1.
    sim->config().refuseSet = true;
    r = qvx(QStringList { QStringLiteral("settings") } + dev()
        + QStringList { QStringLiteral("--set"), QStringLiteral("S0.Max1=44") });
    // 44 passes the checks, being above Min1 = -10, so the failure comes from the device's answer
    // alone.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(settings()["S0"]["Max1"], 45);
}

TEST_F(QvxSettingsCli, UsageErrorsAndAMissingDevice)
{
    QvxRun r = qvx(QStringList { QStringLiteral("settings") } + dev()
        + QStringList { QStringLiteral("--set"), QStringLiteral("LAN.Foo=1") });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("This ctrl not defined:LE_LAN_Foo")));
    r = qvx(QStringList { QStringLiteral("settings") } + dev()
        + QStringList { QStringLiteral("--set"), QStringLiteral("GSM.AlarmType=9") });
    EXPECT_EQ(r.exitCode, 2); // not an item index of the list
    // An ID without an address is a usage error too.
    r = qvx({ QStringLiteral("settings"), QStringLiteral("--id"), QStringLiteral("a") });
    EXPECT_EQ(r.exitCode, 2);

    // Nothing listens on that port: no usable reply.
    QTcpServer closed;
    // Listening on port 0 yields a free port number; closing the server again leaves that number
    // with no listener.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString gone = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    r = qvx({ QStringLiteral("settings"), QStringLiteral("--address"), gone, QStringLiteral("--id"),
        QStringLiteral("a") });
    EXPECT_EQ(r.exitCode, 1);
    r = qvx({ QStringLiteral("clock"), QStringLiteral("--address"), gone, QStringLiteral("--id"),
        QStringLiteral("a") });
    EXPECT_EQ(r.exitCode, 1);
    // A device that stays silent.
    sim->config().silent = true;
    // Unlike the closed port, a silent device makes qvx wait out its own timeouts, and these must
    // end within the 30 s that qvx() allows.
    r = qvx(QStringList { QStringLiteral("settings") } + dev());
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(QvxSettingsCli, ClockReadAndSet)
{
    sim->device().setClock(QDateTime::currentDateTime().addDays(-3));
    QvxRun r = qvx(QStringList { QStringLiteral("clock") } + dev());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("device ")));
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("pc ")));
    EXPECT_EQ(lines[2], QStringLiteral("differ"));

    r = qvx(
        QStringList { QStringLiteral("clock") } + dev() + QStringList { QStringLiteral("--set") });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QStringLiteral("agree"));
    // mid(7) drops "device " and mid(3) drops "pc "; the PC time is then cut to the device text's
    // length, so just the part both lines show is compared.
    EXPECT_EQ(lines[0].mid(7), lines[1].mid(3).left(lines[0].size() - 7)) << r.out.toStdString();
    EXPECT_LT(std::abs(sim->device().now().secsTo(QDateTime::currentDateTime())), 120);
}

TEST_F(QvxSettingsCli, SettingsLogPrintsATable)
{
    SettingsLogRecord rec = NewSettingsLogRecord();
    rec.deviceId = QStringLiteral("a");
    rec.changes = { { QStringLiteral("GSM"), QStringLiteral("ChangePass"), QStringLiteral("1"),
        QStringLiteral("2") } };
    ASSERT_TRUE(AppendSettingsLog(root, rec));
    // The same change is logged again for device b, so the two lines expected below, heading and
    // one row, show that --device filters.
    rec.deviceId = QStringLiteral("b");
    ASSERT_TRUE(AppendSettingsLog(root, rec));
    QvxRun r = qvx({ QStringLiteral("settings-log"), QStringLiteral("--root"), dir.path(),
        QStringLiteral("--device"), QStringLiteral("a") });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QLatin1String("GSM.ChangePass")));
    // The old and new password, "1" and "2" in the log, are printed masked.
    EXPECT_TRUE(lines[1].contains(QLatin1String("***")));
    EXPECT_EQ(qvx({ QStringLiteral("settings-log") }).exitCode, 2);
}

} // namespace
