/*
 * Finds the program's root folder and resets the program state before loading the device list.
 * ProgramRootDir collects the environment and the executable's folder, and ProgramRootDirFor picks
 * among them in a fixed order. InitProgramState then takes such a folder, clears flags and
 * counters, loads, and passes the settings to the connection.
 */
#include "startup/Startup.h"

#include "core/Dialogs.h"
#include "link/DeviceConnection.h"
#include "startup/StartupTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString WithTrailingSeparator(const QString &dir)
{
    QString d = dir;
    // Stops at one character so that "/" survives: "a//" becomes "a/", and an empty string becomes
    // "/".
    while (d.size() > 1 && d.endsWith(u'/'))
        d.chop(1);
    if (!d.endsWith(u'/')) d += u'/';
    return d;
}

QString ProgramRootDirFor(
    const QString &qvxHome, const QString &ownDir, bool ownDirWritable, const QString &dataHome)
{
    if (!qvxHome.isEmpty()) return WithTrailingSeparator(qvxHome);
    if (ownDirWritable) return WithTrailingSeparator(ownDir);
    const QString dir = WithTrailingSeparator(dataHome) + QStringLiteral("qvx202");
    QDir().mkpath(dir); // first start of an installed copy
    return WithTrailingSeparator(dir);
}

QString ProgramRootDir()
{
    const QString own = QCoreApplication::applicationDirPath();
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an unset one.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return ProgramRootDirFor(
        qEnvironmentVariable("QVX202_HOME"), own, QFileInfo(own).isWritable(), dataHome);
}

LoadReport InitProgramState(
    ProgramState &state, DeviceConnection &connection, const QString &rootDir, DeviceTiles *tiles)
{
    program_rec &ProgSet = state.ProgSet;
    if (connection.runUnderWay()) {
        // The run reads the folder and the device records and writes them back
        // at its end: they change only after it.
        dialogs().showMessage(StartupTexts::DownloadUnderWay);
        return LoadReport { { StartupTexts::DownloadUnderWay } };
    }
    state.YearChanged = 0;
    StopReading = 0;
    ProgSet.TIMECHEAK = 0;
    ProgSet.Header.clear();
    ProgSet.TotalDev = 0;
    // Must precede the load, which gets its folder only through state.
    ProgSet.RootDir = WithTrailingSeparator(rootDir);
    LoadReport report = LoadDeviceStatus(state, tiles);
    ProgSet.CntSent = 0;
    ProgSet.CntRecive = 0;
    state.ChartInfo.Avr_Hour = 3;
    // Comes after the load, so that the connection gets the loaded settings.
    connection.followProgSet(ProgSet);
    return report;
}
