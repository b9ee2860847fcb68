/*
 * Finds a device's slot by its ID and cuts text into fields, each by one scan from the front.
 */
#include "core/Unit_Dev.h"

#include "core/ProgramState.h"

int FindDeviceByID(const ProgramState &state, const QString &id)
{
    for (int i = 0; i <= state.LastDevIndex && i < MaxDevices; ++i) {
        if (state.Devices[i].ID == id) return i;
    }
    return -1;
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
    // With separator ",", "a,,b" gives "a", "" and "b"; empty text gives one empty field.
    fields.append(current);
    return fields;
}
