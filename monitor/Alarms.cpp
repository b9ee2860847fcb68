/*
 * Turns what each poll, clock check, heartbeat and one-second tick shows into raised and cleared
 * alarms, and gets them told. The inputs pass through the rule functions to raise() and clear(),
 * which build an event for record(); that appends it to the log and reads the log back into
 * m_book, which decides what is active. deliver() then sends what the book owes on each channel,
 * m_inFlight holds the sends still waiting, and delivered() logs each answer and calls deliver()
 * again. Settings and channels have to be in place first, and load() must run before the first
 * poll so that the rules know which alarms are open.
 */
#include "monitor/Alarms.h"

#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "monitor/MonitorTexts.h"
#include "report/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

QString limitText(const ChannelLimits &l)
{
    return QStringLiteral("%1..%2").arg(l.low).arg(l.high);
}

} // namespace

// The year folder follows the Shamsi year of `now`, so the limits come from the new year's report
// as soon as the year turns.
std::optional<ChannelLimits> ReportLimits(
    const QString &rootDir, const Device_Rec &dev, int sensor, const QDateTime &now)
{
    // sensor counts from 0 here, while alarms number channels from 1. An empty name means there is
    // no such channel.
    if (sensor < 0 || sensor >= MaxSensors || dev.Sensor[size_t(sensor)].Name.isEmpty())
        return std::nullopt;
    SYSTEMTIME today;
    DateToShamsi(today, now);
    const QString folder = ReportYearFolder(rootDir, today.wYear);
    const QString path
        = findFileNoCase(folder, ReportFileName(dev.ID, sensor, dev.Sensor[size_t(sensor)].Name));
    // Only the header line is needed.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<TextFile> text = [&]() -> std::optional<TextFile> {
        // The cut at 4096 bytes may fall inside a later line. That does no harm, since only the
        // first line is used.
        const QByteArray head = file.read(4096);
        return decodeText(head);
    }();
    if (!text || text->lines.isEmpty()) return std::nullopt;
    Chart_rec info;
    if (!ParseReportHeader(text->lines.first(), info)) return std::nullopt;
    // Written as a negated "less than" so that equal, reversed and NaN limits are all refused.
    // Limits of 0..0 would otherwise put almost every reading out of range.
    if (!(info.hys1L < info.hys1H)) return std::nullopt;
    return ChannelLimits { info.hys1L, info.hys1H };
}

int PollPeriodSeconds(const program_rec &set)
{
    // With timeouts of 3000, 2000 and 500 ms and tryCnt 2 this is 3000 * 3 = 9000 ms; a refresh of
    // 10 then gives 10 + 9 = 19 seconds. The + 999 rounds a part second up, so the period is never
    // too short for the exchange.
    const int exchangeMs = std::max({ set.TimeOut1, set.TimeOut2, set.TimeOut3, 1000 })
        * (std::max(set.tryCnt, 1) + 1);
    return std::max(set.refresh, 1) + (exchangeMs + 999) / 1000;
}

// Reads engine.settings as they are at the call, so they must be loaded before. The returned
// pointer is owned by engine.channels and dies with its entry there.
DesktopChannel *AddNoticeChannels(AlarmEngine &engine, const QString &onAlarm, bool desktop)
{
    const AlarmSettings &s = engine.settings;
    DesktopChannel *shown = nullptr;
    if (desktop) {
        auto channel = std::make_unique<DesktopChannel>();
        shown = channel.get();
        engine.channels.push_back(std::move(channel));
    }
    if (!s.smtp.isEmpty() && !s.mailto1.isEmpty())
        engine.channels.push_back(std::make_unique<MailChannel>(s));
    if (!s.webhook.isEmpty())
        engine.channels.push_back(std::make_unique<WebhookChannel>(s.webhook));
    if (!onAlarm.isEmpty()) engine.channels.push_back(std::make_unique<HookChannel>(onAlarm));
    return shown;
}

QString CurrentLoginName()
{
    // The effective user counts, not the one who logged in; the USER variable is asked only when
    // that ID has no account entry.
    if (const passwd *pw = getpwuid(geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER", QStringLiteral("unknown"));
}

// m_reader is built from m_root, not from the parameter, which has been moved from by then. This
// relies on m_root being declared before m_reader.
AlarmEngine::AlarmEngine(const ProgramState &state, QString rootDir, QString idPrefix)
    : m_state(state)
    , m_root(std::move(rootDir))
    , m_idPrefix(std::move(idPrefix))
    , m_reader(findFileNoCase(m_root, AlarmLogName))
{
    // Asked again for each named channel on each answered poll, so limits changed in a report take
    // effect without a restart.
    limitsOf = [this](const Device_Rec &dev, int sensor) {
        return ReportLimits(m_root, dev, sensor, Clock::now());
    };
    // -1 stands for an unknown figure, which neither raises nor clears the disk alarm.
    freeBytes = [this] {
        const QStorageInfo info(m_root);
        return info.isValid() ? info.bytesAvailable() : qint64(-1);
    };
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &AlarmEngine::housekeeping);
}

AlarmEngine::~AlarmEngine()
{
    // Channels answer into this object: they go first.
    channels.clear();
}

QString AlarmEngine::heartbeatPath() const
{
    return findFileNoCase(m_root, HeartbeatName);
}

void AlarmEngine::load()
{
    (void)readLog();
    // The rules' memory of what is raised comes from the open alarms, so a
    // restart neither raises them again nor forgets to clear them.
    for (const Alarm &a : m_book.alarms()) {
        // The other kinds need no entry here: they keep no rule state, and raise() and clear() ask
        // the book whether one is open.
        if (a.cleared) continue;
        if (a.kind == AlarmKind::Range) {
            RangeState &s = m_range[{ a.device, a.sensor }];
            s.raised = true;
            s.outSince = a.since;
        } else if (a.kind == AlarmKind::Silent) {
            // The count is set to its threshold with raised on, the state CountStep leaves after a
            // raise, so the first good reply clears the alarm.
            m_silent[a.device] = CountState { settings.silentafter, true };
        } else if (a.kind == AlarmKind::Clock) {
            m_clock[a.device] = CountState { 2, true };
        }
    }
}

void AlarmEngine::start()
{
    m_timer.start();
}

// eventSeen goes out once per event as it is read, changed only once after the whole batch, so a
// list is redrawn once however many lines arrived.
bool AlarmEngine::readLog()
{
    bool any = false;
    const bool ok = m_reader.readNew(m_book, [&](const AlarmEvent &e) {
        any = true;
        emit eventSeen(e);
    });
    if (any) emit changed();
    return ok;
}

void AlarmEngine::record(AlarmEvent e)
{
    // An event without a time gets the current one, which lets callers leave it unset.
    if (!e.time.isValid()) e.time = Clock::now();
    QString error;
    // The book learns the event by reading the log back, as every other
    // process does; when the log can't be written the event still counts here.
    if (AppendAlarmEvent(m_reader.path(), e, &error)) {
        (void)readLog();
    } else {
        m_book.apply(e);
        emit eventSeen(e);
        emit changed();
    }
}

void AlarmEngine::raise(AlarmKind kind, const QString &device, int sensor, const QString &name,
    const QString &value, const QString &limit)
{
    // Makes repeated calls harmless: checkHeartbeat() and housekeeping() call this each time they
    // find the condition, and only the first call writes an event.
    if (m_book.active(kind, device, sensor)) return;
    (void)readLog(); // another writer's last ID
    AlarmEvent e;
    e.event = QStringLiteral("raised");
    e.id = m_book.nextId(m_idPrefix);
    e.kind = kind;
    e.device = device;
    e.sensor = sensor;
    e.name = name;
    e.value = value;
    e.limit = limit;
    record(e);
}

// Does nothing without an active alarm, so callers may report each good outcome. The event carries
// just the ID and the last value; the ID ties it to the alarm it ends.
void AlarmEngine::clear(AlarmKind kind, const QString &device, int sensor, const QString &value)
{
    const Alarm *a = m_book.active(kind, device, sensor);
    if (!a) return;
    AlarmEvent e;
    e.event = QStringLiteral("cleared");
    e.id = a->id;
    e.value = value;
    record(e);
}

// Silence is counted for the device that was polled, but the values are judged for the device
// whose ID the reply carries. The two may differ.
void AlarmEngine::polled(const Device_Rec &dev, const std::optional<LiveReading> &live)
{
    beat();
    const QString &name = dev.Name;
    // With silentafter at 3 the third missed poll raises, further ones change nothing, and the
    // first usable reply clears.
    switch (CountStep(m_silent[dev.ID], !live.has_value(), settings.silentafter)) {
    case AlarmEdge::Raise:
        raise(AlarmKind::Silent, dev.ID, 0, name,
            QStringLiteral("%1 polls").arg(settings.silentafter), {});
        break;
    case AlarmEdge::Clear:
        clear(AlarmKind::Silent, dev.ID, 0);
        break;
    case AlarmEdge::None:
        break;
    }
    // No reply says nothing about the values, so the range states stay as they were.
    if (!live) {
        deliver();
        return;
    }
    // The values belong to the device that answered (its ID), as the chart shows them.
    const int shown = ShownDeviceIndex(m_state.Devices, live->id);
    if (shown >= 0) {
        const Device_Rec &owner = m_state.Devices[size_t(shown)];
        const QDateTime now = Clock::now();
        for (int k = 0; k < MaxSensors; ++k) {
            const Sensor_Rec &s = owner.Sensor[size_t(k)];
            if (s.Name.isEmpty()) continue;
            const QString &shownValue = live->values[size_t(k)];
            // The device's flag, or a sensor that reads "D.C." (disconnected):
            // both alarm as the window's notice and the program hook always did.
            const bool flag = shownValue.endsWith(MonitorTexts::AlarmMark)
                || shownValue.startsWith(MonitorTexts::Disconnected);
            const std::optional<ChannelLimits> limits
                = limitsOf ? limitsOf(owner, k) : std::nullopt;
            // A channel already in alarm goes on to RangeStep even when its limits have vanished,
            // because otherwise its alarm could not clear.
            if (!limits && !flag && !m_range[{ owner.ID, k + 1 }].raised) continue;
            // Without limits only the flag speaks.
            const ChannelLimits l = limits.value_or(ChannelLimits { -1e300, 1e300 });
            // Channels are 1 to MaxSensors in alarms because 0 means the device as a whole. The
            // states here use the same key that load() restores. Limits of 1e300 either way let
            // any ordinary number pass as inside.
            const AlarmEdge edge = RangeStep(m_range[{ owner.ID, k + 1 }], LiveNumber(shownValue),
                flag, l.low, l.high, now, settings);
            if (edge == AlarmEdge::Raise)
                raise(AlarmKind::Range, owner.ID, k + 1, s.Name, shownValue,
                    limits ? limitText(*limits) : QString());
            else if (edge == AlarmEdge::Clear)
                clear(AlarmKind::Range, owner.ID, k + 1, shownValue);
        }
    }
    deliver();
}

void AlarmEngine::clockChecked(const QString &id, bool agree)
{
    const int index = FindDeviceByID(m_state, id);
    const QString name = index >= 0 ? m_state.Devices[size_t(index)].Name : QString();
    // The threshold of 2 must match the count that load() restores for clock alarms.
    switch (CountStep(m_clock[id], !agree, 2)) {
    case AlarmEdge::Raise:
        raise(AlarmKind::Clock, id, 0, name, QStringLiteral("differ"), {});
        break;
    case AlarmEdge::Clear:
        clear(AlarmKind::Clock, id, 0);
        break;
    case AlarmEdge::None:
        break;
    }
    deliver();
}

void AlarmEngine::beat()
{
    const QString path = heartbeatPath();
    QFile file(path);
    // The first beat writes the poll period for the watchdog; later ones only
    // move the modification time.
    if (!file.exists()
        && !writeFileAtomic(path,
            QByteArray::number(PollPeriodSeconds(m_state.ProgSet)) + " "
                + QByteArray::number(getpid()) + "\n"))
        return;
    // ReadWrite does not truncate, so the period written by the first beat stays; the file has to
    // be open for its time to be set.
    if (file.open(QIODevice::ReadWrite))
        (void)file.setFileTime(Clock::now(), QFileDevice::FileModificationTime);
}

bool AlarmEngine::checkHeartbeat()
{
    const QFileInfo info(heartbeatPath());
    // Our own settings are only the fallback. A heartbeat file starting "19 " gives a period of 19
    // seconds, and the beat is then stale after 57.
    int period = PollPeriodSeconds(m_state.ProgSet);
    QFile file(info.filePath());
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int written = file.readLine(64).split(' ').value(0).trimmed().toInt(&ok);
        if (ok && written > 0) period = written;
    }
    const QDateTime beat = info.exists() ? info.lastModified() : QDateTime();
    const QDateTime now = Clock::now();
    if (HeartbeatStale(beat, now, period)) {
        raise(AlarmKind::Stopped, {}, 0, {},
            beat.isValid() ? QStringLiteral("last beat %1").arg(ShamsiTimeText(beat))
                           : QStringLiteral("no heartbeat"),
            {});
        return true;
    }
    clear(AlarmKind::Stopped, {}, 0);
    return false;
}

void AlarmEngine::housekeeping()
{
    (void)readLog();
    const QDateTime now = Clock::now();
    // Free space once a minute: it changes slowly.
    if (!m_lastDiskCheck.isValid() || m_lastDiskCheck.secsTo(now) >= 60 || m_lastDiskCheck > now) {
        // Also reached when the last check lies in the future, after the clock was set back;
        // without that the checks would pause until the old time came round again.
        m_lastDiskCheck = now;
        const qint64 free = freeBytes ? freeBytes() : -1;
        const QString value = QStringLiteral("%1 MB free").arg(free / (1024 * 1024));
        if (DiskLow(free, settings.diskmin))
            raise(AlarmKind::Disk, {}, 0, {}, value, QStringLiteral("%1 MB").arg(settings.diskmin));
        else if (free >= 0)
            clear(AlarmKind::Disk, {}, 0, value);
    }
    if (TestAlarmDue(now, settings.testalarm, m_book.lastTestDay())) {
        raise(AlarmKind::Test, {}, 0, {}, {}, {});
        // Nothing to wait for: it clears at once and stays listed until acknowledged.
        clear(AlarmKind::Test, {}, 0);
    }
    // Repeats and escalation of raised alarms nobody acknowledged.
    for (const Alarm &a : m_book.alarms()) {
        // An alarm that was acknowledged or has cleared gets no further rounds.
        if (a.acknowledged || a.cleared) continue;
        // Escalation happens once per alarm and goes before a repeat due in the same pass, so one
        // alarm gets at most one new round here. With escalate at 60, an alarm since 10:00
        // escalates at 11:00. 0 turns either off, and qint64 keeps minutes * 60 from overflowing.
        if (!a.escalated && settings.escalate > 0
            && a.since.secsTo(now) >= qint64(settings.escalate) * 60) {
            AlarmEvent e;
            e.event = QStringLiteral("escalated");
            e.id = a.id;
            e.round = a.round + 1;
            record(e);
        } else if (settings.alarmrepeat > 0
            && a.roundAt.secsTo(now) >= qint64(settings.alarmrepeat) * 60) {
            AlarmEvent e;
            e.event = QStringLiteral("repeated");
            e.id = a.id;
            e.round = a.round + 1;
            record(e);
        }
    }
    deliver();
}

Notice AlarmEngine::noticeFor(const Alarm &a) const
{
    Notice n;
    n.alarmId = a.id;
    n.kind = a.kind;
    n.device = a.device;
    n.sensor = a.sensor;
    n.value = a.value;
    n.limit = a.limit;
    n.since = a.since;
    n.round = a.round;
    n.escalated = a.escalated;
    // The alarm's name is the channel's when sensor is above 0, otherwise the device's. For a
    // channel alarm the device name comes from the present table and stays empty if the ID is
    // gone.
    if (a.sensor > 0) {
        n.channelName = a.name;
        const int index = FindDeviceByID(m_state, a.device);
        if (index >= 0) n.deviceName = m_state.Devices[size_t(index)].Name;
    } else {
        n.deviceName = a.name;
    }
    return n;
}

void AlarmEngine::deliver()
{
    const QDateTime now = Clock::now();
    // Copies: a channel may answer at once and change the book.
    std::vector<std::pair<Notice, QString>> jobs;
    for (const Alarm &a : m_book.alarms()) {
        for (const auto &channel : channels) {
            const QString c = channel->name();
            // A pair in m_inFlight is still waiting for its answer and is left out until
            // delivered() erases it.
            if (m_inFlight.count({ a.id, c }) || !DeliveryDue(a, c, now)) continue;
            jobs.emplace_back(noticeFor(a), c);
        }
    }
    for (const auto &[notice, c] : jobs) {
        for (const auto &channel : channels) {
            if (channel->name() != c) continue;
            // Must come before send(): a channel may answer inside that call, and an entry added
            // afterwards would never be erased and would block the pair for good.
            m_inFlight.insert({ notice.alarmId, c });
            const QString id = notice.alarmId;
            // The alarm may enter its next round while the answer is pending; the result is logged
            // for the round that was sent.
            const int round = notice.round;
            channel->send(
                notice, [this, id, channelName = c, round](bool ok, const QString &result) {
                    delivered(id, channelName, round, ok, result);
                });
        }
    }
}

void AlarmEngine::delivered(
    const QString &id, const QString &channel, int round, bool ok, const QString &result)
{
    // Erased first, so that the deliver() at the end can consider this pair again.
    m_inFlight.erase({ id, channel });
    AlarmEvent e;
    e.event = QStringLiteral("notified");
    e.id = id;
    e.channel = channel;
    e.round = round;
    e.ok = ok;
    // Masked before it goes anywhere, since the text ends up in the log and, on failure, as the
    // value of the channel alarm.
    e.result = RedactSecret(result, settings.smtppass);
    record(e);
    // A channel that fails is an alarm of its own (sent on the others); it
    // clears when the channel delivers again.
    if (ok)
        clear(AlarmKind::Channel, channel, 0);
    else
        raise(AlarmKind::Channel, channel, 0, channel, e.result, {});
    // The event just recorded may have opened a channel alarm, which is now owed to the channels.
    deliver();
}

bool AlarmEngine::acknowledge(
    const QString &id, const QString &user, const QString &reason, QString *error)
{
    (void)readLog();
    // Looked up only after reading the log, so alarms and acknowledgements written by other
    // processes count.
    const Alarm *a = m_book.find(id);
    if (!a) {
        if (error) *error = QStringLiteral("no alarm %1").arg(id);
        return false;
    }
    if (a->acknowledged) {
        if (error) *error = QStringLiteral("alarm %1 is acknowledged already").arg(id);
        return false;
    }
    AlarmEvent e;
    e.event = QStringLiteral("acknowledged");
    e.id = id;
    e.user = user;
    e.reason = reason;
    record(e);
    return true;
}
