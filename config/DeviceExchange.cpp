/*
 * Passes the configuration code's requests on to the link functions, using the connection the
 * caller hands in, and keeps no state of its own between calls.
 */
#include "config/DeviceExchange.h"

#include "link/DeviceConnection.h"
#include "link/Unit_Comm.h"

ExchangeResult ConfigExchange(
    DeviceConnection &connection, const QString &command, const Device_Rec &dev)
{
    const StopToken stop; // StopReading raised while this exchange waits ends it
    ExchangeResult result = connection.exchange(command, dev, &stop);
    ShowNotices(result.notices);
    return result;
}

bool ConfigExchangeWaiting(const DeviceConnection &connection)
{
    return connection.exchangeWaiting() || connection.runUnderWay();
}

bool ConfigOpenLink(DeviceConnection &connection, Device_Rec &ActiveDevice, const QString &address)
{
    // Set to failed beforehand, because this flag is all that is read back after OpenPort2: an
    // attempt that ends without clearing it counts as not opened.
    connection.LinkFailed = true;
    OpenPort2(connection, ActiveDevice, address);
    return !connection.LinkFailed;
}

void ConfigCloseSerialPort(DeviceConnection &connection)
{
    CloseSerialPort(connection);
}

void ConfigCloseNetwork(DeviceConnection &connection)
{
    if (LanConnected(connection)) Mydisconnect(connection);
}
