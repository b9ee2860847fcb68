#include "sitedb/SiteReport.h"

#include "core/ShamsiCalendar.h"
#include "report/ReportFile.h"
#include "sitedb/SiteHours.h"
#include "sitedb/SiteTexts.h"

#include <QTimeZone>

#include <optional>

namespace {

// An empty text stays an empty text (a null QByteArray would be SQL NULL).
QByteArray utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return bytes.isNull() ? QByteArray("") : bytes;
}

} // namespace

SiteReport LoadSiteReport(const SiteQuery &query, const SiteReportKey &key)
{
    SiteReport out;
    const QByteArray s = utf8(key.station);
    const QByteArray d = utf8(key.device);
    const QByteArray c = QByteArray::number(key.channel);
    SiteRows r = query(
        "SELECT y.header, y.first_month, y.first_day, y.last_month, y.last_day, "
        "st.utc_offset_min, ch.name FROM qvx.report_years y "
        "JOIN qvx.stations st ON st.name = y.station "
        "JOIN qvx.channels ch ON (ch.station, ch.device, ch.channel) = (y.station, y.device, "
        "y.channel) WHERE y.station = $1 AND y.device = $2 AND y.channel = $3 AND y.year = $4",
        { s, d, c, QByteArray::number(key.year) });
    if (!r.ok) {
        out.error = SiteTexts::Failed.arg(r.error);
        return out;
    }
    if (r.rows.size() != 1) {
        out.error
            = SiteTexts::NoSuchReport.arg(key.station, key.device).arg(key.channel).arg(key.year);
        return out;
    }
    const QString header = r.rows[0][0];
    const int firstMonth = r.rows[0][1].toInt();
    const int firstDay = r.rows[0][2].toInt();
    const int lastMonth = r.rows[0][3].toInt();
    const int lastDay = r.rows[0][4].toInt();
    const int offset = r.rows[0][5].toInt();
    out.fileName = ReportFileName(key.device, key.channel - 1, r.rows[0][6]);
    Chart_rec info;
    (void)ParseReportHeader(header, info);

    // The year's hours, from local midnight of 1 Farvardin to that of the next year.
    const ShamsiYearDays year(key.year);
    const qint64 from = UtcHour(year.first, 0, offset);
    const qint64 to = UtcHour(year.first.addDays(year.days), 0, offset);
    r = query("SELECT extract(epoch FROM hour)::bigint, value FROM qvx.readings "
              "WHERE station = $1 AND device = $2 AND channel = $3 "
              "AND hour >= to_timestamp($4) AND hour < to_timestamp($5)",
        { s, d, c, QByteArray::number(from), QByteArray::number(to) });
    if (!r.ok) {
        out.error = SiteTexts::Failed.arg(r.error);
        return out;
    }
    // codes[day of year - 1]: 48 characters, "??" where nothing is held.
    QList<QString> codes(year.days, QString(48, u'?'));
    for (int i = 0; i < r.rows.size(); ++i) {
        const qint64 local = r.rows[i][0].toLongLong() + qint64(offset) * 60;
        const qint64 day = (local - UtcHour(year.first, 0, 0)) / 86400;
        const int hour = int((local / 3600) % 24);
        if (day < 0 || day >= year.days || hour < 0) continue;
        const std::optional<QString> code
            = EncodeHourValue(r.rows[i][1].toDouble(), info.Sensor_Type);
        if (code) codes[day].replace(2 * hour, 2, *code);
    }
    out.lines.append(header);
    const int first = ShamsiDayOfYear(firstMonth, firstDay);
    const int last = ShamsiDayOfYear(lastMonth, lastDay);
    for (int n = std::max(first, 1); n <= std::min(last, year.days); ++n) {
        int m = 0, dd = 0;
        DayOfYearToShamsi(n, m, dd);
        // The fifth field is the device's own and not read back; "0" keeps the line's shape.
        out.lines.append(
            QStringLiteral("%1,%2,%3,%4,0").arg(m).arg(dd).arg(codes[n - 1]).arg(key.year));
    }
    r = query("SELECT month, text FROM qvx.comments WHERE station = $1 AND device = $2 AND "
              "channel = $3 AND year = $4 ORDER BY seq",
        { s, d, c, QByteArray::number(key.year) });
    if (!r.ok) {
        out.error = SiteTexts::Failed.arg(r.error);
        return out;
    }
    for (int i = 0; i < r.rows.size(); ++i)
        out.lines.append(QStringLiteral("Comment,%1,%2").arg(r.rows[i][0], r.rows[i][1]));
    out.ok = true;
    return out;
}

QList<int> SiteReportYears(
    const SiteQuery &query, const QString &station, const QString &device, int channel)
{
    QList<int> years;
    const SiteRows r = query("SELECT year FROM qvx.report_years WHERE station = $1 AND "
                             "device = $2 AND channel = $3 ORDER BY (year + 50) % 100 DESC",
        { utf8(station), utf8(device), QByteArray::number(channel) });
    for (const QStringList &row : r.rows)
        years.append(row[0].toInt());
    return years;
}

SiteReport LoadSiteReport(PgConnection &db, const SiteReportKey &key)
{
    return LoadSiteReport(PgSiteQuery(db), key);
}

QList<int> SiteReportYears(
    PgConnection &db, const QString &station, const QString &device, int channel)
{
    return SiteReportYears(PgSiteQuery(db), station, device, channel);
}

SiteQuery PgSiteQuery(PgConnection &db)
{
    return [&db](const char *sql, const QList<QByteArray> &params) {
        const PgResult r = db.exec(sql, params);
        SiteRows out;
        out.ok = r.ok();
        out.error = r.error();
        const int columns = r.columns();
        out.rows.reserve(r.rows());
        for (int i = 0; i < r.rows(); ++i) {
            QStringList row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row.append(r.text(i, c));
            out.rows.append(row);
        }
        return out;
    };
}
