// The site database on a throwaway PostgreSQL 15 cluster (the tests' own,
// Unix socket only):
// - BM_SitePushEmpty: a year of 51 devices x 4 channels (1.79 million hours)
//   into an empty database (the schema made again each time), as a station
//   logs in (its row rules apply).
// - BM_SitePushOneDay: a station holding last year's 204 reports and this
//   year's up to day 299, all in the database; one more day in the 204
//   reports of this year, then the push.
// - BM_SiteMonthClick: the site view's click on a channel (its years, its
//   newest year's month built back through Qt SQL) on a database of
//   QVX_BENCH_SITE_STATIONS stations (default 2) x 204 channels x 3 years;
//   20 is the size of a large site (107 million readings, about 12 GB and
//   some minutes to make).
// Each benchmark also reports the server's CPU seconds (server_cpu_s): the
// push's work is mostly the server's, which the process's CPU time misses.
#include "tests/sitedb/PgCluster.h"

#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "sitedb/SiteBrowser.h"
#include "sitedb/SitePush.h"
#include "sitedb/SiteSchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int Devices = 51;
constexpr int Channels = 4;
constexpr int LastDay = 299; // this year's reports end here before the first day is added

QString code(double v)
{
    const int raw = int(std::lround((v + 100) * 10));
    return QString(QChar(char16_t(60 + raw / 60))) + QChar(char16_t(60 + raw % 60));
}

QString dayLine(int year, int n, int seed)
{
    int m = 0, d = 0;
    DayOfYearToShamsi(n, m, d);
    QString hours;
    for (int h = 0; h < 24; ++h)
        hours += code(15 + (n * 7 + h + seed) % 20 + 0.3);
    return QStringLiteral("%1,%2,%3,%4,0").arg(m).arg(d).arg(hours).arg(year);
}

QString deviceId(int dev)
{
    return dev < 26 ? QString(QChar(char16_t(u'A' + dev)))
                    : QString(QChar(char16_t(u'a' + dev - 26)));
}

// One station folder's reports of a two-digit year: every channel holds days first..last.
bool writeYear(const QString &root, int year, int first, int last, int devices = Devices)
{
    const QString folder = root + QString::number(year) + u'/';
    QDir().mkpath(folder);
    for (int dev = 0; dev < devices; ++dev) {
        for (int c = 1; c <= Channels; ++c) {
            QStringList lines { QStringLiteral("SenPara,0,1,T,0,1,T,10,30,a,b,3,5,z") };
            for (int n = first; n <= last; ++n)
                lines.append(dayLine(year, n, dev * 4 + c));
            if (!writeTextFile(
                    folder + QStringLiteral("%1%2_Ch%2.rep").arg(deviceId(dev)).arg(c), lines))
                return false;
        }
    }
    return true;
}

// CPU seconds (user + system) a process has used, from /proc.
double processCpuSeconds(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name in parentheses; utime and stime are the 14th and 15th.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return 0;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct Site
{
    PgCluster cluster;
    bool ok = false;

    Site()
    {
        QString error;
        if (!cluster.start(&error)) {
            std::fprintf(stderr, "no cluster: %s\n", error.toUtf8().constData());
            return;
        }
        ok = InitSiteSchema(cluster.adminConnection(), &error)
            && cluster.admin("CREATE ROLE bench LOGIN PASSWORD 'bench' IN ROLE qvx_station").ok();
        // The push logs in as a station does: its row rules apply.
        QFile pass(cluster.folder() + QStringLiteral("/pgpass"));
        ok = ok && pass.open(QIODevice::WriteOnly) && pass.write("*:*:*:bench:bench\n") > 0;
        pass.close();
        ok = ok && pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", pass.fileName().toLocal8Bit());
    }
    QString folder(const char *name) const
    {
        return cluster.folder() + u'/' + QLatin1String(name) + u'/';
    }
    // Pushes as the station's user; *serverCpu gets the server's CPU seconds for it.
    PushResult push(const QString &root, const QString &station, double *serverCpu = nullptr)
    {
        PgConnection db;
        QString error;
        if (!db.open(cluster.url(QStringLiteral("bench")), &error)) {
            PushResult failed;
            failed.error = error;
            return failed;
        }
        const int backend = PQbackendPID(db.handle());
        const double before = processCpuSeconds(backend);
        PushResult r = PushStation(db, { root, station, {} });
        if (serverCpu) *serverCpu = processCpuSeconds(backend) - before;
        return r;
    }
};

Site &site()
{
    static Site s;
    return s;
}

void BM_SitePushEmpty(benchmark::State &state)
{
    Site &s = site();
    if (!s.ok) return state.SkipWithError("no cluster");
    const QString root = s.folder("year");
    if (!writeYear(root, 3, 1, 365)) return state.SkipWithError("can't write the reports");
    qint64 rows = 0;
    double server = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString error;
        (void)s.cluster.admin("DROP SCHEMA qvx CASCADE");
        if (!InitSiteSchema(s.cluster.adminConnection(), &error))
            return state.SkipWithError(error.toUtf8().constData());
        state.ResumeTiming();
        double cpu = 0;
        const PushResult r = s.push(root, QStringLiteral("year"), &cpu);
        if (!r.ok) return state.SkipWithError(r.error.toUtf8().constData());
        server += cpu;
        rows = r.rowsAdded;
    }
    if (rows != qint64(Devices) * Channels * 365 * 24)
        return state.SkipWithError("not the whole year added");
    state.counters["rows"] = double(rows);
    state.counters["server_cpu_s"] = server / double(state.iterations());
}
BENCHMARK(BM_SitePushEmpty)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_SitePushOneDay(benchmark::State &state)
{
    Site &s = site();
    if (!s.ok) return state.SkipWithError("no cluster");
    const QString root = s.folder("station");
    if (!writeYear(root, 2, 1, 365) || !writeYear(root, 3, 1, LastDay))
        return state.SkipWithError("can't write the reports");
    const PushResult first = s.push(root, QStringLiteral("bench"));
    if (!first.ok) return state.SkipWithError(first.error.toUtf8().constData());
    int last = LastDay;
    double server = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++last;
        if (!writeYear(root, 3, 1, last)) return state.SkipWithError("can't write the reports");
        state.ResumeTiming();
        double cpu = 0;
        const PushResult r = s.push(root, QStringLiteral("bench"), &cpu);
        if (!r.ok) return state.SkipWithError(r.error.toUtf8().constData());
        if (r.rowsAdded != Devices * Channels * 24) return state.SkipWithError("not one day added");
        server += cpu;
    }
    state.counters["server_cpu_s"] = server / double(state.iterations());
}
BENCHMARK(BM_SitePushOneDay)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Stations st01.. with 51 devices of 4 channels, each with the years 1401..1403
// (two-digit 1..3) whole, made by the server itself (a push of this size would
// take longer than the benchmark is worth). Hours follow the station's +03:30.
bool makeLargeSite(PgCluster &cluster, int stations, QString *error)
{
    const auto run = [&](const char *sql, const QList<QByteArray> &params = {}) {
        const PgResult r = cluster.admin(sql, params);
        if (!r.ok()) *error = r.error();
        return r.ok();
    };
    const QByteArray n = QByteArray::number(stations);
    for (int y = 2022; y <= 2025; ++y) {
        if (!run("SELECT qvx.ensure_readings_year($1::integer)", { QByteArray::number(y) }))
            return false;
    }
    if (!run("INSERT INTO qvx.stations (name, db_user, utc_offset_min) "
             "SELECT format('st%s', lpad(s::text, 2, '0')), 'postgres', 210 "
             "FROM generate_series(1, $1::integer) s",
            { n })
        || !run("INSERT INTO qvx.devices (station, device, name) "
                "SELECT st.name, d.id, 'device ' || d.id FROM qvx.stations st, "
                "(SELECT CASE WHEN i < 26 THEN chr(65 + i) ELSE chr(97 + i - 26) END AS id "
                " FROM generate_series(0, 50) i) d")
        || !run("INSERT INTO qvx.channels (station, device, channel, name, sensor_type, low, "
                "high) SELECT station, device, c, 'Ch' || c, 'T', 10, 30 FROM qvx.devices, "
                "generate_series(1, 4) c")
        || !run("INSERT INTO qvx.report_years (station, device, channel, year, header, "
                "first_month, first_day, last_month, last_day, file_hours) "
                "SELECT station, device, channel, y, 'SenPara,0,1,T,0,1,T,10,30,a,b,3,5,z', 1, "
                "1, 12, 29, 8760 FROM qvx.channels, generate_series(1, 3) y"))
        return false;
    // A station at a time, its channels in key order, as its pushes leave them.
    for (int s = 1; s <= stations; ++s) {
        if (!run("INSERT INTO qvx.readings (station, device, channel, hour, value) "
                 "SELECT c.station, c.device, c.channel, h, "
                 "15 + (extract(hour FROM h)::integer + c.channel) % 20 + 0.3 "
                 "FROM qvx.channels c, generate_series(timestamptz '2022-03-20 20:30+00', "
                 "timestamptz '2025-03-20 20:29+00', interval '1 hour') h "
                 "WHERE c.station = format('st%s', lpad($1::text, 2, '0')) "
                 "ORDER BY c.device, c.channel, h",
                { QByteArray::number(s) }))
            return false;
    }
    return run("VACUUM ANALYZE qvx.readings");
}

void BM_SiteMonthClick(benchmark::State &state)
{
    Site &s = site();
    if (!s.ok) return state.SkipWithError("no cluster");
    const int stations = qEnvironmentVariableIsSet("QVX_BENCH_SITE_STATIONS")
        ? qEnvironmentVariableIntValue("QVX_BENCH_SITE_STATIONS")
        : 2;
    QString error;
    (void)s.cluster.admin("DROP SCHEMA qvx CASCADE");
    if (!InitSiteSchema(s.cluster.adminConnection(), &error)
        || !makeLargeSite(s.cluster, std::max(1, stations), &error))
        return state.SkipWithError(error.toUtf8().constData());
    SiteBrowser browser;
    if (!browser.open(s.cluster.url(QStringLiteral("postgres")), &error))
        return state.SkipWithError(error.toUtf8().constData());
    const int backend
        = s.cluster.admin("SELECT pid FROM pg_stat_activity WHERE application_name = 'QVX_202'")
              .text(0, 0)
              .toInt();
    const double before = processCpuSeconds(backend);
    // Channels of the last station, one after the other, as a user clicks through them.
    const QString station = QStringLiteral("st%1").arg(std::max(1, stations), 2, 10, QChar(u'0'));
    int click = 0;
    for (auto _ : state) {
        const SiteReportKey key { station, deviceId(click % Devices), 1 + click / Devices % 4,
            NewestYear };
        ++click;
        // The view asks for the channel's newest year: its years come with it.
        const auto loaded = LoadSiteYear(browser.query(), key);
        if (!loaded->report.ok) return state.SkipWithError("no report");
        const MonthView view = loaded->monthView(12, {});
        if (view.sensor.size() < 29 * 8)
            return state.SkipWithError("not a whole month"); // 3-hour means
        benchmark::DoNotOptimize(view.sensor.size());
    }
    state.counters["readings"] = double(stations) * 204 * 3 * 365 * 24;
    state.counters["server_cpu_ms"]
        = (processCpuSeconds(backend) - before) * 1000 / double(state.iterations());
}
BENCHMARK(BM_SiteMonthClick)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
