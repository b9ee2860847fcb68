/*
 * Checks how the time kept for each device channel is read from Last_refresh.txt and written back.
 * A line names its channel by device ID, type and channel number, so the device list has to be
 * loaded first; LoadDeviceStatus does both in that order. SaveLastRefresh writes the times held in
 * memory, while ResetLastRefresh writes one given date for the named channels and leaves memory as
 * it is until the next load.
 */
#include "core/CoreTexts.h"
#include "core/DeviceStatus.h"
#include "tests/core/CoreFixture.h"

namespace {

class LastRefreshTest : public CoreFixture
{
protected:
    // Sets just the five fields a line of the file stores, with a two-digit year; the others stay
    // as a new SYSTEMTIME has them.
    static SYSTEMTIME at(int y, int m, int d, int h, int min)
    {
        SYSTEMTIME t;
        t.wYear = quint16(y);
        t.wMonth = quint16(m);
        t.wDay = quint16(d);
        t.wHour = quint16(h);
        t.wMinute = quint16(min);
        return t;
    }
};

TEST_F(LastRefreshTest, ReaderAppliesGoodLinesAndSkipsTheRest)
{
    install(QStringLiteral("example.txt"));
    // The name is spelled in another case on purpose: the reader has to find the file all the
    // same.
    install(QStringLiteral("last_refresh_quirks.txt"), QStringLiteral("last_refresh.TXT"));
    ASSERT_TRUE(LoadDeviceStatus(state).ok());

    const Device_Rec &a = Devices[0];
    EXPECT_EQ(a.Sensor[0].Last_ref, at(3, 7, 2, 11, 30)); // the later of two lines wins
    EXPECT_EQ(a.Sensor[0].ID, QStringLiteral("a"));
    EXPECT_EQ(a.Sensor[0].Now_ref.wHour, 14);
    // Channel 2 has no name: its line still applies (and is never written back).
    EXPECT_EQ(a.Sensor[2].Last_ref, at(0, 6, 1, 4, 5));
    EXPECT_EQ(a.Sensor[2].SenNumber, 2);
    EXPECT_TRUE(a.Sensor[2].LastRef);
    // Channel 1 had only skipped lines (empty ID/type, too few separators,
    // channel 4 and -1): it keeps today at hour 1.
    EXPECT_EQ(a.Sensor[1].Last_ref.wHour, 1);
    EXPECT_EQ(a.Sensor[1].Last_ref.wDay, 1);
    // The ID of a channel is filled in from its line, so an empty one shows that no line was
    // applied.
    EXPECT_TRUE(a.Sensor[1].ID.isEmpty());
    EXPECT_EQ(Devices[1].Sensor[1].Last_ref, at(2, 12, 29, 23, 59));
    EXPECT_TRUE(box.messages.isEmpty());
}

TEST_F(LastRefreshTest, BadNumberStopsAtTheLineAndNamesIt)
{
    install(QStringLiteral("example.txt"));
    install(QStringLiteral("last_refresh_bad_number.txt"), QStringLiteral("Last_refresh.txt"));
    const LoadReport r = LoadDeviceStatus(state);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(
        r.errors[0], QStringLiteral("Last_refresh.txt, line 3: 'x' is not a valid integer value"));
    EXPECT_EQ(box.messages, r.errors);
    // Comes from the line before the bad one and is kept.
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref, at(3, 5, 31, 10, 45));
    EXPECT_EQ(Devices[1].Sensor[0].Last_ref.wHour, 1); // after the bad line: not read
    EXPECT_EQ(ProgSet.TotalDev, 1); // the load still finished
}

TEST_F(LastRefreshTest, SaveWritesNamedChannelsAndReadsBack)
{
    install(QStringLiteral("example.txt"));
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    Devices[0].Sensor[1].Name.clear(); // channels 0 and 2 named: BeginSen 0 and 2
    Devices[0].Sensor[2].Name = QStringLiteral("Third");
    Devices[0].Sensor[0].Last_ref = at(0, 12, 30, 23, 5); // year 1400 is written as 0
    Devices[0].Sensor[2].Last_ref = at(3, 1, 2, 3, 4);
    Devices[1].Sensor[1].Last_ref = at(99, 6, 31, 0, 0);
    ASSERT_TRUE(SaveLastRefresh(state));
    EXPECT_TRUE(box.messages.isEmpty());
    // Channels without a name get no line, EndSen is written as 0 and each data line ends with a
    // comma. The line for b, channel 0 holds the start value of the load: today at hour 1, minute
    // 35 of the pinned clock.
    const QByteArray expected = "Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute\r\n"
                                "a,T,0,0,0,12,30,23,5,\r\n"
                                "a,T,2,0,3,1,2,3,4,\r\n"
                                "b,T,0,0,3,7,1,1,35,\r\n"
                                "b,T,1,0,99,6,31,0,0,\r\n";
    EXPECT_EQ(fileBytes(path(QStringLiteral("Last_refresh.txt"))), expected);

    // Keeps the times as they were saved; two are wiped next, so only reading the file can bring
    // them back.
    const auto before = Devices;
    Devices[0].Sensor[0].Last_ref = SYSTEMTIME {};
    Devices[1].Sensor[1].Last_ref = SYSTEMTIME {};
    Sensor_Rec scratch;
    // mid(1) leaves out the header, whose cells are not numbers.
    for (const QString &line : readLines(QStringLiteral("Last_refresh.txt")).mid(1))
        ASSERT_TRUE(ParseLastRefreshLine(state, line, scratch));
    for (int i = 0; i < 2; ++i) {
        for (int s = 0; s < 4; ++s) {
            const SYSTEMTIME &got = Devices[i].Sensor[s].Last_ref;
            const SYSTEMTIME &want = before[i].Sensor[s].Last_ref;
            if (before[i].Sensor[s].Name.isEmpty()) continue;
            // The file stores no seconds or weekday, so both sides are cut down to the five stored
            // fields before they are compared.
            EXPECT_EQ(at(got.wYear, got.wMonth, got.wDay, got.wHour, got.wMinute),
                at(want.wYear, want.wMonth, want.wDay, want.wHour, want.wMinute))
                << i << s;
        }
    }
}

TEST_F(LastRefreshTest, SaveShowsYearMessageAndReplacesAnyCaseOfTheName)
{
    install(QStringLiteral("example.txt"));
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    writeLines(QStringLiteral("LAST_REFRESH.TXT"), { QStringLiteral("old") });
    YearChanged = 1;
    ASSERT_TRUE(SaveLastRefresh(state));
    // The message does not stop the save, which still returns true and writes the file.
    EXPECT_EQ(box.messages, QStringList { CoreTexts::YearChangedMessage });
    EXPECT_TRUE(CoreTexts::YearChangedMessage.endsWith(QStringLiteral("  ")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no second file
    // The header and the four named channels of the example make five lines; "old" is gone.
    EXPECT_EQ(readLines(QStringLiteral("LAST_REFRESH.TXT")).size(), 5);
}

TEST_F(LastRefreshTest, SaveRemovesTheLeftoverOfAKilledSave)
{
    install(QStringLiteral("example.txt"));
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    // A run killed between writing the new file and renaming it left this.
    writeLines(QStringLiteral("Last_refresh.txt.kQzvXa"), { QStringLiteral("half") });
    // Begins like a leftover but has to survive: the clean-up must not delete everything that
    // starts with the file's name.
    writeLines(QStringLiteral("Last_refresh.txt.bak"), { QStringLiteral("the user's") });
    ASSERT_TRUE(SaveLastRefresh(state));
    EXPECT_EQ(QDir(dir.path()).entryList({ QStringLiteral("Last_refresh.txt*") }, QDir::Files),
        (QStringList {
            QStringLiteral("Last_refresh.txt"), QStringLiteral("Last_refresh.txt.bak") }));
}

TEST_F(LastRefreshTest, ResetWritesOneDateForEveryNamedChannel)
{
    install(QStringLiteral("example.txt"));
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    const SYSTEMTIME kept = Devices[0].Sensor[0].Last_ref;
    // The year is passed as two digits, 1403 % 100 = 3. Hour and minute are not parameters and are
    // written as 1.
    ASSERT_TRUE(ResetLastRefresh(state, 1403 % 100, 5, 31));
    EXPECT_EQ(readLines(QStringLiteral("Last_refresh.txt")),
        (QStringList { CoreTexts::LastRefreshHeader, QStringLiteral("a,T,0,0,3,5,31,1,1,"),
            QStringLiteral("a,T,1,0,3,5,31,1,1,"), QStringLiteral("b,T,0,0,3,5,31,1,1,"),
            QStringLiteral("b,T,1,0,3,5,31,1,1,") }));
    EXPECT_EQ(Devices[0].Sensor[0].Last_ref, kept); // memory changes only at the next start
    // This load stands for the next start and brings the written date into memory.
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    EXPECT_EQ(Devices[1].Sensor[1].Last_ref, at(3, 5, 31, 1, 1));
}

} // namespace
