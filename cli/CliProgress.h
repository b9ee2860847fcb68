// The download runs' progress on the command line: a one-line bar on stderr
// when it is a terminal, plain lines otherwise; the run's step list, message
// list lines and per-device errors on stderr; dialogs printed instead of shown;
// Ctrl+C sets StopReading. Shared by `qvx download` and `qvx range`.
#pragma once

#include "core/DeviceStatus.h"
#include "core/Dialogs.h"
#include "download/Download.h"
#include "link/DeviceConnection.h"

#include <functional>

class CliProgress : public DownloadProgress
{
public:
    CliProgress();
    ~CliProgress() override;
    CliProgress(const CliProgress &) = delete;
    CliProgress &operator=(const CliProgress &) = delete;

    void setDayRange(int min, int max) override;
    void setDayPosition(int day) override;
    void setRunMaximum(int max) override;
    void setRunPosition(int position) override;
    void addStep(const QString &line) override;
    void addMessage(const QString &line) override;
    void deviceError(const QString &text) override;
    void closeProgress() override;
    // A side-by-side run: the bar shows devices and channels done and how many
    // devices are under way; without a terminal a line says so when a count changes.
    void setOverview(const RunOverview &overview) override;

    // Prints a line on stderr, moving the bar out of the way first.
    void print(const QString &line);
    // Put before every line that doesn't start with a journal priority of its
    // own ("<3>"); set under systemd, empty otherwise.
    QString linePrefix;

private:
    void drawBar();

    bool m_tty = false;
    bool m_barShown = false;
    int m_dayMin = 0;
    int m_dayMax = 0;
    int m_day = 0;
    int m_runMax = 0;
    int m_run = 0;
    bool m_overviewShown = false; // a side-by-side run: the overview replaces the channel count
    RunOverview m_overview;
};

// Message boxes become lines on stderr; questions answer no, input and file
// dialogs are cancelled: nothing on the command line waits for a person.
class PrintingDialogs : public Dialogs
{
public:
    explicit PrintingDialogs(CliProgress *progress)
        : m_progress(progress)
    {
    }
    void showMessage(const QString &text) override;
    bool askYesNo(const QString &text) override;
    bool inputQuery(const QString &, const QString &prompt, QString &) override;
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }

private:
    CliProgress *m_progress;
};

// One run of a verb over a program folder: the run's state loaded from the
// folder as start-up loads it (load errors printed), the run's own connection
// to the devices (given the loaded network settings), and the command-line
// progress and dialogs in place for the life of the object.
class CliSession
{
public:
    // `runState` is the verb's own; it must outlive the session.
    CliSession(ProgramState &runState, const QString &root);
    ~CliSession() { setDialogs(nullptr); }
    CliSession(const CliSession &) = delete;
    CliSession &operator=(const CliSession &) = delete;

    ProgramState &state;
    DeviceConnection connection;
    CliProgress progress;
    LoadReport load; // what reading DeviceStatus.txt and Last_refresh.txt reported

private:
    PrintingDialogs m_printing { &progress };
};

// Ctrl+C sets StopReading once; a second Ctrl+C ends the program at once.
void InstallInterruptHandler();

// Work under way (notices being sent) gets its answer in the application's
// event loop: `done` is looked at now and every 100 ms, and the loop ends with
// `status` once it holds or `limitMs` has passed. Call before or inside
// QCoreApplication::exec().
void ExitWhen(const std::function<bool()> &done, int limitMs, int status);

// Exit statuses of the download verbs.
constexpr int ExitOk = 0;
constexpr int ExitNotSaved = 1; // the run's result could not be saved (Last_refresh.txt)
constexpr int ExitUsage = 2;
constexpr int ExitDeviceFailed = 3;
constexpr int ExitRefused = 4; // another run held the device connection; nothing was written
// Another run holds the program folder's lock (or no lock file can be made
// there): nothing was written.
constexpr int ExitFolderLocked = ExitRefused;
constexpr int ExitCancelled = 130;
