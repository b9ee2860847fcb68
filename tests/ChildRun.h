// Runs a program as a child of the test process and reads its peak memory
// from the kernel: the small rss_probe (tests/RssProbe.cpp)
// starts it and reads its rusage through wait4, the child alone. While it
// runs, this thread's event loop keeps turning, so simulated loggers of the
// test process answer it. Output goes through files: a child printing a lot
// never blocks on a full pipe.
#pragma once

#include "tests/BuildTree.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// The peak memory a verb's child may reach, in kB.
constexpr long PeakRssLimitKb = 64 * 1024;
// Under AddressSanitizer a child keeps freed memory in its quarantine and maps
// shadow memory beside its own: the bound holds for the plain build, which
// checks it; the sanitizer build checks the same runs for memory errors.
inline const bool CheckPeakRss = !UnderAddressSanitizer();

struct ChildRun
{
    int rc = -1; // -1: killed at the time limit, or did not start
    bool crashed = false; // ended by a signal
    long peakRssKb = 0; // ru_maxrss of the child
    qint64 ms = 0;
    QByteArray out, err;
};

// No display and the C locale, as a script on a small PC runs it.
// outFile: where stdout goes instead (kept by the caller; r.out stays empty).
inline ChildRun RunChild(const QString &program, const QStringList &args, int limitMs = 60000,
    const QString &outFile = {})
{
    ChildRun r;
    QTemporaryDir dir;
    if (!dir.isValid()) return r;
    const QByteArray outPath
        = (outFile.isEmpty() ? dir.filePath(QStringLiteral("out")) : outFile).toLocal8Bit();
    const QByteArray errPath = dir.filePath(QStringLiteral("err")).toLocal8Bit();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(
        &files, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, errPath.constData(), O_WRONLY | O_CREAT, 0600);
    const QByteArray rssPath = dir.filePath(QStringLiteral("rss")).toLocal8Bit();
    std::vector<QByteArray> argBytes { BuildFile(u"tests/cli/rss_probe").toLocal8Bit(), rssPath,
        program.toLocal8Bit() };
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (entry.startsWith("DISPLAY=") || entry.startsWith("WAYLAND_DISPLAY=")
            || entry.startsWith("QT_QPA_PLATFORM=") || entry.startsWith("LC_ALL="))
            continue;
        envBytes.push_back(entry);
    }
    envBytes.push_back("LC_ALL=C");
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    QElapsedTimer clock;
    clock.start();
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return r;
    int status = 0;
    rusage usage {};
    bool killed = false;
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return r;
        if (!killed && clock.elapsed() > limitMs) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        usleep(2000);
    }
    r.ms = clock.elapsed();
    (void)usage; // the probe's own, which includes the test's size
    QFile rss(QString::fromLocal8Bit(rssPath));
    if (rss.open(QIODevice::ReadOnly)) r.peakRssKb = rss.readAll().trimmed().toLong();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.crashed = !killed && code > 128 && code < 160; // the probe passes a signal on as 128 + n
    r.rc = killed || code < 0 || r.crashed ? -1 : code;
    QFile out(QString::fromLocal8Bit(outPath)), err(QString::fromLocal8Bit(errPath));
    if (outFile.isEmpty() && out.open(QIODevice::ReadOnly)) r.out = out.readAll();
    if (err.open(QIODevice::ReadOnly)) r.err = err.readAll();
    return r;
}
