#include "link/Wait.h"

#include "core/Unit_Dev.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {
// How often a wait looks at its stop token: a Cancel takes effect within this,
// and a side-by-side download with dozens of waiting threads does not wake
// each of them 200 times a second.
constexpr int StopPollMs = 50;
}

StopToken::StopToken()
    : m_armed(StopReading.load() == 0)
{
}

bool StopToken::stopped() const
{
    if (m_stopped) return true;
    const bool raised = StopReading.load() != 0;
    if (!raised) m_armed = true;
    return m_armed && raised;
}

WaitEnd EventWait::wait(int timeoutMs, const std::function<bool()> &done, const StopToken *stop)
{
    if (done && done()) return WaitEnd::Done;
    if (stop && stop->stopped()) return WaitEnd::Cancelled;
    QEventLoop loop;
    WaitEnd end = WaitEnd::TimeOut;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        end = WaitEnd::TimeOut;
        loop.quit();
    });
    QTimer stopPoll;
    if (stop) {
        QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
            if (stop->stopped()) {
                end = WaitEnd::Cancelled;
                loop.quit();
            }
        });
        stopPoll.start(StopPollMs);
    }
    m_loop = &loop;
    m_done = &done;
    m_end = &end;
    timeout.start(std::max(0, timeoutMs));
    loop.exec();
    m_loop = nullptr;
    m_done = nullptr;
    m_end = nullptr;
    return end;
}

void EventWait::wake()
{
    if (m_loop && m_done && *m_done && (*m_done)()) {
        *m_end = WaitEnd::Done;
        m_loop->quit();
    }
}

WaitEnd PauseFor(int ms, const StopToken *stop)
{
    EventWait w;
    return w.wait(ms, {}, stop);
}
