// A download test's surroundings: a temporary program folder, a fixed clock,
// scripted dialogs, a recording progress sink, and simulated loggers on
// loopback TCP or a pseudo-terminal.
#pragma once

#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "download/Download.h"
#include "link/Unit_Comm.h"
#include "tests/SimulatedDevices.h"
#include "tests/TestProgramState.h"
#include "tools/QvxSim.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class RecordingProgress : public DownloadProgress
{
public:
    void setRunMaximum(int max) override { runMaximum = max; }
    void setRunPosition(int position) override { runPosition = position; }
    void addStep(const QString &line) override { steps.append(line); }
    void addMessage(const QString &line) override { messages.append(line); }
    void setCommCaption(const QString &text) override { caption = text; }
    void deviceError(const QString &text) override { errors.append(text); }
    void setOverview(const RunOverview &o) override
    {
        overview = o;
        ++overviews;
    }
    void addReceived(const QString &reply) override
    {
        if (onReceived) onReceived(reply);
    }
    std::function<void(const QString &)> onReceived; // a reply came back, before it is checked

    int runMaximum = -1;
    int runPosition = -1;
    QStringList steps;
    QStringList messages;
    QStringList errors;
    QString caption;
    RunOverview overview; // the last one shown
    int overviews = 0;
};

// A day request as sent: year, channel, month, day.
struct DayAsked
{
    int year, channel, month, day;
    friend bool operator==(const DayAsked &, const DayAsked &) = default;
};

class DownloadFixture : public ::testing::Test, protected SimulatedDevices, public TestProgramState
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetModuleState();
        ResetLinks(connection);
        root = dir.path() + u'/';
        ProgSet.RootDir = root;
        ProgSet.tryCnt = 3;
        ProgSet.TimeOut2 = 500;
        ProgSet.TimeOut3 = 500;
        ctx.link().followProgSet(ProgSet);
        setDialogs(&dialog);
        ctx.rootDir = root;
        ctx.progress = &progress;
        ctx.reconnectPauseMs = 20;
        // Every exchange goes through the real link; the test sees each frame
        // just before it is sent and may act then, and counts the connects.
        watcher = std::make_unique<QObject>();
        QObject::connect(
            &ctx.link(), &DeviceConnection::sendLine, watcher.get(), [this](const QString &line) {
                if (!line.startsWith(QLatin1String("A{"))) return; // a refusal, not a send
                // The command text back from its frame: the checksum's ":" is the last.
                const QString command = u'A' + line.mid(2, line.lastIndexOf(u':') - 2);
                commands.append(command);
                if (beforeExchange) beforeExchange(command);
            });
        QObject::connect(&ctx.link(), &DeviceConnection::linkLabel, watcher.get(),
            [this](const QString &) { ++connects; });
    }

    void TearDown() override
    {
        watcher.reset();
        ResetLinks(connection);
        sims.clear();
        setDialogs(nullptr);
        Clock::setFixed(std::nullopt);
        StopReading = 0;
    }

    // A network address "127.77.0.n:port" for a new simulated device.
    QString tcpAddress(QvxSim &sim, int n)
    {
        const QString host = QStringLiteral("127.77.0.%1").arg(n);
        EXPECT_TRUE(sim.listenTcp(QHostAddress(host), 0));
        return QStringLiteral("%1:%2").arg(host).arg(sim.tcpPort());
    }

    // Device slot i with channels named names, all starting at lastRef.
    void setDevice(int i, const QString &id, const QString &address, const QStringList &names,
        const SYSTEMTIME &lastRef)
    {
        Device_Rec &d = Devices[i];
        d.Name = QStringLiteral("Dev ") + id;
        d.ID = id;
        d.IP = address;
        d.SenType = QStringLiteral("T");
        for (int k = 0; k < 4; ++k) {
            d.Sensor[k].Name = k < names.size() ? names[k] : QString();
            d.Sensor[k].SenNumber = k;
            d.Sensor[k].Last_ref = lastRef;
        }
        LastDevIndex = std::max(LastDevIndex, i);
        ProgSet.TotalDev = LastDevIndex;
    }

    QList<DayAsked> daysAsked() const
    {
        static const QRegularExpression re(
            QStringLiteral("\"Day\":\"(\\d+),(\\d+),(\\d+),(\\d+)\""));
        QList<DayAsked> out;
        for (const QString &c : commands) {
            const auto m = re.match(c);
            if (m.hasMatch())
                out.append({ m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                    m.captured(4).toInt() });
        }
        return out;
    }

    QStringList fileLines(const QString &path) const
    {
        const auto f = readTextFile(path);
        return f ? f->lines : QStringList();
    }

    static SYSTEMTIME shamsi(int y, int m, int d, int h = 1, int min = 0)
    {
        SYSTEMTIME t;
        t.wYear = static_cast<quint16>(y);
        t.wMonth = static_cast<quint16>(m);
        t.wDay = static_cast<quint16>(d);
        t.wHour = static_cast<quint16>(h);
        t.wMinute = static_cast<quint16>(min);
        return t;
    }

    QTemporaryDir dir;
    QString root;
    ScriptedDialogs dialog;
    RecordingProgress progress;
    DeviceConnection connection;
    DownloadContext ctx { connection, QString() };
    std::unique_ptr<QObject> watcher; // owns the connections to the link's signals
    QStringList commands; // the command texts sent, in order
    std::function<void(const QString &)> beforeExchange;
    int connects = 0;
};
