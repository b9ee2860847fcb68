// The cycle's decisions without a device: replies, clocks, the tick's timing,
// the live chart's lines and alarm edges.
#include "monitor/Monitor.h"
#include "core/TextFile.h"
#include "monitor/MonitorTexts.h"
#include "report/ReportFile.h"
#include "tests/TestProgramState.h"
#include "tests/viewer/ReportFixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Wraps members in a GetTemp object. The default tail puts more text, with a brace of its own,
// after the JSON, so a reader has to find where the object ends instead of parsing the whole
// reply.
QString online(const QString &members, const QString &tail = QStringLiteral(":1234,a}"))
{
    return QStringLiteral("{\"GetTemp\":{%1}}").arg(members) + tail;
}

// Fields without a parameter, such as wSecond, keep the defaults of SYSTEMTIME, so two results
// with equal arguments compare equal.
SYSTEMTIME at(int y, int m, int d, int h, int mi)
{
    SYSTEMTIME t;
    t.wYear = quint16(y);
    t.wMonth = quint16(m);
    t.wDay = quint16(d);
    t.wHour = quint16(h);
    t.wMinute = quint16(mi);
    return t;
}

} // namespace

// Table test of ReadLiveReply: a reply either yields four display texts or is refused as a whole,
// even when its sensor values could be read.
TEST(Replies, LiveValuesAsTheTitlesShowThem)
{
    struct Case
    {
        const char *what;
        QString reply;
        std::optional<std::array<QString, 4>> values; // nullopt: nothing shown
    };
    // The values shared by several cases: two ordinary readings around the two that must come out
    // as D.C.
    const QString all = QStringLiteral(
        "\"Sensor0\":\"21.5\",\"Sensor1\":\"150.0\",\"Sensor2\":\"1150\",\"Sensor3\":\"-3.2\"");
    // Alarm is a bit mask over the sensors, lowest bit first: 5 = 1 + 4 marks Sensor0 and Sensor2,
    // and 8 marks Sensor3, whose empty value then shows as the bare mark. It may be a number or a
    // string holding an integer, but not 1.5 or true. GetTemp at index 0 counts as not found,
    // while one leading $ is enough to make the same kind of reply readable.
    const Case cases[] = {
        { "150.0 and 1150 read D.C.", online(all + QStringLiteral(",\"Alarm\":\"0\",\"ID\":\"a\"")),
            std::array<QString, 4> { u"21.5"_s, u"D.C."_s, u"D.C."_s, u"-3.2"_s } },
        { "mask 5 marks sensors 1 and 3",
            online(all + QStringLiteral(",\"Alarm\":\"5\",\"ID\":\"a\"")),
            std::array<QString, 4> { u"21.5(Alarm)"_s, u"D.C."_s, u"D.C.(Alarm)"_s, u"-3.2"_s } },
        { "numbers and a leading $",
            QStringLiteral("$")
                + online(QStringLiteral("\"Sensor0\":21.5,\"Sensor1\":4,\"Sensor2\":\"x\","
                                        "\"Sensor3\":\"\",\"Alarm\":8,\"ID\":\"a\"")),
            std::array<QString, 4> { u"21.5"_s, u"4"_s, u"x"_s, u"(Alarm)"_s } },
        { "GetTemp at the first character",
            QStringLiteral("GetTemp{\"GetTemp\":{\"Sensor0\":\"1\",\"Alarm\":\"0\"}}"),
            std::nullopt },
        { "no GetTemp", QStringLiteral("{\"GetTimeDate\":{}}"), std::nullopt },
        { "alarm not an integer", online(all + QStringLiteral(",\"Alarm\":\"1.5\",\"ID\":\"a\"")),
            std::nullopt },
        { "alarm missing", online(all + QStringLiteral(",\"ID\":\"a\"")), std::nullopt },
        { "alarm true", online(all + QStringLiteral(",\"Alarm\":true,\"ID\":\"a\"")),
            std::nullopt },
        { "not JSON", QStringLiteral(" GetTemp ... Time Out"), std::nullopt },
        { "cut short", QStringLiteral("{\"GetTemp\":{\"Sensor0\":\"2"), std::nullopt },
        { "GetTemp not an object", QStringLiteral("{\"GetTemp\":\"21\",\"Alarm\":\"0\"}"),
            std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<LiveReading> r = ReadLiveReply(c.reply);
        // Presence has to match first, because the comparison below dereferences both optionals. A
        // mismatch ends the test, so later cases do not run.
        ASSERT_EQ(r.has_value(), c.values.has_value());
        if (r) {
            EXPECT_EQ(r->values, *c.values);
        }
    }
}

// JSon2Online writes into the caller's strings and leaves those without a member in the reply as
// they were. The reply counts sensors from 0 and the parameters from 1, so Sensor1 lands in st2.
TEST(Replies, JSon2OnlineKeepsAbsentMembersAndTakesTheReplyId)
{
    QString st1 = QStringLiteral("old"), st2, st3, st4, alarm, mem, id;
    ASSERT_TRUE(JSon2Online(
        online(QStringLiteral("\"Sensor1\":\"7\",\"MemErr\":\"1\",\"ID\":\"b\",\"Other\":{}")), st1,
        st2, st3, st4, alarm, mem, id));
    // The reply has no Sensor0, so the earlier text stays. A caller that reuses its strings would
    // see old values here.
    EXPECT_EQ(st1, u"old"_s);
    EXPECT_EQ(st2, u"7"_s);
    EXPECT_EQ(mem, u"1"_s);
    EXPECT_EQ(id, u"b"_s);
    // Braces inside a string don't end the object early.
    ASSERT_TRUE(JSon2Online(
        QStringLiteral("{\"GetTemp\":{\"ID\":\"}{\"}}:1,a}"), st1, st2, st3, st4, alarm, mem, id));
    EXPECT_EQ(id, u"}{"_s);
}

// The reader takes date and time members as strings or numbers, here Day, and ignores what follows
// the object.
TEST(Replies, ClockReply)
{
    SYSTEMTIME t = at(0, 0, 0, 0, 0);
    // A marker value: the reply says 9 seconds, and 42 must survive.
    t.wSecond = 42;
    ASSERT_TRUE(JSon2DateTime(QStringLiteral("{\"GetTimeDate\":{\"Year\":\"3\",\"Month\":\"6\","
                                             "\"Day\":25,\"Hour\":\"10\",\"Minute\":\"5\","
                                             "\"Second\":\"9\"}}:99,a}"),
        t));
    EXPECT_EQ(t, [] {
        SYSTEMTIME e = at(3, 6, 25, 10, 5);
        e.wSecond = 42; // not the reader's field
        return e;
    }());
    // Covers empty and non-JSON text, a GetTimeDate that is no object, a member that is no number,
    // and the reply to another command.
    for (const char *bad : { "", "Time Out", "{\"GetTimeDate\":\"x\"}",
             "{\"GetTimeDate\":{\"Hour\":\"ten\"}}", "{\"TimeDate\":{\"Set\":\"OK\"}}" }) {
        SCOPED_TRACE(bad);
        SYSTEMTIME u = at(1, 2, 3, 4, 5);
        EXPECT_FALSE(JSon2DateTime(QString::fromUtf8(bad), u));
        // A refused reply must leave the caller's time untouched, so the start value has a
        // different number in each field set here.
        EXPECT_EQ(u, at(1, 2, 3, 4, 5));
    }
}

// The minutes compare the time of day alone, and agreement also needs the same year, month and
// day.
TEST(Clocks, AgreeWithinTheDayUnder90Minutes)
{
    struct Case
    {
        SYSTEMTIME pc, device;
        int minutes;
        bool agree;
    };
    // The limit is exclusive and works in both directions: 89 minutes agree, 90 do not. A
    // difference in day, month or year fails even at 0 minutes apart. There is no wrap at
    // midnight: 23:50 is minute 1430 and 0:10 is minute 10, which gives 1420, not 20.
    const Case cases[] = {
        { at(3, 6, 25, 10, 0), at(3, 6, 25, 11, 29), 89, true },
        { at(3, 6, 25, 10, 0), at(3, 6, 25, 11, 30), 90, false },
        { at(3, 6, 25, 11, 30), at(3, 6, 25, 10, 0), 90, false },
        { at(3, 6, 25, 10, 0), at(3, 6, 24, 10, 0), 0, false }, // another day
        { at(3, 6, 25, 10, 0), at(3, 7, 25, 10, 0), 0, false },
        { at(3, 6, 25, 10, 0), at(4, 6, 25, 10, 0), 0, false },
        { at(3, 6, 25, 23, 50), at(3, 6, 25, 0, 10), 1420, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClockMinutesApart(c.pc, c.device), c.minutes);
        EXPECT_EQ(ClocksAgree(c.pc, c.device), c.agree);
    }
    // Numbers are written without leading zeros, so 9:07 reads 9:7, and an empty string closes the
    // block.
    EXPECT_EQ(ClockMismatchLines(QStringLiteral("a"), at(3, 6, 25, 10, 0), at(3, 6, 24, 9, 7)),
        (QStringList { MonitorTexts::ClockMismatch + QStringLiteral("Device ID =a"),
            QStringLiteral("PC Date    :3/6/25 10:0"), QStringLiteral("Device Date:3/6/24 9:7"),
            QString() }));
}

// PeriodicPollDevice is called once per tick and returns the device to poll or -1. Its progress
// carries over from call to call, so the same set must be passed each time.
TEST(Timing, PeriodicPollVisitsDevicesInOrderEveryRefreshTicks)
{
    program_rec set;
    set.refresh = 5;
    // TotalDev is the last device index, not a count: 2 means devices 0, 1 and 2.
    set.TotalDev = 2;
    set.CurDev = 2; // where a full pass leaves it
    std::vector<int> polled;
    for (int tick = 1; tick <= 20; ++tick) {
        const int d = PeriodicPollDevice(set);
        // Packs tick and device into one number: 101 is tick 10, device 1. The expected list is
        // device 0 at tick 5, 1 at 10, 2 at 15, and 0 again at 20.
        if (d >= 0) polled.push_back(tick * 10 + d);
    }
    EXPECT_EQ(polled, (std::vector<int> { 50, 101, 152, 200 }));

    // A refresh of 0 turns periodic polling off.
    set.refresh = 0;
    for (int tick = 0; tick < 100; ++tick)
        EXPECT_EQ(PeriodicPollDevice(set), -1);
}

// The download is due in the first two seconds of minute 1 of an hour, unless the last run was
// already in that hour.
TEST(Timing, HourlyDownloadAtMostOncePerHour)
{
    // An hour and a bit of one-second ticks.
    const QDateTime start(QDate(2024, 9, 15), QTime(9, 59, 0));
    QDateTime last;
    QList<QDateTime> runs;
    // The ticks run from 9:59:00 to 11:00:39, so they pass 10:01 but stop short of 11:01, and one
    // run is expected.
    for (int s = 0; s < 3700; ++s) {
        const QDateTime now = start.addSecs(s);
        if (HourlyDownloadDue(now, last)) {
            runs.append(now);
            // The caller must store the run time. Without it the tick at 10:01:01 would be due as
            // well, as the check with an empty last time shows.
            last = now;
        }
    }
    EXPECT_EQ(runs, (QList<QDateTime> { QDateTime(QDate(2024, 9, 15), QTime(10, 1, 0)) }));
    // A tick that comes late within the two seconds still runs it; the same hour of another day
    // too.
    EXPECT_TRUE(HourlyDownloadDue(QDateTime(QDate(2024, 9, 15), QTime(10, 1, 1)), {}));
    EXPECT_FALSE(HourlyDownloadDue(QDateTime(QDate(2024, 9, 15), QTime(10, 1, 2)), {}));
    EXPECT_TRUE(HourlyDownloadDue(QDateTime(QDate(2024, 9, 16), QTime(10, 1, 0)), runs.front()));
}

// Gives the chart tests a temporary report folder and device list. A test names its sensors,
// writes their reports, then lets the model draw; no device or window is involved.
class LiveChartTest : public ::testing::Test, protected TestProgramState
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetModuleState();
        root = dir.path() + u'/';
        // The reports go into this subfolder; the tests draw with wYear = 3 to match.
        QDir(root).mkdir(QStringLiteral("3"));
    }
    // Names a device's first sensors and then renumbers the chart indexes over the whole device
    // list, skipping unnamed sensors. Two names on device 0 and one on device 1 give indexes 0, 1
    // and 2. Call it before drawing or marking, since the lines are found by these indexes.
    void name(int dev, const QString &id, const QStringList &names)
    {
        Devices[size_t(dev)].ID = id;
        for (int k = 0; k < names.size(); ++k)
            Devices[size_t(dev)].Sensor[size_t(k)].Name = names[k];
        LastDevIndex = std::max(LastDevIndex, dev);
        int n = 0;
        for (int i = 0; i <= LastDevIndex; ++i)
            for (auto &s : Devices[size_t(i)].Sensor)
                if (!s.Name.isEmpty()) s.ChartIndex = n++;
    }
    // Takes the complete list of days, header excluded. A failed ASSERT in here leaves this helper
    // but not the calling test.
    void report(const QString &id, int k, const QString &sensor, const QStringList &days)
    {
        ASSERT_FALSE(fixture::WriteReport(root + QStringLiteral("3"), ReportFileName(id, k, sensor),
            QStringList { fixture::Header() } + days)
                         .isEmpty());
    }
    QTemporaryDir dir;
    QString root;
    LiveChartModel model { state };
};

// A day has eight groups of three hours, and a group's point stands at its end. After one leading
// null point, group g (from 0) of day d has index 1 + (d - 1) * 8 + g, so day 2 starts at 9 and
// day 3 at 17.
TEST_F(LiveChartTest, MonthLengthAndThreeHourGroups)
{
    name(0, QStringLiteral("a"), { QStringLiteral("Store") });
    // Day 2: one reading in the first group, none in the second.
    std::vector<std::optional<double>> day2(24, 20.0);
    day2[0] = std::nullopt;
    day2[1] = std::nullopt;
    day2[2] = 5.0;
    day2[3] = day2[4] = day2[5] = std::nullopt;
    report(QStringLiteral("a"), 0, QStringLiteral("Store"),
        { fixture::DayLineT(6, 1, 10.0), fixture::DayLineT(6, 2, day2),
            fixture::DayLineT(7, 1, 12.0), fixture::DayLineT(12, 30, 1.0) });

    SYSTEMTIME t1;
    t1.wYear = 3;
    struct Case
    {
        int month, days;
    };
    for (const Case c : { Case { 6, 31 }, Case { 7, 30 }, Case { 12, 30 } }) {
        t1.wMonth = quint16(c.month);
        EXPECT_EQ(model.DrawAll(t1, root), 1);
        const auto &p = model.lines[0].points;
        // 31 days give 1 + 31 * 8 = 249 points and 30 days give 241, whether or not the report has
        // lines for those days.
        ASSERT_EQ(p.size(), size_t(1 + c.days * 8)) << c.month;
        EXPECT_TRUE(p.front().isNull());
        EXPECT_DOUBLE_EQ(p.front().x, 1.0);
        // The first group of day 1 ends at hour 3, and 1 + 3/24 = 1.125. The last group of the
        // month therefore ends at days + 1.
        EXPECT_DOUBLE_EQ(p[1].x, 1.125);
        EXPECT_DOUBLE_EQ(p.back().x, c.days + 1.0);
    }
    EXPECT_EQ(ChartInfo.Avr_Hour, 3);
    // The loop above ended on month 12, so month 6 is drawn again before its values are checked.
    t1.wMonth = 6;
    model.DrawAll(t1, root);
    const auto &p = model.lines[0].points;
    EXPECT_NEAR(p[1].y, 10.0, 1e-9);
    // The mean is taken over the hours that were read: 5.0 / 1, not 5.0 / 3.
    EXPECT_NEAR(p[9].y, 5.0, 1e-9); // day 2, hours 0-2: only hour 2 read
    EXPECT_TRUE(p[10].isNull()); // day 2, hours 3-5: nothing
    EXPECT_NEAR(p[11].y, 20.0, 1e-9);
    EXPECT_TRUE(p[17].isNull()); // day 3 has no line
}

// Counts file reads through the model's report cache: two draws of two unchanged reports cost two
// reads, not four.
TEST_F(LiveChartTest, ARedrawReadsOnlyTheReportsThatChanged)
{
    name(0, QStringLiteral("a"), { QStringLiteral("Store"), QStringLiteral("Door") });
    report(QStringLiteral("a"), 0, QStringLiteral("Store"), { fixture::DayLineT(6, 1, 10.0) });
    report(QStringLiteral("a"), 1, QStringLiteral("Door"), { fixture::DayLineT(6, 1, 4.0) });
    SYSTEMTIME t1;
    t1.wYear = 3;
    t1.wMonth = 6;
    EXPECT_EQ(model.DrawAll(t1, root), 2);
    EXPECT_EQ(model.DrawAll(t1, root), 2);
    EXPECT_EQ(model.reports.fileReads(), 2);
    // From memory, the lines and the header's limits are those of the file.
    EXPECT_NEAR(model.lines[0].points[1].y, 10.0, 1e-9);
    EXPECT_NEAR(model.lines[1].points[1].y, 4.0, 1e-9);
    const double low = ChartInfo.hys1L;
    // Overwrites the limit with a value the report does not hold, so the check below passes only
    // if a redraw from memory sets it again.
    ChartInfo.hys1L = -999;
    model.DrawAll(t1, root);
    EXPECT_EQ(ChartInfo.hys1L, low);
    // A download appends a day: that report alone is read again.
    report(QStringLiteral("a"), 0, QStringLiteral("Store"),
        { fixture::DayLineT(6, 1, 12.0), fixture::DayLineT(6, 2, 12.0) });
    model.DrawAll(t1, root);
    EXPECT_EQ(model.reports.fileReads(), 3);
    EXPECT_NEAR(model.lines[0].points[1].y, 12.0, 1e-9);
    EXPECT_NEAR(model.lines[0].points[9].y, 12.0, 1e-9);
    EXPECT_NEAR(model.lines[1].points[1].y, 4.0, 1e-9);
}

// Pins the limits of the chart's line array: indexes 0 to 28 get title and history, 29 a title
// alone, and 30 nothing.
TEST_F(LiveChartTest, ThirtyOneSensorsIndex29TitledWithoutHistoryThe31stWithoutLine)
{
    for (int d = 0; d < 8; ++d) {
        QStringList names;
        // Seven devices have four sensors and the eighth has three, 28 + 3 = 31, so the chart
        // indexes run from 0 to 30.
        for (int k = 0; k < 4 && d * 4 + k < 31; ++k)
            names.append(QStringLiteral("S%1").arg(d * 4 + k));
        const QString id = QString(QChar(u'a' + d));
        name(d, id, names);
        for (int k = 0; k < names.size(); ++k)
            report(id, k, names[k], { fixture::DayLineT(6, 1, 10.0 + k) });
    }
    SYSTEMTIME t1;
    t1.wYear = 3;
    t1.wMonth = 6;
    // The result still counts the sensor at index 30, although it gets no line.
    EXPECT_EQ(model.DrawAll(t1, root), 31);
    for (int i = 0; i < 29; ++i) {
        EXPECT_TRUE(model.lines[size_t(i)].active);
        EXPECT_EQ(model.lines[size_t(i)].points.size(), 1u + 31 * 8) << i;
    }
    EXPECT_TRUE(model.lines[29].active);
    EXPECT_EQ(model.lines[29].title, u"S29"_s);
    EXPECT_EQ(model.SeriesSensorName[29], u"S29"_s);
    EXPECT_TRUE(model.lines[29].points.empty());
    EXPECT_FALSE(model.lines[30].active);
    EXPECT_TRUE(model.lines[30].points.empty());
}

// SetOnLineTemp looks the device up by ID and returns the index of the line it titled, or nothing.
TEST_F(LiveChartTest, LiveTitleGoesToTheFirstDeviceOfAnId)
{
    name(0, QStringLiteral("7"), { QStringLiteral("Store"), QStringLiteral("Hum") });
    name(1, QStringLiteral("7"), { QStringLiteral("Other") });
    model.MarkSensors();
    // Index2 is 1 here, yet the title goes to device 0, the first with ID 7. The title joins the
    // ID, the sensor number from 1, the name and the value: "7" and "1" make 71.
    EXPECT_EQ(model.SetOnLineTemp(QStringLiteral("21.5"), QStringLiteral("7"), 1, 0), 0);
    EXPECT_EQ(model.lines[0].title, u"71_Store : 21.5"_s);
    EXPECT_EQ(model.SetOnLineTemp(QStringLiteral("D.C."), QStringLiteral("7"), 1, 1), 1);
    EXPECT_EQ(model.lines[1].title, u"72_Hum : D.C."_s);
    EXPECT_EQ(model.lines[2].title, u"Other"_s);
    // Unknown ID, an unnamed sensor, a sensor number outside 0..3: nothing.
    EXPECT_FALSE(model.SetOnLineTemp(QStringLiteral("1"), QStringLiteral("9"), 0, 0));
    // Device 0 has names for sensors 0 and 1, so sensor 2 exists but is unnamed.
    EXPECT_FALSE(model.SetOnLineTemp(QStringLiteral("1"), QStringLiteral("7"), 0, 2));
    EXPECT_FALSE(model.SetOnLineTemp(QStringLiteral("1"), QStringLiteral("7"), 0, 4));
    // A device at index 30 gets no live titles.
    ResetModuleState();
    name(30, QStringLiteral("z"), { QStringLiteral("Far") });
    // Index 3 is a usable line, so the refusal below comes from the device's position and not from
    // its chart index.
    Devices[30].Sensor[0].ChartIndex = 3;
    EXPECT_FALSE(model.SetOnLineTemp(QStringLiteral("1"), QStringLiteral("z"), 0, 0));
}

// AlarmWatch remembers the last state per device ID and sensor. A reading that is already in alarm
// when first seen counts as rising.
TEST(Alarms, NoticeOnARisingEdgeOnly)
{
    AlarmWatch w;
    const QString a = QStringLiteral("a");
    EXPECT_FALSE(w.rising(a, 1, QStringLiteral("21.0")));
    EXPECT_TRUE(w.rising(a, 1, QStringLiteral("21.5(Alarm)")));
    EXPECT_FALSE(w.rising(a, 1, QStringLiteral("21.6(Alarm)"))); // stays set
    EXPECT_TRUE(w.rising(a, 2, QStringLiteral("D.C."))); // another sensor, first seen
    EXPECT_FALSE(w.rising(a, 2, QStringLiteral("D.C.")));
    // D.C. and the alarm mark are separate conditions: one that appears while the other holds
    // still gives a notice.
    EXPECT_TRUE(w.rising(a, 2, QStringLiteral("D.C.(Alarm)"))); // the alarm bit rises too
    EXPECT_FALSE(w.rising(a, 1, QStringLiteral("20.0")));
    EXPECT_TRUE(w.rising(a, 1, QStringLiteral("25.0(Alarm)"))); // set again after clearing
    // Sensor 1 of device a is already in alarm; device b has its own state and so rises too.
    EXPECT_TRUE(w.rising(QStringLiteral("b"), 1, QStringLiteral("25.0(Alarm)")));
}

// Writes log lines, reads them back, and builds the drift report from the same lines.
TEST(ClockLog, RecordsReadBackAndDriftReport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ClockLog.txt"));
    const QDateTime t0(QDate(2024, 9, 15), QTime(10, 0, 0));
    // Device a gains 20 minutes a day, from 0 to 20 to 40, while b stays at 0. The lines alternate
    // a, b, so index 2 is a's second check.
    for (int day = 0; day < 3; ++day) {
        ASSERT_TRUE(AppendClockLog(path,
            { t0.addDays(day), QStringLiteral("a"),
                QStringLiteral("3/6/%1 10:%2").arg(25 + day).arg(day * 20), day * 20 }));
        ASSERT_TRUE(AppendClockLog(
            path, { t0.addDays(day), QStringLiteral("b"), QStringLiteral("3/6/25 10:0"), 0 }));
    }
    const auto file = readTextFile(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->lines.size(), 6);
    EXPECT_EQ(file->lines[0], u"2024-09-15T10:00:00,a,3/6/25 10:0,0"_s);
    const auto r = ParseClockLogLine(file->lines[2]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->minutes, 20);

    QStringList lines = file->lines;
    // A line cut off in mid-write must be skipped without spoiling the report, even though it
    // names device a.
    lines.insert(1, QStringLiteral("half a line,a"));
    const QStringList report = ClockDriftReport(lines, QStringLiteral("a"));
    // One heading, three checks and a summary make five lines, so index 3 is the last check.
    ASSERT_EQ(report.size(), 5);
    EXPECT_EQ(report[0], u"Device a"_s);
    EXPECT_TRUE(report[3].contains(QLatin1String("40 min")));
    // The rate is the change divided by the time between first and last check: 40 minutes / 2 days
    // = 20 a day.
    EXPECT_EQ(report[4], u"  3 checks, 0 -> 40 min over 2.0 days, 20.0 min a day"_s);
    // An empty ID reports both devices, five lines each.
    EXPECT_EQ(ClockDriftReport(lines, {}).size(), 10);
}
