/*
 * Copies a station's files into the site database, sending mainly what the database lacks.
 * PushStation adds the station row, has readState fetch what is stored, turns changed report files
 * into binary rows per UTC year, and then writes descriptions, readings, settings log, alarm
 * events and ledger head in one transaction. The marks of what was already sent come from the
 * database at each push, so a failed push can be run again. PushStationTo does the same over a
 * connection of its own, while StoreLiveValues stands apart and overwrites the current values
 * without reading any file.
 */
#include "sitedb/SitePush.h"

#include "config/SettingsLog.h"
#include "core/TextFile.h"
#include "sitedb/SiteHours.h"
#include "sitedb/SiteRecords.h"
#include "sitedb/SiteSchema.h"
#include "sitedb/SiteTexts.h"
#include "viewer/Compliance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

using ChannelKey = std::pair<QString, int>; // device ID, channel 1..4

// One report file found in a year folder.
struct FoundReport
{
    QString path;
    int year = 0; // two-digit
    QString device;
    int channel = 0;
    QString name;
    qint64 size = 0;
    qint64 mtime = 0; // ms since 1970
};

// Puts two-digit years in time order across the turn of the century: 99 stays 99, 0 becomes 100
// and 4 becomes 104.
int yearOrder(int twoDigitYear)
{
    return twoDigitYear >= 50 ? twoDigitYear : 100 + twoDigitYear;
}

// Every "<ID><1..4>_<name>.rep" in the two-digit year folders, oldest year first.
QList<FoundReport> findReports(const QString &rootDir)
{
    static const QRegularExpression yearName(QStringLiteral("^[0-9]{1,2}$"));
    // A2_Room.rep gives device A, channel 2 and name Room; the ID is one character. Ignoring case
    // lets .REP through as well.
    static const QRegularExpression reportName(
        QStringLiteral("^(.)([1-4])_(.*)\\.rep$"), QRegularExpression::CaseInsensitiveOption);
    QList<FoundReport> found;
    const QDir root(rootDir);
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!yearName.match(folder).hasMatch()) continue;
        const QDir dir(root.filePath(folder));
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name)) {
            const QRegularExpressionMatch m = reportName.match(file.fileName());
            if (!m.hasMatch()) continue;
            found.append({ file.filePath(), folder.toInt(), m.captured(1), m.captured(2).toInt(),
                m.captured(3), file.size(), file.lastModified().toMSecsSinceEpoch() });
        }
    }
    // PushStation relies on this order: the last file seen of a channel describes it. The sort is
    // stable, so within a year the folder and file name order stays and the choice doesn't change
    // from push to push.
    std::stable_sort(found.begin(), found.end(), [](const FoundReport &a, const FoundReport &b) {
        return yearOrder(a.year) < yearOrder(b.year);
    });
    return found;
}

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

// A whole list travels as one compact JSON parameter that the SQL takes apart with
// json_array_elements, so a statement costs one round trip however many rows it writes.
QByteArray json(const QJsonArray &rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// One report year, either as report_years holds it or as counted from the file just read. A size
// of -1 means the database has none; no real file matches it, so the file is read again.
struct StoredYear
{
    QString header;
    int firstMonth = 0, firstDay = 0, lastMonth = 0, lastDay = 0;
    // Hours with a valid reading in the file, including those that could not be stored; the next
    // push compares its own count with this one.
    qint64 fileHours = 0;
    qint64 fileSize = -1, fileMtime = -1, lastHour = 0;
};

struct StoredChannel
{
    QString name, sensorType, low, high;
};

// What the database already holds of this station.
struct StationState
{
    // The offset stored with the station, not the one this machine has now: a different one would
    // shift new hours against those already stored.
    int offsetMinutes = 0;
    std::map<ChannelKey, qint64> watermark; // last hour held, seconds since 1970
    std::map<ChannelKey, StoredChannel> channels;
    std::map<std::pair<ChannelKey, int>, StoredYear> years;
    QHash<QString, SiteDevice> devices;
    qint64 settingsSeq = 0;
    StationRecordsMark records;
    QSet<int> partitions; // UTC years the readings have a partition for
};

bool fail(PushResult &result, const QString &station, const QString &text)
{
    result.ok = false;
    result.error = SiteTexts::PushFailed.arg(station, text);
    return false;
}

// Everything the database holds of the station, in one round trip: whose it
// is, and per channel its description, its last hour, its report years; the
// devices, the last settings-log line, alarm event and ledger head; the
// readings' year partitions.
bool readState(PgConnection &db, const QString &station, StationState &state, PushResult &result)
{
    const PgResult r = db.exec(
        "SELECT json_build_object("
        "'owner', (SELECT json_build_array(db_user, utc_offset_min, current_user, "
        "  (SELECT rolsuper FROM pg_roles WHERE rolname = current_user)) "
        "  FROM qvx.stations WHERE name = $1), "
        "'channels', (SELECT json_agg(json_build_array(c.device, c.channel, c.name, "
        "  c.sensor_type, c.low::text, c.high::text, "
        "  (SELECT extract(epoch FROM max(r.hour))::bigint FROM qvx.readings r "
        "   WHERE r.station = c.station AND r.device = c.device AND r.channel = c.channel))) "
        "  FROM qvx.channels c WHERE c.station = $1), "
        "'years', (SELECT json_agg(json_build_array(device, channel, year, header, first_month, "
        "  first_day, last_month, last_day, file_hours, file_size, file_mtime, last_hour)) "
        "  FROM qvx.report_years WHERE station = $1), "
        "'devices', (SELECT json_agg(json_build_array(device, name, type, address)) "
        "  FROM qvx.devices WHERE station = $1), "
        "'settings', (SELECT coalesce(max(seq), 0) FROM qvx.settings_log WHERE station = $1), "
        "'alarms', (SELECT json_build_array(seq, log_end) FROM qvx.alarm_events "
        "  WHERE station = $1 ORDER BY seq DESC LIMIT 1), "
        "'head', (SELECT json_build_array(seq, hash, key_fingerprint) FROM qvx.ledger_heads "
        "  WHERE station = $1), "
        "'partitions', (SELECT json_agg(c.relname) FROM pg_inherits i "
        "  JOIN pg_class c ON c.oid = i.inhrelid WHERE i.inhparent = 'qvx.readings'::regclass))",
        { PgText(station) });
    if (!r.ok()) return fail(result, station, r.error());
    // A subquery that finds nothing gives JSON null, which toArray() turns into an empty array:
    // for a new station the loops over channels, years and devices do nothing and state keeps its
    // starting values.
    const QJsonObject o = QJsonDocument::fromJson(r.bytes(0, 0)).object();
    const QJsonArray owner = o.value(u"owner").toArray();
    // The array has four items when the station row exists, and PushStation inserts that row
    // before calling this.
    if (owner.size() != 4) return fail(result, station, QStringLiteral("no station row"));
    if (owner[0].toString() != owner[2].toString() && !owner[3].toBool())
        return fail(result, station,
            SiteTexts::StationOfOtherUser.arg(station, owner[0].toString(), owner[2].toString()));
    state.offsetMinutes = owner[1].toInt();
    // JSON numbers arrive as double, exact for whole numbers up to 2^53; file times in
    // milliseconds, about 1.7e12, fit easily.
    const auto whole = [](const QJsonValue &v) { return qint64(v.toDouble()); };
    for (const QJsonValue &v : o.value(u"channels").toArray()) {
        const QJsonArray c = v.toArray();
        const ChannelKey key { c[0].toString(), c[1].toInt() };
        state.channels[key]
            = { c[2].toString(), c[3].toString(), c[4].toString(), c[5].toString() };
        if (!c[6].isNull()) state.watermark[key] = whole(c[6]);
    }
    for (const QJsonValue &v : o.value(u"years").toArray()) {
        const QJsonArray y = v.toArray();
        state.years[{ { y[0].toString(), y[1].toInt() }, y[2].toInt() }] = { y[3].toString(),
            y[4].toInt(), y[5].toInt(), y[6].toInt(), y[7].toInt(), whole(y[8]),
            y[9].isNull() ? -1 : whole(y[9]), y[10].isNull() ? -1 : whole(y[10]), whole(y[11]) };
    }
    for (const QJsonValue &v : o.value(u"devices").toArray()) {
        const QJsonArray d = v.toArray();
        state.devices.insert(d[0].toString(),
            { d[0].toString(), d[1].toString(), d[2].toString(), d[3].toString() });
    }
    state.settingsSeq = whole(o.value(u"settings"));
    const QJsonArray alarms = o.value(u"alarms").toArray();
    if (alarms.size() == 2) {
        state.records.alarmSeq = whole(alarms[0]);
        state.records.alarmLogEnd = whole(alarms[1]);
    }
    const QJsonArray head = o.value(u"head").toArray();
    if (head.size() == 3) {
        state.records.head = LedgerHead { whole(head[0]), head[1].toString() };
        state.records.headKey = head[2].toString();
    }
    // The anchors keep out other names, such as readings_2025_load, the table a year is loaded
    // into.
    static const QRegularExpression partition(QStringLiteral("^readings_([0-9]{4})$"));
    for (const QJsonValue &v : o.value(u"partitions").toArray()) {
        const QRegularExpressionMatch m = partition.match(v.toString());
        if (m.hasMatch()) state.partitions.insert(m.captured(1).toInt());
    }
    return true;
}

// A limit as the database shows it back (double precision as text).
QString limitText(double v)
{
    return QString::number(v, 'g', 17);
}

// COPY's binary format: a header, rows of (field count, then per field its
// length and its bytes, big-endian), a trailer. The server parses nothing.
namespace copy {

    // The length is given because the header contains zero bytes, at which a plain C string would
    // end.
    const QByteArray Header("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
    const QByteArray Trailer("\377\377", 2);

    // T sets the width on the wire, so callers name it: as qint16 the number 5 becomes the bytes
    // 00 05, as qint32 it would take four bytes and the fields after it would be misread.
    template <typename T> void put(QByteArray &out, T value)
    {
        const T big = qToBigEndian(value);
        out.append(reinterpret_cast<const char *>(&big), sizeof big);
    }

    void text(QByteArray &out, const QByteArray &utf8)
    {
        // The length counts UTF-8 bytes, not characters. An empty text has length 0; a length of
        // -1 would mean NULL, which is never written here.
        put<qint32>(out, qint32(utf8.size()));
        out += utf8;
    }

    // Seconds since 1970 as timestamptz: microseconds since 2000-01-01 UTC.
    void hour(QByteArray &out, qint64 utc)
    {
        // The moment 1742502600 (2025-03-20 20:30 UTC) becomes 795817800000000, sent as 8 bytes.
        put<qint32>(out, 8);
        put<qint64>(out, (utc - 946684800) * 1000000);
    }

    void value(QByteArray &out, double v)
    {
        put<qint32>(out, 8);
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        put<quint64>(out, bits);
    }

} // namespace copy

struct FileWork
{
    FoundReport file;
    bool skipped = false; // unchanged since the last push: not read
    QString header;
    QString sensorType;
    double low = 0, high = 0;
    StoredYear year;
    bool hasLines = false;
    QList<std::pair<int, QString>> comments; // month, text in file order
};

// The UTC year of a moment, remembered between calls (hours come in order).
class UtcYear
{
public:
    int of(qint64 utc)
    {
        // m_from 1 and m_to 0 fit no moment, so the first call always computes. Later calls within
        // the same UTC year only compare two numbers.
        if (utc < m_from || utc >= m_to) {
            // The division rounds toward zero, which gives the right day only from 1970 on; the
            // earliest report year, 50, starts in March 1971.
            m_year = QDate::fromJulianDay(utc / 86400 + 2440588).year();
            m_from = (QDate(m_year, 1, 1).toJulianDay() - 2440588) * 86400;
            m_to = (QDate(m_year + 1, 1, 1).toJulianDay() - 2440588) * 86400;
        }
        return m_year;
    }

private:
    int m_year = 0;
    qint64 m_from = 1, m_to = 0;
};

} // namespace

// db must be open and outside a transaction, as this begins its own. The station row is written
// before that and stays even when the push fails; everything after BEGIN is kept or dropped as a
// whole. result.ok is set to true only after COMMIT, and the counts in a failed result tell what
// was attempted, not what is stored.
PushResult PushStation(PgConnection &db, const PushRequest &req)
{
    PushResult result;
    if (req.station.isEmpty() || req.station.size() > 64 || req.station.contains(u'\n')
        || req.station.contains(u'\r')) {
        result.error = SiteTexts::BadStationName;
        return result;
    }
    const QByteArray s = PgText(req.station);
    // The station's row first (the row rules need it); a database without
    // the tables says so here.
    PgResult r = db.exec("INSERT INTO qvx.stations (name, utc_offset_min) VALUES ($1, $2) "
                         "ON CONFLICT (name) DO NOTHING",
        { s, number(StationUtcOffsetMinutes()) });
    if (!r.ok()) {
        if (r.sqlState() == "42P01" || r.sqlState() == "3F000")
            result.error = SiteTexts::NotInitialised;
        else
            fail(result, req.station, r.error());
        return result;
    }
    StationState state;
    if (!readState(db, req.station, state, result)) return result;

    // Read every report and collect the rows to send (outside the transaction:
    // the database waits for nothing while files are read). Rows go by UTC
    // year, each year's in COPY's binary form.
    std::map<int, QByteArray> rows;
    std::map<int, qint64> rowCount;
    QList<FileWork> work;
    // Pointers into work, filled only once work is complete, since an append may move its
    // elements.
    std::map<ChannelKey, FileWork *> latest;
    // Two files of one channel and year (a channel renamed) may hold the same hours.
    std::set<std::pair<ChannelKey, int>> channelYears;
    bool overlap = false;
    UtcYear utcYear;
    QByteArray station;
    copy::text(station, s);
    for (const FoundReport &found : findReports(req.rootDir)) {
        const ChannelKey key { found.device, found.channel };
        // One such pair anywhere turns off every shortcut below that relies on all rows being
        // different.
        if (!channelYears.insert({ key, found.year }).second) overlap = true;
        const auto wmAt = state.watermark.find(key);
        const bool haveMark = wmAt != state.watermark.end();
        const qint64 mark = haveMark ? wmAt->second : 0;
        const auto storedAt = state.years.find({ key, found.year });
        FileWork w;
        w.file = found;
        // A file as the last push read it, whose last hour the database still holds.
        if (storedAt != state.years.end()) {
            const StoredYear &y = storedAt->second;
            // With size and time equal the file is not even opened. If readings were removed from
            // the database, the channel's last hour is missing or earlier than this file's, and
            // the file is read again.
            if (y.fileSize == found.size && y.fileMtime == found.mtime
                && (y.fileHours == 0 || (haveMark && y.lastHour <= mark))) {
                w.skipped = true;
                w.year = y;
                w.hasLines = true;
                work.append(std::move(w));
                continue;
            }
        }
        QString error;
        const std::optional<TextFile> text = readTextFile(found.path, &error);
        if (!text || text->lines.isEmpty()) {
            result.warnings.append(QStringLiteral("%1: %2").arg(found.path, error));
            continue;
        }
        const ReportHours report = ReadReportHours(text->lines);
        if (!report.ok)
            result.warnings.append(QStringLiteral("%1: %2").arg(found.path, report.error));
        ++result.files;
        w.header = text->lines.first();
        w.sensorType = report.info.Sensor_Type;
        w.low = report.info.hys1L;
        w.high = report.info.hys1H;
        for (qsizetype i = 1; i < text->lines.size(); ++i) {
            const QString &line = text->lines[i];
            if (!line.contains(u"Comment")) continue;
            const QStringList f = SplitPara1(line, u",");
            bool ok = false;
            const int m = f.size() >= 3 ? f[1].trimmed().toInt(&ok) : 0;
            if (ok && m >= 1 && m <= 12) w.comments.append({ m, f[2] });
        }
        // Pass 2 compares upToMark with this. With 100 hours at the last push and 3 newer ones
        // since, upToMark is 100 and just the 3 are sent; if a re-fetch also filled 2 older gaps
        // it is 102 and the whole file goes again. A year the database doesn't know counts 0, so
        // an old report added late is sent whole.
        const qint64 stored = storedAt == state.years.end() ? 0 : storedAt->second.fileHours;

        // Pass 1: the file's hours, and how many of them up to the watermark.
        struct Day
        {
            int month, day;
            qint64 utc; // its hour 0
        };
        QList<Day> days;
        qint64 hours = 0, upToMark = 0, lastHour = 0;
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= 31; ++d) {
                if (!report.hasLine[m][d]) continue;
                // First and last day are taken from the lines before the date is checked, so a
                // line for a day the calendar lacks still counts here, though its hours are not
                // sent.
                if (!w.hasLines) {
                    w.hasLines = true;
                    w.year.firstMonth = m;
                    w.year.firstDay = d;
                }
                w.year.lastMonth = m;
                w.year.lastDay = d;
                const QDate date = ShamsiDate(found.year, m, d);
                if (!date.isValid()) continue;
                const qint64 utc = UtcHour(date, 0, state.offsetMinutes);
                days.append({ m, d, utc });
                for (int h = 0; h < 24; ++h) {
                    if (!report.valid[m][d][h]) continue;
                    ++hours;
                    lastHour = utc + h * 3600;
                    if (haveMark && lastHour <= mark) ++upToMark;
                }
            }
        }
        w.year.header = w.header;
        w.year.fileHours = hours;
        w.year.fileSize = found.size;
        w.year.fileMtime = found.mtime;
        w.year.lastHour = lastHour;
        // Pass 2: the hours to send, all of them when the file holds more up to
        // the watermark than at the last push (gaps filled by a re-fetch). An
        // hour whose code would not read back the same is left out (a damaged
        // line), with a warning.
        const bool all = !haveMark || upToMark > stored;
        QByteArray device;
        copy::text(device, PgText(found.device));
        copy::put<qint32>(device, 2);
        copy::put<qint16>(device, qint16(found.channel));
        int skipped = 0;
        for (const Day &day : days) {
            for (int h = 0; h < 24; ++h) {
                if (!report.valid[day.month][day.day][h]) continue;
                const qint64 utc = day.utc + h * 3600;
                if (!all && utc <= mark) continue;
                const double v = report.value[day.month][day.day][h];
                // Used only as a test: the double itself is what gets stored.
                if (!EncodeHourValue(v, w.sensorType)) {
                    ++skipped;
                    continue;
                }
                // The UTC year picks the partition and can differ from the local date's: hour 0 of
                // 2026-01-01 at an offset of 210 minutes is 20:30 on 2025-12-31, so it belongs to
                // 2025. A full Solar Hijri year therefore feeds two UTC years.
                const int y = utcYear.of(utc);
                ++rowCount[y];
                QByteArray &out = rows[y];
                // Five fields in the table's column order: station, device, channel, hour, value.
                // Binary COPY converts nothing, so order and widths must match the columns
                // exactly.
                copy::put<qint16>(out, 5);
                out += station;
                out += device;
                copy::hour(out, utc);
                copy::value(out, v);
                ++result.rowsSent;
            }
        }
        if (skipped)
            result.warnings.append(
                QStringLiteral("%1: %2 hours can't be stored").arg(found.path).arg(skipped));
        work.append(std::move(w));
    }
    for (FileWork &w : work)
        latest[{ w.file.device, w.file.channel }] = &w; // the newest year describes the channel

    r = db.script("BEGIN");
    // The answer to ROLLBACK is ignored: after a timeout the connection is already closed and the
    // server drops the transaction by itself.
    const auto abort = [&](const QString &error) {
        (void)db.script("ROLLBACK");
        fail(result, req.station, error);
        return result;
    };
    if (!r.ok()) return abort(r.error());

    // Devices, channels, report years and their comments: what changed, one
    // statement each.
    QHash<QString, SiteDevice> named;
    for (const SiteDevice &d : req.devices)
        named.insert(d.id, d);
    // latest has an entry per channel, so a device with four channels comes up four times. It may
    // be sent just once: ON CONFLICT DO UPDATE fails when one statement touches the same row
    // twice.
    QSet<QString> written;
    QJsonArray devices, channels, years, comments;
    std::map<std::pair<ChannelKey, int>, QJsonArray> newYears;
    for (const auto &[key, w] : latest) {
        if (written.contains(key.first)) continue;
        written.insert(key.first);
        // A device the request doesn't describe still gets a row with its ID, since
        // SiteBrowser::channels joins channels to devices and would otherwise leave its channels
        // out.
        SiteDevice d = named.value(key.first, SiteDevice { key.first, {}, {}, {} });
        d.id = key.first;
        const auto old = state.devices.constFind(d.id);
        if (old != state.devices.constEnd() && old->name == d.name && old->type == d.type
            && old->address == d.address)
            continue;
        devices.append(QJsonArray { d.id, d.name, d.type, d.address });
    }
    for (const auto &[key, w] : latest) {
        // A skipped file's sensor type and limits weren't read; going on would overwrite the
        // stored channel with empty values.
        if (w->skipped) continue;
        const StoredChannel now { w->file.name, w->sensorType, limitText(w->low),
            limitText(w->high) };
        const auto old = state.channels.find(key);
        if (old != state.channels.end() && old->second.name == now.name
            && old->second.sensorType == now.sensorType && old->second.low == now.low
            && old->second.high == now.high)
            continue;
        channels.append(
            QJsonArray { key.first, key.second, now.name, now.sensorType, w->low, w->high });
    }
    for (const FileWork &w : work) {
        if (w.skipped || !w.hasLines) continue;
        const ChannelKey key { w.file.device, w.file.channel };
        const StoredYear &y = w.year;
        // Of two files of one channel and year, the later one's row stands.
        newYears[{ key, w.file.year }]
            = QJsonArray { key.first, key.second, w.file.year, y.header, y.firstMonth, y.firstDay,
                  y.lastMonth, y.lastDay, y.fileHours, y.fileSize, y.fileMtime, y.lastHour };
        // Comments are numbered from 1 in file order. The insert leaves a number already stored as
        // it is, so sending the whole list again is harmless.
        for (qsizetype i = 0; i < w.comments.size(); ++i)
            comments.append(QJsonArray { key.first, key.second, w.file.year, i + 1,
                w.comments[i].first, w.comments[i].second });
    }
    for (const auto &[key, row] : newYears)
        years.append(row);
    if (!devices.isEmpty()) {
        // x->>0 is the first item of each inner array; the numbers here follow the order in which
        // the arrays were filled above.
        r = db.exec("INSERT INTO qvx.devices (station, device, name, type, address) "
                    "SELECT $1, x->>0, x->>1, x->>2, x->>3 FROM json_array_elements($2::json) x "
                    "ON CONFLICT (station, device) DO UPDATE SET name = EXCLUDED.name, "
                    "type = EXCLUDED.type, address = EXCLUDED.address",
            { s, json(devices) });
        if (!r.ok()) return abort(r.error());
    }
    if (!channels.isEmpty()) {
        r = db.exec("INSERT INTO qvx.channels (station, device, channel, name, sensor_type, low, "
                    "high) SELECT $1, x->>0, (x->>1)::smallint, x->>2, x->>3, "
                    "(x->>4)::double precision, (x->>5)::double precision "
                    "FROM json_array_elements($2::json) x ON CONFLICT (station, device, channel) "
                    "DO UPDATE SET name = EXCLUDED.name, sensor_type = EXCLUDED.sensor_type, "
                    "low = EXCLUDED.low, high = EXCLUDED.high",
            { s, json(channels) });
        if (!r.ok()) return abort(r.error());
    }
    if (!years.isEmpty()) {
        r = db.exec("INSERT INTO qvx.report_years (station, device, channel, year, header, "
                    "first_month, first_day, last_month, last_day, file_hours, file_size, "
                    "file_mtime, last_hour) SELECT $1, x->>0, (x->>1)::smallint, "
                    "(x->>2)::smallint, x->>3, (x->>4)::smallint, (x->>5)::smallint, "
                    "(x->>6)::smallint, (x->>7)::smallint, (x->>8)::integer, (x->>9)::bigint, "
                    "(x->>10)::bigint, (x->>11)::bigint FROM json_array_elements($2::json) x "
                    "ON CONFLICT (station, device, channel, year) DO UPDATE SET "
                    "header = EXCLUDED.header, first_month = EXCLUDED.first_month, "
                    "first_day = EXCLUDED.first_day, last_month = EXCLUDED.last_month, "
                    "last_day = EXCLUDED.last_day, file_hours = EXCLUDED.file_hours, "
                    "file_size = EXCLUDED.file_size, file_mtime = EXCLUDED.file_mtime, "
                    "last_hour = EXCLUDED.last_hour",
            { s, json(years) });
        if (!r.ok()) return abort(r.error());
    }
    if (!comments.isEmpty()) {
        r = db.exec("INSERT INTO qvx.comments (station, device, channel, year, seq, month, text) "
                    "SELECT $1, x->>0, (x->>1)::smallint, (x->>2)::smallint, (x->>3)::integer, "
                    "(x->>4)::smallint, x->>5 FROM json_array_elements($2::json) x "
                    "ON CONFLICT DO NOTHING",
            { s, json(comments) });
        if (!r.ok()) return abort(r.error());
    }

    // A year without a partition yet is loaded straight into its own table
    // (unless two files share a channel and year: their common hours need
    // the conflict check); the other years' rows go through one staging
    // table into the readings.
    QByteArray staged;
    QString error;
    for (auto &[year, yearRows] : rows) {
        bool fresh = false;
        if (!state.partitions.contains(year)) {
            if (overlap) {
                if (!EnsureReadingsYear(db, year, &error)) return abort(error);
            } else {
                r = db.exec(
                    "SELECT qvx.open_readings_year_load($1, $2::integer)", { s, number(year) });
                if (!r.ok()) return abort(r.error());
                fresh = r.text(0, 0) == u"t";
            }
        }
        if (!fresh) {
            // rows holds bare rows without header or trailer, so the years can simply be joined
            // and get one header and one trailer in the COPY.
            staged += yearRows;
            continue;
        }
        // The name is made here from a number, never from text.
        const QByteArray sql
            = "COPY qvx.readings_" + number(year) + "_load FROM STDIN (FORMAT binary)";
        if (!db.copyIn(sql.constData(), copy::Header + yearRows + copy::Trailer, &error))
            return abort(error);
        r = db.exec("SELECT qvx.close_readings_year_load($1::integer)", { number(year) });
        if (!r.ok()) return abort(r.error());
        result.rowsAdded += rowCount[year]; // every one was new
    }
    if (!staged.isEmpty()) {
        // ON COMMIT DROP ends the table with the transaction, so the next push over the same
        // connection can create it again.
        r = db.script("CREATE TEMP TABLE qvx_stage (station text, device text, channel smallint, "
                      "hour timestamptz, value double precision) ON COMMIT DROP");
        if (!r.ok()) return abort(r.error());
        if (!db.copyIn("COPY qvx_stage FROM STDIN (FORMAT binary)",
                copy::Header + staged + copy::Trailer, &error))
            return abort(error);
        // A station without a reading yet (its first push into years other
        // stations made) needs no conflict check when no two files share a
        // channel and year: a lock on the station's name keeps a second first
        // push waiting until this one is in, and then it sees rows.
        r = db.exec("SELECT pg_advisory_xact_lock(hashtext('qvx.push.' || $1)), "
                    "EXISTS (SELECT FROM qvx.readings WHERE station = $1)",
            { s });
        if (!r.ok()) return abort(r.error());
        if (r.text(0, 1) == u"f" && !overlap)
            r = db.script("INSERT INTO qvx.readings SELECT * FROM qvx_stage");
        else
            r = db.script(
                "INSERT INTO qvx.readings SELECT * FROM qvx_stage ON CONFLICT DO NOTHING");
        if (!r.ok()) return abort(r.error());
        // Counts just the rows really inserted; hours the database already had are in rowsSent but
        // not here.
        result.rowsAdded += r.affected();
    }

    // The settings log: the lines after the last one the database holds.
    QFile log(findFileNoCase(req.rootDir, SettingsLogName));
    if (log.open(QIODevice::ReadOnly)) {
        qint64 seq = 0;
        QJsonArray lines;
        const auto flush = [&] {
            if (lines.isEmpty()) return true;
            r = db.exec("INSERT INTO qvx.settings_log (station, seq, line) "
                        "SELECT $1, (x->>0)::integer, x->>1 FROM json_array_elements($2::json) x "
                        "ON CONFLICT DO NOTHING",
                { s, json(lines) });
            lines = QJsonArray();
            return r.ok();
        };
        while (!log.atEnd()) {
            // A line longer than this limit is taken in pieces, each with its own number. Changing
            // the limit would renumber such a log against the lines already stored.
            QByteArray line = log.readLine(64 * 1024);
            // seq counts from the start of the file, so lines are skipped by counting: with 10
            // stored, the 11th is the first sent. This needs a log that only grows at its end.
            if (++seq <= state.settingsSeq) continue;
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            lines.append(QJsonArray { seq, QString::fromUtf8(line) });
            // Batches keep the JSON text and the work of one statement bounded, however long the
            // log; they share the transaction, so a failure in a later one undoes the earlier.
            if (lines.size() >= 5000 && !flush()) return abort(r.error());
        }
        if (!flush()) return abort(r.error());
    }

    // This call and the next start from the marks readState fetched and run inside this
    // transaction, so alarm events and ledger head are stored together with the readings or not at
    // all.
    if (!PushAlarmEvents(db, req.rootDir, req.station, state.records, &result.alarmEvents,
            &result.warnings, &error))
        return abort(error);
    if (!PushLedgerHead(db, req.rootDir, req.station, state.records, &result.headSent,
            &result.warnings, &error))
        return abort(error);

    r = db.script("COMMIT");
    if (!r.ok()) return abort(r.error());
    result.ok = true;
    return result;
}

PushResult PushStationTo(const QString &address, const PushRequest &request)
{
    PgConnection db;
    // Set before open, which passes the limit to the server as well. The connection lives just for
    // this push and closes on every return.
    db.setTimeLimit(request.timeLimitMs);
    QString error;
    if (!db.open(address, &error)) {
        PushResult result;
        result.error = SiteTexts::PushFailed.arg(request.station, error);
        return result;
    }
    return PushStation(db, request);
}

// Rewrites the row of each given channel; channels not in values keep their last one. A channel
// may appear just once in values, since a second row for it would make the whole statement fail.
// error is written only on failure and may be null.
bool StoreLiveValues(
    PgConnection &db, const QString &station, const QList<SiteLiveValue> &values, QString *error)
{
    // The station row first (the row rules need it), then every value in one
    // statement: one round trip, all or nothing.
    PgResult r = db.exec("INSERT INTO qvx.stations (name, utc_offset_min) VALUES ($1, $2) "
                         "ON CONFLICT (name) DO NOTHING",
        { PgText(station), number(StationUtcOffsetMinutes()) });
    if (r.ok()) {
        QJsonArray rows;
        for (const SiteLiveValue &v : values)
            rows.append(QJsonObject { { QStringLiteral("device"), v.device },
                { QStringLiteral("channel"), v.channel }, { QStringLiteral("name"), v.name },
                { QStringLiteral("value"), v.value }, { QStringLiteral("alarm"), v.alarm } });
        // now() is the server's clock, so the times of all stations can be compared even when
        // their own clocks differ.
        r = db.exec(
            "INSERT INTO qvx.live_values (station, device, channel, name, value, alarm, at) "
            "SELECT $1, device, channel, name, value, alarm, now() FROM "
            "json_to_recordset($2::json) AS x(device text, channel smallint, name text, "
            "value text, alarm boolean) ON CONFLICT (station, device, channel) DO UPDATE "
            "SET name = EXCLUDED.name, value = EXCLUDED.value, alarm = EXCLUDED.alarm, "
            "at = EXCLUDED.at",
            { PgText(station), QJsonDocument(rows).toJson(QJsonDocument::Compact) });
    }
    if (!r.ok()) {
        if (error) *error = SiteTexts::Failed.arg(r.error());
        return false;
    }
    return true;
}

// The standard offset leaves daylight saving out, so a station gets the same number in summer and
// winter: 12600 seconds give 210 minutes. PushStation and StoreLiveValues use it for a new station
// row; an existing row keeps its own.
int StationUtcOffsetMinutes()
{
    return QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTime()) / 60;
}
