// Appended logs read a line at a time, and the Solar Hijri span of --from/--to.
#include "core/LogReader.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes logs to temporary folders and reads them back, checking that lines come without their
// byte order mark or line ends, that lines over the limit are skipped and counted, and that a
// rewound reader starts again. A large generated log is compared with a plain split of the same
// bytes. Date spans and log times are checked on chosen values, and the byte versions of the time
// functions are held to the QString ones. A reader is opened before its first read.
TEST(LogLineReader, LinesWithoutEndsBomAndOverlongLinesSkipped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF"
            "first\r\n");
    f.write(QByteArray(LogLineReader::MaxLine + 10, 'x') + "\r\n"); // no record of ours
    f.write("\xD8\xA7\r\n"); // UTF-8
    // The carriage return counts towards the limit: MaxLine - 1 letters and "\r" make exactly
    // MaxLine bytes.
    f.write(QByteArray(LogLineReader::MaxLine - 1, 'y') + "\r\n"); // just fits
    f.write("torn last line");
    f.close();

    LogLineReader reader(path);
    ASSERT_TRUE(reader.open());
    QStringList lines;
    QString line;
    while (reader.next(line))
        lines.append(line);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("first"));
    EXPECT_EQ(lines[1], QStringLiteral("\u0627"));
    EXPECT_EQ(lines[2].size(), LogLineReader::MaxLine - 1);
    EXPECT_EQ(lines[3], QStringLiteral("torn last line"));
    EXPECT_EQ(reader.overlong(), 1);
    ASSERT_TRUE(reader.rewind());
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, QStringLiteral("first")); // the mark is dropped again

    LogLineReader missing(dir.filePath(QStringLiteral("none.txt")));
    QString error;
    EXPECT_FALSE(missing.open(&error));
    EXPECT_FALSE(error.isEmpty());
}

// The year may be short and the separator a dash: "3-1-1" is read as 1403/01/01, so this span is
// just two days long.
TEST(ShamsiSpan, PicksDaysBothEndsIncluded)
{
    // 2024-03-20 is 1403/01/01 (Nowruz); 2024-03-19 is 1402/12/29.
    const auto span = ShamsiSpan::parse(QStringLiteral("1402/12/29"), QStringLiteral("3-1-1"));
    ASSERT_TRUE(span);
    EXPECT_FALSE(span->contains(QDate(2024, 3, 18)));
    EXPECT_TRUE(span->contains(QDate(2024, 3, 19)));
    EXPECT_TRUE(span->contains(QDate(2024, 3, 20)));
    EXPECT_FALSE(span->contains(QDate(2024, 3, 21)));
    // An invalid date lies in no span, while two empty texts give a span with both ends open.
    EXPECT_FALSE(span->contains(QDate()));
    const auto open = ShamsiSpan::parse({}, {});
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->contains(QDate(1990, 1, 1)));
    QString error;
    EXPECT_FALSE(ShamsiSpan::parse(QStringLiteral("1403/13/01"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ShamsiSpan::parse(QStringLiteral("tomorrow"), {}));
    // Both dates exist, as month 1 has 31 days; the span is refused because it ends a day before
    // it starts.
    EXPECT_FALSE(ShamsiSpan::parse(QStringLiteral("1403/02/01"), QStringLiteral("1403/01/31")));
}

TEST(ParseLogTime, FastFormsAndTheGeneralParser)
{
    EXPECT_EQ(ParseLogTime(QStringLiteral("2024-03-01T10:20:30")),
        QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30)));
    EXPECT_EQ(ParseLogTime(QStringLiteral("2024-03-01T10:20:30.250")),
        QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 250)));
    EXPECT_TRUE(ParseLogTime(QStringLiteral("2024-03-01T10:20:30+03:30")).isValid());
    EXPECT_FALSE(ParseLogTime(QStringLiteral("2024-13-01T10:20:30")).isValid());
    EXPECT_FALSE(ParseLogTime(QStringLiteral("garbage")).isValid());
}

// The reader works through large blocks: lines that straddle a block's end,
// overlong lines that span several blocks, runs of carriage returns and a
// last line without an end, read against the rule applied to the whole file.
TEST(LogLineReader, LinesAcrossBlockEndsAsTheWholeFileSplit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    // The fixed seed makes the same file on every run, so a failing line number can be found
    // again.
    QRandomGenerator random(7);
    QByteArray file = "\xEF\xBB\xBF";
    for (int i = 0; i < 30000; ++i) {
        const bool nearMax = random.bounded(400) == 0;
        // Lengths of MaxLine - 1 to MaxLine + 1, with none, one or two carriage returns added
        // below, fall on both sides of the limit.
        const qsizetype length = nearMax ? LogLineReader::MaxLine - 1 + random.bounded(3)
            : i % 10000 == 5000          ? 1536 * 1024 // overlong across blocks
                                         : random.bounded(300);
        file += QByteArray(length, char('a' + random.bounded(26)));
        const quint32 end = random.bounded(4);
        file += end == 0 ? "\r\r\n" : end == 1 ? "\n" : "\r\n";
    }
    file += "last, without an end\r";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(file), file.size());
    f.close();

    QList<QByteArray> expected;
    int overlong = 0;
    const QList<QByteArray> pieces = file.mid(3).split('\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QByteArray line = pieces[i];
        // Splitting "a\n" gives "a" and an empty piece that is no line; empty pieces before the
        // last are real empty lines and stay.
        if (i == pieces.size() - 1 && line.isEmpty()) break; // the file's last line end
        // The size is tested before the carriage returns are chopped, so MaxLine letters with
        // "\r\n" are overlong but with "\n" alone they fit.
        if (line.size() > LogLineReader::MaxLine) {
            ++overlong;
            continue;
        }
        while (line.endsWith('\r'))
            line.chop(1);
        expected.append(line);
    }

    LogLineReader reader(path);
    ASSERT_TRUE(reader.open());
    for (int pass = 0; pass < 2; ++pass) {
        QList<QByteArray> lines;
        QByteArrayView line;
        // A view does not own its bytes, so each line is copied before the next call.
        while (reader.next(line))
            lines.append(line.toByteArray());
        ASSERT_EQ(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], expected[i]) << "line " << i;
        // Rewinding does not reset the count: the second pass adds the same overlong lines again.
        EXPECT_EQ(reader.overlong(), overlong * (pass + 1));
        ASSERT_TRUE(reader.rewind());
    }
}

// The byte readers and writers of times give what the QString ones give.
TEST(ParseLogTime, BytesAsTheQStringParserAndFormatter)
{
    // Besides plain times there are dates and hours that do not exist, years at the edges of four
    // digits, a non-ASCII digit, and an hour that zones changing to summer time that night skip.
    // The literal with that digit is split because "\xA2024" would be read as one hex escape.
    const char *const texts[] = { "2024-03-01T10:20:30", "2024-03-01T10:20:30.250",
        "2024-03-01T10:20:30.999", "0999-03-01T10:20:30", "1000-01-01T00:00:00",
        "9999-12-31T23:59:59", "0000-01-01T00:00:00", "2024-02-30T10:20:30", "2024-03-01T24:00:00",
        "2024-03-01T23:59:60", "2024-03-01T10:20:30+03:30", "2024-03-01T10:20:30Z",
        "2024-03-01 10:20:30", "2024-03-01T10:20:3x", "+024-03-01T10:20:30", "2024-03-01T10:20",
        "2024-03-01T10:20:30.25", "2024-03-01T10:20:30,250", "",
        "\xD9\xA2"
        "024-03-01T10:20:30",
        "2024-03-31T02:30:00" };
    for (const char *text : texts) {
        const QDateTime expected = ParseLogTime(QString::fromUtf8(text));
        const QDateTime t = ParseLogTime(std::string_view(text));
        EXPECT_EQ(t, expected) << text;
        // Equal QDateTime values may be the same instant in different time specs, so the spec is
        // compared separately.
        EXPECT_EQ(t.timeSpec(), expected.timeSpec()) << text;
        for (const auto &[separator, format] :
            { std::pair { 'T', QStringLiteral("yyyy-MM-ddTHH:mm:ss") },
                { ' ', QStringLiteral("yyyy-MM-dd HH:mm:ss") } }) {
            // The "x" shows that the text is appended, and that a refused time leaves the string
            // untouched.
            std::string out = "x";
            if (AppendLocalTime(out, t, separator))
                EXPECT_EQ(QString::fromStdString(out),
                    u'x' + (separator == 'T' ? t.toString(Qt::ISODate) : t.toString(format)))
                    << text;
            else
                EXPECT_EQ(out, "x") << text;
        }
    }
    // The ten bytes are characters of 1, 2, 3 and 4 bytes; the last needs a surrogate pair, so the
    // length is 1 + 1 + 1 + 2 = 5.
    EXPECT_EQ(Utf16Length("a\xD8\xA7\xE2\x80\x80\xF0\x9F\x98\x80"),
        QString::fromUtf8("a\xD8\xA7\xE2\x80\x80\xF0\x9F\x98\x80").size());
}

} // namespace
