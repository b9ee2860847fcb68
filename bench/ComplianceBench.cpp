// The month compliance report's speed on a full year: reading the report and
// working out the figures of all twelve months (goal: under 10 ms), and
// drawing one month's PDF (goal: under 300 ms).
#include "core/TextFile.h"
#include "viewer/Compliance.h"
#include "viewer/ui/ComplianceReport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString code(int raw)
{
    return QString(QChar(60 + raw / 60)) + QChar(60 + raw % 60);
}

// A year of a "T" sensor with limits 10..30: values 0..40 °C so that there
// are excursions on both sides, a "??" hour every fifth day, one comment a month.
QStringList yearReport()
{
    QStringList lines { QStringLiteral("SenPara,0,1,T,0,1,T,10,30,a,b,3,5,z") };
    int n = 0;
    for (int m = 1; m <= 12; ++m) {
        const int days = m <= 6 ? 31 : 30;
        for (int d = 1; d <= days && n < 365; ++d, ++n) {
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

void BM_ComplianceYear(benchmark::State &state)
{
    const QStringList lines = yearReport();
    for (auto _ : state) {
        const ReportHours report = ReadReportHours(lines);
        for (int m = 1; m <= 12; ++m) {
            ComplianceFigures f = ComputeCompliance(report, m);
            benchmark::DoNotOptimize(f);
        }
    }
}
BENCHMARK(BM_ComplianceYear)->Unit(benchmark::kMillisecond);

void BM_CompliancePdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a1_Year.rep"));
    if (!writeTextFile(path, yearReport())) {
        state.SkipWithError("cannot write the report");
        return;
    }
    MonthComments comments;
    ChartInfo.Avr_Hour = 3;
    (void)ReadReportForView(path, ChartInfo, comments);
    const ReportHours report = ReadReportHoursFile(path);
    const ComplianceFigures figures = ComputeCompliance(report, 7);
    for (auto _ : state) {
        const ComplianceReportPage page
            = CompliancePageFromLoaded(path, 7, ViewOptions {}, comments, {});
        QByteArray pdf = RenderCompliancePdf(page, figures);
        benchmark::DoNotOptimize(pdf);
    }
}
BENCHMARK(BM_CompliancePdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
