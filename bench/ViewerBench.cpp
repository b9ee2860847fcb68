// The viewer's speed on a full year: reading a 366-day report file and
// building one month view (goal: under 5 ms), and changing the month on a
// loaded report (goal: under 2 ms).
#include "core/TextFile.h"
#include "viewer/MonthView.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString code(int raw)
{
    return QString(QChar(60 + raw / 60)) + QChar(60 + raw % 60);
}

// A year of day lines for a "T" sensor, two comments, in file order.
QStringList yearReport()
{
    QStringList lines { QStringLiteral("SenPara,0,1,T,0,1,T,10,30,a,b,3,5,z") };
    int n = 0;
    for (int m = 1; m <= 12; ++m) {
        const int days = m <= 6 ? 31 : 30;
        for (int d = 1; d <= days && n < 366; ++d, ++n) {
            QString hours;
            for (int h = 0; h < 24; ++h)
                hours += (h == 7 && d % 5 == 0) ? QStringLiteral("??")
                                                : code(1000 + (n * 7 + h * 13) % 400);
            lines << QStringLiteral("%1,%2,%3,3,0").arg(m).arg(d).arg(hours);
        }
        lines << QStringLiteral("Comment,%1,1403/%1/02 checked").arg(m);
    }
    return lines;
}

void BM_LoadYearAndBuildMonth(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a1_Year.rep"));
    if (!writeTextFile(path, yearReport())) {
        state.SkipWithError("cannot write the report");
        return;
    }
    for (auto _ : state) {
        Chart_rec info;
        info.Avr_Hour = 3;
        MonthComments comments;
        const ReportOpenResult r = ReadReportForView(path, info, comments);
        MonthView view = BuildMonthView(
            info.Curr_Mon, info, ViewOptions { 3, true, true }, HourValue, HourValid, comments);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_LoadYearAndBuildMonth)->Unit(benchmark::kMillisecond);

void BM_MonthChange(benchmark::State &state)
{
    Chart_rec info;
    MonthComments comments;
    if (!LoadReportFile(yearReport(), info, comments).ok) {
        state.SkipWithError("cannot load the report");
        return;
    }
    const int avr = int(state.range(0));
    int month = 1;
    for (auto _ : state) {
        MonthView view = BuildMonthView(
            month, info, ViewOptions { avr, true, true }, HourValue, HourValid, comments);
        benchmark::DoNotOptimize(view);
        month = month % 12 + 1;
    }
}
BENCHMARK(BM_MonthChange)->Arg(1)->Arg(3)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
