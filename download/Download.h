// The log download: one channel (GetSensorGraph), one device (GetDeviceData)
// and the run over all devices (BtnGetAllClick). A run works on the UI thread;
// device exchanges go through a DeviceConnection (the program's unless the
// caller gives another), which waits in a local event loop, so the progress
// window's Cancel (StopReading) works during a run. A run with devices side by
// side (ctx.parallel) downloads each device in a worker thread with a context
// and a connection of that thread's own (download/SideBySide.h). A run holds the connection
// (RunGuard) from start to end: a second run asked for meanwhile is refused. The
// runs show their progress through DownloadProgress: the window TForm_wait2
// implements it, and so does the command line, so the same code runs with and
// without windows. No widgets here.
#pragma once

#include "core/Unit_Dev.h"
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
    DownloadContext();
    explicit DownloadContext(DeviceConnection &connection);
    DownloadProgress *progress = nullptr; // null: a silent run
    // The link every exchange of the run goes through; null: the program's
    // (ProgramConnection(), with ProgSet's settings as they are at each use).
    DeviceConnection *connection = nullptr;
    StopToken stop; // the run's cancel: StopReading raised during the run (new for each run)
    const RunGuard *run = nullptr; // while a run holds the connection
    bool refused = false; // an exchange or connect was refused: the run stops, no device failed
    QString rootDir; // ProgSet.RootDir unless set
    int reconnectPauseMs = 2000; // pause before a network device is reconnected
    int runPosition = 0; // ProgressBarAll's position
    int failedDevices = 0; // devices whose download failed in this run
    QString lastFileError; // why the last report merge failed
    // Links downloaded side by side at most (BtnGetAllClick); 1 is the
    // one-device-at-a-time run.
    int parallel = 1;
    // Set for a device downloaded in a worker thread of a side-by-side run: the
    // program-wide records (Par, YearChanged, LinkFailed, ProgSet's packet
    // counters) are left to the UI thread, which takes this run's results.
    bool worker = false;
    int sent = 0; // packets sent and answered in this context
    int received = 0;
    bool yearChanged = false; // a channel's download point moved into a new year

    DownloadProgress &ui();
    DeviceConnection &link();
};

// The request for one day of channel senNum's log ("GetLog").
[[nodiscard]] QString DayRequest(int year, int senNum, int month, int day);
// An exchange as the packet counters see it: one frame out, one reply in when
// the device answered. The link's messages are shown as Write2Dev shows them;
// a refused exchange sets ctx.refused.
QString Exchange(DownloadContext &ctx, const QString &command, const Device_Rec &dev);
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

// How a run over all devices ended.
struct DownloadRunResult
{
    bool refused = false; // another run held the connection: nothing was done or written
    bool cancelled = false; // StopReading was set at the end: Last_refresh.txt not written
    int failedDevices = 0; // devices named in the message list or that broke off on an error
    bool lastRefreshWritten = false;
};

// The run over all devices 0..LastDevIndex; writes Last_refresh.txt at the end
// unless cancelled. Refused (a line in the message list, nothing else) while
// another run holds the connection. With ctx.parallel above 1 the devices of
// different links are downloaded side by side (download/SideBySide.h).
DownloadRunResult BtnGetAllClick(DownloadContext &ctx);

// ---- Month-range run (the dialog TForm_read and `qvx range`) ---------------

// The rows of the communication window's device grid below its header, as it
// fills them from the device table: name, address, the four channel names, ID,
// type letter, medium; one row per device 0..ProgSet.TotalDev.
[[nodiscard]] QList<QStringList> DeviceGridRows();
// The device box item of one row: every cell followed by a comma, then one
// more comma.
[[nodiscard]] QString DeviceGridItem(const QStringList &row);
// A fresh device record from a grid row: ID from column 6, address from column
// 1, channel k's name from column 2 + k; everything else empty.
[[nodiscard]] Device_Rec DeviceFromGridRow(const QStringList &row);

struct MonthRangeResult
{
    bool refused = false; // another run held the connection: nothing was done or written
    Device_Rec device; // the record after the run (channels' Visit, parent)
    bool downloaded = false; // channel 0 or channel 3 was downloaded
    bool cancelled = false; // StopReading was raised during the run
    QString
        openFile; // the report to show: channel 0's if it exists, else channel 2's; may be empty
};

// Fetches months from..to of `year` of the device in `row` into report files
// named prefix + file name. Clears StopReading first. Changes neither the
// device table nor Last_refresh.txt, nor the year-changed flag (the chosen year
// is not a year change). `to` may be 13 (the empty last item of the to-month
// box): the range then runs to day 396.
[[nodiscard]] MonthRangeResult RunMonthRange(DownloadContext &ctx, const QStringList &row, int year,
    int from, int to, const QString &prefix);
