/*
 * Covers a person's signature on a PDF from key pair to check. AddUserKey puts an encrypted
 * private key and its public half under keys/users/, where the later steps find them by user name.
 * SignPdf hashes the PDF, signs a JSON body that holds the hash, writes both beside the PDF and
 * then appends a ledger record, through which VerifyFolder later finds the PDF. CheckSignedPdf
 * cuts the signature out again, rebuilds the signed bytes and needs only the public key, so no
 * passphrase. Both sides rely on the same SigMember layout and have to change together.
 */
#include "ledger/Signature.h"
#include "ledger/LedgerFiles.h"

#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

using namespace ledgerfiles;

namespace {

bool writeNew(const QString &path, const QByteArray &bytes, bool secret, QString *error)
{
    QFile f(path);
    // The mode is handed to open() itself, so on Unix a private key is not on disk with wider
    // rights even for a moment.
    const QFileDevice::Permissions mode = secret
        ? (QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther);
    // flush() belongs to the test because QFile buffers what is written: a full disk may show up
    // there and not in write().
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, mode) || f.write(bytes) != bytes.size()
        || !f.flush()) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        f.remove();
        return false;
    }
    return true;
}

} // namespace

// The name becomes part of a file name in UserKeyPath and UserPubPath. No '/' passes, and ".."
// fails on its first character, so the joined path stays inside keys/users/.
bool IsValidUserName(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    return valid.match(name).hasMatch();
}

QString UserKeyPath(const QString &rootDir, const QString &name)
{
    return withSlash(rootDir) + QStringLiteral("keys/users/") + name + QStringLiteral(".key");
}

QString UserPubPath(const QString &rootDir, const QString &name)
{
    return withSlash(rootDir) + QStringLiteral("keys/users/") + name + QStringLiteral(".pub");
}

bool AddUserKey(
    const QString &rootDir, const QString &name, const QByteArray &passphrase, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    if (!IsValidUserName(name))
        return fail(QStringLiteral("a user name is letters, digits, '.', '_' and '-'"));
    if (passphrase.isEmpty()) return fail(QStringLiteral("the passphrase is empty"));
    const QString keyPath = UserKeyPath(rootDir, name), pubPath = UserPubPath(rootDir, name);
    // Either half is enough to refuse the name: a new private key beside an old public one would
    // make signatures that fail their check.
    if (QFileInfo::exists(keyPath) || QFileInfo::exists(pubPath))
        return fail(QStringLiteral("user %1 has a key already").arg(name));
    QDir().mkpath(QFileInfo(keyPath).absolutePath());
    const auto key = Ed25519Key::generate();
    if (!key) return fail(QStringLiteral("no key could be made"));
    const QByteArray pem = key->privatePem(passphrase);
    if (pem.isEmpty()) return fail(QStringLiteral("the key could not be encrypted"));
    if (!writeNew(keyPath, pem, true, error)) return false;
    // Without its public half the private key could sign but nothing could be checked, and the
    // leftover file would make the name count as taken on the next try.
    if (!writeNew(pubPath, key->publicPem(), false, error)) {
        QFile::remove(keyPath);
        return false;
    }
    return true;
}

// With root /p, /p/out/a.pdf gives out/a.pdf, while /q/a.pdf would be ../q/a.pdf and so stays
// absolute. A relative `path` is resolved against the working directory, not against rootDir.
QString LedgerPathOf(const QString &rootDir, const QString &path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    const QString rel = QDir(rootDir).relativeFilePath(abs);
    return rel.startsWith(QStringLiteral("../")) ? abs : rel;
}

SignOutcome SignPdf(const QString &rootDir, const QString &pdfPath, const QString &user,
    const QString &meaning, const QByteArray &passphrase, QString *error)
{
    const auto fail = [error](SignOutcome o, const QString &why) {
        if (error) *error = why;
        return o;
    };
    if (!IsValidUserName(user) || !QFileInfo::exists(UserKeyPath(rootDir, user)))
        return fail(SignOutcome::NoSuchUser, QStringLiteral("no key of user %1").arg(user));
    const auto key = Ed25519Key::fromPrivatePem(readAll(UserKeyPath(rootDir, user)), passphrase);
    if (!key) return fail(SignOutcome::WrongPassphrase, QStringLiteral("wrong passphrase"));
    bool ok = false;
    const QByteArray pdf = readAll(pdfPath, &ok);
    if (!ok) return fail(SignOutcome::Failed, QStringLiteral("%1 cannot be read").arg(pdfPath));
    // Read once, so that the UTC and the Shamsi member name the same instant.
    const QDateTime now = Clock::now();
    const ordered_json j = { { "file", QFileInfo(pdfPath).fileName().toStdString() },
        { "sha256", Sha256Hex(pdf).toStdString() }, { "user", user.toStdString() },
        { "meaning", meaning.toStdString() },
        { "time", now.toUTC().toString(Qt::ISODateWithMs).toStdString() },
        { "shamsi", ShamsiDateTimeText(now.toLocalTime()).toStdString() },
        { "key", key->fingerprint().toStdString() } };
    // These exact bytes are what gets signed. They are never serialised again for the check, so
    // member order and escaping cannot drift.
    const QByteArray body = QByteArray::fromStdString(j.dump());
    const QByteArray sig = key->sign(body);
    if (sig.isEmpty()) return fail(SignOutcome::Failed, QStringLiteral("the signature failed"));
    // The closing brace is dropped and the signature goes in as the last member: {...,"key":"K"}
    // becomes {...,"key":"K","sig":"S"}.
    const QByteArray line = body.left(body.size() - 1) + SigMember + sig.toBase64() + "\"}\r\n";
    QString why;
    if (!writeFileAtomic(pdfPath + QStringLiteral(".sig"), line, &why))
        return fail(SignOutcome::Failed, why);
    Ledger ledger(rootDir);
    // The record carries the size and hash of the PDF, not of the .sig file. It is a single "done"
    // record, with no earlier one to confirm.
    if (!ledger.append(SignatureAction, LedgerPathOf(rootDir, pdfPath), pdf.size(), Sha256Hex(pdf),
            {}, true, &why)) {
        QFile::remove(pdfPath + QStringLiteral(".sig"));
        return fail(SignOutcome::Failed, why);
    }
    return SignOutcome::Signed;
}

SignatureCheck CheckSignedPdf(const QString &rootDir, const QString &pdfPath)
{
    SignatureCheck c;
    c.pdf = LedgerPathOf(rootDir, pdfPath);
    bool ok = false;
    QByteArray line = readAll(pdfPath + QStringLiteral(".sig"), &ok).trimmed();
    if (!ok) {
        c.why = QStringLiteral("no .sig file");
        return c;
    }
    const qsizetype at = line.lastIndexOf(SigMember);
    if (at < 0 || !line.endsWith("\"}")) {
        c.why = QStringLiteral("the .sig file is not a signature");
        return c;
    }
    // Undoes the splice in SignPdf: everything before SigMember plus a brace is the signed body.
    // The 2 taken off the length is the closing quote and brace.
    const QByteArray body = line.left(at) + '}';
    const QByteArray sig = QByteArray::fromBase64(
        line.mid(at + SigMember.size(), line.size() - at - SigMember.size() - 2));
    const ordered_json j
        = ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    // Yields an empty string for a member that is absent or no string, and for a body that did not
    // parse, since parse() is told not to throw.
    const auto q = [&](const char *k) {
        const auto it = j.is_object() ? j.find(k) : j.end();
        return j.is_object() && it != j.end() && it->is_string()
            ? QString::fromStdString(it->get<std::string>())
            : QString();
    };
    c.user = q("user");
    c.meaning = q("meaning");
    c.time = q("time");
    const QString root = withSlash(rootDir);
    // The name comes out of the .sig file, so it is checked before it goes into a path.
    const auto pub = IsValidUserName(c.user)
        ? Ed25519Key::fromPublicPem(readAll(UserPubPath(root, c.user)))
        : std::nullopt;
    const QByteArray pdf = readAll(pdfPath, &ok);
    // The order picks the reason shown. The hash in the body means something only once the
    // signature over that body has been verified.
    if (!pub)
        c.why = QStringLiteral("no public key of user %1").arg(c.user);
    else if (!pub->verify(body, sig))
        c.why = QStringLiteral("the signature is not %1's").arg(c.user);
    else if (!ok)
        c.why = QStringLiteral("the PDF is missing");
    else if (Sha256Hex(pdf) != q("sha256"))
        c.why = QStringLiteral("the PDF changed after it was signed");
    else
        c.ok = true;
    return c;
}
