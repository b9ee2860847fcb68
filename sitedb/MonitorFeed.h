// The monitor's hook for the site database's live values: a feed for the
// site named in DeviceStatus.txt, fed by every live reply the cycle reads.
// Header only: it joins the monitor and the site database, and only programs
// that link both include it.
#pragma once

#include "monitor/MonitorCycle.h"
#include "sitedb/LiveFeed.h"

#include <QPointer>

#include <memory>

// Null (and the cycle's hook cleared) when the folder names no site database.
// The hook names channels from state's device table (the cycle's own state).
[[nodiscard]] inline std::unique_ptr<SiteLiveFeed> AttachSiteLiveFeed(MonitorCycle &cycle,
    const ProgramState &state, const QString &rootDir, QObject *owner,
    std::function<void(const QString &)> message)
{
    cycle.liveRead = nullptr;
    const SiteSettings site = ReadSiteSettings(rootDir);
    if (!site.enabled()) return nullptr;
    auto feed = std::make_unique<SiteLiveFeed>(site, owner);
    feed->onMessage = std::move(message);
    QPointer<SiteLiveFeed> target(feed.get());
    cycle.liveRead = [target, &state](const LiveReading &r) {
        if (target) target->post(SiteLiveValuesOf(state, r.id, r.values));
    };
    return feed;
}
