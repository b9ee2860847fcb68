// A network site catching up after a month offline: 51 simulated loggers on 51
// loopback addresses (one qvx-sim process, --count 51), 4 channels each, 30 days
// to fetch, every reply 150 ms late, downloaded by the real `qvx download
// --parallel 51` in a process of its own. Goal: the whole catch-up within 1.3x
// of one device's own sequence (the same device downloaded alone). Beside it:
// the sequential run of 4 such devices against --parallel 4, and the peak RSS
// of the qvx process (its ru_maxrss from wait4()).
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "report/ReportFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int LatencyMs = 150;
constexpr int DaysBack = 30;
constexpr int Channels = 4;
constexpr qint64 DeadlineMs = 300000; // a qvx download that takes longer is killed
const QString SimTypes = QStringLiteral("THTP");
const QStringList ChannelNames { QStringLiteral("Temp"), QStringLiteral("Hum"),
    QStringLiteral("Temp2"), QStringLiteral("Press") };

// The device ID qvx-sim --count gives the k-th device from "a": a..z, then A..Z.
QString DeviceId(int k)
{
    return QString(QChar(k < 26 ? u'a' + k : u'A' + (k - 26)));
}

// CPU seconds (user and system) a process used so far, from /proc/PID/stat.
double ProcessCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which ends at the last ")".
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks; // utime, stime
}

double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().split(' ').value(0).toDouble();
}

// One qvx-sim process playing `count` devices from `firstAddress` on, port 54321.
class SimProcess
{
public:
    ~SimProcess() { stop(); }

    bool start(const QString &firstAddress, int count, const QDateTime &clock)
    {
        m_process.setProgram(QStringLiteral(QVX_SIM_PATH));
        m_process.setArguments({ QStringLiteral("--tcp"), firstAddress, QStringLiteral("--count"),
            QString::number(count), QStringLiteral("--id"), QStringLiteral("a"),
            QStringLiteral("--latency-ms"), QString::number(LatencyMs), QStringLiteral("--days"),
            QString::number(DaysBack), QStringLiteral("--types"), SimTypes,
            QStringLiteral("--clock"), clock.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) });
        m_process.start();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            const QString line = readLine(10000 - static_cast<int>(t.elapsed()));
            if (line == QLatin1String("ready")) return true;
            if (line.isNull() && m_process.state() == QProcess::NotRunning) break;
        }
        m_error = QString::fromUtf8(m_process.readAllStandardError()).trimmed();
        return false;
    }

    // The total of the `stats` lines: requests and overlaps of every transport.
    bool stats(int &requests, int &overlaps)
    {
        m_process.write("stats\n");
        for (;;) {
            const QString line = readLine(5000);
            if (line.isNull()) return false;
            if (!line.startsWith(QLatin1String("stats total "))) continue;
            requests = overlaps = -1;
            for (const QString &field : line.split(u' ')) {
                if (field.startsWith(QLatin1String("requests=")))
                    requests = field.section(u'=', 1).toInt();
                else if (field.startsWith(QLatin1String("overlaps=")))
                    overlaps = field.section(u'=', 1).toInt();
            }
            return requests >= 0 && overlaps >= 0;
        }
    }

    double cpuSeconds() const { return ProcessCpuSeconds(m_process.processId()); }
    QString error() const { return m_error; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    // The next line of its stdout; a null string after `ms` without one.
    QString readLine(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine()) {
            if (t.elapsed() >= ms || m_process.state() == QProcess::NotRunning) return {};
            m_process.waitForReadyRead(100);
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    QString m_error;
};

struct QvxRun
{
    bool started = false;
    bool timedOut = false; // killed at the deadline
    int exitCode = -1;
    double seconds = 0;
    double peakRssMb = 0; // ru_maxrss of the child
    double cpuSeconds = 0; // its user and system time
    double switches = 0; // its threads' context switches, voluntary ones mostly: wake-ups
    QString output;
};

// `qvx download --root ROOT --parallel N` as a child process, waited for with
// wait4() for its resource use. Its stdout and stderr go to `logPath`.
QvxRun RunQvxDownload(const QString &root, int parallel, const QString &logPath)
{
    QvxRun run;
    const QByteArray program = QVX_CLI_PATH;
    const QByteArray rootArg = QFile::encodeName(root);
    const QByteArray parallelArg = QByteArray::number(parallel);
    const QByteArray log = QFile::encodeName(logPath);
    char *argv[] = { const_cast<char *>(program.constData()), const_cast<char *>("download"),
        const_cast<char *>("--root"), const_cast<char *>(rootArg.constData()),
        const_cast<char *>("--parallel"), const_cast<char *>(parallelArg.constData()), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(
        &actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    run.started = true;
    int status = 0;
    rusage usage {};
    // Polled, so a download that hangs is killed at the deadline, not waited for.
    for (;;) {
        const pid_t ended = ::wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid || (ended < 0 && errno != EINTR)) break;
        if (t.elapsed() > DeadlineMs) {
            ::kill(pid, SIGKILL);
            while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
            run.timedOut = true;
            break;
        }
        ::usleep(10000);
    }
    run.seconds = t.nsecsElapsed() / 1e9;
    run.exitCode = !run.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakRssMb = usage.ru_maxrss / 1024.0; // kilobytes on Linux
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
    run.switches = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
    QFile f(logPath);
    if (f.open(QIODevice::ReadOnly)) run.output = QString::fromUtf8(f.readAll());
    return run;
}

// A program folder whose devices all have 30 days to catch up, the simulated
// devices it names, and the checks after the download.
class CatchUp
{
public:
    // `block` is the third byte of the devices' addresses 127.51.BLOCK.1...
    CatchUp(int devices, int block)
        : m_devices(devices)
        , m_firstAddress(QStringLiteral("127.51.%1.1").arg(block))
        , m_block(block)
    {
    }

    // Starts the devices and writes DeviceStatus.txt and Last_refresh.txt;
    // an empty string when ready, else what went wrong.
    QString prepare()
    {
        if (!m_root.isValid() || !m_logs.isValid()) return QStringLiteral("no temporary folder");
        // qvx reads the PC clock: the devices' clocks start from the same moment.
        const QDateTime now = QDateTime::currentDateTime();
        if (!m_sim.start(m_firstAddress, m_devices, now))
            return QStringLiteral("qvx-sim did not start on %1: %2")
                .arg(m_firstAddress, m_sim.error());
        DateToShamsi(m_today, now.date());
        // The download point: 30 days back, within this Solar Hijri year (a
        // run asks the days of the download point's year only).
        const int todayOfYear = ShamsiDayOfYear(m_today.wMonth, m_today.wDay);
        const int startDay = std::max(1, todayOfYear - DaysBack);
        m_days = todayOfYear - startDay + 1;
        int month = 0;
        int day = 0;
        DayOfYearToShamsi(startDay, month, day);

        const QString root = m_root.path() + u'/';
        QStringList status { QStringLiteral("timeout = 500,300,1000"),
            QStringLiteral("trycnt = 3") };
        QStringList refresh { QStringLiteral(
            "Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute") };
        for (int k = 0; k < m_devices; ++k) {
            const QString id = DeviceId(k);
            status.append(
                QStringLiteral("device  =Logger%1,127.51.%2.%3,%4,%5,%6,%7,%8,T,lan,")
                    .arg(k + 1)
                    .arg(m_block)
                    .arg(k + 1)
                    .arg(ChannelNames[0], ChannelNames[1], ChannelNames[2], ChannelNames[3], id));
            for (int c = 0; c < Channels; ++c)
                refresh.append(QStringLiteral("%1,T,%2,0,%3,%4,%5,1,1,")
                                   .arg(id)
                                   .arg(c)
                                   .arg(m_today.wYear)
                                   .arg(month)
                                   .arg(day));
        }
        if (!writeTextFile(root + QStringLiteral("DeviceStatus.txt"), status)
            || !writeTextFile(root + QStringLiteral("Last_refresh.txt"), refresh))
            return QStringLiteral("cannot write the program files in %1").arg(root);
        m_simCpuBefore = m_sim.cpuSeconds();
        return {};
    }

    QvxRun download(int parallel)
    {
        m_run = RunQvxDownload(
            m_root.path(), parallel, m_logs.filePath(QStringLiteral("qvx-download.txt")));
        return m_run;
    }

    // After the download: qvx ended with 0, every report file is there, the
    // devices saw every request and no link carried two exchanges at once.
    // An empty string when all holds.
    QString check()
    {
        m_simCpu = m_sim.cpuSeconds() - m_simCpuBefore;
        if (!m_run.started) return QStringLiteral("qvx did not start");
        if (m_run.timedOut)
            return QStringLiteral("qvx download did not end in %1 s").arg(DeadlineMs / 1000);
        if (m_run.exitCode != 0)
            return QStringLiteral("qvx download ended with %1: %2")
                .arg(m_run.exitCode)
                .arg(m_run.output.right(400));
        const QString folder = ReportYearFolder(m_root.path() + u'/', m_today.wYear) + u'/';
        for (int k = 0; k < m_devices; ++k) {
            for (int c = 0; c < Channels; ++c) {
                const QString path = folder + ReportFileName(DeviceId(k), c, ChannelNames[c]);
                if (!QFileInfo::exists(path)) return QStringLiteral("no report %1").arg(path);
            }
        }
        if (!m_sim.stats(m_requests, m_overlaps)) return QStringLiteral("no stats from qvx-sim");
        if (m_overlaps != 0)
            return QStringLiteral("%1 overlapping exchanges on a link").arg(m_overlaps);
        if (m_requests < expectedRequests())
            return QStringLiteral("%1 requests, %2 expected")
                .arg(m_requests)
                .arg(expectedRequests());
        return {};
    }

    // The header query and one request per day, per channel, per device.
    int expectedRequests() const { return m_devices * Channels * (1 + m_days); }
    int requests() const { return m_requests; }
    int days() const { return m_days; }
    double simCpuSeconds() const { return m_simCpu; }

private:
    int m_devices;
    QString m_firstAddress;
    int m_block;
    QTemporaryDir m_root;
    QTemporaryDir m_logs;
    SimProcess m_sim;
    SYSTEMTIME m_today {};
    int m_days = 0;
    QvxRun m_run;
    double m_simCpuBefore = 0;
    double m_simCpu = 0;
    int m_requests = 0;
    int m_overlaps = 0;
};

// A whole catch-up: devices started, files written, the download and its
// checks; `error` is empty when all went well.
std::unique_ptr<CatchUp> RunWhole(int devices, int parallel, int block, QvxRun &run, QString &error)
{
    auto scenario = std::make_unique<CatchUp>(devices, block);
    error = scenario->prepare();
    if (!error.isEmpty()) return scenario;
    run = scenario->download(parallel);
    error = scenario->check();
    return scenario;
}

void Fail(benchmark::State &state, const QString &error)
{
    state.SkipWithError(error.toStdString().c_str());
}

void BM_CatchUp51(benchmark::State &state)
{
    constexpr int Devices = 51;
    const double load = LoadAverage();

    // One device's own sequence: the same device alone, downloaded as today.
    QvxRun one;
    QString error;
    const int oneRequests = RunWhole(1, 1, 1, one, error)->requests();
    if (!error.isEmpty()) {
        Fail(state, QStringLiteral("one device: ") + error);
        return;
    }

    CatchUp all(Devices, 0);
    error = all.prepare();
    if (!error.isEmpty()) {
        Fail(state, error);
        return;
    }
    QvxRun run;
    for (auto _ : state)
        run = all.download(Devices);
    error = all.check();

    const double oneComputed = oneRequests * LatencyMs / 1000.0;
    state.counters["seconds"] = run.seconds;
    state.counters["slowest_device_seconds"] = one.seconds;
    state.counters["slowest_device_computed_s"] = oneComputed;
    state.counters["ratio"] = run.seconds / one.seconds;
    state.counters["ratio_computed"] = run.seconds / oneComputed;
    state.counters["peak_rss_mb"] = run.peakRssMb;
    state.counters["one_device_peak_rss_mb"] = one.peakRssMb;
    state.counters["qvx_cpu_s"] = run.cpuSeconds;
    state.counters["one_device_qvx_cpu_s"] = one.cpuSeconds;
    state.counters["qvx_context_switches"] = run.switches;
    state.counters["one_device_context_switches"] = one.switches;
    state.counters["sim_cpu_s"] = all.simCpuSeconds();
    state.counters["requests"] = all.requests();
    state.counters["days"] = all.days();
    state.counters["load_avg_before"] = load;
    if (!error.isEmpty()) Fail(state, error);
    std::printf("catch-up of %d devices x %d channels x %d days, %d ms a reply:\n"
                "  all side by side (--parallel %d): %.2f s, %d requests, peak RSS %.1f MB, "
                "qvx CPU %.2f s, qvx-sim CPU %.2f s\n"
                "  one device alone: %.2f s (%d requests x %d ms = %.2f s), qvx CPU %.2f s\n"
                "  ratio %.3f (goal <= 1.3), %.3f of the computed sequence; load average "
                "before %.2f\n",
        Devices, Channels, all.days(), LatencyMs, Devices, run.seconds, all.requests(),
        run.peakRssMb, run.cpuSeconds, all.simCpuSeconds(), one.seconds, oneRequests, LatencyMs,
        oneComputed, one.cpuSeconds, run.seconds / one.seconds, run.seconds / oneComputed, load);
}

void BM_FourDevices(benchmark::State &state)
{
    constexpr int Devices = 4;
    QvxRun sequential;
    QvxRun parallel;
    QString error;
    for (auto _ : state) {
        // Each run on devices and a program folder of its own.
        (void)RunWhole(Devices, 1, 2, sequential, error);
        if (!error.isEmpty()) {
            error = QStringLiteral("--parallel 1: ") + error;
            break;
        }
        (void)RunWhole(Devices, Devices, 3, parallel, error);
        if (!error.isEmpty()) error = QStringLiteral("--parallel 4: ") + error;
    }
    state.counters["sequential_4_seconds"] = sequential.seconds;
    state.counters["parallel_4_seconds"] = parallel.seconds;
    state.counters["speedup_4"] = parallel.seconds > 0 ? sequential.seconds / parallel.seconds : 0;
    state.counters["sequential_4_peak_rss_mb"] = sequential.peakRssMb;
    state.counters["parallel_4_peak_rss_mb"] = parallel.peakRssMb;
    if (!error.isEmpty()) Fail(state, error);
    std::printf("4 devices: --parallel 1 %.2f s, --parallel 4 %.2f s (%.2fx faster)\n",
        sequential.seconds, parallel.seconds,
        parallel.seconds > 0 ? sequential.seconds / parallel.seconds : 0);
}

} // namespace

BENCHMARK(BM_CatchUp51)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FourDevices)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
