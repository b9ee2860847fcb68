/*
 * Decides from the first device's record whether start-up opens a serial port, then opens it and
 * reports a failure.
 */
#include "startup/StartupPort.h"

#include "core/Dialogs.h"
#include "link/DeviceConnection.h"
#include "link/Frame.h"
#include "link/Unit_Comm.h"
#include "startup/StartupTexts.h"

StartupPort StartupPortFor(const Device_Rec &first)
{
    StartupPort p;
    p.address = first.IP.toUpper();
    p.open = !first.Sensor[0].Name.isEmpty() && !first.IP.isEmpty() && IsSerialAddress(first.IP);
    return p;
}

QString PortOpenFailedMessage(const QString &upperAddress)
{
    return StartupTexts::PortOpenFailedA + upperAddress + StartupTexts::PortOpenFailedB;
}

void OpenStartupPort(DeviceConnection &connection, const Device_Rec &first)
{
    const StartupPort port = StartupPortFor(first);
    if (!port.open) return;
    // The link gets the address as written; the upper-cased copy serves the message only. showPort
    // follows a failure too.
    if (!OpenSerialPort(connection, first.IP))
        dialogs().showMessage(PortOpenFailedMessage(port.address));
    connection.showPort(first.IP);
}
