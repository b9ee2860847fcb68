/*
 * Carries live values from the posting thread to the site database through a map guarded by one
 * mutex. post fills the map and wakes the worker thread; run empties it, stores the values without
 * holding the lock, and after a failure puts back those with no newer value. Messages travel the
 * other way, as queued calls to the feed's own thread.
 */
#include "sitedb/LiveFeed.h"

#include "core/Unit_Dev.h"
#include "sitedb/PgConnection.h"
#include "sitedb/SiteTexts.h"

#include <QThread>

SiteLiveFeed::SiteLiveFeed(SiteSettings site, QObject *parent)
    : QObject(parent)
    , m_site(std::move(site))
{
    m_thread = QThread::create([this] {
        // run's connection is closed when it returns, so the thread's database state is released
        // after its last use.
        run();
        EndDatabaseThread();
    });
    m_thread->start();
}

SiteLiveFeed::~SiteLiveFeed()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    // The lock is released by now. Waiting while holding it would hang, since run needs the mutex
    // to see m_stop.
    m_thread->wait();
    delete m_thread;
}

void SiteLiveFeed::post(const QList<SiteLiveValue> &values)
{
    if (values.isEmpty()) return;
    const QMutexLocker lock(&m_mutex);
    for (const SiteLiveValue &v : values)
        m_pending[{ v.device, v.channel }] = v;
    m_wake.wakeAll();
}

void SiteLiveFeed::report(const QString &line)
{
    // Queued to the owner's thread; dropped when the feed is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, line] {
            if (onMessage) onMessage(line);
        },
        Qt::QueuedConnection);
}

void SiteLiveFeed::run()
{
    PgConnection db;
    bool failing = false;
    for (;;) {
        QList<SiteLiveValue> values;
        {
            QMutexLocker lock(&m_mutex);
            while (!m_stop && m_pending.empty())
                m_wake.wait(&m_mutex);
            // At the end the last values still go, unless the database is failing.
            if (m_stop && (m_pending.empty() || failing)) return;
            for (const auto &[key, v] : m_pending)
                values.append(v);
            m_pending.clear();
        }
        QString error;
        // One statement of a few hundred values: a database that takes longer hangs.
        db.setTimeLimit(timeLimitMs);
        bool ok = db.isOpen() || db.open(m_site.database, &error);
        if (ok) ok = StoreLiveValues(db, m_site.station, values, &error);
        if (ok) {
            if (failing) report(SiteTexts::LiveStoredAgain.arg(m_site.station));
            failing = false;
            continue;
        }
        // Also closed when only the statement failed, so the next attempt starts on a fresh
        // connection.
        db.close();
        if (!failing) report(SiteTexts::LiveFailed.arg(m_site.station, error));
        failing = true;
        QMutexLocker lock(&m_mutex);
        // What arrived meanwhile is newer than what failed.
        for (const SiteLiveValue &v : values)
            m_pending.try_emplace({ v.device, v.channel }, v);
        if (!m_stop) m_wake.wait(&m_mutex, QDeadlineTimer(retryMs));
    }
}

QList<SiteLiveValue> SiteLiveValuesOf(
    const ProgramState &state, const QString &id, const std::array<QString, 4> &values)
{
    QList<SiteLiveValue> out;
    // An unknown ID gives an empty list, which post ignores.
    const int d = FindDeviceByID(state, id);
    if (d < 0) return out;
    const Device_Rec &dev = state.Devices[std::size_t(d)];
    for (int k = 0; k < 4; ++k) {
        const QString &name = dev.Sensor[std::size_t(k)].Name;
        if (name.isEmpty()) continue;
        const QString &value = values[std::size_t(k)];
        // Channels count from 1, and unnamed sensors don't shift them: if only index 2 is named,
        // the list holds just channel 3.
        out.append({ id, k + 1, name, value, value.contains(u"(Alarm)") });
    }
    return out;
}
