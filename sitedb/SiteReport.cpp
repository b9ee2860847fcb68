/*
 * One query result row becomes the text lines of a report file. The statement gathers the year,
 * its header, the comments and the readings. LoadSiteReport moves the readings' UTC hours to the
 * station's wall clock, writes them as two-character codes into a grid of days, and puts out the
 * header, day lines and comments in that order. It reaches the database through a SiteQuery
 * callable; PgSiteQuery makes one from a PgConnection, turning the result into rows of strings.
 */
#include "sitedb/SiteReport.h"

#include "core/ShamsiCalendar.h"
#include "report/ReportFile.h"
#include "sitedb/SiteHours.h"
#include "sitedb/SiteTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <optional>

namespace {

} // namespace

SiteReport LoadSiteReport(const SiteQuery &query, const SiteReportKey &key)
{
    SiteReport out;
    const QByteArray s = PgText(key.station);
    const QByteArray d = PgText(key.device);
    // Numbers go as decimal text and the casts in the statement type them. Two-digit years wrap at
    // 50: (year + 50) % 100 sorts 99 (as 49) before 0 (as 50), so 0 counts as newer. For the
    // window, year 3 gives g = 2021 + 3 = 2024 and year 99 gives 1921 + 99 = 2020, the Gregorian
    // years in which they begin.
    const QByteArray c = QByteArray::number(key.channel);
    // One statement: the report year (the newest when asked for), the
    // channel's years, the comments, and the readings as two arrays in one
    // row. The readings' window is the year's span widened by more than any
    // station's offset from UTC (the rows outside the year are dropped
    // below); the primary key finds them, the window prunes the partitions.
    const SiteRows r = query(
        "WITH y AS (SELECT y.year, y.header, y.first_month, y.first_day, y.last_month, "
        "  y.last_day, st.utc_offset_min, ch.name, "
        "  CASE WHEN y.year >= 50 THEN 1921 ELSE 2021 END + y.year AS g "
        "  FROM qvx.report_years y JOIN qvx.stations st ON st.name = y.station "
        "  JOIN qvx.channels ch ON (ch.station, ch.device, ch.channel) = (y.station, y.device, "
        "  y.channel) WHERE y.station = $1 AND y.device = $2 AND y.channel = $3::smallint "
        "  AND ($4::integer < 0 OR y.year = $4::integer) "
        "  ORDER BY (y.year + 50) % 100 DESC LIMIT 1) "
        "SELECT y.year, y.header, y.first_month, y.first_day, y.last_month, y.last_day, "
        "y.utc_offset_min, y.name, "
        "(SELECT string_agg(year::text, ',' ORDER BY (year + 50) % 100 DESC) "
        " FROM qvx.report_years WHERE station = $1 AND device = $2 AND channel = $3::smallint), "
        "(SELECT json_agg(json_build_array(month, text) ORDER BY seq) FROM qvx.comments m "
        " WHERE m.station = $1 AND m.device = $2 AND m.channel = $3::smallint "
        " AND m.year = y.year), "
        "r.hours, r.vals FROM y CROSS JOIN LATERAL (SELECT "
        " array_agg(extract(epoch FROM hour)::bigint) AS hours, array_agg(value) AS vals "
        " FROM qvx.readings WHERE station = $1 AND device = $2 AND channel = $3::smallint "
        " AND hour >= make_timestamptz(y.g, 1, 1, 0, 0, 0, 'UTC') + interval '78 days' "
        " AND hour < make_timestamptz(y.g + 1, 1, 1, 0, 0, 0, 'UTC') + interval '80 days') r",
        { s, d, c, QByteArray::number(key.year) });
    if (!r.ok) {
        out.error = SiteTexts::Failed.arg(r.error);
        return out;
    }
    // A missing year leaves y empty and so no row. A year without readings still gives one, since
    // the aggregates over no rows yield a row of nulls. The 12 columns are read by position below,
    // in the order of the outer SELECT.
    if (r.rows.size() != 1 || r.rows[0].size() != 12) {
        out.error = SiteTexts::NoSuchReport.arg(key.station, key.device)
                        .arg(key.channel)
                        .arg(key.year < 0 ? QString() : QString::number(key.year));
        return out;
    }
    const QStringList &row = r.rows[0];
    out.year = row[0].toInt();
    const QString header = row[1];
    const int firstMonth = row[2].toInt();
    const int firstDay = row[3].toInt();
    const int lastMonth = row[4].toInt();
    const int lastDay = row[5].toInt();
    const int offset = row[6].toInt();
    out.fileName = ReportFileName(key.device, key.channel - 1, row[7]);
    for (const QString &y : row[8].split(u',', Qt::SkipEmptyParts))
        out.years.append(y.toInt());
    // Of the parsed header just the sensor type is used, to encode the values; the header line
    // itself goes out as stored.
    Chart_rec info;
    (void)ParseReportHeader(header, info);

    // codes[day of year - 1]: 48 characters, "??" where nothing is held.
    const ShamsiYearDays year(out.year);
    const qint64 yearStart = UtcHour(year.first, 0, 0);
    QList<QString> codes(year.days, QString(48, u'?'));
    // Arrays as PostgreSQL writes them: "{1,2,3}", "{15.3,16.3}" (a double
    // in its shortest exact form).
    const auto items = [](const QString &array) {
        // Strips the braces. The max keeps the length from going negative, which mid() would take
        // as "to the end". The views point into row, which lives as long as r.
        return QStringView(array).mid(1, std::max<qsizetype>(0, array.size() - 2)).split(u',');
    };
    const QList<QStringView> hours = items(row[10]);
    const QList<QStringView> values = items(row[11]);
    for (qsizetype i = 0; i < hours.size() && i < values.size(); ++i) {
        // With an offset of 210 minutes, 20:30 UTC becomes 00:00 of the next day, hour 0 of the
        // grid.
        const qint64 local = hours[i].toLongLong() + qint64(offset) * 60;
        // Earlier times are sorted out before dividing: -3600 / 86400 is 0 and would land on the
        // first day.
        const qint64 day = local >= yearStart ? (local - yearStart) / 86400 : -1;
        const int hour = int((local / 3600) % 24);
        if (day < 0 || day >= year.days || hour < 0) continue;
        const std::optional<QString> code = EncodeHourValue(values[i].toDouble(), info.Sensor_Type);
        if (code) codes[day].replace(2 * hour, 2, *code);
    }
    out.lines.append(header);
    const int first = ShamsiDayOfYear(firstMonth, firstDay);
    const int last = ShamsiDayOfYear(lastMonth, lastDay);
    // The clamp keeps n - 1 inside codes, whatever first and last days the row holds.
    for (int n = std::max(first, 1); n <= std::min(last, year.days); ++n) {
        int m = 0, dd = 0;
        DayOfYearToShamsi(n, m, dd);
        // The fifth field is the device's own and not read back; "0" keeps the line's shape.
        out.lines.append(
            QStringLiteral("%1,%2,%3,%4,0").arg(m).arg(dd).arg(codes[n - 1]).arg(out.year));
    }
    // JSON carries commas and quotes in a comment's text unharmed. With no comments the array is
    // empty and no line is added.
    for (const QJsonValue &v : QJsonDocument::fromJson(row[9].toUtf8()).array()) {
        const QJsonArray comment = v.toArray();
        out.lines.append(QStringLiteral("Comment,%1,%2")
                             .arg(comment.at(0).toInt())
                             .arg(comment.at(1).toString()));
    }
    out.ok = true;
    return out;
}

SiteReport LoadSiteReport(PgConnection &db, const SiteReportKey &key)
{
    return LoadSiteReport(PgSiteQuery(db), key);
}

// The returned callable holds db by reference, so the connection must outlive it.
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
