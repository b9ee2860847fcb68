#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString persian = QStringLiteral("دماي اتاق"); // Arabic yeh: the code page has it

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(TextFile, DecodesByMarkThenUtf8ThenCp1256)
{
    struct Case
    {
        QByteArray bytes;
        TextEncoding encoding;
    };
    const QByteArray utf8 = persian.toUtf8();
    const QByteArray cp = encodeCp1256(persian);
    ASSERT_EQ(decodeCp1256(cp), persian);
    const Case cases[] = {
        { utf8 + "\r\nx\r\n", TextEncoding::Utf8 },
        { QByteArray("\xEF\xBB\xBF") + utf8 + "\r\nx", TextEncoding::Utf8Bom },
        { encodeText({ persian, QStringLiteral("x") }, TextEncoding::Utf16LE),
            TextEncoding::Utf16LE },
        { encodeText({ persian, QStringLiteral("x") }, TextEncoding::Utf16BE),
            TextEncoding::Utf16BE },
        { cp + "\rx\r", TextEncoding::Cp1256 },
        { cp + "\nx", TextEncoding::Cp1256 },
    };
    for (const Case &c : cases) {
        const TextFile f = decodeText(c.bytes);
        EXPECT_EQ(f.encoding, c.encoding) << c.bytes.toHex().toStdString();
        EXPECT_EQ(f.lines, (QStringList { persian, QStringLiteral("x") }))
            << c.bytes.toHex().toStdString();
    }
}

TEST(TextFile, EmptyLinesInsideAreKept)
{
    EXPECT_EQ(decodeText("a\r\n\r\nb\n\nc\r\rd").lines,
        (QStringList { QStringLiteral("a"), QString(), QStringLiteral("b"), QString(),
            QStringLiteral("c"), QString(), QStringLiteral("d") }));
    EXPECT_TRUE(decodeText(QByteArray()).lines.isEmpty());
}

TEST(TextFile, RewriteKeepsTheEncodingAndEndsEveryLineWithCrLf)
{
    QTemporaryDir dir;
    for (const TextEncoding enc :
        { TextEncoding::Cp1256, TextEncoding::Utf16LE, TextEncoding::Utf8Bom }) {
        const QString path = dir.filePath(QStringLiteral("f.txt"));
        ASSERT_TRUE(writeFileAtomic(path,
            encodeText({ persian }, enc)
                .chopped(enc == TextEncoding::Cp1256 || enc == TextEncoding::Utf8Bom ? 2 : 4)));
        const auto read = readTextFile(path);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->encoding, enc);
        QStringList lines = read->lines;
        lines.append(QStringLiteral("new"));
        ASSERT_TRUE(writeTextFile(path, lines, read->encoding));
        EXPECT_EQ(readAll(path), encodeText({ persian, QStringLiteral("new") }, enc));
    }
    const QString cpPath = dir.filePath(QStringLiteral("cp.txt"));
    ASSERT_TRUE(
        writeTextFile(cpPath, { QStringLiteral("a"), QStringLiteral("b") }, TextEncoding::Cp1256));
    EXPECT_EQ(readAll(cpPath), QByteArray("a\r\nb\r\n"));
}

TEST(TextFile, WriteIntoMissingFolderFailsAndLeavesNothing)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(writeTextFile(dir.filePath(QStringLiteral("no/such/f.txt")),
        { QStringLiteral("x") }, TextEncoding::Utf8, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(readTextFile(dir.filePath(QStringLiteral("missing.txt")), &error));
}

TEST(TextFile, FindsProgramFilesWithoutRegardToCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(
        writeTextFile(dir.filePath(QStringLiteral("devicestatus.TXT")), { QStringLiteral("x") }));
    EXPECT_EQ(findFileNoCase(dir.path(), QStringLiteral("DeviceStatus.txt")),
        dir.filePath(QStringLiteral("devicestatus.TXT")));
    EXPECT_EQ(findFileNoCase(dir.path(), QStringLiteral("Last_refresh.txt")),
        dir.filePath(QStringLiteral("Last_refresh.txt")));
}

} // namespace
