// The online monitor's timer cycle: one tick of Timer1Timer (the full pass,
// the hourly download, the periodic poll), UpdateTemp and cheak_time. The same
// object runs inside the window TForm_Show and inside `qvx monitor`; what
// differs (drawing, the message window, the timer itself) is behind
// MonitorHost. Runs on the UI thread: exchanges wait in the link's local event
// loop, and re-entry is kept out by switching the host's timer off around
// every pass, poll and download.
#pragma once

#include "monitor/Monitor.h"
#include "monitor/MonitorLink.h"

#include <QDateTime>

#include <functional>

class AlarmEngine;

// What the cycle needs from the window or the command line around it.
class MonitorHost
{
public:
    virtual ~MonitorHost() = default;
    virtual void setTimerEnabled(bool on) = 0; // Timer1
    [[nodiscard]] virtual bool showing() const { return true; }
    virtual void processMessages(); // let pending window messages run
    // The message window: its line count, show it, add a line.
    [[nodiscard]] virtual int messageLineCount() const { return 0; }
    virtual void showMessageWindow() { }
    virtual void addMessage(const QString &line) = 0;
    // Part of UpdateTemp: one sensor's live value for its line title.
    virtual void SetOnLineTemp(const QString &data, const QString &ID, int Index2, int SenNum) = 0;
    // A sensor's "(Alarm)" rose or its value turned "D.C.".
    virtual void alarmNotice(const AlarmNotice &notice) = 0;
    // The download of all devices, then the window's FormShow (which redraws
    // the month and asks for a full pass).
    virtual void downloadAll() = 0;
    virtual void FormShow() = 0;
    virtual void setCaption(const QString & /*text*/) { }
    // A device was polled for its live values; fullPass tells which poll.
    virtual void polled(int /*device*/, bool /*answered*/, bool /*fullPass*/) { }
    // A full pass reached its end (not when StopReading cut it short).
    virtual void fullPassDone() { }
};

class MonitorCycle
{
public:
    explicit MonitorCycle(MonitorHost &host);

    // True: the next tick polls every device once (live values and, when
    // ProgSet.TIMECHEAK is 1, the clock).
    bool FullPollPending = true;

    // The link as the cycle uses it; tests and the benchmark may route it.
    std::function<MonitorReply(const QString &command, const Device_Rec &dev)> exchange
        = MonitorExchange;
    std::function<ExchangeOutcome(const Device_Rec &dev)> connect = MonitorConnect;
    std::function<void()> disconnect = MonitorDisconnect;
    std::function<bool()> linkHeld = MonitorLinkHeld;

    // Every live reply read (the site database's live values); unset: nothing.
    std::function<void(const LiveReading &reading)> liveRead;

    // Where clock checks are recorded; empty: RootDir's ClockLog.txt.
    QString clockLogPath;

    // Sees every poll and clock check and the heartbeat of every tick; none: no alarms.
    AlarmEngine *alarmEngine = nullptr;

    // One tick of Timer1.
    void Timer1Timer();
    // Reads one live-value reply and shows it; index plays no part in the display.
    void UpdateTemp(const QString &str1, int index);
    // Reads one clock reply of device ID and reports a mismatch. False when the
    // reply could not be read (the check is skipped, nothing recorded).
    bool cheak_time(const QString &str1, const QString &ID);

    // When the hourly download last ran (invalid: not yet).
    [[nodiscard]] QDateTime lastDownload() const { return m_lastDownload; }
    AlarmWatch &alarms() { return m_alarms; }

private:
    // Polls device i for its live values; false when it gave no usable exchange.
    bool pollLive(int i, bool fullPass);
    // False when StopReading cut the pass short.
    bool fullPass();
    [[nodiscard]] QString logPath() const;

    MonitorHost &m_host;
    QDateTime m_lastDownload;
    AlarmWatch m_alarms;
};
