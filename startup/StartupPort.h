// The program's start-up step that reaches the device link: opening the first
// device's serial port when the main window is first shown. Kept above link
// (and out of core) so the rule that tells a serial address from a network
// one is the link's own IsSerialAddress, written once.
#pragma once

#include "core/Unit_Dev.h"

class DeviceConnection;

#include <QString>

// What the first showing of the main window does with slot 0's port.
struct StartupPort
{
    bool open = false; // false: start-up opens no port
    QString address; // slot 0's IP upper-cased (the text of the failure message)
};

// Open only when the first channel of `first` has a name and its address names a
// serial port (IsSerialAddress). Which port an address names, and the automatic
// choice for number 0, are the link's (OpenSerialPort); an address without a
// digit can't be opened and is reported with the failure message.
[[nodiscard]] StartupPort StartupPortFor(const Device_Rec &first);

// The message shown when start-up can't open the first device's port.
[[nodiscard]] QString PortOpenFailedMessage(const QString &upperAddress);

// FormShow's step 4: opens the first device's serial port (RTS on) on
// `connection` when StartupPortFor says so; a port that does not open is shown
// through dialogs() and start-up goes on.
void OpenStartupPort(DeviceConnection &connection, const Device_Rec &first);
