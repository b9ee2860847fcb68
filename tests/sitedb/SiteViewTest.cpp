// The site view offscreen against a throwaway PostgreSQL cluster: the tree of
// stations, devices and channels; a channel's month drawn from the database
// exactly as the station's own file draws it; its compliance PDF; and a live
// value and open alarms arriving through NOTIFY (the view never polls).
#include "tests/sitedb/PgCluster.h"
#include "tests/sitedb/ReportLines.h"

#include "core/TextFile.h"
#include "monitor/AlarmLog.h"
#include "monitor/AlarmTexts.h"
#include "sitedb/SitePush.h"
#include "sitedb/SiteSchema.h"
#include "sitedb/SiteTexts.h"
#include "sitedb/ui/SiteView.h"
#include "tests/TestProgramState.h"
#include "viewer/ui/ChartDraw.h"

#include <qcustomplot.h>

#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

// Each test gets its own cluster holding one pushed station, Hall 1, and no live values or alarms
// yet. Members are destroyed in reverse order, so the station's connection goes before the cluster
// it is connected to; keep cluster declared first.
class SiteViewTest : public ::testing::Test, protected TestProgramState
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(cluster.start(&error)) << error.toStdString();
        ASSERT_TRUE(InitSiteSchema(cluster.adminConnection(), &error)) << error.toStdString();
        // CREATE ROLE ... IN ROLE fails when the group role does not exist, so this has to come
        // after the schema set-up. hall1 writes as a station, inspector only gets what the viewer
        // group may do.
        ASSERT_TRUE(
            cluster.admin("CREATE ROLE hall1 LOGIN PASSWORD 'pw-h' IN ROLE qvx_station").ok());
        ASSERT_TRUE(
            cluster.admin("CREATE ROLE inspector LOGIN PASSWORD 'pw-i' IN ROLE qvx_viewer").ok());
        // The connection URLs name only a role; libpq looks the password up in this file. Host,
        // port and database are wildcards, so the entries fit wherever the cluster listens.
        QFile pass(cluster.folder() + QStringLiteral("/pgpass"));
        ASSERT_TRUE(pass.open(QIODevice::WriteOnly));
        pass.write("*:*:*:hall1:pw-h\n*:*:*:inspector:pw-i\n");
        pass.close();
        // On Unix libpq ignores a password file that group or others can access, and the logins
        // below would then fail.
        ASSERT_TRUE(pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        // The variable holds for the whole process, so it serves both the station's connection
        // here and the view's own; it must be set before either one opens.
        qputenv("PGPASSFILE", pass.fileName().toLocal8Bit());

        root = cluster.folder() + QStringLiteral("/station/");
        QDir().mkpath(root + QStringLiteral("3"));
        // Days 20..70 of 1403 with a hole on day 40, and a second channel.
        fileLines = yearLines(20, 70, [](int n, int h) { return n == 40 && h < 5; });
        // The file name carries the device letter and the channel: a1_Air and a2_Wall both end up
        // under device "a" in the tree.
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("3/a1_Air.rep"), fileLines));
        ASSERT_TRUE(writeTextFile(root + QStringLiteral("3/a2_Wall.rep"), yearLines(20, 30)));
        ASSERT_TRUE(station.open(cluster.url(QStringLiteral("hall1")), &error));
        // The push copies the report files into the database and gives device "a" its caption,
        // Cold room.
        const PushResult r = PushStation(station,
            { root, QStringLiteral("Hall 1"),
                { { QStringLiteral("a"), QStringLiteral("Cold room"), QStringLiteral("T"),
                    {} } } });
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }

    PgCluster cluster;
    PgConnection station;
    QString root;
    QStringList fileLines;
};

TEST_F(SiteViewTest, TreeChartPdfAndALiveValueAndOpenAlarmsThroughNotify)
{
    SiteView view(ProgSet);
    ASSERT_TRUE(view.connectTo(cluster.url(QStringLiteral("inspector"))))
        << view.status->text().toStdString();
    view.show();

    // station -> device -> channel
    ASSERT_EQ(view.tree->topLevelItemCount(), 1);
    QTreeWidgetItem *hall = view.tree->topLevelItem(0);
    EXPECT_EQ(hall->text(0), u"Hall 1");
    ASSERT_EQ(hall->childCount(), 1);
    QTreeWidgetItem *device = hall->child(0);
    EXPECT_EQ(device->text(0), u"Cold room (a)");
    ASSERT_EQ(device->childCount(), 2);
    EXPECT_EQ(device->child(0)->text(0), u"a1_Air");
    EXPECT_EQ(device->child(1)->text(0), u"a2_Wall");

    // Choosing the channel shows its newest month; it is the month the
    // station's own file gives through the same reader and builder.
    view.tree->setCurrentItem(device->child(0));
    const ReportHours file = ReadReportHours(fileLines);
    // Months 1 and 2 of the Shamsi year have 31 days each, so day 70 lies in month 3 and the span
    // 20..70 touches months 1 to 3, the newest first in the list.
    const QList<int> months = SpanMonths(file);
    ASSERT_FALSE(months.isEmpty());
    const MonthView &shown = view.shownMonth();
    EXPECT_EQ(shown.month, months.first());
    // BuildMonthView takes the flags as a HourValidTable, so they are copied one by one. The sizes
    // 13 and 32 let month 12 and day 31 be used directly as indexes.
    HourValidTable valid = {};
    for (int m = 0; m < 13; ++m)
        for (int d = 0; d < 32; ++d)
            for (int h = 0; h < 24; ++h)
                valid[m][d][h] = file.valid[m][d][h];
    // Built from the lines in memory, without the database, so a difference below comes from the
    // push, the stored data or the way the view reads it.
    const MonthView expected
        = BuildMonthView(months.first(), file.info, {}, file.value, valid, file.comments);
    EXPECT_EQ(shown.table.cells, expected.table.cells);
    EXPECT_EQ(shown.foot, expected.foot);
    // Compared by size only; the cells above already cover the values, and the graph must hold one
    // point for each of these entries.
    ASSERT_EQ(shown.sensor.size(), expected.sensor.size());
    EXPECT_EQ(view.chart->graph(PosSensor)->data()->size(), int(expected.sensor.size()));
    EXPECT_EQ(view.table->rowCount(), expected.table.rowCount());
    EXPECT_TRUE(view.statistics->text().startsWith(u"Mean = "));

    // The month before: the one holding the hole of day 40.
    view.showMonth(2);
    // Day 40 is past the 31 days of month 1, so the five missing hours (0 to 4) must come back
    // from the database as missing in month 2.
    const MonthView second = BuildMonthView(2, file.info, {}, file.value, valid, file.comments);
    EXPECT_EQ(view.shownMonth().table.cells, second.table.cells);

    const QString pdf = cluster.folder() + QStringLiteral("/month.pdf");
    QString error;
    ASSERT_TRUE(view.saveCompliancePdf(pdf, &error)) << error.toStdString();
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.read(5).startsWith("%PDF"));

    // A station stores live values: the server's notice brings them in.
    EXPECT_EQ(view.live->rowCount(), 0);
    ASSERT_TRUE(StoreLiveValues(station, QStringLiteral("Hall 1"),
        { { QStringLiteral("a"), 1, QStringLiteral("Air"), QStringLiteral("21.5"), false } },
        &error))
        << error.toStdString();
    // The notice is handled in the event loop, which this macro keeps running for up to 10
    // seconds; a plain comparison here would look too early.
    QTRY_COMPARE_WITH_TIMEOUT(view.live->rowCount(), 1, 10000);
    EXPECT_EQ(view.live->item(0, 0)->text(), u"Hall 1");
    EXPECT_EQ(view.live->item(0, 3)->text(), u"21.5");
    ASSERT_TRUE(StoreLiveValues(station, QStringLiteral("Hall 1"),
        { { QStringLiteral("a"), 1, QStringLiteral("Air"), QStringLiteral("31.0(Alarm)"), true } },
        &error));
    // Waits on the text, not the row count: the count is already 1 from the first value and would
    // pass before the second notice came.
    QTRY_COMPARE_WITH_TIMEOUT(view.live->item(0, 3)->text(), QStringLiteral("31.0(Alarm)"), 10000);
    // The alarm flag of a live value does not fill column 4; that column stays empty until the
    // alarm log has been pushed.
    EXPECT_EQ(view.live->item(0, 4)->text(), QString());

    // The station's alarm log reaches the database with its push: the open
    // alarms come in through the notice too, on their channel's row or on a
    // row of their own.
    AlarmEvent range;
    range.time = QDateTime::currentDateTimeUtc();
    range.event = QStringLiteral("raised");
    range.id = QStringLiteral("1");
    range.kind = AlarmKind::Range;
    range.device = QStringLiteral("a");
    range.sensor = 1;
    range.name = QStringLiteral("Air");
    range.value = QStringLiteral("31.0");
    // With device, sensor and name cleared, this alarm belongs to no channel and cannot join the
    // row of a1, so it needs a row of its own.
    AlarmEvent disk = range;
    disk.id = QStringLiteral("2");
    disk.kind = AlarmKind::Disk;
    disk.device.clear();
    disk.sensor = 0;
    disk.name.clear();
    disk.value = QStringLiteral("120 MB");
    // The copy keeps ID 1, which makes it a later step of the range alarm and not a third alarm.
    AlarmEvent ack = range;
    ack.event = QStringLiteral("acknowledged");
    ack.user = QStringLiteral("sara");
    // The log is appended to in order, so the acknowledgement has to follow the raising it refers
    // to.
    for (const AlarmEvent &e : { range, disk, ack })
        ASSERT_TRUE(AppendAlarmEvent(root + AlarmLogName, e));
    const PushResult pushed = PushStation(station, { root, QStringLiteral("Hall 1"), {} });
    ASSERT_TRUE(pushed.ok) << pushed.error.toStdString();
    // Three events give two open alarms: the range alarm joins the existing row 0, and the disk
    // alarm adds row 1.
    QTRY_COMPARE_WITH_TIMEOUT(view.live->rowCount(), 2, 10000);
    // The caption shows the alarm's latest state with the value it was raised with: "31.0" and
    // acknowledged, not raised.
    EXPECT_EQ(view.live->item(0, 4)->text(),
        AlarmTexts::KindCaptions.value(QStringLiteral("range")) + QStringLiteral(" 31.0 (")
            + AlarmTexts::StateCaptions.value(QStringLiteral("acknowledged")) + u')');
    EXPECT_EQ(view.live->item(1, 0)->text(), u"Hall 1");
    EXPECT_EQ(view.live->item(1, 3)->text(), QString());
    EXPECT_EQ(view.live->item(1, 4)->text(),
        AlarmTexts::KindCaptions.value(QStringLiteral("disk")) + QStringLiteral(" 120 MB (")
            + AlarmTexts::StateCaptions.value(QStringLiteral("raised")) + u')');
}

// Both failures go through the same view, so a refused connection must leave it able to try again
// and to replace its status text.
TEST_F(SiteViewTest, AViewerWithAWrongPasswordOrNoSchemaGetsAClearMessage)
{
    SiteView view(ProgSet);
    // No role of this name was created, so the server refuses the login itself.
    EXPECT_FALSE(view.connectTo(cluster.url(QStringLiteral("nobody"))));
    EXPECT_TRUE(view.status->text().startsWith(u"site database: can't connect"))
        << view.status->text().toStdString();
    // This database exists but InitSiteSchema never ran on it, so the view must tell a missing
    // schema from a failed connection.
    ASSERT_TRUE(cluster.admin("CREATE DATABASE empty").ok());
    EXPECT_FALSE(view.connectTo(cluster.url(QStringLiteral("postgres"), QStringLiteral("empty"))));
    EXPECT_EQ(view.status->text(), SiteTexts::NotInitialised);
}
