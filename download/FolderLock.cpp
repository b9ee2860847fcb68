#include "download/FolderLock.h"

#include "download/DownloadTexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

const QString FolderLock::LockFileName = QStringLiteral("qvx-download.lock");

namespace {
// A run killed between making a lock file and writing its process into it
// leaves an empty file that QLockFile does not count as stale: the lock file
// itself, or the ".rmlock" QLockFile takes while it removes a dead run's lock
// (which then blocks that removal for half a minute). QLockFile holds a
// flock() on each from right after making it; an empty file whose flock
// anyone may take, and that is not brand new, has no holder left.
bool isOrphanedEmptyLock(const QString &path)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != 0) return false;
    if (info.lastModified().msecsTo(QDateTime::currentDateTime()) < 200) return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd); // also lets go of the flock
    return free;
#else
    Q_UNUSED(path);
    return false;
#endif
}
} // namespace

FolderLock::FolderLock(const QString &folder)
    : m_path(QDir(folder).filePath(LockFileName))
    , m_lock(m_path)
{
    // Only a holder that is gone makes the lock stale, never its age: a run
    // over many devices may take hours.
    m_lock.setStaleLockTime(0);
    if (m_lock.tryLock(0) || m_lock.error() != QLockFile::LockFailedError) return;
    bool removed = false;
    for (const QString &path : { m_path, m_path + QStringLiteral(".rmlock") }) {
        if (isOrphanedEmptyLock(path) && QFile::remove(path)) removed = true;
    }
    if (removed) (void)m_lock.tryLock(0);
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
