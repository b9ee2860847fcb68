/*
 * Downloads several devices at once while the program state and the windows are touched on the UI
 * thread only. Devices that share a link or an ID form one queue, and a worker thread takes a
 * whole queue, so such devices are never downloaded at the same time. Each worker has its own
 * connection and contexts; its RelayProgress turns progress calls into events for the RunHub,
 * which updates the window, the counters and the device table. DownloadSideBySide builds the plan,
 * starts the workers, waits with events running until each has posted its end, and joins the
 * threads before plan and hub are destroyed.
 */
#include "download/SideBySide.h"

#include "download/DownloadTexts.h"
#include "link/Frame.h"
#include "link/Link.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <QHash>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>

// Devices with equal keys are taken to share a link. A serial address is reduced to its port's
// location, or to the upper-cased address when no location is found. A network address becomes
// host and port, so "Logger" with port 5000 gives "tcp:logger:5000". The prefixes keep the kinds
// of key apart.
QString LinkKey(const Device_Rec &dev)
{
    const QString address = dev.IP.trimmed();
    if (IsSerialAddress(address)) {
        const QString location = SerialPortPath(address);
        return QStringLiteral("serial:") + (location.isEmpty() ? address.toUpper() : location);
    }
    const NetAddress net = ParseNetAddress(address);
    return QStringLiteral("tcp:%1:%2").arg(net.host.toLower()).arg(net.port);
}

// Sharing carries over from device to device: if 0 and 2 have the same link, and 2 and 3 the same
// ID, the queues are {0, 2, 3} and {1}, although 0 and 3 have nothing in common.
std::vector<std::vector<int>> LinkQueues(const QList<Device_Rec> &devices)
{
    // Union of the devices that share a link or an ID; each set is one queue.
    const int n = static_cast<int>(devices.size());
    std::vector<int> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&parent](int i) {
        // Each step points an entry at its grandparent, which shortens the chain for later
        // lookups.
        while (parent[std::size_t(i)] != i)
            i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    };
    QHash<QString, int> firstWith;
    for (int i = 0; i < n; ++i) {
        const Device_Rec &d = devices[i];
        for (const QString &key :
            { LinkKey(d), d.ID.isEmpty() ? QString() : QStringLiteral("id:") + d.ID }) {
            // A device without an ID is grouped by its link alone; otherwise all devices without
            // one would end up in one queue.
            if (key.isEmpty()) continue;
            const auto it = firstWith.constFind(key);
            if (it == firstWith.constEnd()) {
                firstWith.insert(key, i);
            } else {
                const int a = root(i);
                const int b = root(*it);
                // The lower index becomes the root, so no entry points to a higher one and the
                // chains always end.
                parent[std::size_t(std::max(a, b))] = std::min(a, b);
            }
        }
    }
    std::vector<std::vector<int>> queues;
    std::vector<int> queueOf(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        // q is a reference, so the number given to a new queue is found again by the set's later
        // devices. Going through i in order keeps the devices of a queue in table order.
        int &q = queueOf[std::size_t(root(i))];
        if (q < 0) {
            q = static_cast<int>(queues.size());
            queues.emplace_back();
        }
        queues[std::size_t(q)].push_back(i);
    }
    return queues;
}

namespace {

// The UI thread's side of a run: takes what the workers post and shows it.
class RunHub : public QObject
{
public:
    RunHub(ProgramState &state, DownloadContext &ctx, const QList<Device_Rec> &devices)
        : m_state(state)
        , m_ctx(ctx)
        , m_ui(ctx.ui())
        , m_baseSent(ctx.sentBefore)
        , m_baseReceived(ctx.receivedBefore)
    {
        for (const Device_Rec &d : devices) {
            Row row;
            row.name = d.Name.isEmpty() ? d.ID : d.Name;
            for (const Sensor_Rec &s : d.Sensor)
                row.channels += s.Name.isEmpty() ? 0 : 1;
            m_rows.push_back(row);
            m_overview.channelsTotal += row.channels;
        }
        m_overview.devicesTotal = static_cast<int>(devices.size());
        // Most updates just mark the overview as dirty. The timer redraws it at most five times a
        // second, so busy workers do not flood the window.
        m_refresh.setInterval(200);
        connect(&m_refresh, &QTimer::timeout, this, [this] {
            if (m_dirty) showOverview();
        });
    }

    // Waits, with events running, until `workers` workers have said they ended.
    void waitForWorkers(int workers)
    {
        // Shown once before and once after the wait, so the first and the last state appear
        // whatever the timer does.
        showOverview();
        // Posted calls run only while this thread processes events. The ended count therefore
        // rises during the wait, on this same thread, and needs no lock.
        m_refresh.start();
        (void)m_wait.wait(
            std::numeric_limits<int>::max(), [this, workers] { return m_workersEnded >= workers; });
        m_refresh.stop();
        showOverview();
    }

    // Posted by the workers ----------------------------------------------

    void deviceStarted(int device)
    {
        row(device).underWay = true;
        m_ui.setDayPosition(0);
        changed();
    }
    // device picks the row and slot the entry in the program's device table. The record is the
    // worker's result passed by value, so the table itself is written on the UI thread.
    void deviceEnded(int device, int slot, const Device_Rec &record, int failed, bool yearChanged)
    {
        Row &r = row(device);
        r.underWay = false;
        ++m_overview.devicesDone;
        // Channels that were never reported as ended count as done now: with 4 channels and 3
        // reported, 1 is added. A device that broke off thus does not leave the total short.
        m_overview.channelsDone += r.channels - r.channelsEnded;
        r.channelsEnded = r.channels;
        m_state.Devices[std::size_t(slot)] = record;
        m_ctx.failedDevices += failed;
        if (yearChanged) m_state.YearChanged = 1;
        changed();
    }
    void workerEnded()
    {
        ++m_workersEnded;
        m_wait.wake();
    }
    void dayRange(int device, int min, int max)
    {
        Row &r = row(device);
        r.dayMin = min;
        r.dayMax = max;
        r.day = min;
        changed();
    }
    void dayPosition(int device, int day)
    {
        row(device).day = day;
        changed();
    }
    void runPosition(int device, int position)
    {
        // A device reports its own position, which replaces its last one; the window gets the sum,
        // so rows at 3 and 2 show 5.
        row(device).runPosition = position;
        int total = 0;
        for (const Row &r : m_rows)
            total += r.runPosition;
        m_ui.setRunPosition(total);
    }
    void counts(int device, int sent, int received)
    {
        // The counts are a device's running totals, not increments, so they overwrite the row and
        // the sum is made anew: a base of 100 with rows at 5 and 7 shows 112.
        Row &r = row(device);
        r.sent = sent;
        r.received = received;
        int allSent = 0;
        int allReceived = 0;
        for (const Row &each : m_rows) {
            allSent += each.sent;
            allReceived += each.received;
        }
        program_rec &ProgSet = m_state.ProgSet;
        ProgSet.CntSent = m_baseSent + allSent;
        ProgSet.CntRecive = m_baseReceived + allReceived;
        m_ui.setCounts(QStringLiteral("%1,%2").arg(ProgSet.CntSent).arg(ProgSet.CntRecive));
    }
    void channelEnded(int device)
    {
        Row &r = row(device);
        // Ends beyond the number of named channels are ignored, which keeps channelsDone from
        // passing channelsTotal.
        if (r.channelsEnded >= r.channels) return;
        ++r.channelsEnded;
        ++m_overview.channelsDone;
        changed();
    }
    void step(int device, const QString &line)
    {
        // Lines of several devices mix in one list, so each carries its device's name.
        m_ui.addStep(row(device).name + QStringLiteral(": ") + line);
    }
    void status(const QString &text) { m_ui.setStatus(text); }
    void received(const QString &reply) { m_ui.addReceived(reply); }
    void message(const QString &line) { m_ui.addMessage(line); }
    // Boxes are shown one at a time, in the order they came, while the
    // workers go on.
    void deviceError(const QString &text)
    {
        m_boxes.push_back([this, text] { m_ui.deviceError(text); });
        showBoxes();
    }
    void notices(const QStringList &texts)
    {
        m_boxes.push_back([this, texts] { m_ui.showNotices(texts); });
        showBoxes();
    }

private:
    struct Row
    {
        QString name;
        int channels = 0;
        int channelsEnded = 0;
        bool underWay = false;
        int dayMin = 0;
        int dayMax = 0;
        int day = 0;
        int runPosition = 0;
        int sent = 0;
        int received = 0;
    };

    Row &row(int device) { return m_rows[std::size_t(device)]; }
    void changed() { m_dirty = true; }

    void showOverview()
    {
        m_dirty = false;
        m_overview.underWay.clear();
        for (const Row &r : m_rows) {
            if (!r.underWay) continue;
            // The range includes both ends: for days 5 to 9, position 7 shows as day 3 of 5. The
            // clamp holds a position outside the range between 0 and the number of days.
            const int days = std::max(1, r.dayMax - r.dayMin + 1);
            const int day = std::clamp(r.day - r.dayMin + 1, 0, days);
            // The channel shown is the one under way, the ended ones plus one. It is held at the
            // channel count, so after the last of 4 channels it stays at 4 and does not become 5.
            m_overview.underWay.append(
                DownloadTexts::OverviewRow.arg(r.name)
                    .arg(std::min(r.channelsEnded + 1, std::max(r.channels, 1)))
                    .arg(r.channels)
                    .arg(day)
                    .arg(days));
        }
        m_ui.setOverview(m_overview);
    }

    void showBoxes()
    {
        // A box that runs its own event loop lets further posts in, and these can call this method
        // again. They only add to the list; the loop of the outer call shows them.
        if (m_showingBox) return; // the box being shown takes the next when it closes
        m_showingBox = true;
        while (!m_boxes.empty()) {
            // Moved out and erased before it is shown, because a post arriving during box() may
            // append to m_boxes and move its elements.
            const std::function<void()> box = std::move(m_boxes.front());
            m_boxes.erase(m_boxes.begin());
            box();
        }
        m_showingBox = false;
    }

    ProgramState &m_state;
    DownloadContext &m_ctx;
    DownloadProgress &m_ui;
    const int m_baseSent;
    const int m_baseReceived;
    std::vector<Row> m_rows;
    RunOverview m_overview;
    bool m_dirty = false;
    QTimer m_refresh;
    EventWait m_wait;
    int m_workersEnded = 0;
    std::vector<std::function<void()>> m_boxes;
    bool m_showingBox = false;
};

// A worker thread's DownloadProgress: every call is posted to the hub on the
// UI thread, naming the device under way.
class RelayProgress : public DownloadProgress
{
public:
    explicit RelayProgress(RunHub *hub)
        : m_hub(hub)
    {
    }
    // Names the device for the calls that follow. The worker calls it again with a null ctx when
    // the device is done, since the relay outlives that device's context.
    void begin(int device, const DownloadContext *ctx)
    {
        m_device = device;
        m_ctx = ctx;
    }

    void setDayRange(int min, int max) override
    {
        // The device is captured by value here and below, as m_device may already name the next
        // one when the hub runs the call.
        post([d = m_device, min, max](RunHub *h) { h->dayRange(d, min, max); });
    }
    void setDayPosition(int day) override
    {
        post([d = m_device, day](RunHub *h) { h->dayPosition(d, day); });
    }
    void setRunPosition(int position) override
    {
        post([d = m_device, position](RunHub *h) { h->runPosition(d, position); });
    }
    void addStep(const QString &line) override
    {
        post([d = m_device, line](RunHub *h) { h->step(d, line); });
    }
    void setStatus(const QString &text) override
    {
        post([text](RunHub *h) { h->status(text); });
    }
    void setCounts(const QString & /*text*/) override
    {
        // The given text is dropped, because a worker knows the counts of its own device only; the
        // hub forms the totals. The numbers are read on the worker's thread, so the hub never
        // reaches into its context.
        const int sent = m_ctx ? m_ctx->sent : 0;
        const int received = m_ctx ? m_ctx->received : 0;
        post([d = m_device, sent, received](RunHub *h) { h->counts(d, sent, received); });
    }
    void addReceived(const QString &reply) override
    {
        post([reply](RunHub *h) { h->received(reply); });
    }
    void addMessage(const QString &line) override
    {
        post([line](RunHub *h) { h->message(line); });
    }
    void deviceError(const QString &text) override
    {
        post([text](RunHub *h) { h->deviceError(text); });
    }
    void showNotices(const QStringList &texts) override
    {
        post([texts](RunHub *h) { h->notices(texts); });
    }
    void channelEnded() override
    {
        post([d = m_device](RunHub *h) { h->channelEnded(d); });
    }

    template <typename F> void post(F &&call)
    {
        RunHub *hub = m_hub;
        // Queued to the thread the hub lives in: the worker does not wait, and the calls of one
        // worker run in the order they were posted. The hub has to outlive all workers.
        QMetaObject::invokeMethod(
            hub, [hub, call = std::forward<F>(call)] { call(hub); }, Qt::QueuedConnection);
    }

private:
    RunHub *m_hub;
    int m_device = 0;
    const DownloadContext *m_ctx = nullptr;
};

// What the workers share: the queues still to take, and what each device needs.
struct RunPlan
{
    // This list and the next two run in parallel: an index from queues picks the same device in
    // each. They are filled before the first thread starts and only read afterwards, so they need
    // no lock.
    QList<Device_Rec> devices;
    QList<int> tableIndex; // each device's index in Devices
    QStringList folders; // each device's report folder
    std::vector<std::vector<int>> queues;
    LinkSettings settings;
    StopToken stop; // the run's: read by every worker, so only under the mutex
    QString rootDir;
    int reconnectPauseMs = 0;

    mutable std::mutex mutex;
    std::size_t nextQueue = 0;

    // The next queue to download, or null when none is left or the run was cancelled.
    const std::vector<int> *takeQueue()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (stop.stopped() || nextQueue >= queues.size()) return nullptr;
        // The index moves on under the lock, so each queue is handed out once. The pointer stays
        // valid because queues does not change while workers run.
        return &queues[nextQueue++];
    }
    [[nodiscard]] bool stopped() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return stop.stopped();
    }
    [[nodiscard]] StopToken stopCopy() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return stop;
    }
};

// A worker thread: downloads queue after queue with a connection of its own.
void RunWorker(RunPlan &plan, RunHub *hub)
{
    DeviceConnection connection;
    connection.settings = plan.settings;
    RelayProgress relay(hub);
    while (const std::vector<int> *queue = plan.takeQueue()) {
        for (const int device : *queue) {
            // After a cancel this leaves the queue, and takeQueue then returns null, so the worker
            // still gets to its final post.
            if (plan.stopped()) break;
            // A context per device, so that the failure count, year change and packet counts taken
            // from it concern this device alone.
            DownloadContext ctx(connection, plan.rootDir);
            ctx.progress = &relay;
            ctx.worker = true;
            ctx.stop = plan.stopCopy(); // the worker's own copy
            ctx.reconnectPauseMs = plan.reconnectPauseMs;
            relay.begin(device, &ctx);
            relay.post([device](RunHub *h) { h->deviceStarted(device); });
            const Device_Rec record
                = GetDeviceData(ctx, plan.devices.at(device), plan.folders.at(device));
            const int slot = plan.tableIndex.at(device);
            const int failed = ctx.failedDevices;
            const bool yearChanged = ctx.yearChanged;
            // Captures plain copies, since ctx is gone by the time the hub may run this.
            relay.post([device, slot, record, failed, yearChanged](RunHub *h) {
                h->deviceEnded(device, slot, record, failed, yearChanged);
            });
            relay.begin(device, nullptr);
        }
        // The next queue gets a fresh connection: nothing of this link's carries over.
        connection.reset();
    }
    // Has to be the worker's last post: once the hub has counted it, the records and counts posted
    // before it have been handled too.
    relay.post([](RunHub *h) { h->workerEnded(); });
}

} // namespace

void DownloadSideBySide(ProgramState &state, DownloadContext &ctx)
{
    const auto &Devices = state.Devices;
    const qint32 LastDevIndex = state.LastDevIndex;
    RunPlan plan;
    for (int i = 0; i <= LastDevIndex && i < MaxDevices; ++i) {
        plan.devices.append(Devices[std::size_t(i)]);
        plan.tableIndex.append(i);
        plan.folders.append(DeviceReportFolder(ctx, Devices[std::size_t(i)]));
    }
    plan.queues = LinkQueues(plan.devices);
    plan.settings = ctx.link().settings;
    plan.stop = ctx.stop;
    plan.rootDir = ctx.rootDir;
    plan.reconnectPauseMs = ctx.reconnectPauseMs;
    ctx.failedDevices = 0;
    // Returns before the serial port is touched, as there is nothing to start or wait for.
    if (plan.devices.isEmpty()) return;

    // The run's own connection may hold a serial port a worker needs: it is
    // closed for the run and opened again after it, RTS as it was.
    SerialLink &port = ctx.link().serialPort();
    const bool portWasOpen = port.isOpen();
    const QString portName = port.portName();
    const bool rts = port.rts();
    if (portWasOpen) ctx.link().closeSerial();

    RunHub hub(state, ctx, plan.devices);
    // More workers than queues would find nothing to take: parallel = 4 with 2 queues starts 2
    // threads. A parallel below 1 still gives one.
    const int workers = static_cast<int>(
        std::min<std::size_t>(std::size_t(std::max(ctx.parallel, 1)), plan.queues.size()));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < workers; ++w) {
        // The thread uses plan and hub by reference, so neither may go away before it has been
        // joined.
        threads.emplace_back(QThread::create([&plan, &hub] { RunWorker(plan, &hub); }));
        threads.back()->start();
    }
    hub.waitForWorkers(workers);
    // A worker posts its end shortly before its thread finishes, so the thread may still be
    // running here and must be waited for before its QThread is destroyed.
    for (const std::unique_ptr<QThread> &t : threads)
        t->wait();

    // Comes after the join: the workers' connections are local to RunWorker and gone by now, so
    // none of them still holds this port.
    if (portWasOpen) {
        port.setPortName(portName);
        if (port.open()) port.setRts(rts);
    }
}
