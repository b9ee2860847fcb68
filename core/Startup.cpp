#include "Startup.h"

#include "CoreTexts.h"

#include <QCoreApplication>

QString WithTrailingSeparator(const QString &dir)
{
    QString d = dir;
    while (d.size() > 1 && d.endsWith(u'/'))
        d.chop(1);
    if (!d.endsWith(u'/'))
        d += u'/';
    return d;
}

QString ProgramRootDir()
{
    const QString home = qEnvironmentVariable("QVX202_HOME");
    if (!home.isEmpty())
        return WithTrailingSeparator(home);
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

bool IsSerialAddress(const QString &address)
{
    return address.startsWith(u'/') || address.size() <= 6;
}

StartupPort StartupPortFor(const Device_Rec &first)
{
    StartupPort p;
    p.address = first.IP.toUpper();
    if (first.Sensor[0].Name.isEmpty() || first.IP.isEmpty() || !IsSerialAddress(first.IP))
        return p;
    p.open = true;
    if (first.IP.startsWith(u'/')) {
        p.devicePath = first.IP;
        return p;
    }
    // All decimal digits of the address in order (COM12 gives 12).
    qint64 n = -1;
    for (const QChar c : p.address) {
        if (c >= u'0' && c <= u'9') {
            n = (n < 0 ? 0 : n) * 10 + (c.unicode() - u'0');
            if (n > 9999)
                break; // no port has such a number; keeps the value in range
        }
    }
    p.number = int(n);
    return p;
}

QString PortOpenFailedMessage(const QString &upperAddress)
{
    return CoreTexts::PortOpenFailedA + upperAddress + CoreTexts::PortOpenFailedB;
}
