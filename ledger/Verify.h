// The check of a program folder against its ledger (`qvx verify`, the File
// menu's check, the report's state on the chart page): the chain (numbers
// without a gap, each record naming its predecessor's hash, each signature
// good under keys/station.pub), then every file the ledger names against its
// last record, then the files it does not name, then the signed PDFs.
#pragma once

#include "ledger/Ledger.h"

#include <QList>
#include <QString>

#include <optional>

enum class FileState {
    Ok,
    // The last write's record stands but the kill came before the rename:
    // the file still holds the bytes that write replaced.
    Unfinished,
    Changed, // changed outside the program
    Missing,
    Unrecorded, // a file the ledger keeps, not named in it
};

struct FileCheck
{
    QString path; // relative to the program folder
    FileState state = FileState::Ok;
    qint64 seq = 0; // the file's last record
    QString time; // that record's time (ISO UTC)
    QString shamsi; // and local Solar Hijri
    std::optional<LedgerHead> lastLine; // the file's very last record
};

struct SignatureCheck
{
    QString pdf; // as the ledger names it
    QString user;
    QString meaning;
    QString time;
    bool ok = false;
    QString why; // what is wrong when !ok
};

struct VerifyResult
{
    bool ledgerFound = false;
    bool keyFound = false;
    qint64 records = 0;
    std::optional<LedgerHead> head; // the last record
    QStringList chainProblems; // "line 12: ..."
    std::optional<bool> headFound; // asked with --head: the chain holds it
    QList<FileCheck> files; // sorted by path
    QList<SignatureCheck> signatures;

    [[nodiscard]] int changedCount() const;
    // Everything that makes the exit status 1.
    [[nodiscard]] int findings() const;
};

[[nodiscard]] VerifyResult VerifyFolder(
    const QString &rootDir, const std::optional<LedgerHead> &expectHead = std::nullopt);
// The state of one file (relative path) alone, for the chart page; Ok also
// when the folder has no ledger (nothing to say), Unrecorded when the ledger
// does not name it.
[[nodiscard]] FileCheck VerifyOneFile(const QString &rootDir, const QString &relPath);

// What a printed report carries to tie it to its ledger: the file's SHA-256,
// its last ledger record (number and hash of the line, usable as --head) and
// the station key's fingerprint. Empty fields when the file is not in a
// program folder with a ledger.
struct FileIntegrity
{
    QString sha256;
    std::optional<LedgerHead> lastRecord;
    QString keyFingerprint;
    FileCheck check;
};
[[nodiscard]] FileIntegrity IntegrityOfFile(const QString &path);

[[nodiscard]] QString FileStateText(const FileCheck &check);
[[nodiscard]] QString VerifyText(const VerifyResult &result);
[[nodiscard]] QByteArray VerifyJson(const VerifyResult &result);
