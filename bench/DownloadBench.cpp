// One channel's whole year (366 day requests and the header query) fetched from
// the simulated logger with GetSensorGraph, over loopback TCP and over a
// pseudo-terminal paced at 9600 baud. Goals: TCP under 2 s in all; the serial
// run within 1.2x of the wire time of the bytes exchanged.
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "download/Download.h"
#include "link/Frame.h"
#include "link/Unit_Comm.h"
#include "tools/QvxSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr double WireBytesPerSecond = 960.0; // 9600 baud, 10 bits per character

struct YearRun
{
    double seconds = 0;
    qint64 bytesOut = 0; // frames sent to the device
    qint64 bytesIn = 0; // replies, "$" and "#" included
    int days = 0;
    int result = 0;
};

// Counts the reply bytes of the day requests (the header's is added at the end).
class ReplyBytes : public DownloadProgress
{
public:
    void addReceived(const QString &reply) override
    {
        bytes += reply.isEmpty() ? 0 : reply.toUtf8().size() + 2;
    }
    qint64 bytes = 0;
};

YearRun FetchYear(QvxSim &sim, const QString &address)
{
    QTemporaryDir dir;
    ProgramState program; // each run's own
    program_rec &ProgSet = program.ProgSet;
    ProgSet.RootDir = dir.path() + u'/';
    ProgSet.tryCnt = 3;
    ProgSet.TimeOut2 = 500;
    ProgSet.TimeOut3 = 500;

    Device_Rec dev;
    dev.ID = sim.config().id;
    dev.IP = address;
    dev.Sensor[0].Name = QStringLiteral("Room");
    dev.Sensor[0].Last_ref.wYear = 4;
    dev.Sensor[0].Last_ref.wMonth = 1;
    dev.Sensor[0].Last_ref.wDay = 1;
    dev.Sensor[0].Now_ref = dev.Sensor[0].Last_ref;
    dev.Sensor[0].Now_ref.wMonth = 12;
    dev.Sensor[0].Now_ref.wDay = 30;
    dev.Sensor[0].parent = ProgSet.RootDir + QStringLiteral("a1_Room.rep");

    YearRun run;
    DeviceConnection connection; // a fresh link for every run, nothing to reset
    ReplyBytes replies;
    DownloadContext ctx(connection, ProgSet.RootDir);
    ctx.rootDir = ProgSet.RootDir;
    ctx.progress = &replies;
    QObject::connect(&connection, &DeviceConnection::sendLine, [&run](const QString &frame) {
        run.bytesOut += frame.toUtf8().size();
        if (frame.contains(u"GetLog")) ++run.days;
    });
    if (!IsSerialAddress(address)) (void)connection.connectTo(address);
    QElapsedTimer t;
    t.start();
    run.result = GetSensorGraph(ctx, dev, 0);
    run.seconds = t.nsecsElapsed() / 1e9;
    // The header reply is the report's first line.
    const auto report = readTextFile(dev.Sensor[0].parent);
    run.bytesIn = replies.bytes + (report ? report->lines.value(0).toUtf8().size() + 2 : 0);
    return run;
}

void Report(benchmark::State &state, const YearRun &run)
{
    const double wire = (run.bytesOut + run.bytesIn) / WireBytesPerSecond;
    state.counters["seconds"] = run.seconds;
    state.counters["days"] = run.days;
    state.counters["bytes"] = static_cast<double>(run.bytesOut + run.bytesIn);
    state.counters["wire_s"] = wire;
    state.counters["ratio"] = run.seconds / wire;
    if (run.result != 1 || run.days != 366) state.SkipWithError("the year was not fetched");
}

void BM_YearOverTcp(benchmark::State &state)
{
    SimConfig c;
    c.types = QStringLiteral("T");
    c.clock = QDateTime(QDate(2026, 3, 20), QTime(23, 0)); // the end of year 1404
    c.daysBack = 400;
    QvxSim sim(c);
    if (!sim.listenTcp(QHostAddress(QStringLiteral("127.78.0.1")), 0)) {
        state.SkipWithError("cannot listen on 127.78.0.1");
        return;
    }
    const QString address = QStringLiteral("127.78.0.1:%1").arg(sim.tcpPort());
    YearRun run;
    for (auto _ : state)
        run = FetchYear(sim, address);
    Report(state, run);
    std::printf("TCP: %d days in %.3f s (goal under 2 s), %lld bytes\n", run.days, run.seconds,
        static_cast<long long>(run.bytesOut + run.bytesIn));
}

void BM_YearOverPacedSerial(benchmark::State &state)
{
    SimConfig c;
    c.types = QStringLiteral("T");
    c.clock = QDateTime(QDate(2026, 3, 20), QTime(23, 0));
    c.daysBack = 400;
    c.paced = true;
    QvxSim sim(c);
    const QString pty = sim.openPty();
    if (pty.isEmpty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    YearRun run;
    for (auto _ : state)
        run = FetchYear(sim, pty);
    Report(state, run);
    // Both directions count on a real 9600-baud line; the pseudo-terminal paces
    // only the device's replies, so their wire time is printed as well.
    const double wire = (run.bytesOut + run.bytesIn) / WireBytesPerSecond;
    const double wireIn = run.bytesIn / WireBytesPerSecond;
    state.counters["ratio_in"] = run.seconds / wireIn;
    std::printf(
        "serial 9600: %d days in %.1f s; wire time %.1f s for %lld bytes both ways (ratio %.3f), "
        "%.1f s for the %lld reply bytes the pseudo-terminal paces (ratio %.3f); goal <= 1.2\n",
        run.days, run.seconds, wire, static_cast<long long>(run.bytesOut + run.bytesIn),
        run.seconds / wire, wireIn, static_cast<long long>(run.bytesIn), run.seconds / wireIn);
}

} // namespace

BENCHMARK(BM_YearOverTcp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YearOverPacedSerial)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setDialogs(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
