#include "ledger/LedgerRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool LedgerPlaceOf(const QString &path, QString &rootDir, QString &relPath)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QString name = info.fileName();
    if (IsLedgerFile(name)) {
        rootDir = folder.absolutePath();
        relPath = name;
        return true;
    }
    QDir up = folder;
    const QString rel = folder.dirName() + u'/' + name;
    if (!IsLedgerFile(rel) || !up.cdUp()) return false;
    rootDir = up.absolutePath();
    relPath = rel;
    return true;
}

Ledger &LedgerRecorder::ledgerOf(const QString &rootDir)
{
    const QMutexLocker lock(&m_mutex);
    const QString key = QDir(rootDir).absolutePath();
    auto &slot = m_ledgers[key];
    if (!slot) slot = std::make_unique<Ledger>(key);
    return *slot;
}

bool LedgerRecorder::recordWrite(
    const QString &path, const QByteArray &bytes, bool append, QString *error)
{
    QString root, rel;
    if (!LedgerPlaceOf(path, root, rel)) return true;
    // The bytes being replaced: their hash is the record's "was", and with an
    // append the new file is they followed by `bytes`.
    QFile old(path);
    QByteArray before;
    bool existed = false;
    if (old.open(QIODevice::ReadOnly)) {
        before = old.readAll();
        existed = true;
    }
    const QString was = existed ? Sha256Hex(before) : QString();
    if (append)
        before.append(bytes);
    else
        before = bytes;
    Pending p { &ledgerOf(root), WriteAction::current(), rel, Sha256Hex(before), before.size() };
    if (!p.ledger->append(p.action, rel, p.size, p.sha256, was, false, error)) return false;
    const QMutexLocker lock(&m_mutex);
    m_pending[path] = p;
    return true;
}

void LedgerRecorder::writeDone(const QString &path)
{
    Pending p;
    {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_pending.find(path);
        if (it == m_pending.end()) return;
        p = it->second;
        m_pending.erase(it);
    }
    // A failure here leaves the first record alone: verify then accepts the
    // old bytes or the new ones for this file, as after a kill.
    (void)p.ledger->append(p.action, p.relPath, p.size, p.sha256, {}, true, nullptr);
}

LedgerRecorder &InstallLedgerRecorder()
{
    static LedgerRecorder recorder;
    setFileWriteRecorder(&recorder);
    return recorder;
}
