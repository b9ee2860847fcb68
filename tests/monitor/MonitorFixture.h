// A monitor test's surroundings: a temporary program folder, the settable
// clock, scripted dialogs, simulated loggers on a pseudo-terminal (serial: no
// connect pauses) or loopback TCP, and a host that records what the cycle
// asks of its window.
#pragma once

#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "link/Unit_Comm.h"
#include "monitor/MonitorCycle.h"
#include "tests/SimulatedDevices.h"
#include "tests/TestProgramState.h"
#include "tools/QvxSim.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The window as the cycle sees it, recording instead of drawing.
class RecordingHost : public MonitorHost
{
public:
    RecordingHost(ProgramState &owner, DeviceConnection &link)
        : state(owner)
        , connection(link)
        , chart(owner)
    {
    }
    void setTimerEnabled(bool on) override { timerEnabled = on; }
    int messageLineCount() const override { return int(messages.size()); }
    void showMessageWindow() override { ++messageWindowShown; }
    void addMessage(const QString &line) override { messages.append(line); }
    void SetOnLineTemp(const QString &data, const QString &ID, int Index2, int SenNum) override
    {
        if (const auto line = chart.SetOnLineTemp(data, ID, Index2, SenNum))
            titles.append(chart.lines[size_t(*line)].title);
    }
    void alarmNotice(const AlarmNotice &notice) override { notices.append(notice.text()); }
    bool downloadAll() override
    {
        ++downloads;
        bool refused = false;
        (void)MonitorDownloadAll(state, connection, nullptr, &refused);
        return !refused;
    }
    void FormShow() override
    {
        ++formShows;
        if (cycle) cycle->FullPollPending = true;
    }
    void polled(int device, bool answered, bool) override
    {
        polls.push_back(device);
        if (!answered) unanswered.push_back(device);
    }
    void pollProblem(int device, const QString &why) override
    {
        problems.append(QStringLiteral("%1: %2").arg(device).arg(why));
    }
    void clockProblem(int device, const QString &why) override
    {
        clockProblems.append(QStringLiteral("%1: %2").arg(device).arg(why));
    }

    ProgramState &state;
    DeviceConnection &connection;
    MonitorCycle *cycle = nullptr;
    LiveChartModel chart;
    bool timerEnabled = false;
    int messageWindowShown = 0;
    QStringList messages;
    QStringList titles;
    QStringList notices;
    int downloads = 0;
    int formShows = 0;
    std::vector<int> polls;
    std::vector<int> unanswered;
    QStringList problems;
    QStringList clockProblems;
};

class MonitorFixture : public ::testing::Test,
                       protected SimulatedDevices,
                       protected TestProgramState
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetModuleState();
        ResetLinks(connection);
        root = dir.path() + u'/';
        ProgSet.RootDir = root;
        ProgSet.tryCnt = 1;
        ProgSet.TimeOut2 = 50;
        ProgSet.TimeOut3 = 50;
        connection.followProgSet(ProgSet);
        setDialogs(&dialog);
        setNow(QDateTime(QDate(2024, 9, 15), QTime(10, 0, 0))); // 1403/6/25
        host.cycle = &cycle;
        cycle.clockLogPath = root + QStringLiteral("ClockLog.txt");
    }

    void TearDown() override
    {
        ResetLinks(connection);
        sims.clear();
        setDialogs(nullptr);
        Clock::setFixed(std::nullopt);
        StopReading = 0;
    }

    // A simulated logger on a pseudo-terminal in device slot i; names: its channels.
    // types: one sensor type letter per channel (default all "T").
    QvxSim &addSerialDevice(
        int i, const QString &id, const QStringList &names, const QString &types = {})
    {
        QvxSim &sim = addSim(id, types.isEmpty() ? QString(names.size(), u'T') : types);
        const QString path = sim.openPty();
        EXPECT_FALSE(path.isEmpty());
        setDevice(i, id, path, names);
        return sim;
    }

    // A simulated logger on loopback TCP (127.88.13.i+1, any port) in device
    // slot i. Several devices need this: the serial link has one port, which a
    // bus of loggers shares, while each simulator has a pseudo-terminal of its own.
    QvxSim &addNetworkDevice(
        int i, const QString &id, const QStringList &names, const QString &types = {})
    {
        QvxSim &sim = addSim(id, types.isEmpty() ? QString(names.size(), u'T') : types);
        const QString address4 = QStringLiteral("127.88.13.%1").arg(i + 1);
        EXPECT_TRUE(sim.listenTcp(QHostAddress(address4), 0));
        setDevice(i, id, QStringLiteral("%1:%2").arg(address4).arg(sim.tcpPort()), names);
        return sim;
    }

    void setDevice(int i, const QString &id, const QString &address, const QStringList &names)
    {
        Device_Rec &d = Devices[size_t(i)];
        d.Name = QStringLiteral("Dev ") + id;
        d.ID = id;
        d.IP = address;
        d.SenType = QStringLiteral("T");
        SYSTEMTIME today;
        DateToShamsi(today, Clock::now());
        for (int k = 0; k < 4; ++k) {
            Sensor_Rec &s = d.Sensor[size_t(k)];
            s.Name = k < names.size() ? names[k] : QString();
            s.SenNumber = k;
            s.Last_ref = today;
            s.Last_ref.wHour = 0;
        }
        LastDevIndex = std::max(LastDevIndex, i);
        ProgSet.TotalDev = LastDevIndex;
        renumberCharts();
        host.chart.MarkSensors();
    }

    // Chart indexes 0, 1, 2 ... over the named sensors in device-list order,
    // as loading the device list numbers them.
    void renumberCharts()
    {
        int n = 0;
        for (int i = 0; i <= LastDevIndex; ++i) {
            for (auto &s : Devices[size_t(i)].Sensor) {
                if (!s.Name.isEmpty()) s.ChartIndex = n++;
            }
        }
    }

    std::vector<int> frames() const
    {
        std::vector<int> out;
        for (const auto &s : sims)
            out.push_back(s->framesReceived());
        return out;
    }

    QTemporaryDir dir;
    QString root;
    ScriptedDialogs dialog;
    DeviceConnection connection;
    RecordingHost host { state, connection };
    MonitorCycle cycle { state, connection, host };
};
