#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Only regular files are opened: a FIFO would block the open for good and
// /dev/zero never ends. Each gets the unreadable-file answer at once.
TEST(TextFile, ReadsOnlyRegularFilesAndNothingOverTheLimit)
{
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("regular.txt"));
    ASSERT_TRUE(writeTextFile(regular, { QStringLiteral("x") }));
    const QString fifo = dir.filePath(QStringLiteral("fifo.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString toRegular = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(regular, toRegular));

    QString error;
    for (const QString &path : { fifo, zero, dir.path() }) {
        SCOPED_TRACE(path.toStdString());
        error.clear();
        EXPECT_FALSE(readTextFile(path, &error));
        EXPECT_EQ(error, QStringLiteral("not a regular file"));
    }
    // Nor are they written: the save would rename its new file over the node
    // (over /dev/zero itself, through the symlink, when run as root).
    for (const QString &path : { fifo, zero }) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(writeTextFile(path, { QStringLiteral("y") }, TextEncoding::Utf8, &error));
        EXPECT_EQ(error, QStringLiteral("not a regular file"));
    }
    EXPECT_TRUE(QFileInfo(zero).isSymLink());
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/zero")).isFile());
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    const auto linked = readTextFile(toRegular, &error);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->lines, QStringList { QStringLiteral("x") });

    // A sparse file one byte over the limit is refused by its size, without
    // reading it; one at the limit is read.
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(SettingsFileLimit + 1));
    f.close();
    EXPECT_FALSE(readTextFile(big, &error, SettingsFileLimit));
    EXPECT_EQ(error, QStringLiteral("the file is 4194305 bytes, more than the 4 MB allowed"));
    ASSERT_TRUE(QFile::resize(big, SettingsFileLimit));
    EXPECT_TRUE(readTextFile(big, &error, SettingsFileLimit));
    ASSERT_TRUE(QFile::resize(big, ReportFileLimit + 1));
    EXPECT_FALSE(readTextFile(big, &error));
    EXPECT_EQ(error, QStringLiteral("the file is 67108865 bytes, more than the 64 MB allowed"));

    // The size asked before the read is only the first guess: a file that
    // holds more than it says (a /proc file says 0) is read on to its end.
    ASSERT_EQ(QFileInfo(QStringLiteral("/proc/version")).size(), 0);
    const auto proc = readTextFile(QStringLiteral("/proc/version"), &error);
    ASSERT_TRUE(proc) << error.toStdString();
    EXPECT_TRUE(proc->lines.value(0).startsWith(QStringLiteral("Linux version")))
        << proc->lines.value(0).toStdString();
}

TEST(TextFile, SaveLeftoverIsTheNameADotAndSixLetters)
{
    const QString name = QStringLiteral("a3_Shelf.rep");
    const std::pair<const char *, bool> cases[] = {
        { "a3_Shelf.rep.lkyLgi", true }, // seen after a kill
        { "a3_Shelf.rep.ABCDEF", true }, { "a3_Shelf.rep.bak", false },
        { "a3_Shelf.rep.lkyLg", false }, // five
        { "a3_Shelf.rep.lkyLgiX", false }, // seven
        { "a3_Shelf.rep.lky1gi", false }, // a digit
        { "a3_Shelf.rep-lkyLgi", false }, { "a3_Shelf.rep", false },
        { "xa3_Shelf.rep.lkyLgi", false }, // another file's
        { "a3_Shelf.REP.lkyLgi", false }, // names are compared exactly
    };
    for (const auto &[entry, leftover] : cases)
        EXPECT_EQ(isSaveLeftover(QString::fromLatin1(entry), name), leftover) << entry;

    // The temporary file QSaveFile really makes during a save has that form.
    // Qt writes into an unnamed file (O_TMPFILE) where it can and names it only
    // for the rename over the old file, so the name is caught as it appears.
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    ASSERT_TRUE(writeTextFile(path, { QStringLiteral("old") }));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(
                  watch, QFile::encodeName(dir.path()).constData(), IN_CREATE | IN_MOVED_FROM),
        0);
    ASSERT_TRUE(writeTextFile(path, { QStringLiteral("new") }));
    QStringList seen;
    alignas(inotify_event) char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0) seen.append(QFile::decodeName(event->name));
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    seen.removeAll(name);
    ASSERT_FALSE(seen.isEmpty()) << "the save made no temporary file";
    for (const QString &entry : seen)
        EXPECT_TRUE(isSaveLeftover(entry, name)) << entry.toStdString();
}

// The leftovers of a report's killed saves go; files that only look alike, a
// leftover of another report, a folder and a symlink of that form stay.
TEST(TextFile, RemovesOnlyTheSaveLeftoversOfTheNamedFile)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("a1_T.rep"));
    ASSERT_TRUE(writeTextFile(report, { QStringLiteral("header") }));
    const QStringList leftovers { QStringLiteral("a1_T.rep.lkyLgi"),
        QStringLiteral("a1_T.rep.QWErty") };
    const QStringList others { QStringLiteral("a1_T.rep.bak"), QStringLiteral("a1_T.rep.lkyLg"),
        QStringLiteral("a1_T.rep.lkyLgi2"), QStringLiteral("a1_T.rep.ab3def"),
        QStringLiteral("a2_T.rep.lkyLgi"), QStringLiteral("a1_T.rep.old.txt") };
    for (const QString &name : leftovers + others)
        ASSERT_TRUE(writeTextFile(dir.filePath(name), { name }));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a1_T.rep.Folder")));
    ASSERT_TRUE(QFile::link(report, dir.filePath(QStringLiteral("a1_T.rep.Linked"))));

    EXPECT_EQ(removeSaveLeftovers(report), 2);
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();
    for (const QString &name : others
            + QStringList { QStringLiteral("a1_T.rep"), QStringLiteral("a1_T.rep.Folder"),
                QStringLiteral("a1_T.rep.Linked") })
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    EXPECT_EQ(removeSaveLeftovers(dir.filePath(QStringLiteral("missing.rep"))), 0);
}

} // namespace
