// One way for the site database's readers to ask a question, whichever
// client carries it: libpq (PgConnection, the command line and the push) or
// Qt SQL's PostgreSQL driver (the site view). A statement is constant text
// with $1, $2 ... parameters; the answer is text, as PostgreSQL writes it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class PgConnection;

struct SiteRows
{
    bool ok = false;
    QString error;
    QList<QStringList> rows; // a null QString for SQL NULL
};

using SiteQuery = std::function<SiteRows(const char *sql, const QList<QByteArray> &params)>;

// Questions over an open libpq connection (it must outlive the query).
[[nodiscard]] SiteQuery PgSiteQuery(PgConnection &db);
