// One channel's and one device's download: the day requests of a channel
// (GetSensorGraph), a device's due channels (GetDeviceData), and what they
// need around them: the context a run gives them (its connection, stop token,
// progress and folder) and the progress interface the window and the command
// line implement. The runs over them are download/Download.h (one device after
// another) and download/SideBySide.h (devices side by side). No widgets here.
#pragma once

#include "core/ProgramState.h"
#include "link/DeviceConnection.h"

#include <QString>

#include <array>
#include <optional>

// The whole of a run that downloads devices side by side, for the progress
// window's overview and the command line's.
struct RunOverview
{
    int devicesDone = 0;
    int devicesTotal = 0;
    int channelsDone = 0;
    int channelsTotal = 0;
    QStringList underWay; // one row per device being downloaded now, in list order
};

// What a run shows while it works. Every method has a do-nothing default.
class DownloadProgress
{
public:
    virtual ~DownloadProgress() = default;
    virtual void showProgress() { } // the progress window, not modal
    virtual void closeProgress() { }
    virtual void setDayRange(int /*min*/, int /*max*/) { } // ProgressBar1
    virtual void setDayPosition(int /*day*/) { }
    virtual void setRunMaximum(int /*max*/) { } // ProgressBarAll
    virtual void setRunPosition(int /*position*/) { } // may exceed the maximum
    virtual void addStep(const QString & /*line*/) { } // Memo_report
    virtual void setStatus(const QString & /*text*/) { } // Label_Status
    virtual void setCounts(const QString & /*text*/) { } // Label_Cnt, "sent,received"
    virtual void addReceived(const QString & /*reply*/) { } // the receive log Memo_Rx
    virtual void addMessage(const QString & /*line*/) { } // the message list window
    virtual void setCommCaption(const QString & /*text*/) { } // caption of TForm_Comm
    // A device's download broke off on an error (an unwritable report file):
    // "Software can not connect to " + name + " in :" + address. The window
    // shows it in a box; the command line prints it.
    virtual void deviceError(const QString &text);
    // The link's texts for the user (a failed connect, a device message over
    // the network): message boxes, as Write2Dev shows them.
    virtual void showNotices(const QStringList &notices);
    // A channel's download ended, fetched or not (a side-by-side run counts them).
    virtual void channelEnded() { }
    // A side-by-side run's whole state; sent when it changes, at most every
    // few tenths of a second while devices are under way.
    virtual void setOverview(const RunOverview & /*overview*/) { }
};

// One run's surroundings: where files go, how it reports, how it talks.
struct DownloadContext
{
    // Any thread: reads no program-wide record. rootDir: the program folder.
    DownloadContext(DeviceConnection &connection, const QString &rootDir);
    DownloadProgress *progress = nullptr; // null: a silent run
    DeviceConnection *connection = nullptr; // the link every exchange of the run goes through
    StopToken stop; // the run's cancel (new for each run): the only stop the steps look at
    const RunGuard *run = nullptr; // while a run holds the connection
    bool refused = false; // an exchange or connect was refused: the run stops, no device failed
    QString rootDir; // the program folder, with a trailing separator
    int reconnectPauseMs = 2000; // pause before a network device is reconnected
    int runPosition = 0; // ProgressBarAll's position
    int failedDevices = 0; // devices whose download failed in this run
    QString lastFileError; // why the last report merge failed
    // Links downloaded side by side at most (BtnGetAllClick); 1 is the
    // one-device-at-a-time run.
    int parallel = 1;
    // Set for a device downloaded in a worker thread of a side-by-side run.
    bool worker = false;
    // What the steps return besides their outcome. The steps write no
    // program-wide record: the run takes these into the program state, on the
    // UI thread, when it ends.
    int sent = 0; // packets sent and answered in this context
    int received = 0;
    bool yearChanged = false; // a channel's download point moved into a new year
    bool connected = false; // a connect to a network device succeeded
    // The program's packet counters when the run began; the progress shows
    // these plus the run's own counts.
    int sentBefore = 0;
    int receivedBefore = 0;

    DownloadProgress &ui();
    DeviceConnection &link();
};

// The request for one day of channel senNum's log ("GetLog").
[[nodiscard]] QString DayRequest(int year, int senNum, int month, int day);
// An exchange as the packet counters see it: one frame out, one reply in when
// the device answered; the result says how it ended. The link's messages are
// shown as Write2Dev shows them; a refused exchange also sets ctx.refused.
ExchangeResult Exchange(DownloadContext &ctx, const QString &command, const Device_Rec &dev);
// A fresh TCP connection to a network device for the run.
void Reconnect(DownloadContext &ctx, const QString &address);

// Days to fetch for a channel: day-of-year numbers of Last_ref and Now_ref;
// when the end lies before the start (the year turned) the end is 366.
struct DayRange
{
    int start = 0;
    int end = 0;
};
[[nodiscard]] DayRange SensorDayRange(const Sensor_Rec &sensor);

// Where a run over all devices puts a device's reports: the year folder of its
// first channel's download point, with a trailing "/".
[[nodiscard]] QString DeviceReportFolder(const DownloadContext &ctx, const Device_Rec &dev);

// A network device gets a connection before its channels and a reconnect and
// another pass after a failed day; a serial device gives up at the first.
[[nodiscard]] bool IsNetworkDevice(const Device_Rec &dev);

// GetSensorGraph's results. ReportWriteFailed: the days came but the report
// file could not be written (ctx.lastFileError says why); the caller handles it
// as the per-device error.
// SensorRefused: the connection was held by another exchange or run; nothing
// was asked of the device and nothing is counted against it.
enum SensorGraphResult : int {
    SensorFailed = 0,
    SensorOk = 1,
    ReportWriteFailed = -1,
    SensorRefused = -2
};

// The tokens of a reply, split at : , ( ) and the double quote (SplitToPar's rule).
using ReplyTokens = std::array<QString, MaxTokens>;
// The day line of an accepted day reply for channel senNum: tokens 10, 11, 12,
// 7 and 8 joined by commas, when token 1 is "GetLog", token 4 "Day" and token
// 9 the channel; otherwise nothing.
[[nodiscard]] std::optional<QString> DayLineFromTokens(const ReplyTokens &tokens, int senNum);

// Fetches the channel's days from Last_ref to Now_ref, one request per day, and
// merges them into the channel's report file (dev.Sensor[senNum].parent).
[[nodiscard]] int GetSensorGraph(DownloadContext &ctx, const Device_Rec &dev, int senNum);

// Downloads the due channels of one device into loc + file name; returns the
// record with parent, Visit, Last_ref and Now_ref brought up to date.
[[nodiscard]] Device_Rec GetDeviceData(
    DownloadContext &ctx, const Device_Rec &dev, const QString &loc);
