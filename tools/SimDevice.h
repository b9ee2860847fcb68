// The simulated logger's behaviour: what one device answers to each command of
// the catalogue, its clock, its generated log history and its settings
// document. No transport here (see QvxSim.h); tests may drive it directly.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

struct SimConfig
{
    QString id = QStringLiteral("a"); // device ID, one character
    QString name = QStringLiteral("QVX Sim");
    QString types
        = QStringLiteral("THTP"); // sensor type letter per channel; its length is the channel count
    int daysBack = 40; // log history kept before the clock's day
    QDateTime clock; // the device clock at start (local time); invalid: the PC clock
    int ussdPolls = 2; // answer polls that find no operator answer yet
    quint32 missingPermille = 30; // share of hours logged as "??"

    // Faults, changeable while running.
    bool silent = false; // no reply at all
    bool badChecksum = false; // reply checksum off by one
    bool hashOnly = false; // reply ends with "#" instead of "}#"
    QString noise; // text sent before the "$"
    int chunkSize = 0; // > 0: reply in pieces of this many bytes, "$" as a piece of its own
    int chunkDelayMs = 5; // pause between pieces
    bool message = false; // answer "Message..." instead of the payload
    int delayMs = 0; // pause before replying
    int latencyMs = 0; // the device's own answer time, waited on top of delayMs
    bool otherChannel = false; // GetLog replies name the next channel
    int closeAfter = -1; // >= 0: after this many answered requests, send half a reply and close
    qint64 garbageBytes = 0; // > 0: answer this many bytes without "#" instead of a reply
    bool paced = false; // serial output at 960 bytes/s

    // Raw replies, in order: a request whose body contains the key ("GetTemp",
    // "TimeDate", "GetFullPara", "GetFullStat") gets exactly these bytes, with
    // no "$", checksum or end marker added: whatever they hold (NUL, invalid
    // UTF-8, no "#" at all) goes out as it is. The first matching key wins.
    QList<std::pair<QString, QByteArray>> rawReplies;

    // Configuration pages: a settings write is answered without "SetResp" and
    // changes nothing (a device that does not accept the write).
    bool refuseSet = false;
    // Live values for the online monitor, changeable while running.
    QStringList
        liveValues; // entry k non-empty: Sensor<k> reads this text instead of the generated value
    int alarmMask = -1; // >= 0: the "Alarm" mask sent instead of the limit checks' bits
};

// The live-value settings by name, as "--live"/"--alarm-mask" and the stdin
// "set" line give them: "live" takes "V0,V1,V2,V3" (empty entries: generated),
// "alarm-mask" a number (empty or negative: from the limits). False for
// another name or a bad number.
bool setLiveOption(SimConfig &config, const QString &name, const QString &value);

// "KEY=FILE" (the --raw-reply option and the stdin "raw" line): the reply to
// requests holding KEY becomes FILE's bytes; "KEY=" drops KEY's raw reply.
// False, with *error, for a missing "=" or key, or a file that can't be read.
bool setRawReply(SimConfig &config, const QString &keyEqualsFile, QString *error = nullptr);

class SimDevice
{
public:
    explicit SimDevice(SimConfig config = {});

    [[nodiscard]] SimConfig &config() { return m_config; }
    [[nodiscard]] const SimConfig &config() const { return m_config; }

    // The body of a frame ("GetFullPara()", "SetFullPara(...)") in, the reply
    // payload out (what goes between "$" and ":").
    [[nodiscard]] QString answer(const QString &body);

    // "$" + payload + ":" + checksum + "," + id + "}#", faults that change
    // the text (checksum, end marker) applied.
    [[nodiscard]] QString frameReply(const QString &payload) const;

    // Device clock now (runs on from the configured start).
    [[nodiscard]] QDateTime now() const;
    void setClock(const QDateTime &moment);

    [[nodiscard]] int channels() const;
    // The 48 hour characters of one logged day (Solar Hijri y/m/d) of a channel.
    [[nodiscard]] QString dayCodes(int year2, int channel, int month, int day) const;
    // The generated value of a channel at a moment.
    [[nodiscard]] double value(int channel, const QDateTime &at) const;
    // Raw code 0..3599 of a value for a sensor type letter.
    [[nodiscard]] static int rawOf(QChar type, double value);

    [[nodiscard]] const nlohmann::ordered_json &settings() const { return m_settings; }
    [[nodiscard]] nlohmann::ordered_json &settings() { return m_settings; }

private:
    QString senPara(int channel) const;
    QString getLogDay(const QString &args) const;
    QString getTemp() const;
    QString timeDate() const;
    QString setTimeDate(const QString &args);
    QString writeMain(const QString &body);
    QString ussd(const QString &body);
    [[nodiscard]] QDate shamsiToDate(int year2, int month, int day) const;

    SimConfig m_config;
    QDateTime m_clockBase;
    QElapsedTimer m_clockRun;
    QDateTime m_erasedAt; // the log starts here after an erase
    bool m_alarmOff = false;
    int m_ussdWait = -1; // polls left before the answer; -1: no request pending
    QString m_ussdAnswer;
    nlohmann::ordered_json m_settings;
    nlohmann::ordered_json m_status;
};
