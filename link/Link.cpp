/*
 * Wraps a Qt serial port and a Qt TCP socket behind the same Link interface. Qt's readyRead is
 * passed on as received(), and the owner then fetches the bytes with readAll(). Serial errors and
 * socket state changes are turned into lost(), or into failed() for a connection that never came
 * up. Writes are only queued, so the event loop must run for them to go out.
 */
#include "link/Link.h"

#include <QSerialPort>
#include <QTcpSocket>

SerialLink::SerialLink(QObject *parent)
    : Link(parent)
    , m_port(std::make_unique<QSerialPort>())
{
    connect(m_port.get(), &QSerialPort::readyRead, this, &Link::received);
    connect(
        m_port.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            // The isOpen() test keeps a failed open from counting as a loss. The port is closed
            // before lost() goes out, so a slot already sees isOpen() false.
            if (e == QSerialPort::ResourceError && m_port->isOpen()) {
                // The adapter was unplugged: the port is gone for good.
                m_port->close();
                emit lost();
            }
        });
}

// Defined here because unique_ptr needs the complete QSerialPort to delete it, and the header only
// declares the class.
SerialLink::~SerialLink() = default;

void SerialLink::setPortName(const QString &location)
{
    if (!m_port->isOpen()) m_port->setPortName(location);
}

QString SerialLink::portName() const
{
    return m_port->portName();
}

bool SerialLink::open()
{
    // An already open port keeps its settings and its waiting input.
    if (m_port->isOpen()) return true;
    if (!m_port->open(QIODevice::ReadWrite)) return false;
    if (!m_port->setBaudRate(QSerialPort::Baud9600) || !m_port->setDataBits(QSerialPort::Data8)
        || !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop)
        || !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        // Closed again so that isOpen() is never true for a port with only some of its settings
        // applied.
        m_port->close();
        return false;
    }
    discardInput();
    return true;
}

void SerialLink::discardInput()
{
    if (!m_port->isOpen()) return;
    m_port->clear(QSerialPort::Input);
    // An error left standing here could make rts() answer false, as it reads error() after asking
    // for the line.
    m_port->clearError();
    (void)m_port->readAll();
}

QString SerialLink::errorString() const
{
    return m_port->errorString();
}

void SerialLink::setRts(bool on)
{
    if (!m_port->isOpen()) return;
    if (!m_port->setRequestToSend(on)) m_port->clearError(); // pseudo-terminals have no RTS line
}

bool SerialLink::rts() const
{
    if (!m_port->isOpen()) return false;
    const bool on = m_port->isRequestToSend();
    if (m_port->error() == QSerialPort::NoError) return on;
    m_port->clearError(); // pseudo-terminals have no RTS line
    return false;
}

bool SerialLink::isOpen() const
{
    return m_port->isOpen();
}

void SerialLink::close()
{
    if (m_port->isOpen()) m_port->close();
}

bool SerialLink::write(const QByteArray &bytes)
{
    // True means Qt took all the bytes, not that they have left the port.
    return m_port->isOpen() && m_port->write(bytes) == bytes.size();
}

QByteArray SerialLink::readAll()
{
    return m_port->isOpen() ? m_port->readAll() : QByteArray();
}

TcpLink::TcpLink(QObject *parent)
    : Link(parent)
    , m_socket(std::make_unique<QTcpSocket>())
{
    // Qt reads no more than this ahead of the receive slot: a flood from the
    // other end waits in the kernel instead of piling up in the process
    // (the frame assembler bounds what it keeps, link/Frame.h).
    m_socket->setReadBufferSize(64 * 1024);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &Link::received);
    connect(m_socket.get(), &QTcpSocket::connected, this, [this] {
        m_wasConnected = true;
        emit connected();
    });
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Errors after a successful connection are left to the disconnected handler, so a dropped
        // connection gives lost() and not failed().
        if (!m_wasConnected) emit failed();
    });
    connect(m_socket.get(), &QTcpSocket::disconnected, this, [this] {
        // A local close() or abort() of a live connection ends here as well, so lost() does not
        // prove that the other end went away.
        if (m_wasConnected) emit lost();
    });
}

TcpLink::~TcpLink()
{
    // Must come before abort(), which emits disconnected at once and would run the handler above
    // on an object being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

void TcpLink::connectToHost(const QString &host, quint16 port)
{
    // Forgets any earlier connection; otherwise a failure of this attempt would not emit failed().
    m_wasConnected = false;
    m_socket->connectToHost(host, port);
}

QString TcpLink::errorString() const
{
    return m_socket->errorString();
}

void TcpLink::abort()
{
    m_socket->abort();
}

bool TcpLink::isOpen() const
{
    // Host lookup, connecting and closing all count as not open, so write() refuses bytes in those
    // states.
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TcpLink::close()
{
    // Unlike abort(), this lets bytes already queued go out first.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->disconnectFromHost();
}

bool TcpLink::write(const QByteArray &bytes)
{
    return isOpen() && m_socket->write(bytes) == bytes.size();
}

QByteArray TcpLink::readAll()
{
    return m_socket->readAll();
}

void TcpLink::discardInput()
{
    (void)m_socket->readAll();
}
