// Small helpers the ledger's sources share: folder paths, whole-file reads and
// the member that carries a record's signature. Not part of the ledger's API.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ledgerfiles {

inline QString withSlash(const QString &dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

// The whole file, or empty with *ok false when it cannot be opened.
inline QByteArray readAll(const QString &path, bool *ok = nullptr)
{
    QFile f(path);
    const bool opened = f.open(QIODevice::ReadOnly);
    if (ok) *ok = opened;
    return opened ? f.readAll() : QByteArray();
}

// A line of Ledger.txt (its line end dropped) that holds no record: empty, or
// the spaces that carry a record over to the next page of the file.
inline bool IsBlankLedgerLine(const QByteArray &line)
{
    return line.trimmed().isEmpty();
}

// A signed record ends with this member and the signature in base64.
inline const QByteArray SigMember = QByteArrayLiteral(",\"sig\":\"");

} // namespace ledgerfiles
