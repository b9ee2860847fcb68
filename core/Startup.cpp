/*
 * Takes the program's root folder from QVX202_HOME or else from the executable's folder, and
 * resets the run's flags and counters around loading the device status.
 */
#include "core/Startup.h"

#include <QCoreApplication>

QString WithTrailingSeparator(const QString &dir)
{
    QString d = dir;
    // Stops at one character, so "/" stays "/"; "/a//" becomes "/a/", and an empty text becomes
    // "/".
    while (d.size() > 1 && d.endsWith(u'/'))
        d.chop(1);
    if (!d.endsWith(u'/')) d += u'/';
    return d;
}

QString ProgramRootDir()
{
    const QString home = qEnvironmentVariable("QVX202_HOME");
    if (!home.isEmpty()) return WithTrailingSeparator(home);
    return WithTrailingSeparator(QCoreApplication::applicationDirPath());
}

LoadReport InitProgramState(const QString &rootDir, DeviceTiles *tiles)
{
    YearChanged = 0;
    StopReading = 0;
    ProgSet.TIMECHEAK = 0;
    ProgSet.Header.clear();
    ProgSet.TotalDev = 0;
    ProgSet.RootDir = WithTrailingSeparator(rootDir);
    LoadReport report = LoadDeviceStatus(tiles);
    ProgSet.CntSent = 0;
    ProgSet.CntRecive = 0;
    ChartInfo.Avr_Hour = 3;
    return report;
}
