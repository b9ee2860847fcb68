// qvx monitor --root DIR [--passes N] [--on-alarm PROGRAM] [--service]: the online
// monitor's cycle without a window, for the small PC beside the loggers.
// Live values go to stdout as the window's line titles show them, one line
// per sensor in polling order; the message-window lines (clock mismatches) and
// the download's progress go to stderr; an exit 3 lists each device that gave
// no usable live values, with why, on stderr. Ctrl+C or SIGTERM stops it cleanly:
// the exchange under way ends, no file is left half written, exit 0.
// --service: run under systemd (Type=notify): ready once the first pass is
// scheduled, alive after every tick and every device polled, and each of its
// own stderr lines prefixed with its journal priority.
#include "cli/CliOutput.h"
#include "cli/CliProgress.h"
#include "cli/Verbs.h"
#include "monitor/Alarms.h"
#include "monitor/MonitorCycle.h"
#include "sitedb/MonitorFeed.h"
#include "sitedb/StationPush.h"
#include "startup/Startup.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QTimer>

#include <systemd/sd-daemon.h>

#include <csignal>
#include <cstdio>
#include <set>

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

class CliMonitor : public MonitorHost
{
    // First: the cycle below is made before the members under "private".
    ProgramState &m_state;
    DeviceConnection &m_connection;

public:
    CliMonitor(ProgramState &state, DeviceConnection &connection, CliProgress &progress, int passes,
        const QString &onAlarm, bool service)
        : m_state(state)
        , m_connection(connection)
        , m_progress(progress)
        , m_passesWanted(passes)
        , m_service(service)
        , m_alarms(state, state.ProgSet.RootDir)
    {
        const AlarmSettingsLoad load = LoadAlarmSettings(m_state.ProgSet.RootDir);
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
            if (StopReading.load() != 0 && !m_inTick) finish(ExitOk);
        });
        m_lines.MarkSensors();
    }

    void start()
    {
        m_siteFeed = AttachSiteLiveFeed(cycle, m_state, m_state.ProgSet.RootDir, nullptr,
            [this](const QString &line) { m_progress.print(line); });
        m_watch.start();
        m_alarms.start();
        // Notices owed from before a restart go out now.
        m_alarms.deliver();
        cycle.FullPollPending = true;
        if (m_service) (void)sd_notify(0, "READY=1");
        QTimer::singleShot(0, [this] { tick(); });
    }

    // One line per device that gave no usable live values in the run: its
    // ID, its address and why (the last reason seen).
    void printFailures()
    {
        for (const int i : m_failed) {
            const Device_Rec &dev = m_state.Devices[size_t(i)];
            m_progress.print(QStringLiteral("qvx monitor: device %1 at %2: %3")
                                 .arg(dev.ID.isEmpty() ? QStringLiteral("(no ID)") : dev.ID,
                                     dev.IP.isEmpty() ? QStringLiteral("(no address)") : dev.IP,
                                     m_why.value(i, QStringLiteral("no usable reply"))));
        }
    }

    MonitorCycle cycle { m_state, m_connection, *this };

    void setTimerEnabled(bool on) override
    {
        if (on && !m_finishing)
            m_timer.start();
        else
            m_timer.stop();
    }
    // Once finishing, the rest of the tick downloads and polls nothing more.
    [[nodiscard]] bool showing() const override { return !m_finishing; }
    void addMessage(const QString &line) override { print(SD_WARNING, line); }
    void SetOnLineTemp(const QString &data, const QString &ID, int, int SenNum) override
    {
        if (const auto t = m_lines.OnlineTitleFor(data, ID, SenNum)) CliOut(t->title);
    }
    // The program of --on-alarm is a notice channel of the alarm list now.
    void alarmNotice(const AlarmNotice &notice) override { CliOut(notice.text()); }
    bool downloadAll() override
    {
        bool refused = false;
        (void)MonitorDownloadAll(m_state, m_connection, &m_progress, &refused);
        // The site database named in DeviceStatus.txt, on a thread of its own.
        PushAfterRunInBackground(m_state, m_state.ProgSet.RootDir, QCoreApplication::instance(),
            [](const QString &line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); });
        return !refused;
    }
    void FormShow() override
    {
        m_lines.MarkSensors();
        cycle.FullPollPending = true;
    }
    void pollProblem(int device, const QString &why) override { m_why[device] = why; }
    void clockProblem(int device, const QString &why) override
    {
        const Device_Rec &dev = m_state.Devices[size_t(device)];
        m_progress.print(QStringLiteral("qvx monitor: device %1 at %2: no clock check: %3")
                             .arg(dev.ID, dev.IP, why));
    }
    void polled(int device, bool answered, bool fullPass) override
    {
        // A full pass over many silent devices takes longer than a tick.
        if (m_service) (void)sd_notify(0, "WATCHDOG=1");
        if (!answered) {
            m_anyFailed = true;
            m_failed.insert(device);
        }
        // A round of periodic polls that reached the last device is a pass too.
        if (!fullPass && device >= std::min(m_state.ProgSet.TotalDev, MaxDevices - 1)) passDone();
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
        if (StopReading.load() != 0 || m_finishing) return;
        m_inTick = true;
        cycle.Timer1Timer();
        m_inTick = false;
    }

    void passDone()
    {
        ++m_passesDone;
        if (m_passesWanted > 0 && m_passesDone >= m_passesWanted)
            finish(m_anyFailed ? ExitDeviceFailed : ExitOk);
    }

    // The last step: no more ticks; the failed devices listed; notices under
    // way get their answer (each channel has its own time limit, what can't
    // finish is sent again by the next run), unless a stop was asked for.
    void finish(int status)
    {
        if (m_finishing) return;
        m_finishing = true;
        m_timer.stop();
        m_watch.stop();
        if (status == ExitDeviceFailed) printFailures();
        ExitWhen(
            [this] { return m_alarms.inFlight() == 0 || StopReading.load() != 0; }, 40000, status);
    }

    CliProgress &m_progress;
    int m_passesWanted = 0;
    int m_passesDone = 0;
    bool m_service = false;
    bool m_anyFailed = false;
    std::set<int> m_failed; // devices whose live values never came usable
    QHash<int, QString> m_why; // the last reason per device
    bool m_inTick = false;
    bool m_finishing = false;
    AlarmEngine m_alarms;
    LiveChartModel m_lines { m_state }; // the line titles' sensor names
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
    // The monitor's cycle, its alarms and its hourly download read the device
    // table and the settings from this state.
    ProgramState state;
    CliSession session(state, root);
    // Under systemd the download's lines and the load's messages are informational.
    if (service) session.progress.linePrefix = QString::fromLatin1(SD_INFO);
    // A device list or download record that could not be read would poll a
    // partial table, and the hourly download would rewrite Last_refresh.txt
    // from it: nothing runs, as `qvx download` refuses the same folder.
    if (!session.load.ok()) {
        session.progress.print(QStringLiteral(
            "qvx monitor: the program folder's files could not be read; nothing was polled"));
        return 1;
    }
    // The monitor's polls and hourly download exchange through the session's
    // connection, which loading the folder set to its network settings.
    installStopHandlers();
    CliMonitor monitor(
        session.state, session.connection, session.progress, passes, onAlarm, service);
    monitor.start();
    const int status = QCoreApplication::exec();
    // A push after the last hourly download may still run: it ends first.
    WaitForSitePushes();
    if (service) (void)sd_notify(0, "STOPPING=1");
    if (StopReading.load() != 0) return ExitOk;
    return status;
}
