#include "download/Download.h"

#include "core/DeviceStatus.h"
#include "core/ShamsiCalendar.h"
#include "download/DownloadTexts.h"
#include "download/SideBySide.h"
#include "report/ReportFile.h"

#include <QFileInfo>

namespace {

// Holds the connection for a run; the context knows the guard while it lives.
class RunScope
{
public:
    explicit RunScope(DownloadContext &ctx)
        : m_ctx(ctx)
        , m_guard(ctx.link())
    {
        if (!m_guard.acquired()) return;
        ctx.run = &m_guard;
        ctx.stop = StopToken();
        ctx.refused = false;
    }
    ~RunScope()
    {
        if (m_guard.acquired()) m_ctx.run = nullptr;
    }
    Q_DISABLE_COPY_MOVE(RunScope)
    [[nodiscard]] bool acquired() const { return m_guard.acquired(); }

private:
    DownloadContext &m_ctx;
    RunGuard m_guard;
};

} // namespace

DownloadRunResult BtnGetAllClick(DownloadContext &ctx)
{
    DownloadProgress &ui = ctx.ui();
    DownloadRunResult result;
    RunScope run(ctx);
    if (!run.acquired()) {
        result.refused = true;
        ui.addMessage(DownloadTexts::RunRefused);
        return result;
    }
    SYSTEMTIME today;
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
    if (ctx.parallel > 1) {
        DownloadSideBySide(ctx);
    } else {
        for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
            if (StopReading || ctx.refused) break;
            ui.setDayPosition(0);
            Devices[i] = GetDeviceData(ctx, Devices[i], DeviceReportFolder(ctx, Devices[i]));
        }
    }
    result.failedDevices = ctx.failedDevices;
    result.cancelled = StopReading != 0;
    result.refused = ctx.refused;
    if (result.refused) ui.addMessage(DownloadTexts::RunRefused);
    if (!result.cancelled && !result.refused) result.lastRefreshWritten = SaveLastRefresh();
    ui.setCommCaption(DownloadTexts::RunComplete);
    ui.closeProgress();
    return result;
}

MonthRangeResult RunMonthRange(DownloadContext &ctx, const Device_Rec &device, int year, int from,
    int to, const QString &prefix)
{
    DownloadProgress &ui = ctx.ui();
    MonthRangeResult result;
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
        s.Now_ref.wDay = to < 7 ? 31 : 30;
    }
    const qint32 yearChanged = YearChanged;
    result.device = GetDeviceData(ctx, d, prefix);
    YearChanged = yearChanged;
    result.refused = ctx.refused;
    result.cancelled = StopReading != 0;
    if (result.refused) ui.addMessage(DownloadTexts::RunRefused);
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
