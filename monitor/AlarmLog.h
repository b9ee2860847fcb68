// AlarmLog.txt beside the program: one JSON object per line and event
// (raised, notified, repeated, escalated, acknowledged, cleared), appended with
// one write and flushed, and the alarm list rebuilt from it. Every process
// (the window, `qvx monitor`, `qvx ack`, `qvx watchdog`) appends to the same
// file and reads what the others wrote, so the list is a fold of the log: an
// alarm raised but never notified before a crash is still owed its notices
// after the restart.
#pragma once

#include "monitor/AlarmRules.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

inline const QString AlarmLogName = QStringLiteral("AlarmLog.txt");

struct AlarmEvent
{
    QDateTime time;
    QString event; // "raised", "notified", "repeated", "escalated", "acknowledged", "cleared"
    QString id;
    // raised
    AlarmKind kind = AlarmKind::Range;
    QString device; // device ID; for a channel alarm the channel's name
    int sensor = 0; // 1..4, 0 when the alarm is not about a channel
    QString name; // the channel's or device's name
    QString value;
    QString limit;
    // notified
    QString channel;
    bool ok = false;
    QString result; // "ok" or why it failed (secrets already masked)
    int round = 0; // which round of notices: 1 at raising, one more per repeat
    // acknowledged
    QString user;
    QString reason;
};

[[nodiscard]] QString AlarmEventLine(const AlarmEvent &e);
// The event for a person: "alarm 3 acknowledged by sara: door closed".
[[nodiscard]] QString AlarmEventText(const AlarmEvent &e);
// nullopt for a line that isn't a whole event (a torn or foreign line is skipped).
[[nodiscard]] std::optional<AlarmEvent> ParseAlarmEventLine(const QByteArray &line);
// One whole line (one write call on an unbuffered append, then flushed).
[[nodiscard]] bool AppendAlarmEvent(
    const QString &path, const AlarmEvent &e, QString *error = nullptr);

// The notice channels, in the order they are tried.
inline const QString ChannelDesktop = QStringLiteral("desktop");
inline const QString ChannelMail = QStringLiteral("mail");
inline const QString ChannelWebhook = QStringLiteral("webhook");
inline const QString ChannelHook = QStringLiteral("hook");

struct Delivery
{
    int round = 0; // the round the last attempt belonged to
    int failures = 0; // failed attempts in that round
    bool ok = false;
    QDateTime last;
    QString result;
};

struct Alarm
{
    QString id;
    AlarmKind kind = AlarmKind::Range;
    QString device;
    int sensor = 0;
    QString name;
    QString value;
    QString limit;
    QDateTime since;
    int round = 0;
    QDateTime roundAt;
    bool escalated = false;
    bool notified = false; // some channel delivered some round
    bool acknowledged = false;
    QString user;
    QString reason;
    QDateTime ackAt;
    bool cleared = false;
    QDateTime clearedAt;
    std::map<QString, Delivery> delivery; // by channel

    // On the list until it is both acknowledged and cleared.
    [[nodiscard]] bool open() const { return !acknowledged || !cleared; }
    // "raised", "notified", "acknowledged", "cleared" (cleared but never
    // acknowledged reads "cleared, not acknowledged").
    [[nodiscard]] QString state() const;
    // Per channel: "mail ok", "webhook failed 2x: ...".
    [[nodiscard]] QString deliveryText() const;
};

class AlarmBook
{
public:
    // Applies one event; applying the same event twice changes nothing more.
    void apply(const AlarmEvent &e);

    [[nodiscard]] const std::vector<Alarm> &alarms() const { return m_alarms; }
    [[nodiscard]] Alarm *find(const QString &id);
    [[nodiscard]] const Alarm *find(const QString &id) const;
    // The alarm of this kind, device and sensor that is not cleared yet.
    [[nodiscard]] const Alarm *active(AlarmKind kind, const QString &device, int sensor) const;
    // Open alarms not yet acknowledged.
    [[nodiscard]] int unacknowledged() const;
    // A fresh ID ("12"; `prefix` + number for a second writer such as the watchdog).
    [[nodiscard]] QString nextId(const QString &prefix = {}) const;
    // The day the last test alarm was raised (invalid: never).
    [[nodiscard]] QDate lastTestDay() const;

private:
    std::vector<Alarm> m_alarms;
    std::map<QString, size_t> m_index;
    long long m_maxNumber = 0;
};

// Reads the log's lines appended since the last call into a book, a whole
// line at a time (a line still being written is left for the next call).
class AlarmLogReader
{
public:
    explicit AlarmLogReader(QString path)
        : m_path(std::move(path))
    {
    }
    // false when the file exists but can't be read. `seen` gets every event read.
    bool readNew(AlarmBook &book, const std::function<void(const AlarmEvent &)> &seen = {});
    [[nodiscard]] const QString &path() const { return m_path; }

private:
    QString m_path;
    qint64 m_offset = 0;
};

// Whether channel `c` is owed a delivery of alarm `a` at `now`: the alarm has
// a round of notices not yet delivered on it, is not acknowledged, and a
// failed attempt's backoff has passed. A channel alarm is never sent on its
// own channel.
[[nodiscard]] bool DeliveryDue(const Alarm &a, const QString &c, const QDateTime &now);
