// The main window's creation steps that need no window, and the start-up
// decision about the first device's serial port. Running them again (after the
// device list is saved) leaves the same state as a fresh start.
#pragma once

#include "DeviceStatus.h"

#include <QString>

// The folder every program file lives in, with one trailing "/": the
// QVX202_HOME environment variable when set, else the executable's folder.
[[nodiscard]] QString ProgramRootDir();

// `dir` with exactly one "/" at the end.
[[nodiscard]] QString WithTrailingSeparator(const QString &dir);

// The main window's FormCreate without the viewer's own steps: resets the flags
// and counters, sets ProgSet.RootDir = rootDir (one trailing "/"), loads both
// files (filling the tiles) and sets the chart's averaging period to 3 hours.
LoadReport InitProgramState(const QString &rootDir, DeviceTiles *tiles = nullptr);

// An address names a serial port when it starts with "/" (a device path) or has
// at most 6 characters (COM3); anything else is a network address.
[[nodiscard]] bool IsSerialAddress(const QString &address);

// What the first showing of the main window does with slot 0's port.
struct StartupPort
{
    bool open = false; // false: no port is opened at start-up
    QString address; // slot 0's IP upper-cased (the text of the failure message)
    QString devicePath; // set when the address is a device path: used as it is
    int number = -1; // COM number; 0: choose a port automatically; -1: no digit
};

// Open only when the first channel of `first` has a name and its address is a
// serial port. A COM-style address without a digit gives number -1: the caller
// reports it as a port that can't be opened.
[[nodiscard]] StartupPort StartupPortFor(const Device_Rec &first);

// The message shown when start-up can't open the first device's port.
[[nodiscard]] QString PortOpenFailedMessage(const QString &upperAddress);
