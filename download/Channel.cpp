/*
 * Downloads one device's log channel by channel. GetDeviceData connects to a network device and
 * calls GetSensorGraph for each due channel, which asks for a header, then for one day after
 * another, and hands the lines to the report merge. Both kinds of request go through Exchange,
 * which keeps the packet counts and the refused flag in the run's DownloadContext. The outcome
 * comes back as a result code, and only SensorOk moves a channel's download point; the caller's
 * record stays untouched, as a changed copy is returned.
 */
#include "download/Channel.h"

#include "core/DeviceStatus.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "download/DownloadTexts.h"
#include "link/Unit_Comm.h"
#include "report/ReportFile.h"

#include <QFileInfo>

namespace {

// Stands in when a context has no progress, so callers need no null check. Contexts can share it
// as it has no fields; deviceError and showNotices still reach the user through it.
DownloadProgress silentProgress;

} // namespace

QString DayRequest(int year, int senNum, int month, int day)
{
    return Cmd::GetLogDay.arg(year).arg(senNum).arg(month).arg(day);
}

ExchangeResult Exchange(DownloadContext &ctx, const QString &command, const Device_Rec &dev)
{
    // Counted before the call, so a request that times out is in sent but not in received.
    ++ctx.sent;
    ExchangeResult r = ctx.link().exchange(command, dev, &ctx.stop, ctx.run);
    if (!r.notices.isEmpty()) ctx.ui().showNotices(r.notices);
    if (r.refused()) ctx.refused = true;
    if (r.answered()) {
        ++ctx.received;
    }
    return r;
}

void Reconnect(DownloadContext &ctx, const QString &address)
{
    // The outcome isn't returned: a caller reads ctx.refused, and a failed connect otherwise shows
    // only when the next exchange gets no answer.
    const ExchangeResult r = ctx.link().connectTo(address, &ctx.stop, ctx.run);
    if (!r.notices.isEmpty()) ctx.ui().showNotices(r.notices);
    if (r.refused()) ctx.refused = true;
    if (r.end == ExchangeEnd::Reply) ctx.connected = true;
}

std::optional<QString> DayLineFromTokens(const ReplyTokens &t, int senNum)
{
    // The array has a fixed size, so a short reply can't be indexed out of range. For channel 2,
    // tokens 7 to 12 of 3, 14, 2, 21, 20, 23 give "21,20,23,3,14".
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

DownloadContext::DownloadContext(DeviceConnection &c, const QString &folder)
    : connection(&c)
    , rootDir(folder)
{
}

DeviceConnection &DownloadContext::link()
{
    return *connection;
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
    // From 12/28 to 1/3 the days are 364 and 3, so the range becomes 364 to 366: the rest of the
    // old year only, as the requests carry Last_ref's year.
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
    const ExchangeResult header = Exchange(ctx, Cmd::SenPara.arg(senNum), dev);
    // Tested before the answer check, since a refusal must not be taken for a failure of the
    // device.
    if (header.refused()) return SensorRefused;
    ui.setStatus(dev.Connection.contains(u"wireless") ? DownloadTexts::StatusWireless : QString());
    if (!header.answered()) return SensorFailed;
    SplitToTokens(header.reply, tokens);
    if (tokens[2] != u"1") return SensorFailed;

    // The header reply goes first, ahead of the day lines, in what is merged into the report.
    QStringList lines { header.reply };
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
            // Day 187 becomes month 7, day 1, since the first six months have 31 days each.
            DayOfYearToShamsi(day, month, dayOfMonth);
            const ExchangeResult reply
                = Exchange(ctx, DayRequest(sensor.Last_ref.wYear, senNum, month, dayOfMonth), dev);
            if (reply.refused()) return SensorRefused;
            ui.setCounts(QStringLiteral("%1,%2")
                             .arg(ctx.sentBefore + ctx.sent)
                             .arg(ctx.receivedBefore + ctx.received));
            ui.addReceived(reply.reply);
            // No day line comes from a time-out, a cancel or a lost link.
            SplitToTokens(reply.answered() ? reply.reply : QString(), tokens);
            if (const std::optional<QString> line = DayLineFromTokens(tokens, senNum)) {
                lines.append(*line);
                result = SensorOk;
                resumeDay = day;
                failedPasses = 0;
                if (ctx.stop.stopped()) break;
            } else {
                ++failedPasses;
                result = SensorFailed;
                ui.addStep(QStringLiteral("Retrying%1").arg(day));
                break;
            }
        }
        // Only a network device that failed without a cancel gets past here to a reconnect and
        // another pass.
        if (result == SensorOk || ctx.stop.stopped() || !network) break;
        if (ctx.reconnectPauseMs > 0) (void)PauseFor(ctx.reconnectPauseMs, &ctx.stop);
        Reconnect(ctx, dev.IP);
        if (ctx.refused) return SensorRefused;
        if (ctx.stop.stopped()) break;
    }

    // Lines gathered before a final failure are dropped, not merged; the caller leaves Last_ref
    // alone, so a later download asks for those days again.
    if (result != SensorOk) return result;
    // Cleared so that the text the caller shows can only come from this merge.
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
    // A refused connect above already set ctx.refused, so then no channel is tried.
    for (int i = 0; i < MaxSensors && !ctx.refused; ++i) {
        Sensor_Rec &s = d.Sensor[i];
        if (s.Name.isEmpty()) continue;
        if (s.Last_ref.wMonth == s.Now_ref.wMonth && s.Last_ref.wDay == s.Now_ref.wDay
            && s.Last_ref.wHour == s.Now_ref.wHour)
            continue; // fetched within this hour already
        s.parent = loc + ReportFileName(d.ID, i, s.Name);
        ui.addStep(QStringLiteral("reading %1 %2%3 data ...").arg(s.Name, d.ID).arg(i + 1));
        const int result = GetSensorGraph(ctx, d, i);
        // Leaves before channelEnded, so a refused channel isn't counted as ended.
        if (result == SensorRefused) break; // nothing was asked: not the device's failure
        ui.channelEnded();
        if (result == SensorOk) {
            ctx.runPosition += 1;
            ui.setRunPosition(ctx.runPosition);
            s.Visit = true;
            ui.addStep(DownloadTexts::StepOk);
            SYSTEMTIME t;
            DateToShamsi(t, Clock::now());
            // When the year has turned, only the old year's days were fetched, so the next
            // download starts at the new year's first day: with Last_ref in year 3 and today
            // 4/1/5, the point becomes 4/1/1, hour 1, not today.
            if (s.Last_ref.wYear != t.wYear) {
                t.wMonth = 1;
                t.wDay = 1;
                t.wHour = 1;
                ctx.yearChanged = true;
            }
            s.Last_ref = t;
            // With both points equal, the hour check above skips this channel until Now_ref is
            // moved on.
            s.Now_ref = t;
        } else if (result == ReportWriteFailed) {
            // The report file could not be written: the device's download
            // breaks off here, as for any error while a device is fetched.
            ui.addStep(ctx.lastFileError);
            ui.deviceError(DownloadTexts::CannotConnectPrefix + d.Name
                + DownloadTexts::CannotConnectIn + d.IP);
            ++ctx.failedDevices;
            // This channel's Last_ref hasn't moved, while channels finished earlier keep their new
            // points in the returned copy.
            return d;
        } else {
            ctx.runPosition += 3;
            ui.setRunPosition(ctx.runPosition);
            ui.addMessage(DownloadTexts::DeviceUnreachable + d.ID);
            ui.addStep(DownloadTexts::StepReadError + d.ID);
            ++ctx.failedDevices;
            // The device's remaining channels aren't tried, so one dead device costs one failure,
            // not up to four.
            break;
        }
    }
    return d;
}
