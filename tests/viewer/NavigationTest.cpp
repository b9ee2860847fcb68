// Sensor stepping, tile codes, comment stamps and header keys without a window.
#include "viewer/Navigation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// Devices with named sensors; `present` lists the reports that exist as
// (device, sensor) pairs.
struct Table
{
    std::array<Device_Rec, MaxDevices> devices {};
    std::set<std::pair<int, int>> present;
    QString root = QStringLiteral("/r/");

    void name(int j, int i, const QString &n)
    {
        devices[std::size_t(j)].ID = QString(QChar(u'a' + j));
        devices[std::size_t(j)].Sensor[i].Name = n;
    }
    ReportExists exists() const
    {
        return [this](const QString &path) {
            for (const auto &[j, i] : present) {
                if (path == SensorReportPath(root, 3, devices[std::size_t(j)], i)) return true;
            }
            return false;
        };
    }
    QString back(BrowseCursor &c) const
    {
        return StepSensorBack(c, root, 3, devices.data(), MaxDevices, exists());
    }
    QString next(BrowseCursor &c) const
    {
        return StepSensorNext(c, root, 3, devices.data(), MaxDevices, exists());
    }
    QString path(int j, int i) const
    {
        return SensorReportPath(root, 3, devices[std::size_t(j)], i);
    }
};

TEST(SensorStepping, ReportPathIsTheDownloadsNaming)
{
    Device_Rec d;
    d.ID = QStringLiteral("b");
    d.Name = QStringLiteral("Hall"); // not part of the name
    d.Sensor[1].Name = QStringLiteral("Hum");
    EXPECT_EQ(SensorReportPath(QStringLiteral("/r/"), 5, d, 1), QStringLiteral("/r/5/b2_Hum.rep"));
    EXPECT_TRUE(SensorReportPath(QStringLiteral("/r/"), 5, d, 0).isEmpty()); // no name
    EXPECT_TRUE(SensorReportPath(QStringLiteral("/r/"), 5, d, 4).isEmpty());

    // Matched without regard to letter case.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("5")));
    QFile f(dir.path() + QStringLiteral("/5/B2_HUM.rep"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString found = SensorReportPath(dir.path() + u'/', 5, d, 1);
    EXPECT_TRUE(found.endsWith(QStringLiteral("/5/B2_HUM.rep"))) << found.toStdString();
    EXPECT_TRUE(ReportFileExists(found));
}

TEST(SensorStepping, ForwardSkipsEmptyNamesAndMissingReportsAndStopsAtTheEnd)
{
    Table t;
    t.name(0, 0, QStringLiteral("Air"));
    t.name(0, 1, QStringLiteral("Door")); // no report
    t.name(0, 3, QStringLiteral("Far"));
    t.name(2, 2, QStringLiteral("Temp"));
    t.present = { { 0, 0 }, { 0, 3 }, { 2, 2 } };

    BrowseCursor c; // the window's start: device 0, before its first sensor
    EXPECT_EQ(t.next(c), t.path(0, 0));
    EXPECT_EQ(t.next(c), t.path(0, 3)); // sensor 1 has no report, 2 no name
    EXPECT_EQ(t.next(c), t.path(2, 2)); // device 1 has nothing
    EXPECT_EQ(c.device, 2);
    EXPECT_EQ(c.sensor, 2);
    EXPECT_TRUE(t.next(c).isEmpty()); // nothing after: the last-sensor message
    EXPECT_EQ(c.device, 2); // the cursor keeps its first move
    EXPECT_EQ(c.sensor, 3);
    // Back from there finds device 2's sensor 2 again.
    EXPECT_EQ(t.back(c), t.path(2, 2));
}

TEST(SensorStepping, BackwardSearchesEachEarlierDeviceFromItsFourthSensor)
{
    Table t;
    t.name(3, 0, QStringLiteral("A"));
    t.name(4, 3, QStringLiteral("D")); // device 4's fourth sensor
    t.name(4, 0, QStringLiteral("First"));
    t.name(5, 0, QStringLiteral("Gone")); // no report
    t.present = { { 3, 0 }, { 4, 3 }, { 4, 0 } };

    BrowseCursor c { 5, 1 };
    EXPECT_EQ(t.back(c), t.path(4, 3));
    EXPECT_EQ(t.back(c), t.path(4, 0));
    EXPECT_EQ(t.back(c), t.path(3, 0));
    EXPECT_TRUE(t.back(c).isEmpty()); // the first-sensor message
}

TEST(SensorStepping, EndsOfTheRange)
{
    Table t;
    t.name(0, 0, QStringLiteral("Air"));
    t.name(30, 3, QStringLiteral("Last"));
    t.name(31, 0, QStringLiteral("Beyond")); // past device 30: never reached
    t.present = { { 0, 0 }, { 30, 3 }, { 31, 0 } };

    // At device 0, sensor 0 stepping back does not reopen that report.
    BrowseCursor c { 0, 0 };
    EXPECT_TRUE(t.back(c).isEmpty());
    EXPECT_EQ(c.device, 0);
    EXPECT_EQ(c.sensor, -1);

    // At device 30, sensor 3 stepping on opens that same report again.
    c = { 30, 3 };
    EXPECT_EQ(t.next(c), t.path(30, 3));
    EXPECT_EQ(t.next(c), t.path(30, 3));
}

TEST(TileCode, WhatEachHintDoes)
{
    struct Case
    {
        const char *hint;
        TileAction::Kind kind;
        int device, sensor;
    } cases[] = {
        { "10", TileAction::Configure, 0, -1 },
        { "60", TileAction::Configure, 5, -1 },
        { "64", TileAction::OpenSensor, 5, 3 },
        { "81", TileAction::OpenSensor, 7, 0 },
        { "66", TileAction::Nothing, 5, -1 }, // the ID/IP field
        { "65", TileAction::Nothing, 5, -1 },
        { "", TileAction::Nothing, -1, -1 },
        { "0", TileAction::Nothing, -1, -1 },
        { "01", TileAction::Nothing, -1, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hint);
        const TileAction a = ParseTileCode(QString::fromLatin1(c.hint));
        EXPECT_EQ(a.kind, c.kind);
        if (c.kind != TileAction::Nothing) {
            EXPECT_EQ(a.device, c.device);
            EXPECT_EQ(a.sensor, c.sensor);
        }
    }
}

TEST(Annotations, StampLineAndHeaderKeys)
{
    SYSTEMTIME t {};
    t.wYear = 3;
    t.wMonth = 5;
    t.wDay = 7;
    t.wHour = 9;
    t.wMinute = 4;
    EXPECT_EQ(CommentStamp(t), QStringLiteral("3/5/7 9:4"));
    EXPECT_EQ(CommentLine(5, QStringLiteral("3/5/7 9:4:door open")),
        QStringLiteral("Comment,5,3/5/7 9:4:door open"));

    const auto three = HeaderSettings({ QStringLiteral("A"), QStringLiteral("B"), QString() });
    ASSERT_EQ(three.size(), 11);
    EXPECT_EQ(three[0], qMakePair(QStringLiteral("Comment0"), QStringLiteral("A")));
    EXPECT_EQ(three[2], qMakePair(QStringLiteral("Comment2"), QString()));
    EXPECT_EQ(three[10], qMakePair(QStringLiteral("Comment10"), QString()));
    EXPECT_EQ(HeaderSettings({}).size(), 11);
}

} // namespace
