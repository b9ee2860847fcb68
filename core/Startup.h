// The main window's creation steps that need no window, and the start-up
// decision about the first device's serial port. Running them again (after the
// device list is saved) leaves the same state as a fresh start.
#pragma once

#include "core/DeviceStatus.h"

#include <QString>

// The folder every program file lives in, with one trailing "/": the
// QVX202_HOME environment variable when set, else the executable's folder when
// it is writable (a copy the installer made), else $XDG_DATA_HOME/qvx202
// (~/.local/share/qvx202; an installed copy in /usr/bin), made when missing.
[[nodiscard]] QString ProgramRootDir();
// The rule itself, for the tests: `dataHome` is $XDG_DATA_HOME or its default.
[[nodiscard]] QString ProgramRootDirFor(
    const QString &qvxHome, const QString &ownDir, bool ownDirWritable, const QString &dataHome);

// `dir` with exactly one "/" at the end.
[[nodiscard]] QString WithTrailingSeparator(const QString &dir);

// The main window's FormCreate without the viewer's own steps: resets the flags
// and counters, sets ProgSet.RootDir = rootDir (one trailing "/"), loads both
// files (filling the tiles) and sets the chart's averaging period to 3 hours.
LoadReport InitProgramState(const QString &rootDir, DeviceTiles *tiles = nullptr);

// What the first showing of the main window does with slot 0's port.
struct StartupPort
{
    bool open = false; // false: start-up opens no port
    QString address; // slot 0's IP upper-cased (the text of the failure message)
};

// Open only when the first channel of `first` has a name and its address names a
// serial port (starts with "/" or has at most 6 characters, as the link decides).
// Which port an address names, and the automatic choice for number 0, are the
// link's (OpenSerialPort); an address without a digit can't be opened and is
// reported with the failure message.
[[nodiscard]] StartupPort StartupPortFor(const Device_Rec &first);

// The message shown when start-up can't open the first device's port.
[[nodiscard]] QString PortOpenFailedMessage(const QString &upperAddress);
