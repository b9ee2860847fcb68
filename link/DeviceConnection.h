// One connection to the devices: the serial port and the TCP client the
// exchanges go through, the frame assembly of each, the one wait and the
// one-exchange guard. Whoever talks to devices owns one beside its program
// state and hands it by reference to the windows and functions that use it
// (Write2Dev and the other handlers of Unit_Comm.h take it first): the windowed
// program's ProgramWindows, a qvx run, a test or a tool, each with its own
// state; nothing here is module-level. Its network settings are the defaults
// until its owner gives it ProgSet's (followProgSet).
//
// Threading: a connection is used only by the thread that made it: the UI
// thread for the program's, a worker thread of a side-by-side download for that
// worker's own. An exchange sends its frame, then waits in a
// local event loop (link/Wait.h) that ends on the complete reply, its time-out
// or its stop token; window events and timers run meanwhile. While one
// exchange waits, another asked for on the same connection is refused, never
// nested. While a run (RunGuard) holds the connection, only that run's
// exchanges and connects go through.
//
// Nothing here shows a window: an exchange returns what happened (with the
// text a caller should show, `notice`) and reports its progress through the
// signals below.
#pragma once

#include "core/Unit_Dev.h"
#include "link/Frame.h"
#include "link/Wait.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class Link;
class SerialLink;
class TcpLink;
class RunGuard;

// Time-outs and tries of the exchanges: the defaults of the settings file, or
// fromProgSet() for the values it holds now.
struct LinkSettings
{
    int serialTimeOutMs = 5000; // wait per serial send
    int serialTries = 4; // serial sends at most
    int tryCnt = 3; // network sends (ProgSet.tryCnt; 0 or less: none)
    int pauseMs = 500; // network pause after a send (ProgSet.TimeOut2)
    int readTimeOutMs = 500; // network wait for the "#" after the pause
    int connectTimeOutMs = 500; // ProgSet.TimeOut3; 1000 when unset

    [[nodiscard]] static LinkSettings fromProgSet(const program_rec &ProgSet);
};

// How an exchange or a connect ended.
enum class ExchangeEnd {
    Reply, // a reply came (its checksum may still be wrong: see checksumOk)
    TimeOut, // no complete reply after every send
    Cancelled, // the stop token ended the wait
    Refused, // another exchange or run holds the connection; nothing was sent
    NoLink, // no device address, the port would not open, the connection failed or broke
};

struct ExchangeResult
{
    ExchangeEnd end = ExchangeEnd::NoLink;
    // The reply as Write2Dev hands it back: cleaned by the link; "Time Out"
    // when the serial link got no complete reply; empty when the network link
    // got none, for a device message over the network, and when refused or
    // without a link.
    QString reply;
    bool checksumOk = false;
    int sends = 0;
    // Texts the caller shows the user in message boxes, in order (a missing
    // device, a port that won't open, a failed connect, a device message over
    // the network); usually none.
    QStringList notices;

    [[nodiscard]] bool refused() const { return end == ExchangeEnd::Refused; }
    // A reply came and was not cleaned away to nothing.
    [[nodiscard]] bool answered() const { return end == ExchangeEnd::Reply && !reply.isEmpty(); }
};

class DeviceConnection : public QObject
{
    Q_OBJECT
public:
    explicit DeviceConnection(QObject *parent = nullptr);
    ~DeviceConnection() override;
    Q_DISABLE_COPY_MOVE(DeviceConnection)

    LinkSettings settings; // the defaults until the owner sets them
    // Set before a device is chosen for configuration; cleared when its serial
    // port opens or its TCP connection succeeds (OpenPort2, Connect2Lan).
    bool LinkFailed = false;
    // Network tries and time-outs from the program's settings as they are now
    // (tryCnt, TimeOut2, TimeOut3); the owner calls it after loading or changing them.
    void followProgSet(const program_rec &ProgSet);

    // Frames `command` (first character "A") for dev.ID and exchanges it over
    // the link dev.IP selects (IsSerialAddress). `stop` cancels the wait; `run`
    // is the guard of the run the caller belongs to, if any.
    [[nodiscard]] ExchangeResult exchange(const QString &command, const Device_Rec &dev,
        const StopToken *stop = nullptr, const RunGuard *run = nullptr);

    // Replaces the TCP client by a new one connected to "host[:port]". Refused
    // (end Refused) while an exchange waits or another run holds the connection.
    // A failed connect has the connect failure message in `notices`.
    [[nodiscard]] ExchangeResult connectTo(
        const QString &address, const StopToken *stop = nullptr, const RunGuard *run = nullptr);
    // Drops the TCP client; then pauses 200 ms with events running unless an
    // exchange of this connection is waiting.
    void disconnectLan();
    [[nodiscard]] bool lanConnected() const;

    // The serial port (the control MSComm1). Opening clears what waits in its input.
    [[nodiscard]] SerialLink &serialPort();
    // Opens the port of a serial address; with rts, RTS is switched on (start-up,
    // OpenPort2). Number 0 takes the automatic choice, which adds its message
    // to `notices` when the PC has no serial port at all. False when the
    // address names no port or the port won't open; the caller says which
    // message fits (they differ between FindComPortAndOpen and OpenPort2).
    [[nodiscard]] bool openSerial(const QString &address, bool rts, QStringList *notices = nullptr);
    void closeSerial();

    // Closes every link and forgets what was received (device-list save).
    void reset();

    // The serial port's receive event: feeds what waits in the port to the
    // frame assembly and wakes the wait.
    void serialReceiveEvent();

    [[nodiscard]] bool exchangeWaiting() const { return m_busy; }
    [[nodiscard]] bool runUnderWay() const { return m_run != nullptr; }

    // The progress window's port label (start-up shows the first device's port).
    void showPort(const QString &text) { emit portLabel(text); }

signals:
    void sendLine(const QString &line); // Memo_Send: every frame sent, refusals
    void statusText(const QString &text); // status bar: "Sending...", "Ready"
    void busyChanged(bool busy); // hourglass on / off
    void portLabel(const QString &text); // progress window Label_port
    void linkLabel(const QString &text); // progress window status label
    void caption(const QString &text); // communication window caption

private:
    friend class RunGuard;
    ExchangeResult serialExchange(
        const QString &frame, const Device_Rec &dev, const StopToken *stop);
    ExchangeResult networkExchange(
        const QString &frame, const Device_Rec &dev, const StopToken *stop);
    bool connectNewClient(const QString &address, const StopToken *stop, WaitEnd &end);
    void onTcpReceived();
    [[nodiscard]] bool heldByOther(const RunGuard *run) const
    {
        return m_run != nullptr && m_run != run;
    }

    std::unique_ptr<SerialLink> m_serial;
    FrameAssembler m_serialRx { FrameAssembler::Rule::Serial };
    QPointer<TcpLink> m_tcp; // replaced by a new object for every connection
    FrameAssembler m_tcpRx { FrameAssembler::Rule::Network };
    QList<FrameAssembler::Reply> m_replies; // completed during the current wait
    bool m_lost = false; // the TCP client went away during the current wait
    EventWait m_wait;
    bool m_busy = false;
    const RunGuard *m_run = nullptr;
};

// Holds a connection for one run (a download run, a month-range run, a
// monitor pass). acquired() is false when another run holds it or an exchange
// is waiting: the run must then not start. Released when the guard goes.
class RunGuard
{
public:
    explicit RunGuard(DeviceConnection &connection);
    ~RunGuard();
    Q_DISABLE_COPY_MOVE(RunGuard)
    [[nodiscard]] bool acquired() const { return m_acquired; }
    [[nodiscard]] DeviceConnection &connection() const { return m_connection; }

private:
    DeviceConnection &m_connection;
    bool m_acquired = false;
};
