// DeviceStatus.txt (program settings and the device list) and Last_refresh.txt
// (where each channel's next log download starts), both beside the program in
// ProgSet.RootDir. Readers fill the records of a ProgramState; writers
// replace the whole file atomically through TextFile.h. Messages go through
// dialogs(); nothing here touches a window directly.
#pragma once

#include "core/ProgramState.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The main window's device tiles. Device i fills tile i + 1 when the window has
// one (it has eight); the window decides which of the named controls exist.
class DeviceTiles
{
public:
    virtual ~DeviceTiles() = default;
    // index: the device's slot in Devices (0-based).
    virtual void fillTile(int index, const Device_Rec &device) = 0;
};

// The texts a tile shows for a device.
[[nodiscard]] inline QString TileCaption(const Device_Rec &d)
{
    return QStringLiteral("Device:") + d.Name;
}
[[nodiscard]] inline QString TileAddress(const Device_Rec &d)
{
    return d.ID + u',' + d.IP;
}

// Every message a load showed, in order; empty when both files read cleanly
// (or are missing, which is not an error).
struct LoadReport
{
    QStringList errors;
    [[nodiscard]] bool ok() const { return errors.isEmpty(); }
};

// Reads DeviceStatus.txt and Last_refresh.txt from ProgSet.RootDir into
// Devices, LastDevIndex and ProgSet, then fills the tiles (tiles may be null).
// A whole number that doesn't convert stops reading that file at that line; the
// message (file name and line number) is shown and the load finishes with what
// was read before it.
LoadReport LoadDeviceStatus(ProgramState &state, DeviceTiles *tiles = nullptr);

// One device line into `device`; `counter` is the load's running ChartIndex.
// false (record untouched) when the line holds fewer than nine separators.
bool ParseDeviceLine(const QString &line, int &counter, Device_Rec &device);

// One settings line applied to ProgSet. false when a value that must be a whole
// number isn't; *badText then holds that text. Values assigned before the bad
// one stay assigned.
[[nodiscard]] bool ParseSettingsLine(
    program_rec &ProgSet, const QString &line, QString *badText = nullptr);

// Replaces the first line of DeviceStatus.txt containing key (case-sensitive)
// in rootDir with "key = value", or appends it. Does nothing when the file is missing.
// false (message shown) when the file can't be read or written.
bool SetStatusValue(const QString &rootDir, const QString &key, const QString &value);

// One Last_refresh.txt line (not the header) applied to Devices. `scratch`
// starts zeroed for a load and is reused for every line. false when a number
// field doesn't convert (*badText holds it). Lines with five separators or
// fewer, an empty ID or type, a channel outside 0..3 or an unknown ID change
// nothing. `now` (today in Solar Hijri, the channel's new Now_ref) is read
// from the clock when not given; a load reads it once for all lines.
[[nodiscard]] bool ParseLastRefreshLine(ProgramState &state, const QString &line,
    Sensor_Rec &scratch, QString *badText = nullptr, const SYSTEMTIME *now = nullptr);

// Writes Last_refresh.txt from the Last_ref of every named channel of devices
// 0..LastDevIndex; shows the year-change message first while YearChanged is
// set; leftovers of an earlier save killed before its rename are removed first
// (the caller holds the folder lock). false (message shown) when the file can't be written.
bool SaveLastRefresh(const ProgramState &state);

// Writes Last_refresh.txt with year/month/day (two-digit year) and hour 1,
// minute 1 for every named channel; the records keep their Last_ref.
bool ResetLastRefresh(const ProgramState &state, int year, int month, int day);

// Text to whole number as the file readers convert it: trimmed, optional sign,
// decimal digits, 32-bit range.
[[nodiscard]] std::optional<qint32> ToWholeNumber(const QString &text);
