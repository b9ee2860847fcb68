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
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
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
};

int yearOrder(int twoDigitYear)
{
    return twoDigitYear >= 50 ? twoDigitYear : 100 + twoDigitYear;
}

// Every "<ID><1..4>_<name>.rep" in the two-digit year folders, oldest year first.
QList<FoundReport> findReports(const QString &rootDir)
{
    static const QRegularExpression yearName(QStringLiteral("^[0-9]{1,2}$"));
    static const QRegularExpression reportName(
        QStringLiteral("^(.)([1-4])_(.*)\\.rep$"), QRegularExpression::CaseInsensitiveOption);
    QList<FoundReport> found;
    const QDir root(rootDir);
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!yearName.match(folder).hasMatch()) continue;
        const QDir dir(root.filePath(folder));
        for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
            const QRegularExpressionMatch m = reportName.match(file);
            if (!m.hasMatch()) continue;
            found.append({ dir.filePath(file), folder.toInt(), m.captured(1), m.captured(2).toInt(),
                m.captured(3) });
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const FoundReport &a, const FoundReport &b) {
        return yearOrder(a.year) < yearOrder(b.year);
    });
    return found;
}

// An empty text stays an empty text (a null QByteArray would be SQL NULL).
QByteArray utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return bytes.isNull() ? QByteArray("") : bytes;
}

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

struct StoredYear
{
    QString header;
    int firstMonth = 0, firstDay = 0, lastMonth = 0, lastDay = 0;
    qint64 fileHours = 0;
};

struct StoredChannel
{
    QString name, sensorType, low, high;
};

// What the database already holds of this station.
struct StationState
{
    int offsetMinutes = 0;
    std::map<ChannelKey, qint64> watermark; // last hour held, seconds since 1970
    std::map<ChannelKey, StoredChannel> channels;
    std::map<std::pair<ChannelKey, int>, StoredYear> years;
    QHash<QString, SiteDevice> devices;
    qint64 settingsSeq = 0;
    StationRecordsMark records;
};

bool fail(PushResult &result, const QString &station, const QString &text)
{
    result.ok = false;
    result.error = SiteTexts::PushFailed.arg(station, text);
    return false;
}

bool registerStation(
    PgConnection &db, const PushRequest &req, StationState &state, PushResult &result)
{
    const int offset = StationUtcOffsetMinutes();
    PgResult r = db.exec("INSERT INTO qvx.stations (name, utc_offset_min) VALUES ($1, $2) "
                         "ON CONFLICT (name) DO NOTHING",
        { utf8(req.station), number(offset) });
    if (!r.ok()) return fail(result, req.station, r.error());
    r = db.exec("SELECT db_user, utc_offset_min, current_user, "
                "(SELECT rolsuper FROM pg_roles WHERE rolname = current_user) "
                "FROM qvx.stations WHERE name = $1",
        { utf8(req.station) });
    if (!r.ok() || r.rows() != 1) return fail(result, req.station, r.error());
    if (r.text(0, 0) != r.text(0, 2) && r.text(0, 3) != u"t")
        return fail(result, req.station,
            SiteTexts::StationOfOtherUser.arg(req.station, r.text(0, 0), r.text(0, 2)));
    state.offsetMinutes = r.text(0, 1).toInt();
    return true;
}

bool readState(PgConnection &db, const QString &station, StationState &state, PushResult &result)
{
    const QByteArray s = utf8(station);
    PgResult r
        = db.exec("SELECT c.device, c.channel, c.name, c.sensor_type, c.low::text, c.high::text, "
                  "(SELECT extract(epoch FROM max(r.hour))::bigint FROM qvx.readings r "
                  " WHERE r.station = c.station AND r.device = c.device AND r.channel = c.channel) "
                  "FROM qvx.channels c WHERE c.station = $1",
            { s });
    if (!r.ok()) return fail(result, station, r.error());
    for (int i = 0; i < r.rows(); ++i) {
        const ChannelKey key { r.text(i, 0), r.text(i, 1).toInt() };
        state.channels[key] = { r.text(i, 2), r.text(i, 3), r.text(i, 4), r.text(i, 5) };
        if (!r.isNull(i, 6)) state.watermark[key] = r.text(i, 6).toLongLong();
    }
    r = db.exec("SELECT device, channel, year, header, first_month, first_day, last_month, "
                "last_day, file_hours FROM qvx.report_years WHERE station = $1",
        { s });
    if (!r.ok()) return fail(result, station, r.error());
    for (int i = 0; i < r.rows(); ++i) {
        state.years[{ { r.text(i, 0), r.text(i, 1).toInt() }, r.text(i, 2).toInt() }]
            = { r.text(i, 3), r.text(i, 4).toInt(), r.text(i, 5).toInt(), r.text(i, 6).toInt(),
                  r.text(i, 7).toInt(), r.text(i, 8).toLongLong() };
    }
    r = db.exec("SELECT device, name, type, address FROM qvx.devices WHERE station = $1", { s });
    if (!r.ok()) return fail(result, station, r.error());
    for (int i = 0; i < r.rows(); ++i)
        state.devices.insert(
            r.text(i, 0), { r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3) });
    r = db.exec("SELECT coalesce(max(seq), 0) FROM qvx.settings_log WHERE station = $1", { s });
    if (!r.ok()) return fail(result, station, r.error());
    state.settingsSeq = r.text(0, 0).toLongLong();
    r = db.exec("SELECT seq, log_end FROM qvx.alarm_events WHERE station = $1 "
                "ORDER BY seq DESC LIMIT 1",
        { s });
    if (!r.ok()) return fail(result, station, r.error());
    if (r.rows() == 1) {
        state.records.alarmSeq = r.text(0, 0).toLongLong();
        state.records.alarmLogEnd = r.text(0, 1).toLongLong();
    }
    r = db.exec(
        "SELECT seq, hash, key_fingerprint FROM qvx.ledger_heads WHERE station = $1", { s });
    if (!r.ok()) return fail(result, station, r.error());
    if (r.rows() == 1) {
        state.records.head = LedgerHead { r.text(0, 0).toLongLong(), r.text(0, 1) };
        state.records.headKey = r.text(0, 2);
    }
    return true;
}

// A limit as the database shows it back (double precision as text).
QString limitText(double v)
{
    return QString::number(v, 'g', 17);
}

struct FileWork
{
    FoundReport file;
    QString header;
    QString sensorType;
    double low = 0, high = 0;
    StoredYear year;
    bool hasLines = false;
    QList<std::pair<int, QString>> comments; // month, text in file order
};

} // namespace

PushResult PushStation(PgConnection &db, const PushRequest &req)
{
    PushResult result;
    if (req.station.isEmpty() || req.station.size() > 64 || req.station.contains(u'\n')
        || req.station.contains(u'\r')) {
        result.error = SiteTexts::BadStationName;
        return result;
    }
    if (!SiteSchemaPresent(db)) {
        result.error = SiteTexts::NotInitialised;
        return result;
    }
    StationState state;
    if (!registerStation(db, req, state, result)) return result;
    if (!readState(db, req.station, state, result)) return result;

    // Read every report and collect the rows to send (outside the transaction:
    // the database waits for nothing while files are read).
    QByteArray rows;
    QSet<int> utcYears;
    QList<FileWork> work;
    std::map<ChannelKey, FileWork *> latest;
    // Two files of one channel and year (a channel renamed) may hold the same hours.
    std::set<std::pair<ChannelKey, int>> channelYears;
    bool overlap = false;
    for (const FoundReport &found : findReports(req.rootDir)) {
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
        FileWork w;
        w.file = found;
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

        const ChannelKey key { found.device, found.channel };
        if (!channelYears.insert({ key, found.year }).second) overlap = true;
        const auto wmAt = state.watermark.find(key);
        const bool haveMark = wmAt != state.watermark.end();
        const qint64 mark = haveMark ? wmAt->second : 0;
        const auto storedAt = state.years.find({ key, found.year });
        const qint64 stored = storedAt == state.years.end() ? 0 : storedAt->second.fileHours;

        // Pass 1: count; pass 2: send. Hours whose code would not read back the
        // same are left out (a damaged line), with a warning.
        struct Hour
        {
            qint64 utc;
            double value;
        };
        QList<Hour> hours;
        qint64 upToMark = 0;
        int skipped = 0;
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= 31; ++d) {
                if (!report.hasLine[m][d]) continue;
                if (!w.hasLines) {
                    w.hasLines = true;
                    w.year.firstMonth = m;
                    w.year.firstDay = d;
                }
                w.year.lastMonth = m;
                w.year.lastDay = d;
                const QDate date = ShamsiDate(found.year, m, d);
                for (int h = 0; h < 24; ++h) {
                    if (!report.valid[m][d][h]) continue;
                    const double v = report.value[m][d][h];
                    if (!date.isValid() || !EncodeHourValue(v, w.sensorType)) {
                        ++skipped;
                        continue;
                    }
                    const qint64 utc = UtcHour(date, h, state.offsetMinutes);
                    hours.append({ utc, v });
                    if (haveMark && utc <= mark) ++upToMark;
                }
            }
        }
        if (skipped)
            result.warnings.append(
                QStringLiteral("%1: %2 hours can't be stored").arg(found.path).arg(skipped));
        w.year.fileHours = hours.size();
        w.year.header = w.header;
        const bool all = !haveMark || upToMark > stored;
        // The row's fixed start: device and channel.
        QByteArray device;
        AppendCopyField(device, found.device);
        device += '\t' + QByteArray::number(found.channel) + '\t';
        for (const Hour &h : hours) {
            if (!all && h.utc <= mark) continue;
            utcYears.insert(QDate::fromJulianDay(h.utc / 86400 + 2440588).year());
            rows += device;
            rows += QByteArray::number(h.utc);
            rows += '\t';
            rows += QByteArray::number(h.value, 'g', 17);
            rows += '\n';
            ++result.rowsSent;
        }
        work.append(std::move(w));
    }
    for (FileWork &w : work)
        latest[{ w.file.device, w.file.channel }] = &w; // the newest year describes the channel

    for (const int y : utcYears) {
        QString error;
        if (!EnsureReadingsYear(db, y, &error)) {
            fail(result, req.station, error);
            return result;
        }
    }

    const QByteArray s = utf8(req.station);
    PgResult r = db.script("BEGIN");
    const auto abort = [&](const QString &error) {
        (void)db.script("ROLLBACK");
        fail(result, req.station, error);
        return result;
    };
    if (!r.ok()) return abort(r.error());

    // Devices, then channels, then report years: only what changed.
    QHash<QString, SiteDevice> named;
    for (const SiteDevice &d : req.devices)
        named.insert(d.id, d);
    QSet<QString> written;
    for (const auto &[key, w] : latest) {
        if (written.contains(key.first)) continue;
        written.insert(key.first);
        SiteDevice d = named.value(key.first, SiteDevice { key.first, {}, {}, {} });
        d.id = key.first;
        const auto old = state.devices.constFind(d.id);
        if (old != state.devices.constEnd() && old->name == d.name && old->type == d.type
            && old->address == d.address)
            continue;
        r = db.exec("INSERT INTO qvx.devices (station, device, name, type, address) "
                    "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (station, device) DO UPDATE SET "
                    "name = EXCLUDED.name, type = EXCLUDED.type, address = EXCLUDED.address",
            { s, utf8(d.id), utf8(d.name), utf8(d.type), utf8(d.address) });
        if (!r.ok()) return abort(r.error());
    }
    for (const auto &[key, w] : latest) {
        const StoredChannel now { w->file.name, w->sensorType, limitText(w->low),
            limitText(w->high) };
        const auto old = state.channels.find(key);
        if (old != state.channels.end() && old->second.name == now.name
            && old->second.sensorType == now.sensorType && old->second.low == now.low
            && old->second.high == now.high)
            continue;
        r = db.exec("INSERT INTO qvx.channels (station, device, channel, name, sensor_type, low, "
                    "high) VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (station, device, "
                    "channel) DO UPDATE SET name = EXCLUDED.name, sensor_type = "
                    "EXCLUDED.sensor_type, low = EXCLUDED.low, high = EXCLUDED.high",
            { s, utf8(key.first), number(key.second), utf8(now.name), utf8(now.sensorType),
                utf8(now.low), utf8(now.high) });
        if (!r.ok()) return abort(r.error());
    }
    for (const FileWork &w : work) {
        if (!w.hasLines) continue;
        const ChannelKey key { w.file.device, w.file.channel };
        const auto old = state.years.find({ key, w.file.year });
        const StoredYear &y = w.year;
        if (old != state.years.end() && old->second.header == y.header
            && old->second.firstMonth == y.firstMonth && old->second.firstDay == y.firstDay
            && old->second.lastMonth == y.lastMonth && old->second.lastDay == y.lastDay
            && old->second.fileHours == y.fileHours)
            continue;
        r = db.exec("INSERT INTO qvx.report_years (station, device, channel, year, header, "
                    "first_month, first_day, last_month, last_day, file_hours) VALUES ($1, $2, "
                    "$3, $4, $5, $6, $7, $8, $9, $10) ON CONFLICT (station, device, channel, "
                    "year) DO UPDATE SET header = EXCLUDED.header, first_month = "
                    "EXCLUDED.first_month, first_day = EXCLUDED.first_day, last_month = "
                    "EXCLUDED.last_month, last_day = EXCLUDED.last_day, file_hours = "
                    "EXCLUDED.file_hours",
            { s, utf8(key.first), number(key.second), number(w.file.year), utf8(y.header),
                number(y.firstMonth), number(y.firstDay), number(y.lastMonth), number(y.lastDay),
                number(y.fileHours) });
        if (!r.ok()) return abort(r.error());
        for (qsizetype i = 0; i < w.comments.size(); ++i) {
            r = db.exec("INSERT INTO qvx.comments (station, device, channel, year, seq, month, "
                        "text) VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT DO NOTHING",
                { s, utf8(key.first), number(key.second), number(w.file.year), number(i + 1),
                    number(w.comments[i].first), utf8(w.comments[i].second) });
            if (!r.ok()) return abort(r.error());
        }
    }

    if (!rows.isEmpty()) {
        // Hours travel as seconds since 1970: cheaper to write and to parse than dates.
        r = db.script("CREATE TEMP TABLE qvx_stage (device text, channel smallint, hour "
                      "bigint, value double precision) ON COMMIT DROP");
        if (!r.ok()) return abort(r.error());
        QString error;
        if (!db.copyIn("COPY qvx_stage FROM STDIN", rows, &error)) return abort(error);
        // A station without a reading yet (its first push, a new database)
        // needs no conflict check when no two files share a channel and year
        // (half the server's work for a first load): a lock on the station's name keeps a
        // second first push waiting until this one is in, and then it sees rows.
        r = db.exec("SELECT pg_advisory_xact_lock(hashtext('qvx.push.' || $1)), "
                    "EXISTS (SELECT FROM qvx.readings WHERE station = $1)",
            { s });
        if (!r.ok()) return abort(r.error());
        if (r.text(0, 1) == u"f" && !overlap)
            r = db.exec("INSERT INTO qvx.readings (station, device, channel, hour, value) "
                        "SELECT $1, device, channel, to_timestamp(hour), value FROM qvx_stage",
                { s });
        else
            r = db.exec("INSERT INTO qvx.readings (station, device, channel, hour, value) "
                        "SELECT $1, device, channel, to_timestamp(hour), value FROM qvx_stage "
                        "ON CONFLICT DO NOTHING",
                { s });
        if (!r.ok()) return abort(r.error());
        result.rowsAdded = r.affected();
    }

    // The settings log: the lines after the last one the database holds.
    QFile log(findFileNoCase(req.rootDir, SettingsLogName));
    if (log.open(QIODevice::ReadOnly)) {
        qint64 seq = 0;
        while (!log.atEnd()) {
            QByteArray line = log.readLine(64 * 1024);
            if (++seq <= state.settingsSeq) continue;
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            r = db.exec("INSERT INTO qvx.settings_log (station, seq, line) VALUES ($1, $2, $3) "
                        "ON CONFLICT DO NOTHING",
                { s, number(seq), QString::fromUtf8(line).toUtf8() });
            if (!r.ok()) return abort(r.error());
        }
    }

    QString recordsError;
    if (!PushAlarmEvents(db, req.rootDir, req.station, state.records, &result.alarmEvents,
            &result.warnings, &recordsError))
        return abort(recordsError);
    if (!PushLedgerHead(db, req.rootDir, req.station, state.records, &result.headSent,
            &result.warnings, &recordsError))
        return abort(recordsError);

    r = db.script("COMMIT");
    if (!r.ok()) return abort(r.error());
    result.ok = true;
    return result;
}

PushResult PushStationTo(const QString &address, const PushRequest &request)
{
    PgConnection db;
    QString error;
    if (!db.open(address, &error)) {
        PushResult result;
        result.error = SiteTexts::PushFailed.arg(request.station, error);
        return result;
    }
    return PushStation(db, request);
}

bool StoreLiveValues(
    PgConnection &db, const QString &station, const QList<SiteLiveValue> &values, QString *error)
{
    // The station row first (the row rules need it), then every value in one
    // statement: one round trip, all or nothing.
    PgResult r = db.exec("INSERT INTO qvx.stations (name, utc_offset_min) VALUES ($1, $2) "
                         "ON CONFLICT (name) DO NOTHING",
        { utf8(station), number(StationUtcOffsetMinutes()) });
    if (r.ok()) {
        QJsonArray rows;
        for (const SiteLiveValue &v : values)
            rows.append(QJsonObject { { QStringLiteral("device"), v.device },
                { QStringLiteral("channel"), v.channel }, { QStringLiteral("name"), v.name },
                { QStringLiteral("value"), v.value }, { QStringLiteral("alarm"), v.alarm } });
        r = db.exec(
            "INSERT INTO qvx.live_values (station, device, channel, name, value, alarm, at) "
            "SELECT $1, device, channel, name, value, alarm, now() FROM "
            "json_to_recordset($2::json) AS x(device text, channel smallint, name text, "
            "value text, alarm boolean) ON CONFLICT (station, device, channel) DO UPDATE "
            "SET name = EXCLUDED.name, value = EXCLUDED.value, alarm = EXCLUDED.alarm, "
            "at = EXCLUDED.at",
            { utf8(station), QJsonDocument(rows).toJson(QJsonDocument::Compact) });
    }
    if (!r.ok()) {
        if (error) *error = SiteTexts::Failed.arg(r.error());
        return false;
    }
    return true;
}

int StationUtcOffsetMinutes()
{
    return QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTime()) / 60;
}
