#include "sitedb/PgConnection.h"

#include "sitedb/SiteTexts.h"

#include <libpq-fe.h>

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
    m_ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN;
    if (!m_ok) {
        m_error = result ? libpqMessage(PQresultErrorMessage(result))
                         : QStringLiteral("no result from the database");
        if (m_error.startsWith(u"ERROR:")) m_error = m_error.mid(6).trimmed();
        if (result) m_sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    }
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
    other.m_result = nullptr;
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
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
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

qint64 PgResult::affected() const
{
    return m_result ? QByteArray(PQcmdTuples(m_result)).toLongLong() : 0;
}

PgConnection::~PgConnection()
{
    close();
}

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
    // The address comes last, so that its own settings win over these defaults.
    const char *keys[]
        = { "connect_timeout", "application_name", "client_encoding", "dbname", nullptr };
    const char *values[] = { "5", "qvx", "UTF8", utf8.constData(), nullptr };
    PGconn *conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        if (error)
            *error = SiteTexts::CannotConnect.arg(
                conn ? libpqMessage(PQerrorMessage(conn)) : QStringLiteral("out of memory"));
        if (conn) PQfinish(conn);
        return false;
    }
    m_conn = conn;
    // Notices (NOTICE: relation exists, skipping) are not for the user.
    PQsetNoticeProcessor(
        m_conn, [](void *, const char *) {}, nullptr);
    return true;
}

void PgConnection::close()
{
    if (m_conn) PQfinish(m_conn);
    m_conn = nullptr;
}

PgResult PgConnection::exec(const char *sql, const QList<QByteArray> &params)
{
    if (!m_conn) return PgResult();
    std::vector<const char *> values;
    values.reserve(std::size_t(params.size()));
    for (const QByteArray &p : params)
        values.push_back(p.isNull() ? nullptr : p.constData());
    return PgResult(
        PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
}

PgResult PgConnection::script(const char *sql)
{
    if (!m_conn) return PgResult();
    return PgResult(PQexec(m_conn, sql));
}

bool PgConnection::copyIn(const char *sql, const QByteArray &rows, QString *error)
{
    PgResult start = script(sql);
    if (!start.ok()) {
        if (error) *error = start.error();
        return false;
    }
    // In pieces of 1 MB, so that libpq's buffer stays small.
    constexpr qsizetype piece = 1 << 20;
    for (qsizetype at = 0; at < rows.size(); at += piece) {
        const qsizetype n = std::min(piece, rows.size() - at);
        if (PQputCopyData(m_conn, rows.constData() + at, int(n)) != 1) {
            if (error) *error = libpqMessage(PQerrorMessage(m_conn));
            return false;
        }
    }
    if (PQputCopyEnd(m_conn, nullptr) != 1) {
        if (error) *error = libpqMessage(PQerrorMessage(m_conn));
        return false;
    }
    bool ok = true;
    while (PGresult *r = PQgetResult(m_conn)) {
        PgResult result(r);
        if (!result.ok()) {
            ok = false;
            if (error) *error = result.error();
        }
    }
    return ok;
}

QString PgConnection::user() const
{
    return m_conn ? QString::fromUtf8(PQuser(m_conn)) : QString();
}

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
