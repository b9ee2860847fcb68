// The alarm list of one monitor (window or `qvx monitor`) or one watchdog run:
// it applies the rules of AlarmRules.h to what each poll saw, writes every
// change to AlarmLog.txt, reads what other processes wrote there (an
// acknowledgement made by `qvx ack`), repeats and escalates notices, and hands
// what is owed to the notice channels, retrying with backoff. A channel that
// fails becomes an alarm of its own, sent on the channels that still work.
// Runs on the UI thread; channels answer there.
#pragma once

#include "core/ProgramState.h"
#include "core/Unit_Dev.h"
#include "monitor/AlarmLog.h"
#include "monitor/Monitor.h"
#include "monitor/Notify.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

inline const QString HeartbeatName = QStringLiteral("MonitorHeartbeat.txt");

// Low and high limit of a channel, as the month chart draws them.
struct ChannelLimits
{
    double low = 0;
    double high = 0;
};

// The limits in the header of the channel's report file of this year
// (sensor: 0..3); nullopt without a readable report.
[[nodiscard]] std::optional<ChannelLimits> ReportLimits(
    const QString &rootDir, const Device_Rec &dev, int sensor, const QDateTime &now);

// Seconds the monitor may take between two heartbeats in normal work: the
// poll period plus the longest exchange (every try timing out).
[[nodiscard]] int PollPeriodSeconds(const program_rec &set);

class AlarmEngine : public QObject
{
    Q_OBJECT
public:
    // state: the device table that names devices and channels, and the
    // settings the heartbeat's poll period comes from (read, never written).
    // idPrefix: IDs this writer gives ("" for the monitor, "w" for the watchdog).
    explicit AlarmEngine(const ProgramState &state, QString rootDir, QString idPrefix = {});
    ~AlarmEngine() override;

    AlarmSettings settings;
    std::vector<std::unique_ptr<NoticeChannel>> channels;
    // Where a channel's limits come from (tests set fixed ones).
    std::function<std::optional<ChannelLimits>(const Device_Rec &, int sensor)> limitsOf;
    // Free bytes on the program folder's file system (tests set a figure).
    std::function<qint64()> freeBytes;

    // Reads the log (alarms of earlier runs and of other processes); call
    // once before the first poll, then housekeeping() does it.
    void load();
    // Starts the one-second housekeeping timer.
    void start();

    // A live-value poll of dev: live is its reading when the reply was usable.
    void polled(const Device_Rec &dev, const std::optional<LiveReading> &live);
    // One clock check of device `id`.
    void clockChecked(const QString &id, bool agree);
    // Writes or touches the heartbeat (the monitor's, every tick and poll).
    void beat();
    // Raises "monitor stopped" when the heartbeat is stale, clears it when it
    // is fresh again (the watchdog). True when it was stale.
    bool checkHeartbeat();
    // The log's new lines, disk space, the daily test alarm, repeats,
    // escalation and the deliveries that are due.
    void housekeeping();
    // Sends what is owed now.
    void deliver();

    // Acknowledges one alarm in the log; false (with *error) when there is no
    // such alarm or it is acknowledged already.
    [[nodiscard]] bool acknowledge(
        const QString &id, const QString &user, const QString &reason, QString *error = nullptr);

    [[nodiscard]] const AlarmBook &book() const { return m_book; }
    [[nodiscard]] int inFlight() const { return int(m_inFlight.size()); }
    [[nodiscard]] QString logPath() const { return m_reader.path(); }
    [[nodiscard]] QString heartbeatPath() const;

signals:
    // The list changed (an alarm came, went, was acknowledged or notified).
    void changed();
    // One event of the log, this writer's or another's, as it is read.
    void eventSeen(const AlarmEvent &e);

private:
    bool readLog();
    void record(AlarmEvent e);
    void raise(AlarmKind kind, const QString &device, int sensor, const QString &name,
        const QString &value, const QString &limit);
    void clear(AlarmKind kind, const QString &device, int sensor, const QString &value = {});
    void delivered(
        const QString &id, const QString &channel, int round, bool ok, const QString &result);
    [[nodiscard]] Notice noticeFor(const Alarm &a) const;

    const ProgramState &m_state;
    QString m_root;
    QString m_idPrefix;
    AlarmBook m_book;
    AlarmLogReader m_reader;
    std::map<std::pair<QString, int>, RangeState> m_range;
    std::map<QString, CountState> m_silent;
    std::map<QString, CountState> m_clock;
    std::set<std::pair<QString, QString>> m_inFlight; // (alarm, channel)
    QDateTime m_lastDiskCheck;
    QTimer m_timer;
};

// Gives the engine the channels its settings ask for: mail with a server and
// a first recipient, the webhook with a URL, the program hook with a program,
// desktop notices when `desktop` is set. Returns the desktop channel (for its
// tray fallback), or null.
DesktopChannel *AddNoticeChannels(AlarmEngine &engine, const QString &onAlarm, bool desktop);

// The login name of whoever runs this process (acknowledgements carry it).
[[nodiscard]] QString CurrentLoginName();
