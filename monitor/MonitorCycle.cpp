#include "monitor/MonitorCycle.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "link/DeviceJson.h"
#include "monitor/Alarms.h"
#include "monitor/MonitorTexts.h"

using namespace MonitorTexts;

namespace {

bool stopped()
{
    return StopReading.load() != 0;
}

// Why an exchange gave no reply to read (an empty reply counts as none).
QString NoReplyText(const ExchangeResult &r, const Device_Rec &dev)
{
    switch (r.end) {
    case ExchangeEnd::Reply:
    case ExchangeEnd::TimeOut:
        return QStringLiteral("no reply within the time-out");
    case ExchangeEnd::Cancelled:
        return QStringLiteral("stopped before the exchange");
    case ExchangeEnd::Refused:
        return QStringLiteral("the link was busy with another exchange");
    case ExchangeEnd::NoLink:
        break;
    }
    if (dev.ID.isEmpty()) return QStringLiteral("no device ID");
    if (dev.IP.isEmpty()) return QStringLiteral("no address");
    return QStringLiteral("no connection");
}

} // namespace

MonitorCycle::MonitorCycle(ProgramState &state, DeviceConnection &connection, MonitorHost &host)
    : exchange([&connection](const QString &command, const Device_Rec &dev) {
        return MonitorExchange(connection, command, dev);
    })
    , connect([&connection](const Device_Rec &dev) { return MonitorConnect(connection, dev); })
    , disconnect([&connection] { MonitorDisconnect(connection); })
    , linkHeld([&connection] { return MonitorLinkHeld(connection); })
    , m_state(state)
    , m_connection(connection)
    , m_host(host)
{
}

int MonitorCycle::lastDevice() const
{
    return std::min(m_state.ProgSet.TotalDev, MaxDevices - 1);
}

QString MonitorCycle::logPath() const
{
    if (!clockLogPath.isEmpty()) return clockLogPath;
    return findFileNoCase(m_state.ProgSet.RootDir, ClockLogName);
}

bool MonitorCycle::pollLive(int i, bool fullPass)
{
    const Device_Rec dev = m_state.Devices[size_t(i)];
    bool linked = true;
    if (IsNetworkDevice(dev) && !dev.IP.isEmpty()) linked = connect(dev) == ExchangeEnd::Reply;
    // A refused or failed connection skips the device for this tick.
    ExchangeResult r; // NoLink
    if (linked && !stopped()) r = exchange(CmdOnline, dev);
    QString why;
    const bool usable = r.answered() && UpdateTemp(r.reply, i, &why);
    if (!usable) {
        if (!r.answered()) why = NoReplyText(r, dev);
        m_host.pollProblem(i, why);
    }
    if (alarmEngine && !stopped())
        alarmEngine->polled(dev, usable ? ReadLiveReply(r.reply) : std::nullopt);
    m_host.polled(i, usable, fullPass);
    return usable;
}

bool MonitorCycle::fullPass()
{
    m_host.setTimerEnabled(false);
    if (m_host.messageLineCount() > 0) m_host.showMessageWindow();
    for (int i = 0; i <= lastDevice(); ++i) {
        // Closing the window sets StopReading: no further frame goes out.
        if (stopped()) return false;
        m_state.ProgSet.CurDev = i;
        const bool answered = pollLive(i, true);
        if (stopped()) return false;
        // A device that gave no live values gets no clock question either.
        if (!answered || m_state.ProgSet.TIMECHEAK != 1) continue;
        const Device_Rec &dev = m_state.Devices[size_t(i)];
        const ExchangeResult clock = exchange(CmdTimeDate, dev);
        if (stopped()) return false;
        QString why;
        if (clock.answered() && !cheak_time(clock.reply, dev.ID, &why)) m_host.clockProblem(i, why);
    }
    FullPollPending = false;
    m_host.setTimerEnabled(true);
    m_host.fullPassDone();
    return true;
}

void MonitorCycle::Timer1Timer()
{
    // A download run or a configuration exchange holds the link: this tick is
    // skipped (nothing is taken for a silent device) and the timer keeps running.
    if (alarmEngine) alarmEngine->beat();
    if (linkHeld && linkHeld()) return;
    if (FullPollPending && !fullPass()) return; // timer stays off, the pass stays pending
    if (stopped()) m_host.setTimerEnabled(false);
    if (m_host.showing() && !stopped()) {
        const QDateTime now = Clock::now();
        if (downloadDue(now)) {
            m_lastDownload = now;
            m_host.setTimerEnabled(false);
            const bool ran = m_host.downloadAll();
            if (stopped()) return;
            if (ran) {
                m_downloadRetry = {};
                m_host.FormShow();
            } else {
                // Another run (a qvx download, another window) holds the folder:
                // said once, then tried again one poll interval later this hour.
                if (!m_downloadRetry.isValid()) m_host.addMessage(DownloadDeferred);
                m_downloadRetry = now.addSecs(std::max(1, m_state.ProgSet.refresh));
            }
            m_host.setTimerEnabled(true);
        }
        const int device = PeriodicPollDevice(m_state.ProgSet);
        if (device >= 0) {
            m_host.setTimerEnabled(false);
            pollLive(device, false);
            m_host.setTimerEnabled(true);
            if (stopped()) return;
        }
    }
    m_host.setCaption(FormCaption);
    // No TCP connection lasts from one tick to the next.
    disconnect();
}

bool MonitorCycle::downloadDue(const QDateTime &now)
{
    if (HourlyDownloadDue(now, m_lastDownload)) return true;
    if (!m_downloadRetry.isValid()) return false;
    if (now.date() != m_downloadRetry.date()
        || now.time().hour() != m_downloadRetry.time().hour()) {
        m_downloadRetry = {}; // the hour is over: the next hour's download catches up
        return false;
    }
    return now >= m_downloadRetry;
}

bool MonitorCycle::UpdateTemp(const QString &str1, int index, QString *why)
{
    const std::optional<LiveReading> r = ReadLiveReply(str1, why);
    if (!r) return false;
    if (liveRead) liveRead(*r);
    for (int k = 0; k < 4; ++k)
        m_host.SetOnLineTemp(r->values[size_t(k)], r->id, index, k);

    const int shown = ShownDeviceIndex(m_state.Devices, r->id);
    if (shown < 0) return true;
    for (int k = 0; k < 4; ++k) {
        const QString &name = m_state.Devices[size_t(shown)].Sensor[size_t(k)].Name;
        if (name.isEmpty()) continue;
        const QString &value = r->values[size_t(k)];
        if (!m_alarms.rising(r->id, k + 1, value)) continue;
        AlarmNotice n;
        n.deviceId = r->id;
        n.sensor = k + 1;
        n.name = name;
        n.value = value;
        n.title = r->id + QString::number(k + 1) + u'_' + name + TitleSeparator + value;
        m_host.alarmNotice(n);
    }
    return true;
}

bool MonitorCycle::cheak_time(const QString &str1, const QString &ID, QString *why)
{
    SYSTEMTIME pc;
    const QDateTime now = Clock::now();
    DateToShamsi(pc, now);
    // Every field starts unset: a reply lacking one is no clock reading, and is
    // neither logged nor compared.
    SYSTEMTIME device;
    device.wYear = device.wMonth = device.wDay = device.wHour = device.wMinute = UnsetClockField;
    if (!JSon2DateTime(str1, device, why)) return false;
    if (const QString problem = DeviceClockProblem(device); !problem.isEmpty()) {
        if (why) *why = problem;
        return false;
    }
    (void)AppendClockLog(logPath(),
        ClockLogRecord { now, ID, DeviceTimeText(device), ClockMinutesApart(pc, device) });
    if (alarmEngine) alarmEngine->clockChecked(ID, ClocksAgree(pc, device));
    if (!ClocksAgree(pc, device)) {
        for (const QString &line : ClockMismatchLines(ID, pc, device))
            m_host.addMessage(line);
    }
    return true;
}
