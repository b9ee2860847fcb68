/*
 * Runs the downloads and hands their outcome back to the caller. Both kinds of run first take a
 * RunScope, which holds the connection and resets the context's stop token, flags and counters;
 * devices then go through GetDeviceData, directly or by way of DownloadSideBySide, and the outcome
 * is read from the context. The run over all devices puts records and counters into the program
 * state, while the month range works on its own copy of one device record.
 */
#include "download/Download.h"

#include "core/DeviceStatus.h"
#include "core/ShamsiCalendar.h"
#include "core/WriteRecord.h"
#include "download/DownloadTexts.h"
#include "download/SideBySide.h"
#include "report/ReportFile.h"

#include <QFileInfo>

RunScope::RunScope(DownloadContext &ctx)
    : m_ctx(ctx)
    , m_guard(ctx.link())
{
    // Without the guard the context stays untouched: it may be the one the run in progress is
    // using.
    if (!m_guard.acquired()) return;
    ctx.run = &m_guard;
    ctx.stop = StopToken();
    // A Cancel raised before the run and not cleared since stops it at once.
    if (StopReading.load() != 0) ctx.stop.stop();
    ctx.refused = false;
    ctx.sent = ctx.received = 0;
    ctx.yearChanged = ctx.connected = false;
}

RunScope::~RunScope()
{
    // A refused scope must not clear run, or its end would detach the run that does hold the
    // connection.
    if (m_guard.acquired()) m_ctx.run = nullptr;
}

void TakeRunResults(ProgramState &state, DeviceConnection &connection, const DownloadContext &ctx)
{
    // Set from the counts at the start plus the run's own, not added to the current value, so a
    // second call gives the same totals: 100 before and 7 sent is 107 each time.
    state.ProgSet.CntSent = ctx.sentBefore + ctx.sent;
    state.ProgSet.CntRecive = ctx.receivedBefore + ctx.received;
    if (ctx.yearChanged) state.YearChanged = 1;
    if (ctx.connected) connection.LinkFailed = false;
}

DownloadRunResult BtnGetAllClick(ProgramState &state, DownloadContext &ctx)
{
    auto &Devices = state.Devices;
    const qint32 LastDevIndex = state.LastDevIndex;
    DownloadProgress &ui = ctx.ui();
    DownloadRunResult result;
    const WriteAction action(QStringLiteral("download")); // the ledger's name for these writes
    RunScope run(ctx);
    if (!run.acquired()) {
        result.refused = true;
        ui.addMessage(DownloadTexts::RunRefused);
        return result;
    }
    SYSTEMTIME today;
    // Taken once for the whole run, so all channels get the same Now_ref even when the run passes
    // midnight.
    DateToShamsi(today, Clock::now());
    int channels = 0;
    for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
        for (Sensor_Rec &s : Devices[i].Sensor) {
            s.Now_ref = today;
            s.LastRef = true;
            if (!s.Name.isEmpty()) ++channels;
        }
    }
    ui.setRunMaximum(channels);
    ui.showProgress();
    ctx.runPosition = 0;
    ctx.failedDevices = 0;
    ui.setRunPosition(0);
    // Must be set before the first device: TakeRunResults and the side-by-side hub both count up
    // from these.
    ctx.sentBefore = state.ProgSet.CntSent;
    ctx.receivedBefore = state.ProgSet.CntRecive;
    if (ctx.parallel > 1) {
        DownloadSideBySide(state, ctx);
    } else {
        for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
            if (ctx.stop.stopped() || ctx.refused) break;
            ui.setDayPosition(0);
            Devices[i] = GetDeviceData(ctx, Devices[i], DeviceReportFolder(ctx, Devices[i]));
        }
        // Needed on this path only for the counters and the year change: side by side, the hub
        // writes them as the workers report.
        TakeRunResults(state, ctx.link(), ctx);
    }
    result.failedDevices = ctx.failedDevices;
    result.cancelled = ctx.stop.stopped();
    result.refused = ctx.refused;
    if (result.refused) ui.addMessage(DownloadTexts::RunRefused);
    if (!result.cancelled && !result.refused) result.lastRefreshWritten = SaveLastRefresh(state);
    ui.setCommCaption(DownloadTexts::RunComplete);
    ui.closeProgress();
    return result;
}

MonthRangeResult RunMonthRange(DownloadContext &ctx, const Device_Rec &device, int year, int from,
    int to, const QString &prefix)
{
    DownloadProgress &ui = ctx.ui();
    MonthRangeResult result;
    const WriteAction action(QStringLiteral("month range"));
    Device_Rec d = device;
    result.device = d;
    RunScope run(ctx);
    if (!run.acquired()) {
        result.refused = true;
        ui.addMessage(DownloadTexts::RunRefused);
        return result;
    }
    int named = 0;
    for (const Sensor_Rec &s : d.Sensor)
        named += s.Name.isEmpty() ? 0 : 1;
    ctx.runPosition = 0;
    ctx.failedDevices = 0;
    ui.setRunPosition(0);
    ui.setRunMaximum(1 + named);
    // RunScope may already have turned an earlier raise into a stopped token, so clearing the flag
    // alone would leave the run stopped.
    StopReading = 0;
    ctx.stop = StopToken(); // made after the clear: the next raise cancels the run
    for (Sensor_Rec &s : d.Sensor) {
        s.Visit = false;
        s.Last_ref = SYSTEMTIME {};
        s.Last_ref.wYear = static_cast<quint16>(year);
        s.Last_ref.wMonth = static_cast<quint16>(from);
        s.Last_ref.wDay = 1;
        s.Now_ref = SYSTEMTIME {};
        s.Now_ref.wYear = static_cast<quint16>(year);
        s.Now_ref.wMonth = static_cast<quint16>(to);
        // Solar Hijri months 1 to 6 have 31 days, so to = 6 ends on day 31 and to = 7 on day 30.
        s.Now_ref.wDay = to < 7 ? 31 : 30;
    }
    // The run's counts go to no program-wide record, nor does a year change:
    // the chosen year is not one.
    result.device = GetDeviceData(ctx, d, prefix);
    result.refused = ctx.refused;
    result.cancelled = ctx.stop.stopped();
    if (result.refused) ui.addMessage(DownloadTexts::RunRefused);
    // Visit was cleared on all channels above, so one that is set now comes from this run.
    result.downloaded = result.device.Sensor[0].Visit || result.device.Sensor[3].Visit;
    if (result.downloaded) {
        for (int k : { 0, 2 }) {
            const Sensor_Rec &s = result.device.Sensor[k];
            const QString path
                = s.parent.isEmpty() ? prefix + ReportFileName(d.ID, k, s.Name) : s.parent;
            if (!s.Name.isEmpty() && QFileInfo::exists(path)) {
                result.openFile = path;
                break;
            }
        }
    }
    return result;
}
