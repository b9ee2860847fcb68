// qvx monitor --root DIR [--passes N] [--on-alarm PROGRAM] [--service]: the online
// monitor's cycle without a window, for the small PC beside the loggers.
// Live values go to stdout as the window's line titles show them, one line
// per sensor in polling order; the message-window lines (clock mismatches) and
// the download's progress go to stderr. Ctrl+C or SIGTERM stops it cleanly:
// the exchange under way ends, no file is left half written, exit 0.
// --service: run under systemd (Type=notify): ready once the first pass is
// scheduled, alive after every tick and every device polled, and each of its
// own stderr lines prefixed with its journal priority.
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "monitor/Alarms.h"
#include "monitor/MonitorCycle.h"
#include "sitedb/MonitorFeed.h"
#include "sitedb/StationPush.h"
#include "startup/Startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <systemd/sd-daemon.h>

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
    CliMonitor(CliProgress &progress, int passes, const QString &onAlarm, bool service)
        : m_progress(progress)
        , m_passesWanted(passes)
        , m_service(service)
        , m_alarms(ProgSet.RootDir)
    {
        const AlarmSettingsLoad load = LoadAlarmSettings(ProgSet.RootDir);
        for (const QString &e : load.errors)
            m_progress.print(e);
        m_alarms.settings = load.settings;
        // Desktop notices only when someone's notification service listens.
        const bool desktop = DesktopChannel().serviceAvailable();
        AddNoticeChannels(m_alarms, onAlarm, desktop);
        m_alarms.load();
        cycle.alarmEngine = &m_alarms;
        // From here on every alarm event, this run's or another process's
        // (`qvx ack`), is a line on stderr.
        QObject::connect(&m_alarms, &AlarmEngine::eventSeen, [this](const AlarmEvent &e) {
            // A raised alarm is critical for the journal, a failed notice an error.
            const char *level = e.event == u"raised" ? SD_CRIT
                : e.event == u"notified" && !e.ok    ? SD_ERR
                                                     : SD_NOTICE;
            print(level, AlarmEventText(e));
        });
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
        m_siteFeed = AttachSiteLiveFeed(cycle, ProgSet.RootDir, nullptr,
            [this](const QString &line) { m_progress.print(line); });
        m_watch.start();
        m_alarms.start();
        // Notices owed from before a restart go out now.
        m_alarms.deliver();
        cycle.FullPollPending = true;
        if (m_service) (void)sd_notify(0, "READY=1");
        QTimer::singleShot(0, [this] { tick(); });
    }

    [[nodiscard]] bool anyFailed() const { return m_anyFailed; }
    [[nodiscard]] int noticesUnderWay() const { return m_alarms.inFlight(); }

    MonitorCycle cycle { *this };

    void setTimerEnabled(bool on) override
    {
        if (on)
            m_timer.start();
        else
            m_timer.stop();
    }
    void addMessage(const QString &line) override { print(SD_WARNING, line); }
    void SetOnLineTemp(const QString &data, const QString &ID, int, int SenNum) override
    {
        if (const auto t = m_lines.OnlineTitleFor(data, ID, SenNum)) out(t->title);
    }
    // The program of --on-alarm is a notice channel of the alarm list now.
    void alarmNotice(const AlarmNotice &notice) override { out(notice.text()); }
    void downloadAll() override
    {
        (void)MonitorDownloadAll(&m_progress);
        // The site database named in DeviceStatus.txt, on a thread of its own.
        PushAfterRunInBackground(ProgSet.RootDir, QCoreApplication::instance(),
            [](const QString &line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); });
    }
    void FormShow() override
    {
        m_lines.MarkSensors();
        cycle.FullPollPending = true;
    }
    void polled(int device, bool answered, bool fullPass) override
    {
        // A full pass over many silent devices takes longer than a tick.
        if (m_service) (void)sd_notify(0, "WATCHDOG=1");
        if (!answered) m_anyFailed = true;
        // A round of periodic polls that reached the last device is a pass too.
        if (!fullPass && device >= std::min(ProgSet.TotalDev, MaxDevices - 1)) passDone();
    }
    void fullPassDone() override { passDone(); }

private:
    // Under systemd each stderr line starts with its journal priority ("<2>").
    void print(const char *level, const QString &line)
    {
        m_progress.print(m_service ? QString::fromLatin1(level) + line : line);
    }

    void tick()
    {
        // Alive for systemd's watchdog: the timer still ticks.
        if (m_service) (void)sd_notify(0, "WATCHDOG=1");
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
    bool m_service = false;
    bool m_anyFailed = false;
    bool m_inTick = false;
    AlarmEngine m_alarms;
    LiveChartModel m_lines; // the line titles' sensor names
    QTimer m_timer;
    QTimer m_watch;
    std::unique_ptr<SiteLiveFeed> m_siteFeed;
};

} // namespace

int verbMonitor(const QStringList &args)
{
    QString root = ProgramRootDir();
    int passes = 0;
    QString onAlarm;
    bool service = false;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == u"--root" && i + 1 < args.size())
            root = args[++i];
        else if (args[i] == u"--passes" && i + 1 < args.size())
            passes = args[++i].toInt(&ok);
        else if (args[i] == u"--on-alarm" && i + 1 < args.size())
            onAlarm = args[++i];
        else if (args[i] == u"--service")
            service = true;
        else
            ok = false;
        if (!ok || passes < 0) {
            std::fprintf(stderr,
                "usage: qvx monitor [--root DIR] [--passes N] [--on-alarm PROGRAM] [--service]\n");
            return ExitUsage;
        }
    }
    CliSession session(root);
    // Under systemd the download's lines and the load's messages are informational.
    if (service) session.progress.linePrefix = QString::fromLatin1(SD_INFO);
    installStopHandlers();
    CliMonitor monitor(session.progress, passes, onAlarm, service);
    monitor.start();
    const int status = QCoreApplication::exec();
    // Notices under way get their answer (each channel has its own time limit);
    // what can't finish is sent again by the next run.
    QElapsedTimer waited;
    waited.start();
    while (monitor.noticesUnderWay() > 0 && waited.elapsed() < 40000 && StopReading.load() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // A push after the last hourly download may still run: it ends first.
    WaitForSitePushes();
    if (service) (void)sd_notify(0, "STOPPING=1");
    if (StopReading.load() != 0) return ExitOk;
    return status;
}
