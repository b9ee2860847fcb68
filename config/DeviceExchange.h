// The one door from the configuration code to the device link. Everything in
// config/ and config/ui that talks to a device goes through these three
// functions, so a change of the link's interface touches only this file. Each
// takes the connection its caller owns (the window's, a qvx run's) first.
#pragma once

#include "core/Unit_Dev.h"
#include "link/DeviceConnection.h"

#include <QString>

// One exchange with `dev` (only ID and IP are used); the link's messages are
// shown. The reply is cleaned ("$" dropped, up to the "#"); answered() is false
// for a time-out, a refusal (another exchange or a download run held the
// link: nothing was sent), no link or an empty reply.
[[nodiscard]] ExchangeResult ConfigExchange(
    DeviceConnection &connection, const QString &command, const Device_Rec &dev);
// True while an exchange waits or a run holds the link: a timer tick must
// not start another exchange.
[[nodiscard]] bool ConfigExchangeWaiting(const DeviceConnection &connection);
// Opens the link the address names (serial port or TCP) for the chosen
// device; true when it opened. The link shows its own failure messages.
[[nodiscard]] bool ConfigOpenLink(
    DeviceConnection &connection, Device_Rec &ActiveDevice, const QString &address);
// Closes the serial port when it is open (the device-list save does).
void ConfigCloseSerialPort(DeviceConnection &connection);
// Drops the TCP connection when one is open (the window closes).
void ConfigCloseNetwork(DeviceConnection &connection);
