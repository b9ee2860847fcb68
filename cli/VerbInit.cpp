// qvx init --root DIR: a DeviceStatus.txt to start from, every setting with
// its default and a note saying what it does.
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "core/CoreTexts.h"
#include "core/TextFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// The loader reads every line: one holding the word "device" and nine
// separators (= : , ( )) is a logger, any other is searched for setting
// names before its first "=". So no note below names a setting (nor holds
// "ver", as in "every") and no note naming a logger line has nine separators;
// the init test loads the file and checks that the defaults come back.
const char *const StartingDeviceStatus[] = {
    "# QVX 202 program folder: its settings and its loggers.",
    "# Lines starting with # are notes for people.",
    "#",
    "# Reply time-outs in milliseconds: first reply, serial link, network link.",
    "timeout = 500,500,500",
    "# How many times a request is sent before a logger counts as failed.",
    "trycnt = 3",
    "# Loggers on different links downloaded side by side (1 to 51).",
    "parallel = 1",
    "# Seconds between the live polls of one logger in the monitor (0: hourly only).",
    "refresh = 0",
    "# 1: the live monitor starts with the program; 0: it waits for its button.",
    "online = 0",
    "# 1: the monitor's full pass reads each logger's clock and logs the drift.",
    "timecheak = 0",
    "# Delta H / R of the mean kinetic temperature, in kelvin.",
    "MktDHR = 10000",
    "#",
    "# Loggers: one line each, up to 51. A line holds the word device, an",
    "# equals sign and nine fields separated by commas: name, address (a serial",
    "# port such as /dev/ttyUSB0 or COM1, or a network address such as",
    "# 192.168.1.10), four channel names (empty: channel not in use), the",
    "# one-character ID, the type letter and the medium (Wireless or LAN).",
    "# Names must not contain = : , ( ). The manual page (man qvx) has examples.",
};

} // namespace

int verbInit(const QStringList &args)
{
    if (args.size() != 2 || args[0] != u"--root") {
        std::fputs("usage: qvx init --root DIR\n", stderr);
        return ExitUsage;
    }
    const QString dir = args[1];
    if (!QDir().mkpath(dir)) {
        std::fprintf(
            stderr, "qvx init: cannot make the folder %s\n", dir.toLocal8Bit().constData());
        return 1;
    }
    const QString path = findFileNoCase(dir, CoreTexts::DeviceStatusName);
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "qvx init: %s exists already; it is left as it is\n",
            path.toLocal8Bit().constData());
        return 1;
    }
    QStringList lines;
    for (const char *line : StartingDeviceStatus)
        lines << QString::fromUtf8(line);
    QString error;
    if (!writeTextFile(path, lines, TextEncoding::Utf8, &error)) {
        std::fprintf(stderr, "qvx init: cannot write %s: %s\n", path.toLocal8Bit().constData(),
            error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", path.toLocal8Bit().constData());
    return 0;
}
