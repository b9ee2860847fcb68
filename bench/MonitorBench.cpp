// The online monitor's redraw with 30 sensors whose year reports are full:
// building the month's lines from reports kept in memory while their files
// are unchanged (DrawALLChart's work; goal: under 10 ms, 30 ms when one
// report changed), the window's whole DrawALLChart with its chart, and the
// full paint of the window offscreen.
#include "core/TextFile.h"
#include "monitor/ui/Unit_Show1.h"
#include "report/ReportFile.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

namespace {

QString code(int raw)
{
    return QString(QChar(60 + raw / 60)) + QChar(60 + raw % 60);
}

// A full year of hourly "T" readings.
QStringList yearReport(int variant)
{
    QStringList lines { QStringLiteral("SenPara,0,1,T,0,1,T,10,30,a,b,3,5,z") };
    int n = 0;
    for (int m = 1; m <= 12; ++m) {
        const int days = m <= 6 ? 31 : 30;
        for (int d = 1; d <= days && n < 366; ++d, ++n) {
            QString hours;
            for (int h = 0; h < 24; ++h)
                hours += code(1000 + (n * 7 + h * 13 + variant * 31) % 400);
            lines << QStringLiteral("%1,%2,%3,3,0").arg(m).arg(d).arg(hours);
        }
    }
    return lines;
}

// 30 named sensors over 8 devices, each with a full report of year 3.
struct Fixture
{
    QTemporaryDir dir;
    SYSTEMTIME month;
    ProgramState program;
    DeviceConnection connection; // the window's link; these benchmarks send nothing

    Fixture()
    {
        program.ProgSet.RootDir = dir.path() + u'/';
        QDir(dir.path()).mkdir(QStringLiteral("3"));
        int index = 0;
        for (int i = 0; i < 8 && index < 30; ++i) {
            Device_Rec &d = program.Devices[size_t(i)];
            d.ID = QString(QChar(u'a' + i));
            for (int k = 0; k < 4 && index < 30; ++k, ++index) {
                d.Sensor[size_t(k)].Name = QStringLiteral("Sensor%1").arg(index);
                d.Sensor[size_t(k)].ChartIndex = index;
                (void)writeTextFile(dir.filePath(QStringLiteral("3/")
                                        + ReportFileName(d.ID, k, d.Sensor[size_t(k)].Name)),
                    yearReport(index));
            }
            program.LastDevIndex = i;
        }
        program.ProgSet.TotalDev = program.LastDevIndex;
        month.wYear = 3;
        month.wMonth = 6;
    }
};

void BM_DrawAllLines30Sensors(benchmark::State &state)
{
    Fixture f;
    LiveChartModel model { f.program };
    for (auto _ : state) {
        const int read = model.DrawAll(f.month, f.program.ProgSet.RootDir);
        benchmark::DoNotOptimize(read);
    }
    state.counters["reports"] = model.DrawAll(f.month, f.program.ProgSet.RootDir);
}
BENCHMARK(BM_DrawAllLines30Sensors)->Unit(benchmark::kMillisecond);

// A redraw where one report changed since the last (a download appended to
// it): that one is read again, the other 29 come from memory.
void BM_DrawAllOneReportChanged(benchmark::State &state)
{
    Fixture f;
    LiveChartModel model { f.program };
    (void)model.DrawAll(f.month, f.program.ProgSet.RootDir);
    const QString changed = f.dir.filePath(QStringLiteral("3/")
        + ReportFileName(f.program.Devices[0].ID, 0, f.program.Devices[0].Sensor[0].Name));
    QStringList lines = yearReport(0);
    for (auto _ : state) {
        state.PauseTiming();
        lines.append(QStringLiteral("12,30,") + QString(48, u'?') + QStringLiteral(",3,0"));
        (void)writeTextFile(changed, lines);
        state.ResumeTiming();
        const int read = model.DrawAll(f.month, f.program.ProgSet.RootDir);
        benchmark::DoNotOptimize(read);
    }
    state.counters["file_reads"] = model.reports.fileReads();
}
BENCHMARK(BM_DrawAllOneReportChanged)->Unit(benchmark::kMillisecond);

void BM_DrawALLChartWindow30Sensors(benchmark::State &state)
{
    Fixture f;
    TForm_Show form(f.program, f.connection);
    form.resize(1280, 800);
    for (auto _ : state)
        form.DrawALLChart(f.month);
}
BENCHMARK(BM_DrawALLChartWindow30Sensors)->Unit(benchmark::kMillisecond);

void BM_FullPaintOffscreen30Sensors(benchmark::State &state)
{
    Fixture f;
    TForm_Show form(f.program, f.connection);
    form.resize(1280, 800);
    form.ShownMonth = f.month;
    form.FormResize();
    for (auto _ : state) {
        // The chart draws its layers again, then the window is painted whole.
        form.Chart2->replot();
        const QPixmap picture = form.grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_FullPaintOffscreen30Sensors)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
