// The tampering an inspector must be able to find, each done to a copy of one
// recorded folder and each found by `qvx verify` with the right finding.
#include "LedgerFixture.h"
#include "tests/BuildTree.h"

#include <QDirIterator>
#include <QProcess>

#include <functional>

namespace {

// Records a small folder, damages copies of it in ten ways and checks that verify exits with 1 and
// names the damage. SetUp writes the files and keeps an old report and the ledger's head; each
// table row holds an action and the finding it must cause. The loop copies the folder, runs the
// action, then verifies with and without the kept head. Line and record numbers in the findings
// rest on the order of writes in SetUp.
const QString ReportA = QStringLiteral("1405/a1_Air.rep");
const QString ReportB = QStringLiteral("1405/a2_Hum.rep");

struct Verdict
{
    int rc = -1;
    QString out;
};

Verdict runVerify(const QString &root, const QStringList &extra = {})
{
    QProcess p;
    p.start(QvxProgram(),
        QStringList { QStringLiteral("verify"), QStringLiteral("--root"), root } + extra);
    if (!p.waitForFinished(30000)) p.kill();
    // Standard output alone is returned, so text on the error stream can't satisfy a check on a
    // finding.
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()) };
}

// Appends relative paths straight to the target, so it must end in a slash. QFile::copy makes no
// folders, hence the mkpath before each copy.
void copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(to + rel).absolutePath());
        QFile::copy(path, to + rel);
    }
    // Gives the copied key a fixed mode, whatever mode QFile::copy left it with.
    QFile::setPermissions(
        to + QStringLiteral("keys/station.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

class TamperTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        LedgerFixture::SetUp();
        writeByHand(root + QStringLiteral("Last_refresh.txt"), "refresh 1\r\n"); // adopted
        programWrite(ReportA, "header\r\nday 1\r\n");
        // Taken while the report holds day 1 alone. These bytes were once recorded, yet putting
        // them back later must still count as a change.
        oldA = fileBytes(root + ReportA);
        programWrite(ReportA, "header\r\nday 1\r\nday 2\r\n");
        programWrite(ReportB, "header\r\nday 1\r\n");
        programWrite(
            QStringLiteral("DeviceStatus.txt"), "device 1\r\n", QStringLiteral("device list save"));
        programWrite(ReportA, "header\r\nday 1\r\nday 2\r\nday 3\r\n");
        // A write of the same bytes again: cutting its record off leaves every
        // file in agreement with the shorter ledger.
        programWrite(
            QStringLiteral("DeviceStatus.txt"), "device 1\r\n", QStringLiteral("device list save"));
        setFileWriteRecorder(nullptr); // what follows is done outside the program
        head = *ReadLedgerHead(root);
        // Guards the table below, which picks ledger lines by index: six program writes give 13
        // records here, so a change in what gets recorded shows up at this line first.
        ASSERT_EQ(head.seq, 13);
    }

    QByteArray oldA;
    LedgerHead head;
};

struct Tampering
{
    const char *name;
    std::function<void(const QString &root, const QByteArray &oldA)> act;
    const char *finding; // a line verify's report must hold
    bool headOnly = false; // found only with --head
};

// Toggles the lowest bit of one byte and keeps the length; the index must lie inside the array. In
// report A, index 10 is the y of the first "day", which becomes x.
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

const Tampering cases[] = {
    { "one byte of a report changed",
        [](const QString &r, const QByteArray &) {
            writeByHand(r + ReportA, flipped(fileBytes(r + ReportA), 10));
        },
        "1405/a1_Air.rep: changed outside the program since 14" },
    { "a day line added by hand",
        [](const QString &r, const QByteArray &) {
            writeByHand(r + ReportB, fileBytes(r + ReportB) + "day 2\r\n");
        },
        "1405/a2_Hum.rep: changed outside the program since 14" },
    { "a report put back from an older copy",
        [](const QString &r, const QByteArray &oldA) { writeByHand(r + ReportA, oldA); },
        "1405/a1_Air.rep: changed outside the program since 14" },
    { "a report deleted", [](const QString &r, const QByteArray &) { QFile::remove(r + ReportB); },
        "1405/a2_Hum.rep: missing" },
    { "a report copied in by hand",
        [](const QString &r, const QByteArray &) {
            writeByHand(r + QStringLiteral("1405/zz1_Air.rep"), "header\r\n");
        },
        "1405/zz1_Air.rep: unrecorded" },
    { "a ledger line edited",
        [](const QString &r, const QByteArray &) {
            QList<QByteArray> lines = ledgerLines(r);
            // Puts a 1 in front of the size's digits, as 8 would become 18. Index 4 is the fifth
            // line, and its text no longer fits its signature.
            lines[4].replace("\"size\":", "\"size\":1");
            writeLedgerLines(r, lines);
        },
        "line 5: record 5: the signature is not the station key's" },
    { "a ledger line removed",
        [](const QString &r, const QByteArray &) {
            QList<QByteArray> lines = ledgerLines(r);
            lines.removeAt(3);
            writeLedgerLines(r, lines);
        },
        "line 4: record 5 where 4 was expected" },
    { "a ledger line moved",
        [](const QString &r, const QByteArray &) {
            QList<QByteArray> lines = ledgerLines(r);
            lines.move(1, 4);
            writeLedgerLines(r, lines);
        },
        "line 2: record 3 where 2 was expected" },
    { "a record signed with another key",
        [](const QString &r, const QByteArray &) {
            QList<QByteArray> lines = ledgerLines(r);
            const auto rec = ParseLedgerLine(lines[4]);
            const auto other = Ed25519Key::generate();
            // The record's content is unchanged and its new signature is genuine, so the finding
            // proves that the signer is checked as well.
            lines[4] = LedgerLine(*rec, *other);
            writeLedgerLines(r, lines);
        },
        "line 5: record 5: the signature is not the station key's" },
    { "the ledger cut short",
        [](const QString &r, const QByteArray &) {
            QList<QByteArray> lines = ledgerLines(r);
            // The twelve records left still form a whole chain, so plain verify exits with 0; the
            // kept head, record 13, is what can't be found.
            lines.removeLast();
            writeLedgerLines(r, lines);
        },
        "head: NOT in the chain", true },
};

TEST_F(TamperTest, EachTamperingIsFoundWithItsFinding)
{
    // The untouched folder must pass first, or a failure in the cases below would prove nothing.
    const Verdict clean = runVerify(root, { QStringLiteral("--head"), HeadText(head) });
    ASSERT_EQ(clean.rc, 0) << clean.out.toStdString();
    EXPECT_TRUE(clean.out.contains(QStringLiteral("result: all good")));

    for (const Tampering &t : cases) {
        SCOPED_TRACE(t.name);
        // A new copy for each case keeps one tampering from adding to the next.
        QTemporaryDir copy;
        const QString r = copy.path() + u'/';
        copyFolder(root, r);
        t.act(r, oldA);
        const Verdict plain = runVerify(r);
        const Verdict anchored = runVerify(r, { QStringLiteral("--head"), HeadText(head) });
        EXPECT_EQ(anchored.rc, 1) << anchored.out.toStdString();
        EXPECT_TRUE(anchored.out.contains(QLatin1String(t.finding))) << anchored.out.toStdString();
        // A head-only tampering must pass without the head, which pins down why the head has to be
        // kept elsewhere.
        EXPECT_EQ(plain.rc, t.headOnly ? 0 : 1) << plain.out.toStdString();
    }
}

TEST_F(TamperTest, JsonAndUsage)
{
    const Verdict json = runVerify(root, { QStringLiteral("--json") });
    EXPECT_EQ(json.rc, 0);
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"chain_whole\": true")))
        << json.out.toStdString();
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"findings\": 0")));
    // Exit code 2 stands for arguments that can't be used, apart from 1 for a folder that fails
    // the check.
    EXPECT_EQ(runVerify(root, { QStringLiteral("--head"), QStringLiteral("7:nothex") }).rc, 2);
    EXPECT_EQ(runVerify(root, { QStringLiteral("--bogus") }).rc, 2);
    QTemporaryDir empty;
    const Verdict none = runVerify(empty.path());
    EXPECT_EQ(none.rc, 1);
    EXPECT_TRUE(none.out.contains(QStringLiteral("no Ledger.txt")));
}

} // namespace
