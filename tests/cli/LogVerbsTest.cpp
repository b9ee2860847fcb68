// `qvx settings-log` and `qvx clock-log` over logs of a million lines: the
// output is complete and the reader's peak memory stays small, because the
// logs are read as streams; --from/--to pick a span of Solar Hijri days.
#include "tests/BuildTree.h"
#include "tests/ChildRun.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A million lines take longer under the sanitizer.
const int ChildLimitMs = UnderAddressSanitizer() ? 280000 : 110000;
constexpr int Lines = 1000000;
// 2024-03-01 is 1402/12/11; the clock log holds a check of each of 51 devices
// every five minutes (68 days), the settings log a write a minute (694 days).
const QDateTime LogStart(QDate(2024, 3, 1), QTime(0, 0));
const QString Ids = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXY");

// Writes `count` lines made by `line` in large blocks.
bool writeLines(const QString &path, int count, const std::function<QByteArray(int)> &line)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block;
    for (int i = 0; i < count; ++i) {
        block += line(i);
        if (block.size() > (1 << 20) || i + 1 == count) {
            if (f.write(block) != block.size()) return false;
            block.clear();
        }
    }
    return true;
}

qint64 countLines(const QString &path, const QByteArray &prefix = {}, qint64 *sum = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    qint64 n = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (!line.startsWith(prefix)) continue;
        ++n;
        // "  N checks, ...": the check count of a device's summary line.
        if (sum) *sum += line.trimmed().split(' ').value(0).toLongLong();
    }
    return n;
}

class LogVerbs : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString out() const { return dir.filePath(QStringLiteral("out.txt")); }
    QTemporaryDir dir;
};

TEST_F(LogVerbs, ClockLogOfAMillionLines)
{
    ASSERT_TRUE(writeLines(dir.filePath(QStringLiteral("ClockLog.txt")), Lines, [](int i) {
        const QDateTime at = LogStart.addSecs(qint64(i / 51) * 300);
        return (at.toString(Qt::ISODate) + u',' + Ids[i % 51] + QStringLiteral(",3/1/1 0:0,")
            + QString::number(i % 100) + QStringLiteral("\r\n"))
            .toUtf8();
    }));
    const ChildRun r = RunChild(QvxProgram(),
        { QStringLiteral("clock-log"), QStringLiteral("--root"), dir.path() }, ChildLimitMs, out());
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    if (CheckPeakRss) {
        EXPECT_LT(r.peakRssKb, PeakRssLimitKb);
    }
    // Every check, under its device's heading, and each device's summary.
    EXPECT_EQ(countLines(out(), "Device "), 51);
    EXPECT_EQ(countLines(out(), "  20"), Lines); // "  2024-03-..." check lines
    qint64 checks = 0;
    EXPECT_EQ(countLines(out(), "  ", nullptr) - Lines, 51);
    countLines(out(), "  1", &checks); // summary lines start with the count (19607/19608)
    EXPECT_EQ(checks, Lines);

    // One Solar Hijri day: 1402/12/15 is 2024-03-05, 288 checks of device a.
    const ChildRun day = RunChild(QvxProgram(),
        { QStringLiteral("clock-log"), QStringLiteral("--root"), dir.path(),
            QStringLiteral("--device"), QStringLiteral("a"), QStringLiteral("--from"),
            QStringLiteral("1402/12/15"), QStringLiteral("--to"), QStringLiteral("1402/12/15") },
        ChildLimitMs);
    ASSERT_EQ(day.rc, 0) << day.err.toStdString();
    EXPECT_TRUE(day.out.contains("  288 checks,")) << day.out.right(200).toStdString();
    EXPECT_TRUE(day.out.startsWith("Device a\n  2024-03-05 00:00:00"));
    if (CheckPeakRss) {
        EXPECT_LT(day.peakRssKb, PeakRssLimitKb);
    }
    // A span with nothing in it, and one that is no date.
    EXPECT_EQ(RunChild(QvxProgram(),
                  { QStringLiteral("clock-log"), QStringLiteral("--root"), dir.path(),
                      QStringLiteral("--from"), QStringLiteral("1404/01/01") },
                  ChildLimitMs)
                  .rc,
        1);
    EXPECT_EQ(RunChild(QvxProgram(),
                  { QStringLiteral("clock-log"), QStringLiteral("--root"), dir.path(),
                      QStringLiteral("--to"), QStringLiteral("1402/13/01") })
                  .rc,
        2);
}

TEST_F(LogVerbs, SettingsLogOfAMillionLines)
{
    ASSERT_TRUE(writeLines(dir.filePath(QStringLiteral("SettingsLog.txt")), Lines, [](int i) {
        return QStringLiteral("{\"time\":\"%1.000\",\"id\":\"%2\",\"changes\":[{\"key\":"
                              "\"S0.Min1\",\"before\":\"1\",\"after\":\"%3\"}],\"answer\":"
                              "\"accepted\"}\r\n")
            .arg(LogStart.addSecs(qint64(i) * 60).toString(Qt::ISODate), Ids.mid(i % 3, 1))
            .arg(i % 50)
            .toUtf8();
    }));
    const ChildRun r = RunChild(QvxProgram(),
        { QStringLiteral("settings-log"), QStringLiteral("--root"), dir.path() }, ChildLimitMs,
        out());
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    if (CheckPeakRss) {
        EXPECT_LT(r.peakRssKb, PeakRssLimitKb);
    }
    EXPECT_EQ(countLines(out()), Lines + 1); // the header, then a row per change
    EXPECT_EQ(countLines(out(), "20"), Lines); // 2024-03-01 .. 2026-01-25

    // 1402/12/12 is 2024-03-02: the second day's 1440 records, 480 of device b.
    const ChildRun day = RunChild(QvxProgram(),
        { QStringLiteral("settings-log"), QStringLiteral("--root"), dir.path(),
            QStringLiteral("--device"), QStringLiteral("b"), QStringLiteral("--from"),
            QStringLiteral("1402-12-12"), QStringLiteral("--to"), QStringLiteral("1402-12-12") },
        ChildLimitMs);
    ASSERT_EQ(day.rc, 0) << day.err.toStdString();
    EXPECT_EQ(day.out.count('\n'), 480 + 1);
    if (CheckPeakRss) {
        EXPECT_LT(day.peakRssKb, PeakRssLimitKb);
    }
}

} // namespace
