// `qvx download` in a folder that names a site database: the run downloads and
// exits as before, then pushes; a database that is down costs a message only.
#include "tests/download/DownloadFixture.h"
#include "tests/sitedb/PgCluster.h"

#include "sitedb/SiteSchema.h"
#include "tests/BuildTree.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

class SiteDownload : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        Clock::setFixed(std::nullopt); // the child process reads the real clock
        QString error;
        ASSERT_TRUE(cluster.start(&error)) << error.toStdString();
        ASSERT_TRUE(InitSiteSchema(cluster.adminConnection(), &error)) << error.toStdString();
        ASSERT_TRUE(
            cluster.admin("CREATE ROLE hall1 LOGIN PASSWORD 'pw-hall1' IN ROLE qvx_station").ok());
        QFile pass(cluster.folder() + QStringLiteral("/pgpass"));
        ASSERT_TRUE(pass.open(QIODevice::WriteOnly));
        pass.write("*:*:*:hall1:pw-hall1\n");
        pass.close();
        ASSERT_TRUE(pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        qputenv("PGPASSFILE", pass.fileName().toLocal8Bit());

        QvxSim &sim = addSim(QStringLiteral("a"), QStringLiteral("T"));
        sim.device().setClock(QDateTime::currentDateTime());
        // Each test's device its own address: ctest runs this file's tests side
        // by side, and the device table holds no port (54321 for all).
        const QString host
            = QStringLiteral("127.23.0.%1")
                  .arg(1 + ::testing::UnitTest::GetInstance()->current_test_info()->line() % 250);
        ASSERT_TRUE(sim.listenTcp(QHostAddress(host), 54321));
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("DeviceStatus.txt"),
            { QStringLiteral("trycnt = 3"), QStringLiteral("timeout = 500,300,500"),
                QStringLiteral("database = %1").arg(cluster.url(QStringLiteral("hall1"))),
                QStringLiteral("station = Hall 1"),
                QStringLiteral("device  =Store,%1,Air,,,,a,T,LAN,").arg(host) }));
    }

    void writeLastRefresh()
    {
        SYSTEMTIME s;
        DateToShamsi(s, QDate::currentDate().addDays(-2));
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("Last_refresh.txt"),
            { QStringLiteral("Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute"),
                QStringLiteral("a,T,0,0,%1,%2,%3,1,1,").arg(s.wYear).arg(s.wMonth).arg(s.wDay) }));
    }

    // Runs qvx download from this process's event loop (the simulator answers here).
    std::pair<int, QString> download()
    {
        QProcess p;
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        p.start(QvxProgram(), { QStringLiteral("download"), QStringLiteral("--root"), root });
        loop.exec();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError()) };
    }

    PgCluster cluster;
};

TEST_F(SiteDownload, DownloadPushesAfterItsRunAndADatabaseDownChangesNothingOfTheRun)
{
    writeLastRefresh();
    auto [rc, err] = download();
    EXPECT_EQ(rc, 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("station Hall 1 pushed"))) << err.toStdString();
    const qint64 held = cluster.admin("SELECT count(*) FROM qvx.readings WHERE station = 'Hall 1'")
                            .text(0, 0)
                            .toLongLong();
    EXPECT_GT(held, 24);
    SYSTEMTIME today;
    DateToShamsi(today, QDate::currentDate());
    const QString report = root + QStringLiteral("%1/a1_Air.rep").arg(today.wYear);

    // The server stops: the same download again, the same exit status, a message.
    cluster.stop();
    writeLastRefresh();
    QFile::remove(report);
    std::tie(rc, err) = download();
    EXPECT_EQ(rc, 0) << err.toStdString();
    EXPECT_EQ(fileLines(report).size(), 1 + 3);
    EXPECT_TRUE(err.contains(QStringLiteral("site database: push of station Hall 1 failed")))
        << err.toStdString();
}

// `qvx monitor` in the same folder: a pass's live values reach the site
// database; with the server stopped the pass runs and ends as before.
TEST_F(SiteDownload, MonitorStoresLiveValuesAndGoesOnWithoutTheDatabase)
{
    const auto monitor = [this] {
        QProcess p;
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        p.start(QvxProgram(),
            { QStringLiteral("monitor"), QStringLiteral("--root"), root, QStringLiteral("--passes"),
                QStringLiteral("1") });
        loop.exec();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        return std::tuple { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError()) };
    };
    auto [rc, out, err] = monitor();
    ASSERT_EQ(rc, 0) << err.toStdString();
    // The last title printed, "a1_Air : <value>", holds the value stored.
    const QStringList titles = out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(titles.isEmpty());
    const QString shown = titles.last().section(QStringLiteral(" : "), 1);
    const PgResult r = cluster.admin(
        "SELECT device, channel, name, value FROM qvx.live_values WHERE station = 'Hall 1'");
    ASSERT_EQ(r.rows(), 1) << r.error().toStdString();
    EXPECT_EQ(r.text(0, 0), u"a");
    EXPECT_EQ(r.text(0, 1), u"1");
    EXPECT_EQ(r.text(0, 2), u"Air");
    EXPECT_EQ(r.text(0, 3), shown);

    cluster.stop();
    std::tie(rc, out, err) = monitor();
    EXPECT_EQ(rc, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("a1_Air : "))) << out.toStdString();
}
