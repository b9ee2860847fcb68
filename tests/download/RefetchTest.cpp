// Re-fetching days with gaps from a simulated logger over loopback TCP: the
// merge never loses a stored reading, and a cancel keeps what was merged.
#include "tests/download/DownloadFixture.h"

#include "download/DownloadTexts.h"
#include "download/Refetch.h"

namespace {

const QString Header = QStringLiteral("SenPara(0,1,QVX202,a,1,T,10,30,0,60,3,3)");

QString withHours(const QString &line, const QList<int> &hours)
{
    // "m,d,<48 characters>,y,x": hours given become "??".
    QStringList f = line.split(u',');
    for (const int h : hours)
        f[2].replace(2 * h, 2, QStringLiteral("??"));
    return f.join(u',');
}

} // namespace

class Refetch : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        // 2024-06-10 is 1403/3/21: days 3/1..3/10 are in the device's 40 days.
        setNow(QDateTime(QDate(2024, 6, 10), QTime(12, 0)));
        QvxSim &sim = addSim(QStringLiteral("a"), QStringLiteral("T"));
        setDevice(0, QStringLiteral("a"), tcpAddress(sim, 1), { QStringLiteral("Room") },
            shamsi(3, 3, 21));
        full = QStringList { Header };
        for (int d = 1; d <= 10; ++d)
            full.append(
                QStringLiteral("3,%1,%2,3,0").arg(d).arg(sim.device().dayCodes(3, 0, 3, d)));
        path = root + QStringLiteral("a1_Room.rep");
    }

    RefetchResult run(const QList<RefetchDay> &days)
    {
        RefetchTarget t;
        t.device = Devices[0];
        t.senNum = 0;
        t.year = 3;
        t.path = path;
        t.days = days;
        return RefetchGaps(ctx, { t });
    }

    QStringList full; // what the device holds for days 1..10
    QString path;
};

TEST(RefetchMerge, KeepsStoredReadingsAndFillsOnlyMissingHours)
{
    const QString stored = QStringLiteral("3,4,") + QString(48, u'A') + QStringLiteral(",3,0");
    const QString device = QStringLiteral("3,4,") + QString(48, u'B') + QStringLiteral(",3,0");
    QStringList lines { Header, withHours(stored, { 0, 1, 23 }), QStringLiteral("3,9,x") };
    // The device lost hours 1 and 5: hour 1 stays missing, hour 5 keeps "AA".
    EXPECT_EQ(MergeRefetchedDay(lines, withHours(device, { 1, 5 }), QStringLiteral("T")), 2);
    EXPECT_EQ(lines[1], QStringLiteral("3,4,BB??") + QString(42, u'A') + QStringLiteral("BB,3,0"));

    // A day without a line goes among the day lines in calendar order, never
    // after the file's last day line.
    QStringList two { Header, QStringLiteral("3,2,") + QString(48, u'A') + QStringLiteral(",3,0"),
        QStringLiteral("Comment,3,seen"),
        QStringLiteral("3,9,") + QString(48, u'A') + QStringLiteral(",3,0") };
    EXPECT_EQ(
        MergeRefetchedDay(two, QStringLiteral("3,5,") + QString(48, u'B') + QStringLiteral(",3,0"),
            QStringLiteral("T")),
        24);
    EXPECT_TRUE(two[2].startsWith(QStringLiteral("3,5,")));
    EXPECT_TRUE(two.last().startsWith(QStringLiteral("3,9,")));
    EXPECT_EQ(
        MergeRefetchedDay(two, QStringLiteral("3,12,") + QString(48, u'B') + QStringLiteral(",3,0"),
            QStringLiteral("T")),
        24);
    EXPECT_TRUE(two.last().startsWith(QStringLiteral("3,9,")));

    // Nothing valid brought: nothing changes, not even a new empty line.
    QStringList same = two;
    EXPECT_EQ(MergeRefetchedDay(same,
                  QStringLiteral("3,20,") + QString(48, u'?') + QStringLiteral(",3,0"),
                  QStringLiteral("T")),
        0);
    EXPECT_EQ(same, two);
}

TEST_F(Refetch, RemovedDayLinesAreFilledBack)
{
    QStringList lines = full;
    lines[7] = withHours(lines[7], { 4, 5, 6 }); // day 7
    lines.removeAt(5); // day 5
    lines.removeAt(3); // day 3
    ASSERT_TRUE(writeTextFile(path, lines));
    const RefetchResult r = run({ { 3, 3 }, { 3, 5 }, { 3, 7 } });
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.failedDevices, 0);
    EXPECT_EQ(r.daysMerged, 3);
    EXPECT_EQ(r.hoursFilled, 24 + 24 + 3);
    EXPECT_EQ(fileLines(path), full);
    EXPECT_EQ(daysAsked(), (QList<DayAsked> { { 3, 0, 3, 3 }, { 3, 0, 3, 5 }, { 3, 0, 3, 7 } }));
}

TEST_F(Refetch, DeviceThatLostItsMemoryLeavesStoredHoursAlone)
{
    QStringList lines = full;
    lines[7] = withHours(lines[7], { 4, 5, 6 });
    lines.removeAt(3);
    ASSERT_TRUE(writeTextFile(path, lines));
    sims[0]->config().daysBack = 0; // everything before today now answers "??"
    const RefetchResult r = run({ { 3, 3 }, { 3, 7 }, { 3, 8 } });
    EXPECT_EQ(r.failedDevices, 0);
    EXPECT_EQ(r.daysAsked, 3);
    EXPECT_EQ(r.hoursFilled, 0);
    EXPECT_EQ(fileLines(path), lines);
}

TEST_F(Refetch, CancelKeepsWhatWasMerged)
{
    QStringList lines { Header, full[1], full[10] }; // days 1 and 10 only
    ASSERT_TRUE(writeTextFile(path, lines));
    // Cancel pressed while day 3 is being asked: that wait ends at once, day 2
    // stays merged and day 4 is not asked.
    beforeExchange = [](const QString &command) {
        if (command.contains(QStringLiteral("3,0,3,3"))) StopReading = 1;
    };
    const RefetchResult r = run({ { 3, 2 }, { 3, 3 }, { 3, 4 } });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.daysMerged, 1);
    EXPECT_EQ(fileLines(path), (QStringList { Header, full[1], full[2], full[10] }));
    EXPECT_EQ(daysAsked().size(), 2);
}

TEST_F(Refetch, SilentDeviceIsListedAndItsFileUntouched)
{
    QStringList lines { Header, full[1], full[10] };
    ASSERT_TRUE(writeTextFile(path, lines));
    sims[0]->config().silent = true;
    ProgSet.TimeOut2 = 100;
    const RefetchResult r = run({ { 3, 2 }, { 3, 3 } });
    EXPECT_EQ(r.failedDevices, 1);
    EXPECT_EQ(daysAsked().size(), 1);
    EXPECT_EQ(
        progress.messages, QStringList { DownloadTexts::DeviceUnreachable + QStringLiteral("a") });
    EXPECT_EQ(fileLines(path), lines);
}
