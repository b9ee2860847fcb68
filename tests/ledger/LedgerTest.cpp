// The ledger's records, the station key, the order of a write and its record,
// and the checks a reader can make by hand with sha256sum and openssl.
#include "LedgerFixture.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>

#include <thread>
#include <vector>

namespace {

// Relative to `root`, which ends in a slash, so `root + Report` is the full path. Records hold
// paths in this same relative form.
const QString Report = QStringLiteral("1405/a1_Air.rep");

TEST_F(LedgerFixture, FirstUseAdoptsTheFilesThereThenRecordsEachWriteInAChain)
{
    writeByHand(root + Report, "old report\r\n");
    writeByHand(root + QStringLiteral("Last_refresh.txt"), "refresh\r\n");
    writeByHand(root + QStringLiteral("notes.txt"), "not a file the ledger keeps\r\n");
    // This first write through the recorder is what starts the ledger: the files already there are
    // adopted first, and only then is the write itself recorded.
    programWrite(
        QStringLiteral("DeviceStatus.txt"), "device list\r\n", QStringLiteral("device list save"));
    programWrite(Report, "old report\r\nnew day\r\n");

    const QList<QByteArray> lines = ledgerLines(root);
    // Two adopted files give one record each, and two writes give two each, one before and one
    // after the rename: 2 + 2 * 2 = 6. The file notes.txt gets none.
    ASSERT_EQ(lines.size(), 6);
    QString prev = FirstPrev;
    // An empty `was` means the record names no earlier content. Only the record made before the
    // second report write has one, the hash of the adopted bytes; its closing record, with `done`
    // true, leaves it out.
    const struct
    {
        const char *action, *path;
        QByteArray bytes, was;
        bool done;
    } expected[] = {
        { "adopted", "Last_refresh.txt", "refresh\r\n", {}, true },
        { "adopted", "1405/a1_Air.rep", "old report\r\n", {}, true },
        { "device list save", "DeviceStatus.txt", "device list\r\n", {}, false },
        { "device list save", "DeviceStatus.txt", "device list\r\n", {}, true },
        { "download", "1405/a1_Air.rep", "old report\r\nnew day\r\n", "old report\r\n", false },
        { "download", "1405/a1_Air.rep", "old report\r\nnew day\r\n", {}, true },
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto r = ParseLedgerLine(lines[i]);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->seq, i + 1);
        EXPECT_EQ(r->prev, prev);
        EXPECT_EQ(r->action, QLatin1String(expected[i].action));
        EXPECT_EQ(r->path, QLatin1String(expected[i].path));
        EXPECT_EQ(r->size, expected[i].bytes.size());
        EXPECT_EQ(r->sha256, Sha256Hex(expected[i].bytes));
        EXPECT_EQ(r->was, expected[i].was.isEmpty() ? QString() : Sha256Hex(expected[i].was));
        EXPECT_EQ(r->done, expected[i].done);
        EXPECT_TRUE(r->time.endsWith(u'Z'));
        EXPECT_TRUE(QDateTime::fromString(r->time, Qt::ISODateWithMs).isValid());
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^14\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(r->shamsi)
                .hasMatch())
            << r->shamsi.toStdString();
        EXPECT_FALSE(r->user.isEmpty());
        EXPECT_FALSE(r->host.isEmpty());
        EXPECT_TRUE(r->program.contains(QStringLiteral("3.0.0")));
        // The chain hashes the whole line, signature included but without its CR LF, which
        // ledgerLines has already cut off. Changing any byte of a record therefore breaks the
        // `prev` of the next one.
        prev = Sha256Hex(lines[i]);
    }

    // The private key must be readable and writable by its owner alone. Qt reports the owner's
    // rights under both Owner and User when the owner asks, so both sets are expected; the mask
    // leaves out the execute bits.
    EXPECT_EQ(QFile::permissions(root + QStringLiteral("keys/station.key"))
            & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                | QFileDevice::WriteOther | QFileDevice::ReadUser | QFileDevice::WriteUser
                | QFileDevice::ReadOwner | QFileDevice::WriteOwner),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);
    const VerifyResult v = VerifyFolder(root);
    EXPECT_EQ(v.findings(), 0) << VerifyText(v).toStdString();
    ASSERT_EQ(v.files.size(), 3);
    EXPECT_EQ(v.head->seq, 6);
}

TEST_F(LedgerFixture, FilesOutsideTheKeptKindsAreNotRecorded)
{
    // The three writes are near misses: a text file of another name, another kind of file in a
    // year folder, and a report name one folder too deep.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("1405/sub")));
    programWrite(QStringLiteral("table.txt"), "x");
    programWrite(QStringLiteral("1405/chart.png"), "x");
    programWrite(QStringLiteral("1405/sub/a1_Air.rep"), "x");
    // Not even the ledger file may appear: a write that isn't kept must not start the ledger or
    // adopt anything.
    EXPECT_FALSE(QFile::exists(root + LedgerName));
}

// A kill after the record and before the rename leaves the old file, or no
// file at all when the write would have made it: neither is "changed".
TEST_F(LedgerFixture, AWriteKilledBeforeItsRenameLeavesTheOldFileAcceptedAsUnfinished)
{
    programWrite(Report, "day 1\r\n");
    QString error;
    // Calling the recorder without the write that normally follows leaves what a kill would: the
    // ledger announces "day 2" while the disk still holds only "day 1".
    ASSERT_TRUE(
        fileWriteRecorder()->recordWrite(root + Report, "day 1\r\nday 2\r\n", false, &error));
    // This file never existed, so here the accepted old state is that there is no file.
    ASSERT_TRUE(fileWriteRecorder()->recordWrite(
        root + QStringLiteral("1405/b1_Hum.rep"), "new\r\n", false, &error));
    // The flag is true here because the settings log grows by appending, while the reports are
    // replaced as a whole.
    ASSERT_TRUE(fileWriteRecorder()->recordWrite(
        root + QStringLiteral("SettingsLog.txt"), "{\"line\":1}\r\n", true, &error));

    const VerifyResult v = VerifyFolder(root);
    // Unfinished is a state of its own and doesn't count as a finding.
    EXPECT_EQ(v.findings(), 0) << VerifyText(v).toStdString();
    ASSERT_EQ(v.files.size(), 3);
    for (const FileCheck &c : v.files)
        EXPECT_EQ(c.state, FileState::Unfinished) << c.path.toStdString();
    EXPECT_EQ(VerifyOneFile(root, Report).state, FileState::Unfinished);

    // Once the second record follows, only the new bytes are accepted.
    programWrite(QStringLiteral("1405/c1_Air.rep"), "c\r\n");
    // Both records of this write exist, so the tolerance for the old state is gone: an empty file
    // counts as changed, and a removed one as missing.
    writeByHand(root + QStringLiteral("1405/c1_Air.rep"), "");
    EXPECT_EQ(VerifyOneFile(root, QStringLiteral("1405/c1_Air.rep")).state, FileState::Changed);
    QFile::remove(root + QStringLiteral("1405/c1_Air.rep"));
    EXPECT_EQ(VerifyOneFile(root, QStringLiteral("1405/c1_Air.rep")).state, FileState::Missing);

    // The next write replaces what is there; the appended log holds the line.
    programWrite(Report, "day 1\r\nday 2\r\n");
    // This puts in place exactly the bytes the open record announced, so the log becomes Ok
    // although no closing record follows.
    writeByHand(root + QStringLiteral("SettingsLog.txt"), "{\"line\":1}\r\n");
    EXPECT_EQ(VerifyOneFile(root, Report).state, FileState::Ok);
    EXPECT_EQ(VerifyOneFile(root, QStringLiteral("SettingsLog.txt")).state, FileState::Ok);
}

TEST_F(LedgerFixture, WritesFromManyThreadsKeepOneWholeChain)
{
    // One write before the threads start sets up the ledger, so they only compete for adding
    // records to it.
    programWrite(QStringLiteral("DeviceStatus.txt"), "list\r\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                // Each thread rewrites a file of its own, so the ledger is the only thing they
                // share, and a fault in the chain can't be blamed on two threads writing one
                // report.
                const QString rel = QStringLiteral("1405/d%1_Air.rep").arg(t);
                (void)writeFileAtomic(root + rel, QByteArray::number(i) + "\r\n");
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const VerifyResult v = VerifyFolder(root);
    // Two records for the device list and two for each of the 4 * 25 thread writes: 2 + 200 = 202.
    // A lost or doubled record changes the sum.
    EXPECT_EQ(v.records, 202);
    EXPECT_EQ(v.findings(), 0) << VerifyText(v).toStdString();
}

// A kill inside the ledger's own write leaves a torn line: verify names it,
// and the next record starts on a line of its own instead of joining it.
TEST_F(LedgerFixture, ATornLastLineIsNamedAndTheNextRecordStartsAfterIt)
{
    programWrite(Report, "a\r\n");
    QFile f(root + LedgerName);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The fragment has no line end, so a record simply appended after it would join it and be lost
    // as well.
    f.write("{\"seq\":2,\"ti");
    f.close();
    programWrite(Report, "a\r\nb\r\n");
    const VerifyResult v = VerifyFolder(root);
    // Only the torn line itself is a problem; the records after it must still chain correctly.
    ASSERT_EQ(v.chainProblems.size(), 1) << VerifyText(v).toStdString();
    EXPECT_TRUE(v.chainProblems[0].startsWith(QStringLiteral("line 3: not a record")));
    EXPECT_EQ(VerifyOneFile(root, Report).state, FileState::Ok);
    // The first write gives records 1 and 2, the torn line stands third, and the second write's
    // pair ends at 5 rather than 4: the torn line uses up a number.
    EXPECT_EQ(v.head->seq, 5);
}

// A kill can cut a write short only between two pages of the file: no record
// may cross a page boundary, and the blank line that keeps it from doing so
// leaves the chain whole.
TEST_F(LedgerFixture, NoRecordCrossesAPageOfTheFile)
{
    QByteArray report;
    for (int day = 1; day <= 40; ++day) {
        report += "day " + QByteArray::number(day) + "\r\n";
        // Forty writes give 80 records, enough to pass several page boundaries; the size check
        // below makes sure of it.
        programWrite(Report, report);
    }
    QFile f(root + LedgerName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    ASSERT_GT(all.size(), 3 * 4096);
    int records = 0, blanks = 0;
    bool lastBlank = false;
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf('\n', start);
        // A last line without a line end is taken to run to the last byte, so the scan still ends.
        if (end < 0) end = all.size() - 1;
        if (all.at(start) == '{') {
            ++records;
            // `end` is the offset of the line feed, so the line end must be on the same page too:
            // a record from 3800 to 4095 passes, while one ending at 4096 fails.
            EXPECT_EQ(start / 4096, end / 4096) << "record " << records << " at " << start;
            lastBlank = false;
        } else {
            // What carries a record over to the next page is one blank line.
            EXPECT_TRUE(all.mid(start, end + 1 - start).trimmed().isEmpty()) << "at " << start;
            EXPECT_FALSE(lastBlank) << "two blank lines in a row at " << start;
            // The blank line's own line feed is the last byte of the page, for example at 4095, so
            // the next record starts at 4096.
            EXPECT_EQ((end + 1) % 4096, 0) << "a blank line that does not end a page, at " << start;
            ++blanks;
            lastBlank = true;
        }
        start = end + 1;
    }
    // Without at least one blank line no record ever needed moving, and the checks in the loop
    // would prove little.
    EXPECT_GT(blanks, 0);
    const VerifyResult v = VerifyFolder(root);
    EXPECT_TRUE(v.chainProblems.isEmpty()) << VerifyText(v).toStdString();
    // Blank lines take no sequence number, so the last record's number equals the count of
    // records.
    EXPECT_EQ(v.head->seq, records);
    EXPECT_EQ(VerifyOneFile(root, Report).state, FileState::Ok);
}

TEST(Ed25519KeyTest, APassphraseProtectsThePrivateKeyAndSignaturesCheckOnlyUnderTheirKey)
{
    const auto key = Ed25519Key::generate();
    ASSERT_TRUE(key);
    const QByteArray pem = key->privatePem("correct horse");
    EXPECT_TRUE(pem.contains("ENCRYPTED PRIVATE KEY"));
    EXPECT_FALSE(Ed25519Key::fromPrivatePem(pem, "wrong horse"));
    // A protected key must be refused without a passphrase as well as with a wrong one.
    EXPECT_FALSE(Ed25519Key::fromPrivatePem(pem));
    const auto back = Ed25519Key::fromPrivatePem(pem, "correct horse");
    ASSERT_TRUE(back);
    const QByteArray sig = back->sign("message");
    const auto pub = Ed25519Key::fromPublicPem(key->publicPem());
    ASSERT_TRUE(pub);
    EXPECT_FALSE(pub->hasPrivate());
    EXPECT_TRUE(pub->verify("message", sig));
    EXPECT_FALSE(pub->verify("messagE", sig));
    EXPECT_FALSE(Ed25519Key::generate()->verify("message", sig));
    EXPECT_EQ(pub->fingerprint(), key->fingerprint());
    // The fingerprint is a SHA-256 in hex: 32 bytes at two digits each. It comes from the public
    // half, so the full key and the public one give the same value.
    EXPECT_EQ(pub->fingerprint().size(), 64);
}

// Runs the script in `dir`, so it can use paths relative to the program folder. Error output is
// added to the normal output, so a message is found whichever stream it went to, and trimming lets
// a one-line result be compared directly.
QString shell(const QString &dir, const QString &script)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("bash"), { QStringLiteral("-c"), script });
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// The commands the README gives for checking without the program.
TEST_F(LedgerFixture, TheReadmesHandChecksWithSha256sumAndOpensslAgree)
{
    programWrite(Report, "a\r\n");
    programWrite(Report, "a\r\nb\r\n");
    const auto last = ParseLedgerLine(ledgerLines(root).last());
    ASSERT_TRUE(last);
    EXPECT_EQ(
        shell(root, QStringLiteral("sha256sum 1405/a1_Air.rep | cut -d' ' -f1")), last->sha256);
    EXPECT_EQ(
        shell(root,
            QStringLiteral("sed -n 3p Ledger.txt | tr -d '\\r\\n' | sha256sum | cut -d' ' -f1")),
        last->prev);
    // The signature covers the record as it was without its `sig` field, so the first sed cuts
    // that field and closes the brace again: {"seq":2,"sig":"AbC="} becomes {"seq":2}. The second
    // sed takes out the base64 text. Ed25519 signs the message itself and not a digest, hence
    // -rawin. printf adds no line feed, as one extra byte would make the check fail, and $$ gives
    // each shell its own temporary files.
    const QString check = QStringLiteral(
        "line=$(sed -n 2p Ledger.txt | tr -d '\\r')\n"
        "printf '%s' \"$line\" | sed 's/,\"sig\":\"[^\"]*\"}$/}/' > /tmp/ledger-record.$$\n"
        "printf '%s' \"$line\" | sed 's/.*,\"sig\":\"\\([^\"]*\\)\"}$/\\1/' | base64 -d > "
        "/tmp/ledger-sig.$$\n"
        "openssl pkeyutl -verify -pubin -inkey keys/station.pub -rawin -in /tmp/ledger-record.$$ "
        "-sigfile /tmp/ledger-sig.$$\n"
        "rm -f /tmp/ledger-record.$$ /tmp/ledger-sig.$$");
    EXPECT_TRUE(shell(root, check).contains(QStringLiteral("Signature Verified Successfully")));
    // The fingerprint can be made by hand because it is the SHA-256 of the public key's DER bytes,
    // not of the PEM text.
    const QString fingerprint = shell(root,
        QStringLiteral(
            "openssl pkey -pubin -in keys/station.pub -outform DER | sha256sum | cut -d' ' -f1"));
    EXPECT_EQ(fingerprint, LoadStationPublicKey(root)->fingerprint());
}

} // namespace
