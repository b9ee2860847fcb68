/*
 * Checks the report code from single values up to whole files on disk: decoding a two-character
 * hour code, parsing a header, loading lines into month tables, and merging a download into a
 * stored report. The helpers code() and dayLine() build input by the rule the decoder has to undo,
 * so a changed encoding shows up first in the value tests. The merge tests share a fixture with a
 * temporary root and a sensor whose year and path agree. They compare raw bytes where encoding or
 * line ends matter and parsed lines elsewhere. The last test runs stored fixture files through the
 * same merge.
 */
#include "report/ReportFile.h"
#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Header as the simulated logger sends it: fields (split at , ( ) ) 3 = device
// type TH, 5 = sensor number 1, 6 = type T, 7/8 = limits, 11/12 = year/month.
const QString Header = QStringLiteral("SenPara(0,1,TH,0,1,T,-10,40,0,0,3,7,5)");

QString code(int raw)
{
    return QString(QChar(60 + raw / 60)) + QChar(60 + raw % 60);
}

// A day line with every hour holding `raw` (or "??" for raw < 0).
QString dayLine(int month, int day, int raw, const QString &year = QStringLiteral("3"))
{
    // No code character is a comma or a line break, so the 48 characters of a full day stay one
    // field.
    QString hours;
    for (int h = 0; h < 24; ++h)
        hours += raw < 0 ? QStringLiteral("??") : code(raw);
    // The last two values are filled in by one call, so the text of the hours is not searched
    // again for place markers. With a one-digit month, day and year the line has 56 characters: 4
    // before the codes, 48 of codes and 4 after them.
    return QStringLiteral("%1,%2,%3,%4,0").arg(month).arg(day).arg(hours, year);
}

// A file that can't be opened gives the same empty array as an empty file, so a check for
// emptiness alone does not prove that the file exists.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function that returns void. When it fails it leaves only this helper: the
// calling test is marked as failed but goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The first table gives codes as text, the second builds them from raw numbers. Together they pin
// the edges of the valid range: -200.0 and 160.0 are refused, -199.9 and 159.9 are accepted. A
// type without a scale of its own, such as "X", leaves raw as it is.
TEST(ReportValueCode, DecodesAndValidatesByTypeLetter)
{
    struct Case
    {
        const char *code;
        const char *type;
        double value;
        bool valid;
    };
    // 59 * 60 + 59 = 3599 is the largest number two digits can hold, so this also checks that
    // code() reaches the last character.
    const QString ww = code(3599);
    EXPECT_EQ(ww, QStringLiteral("ww"));
    const Case cases[] = {
        { "<<", "X", 0, true }, // raw 0
        { "ww", "X", 3599, false }, // raw 3599, outside the range
        { "=<", "X", 60, true }, // raw 60
        { "?<", "X", 180, false }, // a single "?" is the digit 3: raw 180
        { "<?", "X", 3, true },
        { "??", "X", -300, false },
        { "??", "T", -300, false },
        { "??", "p", -300, false },
    };
    for (const Case &c : cases) {
        const double v = DecodeHourValue(QString::fromLatin1(c.code), QString::fromLatin1(c.type));
        EXPECT_DOUBLE_EQ(v, c.value) << c.code << " " << c.type;
        EXPECT_EQ(IsValidHourValue(v), c.valid) << c.code << " " << c.type;
    }

    struct RawCase
    {
        int raw;
        const char *type;
        double value;
        bool valid;
    };
    // For "T" the value is a tenth of raw less 100, so 1250 gives 125 - 100 = 25.0 and 2600 gives
    // exactly 160.0, which is refused. Letter case matters: raw 150 is 50 for "K" but 150 for "k".
    // The type is compared as a whole, so "TT" is not scaled like "T" and stays at 1250.
    const RawCase raws[] = {
        { 1250, "T", 25.0, true },
        { 0, "T", -100.0, true },
        { 2599, "T", 159.9, true },
        { 2600, "T", 160.0, false },
        { 0, "P", -200.0, false },
        { 1, "P", -199.9, true },
        { 1400, "p", 100.0, true },
        { 500, "H", -50.0, true },
        { 500, "h", -50.0, true },
        { 500, "D", -50.0, true },
        { 500, "t", -50.0, true },
        { 500, "i", -50.0, true },
        { 500, "M", -50.0, true },
        { 150, "K", 50, true },
        { 150, "V", 50, true },
        { 150, "S", 50, true },
        { 150, "k", 150, true },
        { 1250, "TT", 1250, false },
    };
    for (const RawCase &c : raws) {
        const double v = DecodeHourValue(code(c.raw), QString::fromLatin1(c.type));
        // Tenths have no exact binary form, so the scaled values are compared within a small
        // tolerance.
        EXPECT_NEAR(v, c.value, 1e-9) << c.raw << " " << c.type;
        EXPECT_EQ(IsValidHourValue(v), c.valid) << c.raw << " " << c.type;
    }
}

// With the name before the parenthesis as field 0, the highest field read is 12, so a header needs
// at least 13 fields. The same info goes through all three calls, which shows what a short or
// broken header leaves alone.
TEST(ReportHeader, TakesTheNamedFieldsOrNothing)
{
    // The default locale belongs to the whole process. C makes the point the decimal mark,
    // whatever the machine is set to.
    QLocale::setDefault(QLocale::c());
    Chart_rec info;
    ASSERT_TRUE(
        ParseReportHeader(QStringLiteral("SenPara(0,1,TH,0,2,H,-10.5,40,0,0,99,12,5)"), info));
    EXPECT_EQ(info.SenNumber, 2);
    EXPECT_EQ(info.Dev_Type, QStringLiteral("TH"));
    EXPECT_EQ(info.Sensor_Type, QStringLiteral("H"));
    EXPECT_DOUBLE_EQ(info.hys1L, -10.5);
    EXPECT_DOUBLE_EQ(info.hys1H, 40);
    EXPECT_EQ(info.LogTime.wYear, 99);
    EXPECT_EQ(info.LogTime.wMonth, 12);

    // 12 fields: ignored silently, nothing changes.
    Chart_rec before = info;
    // Fields 5 to 8 would convert here, so it is the count alone that keeps 7 and T out of info.
    // The call still returns true: too few fields are not a conversion error.
    EXPECT_TRUE(ParseReportHeader(QStringLiteral("a,b,c,d,e,7,T,1,2,f,g,h"), info));
    EXPECT_EQ(info.SenNumber, before.SenNumber);
    EXPECT_EQ(info.Sensor_Type, before.Sensor_Type);

    // Field 8 doesn't convert: 5, 3, 6, 7 taken, 8, 11, 12 keep the old values.
    EXPECT_FALSE(ParseReportHeader(QStringLiteral("S(0,1,XY,0,3,P,1.5,abc,0,0,7,8,5)"), info));
    // A false return does not mean that info is untouched. Fields are taken one by one until one
    // fails, which leaves the new sensor 3 of type P beside the upper limit 40 and the year 99 of
    // the earlier header.
    EXPECT_EQ(info.SenNumber, 3);
    EXPECT_EQ(info.Dev_Type, QStringLiteral("XY"));
    EXPECT_EQ(info.Sensor_Type, QStringLiteral("P"));
    EXPECT_DOUBLE_EQ(info.hys1L, 1.5);
    EXPECT_DOUBLE_EQ(info.hys1H, 40);
    EXPECT_EQ(info.LogTime.wYear, 99);

    QLocale::setDefault(QLocale::c());
}

// One list mixes accepted and refused lines, so the checks also show that a refused line does not
// stop the ones after it.
TEST(ReportReader, FillsMonthTablesAndSkipsWhatDoesNotFit)
{
    QLocale::setDefault(QLocale::c());
    // Cutting the 56 characters to 54 takes away only the final ",0". Month, day, all 24 codes and
    // the year are still there, so the line is refused for its length alone.
    const QString day54 = dayLine(2, 9, 1250).left(54);
    ASSERT_EQ(day54.size(), 54);
    // The four-digit year makes up for the codes removed next: 5 + 44 + 7 = 56 characters. A
    // one-digit year would leave 53, short enough to be skipped like day54.
    QString partial = dayLine(2, 10, 1250, QStringLiteral("3333"));
    // Position 5 is the first code after "2,10,". The remaining codes move forward, so the gap
    // shows at hours 22 and 23 and not at 0 and 1.
    partial.remove(5, 4); // 22 hours of codes; 2 hours missing, still 55+ characters
    ASSERT_GE(partial.size(), 55);

    const QStringList lines = {
        Header, dayLine(2, 1, 1250), // 25.0
        dayLine(6, 30, 2600), // 160.0: no reading
        day54, // skipped
        partial, QStringLiteral("Comment,3,first, second"),
        QStringLiteral("Comment,13,never"), // month outside 1..12
        QStringLiteral("Comment,0,never"),
        QStringLiteral("Comment,4"), // fewer than 3 fields
        dayLine(13, 1, 1250), // month outside the tables
        dayLine(0, 1, 1250), dayLine(5, 32, 1250), // day outside the tables
        dayLine(5, 0, 1250), dayLine(2, 1, 1300, QStringLiteral("4")), // replaces the first day 2/1
        dayLine(4, 5, -1), // all "??"
    };
    // Stale values must not leak through.
    LoadedReport report;
    auto &HourValue = report.HourValue;
    auto &HourValid = report.HourValid;
    HourValid[4][5][0] = 1;
    HourValue[4][5][0] = 7;

    Chart_rec info;
    MonthComments comments;
    // The loader has to empty the comment lists too: month 3 must end up with the new comment
    // alone.
    comments[3].append(QStringLiteral("old"));
    const ReportLoadResult r = LoadReportFile(lines, info, comments, report);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.headerConversionFailed);
    EXPECT_EQ(info.Sensor_Type, QStringLiteral("T"));
    EXPECT_EQ(info.Curr_Mon, 4); // month of the last day line, not the largest
    // Months 0 and 13 were in the list as well, but a refused line does not widen the range of
    // months.
    EXPECT_EQ(info.StMon, 2);
    EXPECT_EQ(info.EndMon, 6);
    EXPECT_EQ(info.Curr_Year, QStringLiteral("3")); // of the last day line with a fourth field
    // Raw 1300 is 130 - 100 = 30.0, so the later of the two lines for day 2/1 has won.
    EXPECT_DOUBLE_EQ(HourValue[2][1][0], 30.0);
    EXPECT_EQ(HourValid[2][1][23], 1);
    // A value out of range is stored as 0 with its mark cleared. Code that uses HourValue has to
    // look at HourValid first, because 0 can also be a real reading.
    EXPECT_EQ(HourValid[6][30][5], 0);
    EXPECT_EQ(HourValue[6][30][5], 0);
    EXPECT_EQ(HourValid[2][9][0], 0);
    EXPECT_EQ(HourValid[2][10][0], 1);
    EXPECT_EQ(HourValid[2][10][21], 1);
    EXPECT_EQ(HourValid[2][10][22], 0);
    EXPECT_EQ(HourValid[2][10][23], 0);
    EXPECT_EQ(HourValid[4][5][0], 0);
    EXPECT_EQ(HourValue[4][5][0], 0);
    // Month 5 was sent only with days 0 and 32, so nothing may land on one of its real days; day 1
    // is the sample.
    EXPECT_EQ(HourValid[5][1][0], 0);
    EXPECT_EQ(comments[3], QStringList { QStringLiteral("first") });
    for (int m = 1; m <= 12; ++m)
        EXPECT_FALSE(comments[m].contains(QStringLiteral("never")));
}

TEST(ReportReader, StopsAtANonNumericMonthAndReportsBadHeadersAndEmptyFiles)
{
    LoadedReport report;
    const auto &HourValid = report.HourValid;
    Chart_rec info;
    MonthComments comments;
    const ReportLoadResult stopped
        = LoadReportFile({ Header, dayLine(1, 1, 1250), QStringLiteral("x") + dayLine(1, 2, 1250),
                             dayLine(1, 3, 1250) },
            info, comments, report);
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.error.contains(QStringLiteral("line 3")));
    EXPECT_EQ(HourValid[1][1][0], 1);
    EXPECT_EQ(HourValid[1][3][0], 0);

    const ReportLoadResult badComment
        = LoadReportFile({ Header, QStringLiteral("Comment,three,text") }, info, comments, report);
    EXPECT_FALSE(badComment.ok);

    // A header that doesn't convert is reported apart from ok, and the day lines after it are
    // still loaded.
    const ReportLoadResult badHeader
        = LoadReportFile({ QStringLiteral("S(0,1,XY,0,x,P,1,2,0,0,7,8,5)"), dayLine(1, 1, 1250) },
            info, comments, report);
    EXPECT_TRUE(badHeader.ok);
    EXPECT_TRUE(badHeader.headerConversionFailed);
    EXPECT_EQ(HourValid[1][1][0], 1);

    EXPECT_FALSE(LoadReportFile({}, info, comments, report).ok);
    // Even a failed load of an empty list resets the range of months. 13 and 0 lie just outside
    // 1..12, so any month would lower the one and raise the other, and StMon > EndMon means that
    // no day was read.
    EXPECT_EQ(info.StMon, 13);
    EXPECT_EQ(info.EndMon, 0);
}

// The root is joined as it stands and so needs its closing slash; the year is written without
// padding. The sensor index counts from 0 but the file name from 1, so index 3 gives "b4".
TEST(ReportNaming, YearFolderAndFileName)
{
    EXPECT_EQ(ReportYearFolder(QStringLiteral("/r/"), 0), QStringLiteral("/r/0"));
    EXPECT_EQ(ReportYearFolder(QStringLiteral("/r/"), 1), QStringLiteral("/r/1"));
    EXPECT_EQ(ReportYearFolder(QStringLiteral("/r/"), 99), QStringLiteral("/r/99"));
    EXPECT_EQ(ReportFileName(QStringLiteral("b"), 3, QStringLiteral("Hall")),
        QStringLiteral("b4_Hall.rep"));
    EXPECT_EQ(ReportFileName(QStringLiteral("a"), 1, QStringLiteral("Room")),
        QStringLiteral("a2_Room.rep"));
}

class ReportMerge : public ::testing::Test
{
protected:
    // The year folder is not made here: tests that need a stored report create it themselves, and
    // the new-file test relies on the merge to do so. wYear and the folder inside parent have to
    // name the same year.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + u'/';
        sensor.Name = QStringLiteral("Room");
        sensor.Last_ref.wYear = 3;
        sensor.parent = ReportYearFolder(root, 3) + QStringLiteral("/a2_Room.rep");
    }
    QTemporaryDir dir;
    QString root;
    Sensor_Rec sensor;
};

// Only the root exists, so the merge has to make the folder "3" and write the whole download,
// header included, with CR LF after the last line too.
TEST_F(ReportMerge, NewFileGetsAllLinesInItsNewYearFolder)
{
    const QStringList lines = { Header, dayLine(1, 1, 1), dayLine(1, 2, 2) };
    QString error;
    ASSERT_TRUE(AppendSensorReport(sensor, lines, root, &error)) << error.toStdString();
    EXPECT_EQ(readBytes(sensor.parent),
        (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// Three rules meet here: the stored header is kept over the downloaded one, the stored last day
// 1/2 gives way to the new copy (raw 20 becomes 21), and LF line ends come out as CR LF.
TEST_F(ReportMerge, ReplacesTheIncompleteLastDayByteForByte)
{
    ASSERT_TRUE(QDir().mkdir(ReportYearFolder(root, 3)));
    // Existing file: its own header, LF line ends, last line the incomplete day 1/2.
    const QString oldHeader = QStringLiteral("SenPara(0,1,TH,0,1,T,-5,30,0,0,3,1,5)");
    writeBytes(sensor.parent,
        (oldHeader + u'\n' + dayLine(1, 1, 10) + u'\n' + dayLine(1, 2, 20) + u'\n').toUtf8());
    ASSERT_TRUE(AppendSensorReport(sensor, { Header, dayLine(1, 2, 21), dayLine(1, 3, 30) }, root));
    const QString expected = oldHeader + QStringLiteral("\r\n") + dayLine(1, 1, 10)
        + QStringLiteral("\r\n") + dayLine(1, 2, 21) + QStringLiteral("\r\n") + dayLine(1, 3, 30)
        + QStringLiteral("\r\n");
    EXPECT_EQ(readBytes(sensor.parent), expected.toUtf8());
}

// A last line is dropped only if it is a day. With a comment there, both lines for day 1/2 stay,
// raw 20 before the comment and 21 after it, and the loader lets the later one win. A lone header
// is not dropped either, and the download's first line is left out whatever it says, here "other".
TEST_F(ReportMerge, KeepsACommentAtTheEndAndAHeaderOnlyFile)
{
    ASSERT_TRUE(QDir().mkdir(ReportYearFolder(root, 3)));
    const QString comment = QStringLiteral("Comment,1,1403/01/02 note");
    ASSERT_TRUE(writeTextFile(sensor.parent, { Header, dayLine(1, 2, 20), comment }));
    ASSERT_TRUE(AppendSensorReport(sensor, { Header, dayLine(1, 2, 21) }, root));
    EXPECT_EQ(readTextFile(sensor.parent)->lines,
        QStringList({ Header, dayLine(1, 2, 20), comment, dayLine(1, 2, 21) }));

    ASSERT_TRUE(writeTextFile(sensor.parent, { Header }));
    ASSERT_TRUE(AppendSensorReport(sensor, { QStringLiteral("other"), dayLine(1, 5, 5) }, root));
    EXPECT_EQ(readTextFile(sensor.parent)->lines, QStringList({ Header, dayLine(1, 5, 5) }));
}

TEST_F(ReportMerge, KeepsTheEncodingOfAnExistingFile)
{
    ASSERT_TRUE(QDir().mkdir(ReportYearFolder(root, 3)));
    const QString comment = QStringLiteral("Comment,1,یادداشت");
    // Cp1256 text carries no mark that names its encoding, so the merge has to recognise it from
    // the bytes. Saving the Persian comment in another encoding would change the bytes compared
    // below.
    ASSERT_TRUE(
        writeFileAtomic(sensor.parent, encodeText({ Header, comment }, TextEncoding::Cp1256)));
    ASSERT_TRUE(AppendSensorReport(sensor, { Header, dayLine(1, 1, 1) }, root));
    EXPECT_EQ(readBytes(sensor.parent),
        encodeText({ Header, comment, dayLine(1, 1, 1) }, TextEncoding::Cp1256));

    ASSERT_TRUE(writeTextFile(sensor.parent, { Header, comment }, TextEncoding::Utf8Bom));
    ASSERT_TRUE(AppendSensorReport(sensor, { Header, dayLine(1, 1, 1) }, root));
    EXPECT_TRUE(readBytes(sensor.parent).startsWith("\xEF\xBB\xBF"));
}

// A report that exists with zero bytes is refused, whereas a path without a file starts a new
// report.
TEST_F(ReportMerge, FailsOnAnEmptyFileOrAnUnwritableFolderWithoutDamage)
{
    ASSERT_TRUE(QDir().mkdir(ReportYearFolder(root, 3)));
    writeBytes(sensor.parent, QByteArray());
    QString error;
    EXPECT_FALSE(AppendSensorReport(sensor, { Header, dayLine(1, 1, 1) }, root, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(readBytes(sensor.parent).isEmpty());

    // The year folder's name is taken by a file: no folder, no report, an error.
    Sensor_Rec s2 = sensor;
    s2.Last_ref.wYear = 4;
    // A plain file in the folder's place stops the merge even when the tests run as root, which
    // missing write permission would not do.
    writeBytes(ReportYearFolder(root, 4), "not a folder");
    s2.parent = ReportYearFolder(root, 4) + QStringLiteral("/a2_Room.rep");
    EXPECT_FALSE(AppendSensorReport(s2, { Header, dayLine(1, 1, 1) }, root, &error));
    EXPECT_EQ(readBytes(ReportYearFolder(root, 4)), QByteArray("not a folder"));
}

// A save killed before its commit left its temporary file beside the report:
// the next merge of that report removes it, and nothing else.
TEST_F(ReportMerge, RemovesLeftoversOfKilledSavesOfThisReportOnly)
{
    ASSERT_TRUE(QDir().mkdir(ReportYearFolder(root, 3)));
    ASSERT_TRUE(writeTextFile(sensor.parent, { Header, dayLine(1, 1, 1) }));
    const QString folder = ReportYearFolder(root, 3) + u'/';
    const QString leftover = sensor.parent + QStringLiteral(".lkyLgi");
    writeBytes(leftover, "SenPara(0,1,TH"); // cut off mid-header
    // Near misses that must survive: another ending, a suffix with a digit among its six
    // characters, and temporary files of two other reports, one of which merely begins with this
    // report's name.
    const QStringList alike { sensor.parent + QStringLiteral(".bak"),
        sensor.parent + QStringLiteral(".lkyLg1"), folder + QStringLiteral("a1_Room.rep.lkyLgi"),
        folder + QStringLiteral("a2_Room.rep2.lkyLgi") };
    for (const QString &path : alike)
        writeBytes(path, "mine");

    ASSERT_TRUE(AppendSensorReport(sensor, { Header, dayLine(1, 1, 2), dayLine(1, 2, 2) }, root));
    EXPECT_FALSE(QFile::exists(leftover));
    for (const QString &path : alike)
        EXPECT_EQ(readBytes(path), QByteArray("mine")) << path.toStdString();
    EXPECT_EQ(readTextFile(sensor.parent)->lines,
        QStringList({ Header, dayLine(1, 1, 2), dayLine(1, 2, 2) }));
}

// Line noise can put a line break into a device reply (it is read up to "#").
// Each downloaded line stays one line of the report: the break becomes U+FFFD.
TEST_F(ReportMerge, ALineBreakInsideADownloadedLineDoesNotSplitIt)
{
    // Position 10 is the first character of hour 3: four characters for month and day, then two
    // for each hour. Position 12 on the next line is that of hour 4.
    const QString noisy = dayLine(1, 2, 2).replace(10, 1, u'\r');
    const QString noisyLf = dayLine(1, 3, 3).replace(12, 1, u'\n');
    ASSERT_TRUE(AppendSensorReport(sensor, { Header + u'\n', dayLine(1, 1, 1), noisy }, root));
    // Day 1/2 is the last line after the first merge, so this one replaces it with its own copy.
    // The header with its line break comes from the first merge.
    ASSERT_TRUE(AppendSensorReport(sensor, { Header, noisy, noisyLf }, root));
    const QStringList lines = readTextFile(sensor.parent)->lines;
    // A line break written through unchanged would split a line and raise this count.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], Header + QChar::ReplacementCharacter);
    EXPECT_EQ(lines[1], dayLine(1, 1, 1));
    EXPECT_EQ(lines[2], QString(noisy).replace(u'\r', QChar::ReplacementCharacter));
    EXPECT_EQ(lines[3], QString(noisyLf).replace(u'\n', QChar::ReplacementCharacter));
}

// A report that is a FIFO, a symlink to /dev/zero or bigger than 64 MB fails
// the merge at once with the reason, and stays what it was.
TEST_F(ReportMerge, RefusesSpecialAndOversizedReports)
{
    ASSERT_TRUE(QDir().mkdir(ReportYearFolder(root, 3)));
    QString error;
    // Opening a FIFO for reading waits until something writes to it, so a merge that opened the
    // path before checking its kind would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(sensor.parent).constData(), 0600), 0);
    EXPECT_FALSE(AppendSensorReport(sensor, { Header, dayLine(1, 1, 1) }, root, &error));
    EXPECT_EQ(error, sensor.parent + QStringLiteral(": not a regular file"));
    ASSERT_TRUE(QFile::remove(sensor.parent));

    // Reading /dev/zero never comes to an end, so the kind of the link's target has to be checked.
    // The link itself must not be swapped for a regular file either.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), sensor.parent));
    EXPECT_FALSE(AppendSensorReport(sensor, { Header, dayLine(1, 1, 1) }, root, &error));
    EXPECT_EQ(error, sensor.parent + QStringLiteral(": not a regular file"));
    EXPECT_TRUE(QFileInfo(sensor.parent).isSymLink());
    ASSERT_TRUE(QFile::remove(sensor.parent));

    {
        // The block closes the file before the merge looks at it.
        QFile f(sensor.parent);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(ReportFileLimit + 1)); // sparse
    }
    EXPECT_FALSE(AppendSensorReport(sensor, { Header, dayLine(1, 1, 1) }, root, &error));
    // The limit is 64 * 1024 * 1024 = 67108864 bytes, so a single byte more is already refused.
    EXPECT_EQ(error,
        sensor.parent
            + QStringLiteral(": the file is 67108865 bytes, more than the 64 MB allowed"));
    EXPECT_EQ(QFileInfo(sensor.parent).size(), ReportFileLimit + 1);
}

// Fields 7 and 8 take the new limits, the first 16 fields are written back with a comma after
// each, and the rest are dropped. With only 15 fields there is no result.
TEST(ReportLimits, EditHeader1KeepsSixteenCommaFields)
{
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QString::number(i);
    const auto edited
        = EditHeader1(twenty.join(u','), QStringLiteral("-5"), QStringLiteral("33.5"));
    ASSERT_TRUE(edited);
    EXPECT_EQ(*edited, QStringLiteral("0,1,2,3,4,5,6,-5,33.5,9,10,11,12,13,14,15,"));
    EXPECT_FALSE(
        EditHeader1(twenty.mid(0, 15).join(u','), QStringLiteral("1"), QStringLiteral("2")));
    // Parentheses are not separators here.
    const auto paren = EditHeader1(QStringLiteral("A(0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)"),
        QStringLiteral("L"), QStringLiteral("H"));
    ASSERT_TRUE(paren);
    // "A(0" is field 0 here, so the limits replace the plain 7 and 8, and the closing parenthesis
    // stays with field 15.
    EXPECT_EQ(*paren, QStringLiteral("A(0,1,2,3,4,5,6,L,H,9,10,11,12,13,14,15),"));
}

// Fixture files as earlier downloads and the Windows-era program left them; each
// gets the same download merged and must come out as its .expected file, byte
// for byte (encoding and byte-order mark kept, CR LF line ends).
TEST(ReportMergeFixtures, EachFileComesOutAsExpected)
{
    const QString data = QStringLiteral(QVX_TEST_DATA);
    const auto download = readTextFile(data + QStringLiteral("/download.txt"));
    ASSERT_TRUE(download);
    for (const char *name : { "last_line_is_day", "last_line_is_comment", "header_only",
             "cp1256_no_bom", "utf16_bom", "utf8_bom_cr_only" }) {
        // The merge rewrites its report, so it works on a copy. The folder is new for each name
        // because QFile::copy refuses a target that exists.
        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        ASSERT_TRUE(QDir().mkdir(root + QStringLiteral("3")));
        Sensor_Rec s;
        s.Last_ref.wYear = 3;
        s.parent = root + QStringLiteral("3/a1_Room.rep");
        const QString base = data + u'/' + QString::fromLatin1(name);
        ASSERT_TRUE(QFile::copy(base + QStringLiteral(".rep"), s.parent)) << name;
        QString error;
        ASSERT_TRUE(AppendSensorReport(s, download->lines, root, &error))
            << name << " " << error.toStdString();
        // A difference here lets the loop go on to the next fixture, while a failed copy or merge
        // ends the test.
        EXPECT_EQ(readBytes(s.parent), readBytes(base + QStringLiteral(".expected"))) << name;
    }
}
