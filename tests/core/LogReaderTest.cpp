// Appended logs read a line at a time, and the Solar Hijri span of --from/--to.
#include "core/LogReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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

TEST(ShamsiSpan, PicksDaysBothEndsIncluded)
{
    // 2024-03-20 is 1403/01/01 (Nowruz); 2024-03-19 is 1402/12/29.
    const auto span = ShamsiSpan::parse(QStringLiteral("1402/12/29"), QStringLiteral("3-1-1"));
    ASSERT_TRUE(span);
    EXPECT_FALSE(span->contains(QDate(2024, 3, 18)));
    EXPECT_TRUE(span->contains(QDate(2024, 3, 19)));
    EXPECT_TRUE(span->contains(QDate(2024, 3, 20)));
    EXPECT_FALSE(span->contains(QDate(2024, 3, 21)));
    EXPECT_FALSE(span->contains(QDate()));
    const auto open = ShamsiSpan::parse({}, {});
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->contains(QDate(1990, 1, 1)));
    QString error;
    EXPECT_FALSE(ShamsiSpan::parse(QStringLiteral("1403/13/01"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ShamsiSpan::parse(QStringLiteral("tomorrow"), {}));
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

} // namespace
