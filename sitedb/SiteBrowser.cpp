/*
 * Reads the site database over one named Qt SQL connection and turns its rows into plain structs
 * and table texts. SiteBrowser::open checks the address, connects, makes sure the tables exist and
 * subscribes to the live channel; a notice carries at most a station name, so the values have to
 * be read again after liveChanged. The channel, live and alarm lists go through the function
 * query() returns, which keeps its prepared statements in m_prepared until close(). LiveTableCells
 * needs no connection: it joins two lists already read.
 */
#include "sitedb/SiteBrowser.h"

#include "monitor/AlarmTexts.h"
#include "sitedb/PgConnection.h"
#include "sitedb/SiteSchema.h"
#include "sitedb/SiteTexts.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>

#include <atomic>

MonthView SiteLoadedReport::monthView(int month, const ViewOptions &options) const
{
    // Call this only when report.ok is true: after a failed load the hours were never filled.
    return BuildMonthView(month, hours.info, options, hours.value, valid, hours.comments);
}

std::unique_ptr<SiteLoadedReport> LoadSiteYear(const SiteQuery &query, const SiteReportKey &key)
{
    // Never null: a failed load comes back as an object whose report.ok is false, with the hours
    // left unread. The tables are large (valid alone has 13 x 32 x 24 = 9984 entries), hence the
    // heap.
    auto loaded = std::make_unique<SiteLoadedReport>();
    loaded->report = LoadSiteReport(query, key);
    if (!loaded->report.ok) return loaded;
    loaded->hours = ReadReportHours(loaded->report.lines);
    loaded->hours.info.FileName = loaded->report.fileName;
    for (int m = 0; m < 13; ++m)
        for (int d = 0; d < 32; ++d)
            for (int h = 0; h < 24; ++h)
                loaded->valid[m][d][h] = loaded->hours.valid[m][d][h] ? 1 : 0;
    return loaded;
}

namespace {

QString sqlError(const QSqlError &e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

} // namespace

SiteBrowser::SiteBrowser(QObject *parent)
    : QObject(parent)
{
    // Qt keeps its connections by name for the whole program, so two browsers sharing a name would
    // replace each other's connection. The counter is atomic so that browsers made on different
    // threads still get different names.
    static std::atomic_int serial { 0 };
    m_name = QStringLiteral("qvx-site-%1").arg(++serial);
}

SiteBrowser::~SiteBrowser()
{
    close();
}

bool SiteBrowser::open(const QString &address, QString *error)
{
    close();
    const auto fail = [error](const QString &text) {
        if (error) *error = text;
        return false;
    };
    if (const auto bad = CheckSiteAddress(address)) return fail(*bad);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(SiteTexts::NoQtDriver);
    // The driver takes the parts one by one: libpq reads the address for it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    char *parseError = nullptr;
    const QByteArray utf8 = address.toUtf8();
    PQconninfoOption *options = PQconninfoParse(utf8.constData(), &parseError);
    if (parseError) PQfreemem(parseError);
    // These stand before the address's own options because libpq lets the later of two equal
    // keywords win: connect_timeout=10 in the address overrides the 5 here.
    QStringList extra { QStringLiteral("connect_timeout=5"),
        QStringLiteral("application_name=QVX_202") };
    for (PQconninfoOption *o = options; o && o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        const QString key = QString::fromUtf8(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        if (key == u"host" || key == u"hostaddr")
            db.setHostName(value);
        else if (key == u"port")
            db.setPort(value.toInt());
        else if (key == u"dbname")
            db.setDatabaseName(value);
        else if (key == u"user")
            db.setUserName(value);
        else if (!value.contains(u';'))
            extra.append(key + u'=' + value);
    }
    if (options) PQconninfoFree(options);
    db.setConnectOptions(extra.join(u';'));
    if (!db.open()) {
        // The error text is taken while db still refers to the connection. The handle is then
        // emptied, because Qt wants no QSqlDatabase or query in use when removeDatabase runs.
        const QString text = sqlError(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        return fail(SiteTexts::CannotConnect.arg(text));
    }
    QSqlQuery check(db);
    // to_regclass gives NULL for a missing table instead of an error, so a database without the
    // schema answers false here.
    if (!check.exec(QStringLiteral("SELECT to_regclass('qvx.stations') IS NOT NULL"))
        || !check.next() || !check.value(0).toBool()) {
        check = QSqlQuery();
        db = QSqlDatabase();
        close();
        return fail(SiteTexts::NotInitialised);
    }
    QSqlDriver *driver = db.driver();
    // Connected before subscribing, so the first notice finds its receiver. The driver reports
    // every subscribed channel through one signal, hence the name check.
    connect(driver, &QSqlDriver::notification, this,
        [this](const QString &name, QSqlDriver::NotificationSource, const QVariant &payload) {
            if (name == QLatin1String(LiveChannel)) emit liveChanged(payload.toString());
        });
    if (!driver->subscribeToNotification(QLatin1String(LiveChannel))) {
        db = QSqlDatabase();
        close();
        return fail(SiteTexts::CannotListen);
    }
    return true;
}

void SiteBrowser::close()
{
    // Prepared queries hold on to the connection, so they must be gone before it is closed and
    // removed.
    m_prepared.clear();
    if (!QSqlDatabase::contains(m_name)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) {
            db.driver()->disconnect(this);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool SiteBrowser::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

// The returned function looks up the connection and m_prepared at each call, so it goes on working
// after close() and a new open().
SiteQuery SiteBrowser::query()
{
    return [this](const char *sql, const QList<QByteArray> &params) {
        SiteRows out;
        // Each statement is prepared once per connection and kept: a click
        // then costs the server one round trip, not three (prepare, execute,
        // deallocate).
        auto &entry = m_prepared[sql];
        // The key is the pointer, not the text: the same words at another address are prepared
        // again, and a buffer refilled with other SQL would run the old statement. Pass string
        // literals only.
        if (!entry.query) {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            auto q = std::make_unique<QSqlQuery>(db);
            q->setForwardOnly(true);
            // Numbers as the server writes them, so that a value reads back exactly.
            q->setNumericalPrecisionPolicy(QSql::HighPrecision);
            // $n becomes the driver's positional "?", bound in order of appearance.
            static const QRegularExpression placeholder(QStringLiteral("\\$([0-9]+)"));
            const QString text = QString::fromUtf8(sql);
            QString converted;
            qsizetype at = 0;
            for (auto it = placeholder.globalMatch(text); it.hasNext();) {
                // For "a = $2 AND b = $1 AND c = $2" the text gets three question marks and order
                // becomes 1, 0, 1: a parameter used twice is bound twice.
                const QRegularExpressionMatch m = it.next();
                converted += QStringView(text).mid(at, m.capturedStart() - at);
                converted += u'?';
                entry.order.append(m.captured(1).toInt() - 1);
                at = m.capturedEnd();
            }
            converted += QStringView(text).mid(at);
            if (!q->prepare(converted)) {
                out.error = sqlError(q->lastError());
                // Left in place, the entry's order list would be filled a second time by the next
                // try. The reference entry is dead after this line.
                m_prepared.erase(sql);
                return out;
            }
            entry.query = std::move(q);
        }
        QSqlQuery &q = *entry.query;
        for (qsizetype n = 0; n < entry.order.size(); ++n) {
            const int i = entry.order[n];
            q.bindValue(int(n),
                i >= 0 && i < params.size() ? QVariant(QString::fromUtf8(params[i])) : QVariant());
        }
        if (!q.exec()) {
            out.error = sqlError(q.lastError());
            return out;
        }
        const int columns = q.record().count();
        while (q.next()) {
            QStringList row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row.append(q.isNull(c) ? QString() : q.value(c).toString());
            out.rows.append(row);
        }
        // Drops the result but keeps the statement prepared for the next call.
        q.finish();
        out.ok = true;
        return out;
    };
}

QList<SiteChannel> SiteBrowser::channels(QString *error)
{
    QList<SiteChannel> out;
    // On failure the list is empty and error is set; on success error is left untouched. The row
    // indexes follow the column order of the SELECT, so both must change together.
    const SiteRows r = query()("SELECT c.station, c.device, d.name, c.channel, c.name "
                               "FROM qvx.channels c JOIN qvx.devices d USING (station, device) "
                               "ORDER BY c.station, c.device, c.channel",
        {});
    if (!r.ok && error) *error = SiteTexts::Failed.arg(r.error);
    for (const QStringList &row : r.rows)
        out.append({ row[0], row[1], row[2], row[3].toInt(), row[4] });
    return out;
}

QList<SiteLiveRow> SiteBrowser::liveValues(QString *error)
{
    QList<SiteLiveRow> out;
    const SiteRows r = query()("SELECT station, device, channel, name, value, alarm, "
                               "extract(epoch FROM at)::bigint FROM qvx.live_values "
                               "ORDER BY station, device, channel",
        {});
    if (!r.ok && error) *error = SiteTexts::Failed.arg(r.error);
    for (const QStringList &row : r.rows)
        out.append({ row[0], row[1], row[2].toInt(), row[3], row[4], row[5] == u"true",
            QDateTime::fromSecsSinceEpoch(row[6].toLongLong(), Qt::UTC) });
    return out;
}

QList<SiteOpenAlarm> SiteBrowser::openAlarms(QString *error)
{
    QList<SiteOpenAlarm> out;
    // An alarm whose channel is NULL reads back as an empty text, which toInt makes channel 0.
    const SiteRows r = query()("SELECT station, alarm_id, kind, device, channel, name, value, "
                               "limits, extract(epoch FROM since)::bigint, state "
                               "FROM qvx.open_alarms ORDER BY station, since, alarm_id",
        {});
    if (!r.ok && error) *error = SiteTexts::Failed.arg(r.error);
    for (const QStringList &row : r.rows)
        out.append({ row[0], row[1], row[2], row[3], row[4].toInt(), row[5], row[6], row[7],
            QDateTime::fromSecsSinceEpoch(row[8].toLongLong(), Qt::UTC), row[9] });
    return out;
}

QList<QStringList> LiveTableCells(
    const QList<SiteLiveRow> &live, const QList<SiteOpenAlarm> &alarms)
{
    const auto time = [](const QDateTime &t) {
        return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const auto alarmText = [](const SiteOpenAlarm &a) {
        QString text = AlarmTexts::Caption(AlarmTexts::KindCaptions, a.kind);
        if (!a.value.isEmpty()) text += u' ' + a.value;
        return text + QStringLiteral(" (") + AlarmTexts::Caption(AlarmTexts::StateCaptions, a.state)
            + u')';
    };
    // Marks the alarms put next to a live value, so that the second loop adds only the rest.
    QList<bool> shown(alarms.size(), false);
    QList<QStringList> cells;
    for (const SiteLiveRow &r : live) {
        QStringList texts;
        for (qsizetype i = 0; i < alarms.size(); ++i) {
            const SiteOpenAlarm &a = alarms[i];
            if (a.station == r.station && a.device == r.device && a.channel == r.channel) {
                texts.append(alarmText(a));
                shown[i] = true;
            }
        }
        cells.append({ r.station, r.device, r.device + QString::number(r.channel) + u'_' + r.name,
            r.value, texts.join(QStringLiteral("; ")), time(r.at) });
    }
    for (qsizetype i = 0; i < alarms.size(); ++i) {
        if (shown[i]) continue;
        const SiteOpenAlarm &a = alarms[i];
        // An alarm with channel 0 shows its name alone, while device A, channel 2 and name Room
        // give A2_Room. The value column stays empty and the time is when the alarm was raised.
        const QString channel
            = a.channel > 0 ? a.device + QString::number(a.channel) + u'_' + a.name : a.name;
        cells.append({ a.station, a.device, channel, QString(), alarmText(a), time(a.since) });
    }
    return cells;
}
