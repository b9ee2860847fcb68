// The qvx command: the program's libraries without windows. Each verb lives in
// its own file and is listed once in main.cpp's table.
#pragma once

#include "core/ProgramState.h"

#include <QStringList>

// Each verb gets its arguments (the verb itself removed) and returns the exit status.
int verbShamsi(const QStringList &args);
int verbInit(const QStringList &args);
int verbExport(const QStringList &args);
int verbView(const QStringList &args);
// Draws the chart; linked into qvx-plot only.
int verbPlot(const QStringList &args);
// What qvx runs for "plot": qvx-plot beside it, output and exit status passed through.
int verbPlotLauncher(const QStringList &args);
int verbDevices(const QStringList &args);
int verbDownload(const QStringList &args);
int verbRange(const QStringList &args);
int verbFrame(const QStringList &args);
int verbSend(const QStringList &args);
int verbSearch(const QStringList &args);
int verbSettings(const QStringList &args);
int verbClock(const QStringList &args);
int verbSettingsLog(const QStringList &args);
int verbMonitor(const QStringList &args);
int verbClockLog(const QStringList &args);
int verbAlarms(const QStringList &args);
int verbAck(const QStringList &args);
int verbWatchdog(const QStringList &args);
int verbReportLauncher(const QStringList &args); // runs qvx-plot report ...
int verbReport(const QStringList &args); // in qvx-plot
int verbGaps(const QStringList &args);
int verbDb(const QStringList &args);
int verbPush(const QStringList &args);
// qvx report --db ...: the site database's report as a report file, then verbReport on it.
int verbSiteReport(const QStringList &args);
int verbVerify(const QStringList &args);
int verbKeys(const QStringList &args);
int verbSign(const QStringList &args);
// qvx download --refetch-gaps; year -1: this year.
int runRefetchGaps(const QString &rootDir, int year);

// After the folder's state is loaded: empty when it lists a device, else the
// line saying why not (no DeviceStatus.txt, or none of its lines is a device),
// starting with "qvx VERB: ".
[[nodiscard]] QString NoDeviceMessage(const ProgramState &state, const char *verb);
