// qvx-sim as a library: one simulated logger that answers over TCP, over a
// pseudo-terminal (the serial end is an ordinary /dev/pts path) and to the UDP
// device search, inside the caller's event loop. Loopback addresses only.
#pragma once

#include "tools/SimDevice.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QTcpServer;
class QUdpSocket;
class QSocketNotifier;

class QvxSim : public QObject
{
    Q_OBJECT
public:
    explicit QvxSim(const SimConfig &config = {}, QObject *parent = nullptr);
    ~QvxSim() override;
    Q_DISABLE_COPY_MOVE(QvxSim)

    // Listens for TCP on address:port (port 0: any free port, see tcpPort()).
    [[nodiscard]] bool listenTcp(const QHostAddress &address, quint16 port = 54321);
    [[nodiscard]] quint16 tcpPort() const;
    // Opens a pseudo-terminal; returns the path of its serial end, empty on failure.
    [[nodiscard]] QString openPty();
    // Answers device searches sent to 127.255.255.255:port, from own:any.
    [[nodiscard]] bool listenUdp(const QHostAddress &own, quint16 port = 54321);

    [[nodiscard]] SimDevice &device() { return m_device; }
    // Faults may be changed at any time; they act on the next request.
    [[nodiscard]] SimConfig &config() { return m_device.config(); }

    // Every complete frame received (any device ID, searches included).
    [[nodiscard]] int framesReceived() const { return m_frames; }
    void resetFrames() { m_frames = 0; }
    // Requests answered (the count that --close-after looks at).
    [[nodiscard]] int requestsAnswered() const { return m_answered; }

signals:
    void frameReceived(const QString &frame);

private:
    struct Peer;
    void onBytes(const std::shared_ptr<Peer> &peer, const QByteArray &data);
    void handleFrame(const std::shared_ptr<Peer> &peer, const QString &frame);
    void reply(const std::shared_ptr<Peer> &peer, const QByteArray &bytes, bool closeAfter);
    void enqueue(const std::weak_ptr<Peer> &peer, const QByteArray &bytes);
    void pump(const std::shared_ptr<Peer> &peer);
    void readPty();
    void readUdp();
    void dropPeer(Peer *peer);

    SimDevice m_device;
    QTcpServer *m_server = nullptr;
    QUdpSocket *m_udpListen = nullptr;
    QUdpSocket *m_udpReply = nullptr;
    quint16 m_udpPort = 0;
    int m_ptyMaster = -1;
    int m_ptySlave = -1; // kept open so the master never reads EIO between clients
    QSocketNotifier *m_ptyNotifier = nullptr;
    std::shared_ptr<Peer> m_ptyPeer;
    std::vector<std::shared_ptr<Peer>> m_peers;
    int m_frames = 0;
    int m_answered = 0;
};
