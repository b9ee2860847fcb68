// qvx-sim as a library: one simulated logger that answers over TCP, over a
// pseudo-terminal (the serial end is an ordinary /dev/pts path) and to the UDP
// device search, inside the caller's event loop. Loopback addresses only.
// More devices with their own IDs may share its transports (a serial line or
// a network gateway with several loggers behind it), see addDevice().
#pragma once

#include "tools/SimDevice.h"

#include <QHostAddress>
#include <QList>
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

    // A further device answering on the same transports under its own ID,
    // with its own log, clock and settings. nullptr when the ID is taken.
    SimDevice *addDevice(const SimConfig &config);
    [[nodiscard]] int deviceCount() const { return static_cast<int>(m_devices.size()); }
    // The first device (the one of the constructor), or the i-th.
    [[nodiscard]] SimDevice &device(int i = 0) { return *m_devices.at(static_cast<size_t>(i)); }
    // Faults may be changed at any time; they act on the next request. Each
    // device answers with its own faults; the pacing of the pty is the first's.
    [[nodiscard]] SimConfig &config() { return device().config(); }

    // Every complete frame received (any device ID, searches included).
    [[nodiscard]] int framesReceived() const { return m_frames; }
    void resetFrames() { m_frames = 0; }
    // Requests answered (the count that --close-after looks at).
    [[nodiscard]] int requestsAnswered() const { return m_answered; }

    // What each transport saw: "requests" complete request frames (any ID),
    // "overlaps" of them that arrived while a reply on the same transport was
    // still pending (waiting out its delay or latency, or not yet all written).
    // A TCP listener's connections count together as one transport. Zero
    // overlaps means the wire never carried two exchanges at once.
    struct LinkStats
    {
        QString kind; // "tcp" or "pty"
        QString where; // "ADDR:PORT" or the serial end's path
        int requests = 0;
        int overlaps = 0;
    };
    // TCP first, then the pty; only the transports opened.
    [[nodiscard]] QList<LinkStats> linkStats() const;
    [[nodiscard]] int overlaps() const; // all transports together

signals:
    void frameReceived(const QString &frame);

private:
    struct Peer;
    struct Link
    {
        int requests = 0;
        int overlaps = 0;
    };
    void onBytes(const std::shared_ptr<Peer> &peer, const QByteArray &data);
    void handleFrame(const std::shared_ptr<Peer> &peer, const QString &frame);
    [[nodiscard]] bool replyPending(const Link *link) const;
    void reply(const std::shared_ptr<Peer> &peer, const QByteArray &bytes, bool closeAfter,
        const SimConfig &c);
    void enqueue(const std::weak_ptr<Peer> &peer, const QByteArray &bytes, bool endsReply);
    void pump(const std::shared_ptr<Peer> &peer);
    void readPty();
    void readUdp();
    void dropPeer(Peer *peer);

    std::vector<std::unique_ptr<SimDevice>> m_devices;
    Link m_tcpLink;
    Link m_ptyLink;
    QString m_ptyPath;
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
