// `qvx settings-log` and `qvx clock-log` on logs of a million lines, the
// length a site's logs reach: the same lines the verbs' tests write (three
// devices changing a limit once a minute; 51 devices' clock checks every
// five minutes). Each figure is one whole table or report, from opening the
// log to its last line handed on; the output is counted, not written.
// Goals: the whole settings table under 2 s, one device's day under 1 s; the
// whole clock report under 1 s, one device's day under 0.3 s.
#include "config/SettingsLog.h"
#include "core/LogReader.h"
#include "core/ShamsiCalendar.h"
#include "monitor/Monitor.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr int Lines = 1000000;
const QDateTime LogStart(QDate(2024, 3, 1), QTime(0, 0));
const QString Ids = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXY");

// The logs, written once for every benchmark of the run.
class Logs
{
public:
    Logs()
    {
        QByteArray settings, clock;
        for (int i = 0; i < Lines; ++i) {
            settings += "{\"time\":\""
                + LogStart.addSecs(qint64(i) * 60).toString(Qt::ISODate).toUtf8()
                + ".000\",\"id\":\"" + Ids.mid(i % 3, 1).toUtf8()
                + "\",\"changes\":[{\"key\":\"S0.Min1\",\"before\":\"1\",\"after\":\""
                + QByteArray::number(i % 50) + "\"}],\"answer\":\"accepted\"}\r\n";
            clock += LogStart.addSecs(qint64(i / 51) * 300).toString(Qt::ISODate).toUtf8() + ','
                + Ids.mid(i % 51, 1).toUtf8() + ",3/1/1 0:0," + QByteArray::number(i % 100)
                + "\r\n";
        }
        ok = write(SettingsLogName, settings) && write(QStringLiteral("ClockLog.txt"), clock);
    }
    QString root() const { return m_dir.path() + u'/'; }
    QString clockLog() const { return m_dir.filePath(QStringLiteral("ClockLog.txt")); }
    bool ok = false;

private:
    bool write(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    QTemporaryDir m_dir;
};

const Logs &logs()
{
    static const Logs l;
    return l;
}

// Times one whole output of `write`, which hands its blocks to the given sink
// and says whether it wrote the table whole.
using Writer = std::function<bool(const std::function<void(QByteArrayView)> &)>;

void timeWriter(benchmark::State &state, const Writer &write)
{
    if (!logs().ok) {
        state.SkipWithError("cannot write the logs");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        if (!write([&](QByteArrayView b) { bytes += b.size(); }))
            state.SkipWithError("the output was not written whole");
    }
    state.counters["lines"] = Lines;
    state.counters["output_bytes"] = double(bytes);
}

void settingsTable(benchmark::State &state, const QString &device, const QString &day)
{
    const auto span = ShamsiSpan::parse(day, day);
    timeWriter(state, [&](const auto &out) {
        int skipped = 0;
        return WriteSettingsLogTable(logs().root(), device, *span, out, &skipped) && skipped == 0;
    });
}

void BM_SettingsLogTable(benchmark::State &state)
{
    settingsTable(state, {}, {});
}
BENCHMARK(BM_SettingsLogTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1402/12/12 is 2024-03-02: 480 rows of device b.
void BM_SettingsLogTableDeviceDay(benchmark::State &state)
{
    settingsTable(state, QStringLiteral("b"), QStringLiteral("1402/12/12"));
}
BENCHMARK(BM_SettingsLogTableDeviceDay)->Unit(benchmark::kMillisecond)->Iterations(3);

void clockReport(benchmark::State &state, const QString &device, const QString &day)
{
    const auto span = ShamsiSpan::parse(day, day);
    timeWriter(state, [&](const auto &out) {
        ClockDriftCounts counts;
        return WriteClockDriftReport(logs().clockLog(), device, *span, out, &counts)
            && counts.checks > 0;
    });
}

void BM_ClockDriftReport(benchmark::State &state)
{
    clockReport(state, {}, {});
}
BENCHMARK(BM_ClockDriftReport)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1402/12/15 is 2024-03-05: 288 checks of device a.
void BM_ClockDriftReportDeviceDay(benchmark::State &state)
{
    clockReport(state, QStringLiteral("a"), QStringLiteral("1402/12/15"));
}
BENCHMARK(BM_ClockDriftReportDeviceDay)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    Clock::keepLocalZoneLoaded(); // as qvx does: one read of the zone, not a stat per time
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
