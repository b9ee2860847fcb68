// The site database against a real PostgreSQL 15 server that each test starts
// in a temporary folder: the schema, a station's push (the library and the
// qvx command), the rights of the station role, and reports built back from
// the database compared with the station's own files.
#include "tests/sitedb/PgCluster.h"
#include "tests/sitedb/ReportLines.h"

#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "sitedb/SitePush.h"
#include "sitedb/SiteReport.h"
#include "sitedb/SiteSchema.h"
#include "sitedb/SiteTexts.h"
#include "viewer/Compliance.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>
#include <optional>

namespace {

struct CliResult
{
    int rc = -1;
    QString err;
    QString out;
};

CliResult runQvx(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    CliResult r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

CliResult qvx(const QStringList &args)
{
    return runQvx(QStringLiteral(QVX_BIN), args);
}

} // namespace

class SiteDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(cluster.start(&error)) << error.toStdString();
        PgConnection owner;
        ASSERT_TRUE(owner.open(cluster.url(QStringLiteral("postgres")), &error));
        ASSERT_TRUE(InitSiteSchema(owner, &error)) << error.toStdString();
        for (const char *user : { "hall1", "hall2" }) {
            const QByteArray sql = QByteArray("CREATE ROLE ") + user + " LOGIN PASSWORD 'pw-" + user
                + "' IN ROLE qvx_station";
            ASSERT_TRUE(cluster.admin(sql.constData()).ok());
        }
        ASSERT_TRUE(cluster
                        .admin("CREATE ROLE inspector LOGIN PASSWORD 'pw-inspector' IN ROLE "
                               "qvx_viewer")
                        .ok());
        passFile = cluster.folder() + QStringLiteral("/pgpass");
        ASSERT_TRUE(
            writePassFile({ "hall1:pw-hall1", "hall2:pw-hall2", "inspector:pw-inspector" }));
        qputenv("PGPASSFILE", passFile.toLocal8Bit());
        for (const char *name : { "s1", "s2" }) {
            const QString dir = cluster.folder() + u'/' + QLatin1String(name);
            QDir().mkpath(dir + QStringLiteral("/3"));
            roots.append(dir + u'/');
        }
    }

    bool writePassFile(std::initializer_list<const char *> entries)
    {
        QFile f(passFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        for (const char *e : entries)
            f.write(QByteArray("*:*:*:") + e + "\n");
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    void writeReport(int station, const QString &name, const QStringList &lines)
    {
        ASSERT_TRUE(writeTextFile(roots[station] + QStringLiteral("3/") + name, lines));
    }

    QString url(const char *user) { return cluster.url(QLatin1String(user)); }

    qint64 count(const char *where = "true")
    {
        const QByteArray sql = QByteArray("SELECT count(*) FROM qvx.readings WHERE ") + where;
        return cluster.admin(sql.constData()).text(0, 0).toLongLong();
    }

    // Every reading as one text, to compare whole contents.
    QString allReadings()
    {
        const PgResult r = cluster.admin(
            "SELECT string_agg(concat_ws(',', station, device, channel, hour, value), ';' "
            "ORDER BY station, device, channel, hour) FROM qvx.readings");
        return r.text(0, 0);
    }

    PushResult push(int station, const char *user = "hall1")
    {
        PgConnection db;
        QString error;
        if (!db.open(url(user), &error)) {
            PushResult failed;
            failed.error = error;
            return failed;
        }
        return PushStation(db, { roots[station], QStringLiteral("hall-%1").arg(station + 1), {} });
    }

    CliResult qvxPush(int station, const char *user)
    {
        return qvx({ QStringLiteral("push"), QStringLiteral("--root"), roots[station],
            QStringLiteral("--db"), url(user), QStringLiteral("--station"),
            QStringLiteral("hall-%1").arg(station + 1) });
    }

    PgCluster cluster;
    QString passFile;
    QStringList roots;
};

TEST_F(SiteDb, InitAgainChangesNothingAndPushAgainAddsNothing)
{
    // Tables, policies, triggers and roles, as one text.
    const auto catalog = [&] {
        const PgResult r = cluster.admin(
            "SELECT concat_ws(' | ', "
            "(SELECT string_agg(relname::text || relkind::text, ',' ORDER BY relname) FROM "
            "pg_class c JOIN pg_namespace n ON n.oid = relnamespace WHERE nspname = 'qvx'), "
            "(SELECT string_agg(policyname::text || tablename::text, ',' ORDER BY tablename, "
            "policyname) FROM pg_policies WHERE schemaname = 'qvx'), "
            "(SELECT string_agg(tgname::text, ',' ORDER BY tgname) FROM pg_trigger WHERE NOT "
            "tgisinternal), "
            "(SELECT string_agg(rolname::text, ',' ORDER BY rolname) FROM pg_roles WHERE "
            "rolname LIKE 'qvx%'))");
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        return r.text(0, 0);
    };
    const QString before = catalog();
    CliResult r = qvx(
        { QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--db"), url("postgres") });
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    const QString after = catalog();
    EXPECT_EQ(before, after);
    EXPECT_TRUE(after.contains(QStringLiteral("qvx_station"))) << after.toStdString();

    // Day 10 has holes at hours 5..7; "??" hours are not pushed.
    writeReport(0, QStringLiteral("a1_Air.rep"),
        yearLines(1, 40, [](int n, int h) { return n == 10 && h >= 5 && h <= 7; }));
    writeReport(0, QStringLiteral("b2_Room.rep"), yearLines(1, 40));
    PushResult p = push(0);
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(count(), 2 * 40 * 24 - 3);
    EXPECT_EQ(p.rowsAdded, 2 * 40 * 24 - 3);
    const QString rows = allReadings();
    r = qvxPush(0, "hall1");
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(allReadings(), rows);
    EXPECT_TRUE(r.err.contains(QStringLiteral("0 readings sent"))) << r.err.toStdString();

    // A re-fetch fills the holes and a new day comes: both are pushed.
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 41));
    p = push(0);
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.rowsAdded, 3 + 24);
    EXPECT_EQ(count("device = 'a'"), 41 * 24);
}

TEST_F(SiteDb, TheLastFiveDaysDeletedByTheOwnerComeBackWithTheNextPush)
{
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 30));
    ASSERT_TRUE(push(0).ok);
    const QString rows = allReadings();
    // The owner goes around the trigger (an outage restored from an old backup).
    ASSERT_TRUE(cluster.adminConnection()
                    .script("BEGIN; SET LOCAL session_replication_role = replica; "
                            "DELETE FROM qvx.readings WHERE hour > (SELECT max(hour) - "
                            "interval '5 days' FROM qvx.readings); COMMIT")
                    .ok());
    EXPECT_EQ(count(), 25 * 24);
    const PushResult p = push(0);
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.rowsSent, 5 * 24);
    EXPECT_EQ(allReadings(), rows);
}

TEST_F(SiteDb, NoRoleChangesOrRemovesAReadingAndAStationWritesOnlyItsOwnRows)
{
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 3));
    ASSERT_TRUE(push(0).ok);
    PgConnection station;
    QString error;
    ASSERT_TRUE(station.open(url("hall1"), &error)) << error.toStdString();
    for (const char *sql : { "UPDATE qvx.readings SET value = 0", "DELETE FROM qvx.readings",
             "TRUNCATE qvx.readings" }) {
        const PgResult r = station.exec(sql);
        EXPECT_FALSE(r.ok()) << sql;
        EXPECT_TRUE(r.error().contains(QStringLiteral("permission denied")))
            << r.error().toStdString();
    }
    // Not even the owner: the trigger refuses.
    for (const char *sql : { "UPDATE qvx.readings SET value = 0", "DELETE FROM qvx.readings",
             "TRUNCATE qvx.readings", "TRUNCATE qvx.readings_2024" }) {
        const PgResult r = cluster.admin(sql);
        EXPECT_FALSE(r.ok()) << sql;
        EXPECT_TRUE(r.error().contains(QStringLiteral("readings are never changed or removed")))
            << sql << ": " << r.error().toStdString();
    }
    EXPECT_EQ(count(), 3 * 24);
    // hall2 may not write hall-1's rows, nor push as station hall-1.
    PgConnection other;
    ASSERT_TRUE(other.open(url("hall2"), &error));
    EXPECT_FALSE(other.exec("INSERT INTO qvx.readings VALUES ('hall-1', 'a', 1, now(), 1)").ok());
    const PushResult p = push(0, "hall2");
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.error.contains(QStringLiteral("belongs to database user hall1")))
        << p.error.toStdString();
    // The viewer reads and writes nothing.
    PgConnection viewer;
    ASSERT_TRUE(viewer.open(url("inspector"), &error));
    EXPECT_EQ(viewer.exec("SELECT count(*) FROM qvx.readings").text(0, 0), QStringLiteral("72"));
    EXPECT_FALSE(viewer
                     .exec("INSERT INTO qvx.live_values (station, device, channel, value) "
                           "VALUES ('hall-1', 'a', 1, '1')")
                     .ok());
}

TEST_F(SiteDb, TwoStationsPushAtTheSameTime)
{
    for (int s = 0; s < 2; ++s) {
        for (const char *name : { "a1_Air.rep", "a2_Wet.rep", "b1_Hall.rep", "c3_Cold.rep" })
            writeReport(s, QLatin1String(name), yearLines(1, 120));
    }
    QProcess one, two;
    const auto args = [&](int s) {
        return QStringList { QStringLiteral("push"), QStringLiteral("--root"), roots[s],
            QStringLiteral("--db"), url(s == 0 ? "hall1" : "hall2"), QStringLiteral("--station"),
            QStringLiteral("hall-%1").arg(s + 1) };
    };
    one.start(QStringLiteral(QVX_BIN), args(0));
    two.start(QStringLiteral(QVX_BIN), args(1));
    ASSERT_TRUE(one.waitForFinished(120000));
    ASSERT_TRUE(two.waitForFinished(120000));
    EXPECT_EQ(one.exitCode(), 0) << one.readAllStandardError().toStdString();
    EXPECT_EQ(two.exitCode(), 0) << two.readAllStandardError().toStdString();
    EXPECT_EQ(count("station = 'hall-1'"), 4 * 120 * 24);
    EXPECT_EQ(count("station = 'hall-2'"), 4 * 120 * 24);
}

TEST_F(SiteDb, APushKilledAtRandomMomentsLeavesNoDuplicateAndNoMissingHour)
{
    for (const char *name :
        { "a1_Air.rep", "a2_Wet.rep", "b1_Hall.rep", "b2_Dock.rep", "c1_Cold.rep", "c4_Lab.rep" })
        writeReport(0, QLatin1String(name), yearLines(1, 300));
    QRandomGenerator random(23);
    int cut = 0;
    for (int i = 0; i < 30; ++i) {
        // Each round adds a day to one report, so there is always something to send.
        if (i % 5 == 0) writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 300 + i / 5 + 1));
        QProcess p;
        p.start(QStringLiteral(QVX_BIN),
            { QStringLiteral("push"), QStringLiteral("--root"), roots[0], QStringLiteral("--db"),
                url("hall1"), QStringLiteral("--station"), QStringLiteral("hall-1") });
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(random.bounded(20, 400));
        if (p.state() == QProcess::Running) {
            ++cut;
            p.kill();
        }
        p.waitForFinished();
    }
    RecordProperty("pushes_cut", cut);
    const CliResult r = qvxPush(0, "hall1");
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(count(), 5 * 300 * 24 + (300 + 6) * 24);
    EXPECT_EQ(cluster
                  .admin("SELECT count(*) FROM (SELECT DISTINCT station, device, channel, hour "
                         "FROM qvx.readings) d")
                  .text(0, 0)
                  .toLongLong(),
        count());
}

TEST_F(SiteDb, AWrongAddressPasswordOrAStoppedServerGivesAClearMessageAndExitThree)
{
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 3));
    struct Case
    {
        QString address;
        QString message;
    };
    const QList<Case> cases {
        { QStringLiteral("postgresql://[nonsense"), QStringLiteral("the address can't be read") },
        { QStringLiteral("postgresql://hall1:secret@/qvx?host=%1").arg(cluster.folder()),
            QStringLiteral("must not hold a password") },
        { cluster.url(QStringLiteral("hall1"), QStringLiteral("nodb")),
            QStringLiteral("database \"nodb\" does not exist") },
    };
    for (const Case &c : cases) {
        const CliResult r = qvx({ QStringLiteral("push"), QStringLiteral("--root"), roots[0],
            QStringLiteral("--db"), c.address, QStringLiteral("--station"), QStringLiteral("x") });
        EXPECT_EQ(r.rc, 3) << c.address.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("secret")));
    }
    ASSERT_TRUE(writePassFile({ "hall1:wrong" }));
    CliResult r = qvxPush(0, "hall1");
    EXPECT_EQ(r.rc, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("password authentication failed")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("wrong")));
    ASSERT_TRUE(writePassFile({ "hall1:pw-hall1" }));
    cluster.stop();
    r = qvxPush(0, "hall1");
    EXPECT_EQ(r.rc, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("can't connect"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("the next push catches up")));
}

TEST_F(SiteDb, AReportBuiltFromTheDatabaseGivesTheSameFiguresAsTheStationsFile)
{
    // Leading and trailing days without any reading, holes, an excursion, comments.
    QStringList lines = yearLines(1, 75, [](int n, int h) {
        return n == 1 || n == 75 || (n == 33 && h > 3) || (n == 40 && h % 3 == 0);
    });
    lines.append(QStringLiteral("Comment,2,1403/02/05 10:00 door left open, twice"));
    lines.append(QStringLiteral("Comment,1,calibrated"));
    writeReport(0, QStringLiteral("a1_Air.rep"), lines);
    ASSERT_TRUE(push(0).ok);

    PgConnection db;
    QString error;
    ASSERT_TRUE(db.open(url("inspector"), &error));
    const SiteReport site
        = LoadSiteReport(db, { QStringLiteral("hall-1"), QStringLiteral("a"), 1, 3 });
    ASSERT_TRUE(site.ok) << site.error.toStdString();
    EXPECT_EQ(site.fileName, QStringLiteral("a1_Air.rep"));
    const ReportHours file = ReadReportHoursFile(roots[0] + QStringLiteral("3/a1_Air.rep"));
    const ReportHours built = ReadReportHours(site.lines);
    for (int m = 1; m <= 3; ++m)
        EXPECT_EQ(
            ComplianceJson(ComputeCompliance(built, m)), ComplianceJson(ComputeCompliance(file, m)))
            << "month " << m;
    EXPECT_EQ(built.comments, file.comments);

    // The same through the command line, JSON for JSON.
    for (const char *month : { "1", "2", "3" }) {
        const CliResult fromFile
            = qvx({ QStringLiteral("report"), roots[0] + QStringLiteral("3/a1_Air.rep"),
                QStringLiteral("--month"), QLatin1String(month), QStringLiteral("--json") });
        const CliResult fromSite
            = qvx({ QStringLiteral("report"), QStringLiteral("--db"), url("inspector"),
                QStringLiteral("--station"), QStringLiteral("hall-1"), QStringLiteral("--device"),
                QStringLiteral("a"), QStringLiteral("--channel"), QStringLiteral("1"),
                QStringLiteral("--month"), QLatin1String(month), QStringLiteral("--json") });
        EXPECT_EQ(fromFile.rc, 0) << fromFile.err.toStdString();
        EXPECT_EQ(fromSite.rc, 0) << fromSite.err.toStdString();
        EXPECT_FALSE(fromFile.out.isEmpty());
        EXPECT_EQ(fromSite.out, fromFile.out) << "month " << month;
    }
    const QString pdf = cluster.folder() + QStringLiteral("/site.pdf");
    const CliResult r = qvx({ QStringLiteral("report"), QStringLiteral("--db"), url("inspector"),
        QStringLiteral("--station"), QStringLiteral("hall-1"), QStringLiteral("--device"),
        QStringLiteral("a"), QStringLiteral("--channel"), QStringLiteral("1"),
        QStringLiteral("--month"), QStringLiteral("2"), QStringLiteral("--out"), pdf });
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

// A channel renamed within the year leaves two files of it with the same
// hours: the first push into an empty database keeps one reading per hour.
TEST_F(SiteDb, TwoFilesOfOneChannelInAYearGiveOneReadingPerHour)
{
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 10));
    writeReport(0, QStringLiteral("a1_Room.rep"), yearLines(5, 12));
    const PushResult r = push(0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(count(), 12 * 24);
    EXPECT_EQ(push(0).rowsAdded, 0);
}
