// The viewer's speed on a full year: reading a 366-day report file and
// building one month view (goal: under 5 ms), and changing the month on a
// loaded report (goal: under 2 ms).
#include "bench/BenchReport.h"
#include "core/TextFile.h"
#include "viewer/MonthView.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QStringList yearReport()
{
    return BenchYearReport(366);
}

// The report is written once, before timing starts, so an iteration covers reading the file and
// building one view. info and comments are new in each pass, while the tables are allocated once
// and reused, which keeps their allocation out of the figure.
void BM_LoadYearAndBuildMonth(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a1_Year.rep"));
    if (!writeTextFile(path, yearReport())) {
        state.SkipWithError("cannot write the report");
        return;
    }
    const auto tables = std::make_unique<LoadedReport>();
    for (auto _ : state) {
        Chart_rec info;
        info.Avr_Hour = 3;
        MonthComments comments;
        const ReportOpenResult r = ReadReportForView(path, info, comments, *tables);
        // The month to build is the one the read left in info, so the read has to come first.
        MonthView view = BuildMonthView(info.Curr_Mon, info, ViewOptions { 3, true, true },
            tables->HourValue, tables->HourValid, comments);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_LoadYearAndBuildMonth)->Unit(benchmark::kMillisecond);

void BM_MonthChange(benchmark::State &state)
{
    Chart_rec info;
    MonthComments comments;
    const auto tables = std::make_unique<LoadedReport>();
    // The lines are loaded from memory before the loop, so neither file access nor parsing is
    // timed.
    if (!LoadReportFile(yearReport(), info, comments, *tables).ok) {
        state.SkipWithError("cannot load the report");
        return;
    }
    const int avr = int(state.range(0));
    int month = 1;
    for (auto _ : state) {
        MonthView view = BuildMonthView(month, info, ViewOptions { avr, true, true },
            tables->HourValue, tables->HourValid, comments);
        benchmark::DoNotOptimize(view);
        // Goes from 1 to 12 and back to 1 (12 % 12 + 1 = 1), so the time is spread over the months
        // instead of resting on one.
        month = month % 12 + 1;
    }
}
BENCHMARK(BM_MonthChange)->Arg(1)->Arg(3)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
