/*
 * Turns the progress calls of a download into output on stderr. Setters store the latest counts
 * and then draw the bar, or print a plain line when stderr is no terminal. Lines of text, dialog
 * messages included, go through one print routine that erases the bar, writes the line and draws
 * the bar again below it. A session installs those printing dialogs before it loads the program
 * state. The interrupt handler and the polling exit timer work separately from the bar.
 */
#include "cli/CliProgress.h"
#include "startup/Startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void onInterrupt(int)
{
    StopReading = 1;
    std::signal(SIGINT, SIG_DFL);
}

QByteArray local(const QString &text)
{
    return text.toUtf8();
}

} // namespace

void InstallInterruptHandler()
{
    std::signal(SIGINT, onInterrupt);
}

void ExitWhen(const std::function<bool()> &done, int limitMs, int status)
{
    auto *poll = new QTimer(QCoreApplication::instance());
    QElapsedTimer waited;
    waited.start();
    // The lambda outlives this function, so it holds copies; `waited` is copied after start() and
    // so keeps the starting time. The first time-out comes at 0 ms, later ones every 100 ms.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, done, limitMs, status, waited] {
        poll->setInterval(100);
        if (!done() && !waited.hasExpired(limitMs)) return;
        poll->stop();
        // Deleting the timer directly here would destroy the lambda while it is still running.
        poll->deleteLater();
        QCoreApplication::exit(status);
    });
    poll->start(0);
}

CliProgress::CliProgress()
    : m_tty(::isatty(STDERR_FILENO) == 1)
{
}

CliProgress::~CliProgress()
{
    closeProgress();
}

void CliProgress::print(const QString &line)
{
    if (m_barShown) {
        std::fputs("\r\033[K", stderr);
        m_barShown = false;
    }
    const bool ownPriority
        = line.size() >= 3 && line[0] == u'<' && line[1].isDigit() && line[2] == u'>';
    const QString text = linePrefix.isEmpty() || ownPriority ? line : linePrefix + line;
    std::fprintf(stderr, "%s\n", local(text).constData());
    drawBar();
}

void CliProgress::drawBar()
{
    if (!m_tty) return;
    constexpr int Width = 30;
    if (m_overviewShown) {
        const RunOverview &o = m_overview;
        // At least 1, so that an empty run doesn't divide by zero. With 3 of 8 channels done, 3 *
        // 30 / 8 fills 11 of the 30 places.
        const int total = std::max(o.channelsTotal, 1);
        const int filled = std::clamp(o.channelsDone * Width / total, 0, Width);
        const QString bar = QString(filled, u'#') + QString(Width - filled, u' ');
        std::fprintf(stderr, "\r\033[K[%s] devices %d/%d channels %d/%d, %d under way",
            local(bar).constData(), o.devicesDone, o.devicesTotal, o.channelsDone, o.channelsTotal,
            static_cast<int>(o.underWay.size()));
        std::fflush(stderr);
        m_barShown = true;
        return;
    }
    if (m_runMax <= 0) return;
    const int filled = std::clamp(m_run * Width / m_runMax, 0, Width);
    QString bar = QString(filled, u'#') + QString(Width - filled, u' ');
    QString day;
    if (m_dayMax > m_dayMin)
        day = QStringLiteral("  day %1 of %2..%3").arg(m_day).arg(m_dayMin).arg(m_dayMax);
    std::fprintf(stderr, "\r\033[K[%s] channels %d/%d%s", local(bar).constData(),
        std::min(m_run, m_runMax), m_runMax, local(day).constData());
    std::fflush(stderr);
    m_barShown = true;
}

void CliProgress::setDayRange(int min, int max)
{
    m_dayMin = min;
    m_dayMax = max;
}

void CliProgress::setDayPosition(int day)
{
    m_day = day;
    drawBar();
}

void CliProgress::setRunMaximum(int max)
{
    m_runMax = max;
    drawBar();
}

void CliProgress::setRunPosition(int position)
{
    // Compared before m_run is overwritten: without a terminal, a repeated position must not print
    // its line twice.
    const bool changed = position != m_run;
    m_run = position;
    if (m_tty)
        drawBar();
    else if (changed && m_runMax > 0 && !m_overviewShown)
        print(QStringLiteral("channels %1/%2").arg(std::min(m_run, m_runMax)).arg(m_runMax));
}

void CliProgress::addStep(const QString &line)
{
    print(line);
}

void CliProgress::addMessage(const QString &line)
{
    print(line);
}

void CliProgress::deviceError(const QString &text)
{
    print(text);
}

void CliProgress::setOverview(const RunOverview &o)
{
    // The first overview counts as a change. A new number of devices under way alone doesn't, so
    // it prints no line but still reaches the bar.
    const bool changed = !m_overviewShown || o.devicesDone != m_overview.devicesDone
        || o.channelsDone != m_overview.channelsDone;
    m_overviewShown = true;
    m_overview = o;
    if (m_tty) {
        drawBar();
    } else if (changed) {
        // The step lines already name their devices; the rows under way would
        // repeat dozens of lines for every channel done.
        print(QStringLiteral("devices %1/%2 channels %3/%4, %5 under way")
                  .arg(o.devicesDone)
                  .arg(o.devicesTotal)
                  .arg(o.channelsDone)
                  .arg(o.channelsTotal)
                  .arg(o.underWay.size()));
    }
}

void CliProgress::closeProgress()
{
    // Does nothing when no bar is on screen, so the destructor may call it after the run already
    // has.
    if (m_barShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_barShown = false;
    }
}

void PrintingDialogs::showMessage(const QString &text)
{
    m_progress->print(text);
}

bool PrintingDialogs::askYesNo(const QString &text)
{
    m_progress->print(text);
    return false;
}

bool PrintingDialogs::inputQuery(const QString &, const QString &prompt, QString &)
{
    m_progress->print(prompt);
    return false;
}

CliSession::CliSession(ProgramState &runState, const QString &root)
    : state(runState)
{
    // Set before loading, so that a message raised meanwhile is printed. m_printing is ready here
    // although it is declared last, because members are built before the constructor's body runs.
    setDialogs(&m_printing);
    load = InitProgramState(state, connection, root);
    for (const QString &e : load.errors)
        progress.print(e);
}
