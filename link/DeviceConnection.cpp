/*
 * Carries a command to a device over a serial port or TCP client and waits for the answer in a
 * local event loop. The receive handlers feed bytes to a frame assembler, append finished replies
 * to m_replies and wake m_wait; the exchange's wait condition then sees them. m_busy covers an
 * exchange or connect from start to finish, because events run during the wait and could ask for
 * another. m_run narrows access further to the holder of a RunGuard. Links stay open between
 * exchanges, and received data is cleared before each send.
 */
#include "link/DeviceConnection.h"

#include "link/Link.h"
#include "link/LinkTexts.h"

#include <QSerialPortInfo>

namespace {

// Hourglass and "busy" for the life of an exchange or a connect.
class BusyScope
{
public:
    explicit BusyScope(DeviceConnection &c)
        : m_c(c)
    {
        emit m_c.busyChanged(true);
    }
    // Runs on every return path, so an early return can't leave the busy state on.
    ~BusyScope() { emit m_c.busyChanged(false); }
    Q_DISABLE_COPY_MOVE(BusyScope)

private:
    DeviceConnection &m_c;
};

// A plain reply (no ":" in its payload, such as a channel header) can be
// judged by the checksum rule; a JSON reply holds ":" before the separator of
// its checksum and can't.
bool checksumJudges(const QString &cleaned)
{
    // With no ":" both searches give -1 and with one they give the same index, so the checksum
    // rule applies; two or more give different indexes and it doesn't.
    return cleaned.indexOf(u':') == cleaned.lastIndexOf(u':');
}

} // namespace

LinkSettings LinkSettings::fromProgSet(const program_rec &ProgSet)
{
    LinkSettings s;
    s.tryCnt = ProgSet.tryCnt;
    s.pauseMs = ProgSet.TimeOut2;
    // Zero or a negative value counts as unset and becomes 1000 ms, since the wait for a connect
    // needs a real limit.
    s.connectTimeOutMs = ProgSet.TimeOut3 > 0 ? ProgSet.TimeOut3 : 1000;
    return s;
}

DeviceConnection::DeviceConnection(QObject *parent)
    : QObject(parent)
{
}

DeviceConnection::~DeviceConnection()
{
    // The client is created without a parent, so QObject ownership won't free it; deleting a null
    // pointer is harmless.
    delete m_tcp.data();
}

SerialLink &DeviceConnection::serialPort()
{
    // Created on first use and connected just once, so each receive event feeds the assembler a
    // single time however often the port is reopened.
    if (!m_serial) {
        m_serial = std::make_unique<SerialLink>();
        connect(m_serial.get(), &Link::received, this, &DeviceConnection::serialReceiveEvent);
    }
    return *m_serial;
}

void DeviceConnection::serialReceiveEvent()
{
    // A partial frame stays in the assembler and adds nothing to m_replies; the wake then only
    // makes the wait look at its condition again.
    m_replies += m_serialRx.feed(serialPort().readAll());
    m_wait.wake();
}

void DeviceConnection::onTcpReceived()
{
    if (!m_tcp) return;
    m_replies += m_tcpRx.feed(m_tcp->readAll());
    m_wait.wake();
}

ExchangeResult DeviceConnection::exchange(
    const QString &command, const Device_Rec &dev, const StopToken *stop, const RunGuard *run)
{
    BusyScope busy(*this);
    ExchangeResult r;
    // Returns with the default end, NoLink, and no sends; the notice tells the user why.
    if (dev.ID.isEmpty() || dev.IP.isEmpty()) {
        r.notices << LinkTexts::SelectDeviceFirst;
        return r;
    }
    const QString frame = BuildFrame(command, dev.ID);
    // m_busy refuses even the run that holds the connection, since two waits would share
    // m_replies. heldByOther() refuses a caller with no guard, or another one, while a run is
    // under way.
    if (m_busy || heldByOther(run)) {
        emit sendLine(QStringLiteral("Refused, another exchange is waiting: ") + frame);
        r.end = ExchangeEnd::Refused;
        return r;
    }
    // Set before the signals below, so a slot that asks for an exchange in answer to them is
    // refused.
    m_busy = true;
    emit statusText(LinkTexts::StatusSending);
    emit sendLine(frame);
    r = IsSerialAddress(dev.IP) ? serialExchange(frame, dev, stop)
                                : networkExchange(frame, dev, stop);
    m_busy = false;
    return r;
}

ExchangeResult DeviceConnection::serialExchange(
    const QString &frame, const Device_Rec &dev, const StopToken *stop)
{
    ExchangeResult r;
    SerialLink &port = serialPort();
    if (!port.isOpen() && IsSerialAddress(dev.IP)) {
        // The notice needs a number of 0 or more, or a device path. With automatic choice and no
        // port found, openSerial() has already added its own message, so this one comes second.
        const int n = FindNumber(dev.IP.toUpper());
        if (!openSerial(dev.IP, false, &r.notices) && (n >= 0 || dev.IP.startsWith(u'/')))
            r.notices << LinkTexts::CannotOpenPort;
    }
    emit portLabel(dev.IP);
    if (!port.isOpen()) {
        emit sendLine(QStringLiteral("Port not open: ") + dev.IP);
        emit statusText(LinkTexts::StatusReady);
        return r;
    }
    const QByteArray bytes = frame.toUtf8();
    // Stands as the result if no send is allowed or none is answered.
    r.reply = LinkTexts::TimeOut;
    r.end = ExchangeEnd::TimeOut;
    for (int attempt = 0; attempt < settings.serialTries; ++attempt) {
        // What came since the last exchange ended (a late answer, line noise)
        // is not the answer to this frame.
        port.discardInput();
        m_serialRx.clear();
        m_replies.clear();
        if (!port.write(bytes)) {
            emit sendLine(QStringLiteral("Send failed: ") + port.errorString());
            r.end = ExchangeEnd::NoLink;
            break;
        }
        ++r.sends;
        // Rounds up to the next 100 ms step beyond the setting: 5000 gives (50 + 1) * 100 = 5100
        // ms.
        const WaitEnd end = m_wait.wait((settings.serialTimeOutMs / 100 + 1) * 100,
            [this] { return !m_replies.isEmpty(); }, stop);
        // Looks at the replies before the way the wait ended, so a reply that arrived together
        // with a cancel still counts.
        if (m_replies.isEmpty()) {
            r.reply = LinkTexts::TimeOut;
            r.end = end == WaitEnd::Cancelled ? ExchangeEnd::Cancelled : ExchangeEnd::TimeOut;
            if (end == WaitEnd::Cancelled) break; // the rest of the sends would end the same way
            continue;
        }
        const FrameAssembler::Reply got = m_replies.takeFirst();
        r.reply = got.text;
        r.end = ExchangeEnd::Reply;
        // A JSON reply (a ":" before the checksum's own) is whole at "}#": the
        // checksum rule can't judge it, and resending it would repeat settings
        // writes and erases. A plain reply keeps the designed check and resend.
        if (got.byMarker && !checksumJudges(got.text)) {
            r.checksumOk = true;
            break;
        }
        // A bad checksum leads to another send while tries remain. If that send gets silence, the
        // garbled text is replaced by the time-out result; if the tries run out on a garbled
        // reply, it is returned with checksumOk false.
        r.checksumOk = FrameCheckSum(r.reply) == 0;
        // A device message ends the tries even with a bad checksum.
        if (r.checksumOk || r.reply.contains(QLatin1String("Message"))) break;
    }
    emit statusText(LinkTexts::StatusReady);
    return r;
}

ExchangeResult DeviceConnection::networkExchange(
    const QString &frame, const Device_Rec &dev, const StopToken *stop)
{
    ExchangeResult r;
    // An open client is reused; only a missing or closed one costs a connect here.
    if (!lanConnected()) {
        // Not connected: connect to the device's own address (the design used
        // the host of the last Connect2Lan, which is that address in practice).
        WaitEnd end = WaitEnd::Done;
        if (!connectNewClient(dev.IP, stop, end)) {
            emit sendLine(QStringLiteral("Cannot connect: ") + dev.IP);
            r.end = end == WaitEnd::Cancelled ? ExchangeEnd::Cancelled : ExchangeEnd::NoLink;
            return r;
        }
    }
    const QByteArray bytes = frame.toUtf8();
    QString line;
    r.end = ExchangeEnd::TimeOut;
    // With tryCnt at 0 or less nothing is sent, and the result is TimeOut with sends at 0.
    for (int attempt = 0; attempt < settings.tryCnt; ++attempt) {
        // Events run during the wait and may drop or replace the client. The QPointer then turns
        // null, where a plain pointer would dangle.
        QPointer<TcpLink> link = m_tcp;
        if (link) link->discardInput();
        m_tcpRx.clear();
        m_replies.clear();
        m_lost = false;
        if (!link || !link->write(bytes)) {
            emit sendLine(QStringLiteral("Connection lost: ") + dev.IP);
            r.end = ExchangeEnd::NoLink;
            break;
        }
        ++r.sends;
        // The design paused TimeOut2 and then read with a 500 ms time-out; the
        // wait now ends as soon as the line up to "#" is there.
        const WaitEnd end = m_wait.wait(
            std::max(0, settings.pauseMs) + settings.readTimeOutMs,
            [&] { return !m_replies.isEmpty() || m_lost || !link || !link->isOpen(); }, stop);
        // The order of these tests matters: a reply wins over a cancel, and a cancel over a lost
        // link, so an answer that came just before the break is kept.
        line = m_replies.isEmpty() ? QString() : m_replies.takeFirst().text;
        if (!line.isEmpty()) {
            r.end = ExchangeEnd::Reply;
            break;
        }
        if (end == WaitEnd::Cancelled) {
            r.end = ExchangeEnd::Cancelled;
            break;
        }
        if (m_lost || !link || !link->isOpen()) r.end = ExchangeEnd::NoLink;
    }
    r.reply = CleanStr(line);
    // A JSON reply can't be judged by the checksum rule (see serialExchange):
    // whole at its "#", it counts as good, so the status reads "Ready" again.
    r.checksumOk
        = FrameCheckSum(r.reply) == 0 || (r.end == ExchangeEnd::Reply && !checksumJudges(r.reply));
    // The device message moves to the notices and the reply is emptied, so answered() is false
    // although the end stays Reply. checksumOk was worked out before this, from the full text.
    if (r.reply.contains(QLatin1String("Message"))) {
        r.notices << r.reply;
        r.reply.clear();
    }
    if (r.checksumOk) emit statusText(LinkTexts::StatusReady);
    return r;
}

bool DeviceConnection::connectNewClient(const QString &address, const StopToken *stop, WaitEnd &end)
{
    // Deleting the old client also removes its signal connections, so a late loss of the old link
    // can't set m_lost for the new one.
    delete m_tcp.data();
    m_tcp = new TcpLink();
    TcpLink *link = m_tcp.data();
    connect(link, &Link::received, this, &DeviceConnection::onTcpReceived);
    connect(link, &Link::lost, this, [this] {
        m_lost = true;
        m_wait.wake();
    });
    connect(link, &TcpLink::connected, this, [this] { m_wait.wake(); });
    m_tcpRx.clear();
    m_replies.clear();
    bool failed = false;
    // The lambda holds a reference to a local variable, so this connection must be gone before the
    // function returns; the disconnect after the wait sees to it.
    connect(link, &TcpLink::failed, this, [this, &failed] {
        failed = true;
        m_wait.wake();
    });
    const NetAddress a = ParseNetAddress(address);
    link->connectToHost(a.host, a.port);
    QPointer<TcpLink> guard = link;
    end = m_wait.wait(
        settings.connectTimeOutMs, [&] { return failed || !guard || guard->isOpen(); }, stop);
    if (guard) disconnect(guard.data(), &TcpLink::failed, this, nullptr);
    // Judges by the client's state, not by the wait's end, so a link that opened right at the
    // time-out still counts.
    if (guard && guard->isOpen()) return true;
    if (guard) guard->abort(); // stays unconnected: the next exchange tries again
    return false;
}

ExchangeResult DeviceConnection::connectTo(
    const QString &address, const StopToken *stop, const RunGuard *run)
{
    BusyScope busy(*this);
    ExchangeResult r;
    if (m_busy || heldByOther(run)) {
        emit sendLine(QStringLiteral("Refused, another exchange is waiting: connect ") + address);
        r.end = ExchangeEnd::Refused;
        return r;
    }
    // Set before the old link is dropped, because the pauses below run events that could start an
    // exchange.
    m_busy = true;
    if (lanConnected()) {
        // disconnectLan() pauses 200 ms itself, so with the pause below a reconnect waits 400 ms.
        disconnectLan();
        PauseFor(200);
    }
    WaitEnd end = WaitEnd::Done;
    const bool ok = connectNewClient(address, stop, end);
    m_busy = false;
    if (ok) {
        // Here Reply means only that the link opened; nothing was sent and the reply text is
        // empty.
        r.end = ExchangeEnd::Reply;
        emit caption(LinkTexts::CaptionConnected);
        emit linkLabel(LinkTexts::LabelConnected);
        emit portLabel(LinkTexts::LabelIpPrefix + address);
        return r;
    }
    r.end = end == WaitEnd::Cancelled ? ExchangeEnd::Cancelled : ExchangeEnd::NoLink;
    // A user's cancel needs no message box, but the labels below still change to disconnected.
    if (end != WaitEnd::Cancelled)
        r.notices << LinkTexts::CannotConnectA + address + QStringLiteral("\r")
                + LinkTexts::CannotConnectB;
    emit linkLabel(LinkTexts::LabelDisconnected);
    emit caption(LinkTexts::CaptionDisconnected);
    emit portLabel(LinkTexts::LabelIpPrefix + address);
    return r;
}

void DeviceConnection::disconnectLan()
{
    if (m_tcp) {
        m_tcp->abort();
        // Deletion is put off because a handler of the client's own signal may be what led here;
        // clearing m_tcp makes lanConnected() false at once.
        m_tcp->deleteLater();
        m_tcp = nullptr;
    }
    m_tcpRx.clear();
    if (!m_wait.waiting()) PauseFor(200);
}

bool DeviceConnection::lanConnected() const
{
    return m_tcp && m_tcp->isOpen();
}

bool DeviceConnection::openSerial(const QString &address, bool rts, QStringList *notices)
{
    if (!IsSerialAddress(address)) return false;
    QString location = SerialPortPath(address);
    // Automatic choice needs both an empty path and the number 0; another address without a path
    // fails below.
    if (location.isEmpty() && FindNumber(address.toUpper()) == 0) {
        QList<PortEntry> ports;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            ports.append(PortEntry { info.systemLocation(), info.hasVendorIdentifier() });
        location = ChooseComPort(ports);
        if (location.isEmpty()) {
            if (notices) *notices << LinkTexts::NoControlPanel;
            // Still tries COM1 after the notice, so the result can be true even with a notice
            // added.
            location = SerialPortPath(QStringLiteral("COM1"));
        }
    }
    if (location.isEmpty()) return false;
    SerialLink &port = serialPort();
    port.close();
    port.setPortName(location);
    // Half a frame from the former port must not become the start of the next reply.
    m_serialRx.clear();
    if (!port.open()) return false;
    if (rts) port.setRts(true);
    return true;
}

void DeviceConnection::closeSerial()
{
    if (m_serial) m_serial->close();
    m_serialRx.clear();
}

void DeviceConnection::reset()
{
    closeSerial();
    delete m_tcp.data();
    m_tcp = nullptr;
    m_tcpRx.clear();
    m_replies.clear();
}

RunGuard::RunGuard(DeviceConnection &connection)
    : m_connection(connection)
{
    // A second guard on a held connection is not acquired, even within the same run; pass the
    // first guard along instead.
    if (connection.m_run || connection.m_busy) return;
    connection.m_run = this;
    m_acquired = true;
}

RunGuard::~RunGuard()
{
    // A guard that was refused must leave the claim of the real holder in place.
    if (m_acquired) m_connection.m_run = nullptr;
}

void DeviceConnection::followProgSet(const program_rec &ProgSet)
{
    // The serial wait and tries stay the design's fixed values.
    const LinkSettings now = LinkSettings::fromProgSet(ProgSet);
    // Copies field by field, since assigning the whole struct would also reset the serial values
    // and readTimeOutMs to their defaults.
    settings.tryCnt = now.tryCnt;
    settings.pauseMs = now.pauseMs;
    settings.connectTimeOutMs = now.connectTimeOutMs;
}
