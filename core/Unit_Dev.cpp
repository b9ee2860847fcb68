#include "core/Unit_Dev.h"

int FindDeviceByID(const QString &id)
{
    for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
        if (Devices[i].ID == id) return i;
    }
    return -1;
}

void ResetModuleState()
{
    Devices.fill(Device_Rec {});
    ActiveDevice = Device_Rec {};
    LastDevIndex = 0;
    YearChanged = 0;
    Par.fill(QString());
    ChartInfo = Chart_rec {};
    ProgSet = program_rec {};
    StopReading = 0;
}

QStringList SplitPara1(const QString &text, QStringView separators)
{
    QStringList fields;
    QString current;
    for (const QChar c : text) {
        if (separators.contains(c)) {
            fields.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    fields.append(current);
    return fields;
}
