// The site database on a throwaway PostgreSQL 15 cluster (the tests' own,
// Unix socket only), scaled to a small shared machine:
// - BM_SitePushEmpty: 51 devices x 4 channels x DaysLoaded days into an
//   empty database (the schema made again each time); the counter
//   year_seconds projects the rate to the year of 1.79 million hours.
// - BM_SitePushOneDay: on that database, one more day in all 204 report
//   files, then the push (the files are DaysLoaded days long, not a year).
// - BM_SiteMonthClick: the site view's click: a channel's year built back
//   through Qt SQL and its month built, on a database holding the 204
//   channels plus one channel's full year.
#include "tests/sitedb/PgCluster.h"

#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "sitedb/SiteBrowser.h"
#include "sitedb/SitePush.h"
#include "sitedb/SiteSchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int Devices = 51;
constexpr int Channels = 4;
constexpr int DaysLoaded = 30;
constexpr int FirstDay = 100; // day of year 1403 the files start on
constexpr double YearHours = 51.0 * 4 * 365 * 24;

QString code(double v)
{
    const int raw = int(std::lround((v + 100) * 10));
    return QString(QChar(char16_t(60 + raw / 60))) + QChar(char16_t(60 + raw % 60));
}

QString dayLine(int n, int seed)
{
    int m = 0, d = 0;
    DayOfYearToShamsi(n, m, d);
    QString hours;
    for (int h = 0; h < 24; ++h)
        hours += code(15 + (n * 7 + h + seed) % 20 + 0.3);
    return QStringLiteral("%1,%2,%3,3,0").arg(m).arg(d).arg(hours);
}

// One station folder: every channel holds days first..last of year 3.
bool writeStation(const QString &root, int first, int last, int devices = Devices)
{
    QDir().mkpath(root + QStringLiteral("3"));
    for (int dev = 0; dev < devices; ++dev) {
        const QString device = dev < 26 ? QString(QChar(char16_t(u'A' + dev)))
                                        : QString(QChar(char16_t(u'a' + dev - 26)));
        for (int c = 1; c <= Channels; ++c) {
            QStringList lines { QStringLiteral("SenPara,0,1,T,0,1,T,10,30,a,b,3,5,z") };
            for (int n = first; n <= last; ++n)
                lines.append(dayLine(n, dev * 4 + c));
            if (!writeTextFile(root + QStringLiteral("3/%1%2_Ch%2.rep").arg(device).arg(c), lines))
                return false;
        }
    }
    return true;
}

struct Site
{
    PgCluster cluster;
    QTemporaryDir dir;
    QString root;
    bool ok = false;

    Site()
    {
        QString error;
        if (!cluster.start(&error)) {
            std::fprintf(stderr, "no cluster: %s\n", error.toUtf8().constData());
            return;
        }
        root = cluster.folder() + QStringLiteral("/station/");
        ok = InitSiteSchema(cluster.adminConnection(), &error)
            && cluster.admin("CREATE ROLE bench LOGIN PASSWORD 'bench' IN ROLE qvx_station").ok()
            && writeStation(root, FirstDay, FirstDay + DaysLoaded - 1);
        // The push logs in as a station does: its row rules apply.
        QFile pass(cluster.folder() + QStringLiteral("/pgpass"));
        ok = ok && pass.open(QIODevice::WriteOnly) && pass.write("*:*:*:bench:bench\n") > 0;
        pass.close();
        ok = ok && pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", pass.fileName().toLocal8Bit());
    }
    PushResult push(const QString &station = QStringLiteral("bench"))
    {
        PgConnection db;
        QString error;
        if (!db.open(cluster.url(QStringLiteral("bench")), &error)) {
            PushResult failed;
            failed.error = error;
            return failed;
        }
        return PushStation(db, { root, station, {} });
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
    qint64 rows = 0;
    double seconds = 0; // the pushes' wall time (the server's work is not this process's CPU)
    for (auto _ : state) {
        state.PauseTiming();
        QString error;
        (void)s.cluster.admin("DROP SCHEMA qvx CASCADE");
        if (!InitSiteSchema(s.cluster.adminConnection(), &error))
            return state.SkipWithError(error.toUtf8().constData());
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const PushResult r = s.push();
        seconds += clock.nsecsElapsed() / 1e9;
        if (!r.ok) return state.SkipWithError(r.error.toUtf8().constData());
        rows = r.rowsAdded;
    }
    state.counters["rows"] = double(rows);
    const double perSecond = double(rows) * double(state.iterations()) / seconds;
    state.counters["rows_per_s"] = perSecond;
    // The year of 51 x 4 channels at this rate.
    state.counters["year_seconds"] = YearHours / perSecond;
}
BENCHMARK(BM_SitePushEmpty)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_SitePushOneDay(benchmark::State &state)
{
    Site &s = site();
    if (!s.ok) return state.SkipWithError("no cluster");
    (void)s.push();
    int last = FirstDay + DaysLoaded - 1;
    for (auto _ : state) {
        state.PauseTiming();
        ++last;
        if (!writeStation(s.root, FirstDay, last))
            return state.SkipWithError("can't write the reports");
        state.ResumeTiming();
        const PushResult r = s.push();
        if (!r.ok) return state.SkipWithError(r.error.toUtf8().constData());
        if (r.rowsAdded != 51 * 4 * 24) return state.SkipWithError("not one day added");
    }
}
BENCHMARK(BM_SitePushOneDay)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SiteMonthClick(benchmark::State &state)
{
    Site &s = site();
    if (!s.ok) return state.SkipWithError("no cluster");
    const QString yearRoot = s.cluster.folder() + QStringLiteral("/year/");
    if (!writeStation(yearRoot, 1, 365, 1)) return state.SkipWithError("can't write the year");
    const PushResult r
        = PushStation(s.cluster.adminConnection(), { yearRoot, QStringLiteral("year"), {} });
    if (!r.ok) return state.SkipWithError(r.error.toUtf8().constData());
    SiteBrowser browser;
    QString error;
    if (!browser.open(s.cluster.url(QStringLiteral("postgres")), &error))
        return state.SkipWithError(error.toUtf8().constData());
    const SiteReportKey key { QStringLiteral("year"), QStringLiteral("A"), 1, 3 };
    for (auto _ : state) {
        const auto loaded = LoadSiteYear(browser.query(), key);
        if (!loaded->report.ok) return state.SkipWithError("no report");
        const MonthView view = loaded->monthView(7, {});
        benchmark::DoNotOptimize(view.sensor.size());
    }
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
