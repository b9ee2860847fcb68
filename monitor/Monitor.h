// monitor: the online monitor's decisions without a window. Reading the
// live-value and clock replies, which device a tick polls, when the hourly
// download is due, whether two clocks agree, the live chart's lines (history
// of the shown month and live titles), alarm edges and the clock-drift
// history. Links Qt Core only (through core, link, download and viewer); the
// window TForm_Show (monitor_ui) and `qvx monitor` both drive these.
#pragma once

#include "core/ProgramState.h"
#include "core/Unit_Dev.h"
#include "monitor/ReportCache.h"
#include "viewer/MonthView.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// ---- Replies ----------------------------------------------------------------

// Reads a live-value reply: the members of its "GetTemp" object go to st1..st4
// (Sensor0..Sensor3), Alarm2 (Alarm), Memerr (MemErr) and ID2 (ID), as text;
// absent members leave their output unchanged. False, with *why, when the
// reply is not a JSON object with a "GetTemp" object (the frame's tail after
// the object is ignored), is refused by the device reply guard
// (link/DeviceJson.h), or holds an object or array where a value belongs.
[[nodiscard]] bool JSon2Online(const QString &sOnline, QString &st1, QString &st2, QString &st3,
    QString &st4, QString &Alarm2, QString &Memerr, QString &ID2, QString *why = nullptr);

// Reads a clock reply's "GetTimeDate" object into t1's year, month, day, hour
// and minute (other fields untouched; absent members leave theirs). False,
// with *why, when there is no such object, the reply guard refuses it, or a
// member present is not an integer. Whether the fields make a clock at all is
// DeviceClockProblem's question (cheak_time asks it).
[[nodiscard]] bool JSon2DateTime(const QString &s1, SYSTEMTIME &t1, QString *why = nullptr);

// What one live-value reply shows: the device ID that answered and the four
// values with "D.C." and "(Alarm)" applied.
struct LiveReading
{
    QString id;
    std::array<QString, 4> values;
};

// UpdateTemp's reading of a reply: nothing (with *why) when "GetTemp" is
// missing or starts at the first character, when the JSON can't be read or is
// refused by the reply guard, when a reading is an object or array, when "ID"
// is missing or empty, or when "Alarm" is missing, not an integer or negative.
// A leading "$" is blanked first. A value holding "150" anywhere reads
// "D.C."; alarm bit k appends "(Alarm)" to sensor k + 1.
[[nodiscard]] std::optional<LiveReading> ReadLiveReply(const QString &str1, QString *why = nullptr);

// ---- Clocks -----------------------------------------------------------------

// |(PC hour * 60 + minute) - (device hour * 60 + minute)|: within the day, so
// 23:50 against 00:10 is 1420 minutes.
[[nodiscard]] int ClockMinutesApart(const SYSTEMTIME &pc, const SYSTEMTIME &device);
// Same year, month and day, and less than 90 minutes apart.
[[nodiscard]] bool ClocksAgree(const SYSTEMTIME &pc, const SYSTEMTIME &device);
// The four lines a mismatch adds to the message window (the last one empty).
[[nodiscard]] QStringList ClockMismatchLines(
    const QString &id, const SYSTEMTIME &pc, const SYSTEMTIME &device);

// One record of the clock-drift history: PC time (ISO 8601, local), device ID,
// the device's time as received ("y/m/d h:mi") and the minutes apart.
struct ClockLogRecord
{
    QDateTime pcTime;
    QString id;
    QString deviceTime;
    int minutes = 0;
};
[[nodiscard]] QString ClockLogLine(const ClockLogRecord &record);
// nullopt for a line that is not a record (skipped by the reader).
[[nodiscard]] std::optional<ClockLogRecord> ParseClockLogLine(const QString &line);
// Appends one whole line (one write, flushed) to the file; false when it can't.
[[nodiscard]] bool AppendClockLog(
    const QString &path, const ClockLogRecord &record, QString *error = nullptr);
// The device time as the log and the message window write it.
[[nodiscard]] QString DeviceTimeText(const SYSTEMTIME &device);
// What `qvx clock-log` prints: per device (in order of first record), each
// check and a summary line of how the difference moved. `device` empty: all.
[[nodiscard]] QStringList ClockDriftReport(const QStringList &logLines, const QString &device);

// The same report straight from the log at `path`, with memory that does not
// grow with the log: one pass finds the devices and their first and last
// checks and spools the check lines of the first 64 devices, each device's to
// a temporary file of its own; a further pass does the same for each further
// batch of 64 devices; the lines go out in device order. Only checks whose PC
// day falls in span. Devices past ClockDriftMaxDevices are left out and
// counted. The report reaches `out` as UTF-8 in blocks of whole lines, each
// ending in "\n". False, with *error, when the log or a temporary file can't
// be opened.
inline constexpr qsizetype ClockDriftMaxDevices = 4096;
struct ClockDriftCounts
{
    qsizetype checks = 0;
    qsizetype devices = 0;
    qsizetype ignored = 0; // checks of devices past ClockDriftMaxDevices
};
class ShamsiSpan;
[[nodiscard]] bool WriteClockDriftReport(const QString &path, const QString &device,
    const ShamsiSpan &span, const std::function<void(QByteArrayView)> &out,
    ClockDriftCounts *counts = nullptr, QString *error = nullptr);

// ---- The cycle's timing ------------------------------------------------------

// The periodic poll's part of one tick: counts the tick in set.TimeCnt and,
// once `refresh` ticks have passed, moves set.CurDev to the next device in
// list order (wrapping after TotalDev) and returns it. -1: nobody this tick
// (refresh 0 or less disables the periodic poll).
[[nodiscard]] int PeriodicPollDevice(program_rec &set);

// The hourly download is due at hh:01:00 and hh:01:01, and at most once an
// hour: not when lastRun lies in the same hour of the same day.
[[nodiscard]] bool HourlyDownloadDue(const QDateTime &now, const QDateTime &lastRun);

// ---- The live chart's lines ----------------------------------------------------

constexpr int LiveLineCount = 31; // Series1..Series31
constexpr int LiveNamedLines = 30; // chart indexes 0..29 get a line
constexpr int SeriesNameSlots = 201; // SeriesSensorName[0..200]

struct LiveLine
{
    bool active = false; // shown, with a legend entry
    QString title;
    std::vector<ChartPoint> points; // NaN y: a gap
};

// The history of month Mon as AddSensorDataToChart draws it from the month
// tables: a null point at x = 1, then per day and per group of avr hours the
// mean of its valid hours at x = day + (h + avr) / 24, or a gap. 31 days for
// months 1..6, else 30. An avr that isn't 1, 3, 6, 12 or 24 is taken as 3.
[[nodiscard]] std::vector<ChartPoint> MonthLinePoints(const LoadedReport &report, int Mon, int avr);

// The device whose live values a reply of `id` shows: the first of devices
// 0..30 with that ID, when it sits below index 30; -1 otherwise.
[[nodiscard]] int ShownDeviceIndex(
    const std::array<Device_Rec, MaxDevices> &devices, const QString &id);

// Reads the state's device table; DrawAll reads each report's chart header
// into its ChartInfo, as the main window's month chart does.
class LiveChartModel
{
public:
    explicit LiveChartModel(ProgramState &state)
        : m_state(state)
    {
    }

    std::array<LiveLine, LiveLineCount> lines;
    std::array<QString, SeriesNameSlots> SeriesSensorName;
    ReportCache reports; // the reports DrawAll read, kept until their files change
    std::shared_ptr<const LoadedReport> shownReport; // the one DrawAll read last

    // DrawALLChart's first pass over devices 0..30: every named sensor with a
    // chart index of 29 or less gets its line made active and titled with its
    // name (a higher index skips the device's remaining sensors).
    void MarkSensors();

    struct DrawHooks
    {
        // Called after a report was read into the month tables (the main
        // window redraws its limit lines from ChartInfo then).
        std::function<void()> reportRead;
        // Draws sensor history on line SenNum; default: AddSensorData.
        std::function<void(int Mon, int SenNum)> addSensorData;
    };
    // DrawALLChart: MarkSensors, then for every named sensor whose report of
    // t1's year exists, read it (from `reports` while its file is unchanged;
    // LoadReportFile, ChartInfo.Avr_Hour = 3) and
    // draw month t1.wMonth on its line. Returns the number of reports read.
    int DrawAll(const SYSTEMTIME &t1, const QString &rootDir, const DrawHooks &hooks = {});

    // AddSensorDataToChart's computation: nothing for SenNum >= 29 (or < 0),
    // else line SenNum's points become MonthLinePoints of the report DrawAll
    // read last (no report: an empty one), month Mon, ChartInfo.Avr_Hour.
    void AddSensorData(int Mon, int SenNum);

    // SetOnLineTemp's title: "<ID><SenNum + 1>_<SeriesSensorName[k]> : <data>"
    // for the first device 0..30 with this ID when it sits below index 30 and
    // its sensor SenNum is named; k is the sensor's chart index.
    struct OnlineTitle
    {
        int line = 0;
        QString title;
    };
    [[nodiscard]] std::optional<OnlineTitle> OnlineTitleFor(
        const QString &data, const QString &ID, int SenNum) const;
    // Writes that title into its line; returns the line, or nullopt.
    std::optional<int> SetOnLineTemp(
        const QString &data, const QString &ID, int Index2, int SenNum);

private:
    ProgramState &m_state;
};

// ---- Alarm notices ---------------------------------------------------------------

struct AlarmNotice
{
    QString deviceId;
    int sensor = 0; // 1..4
    QString name; // the sensor's name
    QString value; // as shown: "21.5(Alarm)", "D.C."
    QString title; // the line title, "a1_Store : 21.5(Alarm)"
    [[nodiscard]] QString text() const; // the message-window line
};

// Remembers, per device ID and sensor, whether the last value shown carried
// "(Alarm)" or read "D.C."; reports only the edges where one of them rises.
// A sensor seen for the first time counts as clear before.
class AlarmWatch
{
public:
    [[nodiscard]] bool rising(const QString &id, int sensor, const QString &value);
    void clear() { m_state.clear(); }

private:
    struct State
    {
        bool alarm = false;
        bool dc = false;
    };
    std::map<std::pair<QString, int>, State> m_state;
};
