// One download per program folder: the lock file, its refusal texts, and a
// lock left by a process that died without unlocking.
#include "download/FolderLock.h"
#include "download/DownloadTexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A run killed between making the lock file and writing itself into it
// leaves an empty file: nobody holds it, so the next run takes it over. An
// empty file whose maker still holds it (it is writing) stays respected.
TEST(FolderLock, EmptyLockFileOfAKilledRunIsTakenOver)
{
    QTemporaryDir dir;
    const QString lockFile = dir.filePath(FolderLock::LockFileName);
    QFile empty(lockFile);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    ASSERT_TRUE(empty.setFileTime(
        QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    empty.close();

    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0); // its maker, still writing
    EXPECT_FALSE(FolderLock(dir.path()).isLocked());
    ::close(fd); // the maker is gone
    const FolderLock next(dir.path());
    EXPECT_TRUE(next.isLocked());
}

TEST(FolderLock, SecondLockOnAFolderIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    const QString lockFile = dir.filePath(FolderLock::LockFileName);
    // The window program's name is not its executable's: a live holder must
    // not pass for a process that is gone.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Korvan2"));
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
    QCoreApplication::setApplicationName(name);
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

// Another process holds the lock (here a child that names itself as the
// window program does, unlike its executable): refused. Killed, it leaves its
// lock file behind, and the next run takes the folder over.
// A run killed while it removed a dead run's lock leaves QLockFile's empty
// ".rmlock" file too: it must not keep the folder locked either.
TEST(FolderLock, AnotherProcessHoldsItUntilItDies)
{
    for (const bool rmlockLeft : { false, true }) {
        SCOPED_TRACE(rmlockLeft ? "with an empty .rmlock left" : "lock file only");
        QTemporaryDir dir;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            QCoreApplication::setApplicationName(QStringLiteral("Korvan2"));
            auto *lock = new FolderLock(dir.path()); // never destroyed: no unlock
            const char ok = lock->isLocked() ? 'y' : 'n';
            // The parent waits for this byte; a child that can't send it ends at once.
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        pollfd wait { ready[0], POLLIN, 0 };
        if (::poll(&wait, 1, 10000) != 1 || ::read(ready[0], &ok, 1) != 1) ::kill(child, SIGKILL);
        ::close(ready[0]);
        EXPECT_EQ(ok, 'y');
        {
            const FolderLock second(dir.path());
            EXPECT_FALSE(second.isLocked());
            EXPECT_TRUE(second.heldByAnother());
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(QFile::exists(dir.filePath(FolderLock::LockFileName)));
        if (rmlockLeft) {
            QFile rmlock(dir.filePath(FolderLock::LockFileName + QStringLiteral(".rmlock")));
            ASSERT_TRUE(rmlock.open(QIODevice::WriteOnly));
            ASSERT_TRUE(rmlock.setFileTime(
                QDateTime::currentDateTime().addSecs(-1), QFileDevice::FileModificationTime));
        }

        const FolderLock next(dir.path());
        EXPECT_TRUE(next.isLocked()) << next.refusal().toStdString();
    }
}

} // namespace
