#include "download/FolderLock.h"

#include "download/DownloadTexts.h"

#include <QDir>

const QString FolderLock::LockFileName = QStringLiteral("qvx-download.lock");

FolderLock::FolderLock(const QString &folder)
    : m_path(QDir(folder).filePath(LockFileName))
    , m_lock(m_path)
{
    // Only a holder that is gone makes the lock stale, never its age: a run
    // over many devices may take hours.
    m_lock.setStaleLockTime(0);
    (void)m_lock.tryLock(0);
}

bool FolderLock::heldByAnother() const
{
    return !isLocked() && m_lock.error() == QLockFile::LockFailedError;
}

QString FolderLock::refusal(bool forWindow) const
{
    if (isLocked()) return QString();
    if (heldByAnother())
        return forWindow ? DownloadTexts::AnotherDownloadRunningFa
                         : DownloadTexts::AnotherDownloadRunning;
    const QString why = m_lock.error() == QLockFile::PermissionError
        ? QStringLiteral("permission denied")
        : QStringLiteral("the folder is missing or cannot hold it");
    return DownloadTexts::CannotLockFolder.arg(QDir::toNativeSeparators(m_path), why);
}
