/*
 * Tests how DeviceStatus.txt is read into the settings and the device list, and how single
 * settings are written back to it. Most tests put a file into the fixture's temporary folder, run
 * LoadDeviceStatus on the shared state and then check Devices, ProgSet, LastDevIndex, the returned
 * report and the messages gathered by the scripted dialogs. The same load also reads
 * Last_refresh.txt, so trouble with that file shows up here too. ProgSet.RootDir must point at the
 * folder before a load, and because the state outlives a load, values of an earlier one can show
 * in a later one.
 */
#include "core/DeviceStatus.h"
#include "core/CoreTexts.h"
#include "tests/core/CoreFixture.h"

#include <QFileInfo>

#include <functional>
#include <map>

#include <sys/stat.h>

namespace {

// Shared by the UTF-16 and the cp1256 case, which have to decode to the same name.
const QString persianStore = QStringLiteral("انبار");

// Records what the main window's tiles would show.
struct RecordingTiles : DeviceTiles
{
    // Joins caption, address and first channel name with '|', so that one string comparison covers
    // a whole tile.
    void fillTile(int index, const Device_Rec &d) override
    {
        shown[index] = TileCaption(d) + u'|' + TileAddress(d) + u'|' + d.Sensor[0].Name;
    }
    // Keyed by tile index, so the size tells how many different tiles were filled; filling a tile
    // again replaces its text.
    std::map<int, QString> shown;
};

// Adds nothing to the fixture; a type of its own gives these tests their own suite name.
class DeviceStatusTest : public CoreFixture
{
};

TEST_F(DeviceStatusTest, ExampleFileFillsDevicesSettingsAndTiles)
{
    install(QStringLiteral("example.txt"));
    RecordingTiles tiles;
    EXPECT_TRUE(LoadDeviceStatus(state, &tiles).ok());
    // Last_refresh.txt does not exist here, and its absence alone raises no message.
    EXPECT_TRUE(box.messages.isEmpty());

    // An index, not a count: two devices give 1, and a file without any device line gives -1.
    // TotalDev takes the same value here.
    EXPECT_EQ(LastDevIndex, 1);
    EXPECT_EQ(ProgSet.TotalDev, 1);
    EXPECT_EQ(ProgSet.TimeOut1, 500);
    EXPECT_EQ(ProgSet.TimeOut2, 300);
    EXPECT_EQ(ProgSet.TimeOut3, 1000);
    EXPECT_EQ(ProgSet.tryCnt, 3);
    EXPECT_EQ(ProgSet.refresh, 20);
    EXPECT_EQ(ProgSet.Comment, QStringList { QStringLiteral("Cold store 2") });
    EXPECT_TRUE(ProgSet.picFileName.isEmpty());

    const Device_Rec &a = Devices[0];
    EXPECT_EQ(a.Name, QStringLiteral("Store"));
    EXPECT_EQ(a.IP, QStringLiteral("COM3"));
    EXPECT_EQ(a.ID, QStringLiteral("a"));
    EXPECT_EQ(a.SenType, QStringLiteral("T"));
    EXPECT_EQ(a.Connection, QStringLiteral("wireless"));
    EXPECT_EQ(a.Sensor[1].Name, QStringLiteral("Door"));
    EXPECT_TRUE(a.Sensor[2].Name.isEmpty());
    const Device_Rec &b = Devices[1];
    EXPECT_EQ(b.IP, QStringLiteral("127.0.1.10"));
    EXPECT_EQ(b.Connection, QStringLiteral("1"));
    // Named channels are numbered across devices in list order.
    EXPECT_EQ(a.Sensor[0].ChartIndex, 0);
    EXPECT_EQ(a.Sensor[1].ChartIndex, 1);
    // Device 0 names only channels 0 and 1, so the numbering goes on with 2 here.
    EXPECT_EQ(b.Sensor[0].ChartIndex, 2);
    EXPECT_EQ(b.Sensor[1].ChartIndex, 3);

    // No Last_refresh.txt: every channel starts today (1403/7/1) at hour 1.
    for (const Sensor_Rec &s : b.Sensor) {
        EXPECT_EQ(s.Last_ref.wYear, 3);
        EXPECT_EQ(s.Last_ref.wMonth, 7);
        EXPECT_EQ(s.Last_ref.wDay, 1);
        EXPECT_EQ(s.Last_ref.wHour, 1);
        // Only the hour is set to 1; the minute stays that of the pinned clock, 14:35.
        EXPECT_EQ(s.Last_ref.wMinute, 35);
        EXPECT_EQ(s.Now_ref.wHour, 14);
        EXPECT_TRUE(s.LastRef);
        EXPECT_FALSE(s.Visit);
    }
    // SenNumber is the position within the device, counted from 0, unlike ChartIndex, which runs
    // on across devices.
    EXPECT_EQ(b.Sensor[3].SenNumber, 3);

    ASSERT_EQ(tiles.shown.size(), 2u);
    EXPECT_EQ(tiles.shown[0], QStringLiteral("Device:Store|a,COM3|Air"));
    EXPECT_EQ(tiles.shown[1], QStringLiteral("Device:Hall|b,127.0.1.10|Temp"));
}

TEST_F(DeviceStatusTest, MissingFileLeavesOneEmptySlotWithDefaults)
{
    ProgSet.refresh = 9; // "unchanged" settings keep their value
    RecordingTiles tiles;
    EXPECT_TRUE(LoadDeviceStatus(state, &tiles).ok());
    // A missing file gives 0, one empty slot that still gets a tile, while an existing file
    // without device lines gives -1.
    EXPECT_EQ(LastDevIndex, 0);
    EXPECT_EQ(ProgSet.TotalDev, 0);
    EXPECT_EQ(ProgSet.TimeOut2, 500);
    EXPECT_EQ(ProgSet.tryCnt, 3);
    EXPECT_EQ(ProgSet.refresh, 9);
    EXPECT_EQ(tiles.shown[0], QStringLiteral("Device:|,|"));
}

// The quirks of hand-written files, one fixture each.
TEST_F(DeviceStatusTest, HandWrittenQuirks)
{
    // A fixture file and the checks to run right after its load, since the next case resets the
    // state they look at. The lambdas capture the test object to reach that state.
    struct Case
    {
        const char *fixture;
        std::function<void(const LoadReport &, const QStringList &messages)> check;
    };
    const Case cases[] = {
        { "device_in_comment.txt",
            [this](const LoadReport &r, const QStringList &) {
                EXPECT_TRUE(r.ok());
                // "Comment1 = Device room two" is a device line with too few
                // separators: neither a comment nor a slot. Comment2 has enough
                // separators to become device 1.
                EXPECT_EQ(ProgSet.Comment,
                    (QStringList { QStringLiteral("Cold store"), QStringLiteral("last line") }));
                EXPECT_EQ(LastDevIndex, 1);
                // Cells are not trimmed: the name and the address both keep their leading blank.
                EXPECT_EQ(Devices[1].Name, QStringLiteral(" device list"));
                EXPECT_EQ(Devices[1].IP, QStringLiteral(" a"));
                EXPECT_EQ(Devices[1].ID, QStringLiteral("f"));
                EXPECT_EQ(Devices[1].Connection, QStringLiteral("h"));
                // Device 0 uses up chart index 0, so the four channels here, all of them named,
                // get 1 to 4.
                EXPECT_EQ(Devices[1].Sensor[0].ChartIndex, 1);
                EXPECT_EQ(Devices[1].Sensor[3].ChartIndex, 4);
            } },
        { "key_substring.txt",
            [this](const LoadReport &r, const QStringList &) {
                EXPECT_TRUE(r.ok());
                EXPECT_EQ(ProgSet.ver, QStringLiteral("7.2")); // "server" holds "ver"
                EXPECT_EQ(ProgSet.refresh, 9);
                EXPECT_EQ(ProgSet.Online, 9);
                EXPECT_EQ(ProgSet.Header, QStringLiteral("Lab one"));
                EXPECT_EQ(ProgSet.TIMECHEAK, 1);
                EXPECT_EQ(ProgSet.ShowYear, 1);
                EXPECT_EQ(ProgSet.textfilename, QStringLiteral("  kept spaces ")); // not trimmed
                // The file holds no device line, so the list stays empty.
                EXPECT_EQ(LastDevIndex, -1);
            } },
        { "value_with_comma.txt",
            [this](const LoadReport &r, const QStringList &) {
                EXPECT_TRUE(r.ok());
                EXPECT_EQ(ProgSet.Comment,
                    (QStringList { QStringLiteral("Cold"), QStringLiteral("Lab") }));
                EXPECT_EQ(ProgSet.Header, QStringLiteral("Hall"));
                EXPECT_EQ(ProgSet.picFileName, QStringLiteral("/pics/a"));
            } },
        { "timeout_missing_value.txt",
            [this](const LoadReport &r, const QStringList &messages) {
                // The empty third value stops the load at line 2; the first two
                // values are already taken, nothing after the line is read.
                ASSERT_EQ(r.errors.size(), 1);
                // What the report returns is also shown to the user, in the same words and only
                // once.
                EXPECT_EQ(messages, r.errors);
                EXPECT_EQ(r.errors[0],
                    QStringLiteral("DeviceStatus.txt, line 2: '' is not a valid integer value"));
                EXPECT_EQ(ProgSet.tryCnt, 4);
                EXPECT_EQ(ProgSet.TimeOut1, 700);
                EXPECT_EQ(ProgSet.TimeOut2, 300);
                // The third timeout keeps the 500 that is set before every read, because its own
                // value could not be converted.
                EXPECT_EQ(ProgSet.TimeOut3, 500);
                EXPECT_EQ(ProgSet.refresh, 0);
                EXPECT_EQ(LastDevIndex, -1);
            } },
        { "bad_number.txt",
            [this](const LoadReport &r, const QStringList &) {
                // A failed ASSERT leaves only this lambda: errors[0] is not touched when the list
                // is empty, and the remaining cases still run.
                ASSERT_EQ(r.errors.size(), 1);
                EXPECT_EQ(r.errors[0],
                    QStringLiteral(
                        "DeviceStatus.txt, line 3: 'twenty' is not a valid integer value"));
                // What was read before the line stays, and the load finishes.
                EXPECT_EQ(LastDevIndex, 0);
                // The error does not skip the closing steps of the load: TotalDev is still brought
                // in line with LastDevIndex.
                EXPECT_EQ(ProgSet.TotalDev, 0);
                EXPECT_EQ(Devices[0].Name, QStringLiteral("Store"));
                EXPECT_EQ(ProgSet.tryCnt, 4);
            } },
        { "bare_cr.txt",
            [this](const LoadReport &r, const QStringList &) {
                EXPECT_TRUE(r.ok());
                // A lone CR ends a line just as CR LF does; otherwise the settings and the device
                // would run together in one line.
                EXPECT_EQ(ProgSet.tryCnt, 5);
                EXPECT_EQ(ProgSet.refresh, 7);
                EXPECT_EQ(LastDevIndex, 0);
                EXPECT_EQ(Devices[0].Sensor[0].Name, QStringLiteral("Air"));
            } },
        { "utf16_bom.txt",
            [this](const LoadReport &r, const QStringList &) {
                EXPECT_TRUE(r.ok());
                EXPECT_EQ(Devices[0].Name, persianStore);
                EXPECT_EQ(Devices[0].Sensor[1].Name, QStringLiteral("رطوبت"));
                EXPECT_EQ(ProgSet.Comment, QStringList { QStringLiteral("سردخانه") });
            } },
        { "cp1256_no_bom.txt",
            [this](const LoadReport &r, const QStringList &) {
                EXPECT_TRUE(r.ok());
                EXPECT_EQ(Devices[0].Name, persianStore);
                EXPECT_EQ(Devices[0].Sensor[0].Name, QStringLiteral("دما"));
                EXPECT_EQ(Devices[0].Sensor[1].Name, QStringLiteral("رطوبت"));
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        // A load keeps settings the file does not name and slots above LastDevIndex, so without
        // the reset a case could pass on values of the one before. RootDir is set after the reset,
        // in the same order as in SetUp.
        ResetModuleState();
        ProgSet.RootDir = dir.path() + u'/';
        // The dialogs gather messages over the whole test; starting from an empty list lets a case
        // compare them with its own report.
        box.messages.clear();
        install(QString::fromLatin1(c.fixture));
        const LoadReport r = LoadDeviceStatus(state);
        c.check(r, box.messages);
    }
}

TEST_F(DeviceStatusTest, DeviceLinesTooShortTooManyAndTooLong)
{
    QStringList lines;
    lines << QStringLiteral("device = short,COM1,a,b,c,d,e") // eight separators: skipped, no slot
          << QStringLiteral("Device  =First,COM1,S1,,S3,,a,T,Wire,") // capital D: a device line
          << QStringLiteral("device  =Second,COM2,,,,,,,,") // empty ID and type cells
          << QStringLiteral(
                 "DEVICE=a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z"); // > 21 fields
    // The three accepted lines above take slots 0 to 2, so D4 lands in slot 3 and Di in slot i -
    // 1. D51 fills slot 50, the last one, and D52 to D59 find no room.
    for (int i = 4; i < 60; ++i)
        lines << QStringLiteral("device  =D%1,COM1,S,,,,%2,T,w,").arg(i).arg(QChar(u'A' + i % 26));
    writeLines(QStringLiteral("devicestatus.TXT"), lines); // found whatever the case
    EXPECT_TRUE(LoadDeviceStatus(state).ok());

    EXPECT_EQ(LastDevIndex, 50); // the 52nd and later device lines are dropped
    EXPECT_EQ(Devices[0].Name, QStringLiteral("First"));
    // The file says "Wire": the connection is stored in lower case.
    EXPECT_EQ(Devices[0].Connection, QStringLiteral("wire"));
    // Channels without a name take no number, so S1 gets 0 and S3 gets 1 although it is channel 2.
    EXPECT_EQ(Devices[0].Sensor[2].ChartIndex, 1);
    // Empty cells do not disqualify a line; only the number of separators decides whether it gets
    // a slot.
    EXPECT_TRUE(Devices[1].ID.isEmpty());
    EXPECT_TRUE(Devices[1].SenType.isEmpty());
    // The working record carries over: unnamed channels keep the previous line's index.
    EXPECT_EQ(Devices[1].Sensor[2].ChartIndex, 1);
    EXPECT_EQ(Devices[2].Name, QStringLiteral("a"));
    // Cells are name, address, four channel names, ID, type and connection, in this order, so g is
    // the ID and i the connection.
    EXPECT_EQ(Devices[2].ID, QStringLiteral("g"));
    EXPECT_EQ(Devices[2].Connection, QStringLiteral("i"));
    EXPECT_EQ(Devices[50].Name, QStringLiteral("D51"));
}

TEST_F(DeviceStatusTest, ReloadResetsListsButKeepsUnchangedSettingsAndStaleSlots)
{
    install(QStringLiteral("example.txt"));
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    // The second file names one device and no settings apart from a comment, which separates what
    // a load resets from what it leaves alone.
    writeLines(QStringLiteral("DeviceStatus.txt"),
        { QStringLiteral("Comment0 = new"), QStringLiteral("device  =Only,COM5,X,,,,c,T,w,") });
    RecordingTiles tiles;
    ASSERT_TRUE(LoadDeviceStatus(state, &tiles).ok());
    EXPECT_EQ(LastDevIndex, 0);
    EXPECT_EQ(ProgSet.Comment, QStringList { QStringLiteral("new") });
    EXPECT_EQ(ProgSet.refresh, 20); // not named any more: keeps the earlier value
    EXPECT_EQ(ProgSet.TimeOut3, 500); // reset before every read
    EXPECT_EQ(Devices[0].Sensor[0].ChartIndex, 0);
    EXPECT_EQ(Devices[1].Name, QStringLiteral("Hall")); // above LastDevIndex: stale, never read
    // Tiles are filled only up to LastDevIndex, so the stale slot 1 gets none.
    EXPECT_EQ(tiles.shown.size(), 1u);
}

TEST_F(DeviceStatusTest, SetStatusValueReplacesFirstSubstringMatchOrAppends)
{
    install(QStringLiteral("comment1_vs_comment10.txt"));
    ASSERT_TRUE(
        SetStatusValue(ProgSet.RootDir, QStringLiteral("Comment1"), QStringLiteral("first")));
    ASSERT_TRUE(
        SetStatusValue(ProgSet.RootDir, QStringLiteral("picfile"), QStringLiteral("/p/new.png")));
    // An empty value does not remove the setting: the key is written with " = " and nothing after
    // it.
    ASSERT_TRUE(SetStatusValue(ProgSet.RootDir, QStringLiteral("Comment2"), QString()));
    // "Comment1" is a prefix of "Comment10", which stands first.
    EXPECT_EQ(readLines(QStringLiteral("DeviceStatus.txt")),
        (QStringList { QStringLiteral("Comment0 = zero"), QStringLiteral("Comment1 = first"),
            QStringLiteral("Comment1 = one"), QStringLiteral("picfile = /p/new.png"),
            QStringLiteral("Comment2 = ") }));
    // The last line is closed with CR LF too, so text added later starts on a line of its own.
    EXPECT_TRUE(fileBytes(path(QStringLiteral("DeviceStatus.txt"))).endsWith("Comment2 = \r\n"));
}

TEST_F(DeviceStatusTest, SetStatusValueWithoutFileWritesNothing)
{
    // A missing file counts as success: the call returns true but does not create a file for the
    // single setting.
    EXPECT_TRUE(SetStatusValue(ProgSet.RootDir, QStringLiteral("picfile"), QStringLiteral("x")));
    // Looks at the whole folder, so a forgotten temporary file would fail the test as well.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(DeviceStatusTest, RewritesKeepTheEncodingTheFileWasReadIn)
{
    for (const char *fixture : { "utf16_bom.txt", "cp1256_no_bom.txt" }) {
        SCOPED_TRACE(fixture);
        install(QString::fromLatin1(fixture));
        const QByteArray before = fileBytes(path(QStringLiteral("DeviceStatus.txt")));
        // The encoding is detected on the original bytes and then used to build the expected file.
        // Comparing raw bytes also catches a lost byte order mark or a changed code page, which
        // comparing decoded text would hide.
        const TextEncoding enc = decodeText(before).encoding;
        ASSERT_TRUE(
            SetStatusValue(ProgSet.RootDir, QStringLiteral("Comment0"), QStringLiteral("سرد")));
        const QByteArray after = fileBytes(path(QStringLiteral("DeviceStatus.txt")));
        // After the change both files hold the same two lines, so one expected list serves both
        // and only the encoding differs.
        EXPECT_EQ(after,
            encodeText({ QStringLiteral("Comment0 = سرد"),
                           QStringLiteral("device  =انبار,COM3,دما,رطوبت,,,a,T,Wireless,") },
                enc));
    }
}

TEST_F(DeviceStatusTest, ReadAndWriteFailuresAreReportedNotSwallowed)
{
    // A folder where the file should be: it exists but can't be read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("DeviceStatus.txt")));
    // The writer has to read the file before it can change a line, so an unreadable file makes it
    // fail.
    EXPECT_FALSE(SetStatusValue(ProgSet.RootDir, QStringLiteral("trycnt"), QStringLiteral("4")));
    const LoadReport r = LoadDeviceStatus(state);
    EXPECT_EQ(r.errors.size(), 1);
    // An unreadable file leaves no device at all (-1), whereas a missing one leaves the empty slot
    // 0.
    EXPECT_EQ(LastDevIndex, -1);
    // One message comes from SetStatusValue and one from the load.
    EXPECT_EQ(box.messages.size(), 2);

    // A program folder that is gone: nothing can be written.
    box.messages.clear();
    ProgSet.RootDir = dir.path() + QStringLiteral("/gone/");
    EXPECT_FALSE(SaveLastRefresh(state));
    EXPECT_FALSE(ResetLastRefresh(state, 3, 1, 1));
    // One message for each of the two failed writes.
    EXPECT_EQ(box.messages.size(), 2);
}

// Either program file replaced by something that is not a plain file of
// ours: the load names the file and why at once (a FIFO would block the open
// for good, /dev/zero never ends), reads the other file, and the writers
// leave the bad one alone.
TEST_F(DeviceStatusTest, SpecialAndOversizedFilesAreRefusedWithoutBlocking)
{
    enum Bad { Fifo, Zero, Oversized };
    // The limit is 4 * 1024 * 1024 = 4194304 bytes and the oversized file is made one byte longer,
    // hence 4194305 in the message.
    const std::pair<Bad, const char *> kinds[]
        = { { Fifo, "not a regular file" }, { Zero, "not a regular file" },
              { Oversized, "the file is 4194305 bytes, more than the 4 MB allowed" } };
    for (const QString &name :
        { QStringLiteral("DeviceStatus.txt"), QStringLiteral("Last_refresh.txt") }) {
        for (const auto &[bad, reason] : kinds) {
            SCOPED_TRACE(name.toStdString() + " " + reason);
            ResetModuleState();
            box.messages.clear();
            // A new folder for each round: it is deleted at the end of the round together with the
            // FIFO, link or large file in it, so nothing reaches the next one.
            QTemporaryDir folder;
            ProgSet.RootDir = folder.path() + u'/';
            const QString status = folder.filePath(QStringLiteral("DeviceStatus.txt"));
            const QString refresh = folder.filePath(QStringLiteral("Last_refresh.txt"));
            ASSERT_TRUE(QFile::copy(coreData(QStringLiteral("example.txt")), status));
            // Both files start out valid. This line would set channel 0 of device a to 6/20, a
            // date that differs from the pinned 7/1, so the checks can tell whether it was
            // applied.
            ASSERT_TRUE(writeTextFile(refresh,
                { CoreTexts::LastRefreshHeader, QStringLiteral("a,T,0,0,3,6,20,11,30,") }));
            const QString target = folder.filePath(name);
            // The name has to be free first, because neither mkfifo nor the link replaces an
            // existing file.
            ASSERT_TRUE(QFile::remove(target));
            if (bad == Fifo) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
            } else if (bad == Zero) {
                ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), target));
            } else {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                ASSERT_TRUE(f.resize(SettingsFileLimit + 1)); // sparse: no disk used
            }

            const LoadReport r = LoadDeviceStatus(state);
            // Exactly one error, with the full path of the bad file and the reason; the other file
            // must not add one.
            EXPECT_EQ(r.errors,
                QStringList { CoreTexts::CannotRead.arg(target, QString::fromLatin1(reason)) });
            EXPECT_EQ(box.messages, r.errors);
            if (name == QStringLiteral("DeviceStatus.txt")) {
                EXPECT_EQ(LastDevIndex, -1);
                // A writer that reads the file first refuses too.
                EXPECT_FALSE(
                    SetStatusValue(ProgSet.RootDir, QStringLiteral("trycnt"), QStringLiteral("4")));
            } else {
                EXPECT_EQ(LastDevIndex, 1); // DeviceStatus.txt was read
                EXPECT_EQ(Devices[0].Sensor[0].Last_ref.wMonth, 7); // today's, not 6
            }
            const QFileInfo after(target);
            // Still a link, not a plain file, or still too large: a writer that had replaced the
            // target would have left a small regular file, for which all three are false.
            EXPECT_EQ(
                after.isSymLink() || !after.isFile() || after.size() > SettingsFileLimit, true)
                << "the bad file was replaced";
        }
    }
}

TEST(ToWholeNumber, ConvertsLikeTheFileReaders)
{
    // Blanks around the digits and a plus sign are accepted; a fraction, trailing letters or a
    // sign alone are not. The result must fit 32 bits: 2147483647 is the largest number taken, and
    // one more gives nullopt instead of wrapping round.
    const std::pair<const char *, std::optional<qint32>> cases[] = {
        { "12", 12 },
        { " 7 ", 7 },
        { "-3", -3 },
        { "+4", 4 },
        { "", std::nullopt },
        { "  ", std::nullopt },
        { "1.5", std::nullopt },
        { "12a", std::nullopt },
        { "-", std::nullopt },
        { "2147483647", 2147483647 },
        { "2147483648", std::nullopt },
        { "-2147483648", std::numeric_limits<qint32>::min() },
        { "99999999999999999999", std::nullopt },
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ToWholeNumber(QString::fromLatin1(text)), expected) << text;
}

} // namespace

TEST_F(DeviceStatusTest, MktActivationSettingHasADefaultAndRefusesNonsense)
{
    writeLines(QStringLiteral("DeviceStatus.txt"), { QStringLiteral("MktDHR = 9500.5") });
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    // This setting takes a fraction, which ToWholeNumber would refuse.
    EXPECT_DOUBLE_EQ(ProgSet.MktDeltaHR, 9500.5);
    writeLines(QStringLiteral("DeviceStatus.txt"), { QStringLiteral("trycnt = 2") });
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    EXPECT_DOUBLE_EQ(ProgSet.MktDeltaHR, 10000); // not named: back to the default
    for (const char *bad : { "MktDHR = -3", "MktDHR = 0", "MktDHR = warm" }) {
        writeLines(QStringLiteral("DeviceStatus.txt"), { QString::fromLatin1(bad) });
        EXPECT_FALSE(LoadDeviceStatus(state).ok()) << bad;
        // A refused value must not reach the setting: after the error it still holds a positive
        // number.
        EXPECT_GT(ProgSet.MktDeltaHR, 0) << bad;
    }
}

TEST_F(DeviceStatusTest, ParallelSettingIsKeptWithinOneToFiftyOne)
{
    // Numbers out of range are moved to the nearer bound without an error: 0 becomes 1 and 99
    // becomes 51. The key is found in either case and without blanks around the equals sign, and a
    // file that does not name it gives 1.
    const std::pair<const char *, int> cases[] = { { "parallel = 8", 8 }, { "Parallel=51", 51 },
        { "parallel = 0", 1 }, { "parallel = 99", 51 }, { "trycnt = 2", 1 } };
    for (const auto &[line, expected] : cases) {
        // 7 is none of the expected results, so a value merely left over from before the load
        // would be noticed.
        ProgSet.Parallel = 7;
        writeLines(QStringLiteral("DeviceStatus.txt"), { QString::fromLatin1(line) });
        ASSERT_TRUE(LoadDeviceStatus(state).ok()) << line;
        EXPECT_EQ(ProgSet.Parallel, expected) << line;
    }
    // Only numbers are brought into range; text makes the load fail.
    writeLines(QStringLiteral("DeviceStatus.txt"), { QStringLiteral("parallel = many") });
    EXPECT_FALSE(LoadDeviceStatus(state).ok());
}
