// A reviewer's signature on a PDF (a compliance report): the user's own
// Ed25519 pair in keys/users/ (NAME.key encrypted by a passphrase with
// AES-256 in PKCS#8, mode 0600; NAME.pub beside it), FILE.pdf.sig (one JSON
// object: the PDF's SHA-256, the name, the meaning, the time, the key's
// fingerprint and the signature over the object without its "sig") and a
// ledger record of action "signature". A passphrase is never written,
// logged or shown.
#pragma once

#include "ledger/Verify.h"

#include <QByteArray>
#include <QString>

[[nodiscard]] bool IsValidUserName(const QString &name);
[[nodiscard]] QString UserKeyPath(const QString &rootDir, const QString &name); // NAME.key
[[nodiscard]] QString UserPubPath(const QString &rootDir, const QString &name); // NAME.pub

// Makes NAME's pair; refuses a name in use, an invalid name or an empty passphrase.
[[nodiscard]] bool AddUserKey(const QString &rootDir, const QString &name,
    const QByteArray &passphrase, QString *error = nullptr);

enum class SignOutcome { Signed, NoSuchUser, WrongPassphrase, Failed };
// Writes pdfPath + ".sig" and the ledger record. With any outcome but Signed
// nothing is written.
[[nodiscard]] SignOutcome SignPdf(const QString &rootDir, const QString &pdfPath,
    const QString &user, const QString &meaning, const QByteArray &passphrase,
    QString *error = nullptr);

// The signature of one PDF against the PDF's bytes and the user's public key.
[[nodiscard]] SignatureCheck CheckSignedPdf(const QString &rootDir, const QString &pdfPath);
// The path the ledger names for a file: relative to the program folder when
// inside it, else absolute.
[[nodiscard]] QString LedgerPathOf(const QString &rootDir, const QString &path);
