// Exchanges per second through a device connection against the simulated logger: over
// loopback TCP with the default settings (TimeOut2 500 ms, tryCnt 3) and over a
// pseudo-terminal, unpaced and paced at 960 bytes/s. Goals: under 2 ms per TCP
// exchange; paced exchanges within 1.2x of the wire time of their bytes
// (request and reply).
#include "core/Dialogs.h"
#include "link/DeviceConnection.h"
#include "link/Frame.h"
#include "link/LinkTexts.h"
#include "tools/QvxSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr double WireBytesPerMs = 0.96;

// The default settings: TimeOut2 500 ms, tryCnt 3, TimeOut3 500 ms, serial 5000 ms.
LinkSettings defaults()
{
    return LinkSettings {};
}

SimConfig simConfig(bool paced)
{
    SimConfig c;
    c.clock = QDateTime(QDate(2024, 5, 1), QTime(10, 30));
    c.paced = paced;
    return c;
}

// One exchange per iteration; counters: ms per exchange, and for a paced line
// the ratio of that to the wire time of the bytes.
void run(benchmark::State &state, const Device_Rec &dev, const QString &command, bool paced)
{
    DeviceConnection connection; // its own link: nothing to reset between benchmarks
    connection.settings = defaults();
    qint64 wireBytes = 0;
    qint64 exchanges = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        const QString reply = connection.exchange(command, dev).reply;
        if (reply.isEmpty() || reply == LinkTexts::TimeOut) {
            state.SkipWithError("no reply");
            break;
        }
        // The cleaned reply lacks "$" and "}#"; the frame went the other way.
        wireBytes += reply.toUtf8().size() + 3 + BuildFrame(command, dev.ID).toUtf8().size();
        ++exchanges;
    }
    const double ms = exchanges ? t.nsecsElapsed() / 1e6 / exchanges : 0;
    state.counters["ms_per_exchange"] = ms;
    state.counters["exchanges_per_s"] = ms > 0 ? 1000.0 / ms : 0;
    if (paced && exchanges) {
        const double wireMs = wireBytes / WireBytesPerMs / exchanges;
        state.counters["wire_ms"] = wireMs;
        state.counters["ratio_to_wire"] = ms / wireMs;
    }
}

void BM_Tcp(benchmark::State &state)
{
    QvxSim sim(simConfig(false));
    if (!sim.listenTcp(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("listen failed");
        return;
    }
    Device_Rec dev;
    dev.ID = QStringLiteral("a");
    dev.IP = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    run(state, dev, state.range(0) ? Cmd::GetFullPara : Cmd::SenPara.arg(0), false);
}

void BM_Pty(benchmark::State &state)
{
    const bool paced = state.range(1) != 0;
    QvxSim sim(simConfig(paced));
    Device_Rec dev;
    dev.ID = QStringLiteral("a");
    dev.IP = sim.openPty();
    if (dev.IP.isEmpty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    run(state, dev, state.range(0) ? Cmd::GetFullPara : Cmd::GetLogDay.arg(3).arg(0).arg(2).arg(11),
        paced);
}

} // namespace

// Argument 0: a short reply (channel header / one day of log) or the whole
// settings document. Argument 1 (pty): paced.
BENCHMARK(BM_Tcp)->ArgName("settings")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pty)
    ->ArgNames({ "settings", "paced" })
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 1 })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScriptedDialogs quiet;
    setDialogs(&quiet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setDialogs(nullptr);
    return 0;
}
