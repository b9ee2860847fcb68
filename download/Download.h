// The download runs: the run over all devices (BtnGetAllClick) and the
// month-range run (the dialog TForm_read and `qvx range`). A run works on the
// UI thread; device exchanges go through a DeviceConnection (the program's
// unless the caller gives another), which waits in a local event loop, so the
// progress window's Cancel (which stops the run's token) works during a run. A run with devices
// side by side (ctx.parallel) downloads each device in a worker thread with a
// context and a connection of that thread's own (download/SideBySide.h). A run
// holds the connection (RunGuard) from start to end: a second run asked for
// meanwhile is refused. The runs show their progress through DownloadProgress
// (download/Channel.h). No widgets here.
#pragma once

#include "download/Channel.h"

// Holds the context's connection for a run (RunGuard) while it lives, with a
// fresh stop token: every run (the run over all devices, the month range, the
// re-fetch) takes one first and does nothing when it is not acquired.
class RunScope
{
public:
    explicit RunScope(DownloadContext &ctx);
    ~RunScope();
    Q_DISABLE_COPY_MOVE(RunScope)
    [[nodiscard]] bool acquired() const { return m_guard.acquired(); }

private:
    DownloadContext &m_ctx;
    RunGuard m_guard;
};

// How a run over all devices ended.
struct DownloadRunResult
{
    bool refused = false; // another run held the connection: nothing was done or written
    bool cancelled = false; // the run's stop token was stopped: Last_refresh.txt not written
    int failedDevices = 0; // devices named in the message list or that broke off on an error
    bool lastRefreshWritten = false;
};

// The run over all devices 0..LastDevIndex; writes Last_refresh.txt at the end
// unless cancelled. Refused (a line in the message list, nothing else) while
// another run holds the connection. With ctx.parallel above 1 the devices of
// different links are downloaded side by side (download/SideBySide.h).
// The run is the one place that writes the program state's records (the
// devices' download points, the packet counters, the year-change flag): on
// the UI thread, from what the steps returned.
DownloadRunResult BtnGetAllClick(ProgramState &state, DownloadContext &ctx);

// Puts a context's results into the program state: the packet counters
// (counted from ctx.sentBefore/receivedBefore), the year change, and
// LinkFailed cleared on `connection` when a connect succeeded. UI thread.
void TakeRunResults(ProgramState &state, DeviceConnection &connection, const DownloadContext &ctx);

// ---- Month-range run (the dialog TForm_read and `qvx range`) ---------------

struct MonthRangeResult
{
    bool refused = false; // another run held the connection: nothing was done or written
    Device_Rec device; // the record after the run (channels' Visit, parent)
    bool downloaded = false; // channel 0 or channel 3 was downloaded
    bool cancelled = false; // the run's stop token was stopped during the run
    QString
        openFile; // the report to show: channel 0's if it exists, else channel 2's; may be empty
};

// Fetches months from..to of `year` of `device` (its ID, address and channel
// names; DeviceFromGridRow builds it from a device grid row) into report files
// named prefix + file name. Clears StopReading first. Changes neither the
// device table nor Last_refresh.txt, nor the year-changed flag (the chosen year
// is not a year change). `to` may be 13 (the empty last item of the to-month
// box): the range then runs to day 396.
[[nodiscard]] MonthRangeResult RunMonthRange(DownloadContext &ctx, const Device_Rec &device,
    int year, int from, int to, const QString &prefix);
