#include "sitedb/StationPush.h"

#include "core/DeviceStatus.h"
#include "core/TextFile.h"

#include <QPointer>
#include <QThread>

SiteSettings ReadSiteSettings(const QString &rootDir)
{
    SiteSettings settings;
    const std::optional<TextFile> file = readTextFile(
        findFileNoCase(rootDir, QStringLiteral("DeviceStatus.txt")), nullptr, SettingsFileLimit);
    if (!file) return settings;
    for (const QString &line : file->lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"database") settings.database = value;
        if (key == u"station") settings.station = value;
    }
    return settings;
}

QList<SiteDevice> SiteDevicesFromTable()
{
    QList<SiteDevice> devices;
    for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
        const Device_Rec &d = Devices[std::size_t(i)];
        if (d.ID.isEmpty()) continue;
        devices.append({ d.ID, d.Name, d.SenType, d.IP });
    }
    return devices;
}

QString PushSummary(const QString &station, const PushResult &result)
{
    if (!result.ok) return result.error;
    return QStringLiteral("site database: station %1 pushed, %2 readings sent, %3 new")
        .arg(station)
        .arg(result.rowsSent)
        .arg(result.rowsAdded);
}

QString PushAfterRun(const QString &rootDir)
{
    const SiteSettings site = ReadSiteSettings(rootDir);
    if (!site.enabled()) return {};
    const PushResult r
        = PushStationTo(site.database, { rootDir, site.station, SiteDevicesFromTable() });
    return PushSummary(site.station, r);
}

void PushAfterRunInBackground(
    const QString &rootDir, QObject *receiver, std::function<void(const QString &)> done)
{
    const SiteSettings site = ReadSiteSettings(rootDir);
    if (!site.enabled()) return;
    // Everything the thread needs is copied here, on the UI thread.
    const PushRequest request { rootDir, site.station, SiteDevicesFromTable() };
    QPointer<QObject> target(receiver);
    QThread *thread = QThread::create([site, request, target, done] {
        const QString line = PushSummary(site.station, PushStationTo(site.database, request));
        if (target)
            QMetaObject::invokeMethod(
                target, [done, line] { done(line); }, Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
