// Start-up's load of the program files at their size limit: a Last_refresh.txt
// of 4 MB (about 175 000 channel lines; a real one holds a few hundred bytes).
// Goal: under a second, and time in proportion to the size (the 1 MB and 2 MB
// runs show it).
#include "core/DeviceStatus.h"
#include "core/TextFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_LoadLastRefresh(benchmark::State &state)
{
    QTemporaryDir dir;
    ProgramState program; // what each load fills
    program.ProgSet.RootDir = dir.path() + u'/';
    if (!writeTextFile(dir.filePath(QStringLiteral("DeviceStatus.txt")),
            { QStringLiteral("device  =Store,COM3,Air,Door,,,a,T,Wireless,") })) {
        state.SkipWithError("cannot write DeviceStatus.txt");
        return;
    }
    const qint64 bytes = state.range(0) * 1024 * 1024 - 100;
    const QString line = QStringLiteral("a,T,0,0,3,6,20,11,30,");
    QStringList lines { QStringLiteral("Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute") };
    for (qint64 size = 0; size + line.size() + 2 <= bytes; size += line.size() + 2)
        lines.append(line);
    if (!writeTextFile(dir.filePath(QStringLiteral("Last_refresh.txt")), lines)) {
        state.SkipWithError("cannot write Last_refresh.txt");
        return;
    }
    for (auto _ : state) {
        const LoadReport r = LoadDeviceStatus(program);
        if (!r.ok()) state.SkipWithError("the load reported an error");
        benchmark::DoNotOptimize(program.LastDevIndex);
    }
    state.counters["lines"] = double(lines.size());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LoadLastRefresh)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
