// The station side of the site database: the two lines of DeviceStatus.txt
// that name it ("database = URL", "station = NAME") and the push that follows
// a download run. A push never holds up a download: the command line pushes
// after its run and keeps the run's exit status; the windows push on a thread
// of their own.
#pragma once

#include "core/ProgramState.h"
#include "sitedb/SitePush.h"

#include <QObject>

#include <functional>

struct SiteSettings
{
    QString database;
    QString station;
    [[nodiscard]] bool enabled() const { return !database.isEmpty() && !station.isEmpty(); }
};

// Reads "database = URL" and "station = NAME" from DeviceStatus.txt in rootDir
// (the key's letter case does not matter; the value is the rest of the line).
[[nodiscard]] SiteSettings ReadSiteSettings(const QString &rootDir);

// The state's loaded device table as the site database describes devices. UI thread.
[[nodiscard]] QList<SiteDevice> SiteDevicesFromTable(const ProgramState &state);

// When the folder names a site database: pushes now, with the devices of
// state, and returns the line to show ("site database: ..." on a failure, a
// count otherwise). Empty when no database is named.
[[nodiscard]] QString PushAfterRun(const ProgramState &state, const QString &rootDir);

// The same on a thread of its own, which gets a copy of the device table;
// `done` gets the line on receiver's thread (not at all when receiver is gone
// by then). While an earlier push still runs, none is started: `done` gets a
// line saying so. UI thread.
void PushAfterRunInBackground(const ProgramState &state, const QString &rootDir, QObject *receiver,
    std::function<void(const QString &)> done);

// Waits for the pushes still running and delivers their lines; a program
// calls it before it ends. UI thread.
void WaitForSitePushes();

// The one line a push result gives.
[[nodiscard]] QString PushSummary(const QString &station, const PushResult &result);
