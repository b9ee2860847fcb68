// The site database against a real PostgreSQL 15 server that each test starts
// in a temporary folder: the schema, a station's push (the library and the
// qvx command), the rights of the station role, and reports built back from
// the database compared with the station's own files.
#include "tests/sitedb/PgCluster.h"
#include "tests/sitedb/ReportLines.h"

#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "ledger/Ledger.h"
#include "monitor/AlarmLog.h"
#include "sitedb/LiveFeed.h"
#include "sitedb/SitePush.h"
#include "sitedb/SiteReport.h"
#include "sitedb/SiteSchema.h"
#include "sitedb/SiteTexts.h"
#include "tests/BuildTree.h"
#include "viewer/Compliance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>

#include <cmath>
#include <csignal>
#include <optional>

namespace {

// rc stays -1 unless the program ended by itself, so a crash or a timeout can't be mistaken for
// one of its exit codes.
struct CliResult
{
    int rc = -1;
    QString err;
    QString out;
};

// Waits at most two minutes and then kills the program, so a hanging command fails its test
// instead of blocking the run. A program that can't be started takes the same way out, with -1 and
// empty texts.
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
    return runQvx(QvxProgram(), args);
}

} // namespace

// The helpers number stations from 0: 0 pushes as hall-1 from the folder s1, 1 as hall-2 from s2.
// The database user is a separate argument, so a test can push one station's files as the other
// station's user. Each test has a server of its own, so its counts start from an empty database.
class SiteDb : public ::testing::Test
{
protected:
    // The order matters: the schema has to come before the users, because InitSiteSchema creates
    // the roles qvx_station and qvx_viewer that they are made members of.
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
        // libpq looks up passwords in the file this variable names. The qvx processes started by
        // the tests inherit it, so library and command log in the same way and no address needs a
        // password.
        qputenv("PGPASSFILE", passFile.toLocal8Bit());
        for (const char *name : { "s1", "s2" }) {
            const QString dir = cluster.folder() + u'/' + QLatin1String(name);
            // Reports of year 3 live in the folder "3" under a root. The root is kept with its
            // closing slash, as the paths below are simply joined to it.
            QDir().mkpath(dir + QStringLiteral("/3"));
            roots.append(dir + u'/');
        }
    }

    // Each line reads host:port:database:user:password, with stars that match anything. The whole
    // file is replaced, so users left out lose their password. libpq ignores the file if group or
    // others may read it, hence the permissions.
    bool writePassFile(std::initializer_list<const char *> entries)
    {
        QFile f(passFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        for (const char *e : entries)
            f.write(QByteArray("*:*:*:") + e + "\n");
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // Replaces the whole report, as a station's file looks after a later download; pushing again
    // then has to find what is new in it.
    void writeReport(int station, const QString &name, const QStringList &lines)
    {
        ASSERT_TRUE(writeTextFile(roots[station] + QStringLiteral("3/") + name, lines));
    }

    QString url(const char *user) { return cluster.url(QLatin1String(user)); }

    // Runs as the superuser, whom row policies don't restrict, so the rows of both stations are
    // counted. The condition is put into the SQL as it stands.
    qint64 count(const char *where = "true")
    {
        const QByteArray sql = QByteArray("SELECT count(*) FROM qvx.readings WHERE ") + where;
        return cluster.admin(sql.constData()).text(0, 0).toLongLong();
    }

    // Every reading as one text, to compare whole contents.
    QString allReadings()
    {
        // The order inside the aggregate makes the text independent of the order in which rows
        // were stored, so equal contents give equal texts.
        const PgResult r = cluster.admin(
            "SELECT string_agg(concat_ws(',', station, device, channel, hour, value), ';' "
            "ORDER BY station, device, channel, hour) FROM qvx.readings");
        return r.text(0, 0);
    }

    // Pushes through the library on a new connection each time, so nothing is carried over in the
    // session. A failed login comes back as a PushResult with its error, like a failed push.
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

    // The same push through the command, in a process of its own; the outcome is seen in the exit
    // code and the error text.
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
        // Each list is sorted inside its aggregate, so a second init that only changed the order
        // of catalog rows would not show as a difference.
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
    // Two blank texts would also be equal; finding the role's name shows that the query really
    // returned the catalog.
    EXPECT_TRUE(after.contains(QStringLiteral("qvx_station"))) << after.toStdString();

    // Day 10 has holes at hours 5..7; "??" hours are not pushed.
    writeReport(0, QStringLiteral("a1_Air.rep"),
        yearLines(1, 40, [](int n, int h) { return n == 10 && h >= 5 && h <= 7; }));
    writeReport(0, QStringLiteral("b2_Room.rep"), yearLines(1, 40));
    PushResult p = push(0);
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    // Two reports of 40 days with 24 hours each make 1920 readings, and the three holes leave
    // 1917.
    EXPECT_EQ(count(), 2 * 40 * 24 - 3);
    EXPECT_EQ(p.rowsAdded, 2 * 40 * 24 - 3);
    const QString rows = allReadings();
    r = qvxPush(0, "hall1");
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(allReadings(), rows);
    EXPECT_TRUE(r.err.contains(QStringLiteral("0 readings sent"))) << r.err.toStdString();

    // Files unchanged since the last push are not even read.
    p = push(0);
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.files, 0);

    // A re-fetch fills the holes and a new day comes: both are pushed.
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 41));
    p = push(0);
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.files, 1);
    // Only the three hours that were holes and the 24 of day 41 are new. The other 957 hours in
    // the file are in the database already and must not count as added.
    EXPECT_EQ(p.rowsAdded, 3 + 24);
    EXPECT_EQ(count("device = 'a'"), 41 * 24);
}

TEST_F(SiteDb, TheLastFiveDaysDeletedByTheOwnerComeBackWithTheNextPush)
{
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 30));
    ASSERT_TRUE(push(0).ok);
    // The script below switches ordinary triggers off with session_replication_role. SET LOCAL
    // ends with the transaction, so the guard is back for later statements on the same connection.
    const QString rows = allReadings();
    // The owner goes around the trigger (an outage restored from an old backup).
    ASSERT_TRUE(cluster.adminConnection()
                    .script("BEGIN; SET LOCAL session_replication_role = replica; "
                            "DELETE FROM qvx.readings WHERE hour > (SELECT max(hour) - "
                            "interval '5 days' FROM qvx.readings); COMMIT")
                    .ok());
    // The newest reading is day 30 at 23:00. Five days earlier is day 25 at 23:00, and only later
    // hours were deleted: days 26 to 30, which leaves 25 * 24 = 600.
    EXPECT_EQ(count(), 25 * 24);
    const PushResult p = push(0);
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    // The file is the same as at the last push, so the push has to go by what the database holds
    // and not just by what was sent before. It sends the missing 120 hours and no more.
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
        // The text of the error matters: a station is stopped by the missing right, before the
        // trigger that stops the owner comes into play.
        const PgResult r = station.exec(sql);
        EXPECT_FALSE(r.ok()) << sql;
        EXPECT_TRUE(r.error().contains(QStringLiteral("permission denied")))
            << r.error().toStdString();
    }
    // Not even the owner: the trigger refuses.
    for (const char *sql : { "UPDATE qvx.readings SET value = 0", "DELETE FROM qvx.readings",
             "TRUNCATE qvx.readings", "TRUNCATE qvx.readings_2024" }) {
        // Grants and row policies don't hold a superuser, but triggers do. Truncating the table of
        // a single year by its own name does not go through qvx.readings, so it is tried
        // separately.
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
    // The files and the station name are those of hall-1, which the first push tied to the user
    // hall1. The name in the address decides, not the possession of the files.
    const PushResult p = push(0, "hall2");
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.error.contains(QStringLiteral("belongs to database user hall1")))
        << p.error.toStdString();
    // A year nobody pushed into yet is loaded through a table of its own:
    // only the station's own user opens it, and it takes only that station's rows.
    EXPECT_FALSE(other.exec("SELECT qvx.open_readings_year_load('hall-1', 2031)").ok());
    // The table for 2031 is opened inside a transaction, so the rollback at the end takes it away
    // again and leaves no trace of the trial.
    ASSERT_TRUE(station.script("BEGIN").ok());
    ASSERT_EQ(station.exec("SELECT qvx.open_readings_year_load('hall-1', 2031)").text(0, 0),
        QStringLiteral("t"));
    // The user may write to this table, so it is the value 'hall-2' that has to be refused. The
    // error must name load_station, which tells that refusal from a missing right. After it the
    // transaction accepts nothing but its end.
    const PgResult foreign = station.exec(
        "INSERT INTO qvx.readings_2031_load VALUES ('hall-2', 'a', 1, '2031-02-01', 1)");
    EXPECT_FALSE(foreign.ok());
    EXPECT_TRUE(foreign.error().contains(QStringLiteral("load_station")))
        << foreign.error().toStdString();
    ASSERT_TRUE(station.script("ROLLBACK").ok());
    // The viewer reads and writes nothing.
    PgConnection viewer;
    ASSERT_TRUE(viewer.open(url("inspector"), &error));
    // Three days of 24 hours: the viewer sees the rows of a station it does not belong to.
    EXPECT_EQ(viewer.exec("SELECT count(*) FROM qvx.readings").text(0, 0), QStringLiteral("72"));
    EXPECT_FALSE(viewer
                     .exec("INSERT INTO qvx.live_values (station, device, channel, value) "
                           "VALUES ('hall-1', 'a', 1, '1')")
                     .ok());
}

TEST_F(SiteDb, TwoStationsPushAtTheSameTime)
{
    for (int s = 0; s < 2; ++s) {
        // Both stations use the same device letters, channels and hours, so only the station name
        // keeps their rows apart.
        for (const char *name : { "a1_Air.rep", "a2_Wet.rep", "b1_Hall.rep", "c3_Cold.rep" })
            writeReport(s, QLatin1String(name), yearLines(1, 120));
    }
    QProcess one, two;
    const auto args = [&](int s) {
        return QStringList { QStringLiteral("push"), QStringLiteral("--root"), roots[s],
            QStringLiteral("--db"), url(s == 0 ? "hall1" : "hall2"), QStringLiteral("--station"),
            QStringLiteral("hall-%1").arg(s + 1) };
    };
    // Both processes are started before either is waited for, so their pushes overlap while the
    // year is still new to the database.
    one.start(QvxProgram(), args(0));
    two.start(QvxProgram(), args(1));
    ASSERT_TRUE(one.waitForFinished(120000));
    ASSERT_TRUE(two.waitForFinished(120000));
    EXPECT_EQ(one.exitCode(), 0) << one.readAllStandardError().toStdString();
    EXPECT_EQ(two.exitCode(), 0) << two.readAllStandardError().toStdString();
    // Four reports of 120 days make 11520 readings for each station. The total alone would not
    // show rows stored under the wrong name.
    EXPECT_EQ(count("station = 'hall-1'"), 4 * 120 * 24);
    EXPECT_EQ(count("station = 'hall-2'"), 4 * 120 * 24);
}

TEST_F(SiteDb, APushKilledAtRandomMomentsLeavesNoDuplicateAndNoMissingHour)
{
    for (const char *name :
        { "a1_Air.rep", "a2_Wet.rep", "b1_Hall.rep", "b2_Dock.rep", "c1_Cold.rep", "c4_Lab.rep" })
        writeReport(0, QLatin1String(name), yearLines(1, 300));
    // The fixed seed repeats the same waiting times on each run. Where in a push the kill lands
    // still depends on the speed of the machine.
    QRandomGenerator random(23);
    int cut = 0;
    // Rounds 0, 5, 10, 15, 20 and 25 rewrite a1_Air.rep with 301 to 306 days. With 300 days from
    // March 2024 the reports also run into 2025, so a push can be cut between two calendar years.
    for (int i = 0; i < 30; ++i) {
        // Each round adds a day to one report, so there is always something to send.
        if (i % 5 == 0) writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 300 + i / 5 + 1));
        QProcess p;
        p.start(QvxProgram(),
            { QStringLiteral("push"), QStringLiteral("--root"), roots[0], QStringLiteral("--db"),
                url("hall1"), QStringLiteral("--station"), QStringLiteral("hall-1") });
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(random.bounded(20, 400));
        if (p.state() == QProcess::Running) {
            ++cut;
            // kill() gives the process no chance to clean up, so whatever it had not committed has
            // to be undone by the server.
            p.kill();
        }
        p.waitForFinished();
    }
    RecordProperty("pushes_cut", cut);
    // One push left to finish must repair whatever the cut ones left behind, without help from
    // outside.
    const CliResult r = qvxPush(0, "hall1");
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // Five reports of 300 days and one of 306: 36000 + 7344 = 43344 readings. This finds missing
    // hours; the comparison with the distinct keys below finds duplicates.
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
    // An address that can't be parsed, one that is refused before any login, and one that the
    // server itself turns down.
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
        // The exit code is the same for all of them, so a calling script tells them apart by the
        // message only. The password from the address must not be repeated there.
        EXPECT_EQ(r.rc, 3) << c.address.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("secret")));
    }
    // The command reads the file when it connects, so rewriting it here is enough to make the next
    // login fail.
    ASSERT_TRUE(writePassFile({ "hall1:wrong" }));
    CliResult r = qvxPush(0, "hall1");
    EXPECT_EQ(r.rc, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("password authentication failed")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("wrong")));
    // The right password is put back first, so that the next failure can only come from the
    // stopped server.
    ASSERT_TRUE(writePassFile({ "hall1:pw-hall1" }));
    // The cluster's destructor calls stop() again later, which then does nothing.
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
        // Days 1 and 75 have no reading at all, day 33 ends after hour 3, and day 40 lacks every
        // third hour. The other values run from 15.3 to 34.3 against an upper limit of 30, so
        // there are excursions throughout.
        return n == 1 || n == 75 || (n == 33 && h > 3) || (n == 40 && h % 3 == 0);
    });
    // The commas inside the text and the order of the months, 2 before 1, have to come back from
    // the database as the file reader sees them.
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
    // Day 75 falls into month 3, so three months cover all the lines. Comparing the JSON text
    // takes in every figure it holds without naming each of them.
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
        // Two empty outputs would be equal too, so the comparison below counts only if there is
        // something to compare.
        EXPECT_FALSE(fromFile.out.isEmpty());
        EXPECT_EQ(fromSite.out, fromFile.out) << "month " << month;
    }
    const QString pdf = cluster.folder() + QStringLiteral("/site.pdf");
    const CliResult r = qvx({ QStringLiteral("report"), QStringLiteral("--db"), url("inspector"),
        QStringLiteral("--station"), QStringLiteral("hall-1"), QStringLiteral("--device"),
        QStringLiteral("a"), QStringLiteral("--channel"), QStringLiteral("1"),
        QStringLiteral("--month"), QStringLiteral("2"), QStringLiteral("--out"), pdf });
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // The size shows only that a document was written; its content is not looked at.
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

// A channel renamed within the year leaves two files of it with the same
// hours: the first push into an empty database keeps one reading per hour.
TEST_F(SiteDb, TwoFilesOfOneChannelInAYearGiveOneReadingPerHour)
{
    // Days 5 to 10 are in both files. Sent without regard to that, 10 + 8 = 18 days would arrive;
    // the union is days 1 to 12, which is 288 hours.
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 10));
    writeReport(0, QStringLiteral("a1_Room.rep"), yearLines(5, 12));
    const PushResult r = push(0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(count(), 12 * 24);
    // The second push must not take the overlapping hours for new ones because they stand in
    // another file.
    EXPECT_EQ(push(0).rowsAdded, 0);
}

namespace {

// Sets only what all events have in common; kind, device, values and user are left for the caller
// to fill in where the event needs them. The time may carry an offset from UTC.
AlarmEvent alarmEvent(const char *event, const char *id, const QString &time)
{
    AlarmEvent e;
    e.time = QDateTime::fromString(time, Qt::ISODateWithMs);
    e.event = QLatin1String(event);
    e.id = QLatin1String(id);
    return e;
}

} // namespace

// The alarm log's events and the ledger's head go with the push: once, in
// log order, and only into the pushing station's rows.
TEST_F(SiteDb, AlarmEventsAndTheLedgerHeadArePushedOnceAndOnlyByTheirStation)
{
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 5));
    Ledger ledger(roots[0]);
    ASSERT_TRUE(ledger.open());
    const QString log = roots[0] + AlarmLogName;
    // An event's seq is its line number in the log: raised 1, notified 2, the silent alarm 3 and
    // the acknowledgement 4. The foreign line takes number 5 and the unfinished one 6.
    AlarmEvent range = alarmEvent("raised", "1", QStringLiteral("2026-12-01T10:00:00.000Z"));
    range.kind = AlarmKind::Range;
    range.device = QStringLiteral("a");
    range.sensor = 1;
    range.name = QStringLiteral("Air");
    range.value = QStringLiteral("31.5");
    range.limit = QStringLiteral("30");
    AlarmEvent mail = alarmEvent("notified", "1", QStringLiteral("2026-12-01T10:00:02.000Z"));
    mail.channel = QStringLiteral("mail");
    mail.ok = true;
    mail.round = 1;
    AlarmEvent silent = alarmEvent("raised", "2", QStringLiteral("2026-12-01T11:00:00.000+03:30"));
    silent.kind = AlarmKind::Silent;
    silent.device = QStringLiteral("b");
    AlarmEvent ack = alarmEvent("acknowledged", "1", QStringLiteral("2026-12-01T12:00:00.000Z"));
    ack.user = QStringLiteral("sara");
    ack.reason = QStringLiteral("door closed");
    for (const AlarmEvent &e : { range, mail, silent, ack })
        ASSERT_TRUE(AppendAlarmEvent(log, e));
    // A foreign line counts as a line and is not sent; a line still being
    // written waits.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("not an event\r\n");
    // Broken off in the middle of the word "cleared" and without a line end, as a reader finds the
    // log while a write is going on.
    file.write(R"({"time":"2026-12-01T13:00:00.000Z","event":"cle)");
    file.close();

    const auto events = [&] {
        return cluster
            .admin("SELECT string_agg(concat_ws(',', station, seq, log_end, at, alarm_id, event, "
                   "kind, device, channel, name, value, limits, notice, ok, message), ';' "
                   "ORDER BY station, seq) FROM qvx.alarm_events")
            .text(0, 0);
    };
    const auto openAlarms = [&] {
        return cluster
            .admin("SELECT string_agg(concat_ws(',', station, alarm_id, kind, device, channel, "
                   "state), ';' ORDER BY alarm_id) FROM qvx.open_alarms")
            .text(0, 0);
    };
    // Has the head worked out anew from the station's ledger by the verify command, so it doesn't
    // rely on what the push reported.
    const auto verifiedHead = [&] {
        const CliResult v = qvx({ QStringLiteral("verify"), QStringLiteral("--root"), roots[0],
            QStringLiteral("--json") });
        return QJsonDocument::fromJson(v.out.toUtf8()).object().value(u"head").toString();
    };
    const auto heldHead = [&] {
        return cluster
            .admin("SELECT seq || ':' || hash || ' ' || key_fingerprint FROM qvx.ledger_heads "
                   "WHERE station = 'hall-1'")
            .text(0, 0);
    };
    // The station's folder was empty before, so its key exists only since the ledger was opened
    // above; this has to stay after that call.
    const QString key = LoadStationPublicKey(roots[0])->fingerprint();

    CliResult r = qvxPush(0, "hall1");
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // Four of the six lines: the foreign one is no event, and the torn one must not be sent before
    // it is complete.
    EXPECT_TRUE(r.err.contains(QStringLiteral("4 alarm events"))) << r.err.toStdString();
    const QString first = events();
    EXPECT_TRUE(first.startsWith(u"hall-1,1,"));
    EXPECT_TRUE(first.contains(u"hall-1,3,"));
    EXPECT_FALSE(first.contains(u"hall-1,5,"));
    EXPECT_TRUE(first.contains(QStringLiteral("2026-12-01 07:30:00+00")))
        << first.toStdString(); // 11:00 at +03:30, in UTC
    EXPECT_TRUE(first.contains(QStringLiteral("alarm 1 acknowledged by sara: door closed")));
    // Being notified does not change the state of an alarm, being acknowledged does, and an
    // acknowledged alarm is still open. The silent alarm has no channel, which is held as 0.
    EXPECT_EQ(
        openAlarms(), QStringLiteral("hall-1,1,range,a,1,acknowledged;hall-1,2,silent,b,0,raised"));
    // If verify had failed, its head would be an empty text, so that is ruled out before the two
    // are compared.
    ASSERT_FALSE(verifiedHead().isEmpty());
    EXPECT_EQ(heldHead(), verifiedHead() + u' ' + key);

    // Again: nothing new.
    const PushResult again = push(0);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.alarmEvents, 0);
    EXPECT_TRUE(again.headSent.isEmpty());
    EXPECT_EQ(events(), first);

    // The torn line is finished, alarm 1 clears, alarm 2 is acknowledged; the
    // ledger moves on.
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Completes the torn line in place. It becomes event 6, so the last push must not have counted
    // it as done.
    file.write(R"(ared","id":"1","value":"24.0"})"
               "\r\n");
    file.close();
    ASSERT_TRUE(AppendAlarmEvent(
        log, alarmEvent("acknowledged", "2", QStringLiteral("2026-12-01T14:00:00.000Z"))));
    ASSERT_TRUE(ledger.append(
        QStringLiteral("comment"), QStringLiteral("3/a1_Air.rep"), 1, QString(64, u'a'), {}, true));
    const QString headBefore = heldHead();
    r = qvxPush(0, "hall1");
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("2 alarm events"))) << r.err.toStdString();
    EXPECT_TRUE(events().startsWith(first + QStringLiteral(";hall-1,6,")));
    // Clearing takes alarm 1 off the list, although its events stay in the table.
    EXPECT_EQ(openAlarms(), QStringLiteral("hall-1,2,silent,b,0,acknowledged"));
    EXPECT_NE(heldHead(), headBefore);
    EXPECT_EQ(heldHead(), verifiedHead() + u' ' + key);

    // A ledger cut short is not pushed over the head the database holds.
    const QString held = heldHead();
    QFile ledgerFile(roots[0] + LedgerName);
    ASSERT_TRUE(ledgerFile.open(QIODevice::ReadOnly));
    QByteArray bytes = ledgerFile.readAll();
    ledgerFile.close();
    // Without the final line end, the last '\n' left is the one before the last entry, and cutting
    // after it removes that entry whole: "A\nB\n" becomes "A\n". What remains is a well-formed but
    // older ledger.
    bytes.chop(1);
    bytes.truncate(bytes.lastIndexOf('\n') + 1);
    QSaveFile shorter(roots[0] + LedgerName);
    ASSERT_TRUE(shorter.open(QIODevice::WriteOnly));
    shorter.write(bytes);
    ASSERT_TRUE(shorter.commit());
    const PushResult cut = push(0);
    // A ledger that has fallen behind does not fail the push. It shows up as a warning, and only
    // the head is held back.
    ASSERT_TRUE(cut.ok) << cut.error.toStdString();
    EXPECT_TRUE(cut.warnings.join(u'\n').contains(QStringLiteral("is behind the head")))
        << cut.warnings.join(u'\n').toStdString();
    EXPECT_EQ(heldHead(), held);

    // Events are never changed or removed by a station; no station writes
    // another's events or head, and a head never goes back under one key.
    PgConnection own, other;
    QString error;
    ASSERT_TRUE(own.open(url("hall1"), &error)) << error.toStdString();
    ASSERT_TRUE(other.open(url("hall2"), &error)) << error.toStdString();
    for (const char *sql : { "UPDATE qvx.alarm_events SET message = ''",
             "DELETE FROM qvx.alarm_events", "DELETE FROM qvx.ledger_heads" }) {
        const PgResult p = own.exec(sql);
        EXPECT_FALSE(p.ok()) << sql;
        EXPECT_TRUE(p.error().contains(QStringLiteral("permission denied"))) << sql;
    }
    // Unlike the statements above, this one is not stopped by a missing right, as a station has to
    // update its head with each push. It is the lower number that is refused.
    const PgResult back = own.exec("UPDATE qvx.ledger_heads SET seq = 1 WHERE station = 'hall-1'");
    EXPECT_FALSE(back.ok());
    EXPECT_TRUE(back.error().contains(QStringLiteral("can't go back")))
        << back.error().toStdString();
    // Registers hall-2 for its user first, so the refusals below concern a foreign row and not a
    // user that has no station yet.
    ASSERT_TRUE(push(1, "hall2").ok);
    EXPECT_FALSE(other
                     .exec("INSERT INTO qvx.alarm_events (station, seq, log_end, at, alarm_id, "
                           "event) VALUES ('hall-1', 99, 0, now(), '9', 'raised')")
                     .ok());
    EXPECT_FALSE(other
                     .exec("INSERT INTO qvx.ledger_heads (station, seq, hash, key_fingerprint) "
                           "VALUES ('hall-1', 99, repeat('0', 64), '')")
                     .ok());
    // Another station's head is out of reach: the update finds no row of its own.
    const PgResult moved = other.exec(
        "UPDATE qvx.ledger_heads SET seq = 999, hash = repeat('0', 64) WHERE station = 'hall-1'");
    // A row the policy hides is no error for UPDATE, it simply isn't found. The number of affected
    // rows therefore has to be checked besides ok().
    EXPECT_TRUE(moved.ok()) << moved.error().toStdString();
    EXPECT_EQ(moved.affected(), 0);
    EXPECT_EQ(heldHead(), held);
    // Events 1, 2, 3, 4, 6 and 7 are joined by semicolons, so five of the six follow one. The
    // refused row 99 would make it more.
    EXPECT_EQ(events().count(u";hall-1,"), 5);
}

// A server that hangs (every process of it stopped, as a frozen host or a
// dead network leaves it) holds neither a push nor the live feed beyond their
// limits; once it runs again the next push catches up.
TEST_F(SiteDb, AHungServerHoldsNoPushOrLiveFeedBeyondItsLimit)
{
    writeReport(0, QStringLiteral("a1_Air.rep"), yearLines(1, 30));
    PgConnection open;
    QString error;
    open.setTimeLimit(2000);
    ASSERT_TRUE(open.open(url("hall1"), &error)) << error.toStdString();
    // Held by a pointer so that the test can end the feed at a chosen moment, while the server
    // hangs.
    auto feed
        = std::make_unique<SiteLiveFeed>(SiteSettings { url("hall1"), QStringLiteral("hall-1") });
    feed->timeLimitMs = 2000;
    feed->post(
        { { QStringLiteral("a"), 1, QStringLiteral("Air"), QStringLiteral("21.5"), false } });
    // The feed stores its values in the background, so the test looks again every 50 ms, for about
    // 5 seconds at most.
    for (int i = 0;
         i < 100 && cluster.admin("SELECT count(*) FROM qvx.live_values").text(0, 0) != u"1"; ++i)
        QThread::msleep(50);
    ASSERT_EQ(
        cluster.admin("SELECT value FROM qvx.live_values").text(0, 0), QStringLiteral("21.5"));
    // Taken once the feed, open and the admin connection are all connected, so that the processes
    // serving them are in the list too.
    const QList<int> pids = cluster.serverProcesses();
    ASSERT_GE(pids.size(), 3);
    // Freezes the processes for as long as it lives. The destructor wakes them even when a failed
    // check leaves the block early; otherwise the cluster could not be shut down in an orderly
    // way.
    struct Stopped
    {
        QList<int> pids;
        explicit Stopped(QList<int> p)
            : pids(std::move(p))
        {
            // The postmaster is first in the list, so it can't start new processes while the
            // others are being stopped.
            for (const int pid : pids)
                ::kill(pid, SIGSTOP);
        }
        ~Stopped()
        {
            for (const int pid : pids)
                ::kill(pid, SIGCONT);
        }
    };
    {
        const Stopped stopped(pids);
        QElapsedTimer clock;
        clock.start();
        // A connection made before: its first statement gets no answer.
        const PushResult r = PushStation(open, { roots[0], QStringLiteral("hall-1"), {}, 2000 });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(SiteTexts::NoAnswer.arg(2))) << r.error.toStdString();
        // After a timeout nobody knows how far the statement got, so the connection is given up
        // and not used again.
        EXPECT_FALSE(open.isOpen());
        // restart() returns the time so far and begins anew, so each of the three steps is
        // measured by itself. The bounds lie well above the 2-second limits to allow for a slow
        // machine.
        EXPECT_LT(clock.restart(), 8000);

        // A new connection: connect_timeout ends it.
        const CliResult cli = qvx(
            { QStringLiteral("push"), QStringLiteral("--root"), roots[0], QStringLiteral("--db"),
                url("hall1") + QStringLiteral("&connect_timeout=2"), QStringLiteral("--station"),
                QStringLiteral("hall-1"), QStringLiteral("--timeout"), QStringLiteral("2") });
        // The system still accepts the connection on the socket of a stopped server, but no answer
        // follows, so without connect_timeout the command would go on waiting.
        EXPECT_EQ(cli.rc, 3) << cli.err.toStdString();
        EXPECT_TRUE(cli.err.contains(QStringLiteral("can't connect"))) << cli.err.toStdString();
        EXPECT_LT(clock.restart(), 15000);

        // The live feed's connection hangs with its next store: the feed ends all the same.
        feed->post(
            { { QStringLiteral("a"), 1, QStringLiteral("Air"), QStringLiteral("22.0"), false } });
        // Gives the feed time to start the store, so that it is already waiting for the server
        // when it is told to end.
        QThread::msleep(200);
        feed.reset();
        EXPECT_LT(clock.restart(), 8000);
    }
    // The block has ended and the server runs again. One ordinary push has to deliver all 720
    // hours, as the two before it stored none.
    const CliResult r = qvxPush(0, "hall1");
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(count(), 30 * 24);
}
