// A small HTTP server on loopback for the webhook tests (a QTcpServer in the
// test's own event loop).
#pragma once

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

// One request per connection: answers each with the next status of `statuses`
// and keeps the bodies.
class HttpServer : public QObject
{
public:
    // Wires the handlers but does not listen; a test must call listen on the public server member
    // itself.
    explicit HttpServer(std::vector<int> statuses)
        : m_statuses(std::move(statuses))
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // A request can arrive in several pieces, so the connection gathers them in a
                // buffer that the lambda keeps alive.
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    buffer->append(s->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QByteArray head = buffer->left(end).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    // 15 is the length of "content-length:", so "content-length: 42" leaves " 42",
                    // trimmed to 42. Without the header the body counts as empty.
                    const int length = at < 0
                        ? 0
                        : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
                    if (buffer->size() < end + 4 + length) return;
                    bodies.append(buffer->mid(end + 4, length));
                    // The body is already appended, so size() - 1 is this request's index. With
                    // statuses 500 and 200, a third request has index 2, capped to 1, and gets 200
                    // again.
                    const int status = m_statuses.empty()
                        ? 200
                        : m_statuses[std::min(bodies.size() - 1, qsizetype(m_statuses.size()) - 1)];
                    s->write("HTTP/1.1 " + QByteArray::number(status)
                        + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Qt closes the socket after the pending answer is written.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QTcpServer server;
    QList<QByteArray> bodies;

private:
    std::vector<int> m_statuses;
};
