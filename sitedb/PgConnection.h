// sitedb: the site database, one PostgreSQL database that every station pushes
// its readings into and the site view reads. libpq (with the OpenSSL it runs
// on) and Qt Core only: no window code, no device link. Every statement is a
// constant text with $n parameters; nothing from a file, a setting or the user
// is ever pasted into SQL.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A text as a statement parameter: an empty text stays an empty text (a null
// QByteArray would be SQL NULL).
[[nodiscard]] inline QByteArray PgText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return bytes.isNull() ? QByteArray("") : bytes;
}

struct pg_conn;
struct pg_result;

// One statement's result; owns the libpq result.
class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);
    // A statement that got no result at all (no answer in time, connection lost).
    [[nodiscard]] static PgResult failure(const QString &error);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] const QString &error() const { return m_error; }
    // The server's five-character error code ("42P01": no such table); empty when ok.
    [[nodiscard]] const QByteArray &sqlState() const { return m_sqlState; }
    [[nodiscard]] int rows() const;
    [[nodiscard]] int columns() const;
    [[nodiscard]] bool isNull(int row, int column) const;
    [[nodiscard]] QString text(int row, int column) const;
    [[nodiscard]] QByteArray bytes(int row, int column) const;
    // The number of rows an INSERT/UPDATE touched.
    [[nodiscard]] qint64 affected() const;

private:
    pg_result *m_result = nullptr;
    bool m_ok = false;
    QString m_error;
    QByteArray m_sqlState;
};

// Called last on a thread of the program's own that used a connection.
// libpq's password exchange and TLS make OpenSSL keep per-thread state (a
// random generator), which OpenSSL frees only as the thread itself ends:
// after QThread::wait() has returned, perhaps while the process is exiting.
// Freed here instead, so a thread that reports finished has left nothing.
void EndDatabaseThread();

// One connection to the site database. The address is a libpq connection
// string or URL; it may not hold a password: libpq takes that from ~/.pgpass
// or the file PGPASSFILE names, so no password is ever written in the
// program's files or shown in a message.
//
// Nothing waits for the server without a limit: connecting gives up after
// the address's connect_timeout (5 s unless it sets one), and each statement
// after the time limit, counted here in the client, since a server that hangs
// (stopped, or its host gone) answers no time-out of its own. The statement
// is then abandoned and the connection closed; the server rolls the
// transaction back when it notices. The server also gets the limit as its
// statement_timeout, and TCP connections keepalives and tcp_user_timeout, so
// a dead peer is noticed on both ends.
class PgConnection
{
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Milliseconds a statement may take from sending to its whole answer
    // (default 120 s; set before open for the server's statement_timeout).
    void setTimeLimit(int ms) { m_limitMs = ms; }
    [[nodiscard]] int timeLimit() const { return m_limitMs; }

    [[nodiscard]] bool open(const QString &address, QString *error);
    [[nodiscard]] bool isOpen() const { return m_conn != nullptr; }
    void close();

    // Runs one statement with text parameters (a null QByteArray is SQL NULL).
    [[nodiscard]] PgResult exec(const char *sql, const QList<QByteArray> &params = {});
    // Runs a script of constant statements (no parameters).
    [[nodiscard]] PgResult script(const char *sql);
    // COPY ... FROM STDIN with the rows in COPY's text format.
    [[nodiscard]] bool copyIn(const char *sql, const QByteArray &rows, QString *error);

    // The database user this connection logged in as.
    [[nodiscard]] QString user() const;
    pg_conn *handle() { return m_conn; }

private:
    // Sends what libpq holds and waits for the whole answer; false (with the
    // connection closed) when the limit passes first.
    [[nodiscard]] bool flush(qint64 deadline);
    [[nodiscard]] bool awaitAnswer(qint64 deadline);
    [[nodiscard]] bool waitSocket(bool write, qint64 deadline);
    [[nodiscard]] PgResult collect(qint64 deadline);
    [[nodiscard]] PgResult timedOut();
    [[nodiscard]] qint64 deadline() const;

    pg_conn *m_conn = nullptr;
    int m_limitMs = 120000;
};

// Checks an address before connecting: a clear message for one libpq can't
// parse or one that holds a password. nullopt when it is fine.
[[nodiscard]] std::optional<QString> CheckSiteAddress(const QString &address);

// A field for COPY's text format: backslash, tab, line feed and carriage return escaped.
void AppendCopyField(QByteArray &out, const QString &text);
