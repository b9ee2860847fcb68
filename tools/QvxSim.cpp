/*
 * Carries framed requests from TCP sockets, a pseudo-terminal and UDP searches to the simulated
 * devices, and their replies back. Stream bytes gather in onBytes until "}#" ends a frame,
 * handleFrame picks the device by ID, reply cuts the answer into pieces if asked, enqueue appends
 * them to the peer's tx, and pump writes tx out. UDP searches bypass that path and get one
 * datagram from each device that is not silent. The work runs from the caller's event loop, so
 * delayed steps hold a weak pointer to the peer and check it before use.
 */
#include "tools/QvxSim.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr double WireBytesPerMs = 0.96; // 9600 baud, 10 bits per character
// Input that never forms a frame may grow to 1 MiB before onBytes trims it.
constexpr qsizetype RxLimit = 1 << 20;
// A 2 ms tick earns about 1.92 bytes at 0.96 bytes per ms, so paced output leaves a byte or two at
// a time.
constexpr int PumpMs = 2;
} // namespace

// State of one stream connection. m_peers or m_ptyPeer owns it, while timers hold weak pointers.
// The counters queued and written only grow, and their difference stays equal to the size of tx.
struct QvxSim::Peer
{
    QByteArray rx;
    QByteArray tx; // waiting to go out
    std::function<qint64(const QByteArray &)> writeRaw; // bytes accepted, -1 on error
    std::function<void()> close;
    bool paced = false; // this peer is the serial end
    QElapsedTimer burst; // paced: start of the current run of output
    qint64 burstSent = 0;
    bool pumpScheduled = false;
    bool closeWhenFlushed = false;
    // Needed besides the weak pointers: a running callback may still hold the peer after it was
    // dropped.
    bool gone = false;
    QElapsedTimer wire; // paced: when the last received byte would have arrived
    // Measured on the wire clock, so it means nothing until wire has been started.
    qint64 wireFreeAtNs = 0;
    Link *link = nullptr; // the transport this peer belongs to
    int repliesOpen = 0; // replies promised and not yet all written
    qint64 queued = 0; // bytes handed to tx so far
    qint64 written = 0; // bytes written out of tx so far
    // Replies of 30 and 20 bytes leave the marks 30 and 50; the first reply is finished once
    // written reaches 30.
    std::deque<qint64> replyEnds; // "queued" at the last byte of each reply in tx
};

// The list starts with one device and none is ever removed, so config() has a target and delayed
// replies may keep a raw device pointer.
QvxSim::QvxSim(const SimConfig &config, QObject *parent)
    : QObject(parent)
{
    m_devices.push_back(std::make_unique<SimDevice>(config));
}

SimDevice *QvxSim::addDevice(const SimConfig &config)
{
    for (const auto &d : m_devices)
        if (d->config().id == config.id) return nullptr;
    // Each device has its own allocation, so the pointer returned here survives growth of the
    // vector.
    m_devices.push_back(std::make_unique<SimDevice>(config));
    return m_devices.back().get();
}

QList<QvxSim::LinkStats> QvxSim::linkStats() const
{
    QList<LinkStats> out;
    if (m_server)
        out.append({ QStringLiteral("tcp"),
            QStringLiteral("%1:%2").arg(m_server->serverAddress().toString()).arg(tcpPort()),
            m_tcpLink.requests, m_tcpLink.overlaps });
    if (m_ptyPeer)
        out.append({ QStringLiteral("pty"), m_ptyPath, m_ptyLink.requests, m_ptyLink.overlaps });
    return out;
}

int QvxSim::overlaps() const
{
    return m_tcpLink.overlaps + m_ptyLink.overlaps;
}

// Looks at all peers of the transport, so a request on one TCP connection overlaps a reply still
// open on another. The pty peer is checked apart because it is not in m_peers.
bool QvxSim::replyPending(const Link *link) const
{
    if (m_ptyPeer && m_ptyPeer->link == link && m_ptyPeer->repliesOpen > 0) return true;
    return std::any_of(m_peers.begin(), m_peers.end(),
        [link](const std::shared_ptr<Peer> &p) { return p->link == link && p->repliesOpen > 0; });
}

QvxSim::~QvxSim()
{
    for (auto &p : m_peers)
        p->gone = true;
    // The notifier is a child object and outlives this body, so it must stop watching the
    // descriptor before that is closed.
    if (m_ptyNotifier) m_ptyNotifier->setEnabled(false);
    if (m_ptyMaster >= 0) ::close(m_ptyMaster);
    if (m_ptySlave >= 0) ::close(m_ptySlave);
}

bool QvxSim::listenTcp(const QHostAddress &address, quint16 port)
{
    if (!address.isLoopback()) return false; // simulated devices live on 127.0.0.0/8 only
    m_server = new QTcpServer(this);
    if (!m_server->listen(address, port)) return false;
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting sockets.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto peer = std::make_shared<Peer>();
            peer->link = &m_tcpLink;
            QPointer<QTcpSocket> s(socket);
            // The pointer turns null when the socket is deleted; the -1 then makes pump discard
            // what was left.
            peer->writeRaw = [s](const QByteArray &b) -> qint64 { return s ? s->write(b) : -1; };
            peer->close = [s] {
                if (s) s->disconnectFromHost();
            };
            m_peers.push_back(peer);
            // The signal handlers must not own the peer, or dropPeer could not free it.
            std::weak_ptr<Peer> weak = peer;
            connect(socket, &QTcpSocket::readyRead, this, [this, s, weak] {
                if (auto p = weak.lock(); p && s) onBytes(p, s->readAll());
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, weak] {
                if (auto p = weak.lock()) dropPeer(p.get());
                // The socket is still emitting its signal here, so deletion waits for the event
                // loop.
                socket->deleteLater();
            });
        }
    });
    return true;
}

quint16 QvxSim::tcpPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString QvxSim::openPty()
{
    // Non-blocking mode lets readPty drain until nothing is left and keeps a full line from
    // stalling the event loop in write.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0) return QString();
    // The serial end can be opened only after both calls succeed.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return QString();
    }
    const char *name = ::ptsname(master);
    const QString path = name ? QString::fromLocal8Bit(name) : QString();
    const int slave = path.isEmpty() ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
        ::close(master);
        return QString();
    }
    // Raw line: no echo of our replies back to us, no line editing.
    termios t {};
    // Done before the path is handed out, so a client finds the line already raw. If the settings
    // can't be read, the pty is still used as it is.
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B9600);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    m_ptyMaster = master;
    m_ptySlave = slave;
    m_ptyPeer = std::make_shared<Peer>();
    m_ptyPeer->paced = true;
    m_ptyPeer->link = &m_ptyLink;
    m_ptyPath = path;
    m_ptyPeer->writeRaw = [master](const QByteArray &b) -> qint64 {
        const ssize_t n = ::write(master, b.constData(), static_cast<size_t>(b.size()));
        // A full buffer or an interrupted call counts as 0 bytes accepted, so pump keeps the data
        // and tries again. Other errors make it drop the data.
        if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
        return n;
    };
    m_ptyPeer->close = [] {}; // a wire can't hang up; the device just stops talking
    m_ptyNotifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(m_ptyNotifier, &QSocketNotifier::activated, this, &QvxSim::readPty);
    return path;
}

// Joins all that is waiting into one block, so onBytes works out the wire time for the whole block
// at once.
void QvxSim::readPty()
{
    QByteArray data;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_ptyMaster, buf, sizeof buf);
        if (n > 0) {
            data.append(buf, n);
            continue;
        }
        break; // EAGAIN, or EIO while no client has the serial end open
    }
    if (!data.isEmpty()) onBytes(m_ptyPeer, data);
}

bool QvxSim::listenUdp(const QHostAddress &own, quint16 port)
{
    if (!own.isLoopback()) return false;
    m_udpListen = new QUdpSocket(this);
    // A second socket, bound to the device's own address, makes answers come from there and not
    // from the broadcast address.
    m_udpReply = new QUdpSocket(this);
    if (!m_udpListen->bind(QHostAddress(QStringLiteral("127.255.255.255")), port,
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)
        || !m_udpReply->bind(own, 0))
        return false;
    m_udpPort = port;
    connect(m_udpListen, &QUdpSocket::readyRead, this, &QvxSim::readUdp);
    return true;
}

void QvxSim::readUdp()
{
    while (m_udpListen->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_udpListen->receiveDatagram();
        const QString text = QString::fromUtf8(d.data());
        // Other datagrams are ignored and not counted. A search raises m_frames but neither
        // m_answered nor the link statistics.
        if (!text.contains(QLatin1String("\"BroadCast\""))) continue;
        ++m_frames;
        emit frameReceived(text);
        // Answer from our own address; the searcher may sit on any loopback address.
        const QHostAddress to = d.senderAddress();
        if (!to.isLoopback()) continue;
        for (const auto &device : m_devices) { // every logger behind this address answers
            const SimConfig &c = device->config();
            if (c.silent) continue;
            const QString payload
                = QStringLiteral("{\"BroadCast\":{\"ID\":\"%1\",\"Name\":\"%2\",\"IP\":"
                                 "\"%3\",\"Port\":\"%4\"}}")
                      .arg(c.id, c.name, m_udpReply->localAddress().toString())
                      .arg(tcpPort());
            // Sent to the port the search came from. Of the reply faults only those inside
            // frameReply apply here; delay, noise and chunks belong to the stream path.
            m_udpReply->writeDatagram(
                device->frameReply(payload).toUtf8(), to, static_cast<quint16>(d.senderPort()));
        }
    }
}

void QvxSim::dropPeer(Peer *peer)
{
    // Set before the erase because onBytes may hold its own reference and tests this flag after
    // handling a frame.
    peer->gone = true;
    std::erase_if(m_peers, [peer](const std::shared_ptr<Peer> &p) { return p.get() == peer; });
}

void QvxSim::onBytes(const std::shared_ptr<Peer> &peer, const QByteArray &data)
{
    // On a paced line the request, too, takes its wire time: the device sees
    // a frame only when its last byte would have arrived at 960 bytes/s.
    qint64 dueMs = 0;
    if (peer->paced && config().paced) {
        if (!peer->wire.isValid()) peer->wire.start();
        const qint64 now = peer->wire.nsecsElapsed();
        // 48 bytes take 50 ms. If 48 more come 10 ms after the first block, they queue behind it
        // and end at 100 ms, so dueMs is 90. After an idle spell the current time wins the max.
        peer->wireFreeAtNs = std::max(peer->wireFreeAtNs, now)
            + static_cast<qint64>(data.size() * 1e6 / WireBytesPerMs);
        dueMs = (peer->wireFreeAtNs - now) / 1000000;
    }
    peer->rx += data;
    for (;;) {
        const qsizetype end = peer->rx.indexOf("}#");
        // An unfinished frame stays in rx for the next call.
        if (end < 0) break;
        const QString frame = QString::fromUtf8(peer->rx.left(end + 2));
        peer->rx.remove(0, end + 2);
        if (dueMs > 0) {
            std::weak_ptr<Peer> weak = peer;
            // Frames from one block share the same delay, that of the block's last byte.
            QTimer::singleShot(dueMs, Qt::PreciseTimer, this, [this, weak, frame] {
                if (auto p = weak.lock(); p && !p->gone) handleFrame(p, frame);
            });
            continue;
        }
        handleFrame(peer, frame);
        // Closing the socket within handleFrame can emit disconnected at once and drop this peer.
        if (peer->gone) return;
    }
    // No complete frame is left at this point. Keeping the tail preserves a "}" whose "#" has yet
    // to come.
    if (peer->rx.size() > RxLimit) peer->rx.remove(0, peer->rx.size() - 64);
}

void QvxSim::handleFrame(const std::shared_ptr<Peer> &peer, const QString &frame)
{
    // The last "A{" skips noise and cut-off requests in front. In "A{GetFullPara():93,1}#" the
    // body is "GetFullPara()" and the ID is "1".
    const qsizetype start = frame.lastIndexOf(QLatin1String("A{"));
    const qsizetype colon = frame.lastIndexOf(u':');
    if (start < 0 || colon < start + 2) return; // noise ending in "}#"
    const qsizetype comma = frame.indexOf(u',', colon);
    const QString id = comma < 0 ? QString() : frame.mid(comma + 1, frame.size() - 2 - comma - 1);
    const QString body = frame.mid(start + 2, colon - start - 2);
    ++m_frames;
    emit frameReceived(frame.mid(start));
    if (peer->link) {
        ++peer->link->requests;
        // Must come before repliesOpen is raised below, or a request would overlap with itself.
        if (replyPending(peer->link)) ++peer->link->overlaps;
    }
    SimDevice *device = nullptr;
    for (const auto &d : m_devices)
        if (d->config().id == id) device = d.get();
    if (!device || device->config().silent) return;
    const SimConfig &c = device->config();
    // Each path below has to end in one reply() call whose last piece lowers this again, or the
    // transport would look busy for as long as the peer lives.
    ++peer->repliesOpen; // until its last byte is written
    // The first key found in the body wins. Its bytes go out unframed and without delay, though
    // still in chunks if set.
    for (const auto &[key, bytes] : c.rawReplies) {
        if (!body.contains(key)) continue;
        ++m_answered;
        reply(peer, bytes, false, c);
        return;
    }
    if (c.garbageBytes > 0) {
        QByteArray junk(c.garbageBytes, '\0');
        // A fixed seed gives the same junk each time. "#" and "$" are replaced so that it can't
        // look like a frame's start or end.
        quint32 x = 12345;
        for (char &b : junk) {
            x = x * 1103515245u + 12345u;
            b = static_cast<char>((x >> 16) & 0xff);
            if (b == '#' || b == '$') b = '.';
        }
        reply(peer, junk, false, c);
        return;
    }
    // The answer is worked out now, before any delay, so state changes and readings belong to the
    // moment of the request.
    const QString payload
        = c.message ? QStringLiteral("Message(Device memory is full)") : device->answer(body);
    // Framed after answer(), so a write that changes the ID is already confirmed under the new
    // one.
    QByteArray bytes = (c.noise + device->frameReply(payload)).toUtf8();
    bool close = false;
    // The count is tested before it is raised: with closeAfter 2, two answers go out whole and the
    // third is cut in half.
    if (c.closeAfter >= 0 && m_answered >= c.closeAfter) {
        bytes.truncate(bytes.size() / 2);
        close = true;
    }
    ++m_answered;
    // A timer, not a pause: the other devices and transports answer meanwhile.
    const int waitMs = std::max(0, c.delayMs) + std::max(0, c.latencyMs);
    if (waitMs > 0) {
        std::weak_ptr<Peer> weak = peer;
        // The device's settings are read again when the timer fires, so chunking follows their
        // values at that time.
        QTimer::singleShot(waitMs, Qt::PreciseTimer, this, [this, weak, bytes, close, device] {
            if (auto p = weak.lock(); p && !p->gone) reply(p, bytes, close, device->config());
        });
    } else {
        reply(peer, bytes, close, c);
    }
}

void QvxSim::reply(
    const std::shared_ptr<Peer> &peer, const QByteArray &bytes, bool closeAfter, const SimConfig &c)
{
    std::weak_ptr<Peer> weak = peer;
    if (c.chunkSize <= 0) {
        enqueue(weak, bytes, true);
    } else {
        // Noise, then "$" as a piece of its own, then the rest in pieces.
        QList<QByteArray> pieces;
        // With chunkSize 3, "xx$abcde" becomes "xx", "$", "abc" and "de". A chunkDelayMs of 10
        // sends them at 0, 10, 20 and 30 ms and closes at 40.
        const qsizetype dollar = bytes.indexOf('$');
        qsizetype pos = 0;
        if (dollar > 0) pieces.append(bytes.left(dollar));
        if (dollar >= 0) {
            pieces.append(QByteArrayLiteral("$"));
            pos = dollar + 1;
        }
        for (; pos < bytes.size(); pos += c.chunkSize)
            pieces.append(bytes.mid(pos, c.chunkSize));
        int at = 0;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QByteArray piece = pieces[i];
            const bool last = i + 1 == pieces.size();
            QTimer::singleShot(at, this, [this, weak, piece, last] { enqueue(weak, piece, last); });
            at += std::max(0, c.chunkDelayMs);
        }
        // An empty reply still needs its end mark, or it would stay open.
        if (pieces.isEmpty()) enqueue(weak, QByteArray(), true);
        if (closeAfter) {
            QTimer::singleShot(at, this, [this, weak] {
                if (auto p = weak.lock()) {
                    p->closeWhenFlushed = true;
                    pump(p);
                }
            });
        }
        return;
    }
    // enqueue may already have emptied tx, so pump must run again to carry out the close.
    if (closeAfter) {
        peer->closeWhenFlushed = true;
        pump(peer);
    }
}

void QvxSim::enqueue(const std::weak_ptr<Peer> &weak, const QByteArray &bytes, bool endsReply)
{
    auto peer = weak.lock();
    if (!peer || peer->gone) return;
    // The pacing clock restarts with an empty tx, so idle time earns no credit that would let a
    // burst through at once.
    if (peer->tx.isEmpty()) {
        peer->burst.start();
        peer->burstSent = 0;
    }
    peer->tx += bytes;
    peer->queued += bytes.size();
    // The mark must be in place before pump, which may write the whole reply at once.
    if (endsReply) peer->replyEnds.push_back(peer->queued);
    pump(peer);
}

void QvxSim::pump(const std::shared_ptr<Peer> &peer)
{
    if (peer->gone) return;
    if (!peer->tx.isEmpty()) {
        qsizetype allowed = peer->tx.size();
        if (peer->paced && config().paced) {
            // 50 ms into a burst 48 bytes are due; if 40 have gone, 8 more may follow.
            const auto due = static_cast<qint64>(peer->burst.nsecsElapsed() / 1e6 * WireBytesPerMs);
            allowed = std::min<qsizetype>(allowed, std::max<qint64>(0, due - peer->burstSent));
        }
        if (allowed > 0) {
            const qint64 n = peer->writeRaw(peer->tx.left(allowed));
            if (n < 0) {
                peer->tx.clear();
                // Discarded bytes count as written, so the replies they belonged to are closed
                // below.
                peer->written = peer->queued;
            } else {
                peer->tx.remove(0, n);
                peer->burstSent += n;
                peer->written += n;
            }
        }
    }
    // One write can finish several replies.
    while (!peer->replyEnds.empty() && peer->replyEnds.front() <= peer->written) {
        peer->replyEnds.pop_front();
        peer->repliesOpen = std::max(0, peer->repliesOpen - 1);
    }
    if (!peer->tx.isEmpty()) {
        // At most one timer is outstanding per peer. Its callback clears the flag first so that
        // pump can schedule the next.
        if (!peer->pumpScheduled) {
            peer->pumpScheduled = true;
            std::weak_ptr<Peer> weak = peer;
            QTimer::singleShot(PumpMs, Qt::PreciseTimer, this, [this, weak] {
                if (auto p = weak.lock()) {
                    p->pumpScheduled = false;
                    pump(p);
                }
            });
        }
        return;
    }
    if (peer->closeWhenFlushed) {
        // Cleared before the call because closing can come back into this object through the
        // disconnected signal.
        peer->closeWhenFlushed = false;
        peer->close();
    }
}
