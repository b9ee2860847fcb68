// The monitor's one door to the device link and the download of all devices.
// Every exchange of the polling cycle goes through MonitorExchange, which says
// how it ended, so a refused or failed exchange is never taken for a silent
// device. Only this file knows how the link reports; when the link hands back
// results of its own, this is the one place that changes.
#pragma once

#include "core/Unit_Dev.h"
#include "download/Download.h"

#include <QString>

enum class ExchangeOutcome {
    Reply, // a reply came (not necessarily one the cycle can read)
    NoReply, // sent, nothing came back (time-out)
    Cancelled, // StopReading was set: nothing was sent
    Refused, // another exchange is waiting: nothing was sent
    NoLink, // no ID or address, or the connection failed
};

struct MonitorReply
{
    ExchangeOutcome outcome = ExchangeOutcome::NoReply;
    QString reply;
    [[nodiscard]] bool answered() const { return outcome == ExchangeOutcome::Reply; }
};

// Sends `command` to dev through Send2QVX (a reply holding "Message" is shown
// to the user there).
[[nodiscard]] MonitorReply MonitorExchange(const QString &command, const Device_Rec &dev);

// Opens a fresh TCP connection to a network device (Connect2Lan, which shows
// its own message on failure). Reply means connected.
[[nodiscard]] ExchangeOutcome MonitorConnect(const Device_Rec &dev);

// Drops the TCP connection when there is one: none lasts from tick to tick.
void MonitorDisconnect();
// True while another exchange waits or a download run holds the link.
[[nodiscard]] bool MonitorLinkHeld();

// The run over all devices (BtnGetAllClick) with `progress` showing it; the
// run is refused (not started, *refused set) while another run or an
// exchange holds the link.
DownloadRunResult MonitorDownloadAll(DownloadProgress *progress, bool *refused = nullptr);
