/*
 * Sends a station's two append-style records to the site database: new alarm log lines as rows of
 * qvx.alarm_events, and the ledger's current head as the station's one row in qvx.ledger_heads.
 * Both entry points start from a StationRecordsMark, which says how far the database already got,
 * and read the station's files without changing them. A file that is absent or doesn't fit the
 * mark leaves the result true, at most with a warning; false means a statement failed, and the
 * caller has to give up its transaction.
 */
#include "sitedb/SiteRecords.h"

#include "core/TextFile.h"
#include "monitor/AlarmLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One statement for a batch of events, the rows travelling as one JSON
// array: COPY can't write into a table with row rules.
bool insertEvents(PgConnection &db, const QByteArray &station, const QJsonArray &rows, qint64 *sent,
    QString *error)
{
    if (rows.isEmpty()) return true;
    // Rows whose station and seq are already stored are skipped by the conflict clause, yet *sent
    // still counts them: it tells what was sent, not what was added.
    const PgResult r = db.exec(
        "INSERT INTO qvx.alarm_events (station, seq, log_end, at, alarm_id, event, kind, "
        "device, channel, name, value, limits, notice, ok, message) "
        "SELECT $1, seq, log_end, at, alarm_id, event, kind, device, channel, name, value, "
        "limits, notice, ok, message FROM json_to_recordset($2::json) AS x(seq bigint, "
        "log_end bigint, at timestamptz, alarm_id text, event text, kind text, device text, "
        "channel smallint, name text, value text, limits text, notice text, ok boolean, "
        "message text) ON CONFLICT (station, seq) DO NOTHING",
        { station, QJsonDocument(rows).toJson(QJsonDocument::Compact) });
    if (!r.ok()) {
        if (error) *error = r.error();
        return false;
    }
    *sent += rows.size();
    return true;
}

// The JSON keys must match the column list in insertEvents. Mind the crossed names: the channel
// column takes e.sensor, while e.channel goes to notice.
QJsonObject eventRow(const AlarmEvent &e, qint64 seq, qint64 logEnd)
{
    // The time goes as UTC with its "Z", so the session's time zone can't shift it when it is read
    // as timestamptz.
    QJsonObject row { { QStringLiteral("seq"), seq }, { QStringLiteral("log_end"), logEnd },
        { QStringLiteral("at"), e.time.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("alarm_id"), e.id }, { QStringLiteral("event"), e.event },
        { QStringLiteral("kind"), e.event == u"raised" ? AlarmKindName(e.kind) : QString() },
        { QStringLiteral("device"), e.device }, { QStringLiteral("channel"), e.sensor },
        { QStringLiteral("name"), e.name }, { QStringLiteral("value"), e.value },
        { QStringLiteral("limits"), e.limit }, { QStringLiteral("notice"), e.channel },
        { QStringLiteral("message"), AlarmEventText(e) } };
    // Left out for other events, so json_to_recordset gives NULL there rather than a false that
    // would read as a failed notice.
    if (e.event == u"notified") row.insert(QStringLiteral("ok"), e.ok);
    return row;
}

} // namespace

bool PushAlarmEvents(PgConnection &db, const QString &rootDir, const QString &station,
    const StationRecordsMark &mark, qint64 *sent, QStringList *warnings, QString *error)
{
    *sent = 0;
    QFile log(findFileNoCase(rootDir, AlarmLogName));
    if (!log.exists()) return true;
    if (!log.open(QIODevice::ReadOnly)) {
        warnings->append(QStringLiteral("%1: %2").arg(log.fileName(), log.errorString()));
        return true;
    }
    // The mark must end a line of this log; a shorter log or one whose byte
    // before the mark is no line end was replaced, and its line numbers mean
    // something else now.
    bool sameLog = log.size() >= mark.alarmLogEnd;
    // With a mark of 120, byte 119 must be '\n'; a mark of 0 has no line before it to check.
    if (sameLog && mark.alarmLogEnd > 0) {
        char c = 0;
        sameLog = log.seek(mark.alarmLogEnd - 1) && log.getChar(&c) && c == '\n';
    }
    if (!sameLog) {
        warnings->append(QStringLiteral("%1: the alarm log is not the one pushed before (it is "
                                        "shorter or changed); its new events are not sent")
                             .arg(log.fileName()));
        return true;
    }
    if (!log.seek(mark.alarmLogEnd)) return true;
    const QByteArray s = PgText(station);
    constexpr qsizetype batch = 5000;
    constexpr qint64 longest = 1 << 16;
    qint64 seq = mark.alarmSeq;
    QJsonArray rows;
    // A line at a time, as the alarm list reads it: a line still being
    // written waits for the next push; an overlong one counts and is skipped.
    for (;;) {
        const QByteArray line = log.readLine(longest);
        if (line.isEmpty()) break;
        if (!line.endsWith('\n')) {
            if (line.size() < longest - 1) break;
            // Reads away the rest of the overlong line, so that its tail isn't taken for a line of
            // its own and seq stays the line number.
            while (!log.atEnd() && !log.readLine(longest).endsWith('\n')) { }
            ++seq;
            continue;
        }
        ++seq;
        const std::optional<AlarmEvent> e = ParseAlarmEventLine(line.trimmed());
        // The unreadable line has used up its number: after a mark of 40, three lines with a bad
        // second one give rows 41 and 43.
        if (!e) continue;
        // log.pos() is now just past this line's '\n', the kind of offset the check against
        // mark.alarmLogEnd expects.
        rows.append(eventRow(*e, seq, log.pos()));
        if (rows.size() >= batch) {
            if (!insertEvents(db, s, rows, sent, error)) return false;
            rows = QJsonArray();
        }
    }
    return insertEvents(db, s, rows, sent, error);
}

bool PushLedgerHead(PgConnection &db, const QString &rootDir, const QString &station,
    const StationRecordsMark &mark, QString *sent, QStringList *warnings, QString *error)
{
    sent->clear();
    const std::optional<LedgerHead> head = ReadLedgerHead(rootDir);
    if (!head) return true;
    const std::optional<Ed25519Key> key = LoadStationPublicKey(rootDir);
    const QString fingerprint = key ? key->fingerprint() : QString();
    // Sequence numbers compare only under one key; with another fingerprint the head replaces the
    // stored one, even if its seq is lower.
    if (mark.head && mark.headKey == fingerprint) {
        if (mark.head->seq == head->seq && mark.head->hash == head->hash) return true;
        // If the database holds 50, a head of 51 goes out, while 48, or 50 with a different hash,
        // only warns.
        if (head->seq <= mark.head->seq) {
            warnings->append(QStringLiteral("ledger head %1 is behind the head %2 the site "
                                            "database holds for this key; not sent")
                                 .arg(HeadText(*head), HeadText(*mark.head)));
            return true;
        }
    }
    const PgResult r = db.exec(
        "INSERT INTO qvx.ledger_heads (station, seq, hash, key_fingerprint, at) "
        "VALUES ($1, $2, $3, $4, now()) ON CONFLICT (station) DO UPDATE SET seq = EXCLUDED.seq, "
        "hash = EXCLUDED.hash, key_fingerprint = EXCLUDED.key_fingerprint, at = EXCLUDED.at",
        { PgText(station), QByteArray::number(head->seq), PgText(head->hash),
            PgText(fingerprint) });
    if (!r.ok()) {
        if (error) *error = r.error();
        return false;
    }
    *sent = HeadText(*head);
    return true;
}
