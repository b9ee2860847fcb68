// The monitor's live values on their way to the site database. The monitor
// hands over each reading and goes on at once: a thread of the feed's own
// keeps one connection and stores the newest value of every channel, so a
// database that is slow, down or refusing never slows or stops a pass. What
// could not be stored waits (newer values replace older ones) and goes with
// the next attempt, ten seconds later at the earliest.
#pragma once

#include "sitedb/StationPush.h"

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <array>
#include <functional>
#include <map>

class QThread;

class SiteLiveFeed : public QObject
{
    Q_OBJECT
public:
    explicit SiteLiveFeed(SiteSettings site, QObject *parent = nullptr);
    // Stores what is still waiting (unless the database is failing), stops
    // the thread and waits for it: at most one connection attempt (5 s
    // time-out) and one statement (timeLimitMs).
    ~SiteLiveFeed() override;
    Q_DISABLE_COPY_MOVE(SiteLiveFeed)

    // UI thread; never waits for the database.
    void post(const QList<SiteLiveValue> &values);

    // Runs on the feed's owner thread: a failure (once until storing works
    // again) and the recovery after one.
    std::function<void(const QString &)> onMessage;

    // Milliseconds between a failed attempt and the next (tests shorten it).
    int retryMs = 10000;
    // Milliseconds one store may take before the database counts as hung
    // (set before the first post).
    int timeLimitMs = 10000;

private:
    void run();
    void report(const QString &line);

    const SiteSettings m_site;
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
    std::map<std::pair<QString, int>, SiteLiveValue> m_pending; // newest per channel
    QThread *m_thread = nullptr;
};

// One live reply's values as the site database keeps them: the named sensors
// of the device with that ID in state's device table, values as the monitor
// shows them ("(Alarm)" marks an alarm). UI thread.
[[nodiscard]] QList<SiteLiveValue> SiteLiveValuesOf(
    const ProgramState &state, const QString &id, const std::array<QString, 4> &values);
