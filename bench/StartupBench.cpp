// Start-up of the windowed program on a large site: QVX_202 is started as a
// process (offscreen) on a generated folder of 51 loggers with 204 reports of
// 270 days each, and ends itself once its main window has been painted
// (QVX202_QUIT_WHEN_SHOWN). The time is from launch to that exit.
// QVX202_STARTUP_FOLDER=DIR builds the folder in DIR and keeps it (to start the
// program on it by hand).
#include "bench/BenchReport.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

constexpr int Loggers = 51;
constexpr int Channels = 4;
constexpr int Days = 270;

// DeviceStatus.txt, Last_refresh.txt and this year's 204 reports. Addresses
// are loopback addresses nothing listens on: start-up opens no network link.
bool MakeSite(const QString &root)
{
    SYSTEMTIME today;
    DateToShamsi(today, QDate::currentDate());
    const int year2 = today.wYear % 100;
    QStringList status { QStringLiteral("timeout = 500,300,1000"), QStringLiteral("trycnt = 3"),
        QStringLiteral("refresh = 20"), QStringLiteral("online = 0"),
        QStringLiteral("header = Site"), QStringLiteral("picfile = ") };
    QStringList refresh { QStringLiteral(
        "Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute") };
    const QString folder = root + QString::number(year2);
    if (!QDir().mkpath(folder)) return false;
    const QByteArray report = encodeText(BenchYearReport(Days), TextEncoding::Utf8);
    for (int d = 1; d <= Loggers; ++d) {
        // A device ID is one character.
        const QString id
            = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO").mid(d - 1, 1);
        QStringList names;
        for (int k = 1; k <= Channels; ++k)
            names << QStringLiteral("S%1x%2").arg(d).arg(k);
        status << QStringLiteral("device  =Logger %1,127.0.%2.%3,%4,%5,%6,%7,%8,T,LAN,")
                      .arg(d)
                      .arg(200 + d / 250)
                      .arg(d % 250 + 1)
                      .arg(names[0], names[1], names[2], names[3], id);
        for (int k = 0; k < Channels; ++k) {
            refresh << QStringLiteral("%1,T,%2,0,%3,%4,%5,1,1,")
                           .arg(id)
                           .arg(k)
                           .arg(year2)
                           .arg(today.wMonth)
                           .arg(today.wDay);
            const QString name
                = QStringLiteral("%1/%2%3_%4.rep").arg(folder, id).arg(k + 1).arg(names[k]);
            if (!writeFileAtomic(name, report)) return false;
        }
    }
    return writeTextFile(root + QStringLiteral("DeviceStatus.txt"), status)
        && writeTextFile(root + QStringLiteral("Last_refresh.txt"), refresh);
}

void BM_StartupLargeSite(benchmark::State &state)
{
    std::optional<QTemporaryDir> tmp;
    QString root = qEnvironmentVariable("QVX202_STARTUP_FOLDER");
    if (root.isEmpty()) {
        tmp.emplace();
        root = tmp->path();
    }
    root = QDir(root).absolutePath() + u'/';
    if (!QDir().mkpath(root) || !MakeSite(root)) {
        state.SkipWithError("the site folder could not be made");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QVX202_HOME"), root);
    env.insert(QStringLiteral("QVX202_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    // Milliseconds from launch to the program's own exit; -1 when it failed.
    const auto startOnce = [&env] {
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(QVX_202_PATH), {});
        if (!program.waitForFinished(60000) || program.exitCode() != 0) {
            program.kill();
            program.waitForFinished();
            return -1.0;
        }
        return double(clock.nsecsElapsed()) / 1e6;
    };
    // A folder's first start makes the station key and records every report
    // in the ledger: a one-off, reported as its own figure.
    const double first = startOnce();
    for (auto _ : state) {
        const double ms = startOnce();
        if (first < 0 || ms < 0) {
            state.SkipWithError("QVX_202 did not start and end by itself");
            return;
        }
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["first_start_ms"] = first;
    state.counters["reports"] = Loggers * Channels;
    state.counters["days"] = Days;
}
BENCHMARK(BM_StartupLargeSite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

} // namespace

BENCHMARK_MAIN();
