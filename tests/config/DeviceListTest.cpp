// The device list editor's logic: new rows, the duplicate check and the save
// into DeviceStatus.txt.
#include "tests/config/ConfigFixture.h"

#include "config/DeviceList.h"
#include "core/DeviceStatus.h"

namespace {

// Checks the device grid's rules on plain string lists first, then saves such lists to a real
// DeviceStatus.txt and compares the lines or raw bytes. The rows made here have nine cells in grid
// order, with the ID in the seventh. The save tests share the program settings and need RootDir to
// point at the temporary folder before anything is loaded or saved.
QStringList row(const char *id, const char *connection = "Com1", const char *name = "Dev")
{
    return { QString::fromLatin1(name), QString::fromLatin1(connection), QStringLiteral("A"),
        QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QString::fromLatin1(id),
        QStringLiteral("T"), QStringLiteral("Wireless") };
}

QStringList next(const QStringList &above)
{
    return NewDeviceRow(&above);
}

TEST(DeviceGrid, NewRowCopiesTheRowAboveWithTheNextId)
{
    // Name, connection and the third and fourth sensors are copied, while the first two sensors
    // return to their default names.
    const QStringList after5 = next(row("5"));
    EXPECT_EQ(after5,
        (QStringList { QStringLiteral("Dev"), QStringLiteral("Com1"), QStringLiteral("Sensor1"),
            QStringLiteral("Sensor2"), QStringLiteral("C"), QStringLiteral("D"),
            QStringLiteral("6"), QStringLiteral("T"), QStringLiteral("Wireless") }));
    EXPECT_EQ(NewDeviceRow(&after5)[GridIdColumn], QStringLiteral("7"));
    // The next ID is the character after the first one of the ID above: "9" gives ":" because that
    // follows 9 in the character table, and "12" gives "2" because the rest is dropped. An "x"
    // stays "x".
    EXPECT_EQ(next(row("9"))[GridIdColumn], QStringLiteral(":"));
    EXPECT_EQ(next(row("12"))[GridIdColumn], QStringLiteral("2"));
    const QStringList afterX = next(row("x"));
    EXPECT_EQ(afterX[GridIdColumn], QStringLiteral("x"));
    EXPECT_EQ(NewDeviceRow(&afterX)[GridIdColumn], QStringLiteral("x"));
    const QStringList defaults { QStringLiteral("Device"), QStringLiteral("Com1"),
        QStringLiteral("Sensor1"), QStringLiteral("Sensor2"), QString(), QString(),
        QStringLiteral("x"), QStringLiteral("T"), QStringLiteral("Wireless") };
    EXPECT_EQ(NewDeviceRow(nullptr), defaults);
    // A row above whose cells are all empty counts as no row at all, so the defaults apply.
    const QStringList cleared(GridColumns);
    EXPECT_EQ(NewDeviceRow(&cleared), defaults);
}

TEST(DeviceGrid, DuplicatesAreTheSameIdOnTheSameConnection)
{
    // The result is the 1-based number of the later row of a duplicate pair, with 0 for none. In
    // the next case rows 1 and 3 match, which gives 3.
    EXPECT_EQ(FindDuplicateDeviceRow({ row("1", "Com1"), row("1", "Com2") }), 0);
    EXPECT_EQ(FindDuplicateDeviceRow({ row("1", "Com1"), row("2", "Com1"), row("1", "Com1") }), 3);
    EXPECT_EQ(FindDuplicateDeviceRow({ row("1", "Com1"), row("1", "com1") }), 0); // exact
    // Empty IDs never clash with each other, even on the same connection.
    EXPECT_EQ(FindDuplicateDeviceRow({ row("", "Com1"), row("", "Com1") }), 0);
    EXPECT_EQ(FindDuplicateDeviceRow({ row("a"), row("b", "x"), row("b", "x"), row("a") }),
        4); // rows 1 and 4 come first: a before b
}

TEST(DeviceGrid, ChoiceItemsAndTheRowOfANewDevice)
{
    EXPECT_EQ(DeviceChoiceItems({ row("a") }),
        (QStringList {
            QStringLiteral("Dev,Com1,A,B,C,D,a,T,Wireless,,"), QStringLiteral(u"موارد دیگر") }));
    EXPECT_EQ(DeviceChoiceLabel(row("a")), QStringLiteral("Dev   |   ID: a   |   Com1"));
    // This row has only two cells: the absent ID shows as empty, and the empty name is replaced by
    // a placeholder.
    EXPECT_EQ(DeviceChoiceLabel({ QString(), QStringLiteral("127.0.0.9") }),
        QStringLiteral(u"(بدون نام)   |   ID:    |   127.0.0.9"));
    const QStringList sensors { QStringLiteral("In"), QStringLiteral("Out") };
    // With the last argument true, the bare number "5" becomes "Com5" and the last cell "1"; with
    // false it stays "5". An IP address is kept as it is even with true.
    EXPECT_EQ(RowFromSettings(
                  QStringLiteral("N"), QStringLiteral("5"), sensors, QStringLiteral("b"), true),
        (QStringList { QStringLiteral("N"), QStringLiteral("Com5"), QStringLiteral("In"),
            QStringLiteral("Out"), QString(), QString(), QStringLiteral("b"), QStringLiteral("T"),
            QStringLiteral("1") }));
    EXPECT_EQ(RowFromSettings(
                  QStringLiteral("N"), QStringLiteral("5"), sensors, QStringLiteral("b"), false)[1],
        QStringLiteral("5"));
    EXPECT_EQ(RowFromSettings(QStringLiteral("N"), QStringLiteral("127.0.0.5"), sensors,
                  QStringLiteral("b"), true)[1],
        QStringLiteral("127.0.0.5"));
}

class DeviceListSave : public ::testing::Test, public TestProgramState
{
protected:
    void SetUp() override
    {
        ResetModuleState();
        setDialogs(&box);
        ASSERT_TRUE(dir.isValid());
        ProgSet.RootDir = dir.path() + u'/';
    }
    void TearDown() override
    {
        setDialogs(nullptr);
        ResetModuleState();
    }
    QString path() const { return dir.path() + QStringLiteral("/DeviceStatus.txt"); }
    ScriptedDialogs box;
    QTemporaryDir dir;
};

TEST_F(DeviceListSave, DeviceLinesInAnyLetterCaseAreReplacedNotDoubled)
{
    // Lines that begin with "device" in any case are dropped on saving, including the plain
    // sentence "devices are listed below". "Comment0 = every device here" stays because the word
    // comes later in the line. The kept lines hold their order and the new device lines follow
    // them.
    ASSERT_TRUE(writeTextFile(path(),
        { QStringLiteral("device  =Old,COM1,A,,,,a,T,w,"), QStringLiteral("trycnt = 2"),
            QStringLiteral("devices are listed below"),
            QStringLiteral("Device  =Cap,COM2,B,,,,b,T,w,"), QStringLiteral("refresh = 5"),
            QStringLiteral("Comment0 = every device here") }));
    // The grid as the window filled it from that file, then saved unchanged.
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    QList<QStringList> rows;
    // LastDevIndex is the index of the last device, not a count, hence the inclusive bound. The
    // cells must be appended in grid column order.
    for (int i = 0; i <= LastDevIndex; ++i) {
        const Device_Rec &d = Devices[i];
        rows.append({ d.Name, d.IP, d.Sensor[0].Name, d.Sensor[1].Name, d.Sensor[2].Name,
            d.Sensor[3].Name, d.ID, d.SenType, d.Connection });
    }
    ASSERT_TRUE(SaveDeviceList(ProgSet, rows));
    ASSERT_TRUE(LoadDeviceStatus(state).ok());
    EXPECT_EQ(LastDevIndex, rows.size() - 1); // no device stands twice
    EXPECT_EQ(readTextFile(path())->lines,
        (QStringList { QStringLiteral("trycnt = 2"), QStringLiteral("refresh = 5"),
            QStringLiteral("Comment0 = every device here"),
            QStringLiteral("device  =Old,COM1,A,,,,a,T,w,"),
            QStringLiteral("device  =Cap,COM2,B,,,,b,T,w,") }));
    EXPECT_EQ(ProgSet.tryCnt, 2);

    // Rows without an ID are not saved; missing cells are empty.
    ASSERT_TRUE(SaveDeviceList(ProgSet,
        { QStringList(GridColumns),
            { QStringLiteral("Short"), QStringLiteral("COM9"), {}, {}, {}, {},
                QStringLiteral("z") } }));
    // Each of the nine cells is followed by a comma, so the two cells this row lacks still leave
    // their commas after "z".
    EXPECT_EQ(readTextFile(path())->lines.last(), QStringLiteral("device  =Short,COM9,,,,,z,,,"));
}

TEST_F(DeviceListSave, MissingFileIsCreatedAndTheEncodingIsKept)
{
    ASSERT_TRUE(SaveDeviceList(ProgSet, { row("a") }));
    EXPECT_EQ(fileBytes(path()), QByteArray("device  =Dev,Com1,A,B,C,D,a,T,Wireless,\r\n"));

    const QStringList lines { QStringLiteral(u"Comment0 = سرد"),
        QStringLiteral(u"device  =انبار,COM3,دما,,,,a,T,Wireless,") };
    // SaveDeviceList isn't told the encoding, so it has to take it from the existing file.
    // Comparing bytes rather than text catches a silent conversion, and the changed port, COM3 to
    // COM4, proves that the line was rewritten.
    for (TextEncoding enc : { TextEncoding::Utf16LE, TextEncoding::Cp1256 }) {
        ASSERT_TRUE(writeTextFile(path(), lines, enc));
        ASSERT_TRUE(SaveDeviceList(ProgSet,
            { { QStringLiteral(u"انبار"), QStringLiteral("COM4"), QStringLiteral(u"دما"), {}, {},
                {}, QStringLiteral("a"), QStringLiteral("T"), QStringLiteral("Wireless") } }));
        EXPECT_EQ(fileBytes(path()),
            encodeText(
                { lines[0], QStringLiteral(u"device  =انبار,COM4,دما,,,,a,T,Wireless,") }, enc));
    }
}

TEST_F(DeviceListSave, ReadAndWriteFailuresAreReported)
{
    // A folder under the file's name exists but can't be read as a file, unlike a missing file,
    // which is simply created.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("DeviceStatus.txt")));
    EXPECT_FALSE(SaveDeviceList(ProgSet, {}));
    // Here the parent folder doesn't exist, so the file can't be created.
    ProgSet.RootDir = dir.path() + QStringLiteral("/gone/");
    EXPECT_FALSE(SaveDeviceList(ProgSet, { row("a") }));
    // One message for each of the two failed saves.
    EXPECT_EQ(box.messages.size(), 2);
}

} // namespace
