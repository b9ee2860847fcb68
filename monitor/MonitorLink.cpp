#include "monitor/MonitorLink.h"

#include "download/FolderLock.h"
#include "link/DeviceConnection.h"
#include "link/Unit_Comm.h"

ExchangeResult MonitorExchange(
    DeviceConnection &connection, const QString &command, const Device_Rec &dev)
{
    ExchangeResult r;
    if (StopReading.load() != 0) {
        r.end = ExchangeEnd::Cancelled;
        return r;
    }
    // A blank slot is simply not reachable here: no message asks for a device.
    if (dev.ID.isEmpty() || dev.IP.isEmpty()) return r; // NoLink
    const StopToken stop; // closing the window (StopReading) ends the wait
    r = connection.exchange(command, dev, &stop);
    ShowNotices(r.notices);
    // A device message is shown to the user.
    if (r.answered() && r.reply.contains(QLatin1String("Message"))) ShowNotices({ r.reply });
    return r;
}

ExchangeEnd MonitorConnect(DeviceConnection &connection, const Device_Rec &dev)
{
    if (StopReading.load() != 0) return ExchangeEnd::Cancelled;
    if (dev.IP.isEmpty()) return ExchangeEnd::NoLink;
    const StopToken stop;
    const ExchangeResult r = connection.connectTo(dev.IP, &stop);
    ShowNotices(r.notices); // the connect failure message
    return r.end;
}

void MonitorDisconnect(DeviceConnection &connection)
{
    if (connection.lanConnected()) connection.disconnectLan();
}

bool MonitorLinkHeld(const DeviceConnection &connection)
{
    return connection.exchangeWaiting() || connection.runUnderWay();
}

DownloadRunResult MonitorDownloadAll(
    ProgramState &state, DeviceConnection &connection, DownloadProgress *progress, bool *refused)
{
    if (refused) *refused = false;
    // One download per program folder: another program or a qvx download may
    // be fetching into it. Skipped like a refused run; the next hour tries again.
    const FolderLock lock(state.ProgSet.RootDir);
    if (!lock.isLocked()) {
        if (refused) *refused = true;
        return {};
    }
    DownloadContext ctx(connection, state.ProgSet.RootDir);
    ctx.progress = progress;
    ctx.parallel = state.ProgSet.Parallel; // the hour's catch-up as the window's download runs it
    const DownloadRunResult result = BtnGetAllClick(state, ctx);
    if (refused) *refused = result.refused;
    return result;
}
