#include "monitor/MonitorLink.h"

#include "download/FolderLock.h"
#include "link/DeviceConnection.h"
#include "link/Unit_Comm.h"

namespace {
ExchangeOutcome OutcomeOf(const ExchangeResult &r)
{
    switch (r.end) {
    case ExchangeEnd::Reply:
        // A link time-out ends as TimeOut; a reply that cleaned to nothing is no answer.
        if (r.reply.isEmpty()) return ExchangeOutcome::NoReply;
        return ExchangeOutcome::Reply;
    case ExchangeEnd::TimeOut:
        return ExchangeOutcome::NoReply;
    case ExchangeEnd::Cancelled:
        return ExchangeOutcome::Cancelled;
    case ExchangeEnd::Refused:
        return ExchangeOutcome::Refused;
    case ExchangeEnd::NoLink:
        break;
    }
    return ExchangeOutcome::NoLink;
}
} // namespace

MonitorReply MonitorExchange(const QString &command, const Device_Rec &dev)
{
    if (StopReading.load() != 0) return { ExchangeOutcome::Cancelled, {} };
    // Write2Dev would ask the user to choose a device first; a blank slot is
    // simply not reachable here.
    if (dev.ID.isEmpty() || dev.IP.isEmpty()) return { ExchangeOutcome::NoLink, {} };
    const StopToken stop; // closing the window (StopReading) ends the wait
    const ExchangeResult r = ProgramConnection().exchange(command, dev, &stop);
    ShowNotices(r.notices);
    const ExchangeOutcome outcome = OutcomeOf(r);
    if (outcome != ExchangeOutcome::Reply) return { outcome, {} };
    // As Send2QVX: a device message is shown to the user.
    if (r.reply.contains(QLatin1String("Message"))) ShowNotices({ r.reply });
    return { ExchangeOutcome::Reply, r.reply };
}

ExchangeOutcome MonitorConnect(const Device_Rec &dev)
{
    if (StopReading.load() != 0) return ExchangeOutcome::Cancelled;
    if (dev.IP.isEmpty()) return ExchangeOutcome::NoLink;
    const StopToken stop;
    const ExchangeResult r = ProgramConnection().connectTo(dev.IP, &stop);
    ShowNotices(r.notices); // the connect failure message, as Connect2Lan shows it
    if (r.end == ExchangeEnd::Reply) return ExchangeOutcome::Reply;
    return r.end == ExchangeEnd::NoLink ? ExchangeOutcome::NoLink : OutcomeOf(r);
}

void MonitorDisconnect()
{
    if (ProgramConnection().lanConnected()) ProgramConnection().disconnectLan();
}

bool MonitorLinkHeld()
{
    const DeviceConnection &link = ProgramConnection();
    return link.exchangeWaiting() || link.runUnderWay();
}

DownloadRunResult MonitorDownloadAll(DownloadProgress *progress, bool *refused)
{
    if (refused) *refused = false;
    // One download per program folder: another program or a qvx download may
    // be fetching into it. Skipped like a refused run; the next hour tries again.
    const FolderLock lock(ProgSet.RootDir);
    if (!lock.isLocked()) {
        if (refused) *refused = true;
        return {};
    }
    DownloadContext ctx(ProgramConnection(), ProgSet.RootDir);
    ctx.progress = progress;
    ctx.parallel = ProgSet.Parallel; // the hour's catch-up as the window's download runs it
    const DownloadRunResult result = BtnGetAllClick(TransitionalState, ctx);
    if (refused) *refused = result.refused;
    return result;
}
