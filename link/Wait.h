// The program's one way of waiting, and the cancel of an activity.
//
// A wait runs a local QEventLoop of the thread it is called on (the UI thread,
// or a worker thread of a side-by-side download), so window events, timers and
// the receive events of that thread's links go on while it waits. It
// ends on its condition, on its time-out (a single-shot QTimer), or when its
// stop token is stopped. Nothing else in the program runs a nested event loop
// or calls processEvents.
#pragma once

#include <QtGlobal>

#include <functional>

class QEventLoop;

// The cancel of one activity: a download run, a monitor pass, one exchange.
// It is stopped by stop(), or when the program-wide flag StopReading is raised
// after the token was made (a flag left set by an earlier activity, a closed
// monitor for instance, does not cancel a new one; once the flag has been seen
// clear, its next raise does). Polled, so a signal handler may raise the flag.
class StopToken
{
public:
    StopToken();
    void stop() { m_stopped = true; }
    [[nodiscard]] bool stopped() const;

private:
    bool m_stopped = false;
    mutable bool m_armed = false; // StopReading has been clear since the token was made
};

enum class WaitEnd { Done, TimeOut, Cancelled };

// One wait at a time per object. `done` is checked at the start and whenever
// wake() is called (by the handler that changed what it reads).
class EventWait
{
public:
    EventWait() = default;
    Q_DISABLE_COPY_MOVE(EventWait)

    [[nodiscard]] WaitEnd wait(
        int timeoutMs, const std::function<bool()> &done, const StopToken *stop = nullptr);
    void wake();
    [[nodiscard]] bool waiting() const { return m_loop != nullptr; }

private:
    QEventLoop *m_loop = nullptr;
    const std::function<bool()> *m_done = nullptr;
    WaitEnd *m_end = nullptr;
};

// A fixed pause with events running (the design's pauses); ends early, with
// Cancelled, when `stop` is stopped.
WaitEnd PauseFor(int ms, const StopToken *stop = nullptr);
