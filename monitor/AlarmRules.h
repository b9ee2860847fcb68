// The alarm rules as plain functions over what one poll saw: a value out of
// its limits for longer than the delay, a device that stays silent, a clock
// that differs twice, a full disk, a stale heartbeat, the daily test alarm.
// Also the alarm settings of DeviceStatus.txt. No files are written and no
// notice is sent here; Alarms.h keeps the alarm list and the log.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

enum class AlarmKind {
    Range, // a live value past a limit, or the device's own alarm flag
    Silent, // no usable reply for `silentafter` polls in a row
    Clock, // the clock check said "differ" twice in a row
    Disk, // the program folder's file system is nearly full
    Stopped, // the monitor's heartbeat is stale
    Test, // the daily test alarm
    Channel, // a notice channel that cannot deliver
};

// The kind as AlarmLog.txt and `qvx alarms` write it ("range", "silent" ...).
[[nodiscard]] QString AlarmKindName(AlarmKind kind);
[[nodiscard]] std::optional<AlarmKind> AlarmKindFromName(const QString &name);

// The alarm and notice settings (DeviceStatus.txt lines "key = value").
struct AlarmSettings
{
    int alarmdelay = 0; // minutes a value must stay out before it alarms
    double alarmdeadband = 0.5; // in the channel's unit, inside the limits, to clear
    int silentafter = 3; // unanswered polls in a row
    int diskmin = 200; // MB free on the program folder's file system
    int alarmrepeat = 30; // minutes between notices while not acknowledged
    int escalate = 60; // minutes until the second recipients are told as well
    std::optional<QTime> testalarm; // off by default
    QString smtp; // smtp://host:port (STARTTLS required) or smtps://host:port
    QString smtpca; // CA file for the server's certificate; empty: the system's
    QString smtpuser;
    QString smtppass;
    QString mailfrom;
    QStringList mailto1;
    QStringList mailto2;
    QString webhook; // http(s) URL
};

struct AlarmSettingsLoad
{
    AlarmSettings settings;
    QStringList errors; // one message per bad value; the default stays then
};

// Reads the alarm keys from the lines of DeviceStatus.txt (`fileName` names it
// in messages). A key is the text before the first "=", trimmed, any letter
// case; the value is everything after it (so "mailto1 = a@x, b@y" and a URL
// keep their commas and colons). Numbers must be whole numbers of at least 0
// (the deadband a decimal number with "."); a bad one is reported like the
// other settings and leaves its default.
[[nodiscard]] AlarmSettingsLoad ParseAlarmSettings(
    const QStringList &lines, const QString &fileName);
// The same from rootDir's DeviceStatus.txt; a missing file gives the defaults.
[[nodiscard]] AlarmSettingsLoad LoadAlarmSettings(const QString &rootDir);

// "***" for a secret that is set, "" for one that isn't: what every window,
// log and command output shows instead of a password.
[[nodiscard]] QString MaskSecret(const QString &secret);
// The settings as "key = value" lines with the password masked.
[[nodiscard]] QStringList AlarmSettingsLines(const AlarmSettings &s);
// Text with every occurrence of the secret replaced by "***" (error messages
// that might echo a URL or a login).
[[nodiscard]] QString RedactSecret(QString text, const QString &secret);

// ---- Rules ---------------------------------------------------------------------

enum class AlarmEdge { None, Raise, Clear };

// One channel's out-of-range state between polls.
struct RangeState
{
    QDateTime outSince; // invalid: the value is inside
    bool raised = false;
};

// One reading of a channel. value: nullopt when it isn't a number (the sensor
// reads "D.C."); such a reading changes nothing. Out: above high, below low, or
// the device's flag set. Raises once the value has stayed out for `alarmdelay`
// minutes; clears only when the flag is off and the value is inside by the
// deadband (low + deadband <= v <= high - deadband), so a value hovering at a
// limit gives one alarm.
[[nodiscard]] AlarmEdge RangeStep(RangeState &state, std::optional<double> value, bool flag,
    double low, double high, const QDateTime &now, const AlarmSettings &settings);

// Counts bad outcomes in a row: raises when the count reaches `threshold`,
// clears on the first good one after a raise.
struct CountState
{
    int count = 0;
    bool raised = false;
};
[[nodiscard]] AlarmEdge CountStep(CountState &state, bool bad, int threshold);

// Below `diskminMb` megabytes (of 1024 * 1024 bytes) free. An unknown free
// space (negative) is not low.
[[nodiscard]] bool DiskLow(qint64 freeBytes, int diskminMb);

// The heartbeat (its modification time) is older than three poll periods.
// An invalid time (no heartbeat file) counts as stale.
[[nodiscard]] bool HeartbeatStale(const QDateTime &beat, const QDateTime &now, int periodSeconds);

// The daily test alarm is due once `at` has passed today and none was raised
// today yet (lastDay is the day of the last one).
[[nodiscard]] bool TestAlarmDue(
    const QDateTime &now, const std::optional<QTime> &at, const QDate &lastDay);

// Minutes until a delivery that failed `failures` times is tried again:
// 1, 2, 4, 8, 16, then 30.
[[nodiscard]] int RetryDelayMinutes(int failures);

// The value text as a number ("21.5", "21.5(Alarm)"); nullopt for "D.C." or
// anything that isn't one.
[[nodiscard]] std::optional<double> LiveNumber(const QString &shown);
