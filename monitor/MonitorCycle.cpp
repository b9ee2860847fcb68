#include "monitor/MonitorCycle.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "monitor/Alarms.h"
#include "monitor/MonitorTexts.h"

#include <QCoreApplication>

using namespace MonitorTexts;

namespace {

bool stopped()
{
    return StopReading.load() != 0;
}

// The highest device index a pass visits: ProgSet.TotalDev kept inside the table.
int lastDevice()
{
    return std::min(ProgSet.TotalDev, MaxDevices - 1);
}

} // namespace

void MonitorHost::processMessages()
{
    QCoreApplication::processEvents();
}

MonitorCycle::MonitorCycle(MonitorHost &host)
    : m_host(host)
{
}

QString MonitorCycle::logPath() const
{
    if (!clockLogPath.isEmpty()) return clockLogPath;
    return findFileNoCase(ProgSet.RootDir, ClockLogName);
}

bool MonitorCycle::pollLive(int i, bool fullPass)
{
    const Device_Rec dev = Devices[size_t(i)];
    bool linked = true;
    if (IsNetworkDevice(dev) && !dev.IP.isEmpty()) linked = connect(dev) == ExchangeOutcome::Reply;
    // A refused or failed connection skips the device for this tick.
    MonitorReply r { ExchangeOutcome::NoLink, {} };
    if (linked && !stopped()) r = exchange(CmdOnline, dev);
    if (r.answered()) UpdateTemp(r.reply, i);
    if (alarmEngine && !stopped())
        alarmEngine->polled(dev, r.answered() ? ReadLiveReply(r.reply) : std::nullopt);
    m_host.polled(i, r.answered(), fullPass);
    return r.answered();
}

bool MonitorCycle::fullPass()
{
    m_host.setTimerEnabled(false);
    if (m_host.messageLineCount() > 0) m_host.showMessageWindow();
    for (int i = 0; i <= lastDevice(); ++i) {
        // Closing the window sets StopReading: no further frame goes out.
        if (stopped()) return false;
        ProgSet.CurDev = i;
        const bool answered = pollLive(i, true);
        m_host.processMessages();
        if (stopped()) return false;
        // A device that gave no live values gets no clock question either.
        if (!answered || ProgSet.TIMECHEAK != 1) continue;
        const Device_Rec &dev = Devices[size_t(i)];
        const MonitorReply clock = exchange(CmdTimeDate, dev);
        if (stopped()) return false;
        if (clock.answered()) (void)cheak_time(clock.reply, dev.ID);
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
        if (HourlyDownloadDue(now, m_lastDownload)) {
            m_lastDownload = now;
            m_host.setTimerEnabled(false);
            m_host.processMessages();
            m_host.downloadAll();
            if (stopped()) return;
            m_host.FormShow();
            m_host.processMessages();
            m_host.setTimerEnabled(true);
        }
        const int device = PeriodicPollDevice(ProgSet);
        if (device >= 0) {
            m_host.setTimerEnabled(false);
            pollLive(device, false);
            m_host.processMessages();
            m_host.setTimerEnabled(true);
            if (stopped()) return;
        }
    }
    m_host.setCaption(FormCaption);
    // No TCP connection lasts from one tick to the next.
    disconnect();
}

void MonitorCycle::UpdateTemp(const QString &str1, int index)
{
    const std::optional<LiveReading> r = ReadLiveReply(str1);
    if (!r) return;
    if (liveRead) liveRead(*r);
    for (int k = 0; k < 4; ++k)
        m_host.SetOnLineTemp(r->values[size_t(k)], r->id, index, k);

    const int shown = ShownDeviceIndex(r->id);
    if (shown < 0) return;
    for (int k = 0; k < 4; ++k) {
        const QString &name = Devices[size_t(shown)].Sensor[size_t(k)].Name;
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
}

bool MonitorCycle::cheak_time(const QString &str1, const QString &ID)
{
    SYSTEMTIME pc;
    const QDateTime now = Clock::now();
    DateToShamsi(pc, now);
    SYSTEMTIME device;
    if (!JSon2DateTime(str1, device)) return false;
    (void)AppendClockLog(logPath(),
        ClockLogRecord { now, ID, DeviceTimeText(device), ClockMinutesApart(pc, device) });
    if (alarmEngine) alarmEngine->clockChecked(ID, ClocksAgree(pc, device));
    if (!ClocksAgree(pc, device)) {
        for (const QString &line : ClockMismatchLines(ID, pc, device))
            m_host.addMessage(line);
    }
    return true;
}
