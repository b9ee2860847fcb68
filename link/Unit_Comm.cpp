#include "link/Unit_Comm.h"

#include "core/Dialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSerialPortInfo>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace {

// A reply longer than this without its end marker is noise: the buffers keep
// only their last part so a babbling line can't eat the memory.
constexpr qsizetype RxLimit = 1 << 20;
constexpr qsizetype RxKeep = 64 * 1024;
constexpr int StopPollMs = 5; // how often a wait looks at StopReading

void capBuffer(QString &s)
{
    if (s.size() > RxLimit) s.remove(0, s.size() - RxKeep);
}

void show(const std::function<void(const QString &)> &hook, const QString &text)
{
    if (hook) hook(text);
}

void busy(bool on)
{
    if (commView().busyCursor) commView().busyCursor(on);
}

struct BusyCursor
{
    BusyCursor() { busy(true); }
    ~BusyCursor() { busy(false); }
    Q_DISABLE_COPY_MOVE(BusyCursor)
};

enum class WaitEnd { Done, TimeOut, Cancel };

// The one wait of the link: a local event loop ended by `done` (re-checked
// whenever a receive handler calls wakeWait), a single-shot time-out or
// StopReading. Only one runs at a time (guarded by the callers).
struct Waiter
{
    QEventLoop *loop = nullptr;
    std::function<bool()> done;
    WaitEnd *end = nullptr;
};
Waiter g_waiter;
bool g_busy = false; // an exchange or a connect is under way

// Which StopReading ends a wait: the serial wait stops whenever the flag is
// set (as its design did); network waits and connects, which the design never
// cancelled, stop only when the flag was raised after the exchange or connect
// began, so a flag left set by a closed monitor does not break the
// configuration window.
enum class Cancel { Always, WhenRaised };
bool g_stopSetAtStart = false; // StopReading when the running exchange began

WaitEnd waitFor(int timeoutMs, std::function<bool()> done, Cancel cancel = Cancel::Always)
{
    if (done()) return WaitEnd::Done;
    const bool honourStop = cancel == Cancel::Always || !g_stopSetAtStart;
    if (honourStop && StopReading.load() != 0) return WaitEnd::Cancel;
    QEventLoop loop;
    WaitEnd end = WaitEnd::TimeOut;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        end = WaitEnd::TimeOut;
        loop.quit();
    });
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
        if (honourStop && StopReading.load() != 0) {
            end = WaitEnd::Cancel;
            loop.quit();
        }
    });
    const Waiter saved = g_waiter;
    g_waiter = Waiter { &loop, std::move(done), &end };
    timeout.start(std::max(0, timeoutMs));
    stopPoll.start(StopPollMs);
    loop.exec();
    g_waiter = saved;
    return end;
}

// Called by the receive handlers: ends the wait when its condition now holds.
void wakeWait()
{
    if (g_waiter.loop && g_waiter.done && g_waiter.done()) {
        *g_waiter.end = WaitEnd::Done;
        g_waiter.loop->quit();
    }
}

// Runs pending events for `ms` milliseconds (the fixed pauses of the design).
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct LinkState
{
    std::unique_ptr<SerialLink> serial;
    QByteArray serialPending; // an incomplete UTF-8 sequence
    bool rxByMarker = false; // the last reply was completed by "}#"

    QPointer<TcpLink> tcp; // replaced by a new object for every connection
    QString tcpHost;
    QByteArray tcpPending;
    QString tcpRx; // received text not yet read as a line
};
LinkState &state()
{
    static LinkState s;
    return s;
}

void onTcpReceived()
{
    LinkState &s = state();
    if (!s.tcp) return;
    s.tcpRx += DecodeBytes(s.tcpPending, s.tcp->readAll());
    capBuffer(s.tcpRx);
    wakeWait();
}

// Replaces the TCP client by a new one and connects it to "host[:port]"
// within TimeOut3 (1000 ms when unset). How the wait ended goes to `end`.
bool connectNewClient(const QString &address, WaitEnd &end)
{
    LinkState &s = state();
    delete s.tcp.data();
    s.tcp = new TcpLink();
    QObject::connect(s.tcp.data(), &Link::received, s.tcp.data(), &onTcpReceived);
    QObject::connect(s.tcp.data(), &Link::lost, s.tcp.data(), &wakeWait);
    QObject::connect(s.tcp.data(), &TcpLink::connected, s.tcp.data(), &wakeWait);
    s.tcpHost = address;
    s.tcpRx.clear();
    s.tcpPending.clear();
    QPointer<TcpLink> link = s.tcp;
    bool failed = false;
    QObject::connect(link.data(), &TcpLink::failed, link.data(), [&failed] {
        failed = true;
        wakeWait();
    });
    const NetAddress a = ParseNetAddress(address);
    link->connectToHost(a.host, a.port);
    end = waitFor(
        ProgSet.TimeOut3 > 0 ? ProgSet.TimeOut3 : 1000,
        [&] { return failed || !link || link->isOpen(); }, Cancel::WhenRaised);
    if (link && link->isOpen()) return true;
    if (link) link->abort(); // stays unconnected: the next exchange tries again
    return false;
}

QString serialExchange(const QString &frame, const Device_Rec &dev)
{
    SerialLink &port = MSComm1();
    if (!port.isOpen()) FindComPortAndOpen(dev.IP);
    show(commView().portLabel, dev.IP);
    if (!port.isOpen()) {
        show(commView().sendLog, QStringLiteral("Port not open: ") + dev.IP);
        show(commView().statusText, LinkTexts::StatusReady);
        return QString();
    }
    const QByteArray bytes = frame.toUtf8();
    QString reply;
    for (int attempt = 0; attempt < SerialTries; ++attempt) {
        if (!port.write(bytes)) {
            show(commView().sendLog, QStringLiteral("Send failed: ") + port.errorString());
            break;
        }
        reply = readComport(SerialTimeOut, dev);
        // A reply completed by "}#" is whole: the receive event has already
        // cleaned it, so its checksum can't be compared any more (a JSON reply
        // never passes that comparison anyway). Resending would repeat
        // settings writes and erases on the device.
        if (state().rxByMarker) break;
        int ok = FrameCheckSum(reply);
        if (reply.contains(QLatin1String("Message"))) ok = 0;
        if (ok == 0) break;
    }
    show(commView().statusText, LinkTexts::StatusReady);
    return reply;
}

QString networkExchange(const QString &frame, const Device_Rec &dev)
{
    LinkState &s = state();
    if (!LanConnected()) {
        // Not connected: connect to the device's own address (the design used
        // the host of the last Connect2Lan, which is that address in practice).
        WaitEnd end = WaitEnd::Done;
        if (!connectNewClient(dev.IP, end)) {
            show(commView().sendLog, QStringLiteral("Cannot connect: ") + dev.IP);
            return QString();
        }
    }
    const QByteArray bytes = frame.toUtf8();
    QString line;
    for (int attempt = 0; attempt < ProgSet.tryCnt; ++attempt) {
        QPointer<TcpLink> link = s.tcp;
        // Whatever came before this send (a late answer to an earlier exchange)
        // is not the answer to this frame.
        s.tcpRx.clear();
        s.tcpPending.clear();
        if (!link || !link->write(bytes)) {
            show(commView().sendLog, QStringLiteral("Connection lost: ") + dev.IP);
            break;
        }
        // The design paused TimeOut2 and then read with a 500 ms time-out; the
        // wait now ends as soon as the line up to "#" is there.
        waitFor(
            std::max(0, ProgSet.TimeOut2) + LanReadTimeOut,
            [&] { return s.tcpRx.contains(u'#') || !link || !link->isOpen(); }, Cancel::WhenRaised);
        const qsizetype hash = s.tcpRx.indexOf(u'#');
        if (hash >= 0) {
            line = s.tcpRx.left(hash);
            s.tcpRx.remove(0, hash + 1);
        } else {
            line.clear();
        }
        if (!line.isEmpty()) break;
    }
    QString reply = CleanStr(line);
    const int ok = FrameCheckSum(reply);
    if (reply.contains(QLatin1String("Message"))) {
        dialogs().showMessage(reply);
        reply.clear();
    }
    if (ok == 0) show(commView().statusText, LinkTexts::StatusReady);
    return reply;
}

} // namespace

CommView &commView()
{
    static CommView view;
    return view;
}

bool ExchangeWaiting()
{
    return g_busy;
}

QString Write2Dev(const QString &command, const Device_Rec &dev)
{
    BusyCursor cursor;
    if (dev.ID.isEmpty() || dev.IP.isEmpty()) {
        dialogs().showMessage(LinkTexts::SelectDeviceFirst);
        return QString();
    }
    const QString frame = BuildFrame(command, dev.ID);
    if (g_busy) {
        show(commView().sendLog, QStringLiteral("Refused, another exchange is waiting: ") + frame);
        return QString();
    }
    g_busy = true;
    g_stopSetAtStart = StopReading.load() != 0;
    show(commView().statusText, LinkTexts::StatusSending);
    show(commView().sendLog, frame);
    QString reply
        = IsSerialAddress(dev.IP) ? serialExchange(frame, dev) : networkExchange(frame, dev);
    g_busy = false;
    return reply;
}

QString Send2QVX(const QString &str1, const Device_Rec &Device1)
{
    const QString reply = Write2Dev(str1, Device1);
    if (reply.contains(QLatin1String("Message"))) dialogs().showMessage(reply);
    return reply;
}

SerialLink &MSComm1()
{
    LinkState &s = state();
    if (!s.serial) {
        s.serial = std::make_unique<SerialLink>();
        QObject::connect(s.serial.get(), &Link::received, s.serial.get(), &MSComm1Comm);
    }
    return *s.serial;
}

QString readComport(int timeoutMs, const Device_Rec &)
{
    RxBuffer.clear();
    RxComplete = 0;
    state().rxByMarker = false;
    QString reply = LinkTexts::TimeOut;
    waitFor((timeoutMs / 100 + 1) * 100, [] { return RxComplete == 1; });
    if (RxComplete == 1)
        reply = RxBuffer;
    else
        state().rxByMarker = false;
    return reply;
}

void MSComm1Comm()
{
    LinkState &s = state();
    const QString chunk = DecodeBytes(s.serialPending, MSComm1().readAll());
    if (chunk.isEmpty()) return;
    if (StopReading.load() != 0) RxComplete = 1;
    if (chunk.contains(u'#')) {
        // Look for "}#" only where this chunk may have completed it.
        const qsizetype from = std::max<qsizetype>(0, RxBuffer.size() - 1);
        RxBuffer += chunk;
        if (RxBuffer.indexOf(QLatin1String("}#"), from) >= 0) {
            RxBuffer = CleanStr(RxBuffer);
            RxComplete = 1;
            s.rxByMarker = true;
        } else if (FrameCheckSum(CleanStr(RxBuffer)) == 0
            || RxBuffer.contains(QLatin1String("Message"))) {
            RxComplete = 1; // RxBuffer stays uncleaned here
        }
    } else {
        RxBuffer += chunk;
    }
    if (chunk == QLatin1String("$")) RxBuffer.clear(); // a new reply starts
    capBuffer(RxBuffer);
    wakeWait();
}

void FindComPortAndOpen(const QString &address)
{
    if (!IsSerialAddress(address)) return;
    QString location;
    if (address.startsWith(u'/')) {
        location = address;
    } else {
        const int n = FindNumber(address.toUpper());
        if (n == 0)
            location = FindComPort0();
        else if (n > 0)
            location = SerialPortPath(address);
    }
    if (location.isEmpty()) return;
    SerialLink &port = MSComm1();
    port.close();
    port.setPortName(location);
    if (!port.open()) dialogs().showMessage(LinkTexts::CannotOpenPort);
}

bool OpenSerialPort(const QString &address)
{
    if (!IsSerialAddress(address)) return false;
    QString location = SerialPortPath(address);
    if (location.isEmpty() && FindNumber(address) == 0) location = FindComPort0();
    if (location.isEmpty()) return false;
    SerialLink &port = MSComm1();
    port.close();
    port.setPortName(location);
    if (!port.open()) return false;
    port.setRts(true);
    return true;
}

void CloseSerialPort()
{
    if (state().serial) state().serial->close();
}

void OpenPort2(const QString &address)
{
    CloseSerialPort();
    if (LanConnected()) Mydisconnect();
    if (IsSerialAddress(address)) {
        // An address with no digit names no port: say so. Number 0 takes the
        // automatic choice.
        if (FindNumber(address) >= 0 || address.startsWith(u'/')) {
            if (OpenSerialPort(address))
                LinkFailed = false;
            else
                dialogs().showMessage(LinkTexts::PortNotAvailable);
        } else {
            dialogs().showMessage(LinkTexts::PortNotAvailable);
        }
        ActiveDevice.IP = address;
    } else {
        ActiveDevice.IP = address;
        Connect2Lan(address);
    }
}

QString ChooseComPort(const QList<PortEntry> &ports)
{
    QString chosen;
    for (const PortEntry &p : ports) {
        if (p.usb) chosen = p.location; // the last USB-serial port wins
    }
    if (chosen.isEmpty() && !ports.isEmpty()) chosen = ports.front().location;
    return chosen;
}

QString FindComPort0()
{
    QList<PortEntry> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(PortEntry { info.systemLocation(), info.hasVendorIdentifier() });
    const QString chosen = ChooseComPort(ports);
    if (!chosen.isEmpty()) return chosen;
    dialogs().showMessage(LinkTexts::NoControlPanel);
    return SerialPortPath(QStringLiteral("COM1"));
}

QStringList FindComPort()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(info.systemLocation());
    return ports;
}

QString ShowComText(const QStringList &ports)
{
    if (ports.isEmpty()) return LinkTexts::NoSerialPort;
    QString text = LinkTexts::PortsOfThisPc;
    for (const QString &p : ports)
        text += p + QStringLiteral("\r");
    return text;
}

bool LanConnected()
{
    const QPointer<TcpLink> &tcp = state().tcp;
    return tcp && tcp->isOpen();
}

void Mydisconnect()
{
    LinkState &s = state();
    if (s.tcp) {
        s.tcp->abort();
        s.tcp->deleteLater();
        s.tcp = nullptr;
    }
    s.tcpRx.clear();
    if (!g_waiter.loop) pause(200);
}

bool Connect2Lan(const QString &address)
{
    BusyCursor cursor;
    if (g_busy) {
        show(commView().sendLog,
            QStringLiteral("Refused, another exchange is waiting: connect ") + address);
        return false;
    }
    g_busy = true;
    g_stopSetAtStart = StopReading.load() != 0;
    if (LanConnected()) {
        Mydisconnect();
        pause(200);
    }
    QCoreApplication::processEvents();
    WaitEnd end = WaitEnd::Done;
    const bool ok = connectNewClient(address, end);
    g_busy = false;
    if (ok) {
        show(commView().caption, LinkTexts::CaptionConnected);
        show(commView().linkLabel, LinkTexts::LabelConnected);
        show(commView().portLabel, LinkTexts::LabelIpPrefix + address);
        LinkFailed = false;
        return true;
    }
    if (end != WaitEnd::Cancel) {
        dialogs().showMessage(
            LinkTexts::CannotConnectA + address + QStringLiteral("\r") + LinkTexts::CannotConnectB);
    }
    show(commView().linkLabel, LinkTexts::LabelDisconnected);
    show(commView().caption, LinkTexts::CaptionDisconnected);
    show(commView().portLabel, LinkTexts::LabelIpPrefix + address);
    return false;
}

void ResetLinks()
{
    LinkState &s = state();
    if (s.serial) s.serial->close();
    delete s.tcp.data();
    s.tcp = nullptr;
    s.tcpRx.clear();
    s.tcpPending.clear();
    s.serialPending.clear();
    RxBuffer.clear();
    RxComplete = 0;
    s.rxByMarker = false;
}

QString &SearchBroadcastAddress()
{
    static QString address = [] {
        const QString env = qEnvironmentVariable("QVX202_BROADCAST");
        return env.isEmpty() ? QStringLiteral("255.255.255.255") : env;
    }();
    return address;
}

DeviceSearch::DeviceSearch(QObject *parent)
    : QObject(parent)
{
}

DeviceSearch::~DeviceSearch() = default;

bool DeviceSearch::search(const QHostAddress &broadcast, quint16 port)
{
    if (m_socket && m_port != port) {
        delete m_socket;
        m_socket = nullptr;
    }
    if (!m_socket) {
        m_socket = new QUdpSocket(this);
        if (!m_socket->bind(QHostAddress::AnyIPv4, port,
                QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            delete m_socket;
            m_socket = nullptr;
            return false;
        }
        m_port = port;
        connect(m_socket, &QUdpSocket::readyRead, this, &DeviceSearch::readPending);
    }
    const QByteArray frame = Cmd::BroadcastSearch.toLatin1();
    return m_socket->writeDatagram(frame, broadcast, port) == frame.size();
}

void DeviceSearch::readPending()
{
    const QByteArray own = Cmd::BroadcastSearch.toLatin1();
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        if (d.data() == own) continue; // our own search frame, not an answer
        emit answer(QString::fromUtf8(d.data()));
    }
}
