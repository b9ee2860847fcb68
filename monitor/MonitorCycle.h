// The online monitor's timer cycle: one tick of Timer1Timer (the full pass,
// the hourly download, the periodic poll), UpdateTemp and cheak_time. The same
// object runs inside the window TForm_Show and inside `qvx monitor`; what
// differs (drawing, the message window, the timer itself) is behind
// MonitorHost. Runs on the UI thread: exchanges wait in the link's one wait
// (window events and timers go on there; the cycle runs no loop of its own),
// and re-entry is kept out by switching the host's timer off around every
// pass, poll and download.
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
    // The message window: its line count, show it, add a line.
    [[nodiscard]] virtual int messageLineCount() const { return 0; }
    virtual void showMessageWindow() { }
    virtual void addMessage(const QString &line) = 0;
    // Part of UpdateTemp: one sensor's live value for its line title.
    virtual void SetOnLineTemp(const QString &data, const QString &ID, int Index2, int SenNum) = 0;
    // A sensor's "(Alarm)" rose or its value turned "D.C.".
    virtual void alarmNotice(const AlarmNotice &notice) = 0;
    // The download of all devices, then the window's FormShow (which redraws
    // the month and asks for a full pass). False when it did not run because
    // another run held the program folder (or the link): nothing was fetched.
    virtual bool downloadAll() = 0;
    virtual void FormShow() = 0;
    virtual void setCaption(const QString & /*text*/) { }
    // A device was polled for its live values; fullPass tells which poll.
    // answered: a usable live-value reply came.
    virtual void polled(int /*device*/, bool /*answered*/, bool /*fullPass*/) { }
    // Why device's poll gave nothing usable (no reply, no link, a refused or
    // unreadable reply); called before polled().
    virtual void pollProblem(int /*device*/, const QString & /*why*/) { }
    // Why device's clock reply could not be read (its check was skipped).
    virtual void clockProblem(int /*device*/, const QString & /*why*/) { }
    // A full pass reached its end (not when StopReading cut it short).
    virtual void fullPassDone() { }
};

// Reads the state's device table and settings; a pass moves ProgSet.CurDev
// and the periodic poll counts in ProgSet.TimeCnt. Talks to the devices over
// the connection its owner holds beside the state.
class MonitorCycle
{
public:
    explicit MonitorCycle(ProgramState &state, DeviceConnection &connection, MonitorHost &host);

    // True: the next tick polls every device once (live values and, when
    // ProgSet.TIMECHEAK is 1, the clock).
    bool FullPollPending = true;

    // The link as the cycle uses it: MonitorExchange and the others over the
    // connection it was made with; tests and the benchmark may route it.
    std::function<ExchangeResult(const QString &command, const Device_Rec &dev)> exchange;
    std::function<ExchangeEnd(const Device_Rec &dev)> connect;
    std::function<void()> disconnect;
    std::function<bool()> linkHeld;

    // Every live reply read (the site database's live values); unset: nothing.
    std::function<void(const LiveReading &reading)> liveRead;

    // Where clock checks are recorded; empty: RootDir's ClockLog.txt.
    QString clockLogPath;

    // Sees every poll and clock check and the heartbeat of every tick; none: no alarms.
    AlarmEngine *alarmEngine = nullptr;

    // One tick of Timer1.
    void Timer1Timer();
    // Reads one live-value reply and shows it; index plays no part in the
    // display. False, with *why, when the reply was unusable (nothing shown).
    bool UpdateTemp(const QString &str1, int index, QString *why = nullptr);
    // Reads one clock reply of device ID and reports a mismatch. False, with
    // *why, when the reply could not be read or is not a clock (a field
    // missing or out of range): the check is skipped, nothing recorded.
    bool cheak_time(const QString &str1, const QString &ID, QString *why = nullptr);

    // When the hourly download last ran (invalid: not yet).
    [[nodiscard]] QDateTime lastDownload() const { return m_lastDownload; }
    // When a download the folder lock kept out is tried again (invalid: none waits).
    [[nodiscard]] QDateTime downloadRetry() const { return m_downloadRetry; }
    AlarmWatch &alarms() { return m_alarms; }
    // The connection the cycle was made with (the hourly download runs over it).
    [[nodiscard]] DeviceConnection &connection() const { return m_connection; }

private:
    // Polls device i for its live values; false when it gave no usable exchange.
    bool pollLive(int i, bool fullPass);
    // False when StopReading cut the pass short.
    bool fullPass();
    [[nodiscard]] QString logPath() const;
    // The highest device index a pass visits: ProgSet.TotalDev kept inside the table.
    [[nodiscard]] int lastDevice() const;

    ProgramState &m_state;
    DeviceConnection &m_connection;
    MonitorHost &m_host;
    // True when the hour's download is due now: at minute 1, or at the retry
    // of one that found the folder locked (same hour only).
    [[nodiscard]] bool downloadDue(const QDateTime &now);

    QDateTime m_lastDownload;
    QDateTime m_downloadRetry;
    AlarmWatch m_alarms;
};
