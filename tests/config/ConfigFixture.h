// A program folder in a temporary directory, scripted dialogs, and one
// simulated logger answering over TCP on 127.0.0.1 (its own port).
#pragma once

#include "config/DeviceExchange.h"
#include "config/SettingsDocument.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "core/Unit_Dev.h"
#include "link/Unit_Comm.h"
#include "tests/TestProgramState.h"
#include "tools/QvxSim.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Gives each test a clean program state and a live device to talk to. SetUp resets the shared
// state, shortens retries and timeouts, creates the program folder and starts the simulator, and
// readDocument then queries it through the same connection. TearDown closes the links before it
// detaches the dialogs. The PrintTo overloads sit in Qt's namespace because GoogleTest finds them
// by argument-dependent lookup.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}
QT_END_NAMESPACE

inline QByteArray fileBytes(const QString &path)
{
    // A file that can't be opened gives the same empty result as an empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConfigFixture : public ::testing::Test, public TestProgramState
{
protected:
    void SetUp() override
    {
        ResetModuleState();
        ResetLinks(connection);
        ProgSet.tryCnt = 3;
        ProgSet.TimeOut2 = 500;
        ProgSet.TimeOut3 = 500;
        connection.followProgSet(ProgSet);
        setDialogs(&box);
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + u'/';
        ProgSet.RootDir = root;
        sim = std::make_unique<QvxSim>(simConfig());
        // Port 0 lets the system pick a free port, so the device address can only be built after
        // listening has succeeded.
        ASSERT_TRUE(sim->listenTcp(QHostAddress::LocalHost, 0));
        device.ID = sim->config().id;
        device.IP = QStringLiteral("127.0.0.1:%1").arg(sim->tcpPort());
    }
    void TearDown() override
    {
        ResetLinks(connection);
        setDialogs(nullptr);
        Clock::setFixed(std::nullopt);
        ResetModuleState();
    }
    // Called from SetUp rather than a constructor, so a derived fixture's override takes effect.
    virtual SimConfig simConfig() const { return {}; }

    // The settings document as the device sends it, trimmed as the page keeps it.
    QString readDocument()
    {
        const ExchangeResult r
            = ConfigExchange(connection, QStringLiteral("AGetFullPara()"), device);
        EXPECT_TRUE(r.answered());
        return TrimReply(r.reply);
    }

    DeviceConnection connection;
    ScriptedDialogs box;
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<QvxSim> sim;
    Device_Rec device;
};
