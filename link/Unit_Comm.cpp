/*
 * Gives the rest of the program plain functions over a DeviceConnection, and searches for devices
 * by UDP broadcast. The functions pick the serial or the network path from the address, let the
 * connection do the work and then show the notices it gathered. Connect2Lan and OpenPort2 also
 * clear the connection's LinkFailed flag when a link comes up. DeviceSearch is separate from all
 * this: it keeps one socket, sends the search frame and emits each answer as it arrives.
 */
#include "link/Unit_Comm.h"

#include "core/Dialogs.h"

#include <QNetworkDatagram>
#include <QSerialPortInfo>
#include <QUdpSocket>

// The reply is returned without a look at how the exchange ended, so the caller has to judge it by
// its text. Notices are shown first, before the caller sees the reply.
QString Write2Dev(DeviceConnection &connection, const QString &command, const Device_Rec &dev)
{
    const StopToken stop; // StopReading raised while this exchange waits ends it
    const ExchangeResult r = connection.exchange(command, dev, &stop);
    ShowNotices(r.notices);
    return r.reply;
}

void ShowNotices(const QStringList &notices)
{
    for (const QString &text : notices)
        dialogs().showMessage(text);
}

SerialLink &MSComm1(DeviceConnection &connection)
{
    return connection.serialPort();
}

void FindComPortAndOpen(DeviceConnection &connection, const QString &address)
{
    if (!IsSerialAddress(address)) return;
    // An address with no digit names no port: nothing is opened, nothing said.
    const bool namesPort = address.startsWith(u'/') || FindNumber(address.toUpper()) >= 0;
    QStringList notices;
    if (!connection.openSerial(address, false, &notices) && namesPort)
        notices << LinkTexts::CannotOpenPort;
    ShowNotices(notices);
}

bool OpenSerialPort(DeviceConnection &connection, const QString &address)
{
    QStringList notices;
    const bool ok = connection.openSerial(address, true, &notices);
    ShowNotices(notices);
    return ok;
}

void CloseSerialPort(DeviceConnection &connection)
{
    connection.closeSerial();
}

// Both kinds of link are closed before the new address is tried, and ActiveDevice.IP takes that
// address even when opening then fails.
void OpenPort2(DeviceConnection &c, Device_Rec &ActiveDevice, const QString &address)
{
    c.closeSerial();
    if (c.lanConnected()) c.disconnectLan();
    ActiveDevice.IP = address;
    if (!IsSerialAddress(address)) {
        // The result can be dropped: Connect2Lan shows its own notices and clears LinkFailed
        // itself.
        Connect2Lan(c, address);
        return;
    }
    // An address with no digit names no port: said so. Number 0 takes the
    // automatic choice.
    QStringList notices;
    // The address test comes first, so for a name without a digit openSerial() is not called and
    // only the message below appears.
    if ((FindNumber(address) >= 0 || address.startsWith(u'/'))
        && c.openSerial(address, true, &notices))
        c.LinkFailed = false;
    else
        notices << LinkTexts::PortNotAvailable;
    ShowNotices(notices);
}

// The result is never empty: with no port found the user is told, and the path for COM1,
// /dev/ttyS0, is returned all the same.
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

bool LanConnected(const DeviceConnection &connection)
{
    return connection.lanConnected();
}

void Mydisconnect(DeviceConnection &connection)
{
    connection.disconnectLan();
}

bool Connect2Lan(DeviceConnection &connection, const QString &address)
{
    const StopToken stop;
    const ExchangeResult r = connection.connectTo(address, &stop);
    ShowNotices(r.notices);
    // Any other end leaves LinkFailed as it was.
    if (r.end != ExchangeEnd::Reply) return false;
    connection.LinkFailed = false;
    return true;
}

bool ExchangeWaiting(const DeviceConnection &connection)
{
    return connection.exchangeWaiting();
}

void ResetLinks(DeviceConnection &connection)
{
    connection.reset();
}

// The environment is read once, at the first call. The reference lets a caller change the address
// for later searches.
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
    // The socket is kept between searches and replaced only when the port changes.
    if (m_socket && m_port != port) {
        delete m_socket;
        m_socket = nullptr;
    }
    if (!m_socket) {
        m_socket = new QUdpSocket(this);
        // Bound to the same port the search is sent to; sharing the address lets other sockets use
        // that port too.
        if (!m_socket->bind(QHostAddress::AnyIPv4, port,
                QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            delete m_socket;
            // Back to null, so the next search makes and binds a new socket instead of using an
            // unbound one.
            m_socket = nullptr;
            return false;
        }
        m_port = port;
        connect(m_socket, &QUdpSocket::readyRead, this, &DeviceSearch::readPending);
    }
    const QByteArray frame = Cmd::BroadcastSearch.toLatin1();
    // True means the whole frame was handed over for sending; answers come later through
    // readPending().
    return m_socket->writeDatagram(frame, broadcast, port) == frame.size();
}

void DeviceSearch::readPending()
{
    const QByteArray own = Cmd::BroadcastSearch.toLatin1();
    // A slot on answer() may start a search on another port, which replaces m_socket or leaves it
    // null, so the member is tested again on each turn.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        // Since the socket listens on the port it broadcasts to, the search frame can come back to
        // it.
        if (d.data() == own) continue; // our own search frame, not an answer
        emit answer(QString::fromUtf8(d.data()));
    }
}
