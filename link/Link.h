// The bottom layer on the wire: bytes in and out of one link. Two kinds, a
// serial port and a TCP connection, behind one small interface. Nothing outside
// link/ includes QSerialPort or QTcpSocket.
//
// Threading: links live on the UI thread and deliver `received` from its event
// loop; they never block (no waitFor* calls).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSerialPort;
class QTcpSocket;

class Link : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_DISABLE_COPY_MOVE(Link)

    [[nodiscard]] virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Queues the bytes for sending; false when the link is not open.
    [[nodiscard]] virtual bool write(const QByteArray &bytes) = 0;
    // Everything received since the previous call (the control's `Input`).
    [[nodiscard]] virtual QByteArray readAll() = 0;
    // Drops everything received and not yet read, the system's buffer included.
    virtual void discardInput() = 0;

signals:
    void received(); // bytes are waiting in readAll()
    void lost(); // the other end went away or the port failed
};

// Stands where the serial control MSComm1 stands: port name, open state, RTS,
// output, input and the receive event. 9600 baud, 8 data bits, no parity.
class SerialLink final : public Link
{
    Q_OBJECT
public:
    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    // `CommPort`: the system location (/dev/ttyS2, /dev/pts/4 ...).
    void setPortName(const QString &location);
    [[nodiscard]] QString portName() const;
    // `PortOpen` = true; false with errorString() set when the port is missing or
    // busy. What waited in the port's input before it opened is dropped: a reply
    // to a request of an earlier program run is not an answer to this one.
    [[nodiscard]] bool open();
    [[nodiscard]] QString errorString() const;
    // `RTSEnable`. A pseudo-terminal has no RTS line: that failure is cleared
    // and ignored.
    void setRts(bool on);
    [[nodiscard]] bool rts() const; // RTS is on (never on a pseudo-terminal)

    [[nodiscard]] bool isOpen() const override;
    void close() override;
    [[nodiscard]] bool write(const QByteArray &bytes) override;
    [[nodiscard]] QByteArray readAll() override;
    void discardInput() override;

private:
    std::unique_ptr<QSerialPort> m_port;
};

// One TCP connection to a device. A new object for every connection.
class TcpLink final : public Link
{
    Q_OBJECT
public:
    explicit TcpLink(QObject *parent = nullptr);
    ~TcpLink() override;

    // Starts connecting; `connected` or `failed` follows from the event loop.
    void connectToHost(const QString &host, quint16 port);
    [[nodiscard]] QString errorString() const;
    void abort();

    [[nodiscard]] bool isOpen() const override;
    void close() override;
    [[nodiscard]] bool write(const QByteArray &bytes) override;
    [[nodiscard]] QByteArray readAll() override;
    void discardInput() override;

signals:
    void connected();
    void failed();

private:
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_wasConnected = false;
};
