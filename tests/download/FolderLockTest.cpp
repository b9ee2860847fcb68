// One download per program folder: the lock file, its refusal texts, and a
// lock left by a process that died without unlocking.
#include "download/FolderLock.h"
#include "download/DownloadTexts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(FolderLock, SecondLockOnAFolderIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    const QString lockFile = dir.filePath(FolderLock::LockFileName);
    {
        const FolderLock first(dir.path());
        ASSERT_TRUE(first.isLocked());
        EXPECT_TRUE(first.refusal().isEmpty());
        EXPECT_EQ(first.lockFilePath(), lockFile);
        EXPECT_TRUE(QFile::exists(lockFile));

        // Another run, here in the same process (the window while qvx runs is
        // the same case from another process).
        const FolderLock second(dir.path() + u'/');
        EXPECT_FALSE(second.isLocked());
        EXPECT_TRUE(second.heldByAnother());
        EXPECT_EQ(second.refusal(), QStringLiteral("another download is running in this folder"));
        EXPECT_EQ(second.refusal(true), DownloadTexts::AnotherDownloadRunningFa);
    }
    EXPECT_FALSE(QFile::exists(lockFile));
    const FolderLock again(dir.path());
    EXPECT_TRUE(again.isLocked());
}

TEST(FolderLock, AFolderThatCannotHoldTheLockFileIsNamed)
{
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone"));
    const FolderLock lock(gone);
    EXPECT_FALSE(lock.isLocked());
    EXPECT_FALSE(lock.heldByAnother());
    EXPECT_EQ(lock.refusal(),
        DownloadTexts::CannotLockFolder.arg(QDir(gone).filePath(FolderLock::LockFileName),
            QStringLiteral("the folder is missing or cannot hold it")));
}

// A run that crashed (here a child process that takes the lock and ends
// without unlocking) leaves its lock file; the next run takes the folder over.
TEST(FolderLock, ALockLeftByAProcessThatIsGoneIsTakenOver)
{
    QTemporaryDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto *lock = new FolderLock(dir.path()); // never destroyed: no unlock
        ::_exit(lock->isLocked() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(dir.filePath(FolderLock::LockFileName)));

    const FolderLock next(dir.path());
    EXPECT_TRUE(next.isLocked()) << next.refusal().toStdString();
}

} // namespace
