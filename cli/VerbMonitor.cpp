// qvx monitor --root DIR [--passes N] [--on-alarm PROGRAM]: the online
// monitor's cycle without a window, for the small PC beside the loggers.
// Live values go to stdout as the window's line titles show them, one line
// per sensor in polling order; the message-window lines (clock mismatches) and
// the download's progress go to stderr. Ctrl+C or SIGTERM stops it cleanly:
// the exchange under way ends, no file is left half written, exit 0.
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "monitor/MonitorCycle.h"
#include "startup/Startup.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

void onStopSignal(int signal)
{
    StopReading = 1;
    // A second Ctrl+C ends the program at once.
    if (signal == SIGINT) std::signal(SIGINT, SIG_DFL);
}

void installStopHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void out(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class CliMonitor : public MonitorHost
{
public:
    CliMonitor(CliProgress &progress, int passes, QString onAlarm)
        : m_progress(progress)
        , m_passesWanted(passes)
        , m_onAlarm(std::move(onAlarm))
    {
        m_timer.setInterval(1000);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        // StopReading is set from a signal handler: look at it between ticks.
        m_watch.setInterval(100);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            if (StopReading.load() != 0 && !m_inTick) QCoreApplication::exit(ExitOk);
        });
        m_lines.MarkSensors();
    }

    void start()
    {
        m_watch.start();
        cycle.FullPollPending = true;
        QTimer::singleShot(0, [this] { tick(); });
    }

    [[nodiscard]] bool anyFailed() const { return m_anyFailed; }

    MonitorCycle cycle { *this };

    void setTimerEnabled(bool on) override
    {
        if (on)
            m_timer.start();
        else
            m_timer.stop();
    }
    void addMessage(const QString &line) override { m_progress.print(line); }
    void SetOnLineTemp(const QString &data, const QString &ID, int, int SenNum) override
    {
        if (const auto t = m_lines.OnlineTitleFor(data, ID, SenNum)) out(t->title);
    }
    void alarmNotice(const AlarmNotice &notice) override
    {
        out(notice.text());
        if (m_onAlarm.isEmpty()) return;
        // Run directly with an argument list: device text never reaches a shell.
        const QStringList args { notice.deviceId, QString::number(notice.sensor), notice.name,
            notice.value };
        if (!QProcess::startDetached(m_onAlarm, args))
            m_progress.print(QStringLiteral("cannot start %1").arg(m_onAlarm));
    }
    void downloadAll() override { (void)MonitorDownloadAll(&m_progress); }
    void FormShow() override
    {
        m_lines.MarkSensors();
        cycle.FullPollPending = true;
    }
    void polled(int device, bool answered, bool fullPass) override
    {
        if (!answered) m_anyFailed = true;
        // A round of periodic polls that reached the last device is a pass too.
        if (!fullPass && device >= std::min(ProgSet.TotalDev, MaxDevices - 1)) passDone();
    }
    void fullPassDone() override { passDone(); }

private:
    void tick()
    {
        if (StopReading.load() != 0) return;
        m_inTick = true;
        cycle.Timer1Timer();
        m_inTick = false;
    }

    void passDone()
    {
        ++m_passesDone;
        if (m_passesWanted > 0 && m_passesDone >= m_passesWanted) {
            m_timer.stop();
            QCoreApplication::exit(m_anyFailed ? ExitDeviceFailed : ExitOk);
        }
    }

    CliProgress &m_progress;
    int m_passesWanted = 0;
    int m_passesDone = 0;
    bool m_anyFailed = false;
    bool m_inTick = false;
    QString m_onAlarm;
    LiveChartModel m_lines; // the line titles' sensor names
    QTimer m_timer;
    QTimer m_watch;
};

} // namespace

int verbMonitor(const QStringList &args)
{
    QString root = ProgramRootDir();
    int passes = 0;
    QString onAlarm;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == u"--root" && i + 1 < args.size())
            root = args[++i];
        else if (args[i] == u"--passes" && i + 1 < args.size())
            passes = args[++i].toInt(&ok);
        else if (args[i] == u"--on-alarm" && i + 1 < args.size())
            onAlarm = args[++i];
        else
            ok = false;
        if (!ok || passes < 0) {
            std::fprintf(
                stderr, "usage: qvx monitor [--root DIR] [--passes N] [--on-alarm PROGRAM]\n");
            return ExitUsage;
        }
    }
    CliSession session(root);
    installStopHandlers();
    CliMonitor monitor(session.progress, passes, onAlarm);
    monitor.start();
    const int status = QCoreApplication::exec();
    if (StopReading.load() != 0) return ExitOk;
    return status;
}
