/*
 * Pushes a station's data to the site database after a run, if the folder's settings ask for it,
 * and words the outcome as one line. PushAfterRun does it on the calling thread.
 * PushAfterRunInBackground copies the settings and device list first, runs the push on its own
 * thread and hands the line to a receiver. The list of running threads, kept for the UI thread,
 * stops a second push from starting beside the first and lets WaitForSitePushes wait for them.
 */
#include "sitedb/StationPush.h"

#include "core/DeviceStatus.h"
#include "core/TextFile.h"
#include "sitedb/PgConnection.h"
#include "sitedb/SiteTexts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <memory>

SiteSettings ReadSiteSettings(const QString &rootDir)
{
    SiteSettings settings;
    const std::optional<TextFile> file = readTextFile(
        findFileNoCase(rootDir, QStringLiteral("DeviceStatus.txt")), nullptr, SettingsFileLimit);
    if (!file) return settings;
    for (const QString &line : file->lines) {
        // The first "=" splits the line, so "database = a?b=c" keeps "a?b=c" as its value. Keys
        // match in any case, and a repeated key takes its last value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"database") settings.database = value;
        if (key == u"station") settings.station = value;
    }
    return settings;
}

QList<SiteDevice> SiteDevicesFromTable(const ProgramState &state)
{
    QList<SiteDevice> devices;
    // LastDevIndex is itself a valid index, hence <=. Slots with an empty ID are skipped.
    for (int i = 0; i <= state.LastDevIndex && i < MaxDevices; ++i) {
        const Device_Rec &d = state.Devices[std::size_t(i)];
        if (d.ID.isEmpty()) continue;
        devices.append({ d.ID, d.Name, d.SenType, d.IP });
    }
    return devices;
}

QString PushSummary(const QString &station, const PushResult &result)
{
    if (!result.ok) return result.error;
    QString line = QStringLiteral("site database: station %1 pushed, %2 readings sent, %3 new")
                       .arg(station)
                       .arg(result.rowsSent)
                       .arg(result.rowsAdded);
    if (result.alarmEvents > 0) line += QStringLiteral(", %1 alarm events").arg(result.alarmEvents);
    if (!result.headSent.isEmpty()) line += QStringLiteral(", ledger head %1").arg(result.headSent);
    return line;
}

QString PushAfterRun(const ProgramState &state, const QString &rootDir)
{
    const SiteSettings site = ReadSiteSettings(rootDir);
    if (!site.enabled()) return {};
    const PushResult r
        = PushStationTo(site.database, { rootDir, site.station, SiteDevicesFromTable(state) });
    return PushSummary(site.station, r);
}

namespace {

// The pushes started on threads of their own and not yet finished. UI thread only.
QList<QPointer<QThread>> &runningPushes()
{
    static QList<QPointer<QThread>> threads;
    return threads;
}

} // namespace

void PushAfterRunInBackground(const ProgramState &state, const QString &rootDir, QObject *receiver,
    std::function<void(const QString &)> done)
{
    const SiteSettings site = ReadSiteSettings(rootDir);
    // Without settings for a push, done is not called at all.
    if (!site.enabled()) return;
    QList<QPointer<QThread>> &running = runningPushes();
    // A QPointer turns null once its thread object is deleted; those entries are dropped here.
    running.removeAll(nullptr);
    for (const QPointer<QThread> &t : running) {
        if (t && !t->isFinished()) {
            // Two pushes of one station would only wait for each other's rows.
            done(SiteTexts::PushStillRunning.arg(site.station));
            return;
        }
    }
    // Everything the thread needs is copied here, on the UI thread.
    const PushRequest request { rootDir, site.station, SiteDevicesFromTable(state) };
    // Shared by the thread, which writes it, and the finished handler, which reads it, so it
    // outlives whichever ends first.
    auto line = std::make_shared<QString>();
    QThread *thread = QThread::create([site, request, line] {
        *line = PushSummary(site.station, PushStationTo(site.database, request));
        EndDatabaseThread();
    });
    // finished is queued to the receiver; the line is not read before it.
    QObject::connect(thread, &QThread::finished, receiver, [done, line] { done(*line); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    running.append(thread);
    thread->start();
}

void WaitForSitePushes()
{
    // Blocks the caller until the pushes end; the list is UI thread property, so call it there.
    for (const QPointer<QThread> &t : runningPushes()) {
        if (t) t->wait();
    }
    runningPushes().clear();
    // The finished lines are queued calls: deliver them now.
    QCoreApplication::sendPostedEvents();
}
