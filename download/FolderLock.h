// One download at a time per program folder. Every download run (the run over
// all devices, the month-range run, in the window or from qvx) holds this lock
// while it fetches and writes; a second run on the same folder is refused and
// writes nothing. The lock is a file in the folder (QLockFile): it names the
// holding process, so a run that crashed or was killed does not leave the
// folder locked: the next run finds the process gone and takes the lock over.
#pragma once

#include <QLockFile>
#include <QString>

class FolderLock
{
public:
    // Tries once, without waiting. `folder` is the program folder (RootDir).
    explicit FolderLock(const QString &folder);
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    [[nodiscard]] bool isLocked() const { return m_lock.isLocked(); }
    // Not locked because another run holds the lock (not because the lock file
    // could not be made).
    [[nodiscard]] bool heldByAnother() const;
    // Why the lock was not taken, for the user (empty when it was): that another
    // download is running in this folder (in Persian for a window), or the lock
    // file and why it could not be made.
    [[nodiscard]] QString refusal(bool forWindow = false) const;
    [[nodiscard]] QString lockFilePath() const { return m_path; }

    static const QString LockFileName;

private:
    QString m_path;
    QLockFile m_lock;
};
