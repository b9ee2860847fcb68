// sitedb: the site database, one PostgreSQL database that every station pushes
// its readings into and the site view reads. libpq and Qt Core only: no window
// code, no device link. Every statement is a constant text with $n parameters;
// nothing from a file, a setting or the user is ever pasted into SQL.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct pg_conn;
struct pg_result;

// One statement's result; owns the libpq result.
class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);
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

// One connection to the site database. The address is a libpq connection
// string or URL; it may not hold a password: libpq takes that from ~/.pgpass
// or the file PGPASSFILE names, so no password is ever written in the
// program's files or shown in a message.
class PgConnection
{
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Connects (5 s time-out unless the address sets connect_timeout).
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
    pg_conn *m_conn = nullptr;
};

// Checks an address before connecting: a clear message for one libpq can't
// parse or one that holds a password. nullopt when it is fine.
[[nodiscard]] std::optional<QString> CheckSiteAddress(const QString &address);

// A field for COPY's text format: backslash, tab, line feed and carriage return escaped.
void AppendCopyField(QByteArray &out, const QString &text);
