/*
 * Runs downloads against simulated devices, reached over TCP or a pseudo-terminal, and checks
 * which days are requested, what reaches the report files and where the next run will start. A
 * test sets the clock, adds a simulator and fills a slot of Devices before it starts a whole run,
 * a month range, one device or one channel. Hooks called before an exchange or on a received day
 * reply inject faults and cancels at an exact point. Recorded commands and shared state such as
 * StopReading carry over between the phases of a test, so they are cleared where a later check
 * depends on them.
 */
#include "tests/download/DownloadFixture.h"

#include "config/DeviceList.h"
#include "core/DeviceStatus.h"
#include "download/DownloadTexts.h"
#include "report/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <optional>

namespace {

// 1403/02/10 (year 3, month 2, day 10) is 29 April 2024.
const QDate Ordibehesht10 { 2024, 4, 29 };

QDateTime at(const QDate &date, int h, int m)
{
    return QDateTime(date, QTime(h, m));
}

} // namespace

// The three runs share one state: each starts from the Last_ref the run before it left, so their
// order and the clock times 10:20, 10:50 and 11:05 matter. Only the hour decides between the
// second and the third: 10:50 is still hour 10, 11:05 is not.
TEST_F(DownloadFixture, IncrementalRunAcrossDaysThenSameHourSkipThenNextHour)
{
    SYSTEMTIME check;
    // The conversion is asserted first, because the expected days and file names below are written
    // in this calendar. If it were off, the test stops here instead of failing later with
    // misleading day lists.
    DateToShamsi(check, Ordibehesht10);
    ASSERT_EQ(check.wYear, 3);
    ASSERT_EQ(check.wMonth, 2);
    ASSERT_EQ(check.wDay, 10);

    setNow(at(Ordibehesht10, 10, 20));
    QvxSim &sim = addSim(QStringLiteral("a"), QStringLiteral("TH"));
    setDevice(0, QStringLiteral("a"), tcpAddress(sim, 1),
        { QStringLiteral("Room"), QStringLiteral("Hall") }, shamsi(3, 2, 5));

    DownloadRunResult r = BtnGetAllClick(state, ctx);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.failedDevices, 0);
    EXPECT_TRUE(r.lastRefreshWritten);
    // One step for each channel of the single device, so two channels give a maximum of 2, and a
    // clean run ends exactly on it.
    EXPECT_EQ(progress.runMaximum, 2);
    EXPECT_EQ(progress.runPosition, 2);
    EXPECT_EQ(progress.caption, DownloadTexts::RunComplete);
    EXPECT_EQ(progress.steps,
        QStringList({ QStringLiteral("reading Room a1 data ..."), DownloadTexts::StepOk,
            QStringLiteral("reading Hall a2 data ..."), DownloadTexts::StepOk }));

    const QString room = root + QStringLiteral("3/a1_Room.rep");
    const QString hall = root + QStringLiteral("3/a2_Hall.rep");
    QList<DayAsked> expected;
    // The start day and the current day are both included: 5 to 10 gives six days. Channel 0 is
    // finished before channel 1 begins, and daysAsked() is compared in that order.
    for (int ch = 0; ch < 2; ++ch)
        for (int d = 5; d <= 10; ++d)
            expected.append({ 3, ch, 2, d });
    EXPECT_EQ(daysAsked(), expected);
    QStringList lines = fileLines(room);
    // One header line plus the six days 5 to 10.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SenPara(0,1,QVX202,a,1,T,")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2,5,")));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("2,10,")));
    EXPECT_TRUE(lines[6].endsWith(QStringLiteral(",3,0")));
    EXPECT_EQ(fileLines(hall).size(), 7);
    // A successful channel moves its start point up to the time of this run. The next run reads it
    // back, which is why day 10 and hour 10 are what the later phases build on.
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref, Devices[0].Sensor[0].Now_ref);
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref.wHour, 10);
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref.wMinute, 20);
    EXPECT_TRUE(Devices[0].Sensor[1].Visit);
    EXPECT_EQ(fileLines(root + QStringLiteral("Last_refresh.txt")).value(1),
        QStringLiteral("a,T,0,0,3,2,10,10,20,"));

    // 10:50: fetched within this hour, nothing is asked for.
    setNow(at(Ordibehesht10, 10, 50));
    commands.clear();
    r = BtnGetAllClick(state, ctx);
    // Not even the header is requested when the hour has not changed, yet the run still counts as
    // complete and writes Last_refresh.txt.
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_TRUE(r.lastRefreshWritten);

    // A comment written between the runs stays, and the day it follows stays too.
    const QString comment = QStringLiteral("Comment,2,1403/02/10 note");
    // This copy is taken before the comment is appended, so it holds 7 lines and the file then has
    // 8. The check after the third run rebuilds those 8 from it.
    lines = fileLines(room);
    ASSERT_TRUE(writeTextFile(room, lines + QStringList { comment }));
    const QString oldHallHeader = fileLines(hall).value(0);
    const QString oldHallLast = fileLines(hall).value(6);

    // 11:05 and the device's log moved on: day 10 is fetched again, in full.
    setNow(at(Ordibehesht10, 11, 5));
    commands.clear();
    r = BtnGetAllClick(state, ctx);
    EXPECT_EQ(daysAsked(), QList<DayAsked>({ { 3, 0, 2, 10 }, { 3, 1, 2, 10 } }));
    const QStringList roomAfter = fileLines(room);
    // The 8 old lines plus a new day 10. Because the comment is now the last line, the earlier day
    // 10 before it is not replaced and the fresh one goes to the end.
    ASSERT_EQ(roomAfter.size(), 9);
    EXPECT_EQ(roomAfter.mid(0, 8), lines + QStringList { comment });
    EXPECT_TRUE(roomAfter[8].startsWith(QStringLiteral("2,10,")));

    const QStringList hallAfter = fileLines(hall);
    // Without a comment after it, the old day 10 is the last line and gives way to the new one, so
    // the file stays at 7 lines.
    ASSERT_EQ(hallAfter.size(), 7);
    EXPECT_EQ(hallAfter[0], oldHallHeader);
    EXPECT_TRUE(hallAfter[6].startsWith(QStringLiteral("2,10,")));
    EXPECT_NE(hallAfter[6], oldHallLast); // hour 11 is logged now
    // The counters run on over all three runs while commands holds just the third. The 14 is the
    // first run: 2 channels x (header + 6 days). The second run adds nothing.
    EXPECT_EQ(ProgSet.CntSent, commands.size() + 14);
    EXPECT_EQ(ProgSet.CntRecive, ProgSet.CntSent);
}

// The start point lies in year 3 and the clock in year 4. One run covers the rest of the old year
// only, and leaves a start point in the new year for a later run.
TEST_F(DownloadFixture, YearTurnFetchesTheRestOfTheOldYearThenMovesToTheNewOne)
{
    // 1404/01/02: year 4, month 1, day 2 is 22 March 2025.
    const QDate nowDate(2025, 3, 22);
    SYSTEMTIME check;
    DateToShamsi(check, nowDate);
    ASSERT_EQ(check.wYear, 4);
    ASSERT_EQ(check.wMonth, 1);
    ASSERT_EQ(check.wDay, 2);
    setNow(at(nowDate, 9, 30));
    QvxSim &sim = addSim(QStringLiteral("a"), QStringLiteral("T"));
    setDevice(
        0, QStringLiteral("a"), tcpAddress(sim, 2), { QStringLiteral("Room") }, shamsi(3, 12, 25));

    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    EXPECT_TRUE(r.lastRefreshWritten);
    QList<DayAsked> expected;
    // Months 1 to 6 have 31 days and months 7 to 11 have 30, so 186 + 150 = 336 days come before
    // month 12. Day 25 of it is therefore 361 and day 30 is 366.
    for (int d = 25; d <= 30; ++d)
        expected.append({ 3, 0, 12, d }); // days 361..366, day 366 as 12/30
    EXPECT_EQ(daysAsked(), expected);
    EXPECT_EQ(fileLines(root + QStringLiteral("3/a1_Room.rep")).size(), 7);
    // Both dates were moved to day 1 of month 1, hour 1, of the new year, not to the clock's 1/2
    // 9:30. Otherwise the new year's first days would be passed over without having been fetched.
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref, Devices[0].Sensor[0].Now_ref);
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref.wYear, 4);
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref.wMonth, 1);
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref.wDay, 1);
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref.wHour, 1);
    EXPECT_EQ(YearChanged, 1);
    EXPECT_EQ(dialog.messages.size(), 1); // the year-change message of the Last_refresh writer
    // Fields 4 to 7 of the device's line are year, month, day and hour of the start point.
    EXPECT_EQ(fileLines(root + QStringLiteral("Last_refresh.txt")).value(1).section(u',', 4, 7),
        QStringLiteral("4,1,1,1"));
}

// A serial device gets a single pass: the first rejected day fails the channel, and the two days
// already accepted are dropped with it.
TEST_F(DownloadFixture, SerialDeviceFailingOnDayThreeOfTenWritesNothing)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &sim = addSim(QStringLiteral("s"), QStringLiteral("T"));
    const QString pty = sim.openPty();
    ASSERT_FALSE(pty.isEmpty());
    setDevice(0, QStringLiteral("s"), pty, { QStringLiteral("Room") }, shamsi(3, 2, 1));
    // GetSensorGraph is called directly here, so the test itself supplies the end of the range and
    // the report path.
    Devices[0].Sensor[0].Now_ref = shamsi(3, 2, 10, 12);
    Devices[0].Sensor[0].parent = root + QStringLiteral("s1_Room.rep");
    int exchanges = 0;
    // Exchange 1 is the header and exchanges 2 and 3 are days 1 and 2, so the fourth is day 3. The
    // assignment also puts the flag back to false on the other exchanges, so just one reply is
    // spoiled.
    beforeExchange = [&](const QString &) { sim.config().otherChannel = ++exchanges == 4; };

    EXPECT_EQ(GetSensorGraph(ctx, Devices[0], 0), SensorFailed);
    EXPECT_EQ(daysAsked().size(), 3);
    // The number is the day of the year that failed: 31 days of month 1 plus 3 gives 34.
    EXPECT_EQ(progress.steps, QStringList { QStringLiteral("Retrying34") });
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(QFile::exists(Devices[0].Sensor[0].parent));
}

TEST_F(DownloadFixture, NetworkDeviceRetriesFromTheLastAcceptedDayAndGivesUpAfterFivePasses)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &sim = addSim(QStringLiteral("n"), QStringLiteral("T"));
    setDevice(
        0, QStringLiteral("n"), tcpAddress(sim, 3), { QStringLiteral("Room") }, shamsi(3, 2, 1));
    Devices[0].Sensor[0].Now_ref = shamsi(3, 2, 4, 12);
    Devices[0].Sensor[0].parent = root + QStringLiteral("n1_Room.rep");

    // Day 3 fails once: the next pass starts again at day 2, the last accepted.
    int exchanges = 0;
    beforeExchange = [&](const QString &) { sim.config().otherChannel = ++exchanges == 4; };
    EXPECT_EQ(GetSensorGraph(ctx, Devices[0], 0), SensorOk);
    QList<DayAsked> days;
    // Pass one asks 1, 2 and 3, where 3 is rejected; pass two asks 2, 3 and 4. Six requests with
    // one rejection leave five day lines, with day 2 among them twice.
    for (int d : { 1, 2, 3, 2, 3, 4 })
        days.append({ 3, 0, 2, d });
    EXPECT_EQ(daysAsked(), days);
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(progress.steps, QStringList { QStringLiteral("Retrying34") });
    const QStringList lines = fileLines(Devices[0].Sensor[0].parent);
    ASSERT_EQ(lines.size(), 1 + 5); // day 2 twice: harmless, the reader keeps the later one
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2,2,")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("2,2,")));

    // Every day request rejected: five passes, five reconnects, nothing written.
    QFile::remove(Devices[0].Sensor[0].parent);
    commands.clear();
    progress.steps.clear();
    connects = 0;
    // Only day requests are spoiled, so the header still succeeds. No day is ever accepted, so
    // each pass starts again at day 1 of month 2, which is day 32 of the year.
    beforeExchange = [&](const QString &c) { sim.config().otherChannel = c.contains(u"GetLog"); };
    EXPECT_EQ(GetSensorGraph(ctx, Devices[0], 0), SensorFailed);
    EXPECT_EQ(daysAsked(), QList<DayAsked>(5, { 3, 0, 2, 1 }));
    EXPECT_EQ(connects, 5);
    EXPECT_EQ(progress.steps, QStringList(5, QStringLiteral("Retrying32")));
    EXPECT_FALSE(QFile::exists(Devices[0].Sensor[0].parent));
}

TEST_F(DownloadFixture, CancelAfterAnAcceptedDayMergesTheDaysSoFar)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &sim = addSim(QStringLiteral("c"), QStringLiteral("T"));
    setDevice(
        0, QStringLiteral("c"), tcpAddress(sim, 4), { QStringLiteral("Room") }, shamsi(3, 2, 1));
    Devices[0].Sensor[0].Now_ref = shamsi(3, 2, 10, 12);
    Devices[0].Sensor[0].parent = root + QStringLiteral("c1_Room.rep");
    int days = 0;
    // The hook sees day replies but not the header's, so the count of 5 is day 5 itself. That day
    // was answered properly, so it is kept, the channel ends as SensorOk and days 6 to 10 are not
    // requested.
    progress.onReceived = [&](const QString &) {
        if (++days == 5) StopReading = 1; // Cancel pressed while the fifth day was under way
    };
    EXPECT_EQ(GetSensorGraph(ctx, Devices[0], 0), SensorOk);
    EXPECT_EQ(daysAsked().size(), 5);
    EXPECT_EQ(fileLines(Devices[0].Sensor[0].parent).size(), 1 + 5);

    // Cancel during a day that then fails: nothing written, no further pass.
    QFile::remove(Devices[0].Sensor[0].parent);
    StopReading = 0;
    days = 0;
    connects = 0;
    // The && keeps the header out of the count, because days goes up only for a GetLog command.
    // The third day is the one rejected.
    beforeExchange = [&](const QString &c) {
        sim.config().otherChannel = c.contains(u"GetLog") && ++days == 3;
    };
    // This hook runs for the rejected reply too, so the cancel is already set when the day is
    // judged. The cancel then rules out the reconnect a network device would otherwise get, and
    // days 1 and 2 are not written.
    progress.onReceived = [&](const QString &) {
        if (days == 3) StopReading = 1;
    };
    EXPECT_EQ(GetSensorGraph(ctx, Devices[0], 0), SensorFailed);
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(QFile::exists(Devices[0].Sensor[0].parent));
}

TEST_F(DownloadFixture, ProgressCountsAndPerDeviceFailuresOverThreeDevices)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &a = addSim(QStringLiteral("a"), QStringLiteral("TT"));
    QvxSim &b = addSim(QStringLiteral("b"), QStringLiteral("TT"));
    QvxSim &c = addSim(QStringLiteral("c"), QStringLiteral("TT"));
    const QString ptyB = b.openPty();
    ASSERT_FALSE(ptyB.isEmpty());
    const QStringList names { QStringLiteral("One"), QStringLiteral("Two") };
    setDevice(0, QStringLiteral("a"), tcpAddress(a, 5), names, shamsi(3, 2, 9));
    setDevice(1, QStringLiteral("b"), ptyB, names, shamsi(3, 2, 9));
    setDevice(2, QStringLiteral("c"), tcpAddress(c, 6), names, shamsi(3, 2, 9));
    b.config().otherChannel = true; // b fails on its first channel

    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    EXPECT_EQ(progress.runMaximum, 6);
    // The two good devices move the position by 2 each, one per channel. The failing device b
    // accounts for 3, although its second channel is never read.
    EXPECT_EQ(progress.runPosition, 2 + 3 + 2);
    EXPECT_EQ(r.failedDevices, 1);
    EXPECT_TRUE(r.lastRefreshWritten);
    // The comparison is with the whole list, so it also shows that devices a and c raised no
    // message.
    EXPECT_EQ(
        progress.messages, QStringList { DownloadTexts::DeviceUnreachable + QStringLiteral("b") });
    EXPECT_TRUE(progress.steps.contains(DownloadTexts::StepReadError + QStringLiteral("b")));
    EXPECT_FALSE(progress.steps.contains(QStringLiteral("reading Two b2 data ...")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("3/c2_Two.rep")));
    EXPECT_FALSE(Devices[1].Sensor[0].Visit);
    EXPECT_EQ(Devices[1].Sensor[0].Last_ref, shamsi(3, 2, 9)); // b starts there again next time
    // Frames out and replies in: a and c: 2 channels x (header + 2 days); b: header + 1 day.
    EXPECT_EQ(ProgSet.CntSent, 12 + 2);
    // The reply b sent for the wrong channel counts as received even though it was rejected, so
    // both counters agree.
    EXPECT_EQ(ProgSet.CntRecive, 12 + 2);
}

// Device a is complete when the cancel takes effect, so its new start point stays in memory.
// Last_refresh.txt is written for the run as a whole and is left out once the run is cancelled.
TEST_F(DownloadFixture, CancelledRunKeepsDatesInMemoryButWritesNoLastRefresh)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &a = addSim(QStringLiteral("a"), QStringLiteral("T"));
    QvxSim &b = addSim(QStringLiteral("b"), QStringLiteral("T"));
    setDevice(0, QStringLiteral("a"), tcpAddress(a, 7), { QStringLiteral("One") }, shamsi(3, 2, 9));
    setDevice(1, QStringLiteral("b"), tcpAddress(b, 8), { QStringLiteral("One") }, shamsi(3, 2, 9));
    // Days are fetched in rising order from 9 to 10, so the reply for month 2, day 10 is the last
    // one device a needs.
    progress.onReceived = [&](const QString &reply) {
        if (reply.contains(u"\"3,0,0,2,10,"))
            StopReading = 1; // cancel while device a's last day is fetched
    };
    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.lastRefreshWritten);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("Last_refresh.txt")));
    EXPECT_TRUE(Devices[0].Sensor[0].Visit);
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref.wDay, 10);
    EXPECT_FALSE(Devices[1].Sensor[0].Visit); // the run stopped before device b
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("3/b1_One.rep")));

    // The flag stays set: a later run fetches nothing until something clears it.
    commands.clear();
    const DownloadRunResult again = BtnGetAllClick(state, ctx);
    EXPECT_TRUE(again.cancelled);
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("Last_refresh.txt")));
}

TEST_F(DownloadFixture, UnwritableReportFolderIsReportedForThatDeviceAndTheRunGoesOn)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &a = addSim(QStringLiteral("a"), QStringLiteral("TT"));
    QvxSim &b = addSim(QStringLiteral("b"), QStringLiteral("T"));
    setDevice(0, QStringLiteral("a"), tcpAddress(a, 9),
        { QStringLiteral("One"), QStringLiteral("Two") },
        shamsi(2, 12, 29)); // year folder "2" can't be made: a file has its name
    setDevice(
        1, QStringLiteral("b"), tcpAddress(b, 10), { QStringLiteral("One") }, shamsi(3, 2, 9));
    QFile blocker(root + QStringLiteral("2"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    // A folder that can't be made goes to errors, not to messages. There is one entry for the
    // device although it has two channels, as the second is not tried.
    EXPECT_EQ(progress.errors,
        QStringList { DownloadTexts::CannotConnectPrefix + QStringLiteral("Dev a")
            + DownloadTexts::CannotConnectIn + Devices[0].IP });
    EXPECT_FALSE(progress.steps.contains(QStringLiteral("reading Two a2 data ...")));
    // The start point is unchanged, so the next run asks for the same days again.
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref, shamsi(2, 12, 29));
    EXPECT_EQ(r.failedDevices, 1);
    EXPECT_EQ(fileLines(root + QStringLiteral("3/b1_One.rep")).size(), 3);
    EXPECT_TRUE(r.lastRefreshWritten);
}

// The to-month 2 comes before the from-month 10, and the range then ends with month 12 of the same
// year instead of going on into the next. Months 1 to 9 have 6 x 31 + 3 x 30 = 276 days, so it
// starts at day 277 and covers 90.
TEST_F(DownloadFixture, MonthRangeFromTenToTwoAsksDays277To366AndChangesNoState)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &sim = addSim(QStringLiteral("r"), QStringLiteral("TT"));
    const QString address = tcpAddress(sim, 11);
    setDevice(0, QStringLiteral("r"), address, { QStringLiteral("In"), QStringLiteral("Out") },
        shamsi(3, 2, 9));
    const Device_Rec before = Devices[0];
    YearChanged = 0;
    StopReading = 1; // a run clears it as it starts

    const QList<QStringList> rows = DeviceGridRows(state);
    ASSERT_EQ(rows.size(), 1);
    // The range run gets its device from this row text, not from Devices. Field 1 is the address,
    // the channel names start at field 2 and field 6 is the name used in the report files, which
    // is the layout the hand-made rows below follow.
    EXPECT_EQ(DeviceGridItem(rows[0]), QStringLiteral("Dev r,%1,In,Out,,,r,T,,,").arg(address));
    const QString prefix = root + QStringLiteral("range_");
    const MonthRangeResult r = RunMonthRange(ctx, DeviceFromGridRow(rows[0]), 2, 10, 2, prefix);

    const QList<DayAsked> asked = daysAsked();
    ASSERT_EQ(asked.size(), 2 * 90);
    // Indexes 0 to 89 belong to the first channel and 90 to 179 to the second, so the checks at 89
    // and 90 pin down where one ends and the other begins.
    EXPECT_EQ(asked.first(), (DayAsked { 2, 0, 10, 1 }));
    EXPECT_EQ(asked[89], (DayAsked { 2, 0, 12, 30 }));
    EXPECT_EQ(asked[90], (DayAsked { 2, 1, 10, 1 }));
    EXPECT_TRUE(r.downloaded);
    EXPECT_EQ(r.openFile, prefix + QStringLiteral("r1_In.rep"));
    EXPECT_EQ(fileLines(prefix + QStringLiteral("r2_Out.rep")).size(), 91);
    EXPECT_EQ(progress.runMaximum, 3);
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref, before.Sensor[0].Last_ref);
    EXPECT_EQ(YearChanged, 0);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("Last_refresh.txt")));

    // Month 7 to 7: days 187..216; the empty thirteenth to-month runs on to day 396.
    commands.clear();
    (void)RunMonthRange(ctx,
        DeviceFromGridRow(
            { QString(), address, QStringLiteral("In"), {}, {}, {}, QStringLiteral("r") }),
        2, 7, 7, prefix);
    EXPECT_EQ(daysAsked().size(), 30);
    EXPECT_EQ(daysAsked().last(), (DayAsked { 2, 0, 7, 30 }));
    commands.clear();
    (void)RunMonthRange(ctx,
        DeviceFromGridRow(
            { QString(), address, QStringLiteral("In"), {}, {}, {}, QStringLiteral("r") }),
        2, 12, 13, prefix);
    // Month 12 starts at day 337. With the thirteenth month counted as 30 more days the range ends
    // at 366 + 30 = 396, which makes 60 days, the last asked for as 13/30.
    EXPECT_EQ(daysAsked().size(), 396 - 337 + 1);
    EXPECT_EQ(daysAsked().last(), (DayAsked { 2, 0, 13, 30 }));
}

TEST_F(DownloadFixture, DeviceVanishingMidDownloadFailsTheChannelAndDamagesNoReport)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &tcp = addSim(QStringLiteral("t"), QStringLiteral("T"));
    QvxSim &next = addSim(QStringLiteral("u"), QStringLiteral("T"));
    // This simulator is added last although its device sits in slot 1, because the hook below
    // removes it with sims.pop_back().
    QvxSim &serial = addSim(QStringLiteral("p"), QStringLiteral("T"));
    const QString pty = serial.openPty();
    ASSERT_FALSE(pty.isEmpty());
    setDevice(
        0, QStringLiteral("t"), tcpAddress(tcp, 12), { QStringLiteral("One") }, shamsi(3, 2, 5));
    setDevice(1, QStringLiteral("p"), pty, { QStringLiteral("One") }, shamsi(3, 2, 5));
    setDevice(
        2, QStringLiteral("u"), tcpAddress(next, 13), { QStringLiteral("One") }, shamsi(3, 2, 9));
    // Reports from an earlier download that must come out unchanged.
    ASSERT_TRUE(QDir().mkdir(root + QStringLiteral("3")));
    const QStringList old { QStringLiteral("old header"), QStringLiteral("2,4,old day") };
    for (const char *name : { "3/t1_One.rep", "3/p1_One.rep" })
        ASSERT_TRUE(writeTextFile(root + QString::fromLatin1(name), old));

    tcp.config().closeAfter = 3; // header + 2 days, then half a reply and the connection reset
    int headers = 0;
    int serialDays = 0;
    // Headers tell the devices apart: the second one belongs to the serial device, and the days
    // counted after it are its own. Once the third device's header has been sent the count is 3
    // and nothing more is removed.
    beforeExchange = [&](const QString &c) {
        if (c.startsWith(QStringLiteral("ASenPara")))
            ++headers;
        else if (headers == 2 && ++serialDays == 3)
            sims.pop_back(); // the pseudo-terminal goes away under the serial link on its third day
    };
    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    EXPECT_EQ(r.failedDevices, 2);
    EXPECT_EQ(progress.messages,
        QStringList({ DownloadTexts::DeviceUnreachable + QStringLiteral("t"),
            DownloadTexts::DeviceUnreachable + QStringLiteral("p") }));
    // Days accepted before the connection broke are not merged, so the old report is still there
    // line for line. The third device shows that the run goes on after two failures.
    EXPECT_EQ(fileLines(root + QStringLiteral("3/t1_One.rep")), old);
    EXPECT_EQ(fileLines(root + QStringLiteral("3/p1_One.rep")), old);
    EXPECT_EQ(fileLines(root + QStringLiteral("3/u1_One.rep")).size(), 3);
}

TEST_F(DownloadFixture, StartPointPastTheLastDayOfTheYearEndsInsteadOfRetryingForever)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &sim = addSim(QStringLiteral("z"), QStringLiteral("T"));
    setDevice(
        0, QStringLiteral("z"), tcpAddress(sim, 14), { QStringLiteral("Room") }, shamsi(3, 12, 31));
    Devices[0].Sensor[0].Now_ref = shamsi(3, 12, 30, 12); // day 367 to day 366
    Devices[0].Sensor[0].parent = root + QStringLiteral("z1_Room.rep");
    // 336 days before month 12 plus 31 gives 367, one past the end of the range at 366. With no
    // day to ask for, the channel fails at once, without a request or a reconnect.
    EXPECT_EQ(SensorDayRange(Devices[0].Sensor[0]).start, 367);
    EXPECT_EQ(GetSensorGraph(ctx, Devices[0], 0), SensorFailed);
    EXPECT_TRUE(daysAsked().isEmpty());
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(QFile::exists(Devices[0].Sensor[0].parent));
}

TEST_F(DownloadFixture, RefusedExchangesAreNoDeviceFailure)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &sim = addSim(QStringLiteral("r"), QStringLiteral("T"));
    setDevice(
        0, QStringLiteral("r"), tcpAddress(sim, 15), { QStringLiteral("One") }, shamsi(3, 2, 9));
    // Someone else's run holds the connection: every exchange of this device
    // is refused, which says nothing about the device.
    RunGuard other(ctx.link());
    ASSERT_TRUE(other.acquired());
    const Device_Rec d = GetDeviceData(ctx, Devices[0], root);
    EXPECT_TRUE(ctx.refused);
    EXPECT_EQ(ctx.failedDevices, 0);
    EXPECT_TRUE(progress.messages.isEmpty());
    EXPECT_FALSE(progress.steps.contains(DownloadTexts::StepReadError + QStringLiteral("r")));
    EXPECT_FALSE(d.Sensor[0].Visit);
    EXPECT_EQ(d.Sensor[0].Last_ref, shamsi(3, 2, 9));
    EXPECT_EQ(sim.framesReceived(), 0);

    // A run asked for meanwhile does nothing and says so.
    ctx.refused = false;
    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.failedDevices, 0);
    EXPECT_FALSE(r.lastRefreshWritten);
    EXPECT_EQ(progress.messages, QStringList { DownloadTexts::RunRefused });
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("Last_refresh.txt")));
    EXPECT_EQ(Devices[0].Sensor[0].Now_ref, SYSTEMTIME {}); // the device table untouched
    EXPECT_EQ(sim.framesReceived(), 0);
}

TEST_F(DownloadFixture, SecondRunStartedDuringARunIsRefusedAndWritesNothing)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &sim = addSim(QStringLiteral("a"), QStringLiteral("T"));
    setDevice(
        0, QStringLiteral("a"), tcpAddress(sim, 16), { QStringLiteral("One") }, shamsi(3, 2, 8));
    // The second run starts from an event handled while the first waits for
    // its first day, as a nested event loop would run a button press.
    RecordingProgress secondProgress;
    // Empty optionals show whether the nested calls ran at all. Without them a timer that never
    // fired would look like a pair of default results.
    std::optional<DownloadRunResult> second;
    std::optional<MonthRangeResult> range;
    beforeExchange = [&](const QString &c) {
        // Waits for the first day request, and does nothing more once the second run has left its
        // result.
        if (second || !c.contains(u"GetLog")) return;
        QTimer::singleShot(0, [&] {
            // A context of its own, but on the same connection: that shared connection is what
            // makes the nested run and the nested range be refused.
            DownloadContext ctx2(connection, ProgSet.RootDir);
            ctx2.progress = &secondProgress;
            ctx2.rootDir = root;
            second = BtnGetAllClick(state, ctx2);
            range = RunMonthRange(
                ctx2, DeviceFromGridRow(DeviceGridRows(state).value(0)), 3, 1, 1, root + u'x');
            EXPECT_FALSE(QFile::exists(root + QStringLiteral("Last_refresh.txt")));
        });
    };
    const DownloadRunResult first = BtnGetAllClick(state, ctx);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->refused);
    EXPECT_EQ(second->failedDevices, 0);
    EXPECT_FALSE(second->lastRefreshWritten);
    ASSERT_TRUE(range.has_value());
    EXPECT_TRUE(range->refused);
    EXPECT_FALSE(range->downloaded);
    // One refusal for the run and one for the month range, and both go to the nested caller's
    // progress.
    EXPECT_EQ(secondProgress.messages, QStringList(2, DownloadTexts::RunRefused));
    EXPECT_TRUE(secondProgress.steps.isEmpty());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("xr1_One.rep")));

    // The first run went on undisturbed: both days, Last_refresh.txt once.
    EXPECT_FALSE(first.refused);
    EXPECT_EQ(first.failedDevices, 0);
    EXPECT_TRUE(first.lastRefreshWritten);
    EXPECT_EQ(daysAsked(), QList<DayAsked>({ { 3, 0, 2, 8 }, { 3, 0, 2, 9 }, { 3, 0, 2, 10 } }));
    // The header and days 8, 9 and 10.
    EXPECT_EQ(fileLines(root + QStringLiteral("3/a1_One.rep")).size(), 4);
}

TEST_F(DownloadFixture, AnswerLeftInTheSerialPortIsNotTakenForTheFirstReply)
{
    setNow(at(Ordibehesht10, 12, 0));
    QvxSim &sim = addSim(QStringLiteral("s"), QStringLiteral("T"));
    const QString pty = sim.openPty();
    ASSERT_FALSE(pty.isEmpty());
    setDevice(0, QStringLiteral("s"), pty, { QStringLiteral("Air") }, shamsi(3, 2, 8));
    // An earlier program asked for a day of channel 0 and was killed before
    // the answer came: the answer waits in the terminal's input.
    {
        DeviceConnection killed;
        // With one try of 50 ms against an answer delayed by 150 ms, the exchange gives up before
        // the answer is sent. The pause of 300 ms after closing then leaves it time to arrive in
        // the terminal.
        killed.settings.serialTimeOutMs = 50;
        killed.settings.serialTries = 1;
        sim.config().delayMs = 150;
        (void)killed.exchange(Cmd::GetLogDay.arg(3).arg(0).arg(2).arg(1), Devices[0]);
        killed.closeSerial();
    }
    (void)PauseFor(300);
    sim.config().delayMs = 0;
    QStringList replies;
    progress.onReceived = [&](const QString &r) { replies << r; };

    const DownloadRunResult r = BtnGetAllClick(state, ctx);
    EXPECT_EQ(r.failedDevices, 0);
    EXPECT_TRUE(r.lastRefreshWritten);
    EXPECT_TRUE(progress.messages.isEmpty());
    const QStringList report = fileLines(root + QStringLiteral("3/s1_Air.rep"));
    ASSERT_EQ(report.size(), 4); // the header and days 8, 9, 10
    EXPECT_TRUE(report[0].startsWith(QLatin1String("SenPara(0,1,QVX202,s,1,")))
        << qPrintable(report[0]);
    // Day replies only, and exactly the three that were asked for. The leftover answer was for day
    // 1 of the same channel, so taking it would show up here as a fourth reply or a wrong first
    // one.
    ASSERT_EQ(replies.size(), 3);
    EXPECT_TRUE(replies[0].contains(QLatin1String("\"3,0,0,2,8,"))) << qPrintable(replies[0]);
    EXPECT_EQ(sim.framesReceived(), 1 + 1 + 3); // the killed request, the header, three days
}
