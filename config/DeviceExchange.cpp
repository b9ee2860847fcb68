#include "config/DeviceExchange.h"

#include "link/Unit_Comm.h"

DeviceReply ConfigExchange(const QString &command, const Device_Rec &dev)
{
    DeviceReply r;
    r.text = Write2Dev(command, dev);
    r.answered = !r.text.isEmpty() && r.text != LinkTexts::TimeOut;
    return r;
}

bool ConfigExchangeWaiting()
{
    return ExchangeWaiting();
}

bool ConfigOpenLink(const QString &address)
{
    LinkFailed = true;
    OpenPort2(address);
    return !LinkFailed;
}

void ConfigCloseSerialPort()
{
    CloseSerialPort();
}

void ConfigCloseNetwork()
{
    if (LanConnected()) Mydisconnect();
}
