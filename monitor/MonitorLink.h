// The monitor's one door to the device link and the download of all devices.
// Every exchange of the polling cycle goes through MonitorExchange, which hands
// back how it ended (link/DeviceConnection.h), so a refused or failed exchange
// is never taken for a silent device. Each takes the connection its caller
// owns (the program's windows, a qvx monitor run).
#pragma once

#include "core/ProgramState.h"
#include "core/Unit_Dev.h"
#include "download/Download.h"
#include "link/DeviceConnection.h"

#include <QString>

// Sends `command` to dev; a reply holding "Message" is shown to the user. Ends
// Cancelled once StopReading is raised and NoLink for a slot without an ID
// or address, sending nothing in either case.
[[nodiscard]] ExchangeResult MonitorExchange(
    DeviceConnection &connection, const QString &command, const Device_Rec &dev);

// Opens a fresh TCP connection to a network device (its failure message is
// shown). Reply means connected.
[[nodiscard]] ExchangeEnd MonitorConnect(DeviceConnection &connection, const Device_Rec &dev);

// Drops the TCP connection when there is one: none lasts from tick to tick.
void MonitorDisconnect(DeviceConnection &connection);
// True while another exchange waits or a download run holds the link.
[[nodiscard]] bool MonitorLinkHeld(const DeviceConnection &connection);

// The run over all devices of state (BtnGetAllClick) into its ProgSet.RootDir
// over `connection`, with `progress` showing it; the run is refused (not
// started, *refused set) while another run or an exchange holds the link. UI
// thread: the run writes the state's records.
DownloadRunResult MonitorDownloadAll(ProgramState &state, DeviceConnection &connection,
    DownloadProgress *progress, bool *refused = nullptr);
