// qvx view and qvx plot run as programs without a display: the month the main
// window would show, printed as text or drawn to a picture file.
#include "tests/BuildTree.h"
#include "tests/QvxProcess.h"
#include "tests/viewer/ReportFixture.h"
#include "viewer/MonthView.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace fixture;

namespace {

// Writes one report file per test, runs qvx on it as a headless child process and checks exit
// codes, printed text and pictures. SetUp() puts months 2 to 6 into a temporary folder and leaves
// the path in report, which the tests pass to qvx(). Month 4 is written last because the tests
// expect view without --month to show the month of the last day line. pdfText() reads a finished
// PDF back as text.
class ViewVerbs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Months 2..6, the last day line in month 4; day 10 of month 4 has no readings.
        QStringList lines { Header() };
        for (int m : { 2, 3, 5, 6 })
            lines << DayLineT(m, 1, 15.0 + m);
        // Readings follow from day and hour: day 3, hour 7 gives 18 + 1 + 0.3 = 19.3.
        for (int d = 1; d <= 30; ++d) {
            std::vector<std::optional<double>> hours;
            for (int h = 0; h < 24; ++h)
                hours.push_back(
                    d == 10 ? std::nullopt : std::optional<double>(18 + (h % 6) + d * 0.1));
            lines << DayLineT(4, d, hours);
        }
        lines << QStringLiteral("Comment,4,calibrated");
        report = WriteReport(dir.path(), QStringLiteral("a2_Room.rep"), lines);
        ASSERT_FALSE(report.isEmpty());
    }
    // The final "-" sends the text to standard output. If pdftotext is missing or takes over 20 s
    // the result is empty, so the check on the sensor name fails instead of being skipped.
    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        p.start(
            QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        if (!p.waitForFinished(20000)) return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir dir;
    QString report;
};

CliRun qvx(const QStringList &args)
{
    return RunHeadless(QvxProgram(), args, 30000);
}

TEST_F(ViewVerbs, ViewPrintsFootThenTable)
{
    const CliRun r = qvx({ QStringLiteral("view"), report, QStringLiteral("--minmax") });
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    EXPECT_FALSE(r.out.contains('\r'));
    // Five foot lines and the heading leave at least 31 lines for the days. The assertion also
    // ends the test before the fixed indexes below could run past a short list.
    ASSERT_GT(lines.size(), 36);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Mean = ")));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], DateLine(4, QStringLiteral("3")));
    EXPECT_EQ(lines[3], QStringLiteral("calibrated"));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(
        lines[5], QStringLiteral("Day\\Hour,  3,  6,  9,  12,  15,  18,  21,  24, Min, Max,"));
    EXPECT_FALSE(lines[6].endsWith(QStringLiteral(",,,")));

    const CliRun m
        = qvx({ QStringLiteral("view"), report, QStringLiteral("--month"), QStringLiteral("7"),
            QStringLiteral("--avg"), QStringLiteral("24"), QStringLiteral("--no-stats") });
    ASSERT_EQ(m.rc, 0);
    const QStringList ml = QString::fromUtf8(m.out).split(QLatin1Char('\n'));
    // --no-stats drops the "Mean" line and month 7 has no comment, so the date line comes first
    // and the heading moves from index 5 to 2.
    EXPECT_EQ(ml[0], DateLine(7, QStringLiteral("3")));
    EXPECT_EQ(ml[2], QStringLiteral("Day\\Hour,  24, Min, Max,"));
    // A day without readings keeps its cells: one comma after the label, then one each for the
    // hour column, Min and Max.
    EXPECT_EQ(ml[3], QStringLiteral("  7/1,,,,"));

    // A report that can't be read is a failed run, exit 1; a month or averaging step out of range
    // is a usage error, exit 2.
    const CliRun bad = qvx({ QStringLiteral("view"), dir.filePath(QStringLiteral("none.rep")) });
    EXPECT_EQ(bad.rc, 1);
    EXPECT_TRUE(bad.out.isEmpty());
    EXPECT_FALSE(bad.err.isEmpty());
    EXPECT_EQ(
        qvx({ QStringLiteral("view"), report, QStringLiteral("--month"), QStringLiteral("13") }).rc,
        2);
    EXPECT_EQ(
        qvx({ QStringLiteral("view"), report, QStringLiteral("--avg"), QStringLiteral("5") }).rc,
        2);
}

TEST_F(ViewVerbs, PlotRendersWithoutADisplay)
{
    for (const char *ext : { "png", "svg", "pdf" }) {
        const QString out = dir.filePath(QStringLiteral("plot.") + QLatin1String(ext));
        const CliRun r = qvx({ QStringLiteral("plot"), report, QStringLiteral("--minmax"),
            QStringLiteral("--out"), out, QStringLiteral("--size"), QStringLiteral("800x500") });
        ASSERT_EQ(r.rc, 0) << ext << r.err.toStdString();
        EXPECT_GT(QFileInfo(out).size(), 1000) << ext;
    }
    const QImage image(dir.filePath(QStringLiteral("plot.png")));
    EXPECT_EQ(image.size(), QSize(800, 500));
    EXPECT_TRUE(pdfText(dir.filePath(QStringLiteral("plot.pdf")))
                    .contains(QStringLiteral("Sensor Name : a2_Room")));
    EXPECT_EQ(qvx({ QStringLiteral("plot"), report, QStringLiteral("--out"),
                      dir.filePath(QStringLiteral("x.bmp")) })
                  .rc,
        2);
}

// qvx draws nothing itself: without qvx-plot beside it, "plot" says so and fails.
TEST_F(ViewVerbs, PlotWithoutItsDrawingProgramFails)
{
    // The copy sits alone in the temporary folder, so it finds no qvx-plot next to itself.
    const QString lone = dir.filePath(QStringLiteral("qvx"));
    ASSERT_TRUE(QFile::copy(QvxProgram(), lone));
    QProcess p;
    p.start(lone,
        { QStringLiteral("plot"), report, QStringLiteral("--out"),
            dir.filePath(QStringLiteral("x.png")) });
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("qvx-plot"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.png"))));
}

} // namespace
