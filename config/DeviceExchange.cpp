#include "config/DeviceExchange.h"

#include "link/DeviceConnection.h"
#include "link/Unit_Comm.h"

ExchangeResult ConfigExchange(const QString &command, const Device_Rec &dev)
{
    const StopToken stop; // StopReading raised while this exchange waits ends it
    ExchangeResult result = ProgramConnection().exchange(command, dev, &stop);
    ShowNotices(result.notices);
    return result;
}

bool ConfigExchangeWaiting()
{
    const DeviceConnection &link = ProgramConnection();
    return link.exchangeWaiting() || link.runUnderWay();
}

bool ConfigOpenLink(Device_Rec &ActiveDevice, const QString &address)
{
    ProgramConnection().LinkFailed = true;
    OpenPort2(ActiveDevice, address);
    return !ProgramConnection().LinkFailed;
}

void ConfigCloseSerialPort()
{
    CloseSerialPort();
}

void ConfigCloseNetwork()
{
    if (LanConnected()) Mydisconnect();
}
