/*
 * Wraps a libpq connection and its results so that waiting for a statement's answer ends at a
 * deadline. exec and script send a statement and leave the answer to collect, which flushes, waits
 * and reads until libpq has no more results; copyIn sends rows between two such rounds. The socket
 * is non-blocking once open has connected, so the waits poll it themselves. Running out of time
 * closes the connection, and it must be opened again before the next statement.
 */
#include "sitedb/PgConnection.h"

#include "sitedb/SiteTexts.h"

#include <QDateTime>

#include <libpq-fe.h>
#include <openssl/crypto.h>
#include <poll.h>

#include <cerrno>
#include <vector>

namespace {

QString libpqMessage(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

} // namespace

PgResult::PgResult(pg_result *result)
    : m_result(result)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // COPY_IN counts as success, because copyIn checks ok() before it sends its rows.
    m_ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN;
    if (!m_ok) {
        m_error = result ? libpqMessage(PQresultErrorMessage(result))
                         : QStringLiteral("no result from the database");
        // Six is the length of "ERROR:". Other severities, such as FATAL, stay in the text.
        if (m_error.startsWith(u"ERROR:")) m_error = m_error.mid(6).trimmed();
        if (result) m_sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    }
}

PgResult PgResult::failure(const QString &error)
{
    PgResult r;
    r.m_error = error;
    return r;
}

PgResult::~PgResult()
{
    if (m_result) PQclear(m_result);
}

PgResult::PgResult(PgResult &&other) noexcept
    : m_result(other.m_result)
    , m_ok(other.m_ok)
    , m_error(std::move(other.m_error))
    , m_sqlState(std::move(other.m_sqlState))
{
    // Leaves one owner, so PQclear runs once for the result.
    other.m_result = nullptr;
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    // Without this test a self-assignment would free the result and then keep using it.
    if (this != &other) {
        if (m_result) PQclear(m_result);
        m_result = other.m_result;
        m_ok = other.m_ok;
        m_error = std::move(other.m_error);
        m_sqlState = std::move(other.m_sqlState);
        other.m_result = nullptr;
    }
    return *this;
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result) : 0;
}

int PgResult::columns() const
{
    return m_result ? PQnfields(m_result) : 0;
}

bool PgResult::isNull(int row, int column) const
{
    // A cell past the last row or column reads as NULL, so bytes and text return empty for it.
    if (!m_result || row >= PQntuples(m_result) || column >= PQnfields(m_result)) return true;
    return PQgetisnull(m_result, row, column) != 0;
}

QString PgResult::text(int row, int column) const
{
    return QString::fromUtf8(bytes(row, column));
}

QByteArray PgResult::bytes(int row, int column) const
{
    if (isNull(row, column)) return {};
    // The length comes from libpq, not from a terminating zero, so zero bytes inside a value are
    // kept.
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

qint64 PgResult::affected() const
{
    // PQcmdTuples gives an empty text for statements that have no row count, which converts to 0.
    return m_result ? QByteArray(PQcmdTuples(m_result)).toLongLong() : 0;
}

PgConnection::~PgConnection()
{
    close();
}

// Returns the reason an address is refused, or nullopt when it is accepted. libpq's own parser
// reads it, so key=value texts and connection URIs are both understood.
std::optional<QString> CheckSiteAddress(const QString &address)
{
    if (address.trimmed().isEmpty()) return SiteTexts::NoAddress;
    char *parseError = nullptr;
    const QByteArray utf8 = address.toUtf8();
    PQconninfoOption *options = PQconninfoParse(utf8.constData(), &parseError);
    if (!options) {
        QString text = parseError ? libpqMessage(parseError) : QString();
        if (parseError) PQfreemem(parseError);
        return SiteTexts::BadAddress.arg(text);
    }
    bool password = false;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        // libpq lists every option it knows, with a null value for those not set, so the keyword
        // alone proves nothing.
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val) password = true;
    }
    PQconninfoFree(options);
    if (password) return SiteTexts::PasswordInAddress;
    return std::nullopt;
}

bool PgConnection::open(const QString &address, QString *error)
{
    close();
    if (const auto bad = CheckSiteAddress(address)) {
        if (error) *error = *bad;
        return false;
    }
    const QByteArray utf8 = address.toUtf8();
    // The address comes last, so that its own settings win over these
    // defaults. The keepalives find a peer gone silent within about 25 s,
    // tcp_user_timeout data it never acknowledges within 30 s (TCP only).
    const char *keys[] = { "connect_timeout", "application_name", "client_encoding", "keepalives",
        "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout", "dbname",
        nullptr };
    const char *values[]
        = { "5", "qvx", "UTF8", "1", "10", "5", "3", "30000", utf8.constData(), nullptr };
    // The 1 makes libpq expand dbname as a full connection string; otherwise the whole address
    // would be taken for a database name. keys and values pair up by position and both end in a
    // null.
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        if (error)
            *error = SiteTexts::CannotConnect.arg(
                conn ? libpqMessage(PQerrorMessage(conn)) : QStringLiteral("out of memory"));
        // A failed connection object still has to be freed.
        if (conn) PQfinish(conn);
        return false;
    }
    m_conn = conn;
    // Notices (NOTICE: relation exists, skipping) are not for the user.
    PQsetNoticeProcessor(
        m_conn, [](void *, const char *) {}, nullptr);
    // Nothing below may block on a full socket: every wait has its deadline.
    PQsetnonblocking(m_conn, 1);
    // set_config is used because SET takes no parameters. The false makes the limit last for the
    // session, not just the transaction.
    const PgResult r = exec(
        "SELECT set_config('statement_timeout', $1, false)", { QByteArray::number(m_limitMs) });
    if (!r.ok()) {
        if (error) *error = SiteTexts::CannotConnect.arg(r.error());
        // After a timeout exec has closed the connection already; a second close does nothing.
        close();
        return false;
    }
    return true;
}

void PgConnection::close()
{
    if (m_conn) PQfinish(m_conn);
    m_conn = nullptr;
}

qint64 PgConnection::deadline() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_limitMs;
}

bool PgConnection::waitSocket(bool write, qint64 deadline)
{
    const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
    if (left <= 0) return false;
    pollfd fd { PQsocket(m_conn), short(write ? POLLIN | POLLOUT : POLLIN), 0 };
    // Waits a second at most per call, and true means "look again", not "ready". With 2500 ms
    // left, a silent socket is polled for 1000, 1000 and 500 ms, and the next call returns false.
    const int n = poll(&fd, 1, int(std::min<qint64>(left, 1000)));
    return n >= 0 || errno == EINTR;
}

bool PgConnection::flush(qint64 deadline)
{
    for (;;) {
        const int f = PQflush(m_conn);
        if (f <= 0) return true; // sent, or an error PQgetResult reports
        if (!waitSocket(true, deadline)) return false;
        // An answer may arrive while sending (an error); libpq must read it.
        if (!PQconsumeInput(m_conn)) return true;
    }
}

bool PgConnection::awaitAnswer(qint64 deadline)
{
    while (PQisBusy(m_conn)) {
        if (!waitSocket(false, deadline)) return false;
        // A lost connection is not a timeout: true sends collect on to PQgetResult for the real
        // error.
        if (!PQconsumeInput(m_conn)) return true;
    }
    return true;
}

PgResult PgConnection::timedOut()
{
    // An unread answer would still block the next statement on this connection, so it can't be
    // kept.
    close();
    return PgResult::failure(SiteTexts::NoAnswer.arg(m_limitMs / 1000));
}

PgResult PgConnection::collect(qint64 deadline)
{
    // Like PQexec: the last result, or the first failure.
    PgResult kept;
    bool failed = false;
    for (;;) {
        if (!flush(deadline) || !awaitAnswer(deadline)) return timedOut();
        PGresult *raw = PQgetResult(m_conn);
        if (!raw) break;
        const ExecStatusType status = PQresultStatus(raw);
        PgResult r(raw);
        if (status == PGRES_COPY_IN) return r; // the caller sends the rows now
        // After a failure the later results are still read, because libpq takes no new statement
        // until PQgetResult has returned null.
        if (!failed) kept = std::move(r);
        failed = failed || !kept.ok();
        if (PQstatus(m_conn) == CONNECTION_BAD) break;
    }
    // Holds only when no result came at all; the reason is then found on the connection.
    if (!failed && !kept.ok() && kept.error().isEmpty())
        kept = PgResult::failure(libpqMessage(PQerrorMessage(m_conn)));
    return kept;
}

PgResult PgConnection::exec(const char *sql, const QList<QByteArray> &params)
{
    if (!m_conn) return PgResult();
    // Holds pointers into params, not copies. A null QByteArray is sent as SQL NULL, an empty one
    // as an empty string.
    std::vector<const char *> values;
    values.reserve(std::size_t(params.size()));
    for (const QByteArray &p : params)
        values.push_back(p.isNull() ? nullptr : p.constData());
    // Taken before sending, so that sending, waiting and reading share one limit.
    const qint64 until = deadline();
    if (!PQsendQueryParams(
            m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
        return PgResult::failure(libpqMessage(PQerrorMessage(m_conn)));
    return collect(until);
}

PgResult PgConnection::script(const char *sql)
{
    if (!m_conn) return PgResult();
    const qint64 until = deadline();
    // Unlike exec, this form accepts several statements separated by semicolons, but no
    // parameters.
    if (!PQsendQuery(m_conn, sql)) return PgResult::failure(libpqMessage(PQerrorMessage(m_conn)));
    return collect(until);
}

bool PgConnection::copyIn(const char *sql, const QByteArray &rows, QString *error)
{
    PgResult start = script(sql);
    if (!start.ok()) {
        if (error) *error = start.error();
        return false;
    }
    // The COPY statement had its own limit; the rows, the end mark and the final answer share this
    // one.
    const qint64 until = deadline();
    const auto fail = [&](const QString &text) {
        if (error) *error = text;
        return false;
    };
    // In pieces of 1 MB, so that libpq's buffer stays small; a full socket
    // waits for room, within the limit.
    constexpr qsizetype piece = 1 << 20;
    for (qsizetype at = 0; at < rows.size();) {
        const qsizetype n = std::min(piece, rows.size() - at);
        const int put = PQputCopyData(m_conn, rows.constData() + at, int(n));
        if (put < 0) return fail(libpqMessage(PQerrorMessage(m_conn)));
        if (put == 0 || PQflush(m_conn) == 1) {
            if (!waitSocket(true, until)) return fail(timedOut().error());
            if (!PQconsumeInput(m_conn)) return fail(libpqMessage(PQerrorMessage(m_conn)));
        }
        // On 0 libpq queued nothing, so the same piece is offered again.
        if (put == 1) at += n;
    }
    for (;;) {
        // The null text ends the COPY normally; a message there would make the server reject it.
        const int end = PQputCopyEnd(m_conn, nullptr);
        if (end < 0) return fail(libpqMessage(PQerrorMessage(m_conn)));
        if (end == 1) break;
        if (!waitSocket(true, until)) return fail(timedOut().error());
    }
    // The server's verdict on the rows arrives here, so queued rows are not yet stored rows.
    const PgResult r = collect(until);
    if (!r.ok()) return fail(r.error());
    return true;
}

QString PgConnection::user() const
{
    return m_conn ? QString::fromUtf8(PQuser(m_conn)) : QString();
}

// Escapes one value for COPY's text format, where a tab separates columns, a line feed ends the
// row and a backslash starts an escape. Going byte by byte is sound in UTF-8, since the bytes of a
// multi-byte character never equal these. The caller adds the separators.
void AppendCopyField(QByteArray &out, const QString &text)
{
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

void EndDatabaseThread()
{
    // Frees what OpenSSL keeps for the calling thread, so it must run on the thread that used the
    // connection.
    OPENSSL_thread_stop();
}
