#include "monitor/MonitorLink.h"
#include "link/Unit_Comm.h"

ExchangeResult MonitorExchange(const QString &command, const Device_Rec &dev)
{
    if (StopReading.load() != 0) return { ExchangeOutcome::Cancelled, {} };
    // Write2Dev would ask the user to choose a device first; a blank slot is
    // simply not reachable here.
    if (dev.ID.isEmpty() || dev.IP.isEmpty()) return { ExchangeOutcome::NoLink, {} };
    if (ExchangeWaiting()) return { ExchangeOutcome::Refused, {} };
    QString reply = Send2QVX(command, dev);
    // The serial link says "Time Out" where the network link gives nothing.
    if (reply.isEmpty() || reply == QLatin1String("Time Out"))
        return { StopReading.load() != 0 ? ExchangeOutcome::Cancelled : ExchangeOutcome::NoReply,
            {} };
    return { ExchangeOutcome::Reply, reply };
}

ExchangeOutcome MonitorConnect(const Device_Rec &dev)
{
    if (StopReading.load() != 0) return ExchangeOutcome::Cancelled;
    if (dev.IP.isEmpty()) return ExchangeOutcome::NoLink;
    if (ExchangeWaiting()) return ExchangeOutcome::Refused;
    if (Connect2Lan(dev.IP)) return ExchangeOutcome::Reply;
    return StopReading.load() != 0 ? ExchangeOutcome::Cancelled : ExchangeOutcome::NoLink;
}

void MonitorDisconnect()
{
    if (LanConnected()) Mydisconnect();
}

DownloadRunResult MonitorDownloadAll(DownloadProgress *progress, bool *refused)
{
    if (refused) *refused = false;
    if (ExchangeWaiting()) {
        if (refused) *refused = true;
        return {};
    }
    DownloadContext ctx;
    ctx.progress = progress;
    return BtnGetAllClick(ctx);
}
