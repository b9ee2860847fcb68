// The month compliance report's speed on a full year: reading the report and
// working out the figures of all twelve months (goal: under 10 ms), and
// drawing one month's PDF (goal: under 300 ms).
#include "bench/BenchReport.h"
#include "core/TextFile.h"
#include "viewer/Compliance.h"
#include "viewer/ui/ComplianceReport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QStringList yearReport()
{
    return BenchYearReport(365);
}

// The report lines are built once before the loop, so an iteration covers one parse of them in
// memory and twelve month computations, with no disk access.
void BM_ComplianceYear(benchmark::State &state)
{
    const QStringList lines = yearReport();
    for (auto _ : state) {
        const ReportHours report = ReadReportHours(lines);
        for (int m = 1; m <= 12; ++m) {
            ComplianceFigures f = ComputeCompliance(report, m);
            // Nothing reads f, so without this the compiler could drop the work being timed.
            benchmark::DoNotOptimize(f);
        }
    }
}
BENCHMARK(BM_ComplianceYear)->Unit(benchmark::kMillisecond);

// Writing, loading and computing month 7 happen once, untimed; an iteration builds the page and
// renders it. The 7 passed to ComputeCompliance and to CompliancePageFromLoaded must stay equal,
// or the page and its figures would cover different months.
void BM_CompliancePdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a1_Year.rep"));
    if (!writeTextFile(path, yearReport())) {
        state.SkipWithError("cannot write the report");
        return;
    }
    MonthComments comments;
    Chart_rec ChartInfo;
    ChartInfo.Avr_Hour = 3;
    const auto tables = std::make_unique<LoadedReport>();
    (void)ReadReportForView(path, ChartInfo, comments, *tables);
    const ReportHours report = ReadReportHoursFile(path);
    const ComplianceFigures figures = ComputeCompliance(report, 7);
    for (auto _ : state) {
        const ComplianceReportPage page = CompliancePageFromLoaded(
            ProgramState {}, path, 7, ViewOptions {}, ChartInfo, *tables, comments, {});
        QByteArray pdf = RenderCompliancePdf(page, figures);
        benchmark::DoNotOptimize(pdf);
    }
}
BENCHMARK(BM_CompliancePdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first. A
    // non-empty value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so a mistyped one is still there and
    // ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
