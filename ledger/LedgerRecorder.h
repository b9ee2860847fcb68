// The recorder QVX_202 and qvx install (core/WriteRecord.h): every write of a
// file the ledger keeps goes into the ledger of the program folder it lies
// in, found from the path itself (a report's folder is a year folder of the
// program folder). So a verb run with --root DIR records into DIR's ledger
// without being told.
#pragma once

#include "core/WriteRecord.h"
#include "ledger/Ledger.h"

#include <QMutex>

#include <map>
#include <memory>

class LedgerRecorder final : public FileWriteRecorder
{
public:
    [[nodiscard]] bool recordWrite(
        const QString &path, const QByteArray &bytes, bool append, QString *error) override;
    void writeDone(const QString &path) override;
    // The ledger of one program folder (made on first use).
    [[nodiscard]] Ledger &ledgerOf(const QString &rootDir);

private:
    QMutex m_mutex;
    std::map<QString, std::unique_ptr<Ledger>> m_ledgers;
    struct Pending
    {
        Ledger *ledger;
        QString action, relPath, sha256;
        qint64 size;
    };
    std::map<QString, Pending> m_pending; // by the path as written
};

// The program folder and the path relative to it of a file the ledger keeps;
// false when `path` is no such file.
[[nodiscard]] bool LedgerPlaceOf(const QString &path, QString &rootDir, QString &relPath);

// Installs one recorder for the whole process (idempotent) and returns it.
LedgerRecorder &InstallLedgerRecorder();
