// Downloading devices side by side: the devices of different links at the same
// time, the devices of one link one after another in list order, so no wire
// ever carries two exchanges at once.
//
// Each queue of devices runs in a worker thread of its own with a
// DeviceConnection of its own, made in that thread, waiting in that thread's
// event loop. A device's download there is exactly GetDeviceData: the same
// requests, retries, time-outs, merge and messages. What it shows and what it
// returns is posted to the UI thread, which shows it through the run's
// DownloadProgress, puts the device record back into the device table and
// counts the results. The program-wide records are touched on the UI thread
// only.
#pragma once

#include "download/Channel.h"

#include <QList>
#include <QString>

#include <vector>

// The wire a device is reached over: "serial:" and the port's location for a
// serial address, "tcp:" host and port for a network one.
[[nodiscard]] QString LinkKey(const Device_Rec &dev);

// The queues of a side-by-side run over `devices`, as positions in that list.
// Devices with the same link key share a queue; so do devices with the same
// ID, which write the same report files. Each queue keeps list order; queues
// come in the order of their first device.
[[nodiscard]] std::vector<std::vector<int>> LinkQueues(const QList<Device_Rec> &devices);

// The device loop of a run over all devices (BtnGetAllClick) with up to
// ctx.parallel queues under way at once. Called with the run's connection held
// and the channels' Now_ref set. On the UI thread, puts each device's record
// back into state.Devices as it ends, adds the failures to ctx.failedDevices,
// sets state.YearChanged when a device saw the year turn and keeps ProgSet's
// packet counters (from ctx.sentBefore/receivedBefore); the workers touch no
// part of the state. The run's connection lends its serial port to the
// workers for the run and reopens it afterwards. A cancel (the run's stop
// token) stops every device at its next check; what each device merged stays.
void DownloadSideBySide(ProgramState &state, DownloadContext &ctx);
