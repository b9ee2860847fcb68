// A reviewer's signature on a PDF through `qvx keys add-user` and `qvx sign`,
// checked by `qvx verify`.
#include "LedgerFixture.h"

#include "ledger/Signature.h"
#include "tests/BuildTree.h"

#include <QProcess>

namespace {

// Drives the qvx program as a child process on the fixture's folder and judges it by its exit
// code, its text and the files it leaves. The one test is a chain of steps: record a report,
// create a user key, fail to sign, sign, verify, change the PDF, verify again. Each step builds on
// the files of the earlier ones, so their order matters.
struct QvxRun
{
    int rc = -1;
    QString out;
};

QvxRun qvx(const QStringList &args, const QByteArray &stdinBytes = {})
{
    QProcess p;
    // Errors and normal text land in one string, so the check that a passphrase is not echoed
    // covers both streams.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QvxProgram(), args);
    p.write(stdinBytes);
    // Ends the child's input once the bytes above are written; a read for more gets end of file
    // instead of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) p.kill();
    return { p.exitCode(), QString::fromUtf8(p.readAll()) };
}

TEST_F(LedgerFixture, ASignedPdfVerifiesUntilOneByteOfItChanges)
{
    programWrite(QStringLiteral("1405/a1_Air.rep"), "report\r\n");
    setFileWriteRecorder(nullptr);
    const QString pdf = root + QStringLiteral("a1_Air_9.pdf");
    writeByHand(pdf, "%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n");

    const QvxRun add = qvx({ QStringLiteral("keys"), QStringLiteral("add-user"),
                               QStringLiteral("alice"), QStringLiteral("--root"), root },
        "secret words\n");
    ASSERT_EQ(add.rc, 0) << add.out.toStdString();
    const QByteArray key = fileBytes(UserKeyPath(root, QStringLiteral("alice")));
    EXPECT_TRUE(key.contains("ENCRYPTED PRIVATE KEY"));
    EXPECT_FALSE(key.contains("secret"));
    // An empty set after the mask means neither group nor others may read the key; the owner's
    // bits are not compared.
    EXPECT_EQ(QFile::permissions(UserKeyPath(root, QStringLiteral("alice")))
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
        QFileDevice::Permissions());
    EXPECT_EQ(qvx({ QStringLiteral("keys"), QStringLiteral("add-user"), QStringLiteral("alice"),
                      QStringLiteral("--root"), root },
                  "other\n")
                  .rc,
        1); // a name in use

    const QStringList sign { QStringLiteral("sign"), pdf, QStringLiteral("--user"),
        QStringLiteral("alice"), QStringLiteral("--meaning"), QStringLiteral("reviewed"),
        QStringLiteral("--root"), root };
    const QByteArray ledgerBefore = fileBytes(root + LedgerName);
    // One letter short of the real passphrase. The failed run must leave no .sig file and a ledger
    // equal byte for byte to the copy taken before it.
    const QvxRun wrong = qvx(sign, "secret word\n");
    EXPECT_EQ(wrong.rc, 1);
    EXPECT_TRUE(wrong.out.contains(QStringLiteral("wrong passphrase"))) << wrong.out.toStdString();
    EXPECT_FALSE(wrong.out.contains(QStringLiteral("secret")));
    EXPECT_FALSE(QFile::exists(pdf + QStringLiteral(".sig")));
    EXPECT_EQ(fileBytes(root + LedgerName), ledgerBefore);

    const QvxRun good = qvx(sign, "secret words\n");
    ASSERT_EQ(good.rc, 0) << good.out.toStdString();
    const QByteArray sig = fileBytes(pdf + QStringLiteral(".sig"));
    EXPECT_TRUE(sig.contains(Sha256Hex(fileBytes(pdf)).toLatin1()));
    EXPECT_TRUE(sig.contains("\"meaning\":\"reviewed\""));
    EXPECT_FALSE(sig.contains("secret"));
    EXPECT_FALSE(fileBytes(root + LedgerName).contains("secret"));

    const QvxRun ok = qvx({ QStringLiteral("verify"), QStringLiteral("--root"), root });
    EXPECT_EQ(ok.rc, 0) << ok.out.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("a1_Air_9.pdf: signature good, reviewed by alice")))
        << ok.out.toStdString();

    // Just the last F becomes G, so the length stays the same and the SHA-256 in the untouched
    // .sig is what no longer fits.
    writeByHand(pdf, "%PDF-1.4\n1 0 obj << >> endobj\n%%EOG\n");
    const QvxRun bad = qvx({ QStringLiteral("verify"), QStringLiteral("--root"), root });
    EXPECT_EQ(bad.rc, 1);
    EXPECT_TRUE(bad.out.contains(
        QStringLiteral("a1_Air_9.pdf: signature BAD (the PDF changed after it was signed)")))
        << bad.out.toStdString();
}

} // namespace
