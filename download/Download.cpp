#include "download/Download.h"

#include "core/DeviceStatus.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/WriteRecord.h"
#include "download/DownloadTexts.h"
#include "download/SideBySide.h"
#include "download/report/ReportFile.h"
#include "link/Unit_Comm.h"

#include <QFileInfo>

namespace {

DownloadProgress silentProgress;

} // namespace

QString DayRequest(int year, int senNum, int month, int day)
{
    return Cmd::GetLogDay.arg(year).arg(senNum).arg(month).arg(day);
}

QString Exchange(DownloadContext &ctx, const QString &command, const Device_Rec &dev)
{
    ++ctx.sent;
    if (!ctx.worker) ++ProgSet.CntSent;
    const ExchangeResult r = ctx.link().exchange(command, dev, &ctx.stop, ctx.run);
    if (!r.notices.isEmpty()) ctx.ui().showNotices(r.notices);
    if (r.refused()) ctx.refused = true;
    if (r.end == ExchangeEnd::Reply && !r.reply.isEmpty()) {
        ++ctx.received;
        if (!ctx.worker) ++ProgSet.CntRecive;
    }
    return r.reply;
}

void Reconnect(DownloadContext &ctx, const QString &address)
{
    const ExchangeResult r = ctx.link().connectTo(address, &ctx.stop, ctx.run);
    if (!r.notices.isEmpty()) ctx.ui().showNotices(r.notices);
    if (r.refused()) ctx.refused = true;
    if (r.end == ExchangeEnd::Reply && !ctx.worker) LinkFailed = false;
}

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

std::optional<QString> DayLineFromTokens(const ReplyTokens &t, int senNum)
{
    if (t[1] != u"GetLog" || t[4] != u"Day" || t[9] != QString::number(senNum)) return std::nullopt;
    return QStringLiteral("%1,%2,%3,%4,%5").arg(t[10], t[11], t[12], t[7], t[8]);
}

void DownloadProgress::deviceError(const QString &text)
{
    dialogs().showMessage(text);
}

void DownloadProgress::showNotices(const QStringList &notices)
{
    ShowNotices(notices);
}

DownloadContext::DownloadContext()
    : rootDir(ProgSet.RootDir)
{
}

DownloadContext::DownloadContext(DeviceConnection &c)
    : connection(&c)
    , rootDir(ProgSet.RootDir)
{
}

DeviceConnection &DownloadContext::link()
{
    return connection ? *connection : ProgramConnection();
}

DownloadProgress &DownloadContext::ui()
{
    return progress ? *progress : silentProgress;
}

QString DeviceReportFolder(const DownloadContext &ctx, const Device_Rec &dev)
{
    return ReportYearFolder(ctx.rootDir, dev.Sensor[0].Last_ref.wYear) + u'/';
}

bool IsNetworkDevice(const Device_Rec &dev)
{
    return !IsSerialAddress(dev.IP);
}

DayRange SensorDayRange(const Sensor_Rec &sensor)
{
    DayRange r;
    r.start = ShamsiDayOfYear(sensor.Last_ref.wMonth, sensor.Last_ref.wDay);
    r.end = ShamsiDayOfYear(sensor.Now_ref.wMonth, sensor.Now_ref.wDay);
    if (r.end < r.start) r.end = 366;
    return r;
}

int GetSensorGraph(DownloadContext &ctx, const Device_Rec &dev, int senNum)
{
    if (senNum < 0 || senNum >= MaxSensors) return SensorFailed;
    DownloadProgress &ui = ctx.ui();
    const Sensor_Rec &sensor = dev.Sensor[senNum];
    const DayRange range = SensorDayRange(sensor);
    const bool network = IsNetworkDevice(dev);

    ReplyTokens tokens;
    const QString header = Exchange(ctx, Cmd::SenPara.arg(senNum), dev);
    if (ctx.refused) return SensorRefused;
    ui.setStatus(dev.Connection.contains(u"wireless") ? DownloadTexts::StatusWireless : QString());
    SplitToTokens(header, tokens);
    if (!ctx.worker) Par = tokens; // the shared token array still holds the last reply
    if (tokens[2] != u"1") return SensorFailed;

    QStringList lines { header };
    ui.setDayRange(range.start, range.end);
    ui.showProgress();

    int resumeDay = range.start;
    int failedPasses = 0;
    int result = SensorFailed;
    // A start point past the year's last day (12/31 is day 367) leaves no day to
    // ask for; a network device would otherwise reconnect pass after pass forever.
    if (range.start > range.end) return SensorFailed;
    while (failedPasses < 5) {
        for (int day = resumeDay; day <= range.end; ++day) {
            ui.setDayPosition(day);
            int month = 0;
            int dayOfMonth = 0;
            DayOfYearToShamsi(day, month, dayOfMonth);
            const QString reply
                = Exchange(ctx, DayRequest(sensor.Last_ref.wYear, senNum, month, dayOfMonth), dev);
            if (ctx.refused) return SensorRefused;
            ui.setCounts(ctx.worker
                    ? QStringLiteral("%1,%2").arg(ctx.sent).arg(ctx.received)
                    : QStringLiteral("%1,%2").arg(ProgSet.CntSent).arg(ProgSet.CntRecive));
            SplitToTokens(reply, tokens);
            if (!ctx.worker) Par = tokens;
            ui.addReceived(reply);
            if (const std::optional<QString> line = DayLineFromTokens(tokens, senNum)) {
                lines.append(*line);
                result = SensorOk;
                resumeDay = day;
                failedPasses = 0;
                if (StopReading) break;
            } else {
                ++failedPasses;
                result = SensorFailed;
                ui.addStep(QStringLiteral("Retrying%1").arg(day));
                break;
            }
        }
        if (result == SensorOk || StopReading || !network) break;
        if (ctx.reconnectPauseMs > 0) (void)PauseFor(ctx.reconnectPauseMs, &ctx.stop);
        Reconnect(ctx, dev.IP);
        if (ctx.refused) return SensorRefused;
        if (StopReading) break;
    }

    if (result != SensorOk) return result;
    ctx.lastFileError.clear();
    if (!AppendSensorReport(sensor, lines, ctx.rootDir, &ctx.lastFileError))
        return ReportWriteFailed;
    return SensorOk;
}

Device_Rec GetDeviceData(DownloadContext &ctx, const Device_Rec &dev, const QString &loc)
{
    DownloadProgress &ui = ctx.ui();
    Device_Rec d = dev;
    if (IsNetworkDevice(d)) Reconnect(ctx, d.IP);
    for (int i = 0; i < MaxSensors && !ctx.refused; ++i) {
        Sensor_Rec &s = d.Sensor[i];
        if (s.Name.isEmpty()) continue;
        if (s.Last_ref.wMonth == s.Now_ref.wMonth && s.Last_ref.wDay == s.Now_ref.wDay
            && s.Last_ref.wHour == s.Now_ref.wHour)
            continue; // fetched within this hour already
        s.parent = loc + ReportFileName(d.ID, i, s.Name);
        ui.addStep(QStringLiteral("reading %1 %2%3 data ...").arg(s.Name, d.ID).arg(i + 1));
        const int result = GetSensorGraph(ctx, d, i);
        if (result == SensorRefused) break; // nothing was asked: not the device's failure
        ui.channelEnded();
        if (result == SensorOk) {
            ctx.runPosition += 1;
            ui.setRunPosition(ctx.runPosition);
            s.Visit = true;
            ui.addStep(DownloadTexts::StepOk);
            SYSTEMTIME t;
            DateToShamsi(t, Clock::now());
            if (s.Last_ref.wYear != t.wYear) {
                t.wMonth = 1;
                t.wDay = 1;
                t.wHour = 1;
                ctx.yearChanged = true;
                if (!ctx.worker) YearChanged = 1;
            }
            s.Last_ref = t;
            s.Now_ref = t;
        } else if (result == ReportWriteFailed) {
            // The report file could not be written: the device's download
            // breaks off here, as for any error while a device is fetched.
            ui.addStep(ctx.lastFileError);
            ui.deviceError(DownloadTexts::CannotConnectPrefix + d.Name
                + DownloadTexts::CannotConnectIn + d.IP);
            ++ctx.failedDevices;
            return d;
        } else {
            ctx.runPosition += 3;
            ui.setRunPosition(ctx.runPosition);
            ui.addMessage(DownloadTexts::DeviceUnreachable + d.ID);
            ui.addStep(DownloadTexts::StepReadError + d.ID);
            ++ctx.failedDevices;
            break;
        }
    }
    return d;
}

DownloadRunResult BtnGetAllClick(DownloadContext &ctx)
{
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

QList<QStringList> DeviceGridRows()
{
    QList<QStringList> rows;
    for (int i = 0; i <= ProgSet.TotalDev && i < MaxDevices; ++i) {
        const Device_Rec &d = Devices[i];
        rows.append({ d.Name, d.IP, d.Sensor[0].Name, d.Sensor[1].Name, d.Sensor[2].Name,
            d.Sensor[3].Name, d.ID, d.SenType, d.Connection });
    }
    return rows;
}

QString DeviceGridItem(const QStringList &row)
{
    QString item;
    for (const QString &cell : row)
        item += cell + u',';
    return item + u',';
}

Device_Rec DeviceFromGridRow(const QStringList &row)
{
    const auto cell = [&row](int c) { return c < row.size() ? row[c] : QString(); };
    Device_Rec d;
    d.ID = cell(6);
    d.IP = cell(1);
    for (int k = 0; k < MaxSensors; ++k)
        d.Sensor[k].Name = cell(2 + k);
    return d;
}

MonthRangeResult RunMonthRange(
    DownloadContext &ctx, const QStringList &row, int year, int from, int to, const QString &prefix)
{
    DownloadProgress &ui = ctx.ui();
    MonthRangeResult result;
    const WriteAction action(QStringLiteral("month range"));
    Device_Rec d = DeviceFromGridRow(row);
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
