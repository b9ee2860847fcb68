// The device link as the design names it: Write2Dev and the other handlers of
// the communication window's unit, thin wrappers over the device connection
// their caller owns and hands in first (link/DeviceConnection.h). They show the
// messages the connection returns through core/Dialogs.h, at the moments the
// design shows them. Also the serial port list and the device search. Links Qt
// Core/Network/SerialPort only.
//
// Threading model: everything runs on the UI thread; an exchange waits in a
// local event loop (link/Wait.h) and a second exchange asked for meanwhile is
// refused with an empty reply and a line in the send log, never nested.
#pragma once

#include "core/Unit_Dev.h"
#include "link/DeviceConnection.h"
#include "link/Frame.h"
#include "link/Link.h"
#include "link/LinkTexts.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

class QUdpSocket;

// Frames `command` for dev.ID and exchanges it over the link dev.IP selects.
// Result: the cleaned reply; "Time Out" when the serial link got no complete
// reply; empty when the network link got none, when the exchange was refused
// (no ID/address, another exchange waiting) or the link could not be opened.
// For how it ended, call the connection's exchange instead.
[[nodiscard]] QString Write2Dev(
    DeviceConnection &connection, const QString &command, const Device_Rec &dev);

// --- serial link ----------------------------------------------------------
// The serial port of the communication window.
[[nodiscard]] SerialLink &MSComm1(DeviceConnection &connection);
// Opens the port a serial address names before an exchange (RTS untouched).
void FindComPortAndOpen(DeviceConnection &connection, const QString &address);
// Opens the link for the device chosen in the configuration window, whose
// address the active device record takes.
void OpenPort2(DeviceConnection &connection, Device_Rec &ActiveDevice, const QString &address);
// Opens a serial address with RTS on (start-up: the first device's port).
// False when the address names no port or the port fails; the only message is
// the automatic choice's when the PC has no serial port at all.
[[nodiscard]] bool OpenSerialPort(DeviceConnection &connection, const QString &address);
void CloseSerialPort(DeviceConnection &connection);
// Automatic port choice: the last USB-serial port, else the first port listed;
// with no port at all it shows a message and falls back to /dev/ttyS0 (COM1).
[[nodiscard]] QString FindComPort0();
// System locations of the serial ports of this PC.
[[nodiscard]] QStringList FindComPort();
// The text BtnShowComClick shows for `ports`.
[[nodiscard]] QString ShowComText(const QStringList &ports);

// --- network link ---------------------------------------------------------
// Opens a fresh TCP connection to "host" or "host:port"; true on success,
// otherwise shows the connect failure message.
bool Connect2Lan(DeviceConnection &connection, const QString &address);
// Drops the current TCP connection, then pauses 200 ms with events running.
void Mydisconnect(DeviceConnection &connection);
[[nodiscard]] bool LanConnected(const DeviceConnection &connection);

// True while an exchange or a connect is waiting.
[[nodiscard]] bool ExchangeWaiting(const DeviceConnection &connection);

// Drops every link and clears the receive state (device-list save).
void ResetLinks(DeviceConnection &connection);

// Shows the texts an exchange returned, in order.
void ShowNotices(const QStringList &notices);

// --- device search --------------------------------------------------------
// Broadcast address of the search. 255.255.255.255 reaches the local network;
// tests and the demo set 127.255.255.255 (environment QVX202_BROADCAST, read
// once at start, or by assignment).
[[nodiscard]] QString &SearchBroadcastAddress();

// Sends the search frame and reports every answer, in arrival order. The socket
// listens on 0.0.0.0:port (shared) from the first search until the object goes.
class DeviceSearch : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSearch(QObject *parent = nullptr);
    ~DeviceSearch() override;
    Q_DISABLE_COPY_MOVE(DeviceSearch)

    // False when the socket cannot listen or the datagram cannot be sent.
    [[nodiscard]] bool search(const QHostAddress &broadcast, quint16 port = DevicePort);
    [[nodiscard]] bool search() { return search(QHostAddress(SearchBroadcastAddress())); }

signals:
    void answer(const QString &text);

private:
    void readPending();
    QUdpSocket *m_socket = nullptr;
    quint16 m_port = 0;
};
