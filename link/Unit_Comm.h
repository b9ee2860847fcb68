// The device link: every exchange with a logger goes through Write2Dev, which
// frames the command, picks the serial or the network link by the device
// address and hands back the cleaned reply. Also the serial port choice, the
// TCP connection and the device search. Links Qt Core/Network/SerialPort only;
// the communication window shows what this reports through CommView.
//
// Threading model: everything runs on the UI thread. An exchange sends its
// frame and then waits in a local QEventLoop that ends on the complete reply, on
// its time-out (a single-shot QTimer) or when StopReading is set (checked every
// few milliseconds). Window events, timers and the receive events of the links
// run during that wait. Only one wait may be under way: a second exchange (or a
// connect) asked for while one waits is refused with an empty reply and a line
// in the send log, never nested. No waitForReadyRead, no busy loops.
#pragma once

#include "core/Unit_Dev.h"
#include "link/Frame.h"
#include "link/Link.h"
#include "link/LinkTexts.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QUdpSocket;

// What the link shows on the windows. The communication window fills these in;
// unset hooks do nothing (command-line front end, tests).
struct CommView
{
    std::function<void(const QString &)> statusText; // status bar: "Sending...", "Ready"
    std::function<void(const QString &)> sendLog; // Memo_Send: one line per frame sent
    std::function<void(const QString &)> portLabel; // progress window Label_port
    std::function<void(const QString &)> linkLabel; // progress window status label
    std::function<void(const QString &)> caption; // communication window caption
    std::function<void(bool)> busyCursor; // hourglass on / off
};
[[nodiscard]] CommView &commView();

// Set before a device is chosen for configuration; cleared when its serial port
// opens or its TCP connection succeeds.
inline bool LinkFailed = false;

// Serial receive state of the exchange in progress.
inline QString RxBuffer;
inline qint32 RxComplete = 0;

// Read time-out of the TCP client (ms): the longest wait for the "#" after
// TimeOut2 has passed.
constexpr int LanReadTimeOut = 500;
// Serial wait per send (ms), passed to readComport by Write2Dev. A variable
// only so that tests of the four silent sends need not last 20 s.
inline int SerialTimeOut = 5000;
constexpr int SerialTries = 4;

// Frames `command` for dev.ID and exchanges it over the link dev.IP selects.
// Result: the cleaned reply; "Time Out" when the serial link got no complete
// reply; empty when the network link got none, when the exchange was refused
// (no ID/address, another exchange waiting) or the link could not be opened.
[[nodiscard]] QString Write2Dev(const QString &command, const Device_Rec &dev);

// Write2Dev, then shows a reply containing "Message" in a message box.
QString Send2QVX(const QString &str1, const Device_Rec &Device1);

// --- serial link ----------------------------------------------------------
// The serial port of the communication window.
[[nodiscard]] SerialLink &MSComm1();
// Waits for a serial reply for (timeoutMs div 100 + 1) * 100 ms at most.
QString readComport(int timeoutMs, const Device_Rec &dev);
// Receive event of MSComm1: assembles RxBuffer.
void MSComm1Comm();
// Opens the port a serial address names before an exchange (RTS untouched).
void FindComPortAndOpen(const QString &address);
// Opens the link for the device chosen in the configuration window.
void OpenPort2(const QString &address);
// Opens a serial address with RTS on (start-up: the first device's port).
// False, with no message, when the address names no port or the port fails.
[[nodiscard]] bool OpenSerialPort(const QString &address);
void CloseSerialPort();
// Automatic port choice: the last USB-serial port, else the first port listed;
// with no port at all it shows a message and falls back to /dev/ttyS0 (COM1).
[[nodiscard]] QString FindComPort0();
// System locations of the serial ports of this PC.
[[nodiscard]] QStringList FindComPort();

struct PortEntry
{
    QString location;
    bool usb = false; // the port has a USB vendor id (ttyUSB*, ttyACM*)
};
// FindComPort0's choice among `ports`; empty when there is none.
[[nodiscard]] QString ChooseComPort(const QList<PortEntry> &ports);
// The text BtnShowComClick shows for `ports`.
[[nodiscard]] QString ShowComText(const QStringList &ports);

// --- network link ---------------------------------------------------------
// Opens a fresh TCP connection to "host" or "host:port"; true on success,
// otherwise shows the connect failure message.
bool Connect2Lan(const QString &address);
// Drops the current TCP connection, then pauses 200 ms with events running.
void Mydisconnect();
[[nodiscard]] bool LanConnected();

// True while an exchange or a connect is waiting.
[[nodiscard]] bool ExchangeWaiting();

// Drops every link and clears the receive state (tests, device-list save).
void ResetLinks();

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
