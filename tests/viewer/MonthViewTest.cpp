// The viewer's computations over small reports: decoding limits as the table
// shows them, line kinds, month bounds, slot positions and gaps, daily
// minimum/maximum, statistics, captions, table layouts, text export and the
// printed table's layout.
#include "viewer/MonthView.h"
#include "tests/TestProgramState.h"
#include "tests/viewer/ReportFixture.h"
#include "viewer/PrintLayout.h"
#include "viewer/ViewerTexts.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace fixture;

namespace {

// Fixture for tests that either read report lines through load() or write hours straight into the
// tables with setHours(), then call build() and check the resulting view. The tables are shared by
// all tests of the class and ChartInfo lives outside it, so SetUp has to bring them back to a
// known state.
class ViewerLogic : public ::testing::Test, public TestProgramState
{
protected:
    static inline LoadedReport Tables {};
    // HourValue and HourValid are other names for the arrays inside Tables, not copies: what
    // load() stores there is what build() reads. sizeof on such a reference gives the size of the
    // whole array, which the memset calls in SetUp rely on.
    static inline HourValueTable &HourValue = Tables.HourValue;
    static inline HourValidTable &HourValid = Tables.HourValid;

    void SetUp() override
    {
        ResetModuleState();
        std::memset(HourValue, 0, sizeof HourValue);
        std::memset(HourValid, 0, sizeof HourValid);
        // Cells are formatted with the default locale. Without this the expected "20.0" would
        // become "20,0" on a machine set to a decimal comma.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Loads lines into ChartInfo and the tables; fails the test on a stopped load.
    void load(const QStringList &lines)
    {
        const ReportLoadResult r = LoadReportFile(lines, ChartInfo, comments, Tables);
        // A failed assertion returns from load() only; the test body goes on with whatever was
        // loaded so far.
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
    MonthView build(int month, int avr, bool minMax = false, bool stats = true)
    {
        // The slot length is kept in two places, ChartInfo and ViewOptions. Both get the same
        // value, so a test can't build a view from two different lengths.
        ChartInfo.Avr_Hour = avr;
        return BuildMonthView(
            month, ChartInfo, ViewOptions { avr, minMax, stats }, HourValue, HourValid, comments);
    }
    // Nothing may land in month 0 or day 0 of the tables.
    static bool outsideUntouched()
    {
        // Months 1-12 and days 1-31 are used as indexes directly, which leaves index 0 spare in
        // both dimensions. A line with month 0 or day 0 that slipped through would show up there.
        for (int d = 0; d < 32; ++d)
            for (int h = 0; h < 24; ++h)
                if (HourValid[0][d][h] != 0 || HourValue[0][d][h] != 0) return false;
        for (int m = 0; m < 13; ++m)
            for (int h = 0; h < 24; ++h)
                if (HourValid[m][0][h] != 0 || HourValue[m][0][h] != 0) return false;
        return true;
    }
    // Goes round the report's two-character codes, so a test can use values such as 20.25 exactly.
    // An hour counts only when its flag is set, hence both writes.
    static void setHours(int m, int d, std::initializer_list<std::pair<int, double>> hours)
    {
        for (const auto &[h, v] : hours) {
            HourValue[m][d][h] = v;
            HourValid[m][d][h] = 1;
        }
    }

    MonthComments comments;
};

// ---- What the table shows for the validity limits --------------------------

TEST_F(ViewerLogic, ValidityLimitsAsShownInTheTable)
{
    struct Case
    {
        const char *type;
        QString code;
        const char *cell; // empty: no reading
    };
    // For type T the values fit raw / 10 - 100: 1250 gives 25.0 and 2599 gives 159.9, the last
    // valid one. For P raw 1 gives -199.9, while raw 0 already means no reading. "P" and "p" are
    // different types.
    const Case cases[] = {
        { "T", CodeRaw(2599), "  159.9" },
        { "T", CodeRaw(2600), "" },
        { "T", CodeRaw(0), "  -100.0" },
        { "T", CodeRaw(1250), "  25.0" },
        { "P", CodeRaw(1), "  -199.9" },
        { "P", CodeRaw(0), "" },
        { "T", QStringLiteral("??"), "" },
        { "P", QStringLiteral("??"), "" },
        { "p", CodeRaw(1400), "  100.0" },
        { "V", CodeRaw(200), "  100.0" },
        { "V", CodeRaw(300), "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.code.toStdString());
        // Several reports are loaded in one test, so flags from the case before must go. Old
        // values may stay, because hours that are not valid are left out.
        std::memset(HourValid, 0, sizeof HourValid);
        load({ Header(QStringLiteral("T"), QString::fromLatin1(c.type)),
            DayLineCodes(1, 1, c.code.repeated(24)) });
        const MonthView v = build(1, 1);
        EXPECT_EQ(v.table.cell(1, 1), QString::fromLatin1(c.cell));
        // The same code fills all 24 hours, so with one-hour slots there are either 24 means or
        // none.
        EXPECT_EQ(v.slotMeans.size(), std::strlen(c.cell) ? 24u : 0u);
    }
}

// The month is built from the tables it is given, not from the program's.
TEST_F(ViewerLogic, BuildsFromTheTablesPassedIn)
{
    // A decoy in the fixture's own tables: if the view were built from them, day 1 would show
    // 99.0.
    setHours(1, 1, { { 0, 99.0 } });
    // Static, so the tables start at zero and these large arrays (13 x 32 x 24 entries each) stay
    // off the stack.
    static HourValueTable values {};
    static HourValidTable valid {};
    values[1][2][0] = 12.5;
    valid[1][2][0] = 1;
    const MonthView v = BuildMonthView(
        1, ChartInfo, ViewOptions { 1, false, true }, values, valid, comments, QLocale::c());
    EXPECT_EQ(v.table.cell(1, 1), QString());
    EXPECT_EQ(v.table.cell(1, 2), QStringLiteral("  12.5"));
    EXPECT_EQ(v.slotMeans.size(), 1u);
}

// ---- Line kinds ------------------------------------------------------------

TEST_F(ViewerLogic, DayLineNeedsFiftyFiveCharacters)
{
    const QString hours = CodeT(20.0).repeated(24);
    // 4 characters for "1,1,", 24 codes of 2 characters and 2 for ",3" make 54. The second line
    // differs in length only by its two-digit year.
    const QString line54 = QStringLiteral("1,1,") + hours + QStringLiteral(",3");
    const QString line55 = QStringLiteral("1,2,") + hours + QStringLiteral(",33");
    ASSERT_EQ(line54.size(), 54);
    ASSERT_EQ(line55.size(), 55);
    load({ Header(), line54, line55 });
    const MonthView v = build(1, 24);
    EXPECT_EQ(v.table.cell(1, 1), QString());
    EXPECT_EQ(v.table.cell(1, 2), QStringLiteral("  20.0"));
    // The year comes from the last field of the accepted line. The shorter line, with year 3,
    // leaves no trace in the table.
    EXPECT_EQ(ChartInfo.Curr_Year, QStringLiteral("33"));
}

TEST_F(ViewerLogic, CommentLinesReachTheFootOfTheirMonth)
{
    // "Comment" among the hour characters makes the line a comment line: its
    // field 1 (the day, 5) is taken as the month and its hours are not read.
    QString hours = QStringLiteral("Comment") + CodeT(20.0).repeated(21);
    // "Comment" and 21 codes make 7 + 42 = 49 characters. The filler brings this to 50, of which
    // the first 48 are used, the exact width of 24 hour codes.
    hours += QStringLiteral("<");
    ASSERT_EQ(hours.size(), 50);
    // The comment text ends at the next comma, so " second" is dropped. The last line has no text
    // field and adds nothing to month 3.
    load({ Header(), DayLineT(3, 1, 20.0), QStringLiteral("Comment,3,first, second"),
        DayLineCodes(2, 5, hours.left(48)), QStringLiteral("Comment,3") });
    EXPECT_EQ(comments[3], QStringList { QStringLiteral("first") });
    EXPECT_EQ(comments[5], QStringList { hours.left(48) });
    EXPECT_EQ(HourValid[2][5][0], 0);

    const MonthView v = build(3, 24);
    // Stops here on an empty foot, as first() and last() must not be called on an empty list.
    ASSERT_GE(v.foot.size(), 1);
    EXPECT_EQ(v.foot.last(), QStringLiteral("first"));
    EXPECT_TRUE(v.foot.first().startsWith(ViewerTexts::DateLinePrefix)); // one mean: no statistics
}

TEST_F(ViewerLogic, OpensAtTheMonthOfTheLastDayLine)
{
    // The months come out of order on purpose: the view opens at 4, the last day line, although 6
    // is the highest. The range is the lowest and highest month, and the comment line after it
    // changes neither.
    load({ Header(), DayLineT(2, 1, 20.0), DayLineT(6, 1, 20.0), DayLineT(3, 1, 20.0),
        DayLineT(5, 1, 20.0), DayLineT(4, 9, 20.0), QStringLiteral("Comment,6,late") });
    EXPECT_EQ(ChartInfo.Curr_Mon, 4);
    EXPECT_EQ(ChartInfo.StMon, 2);
    EXPECT_EQ(ChartInfo.EndMon, 6);
}

TEST_F(ViewerLogic, CorpusReportFromDisk)
{
    // Months 2, 3, 5, 6 with three days each, then month 4 (day 10 without a
    // reading, day 11 with hour 5 only), comments for months 6 and 4.
    const ReportOpenResult r = ReadReportForView(
        QStringLiteral(VIEWER_DATA "/last_day_line_in_month_4.rep"), ChartInfo, comments, Tables);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.headerConversionFailed);
    EXPECT_EQ(ChartInfo.Curr_Mon, 4);
    EXPECT_EQ(ChartInfo.StMon, 2);
    EXPECT_EQ(ChartInfo.EndMon, 6);
    EXPECT_DOUBLE_EQ(ChartInfo.hys1L, 10.0);
    EXPECT_DOUBLE_EQ(ChartInfo.hys1H, 30.0);
    EXPECT_EQ(comments[6], QStringList { QStringLiteral("1403/06/02 door opened") });
    const MonthView v = build(4, 3, true);
    // Column 2 covers hours 3 to 5, so the day's only reading, at hour 5, is the whole slot mean.
    // It is also that day's minimum in column 9.
    EXPECT_EQ(v.table.cell(2, 11), QStringLiteral("  21.0"));
    EXPECT_EQ(v.table.cell(9, 11), QStringLiteral("  21.0"));
    EXPECT_EQ(v.table.cell(10, 10), QString());
    EXPECT_EQ(v.dailyMin.size(), 29u);
    EXPECT_EQ(v.foot.last(), QStringLiteral("1403/04/15 calibrated"));
}

// ---- Slots -----------------------------------------------------------------

TEST_F(ViewerLogic, SlotPositionsForEachSlotLength)
{
    struct Case
    {
        int avr, month;
        double firstX, lastX;
        std::size_t points; // the leading null point included
    };
    // A slot is drawn at its end: day + end hour / 24, so the first 3-hour slot lies at 1 + 3/24 =
    // 1.125 and the last of a 31-day month at 32.0. The point count is days x slots per day plus
    // the leading null point, for 6 hours in month 8 30 x 4 + 1 = 121.
    const Case cases[] = {
        { 1, 1, 1 + 1.0 / 24, 32.0, 31 * 24 + 1 },
        { 3, 1, 1.125, 32.0, 31 * 8 + 1 },
        { 6, 8, 1.25, 31.0, 30 * 4 + 1 },
        { 12, 12, 1.5, 31.0, 30 * 2 + 1 },
        { 24, 7, 2.0, 31.0, 30 + 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.avr);
        std::memset(HourValid, 0, sizeof HourValid);
        for (int d = 1; d <= MonthDays(c.month); ++d)
            setHours(c.month, d, { { 0, 1.0 }, { 11, 1.0 }, { 12, 1.0 }, { 23, 1.0 } });
        // Marks every hour of the days the month has and clears the days after its end. Hours that
        // were given no value count as valid zeros, which is enough because only positions are
        // checked.
        for (int d = 1; d <= 31; ++d)
            for (int h = 0; h < 24; ++h)
                HourValid[c.month][d][h] = d <= MonthDays(c.month) ? 1 : 0;
        const MonthView v = build(c.month, c.avr);
        // Stops the test on a wrong count before the points are indexed.
        ASSERT_EQ(v.sensor.size(), c.points);
        EXPECT_TRUE(v.sensor[0].isNull());
        EXPECT_DOUBLE_EQ(v.sensor[0].x, 1.0);
        EXPECT_DOUBLE_EQ(v.sensor[1].x, c.firstX);
        EXPECT_DOUBLE_EQ(v.sensor.back().x, c.lastX);
        EXPECT_EQ(v.table.rowCount(), MonthDays(c.month) + 1);
    }
}

TEST_F(ViewerLogic, ThreeHourSlotsOfDayFiveEndAtTheirLastHour)
{
    for (int h = 0; h < 24; ++h)
        setHours(1, 5, { { h, 20.0 } });
    const MonthView v = build(1, 3);
    std::vector<double> xs;
    // Only day 5 has readings. The other days and the leading point are null and drop out, which
    // leaves the eight slot ends of that day.
    for (const ChartPoint &p : v.sensor)
        if (!p.isNull()) xs.push_back(p.x);
    EXPECT_EQ(xs, (std::vector<double> { 5.125, 5.25, 5.375, 5.5, 5.625, 5.75, 5.875, 6.0 }));
}

TEST_F(ViewerLogic, GapsAndPartialSlots)
{
    // Day 1: hours 0-1 missing, hour 2 valid (the slot shows that hour alone),
    // hours 3-5 missing (a gap), the rest 10.0. Day 2: nothing valid.
    setHours(1, 1, { { 2, 21.5 } });
    for (int h = 6; h < 24; ++h)
        setHours(1, 1, { { h, 10.0 } });
    HourValue[1][2][0] = 99; // never valid: must not count
    const MonthView v = build(1, 3, true);
    // The mean is taken over the valid hours alone: 21.5 / 1, not 21.5 / 3.
    EXPECT_EQ(v.table.cell(1, 1), QStringLiteral("  21.5"));
    EXPECT_EQ(v.table.cell(2, 1), QString());
    // The leading null point has index 0, so slot k of day 1 is sensor[k]. A gap keeps its place
    // on the axis: slot 2 ends at hour 6, 1 + 6/24 = 1.25.
    EXPECT_TRUE(v.sensor[2].isNull());
    EXPECT_DOUBLE_EQ(v.sensor[2].x, 1.25);
    EXPECT_EQ(v.table.cell(9, 1), QStringLiteral("  10.0"));
    EXPECT_EQ(v.table.cell(10, 1), QStringLiteral("  21.5"));
    // Day 2: all eight slots are gaps, no markers, empty Min/Max cells.
    for (int k = 9; k <= 16; ++k)
        EXPECT_TRUE(v.sensor[std::size_t(k)].isNull()) << k;
    EXPECT_EQ(v.dailyMin.size(), 1u);
    EXPECT_EQ(v.dailyMax.size(), 1u);
    EXPECT_EQ(v.table.cell(9, 2), QString());
    EXPECT_EQ(v.table.cell(10, 2), QString());
    // Gaps give no mean: of the eight slots of day 1 one is empty, and day 2 adds none.
    EXPECT_EQ(v.slotMeans.size(), 7u);
}

TEST_F(ViewerLogic, DailyMarkersRoundHalfToEvenCellsDoNot)
{
    // 20.25 and 20.75 are exact in binary, so they are true halves. Rounding to the even tenth
    // takes the first down to 20.2 and the second up to 20.8.
    setHours(1, 1, { { 0, 20.25 }, { 1, 20.75 } });
    setHours(1, 2, { { 0, -20.25 }, { 5, 30.0 } });
    const MonthView v = build(1, 1, true);
    ASSERT_EQ(v.dailyMin.size(), 2u);
    // Markers stand in the middle of their day, at day + 0.5, not at the hour of the reading.
    EXPECT_DOUBLE_EQ(v.dailyMin[0].x, 1.5);
    EXPECT_DOUBLE_EQ(v.dailyMin[0].y, 20.2);
    EXPECT_DOUBLE_EQ(v.dailyMax[0].y, 20.8);
    EXPECT_DOUBLE_EQ(v.dailyMin[1].y, -20.2);
    EXPECT_DOUBLE_EQ(v.dailyMax[1].y, 30.0);
    EXPECT_EQ(v.table.cell(25, 1), QStringLiteral("  20.2"));
    EXPECT_EQ(v.table.cell(26, 1), QStringLiteral("  20.8"));
    EXPECT_DOUBLE_EQ(RoundTenthHalfEven(0.35L), 0.4); // 0.35L is a hair above the half
    // 2.5 / 10 is exactly 0.25, a true half, and goes to the even 0.2.
    EXPECT_DOUBLE_EQ(RoundTenthHalfEven(2.5L / 10), 0.2);

    const MonthView off = build(1, 1, false);
    // Without the option the markers are gone and the Min and Max cells are empty, but the two
    // columns and their headings stay, so the table's shape does not depend on it.
    EXPECT_TRUE(off.dailyMin.empty());
    EXPECT_EQ(off.table.cell(25, 1), QString());
    EXPECT_EQ(off.table.cell(25, 0), ViewerTexts::TableMin);
}

// ---- Statistics and foot ---------------------------------------------------

TEST_F(ViewerLogic, StatisticsLine)
{
    const std::vector<long double> m { 18, 20, 22, 1000 };
    // Only the first 3 values count, so 1000 is left out. The mean is 20, SD is sqrt((4 + 0 + 4) /
    // 2) = 2 with n - 1 as divisor, and CV is 2 / 20 = 0.10.
    EXPECT_EQ(FormatStatistics(m, 3), QStringLiteral("Mean = 20.00 ,  SD = 2.00  ,  CV = 0.10"));
    EXPECT_EQ(FormatStatistics(m, 3, QLocale(QLocale::German)),
        QStringLiteral("Mean = 20,00 ,  SD = 2,00  ,  CV = 0,10"));
    // A mean of 0 would make CV a division by zero, so a dash stands in its place. SD is sqrt(2 /
    // 1) = 1.41.
    const std::vector<long double> zero { -1, 1 };
    EXPECT_EQ(FormatStatistics(zero, 2), QStringLiteral("Mean = 0.00 ,  SD = 1.41  ,  CV = -"));
    // One value has no spread, as n - 1 would be 0; the result is an empty line of text.
    EXPECT_EQ(FormatStatistics(m, 1), QString());
}

TEST_F(ViewerLogic, FootHoldsStatisticsDateAndComments)
{
    load({ Header(), DayLineT(7, 1, 18.0), DayLineT(7, 2, 20.0),
        DayLineT(7, 3, 22.0, QStringLiteral("4")), QStringLiteral("Comment,7,one"),
        QStringLiteral("Comment,7,two") });
    // The year 4 is that of the last day line, the only one given its own year.
    const QString date = QStringLiteral("تاریخ : (7) مهر  ماه سال  4                 امضاء");
    MonthView v = build(7, 24);
    EXPECT_EQ(v.foot,
        (QStringList { QStringLiteral("Mean = 20.00 ,  SD = 2.00  ,  CV = 0.10"), QString(), date,
            QStringLiteral("one"), QStringLiteral("two") }));
    // Without statistics the blank line after them goes too, so the date comes first.
    v = build(7, 24, false, false);
    EXPECT_EQ(v.foot.first(), date);
}

// ---- Captions and names ----------------------------------------------------

TEST_F(ViewerLogic, LeftAxisCaptionRules)
{
    using namespace ViewerTexts;
    struct Case
    {
        const char *dev, *type;
        QString name;
        QString caption;
    };
    // A humidity hint in the name changes the caption only for sensor type T on a device of type
    // H. Other sensor types decide by themselves: H/p with "RH" in the name stays pressure, and
    // T/H is humidity without a hint.
    const Case cases[] = {
        { "T", "T", QStringLiteral("a1_Room"), AxisTemperature },
        { "H", "T", QStringLiteral("a1_rh_room"), AxisHumidity }, // upper-cased before the test
        { "T", "T", QStringLiteral("a1_RH"), AxisTemperature }, // hints need device type H
        { "T", "H", QStringLiteral("a1_Room"), AxisHumidity },
        { "H", "T", QStringLiteral("b2_Humidity"), AxisHumidity },
        { "H", "T", QStringLiteral("b2_رطوبت"), AxisHumidity },
        { "H", "p", QStringLiteral("a1_RH"), AxisPressure },
        { "T", "h", QStringLiteral("x"), AxisHumidity },
        { "H", "M", QStringLiteral("a1_RH"), AxisTemperature },
        { "H", "V", QStringLiteral("a1_RH"), AxisVoltage },
        { "H", "S", QStringLiteral("a1_RH"), AxisPpm },
        { "h", "t", QStringLiteral("a1_RH"), AxisTemperature }, // letters compare case-sensitively
    };
    for (const Case &c : cases)
        EXPECT_EQ(LeftAxisCaption(QString::fromLatin1(c.dev), QString::fromLatin1(c.type), c.name),
            c.caption)
            << c.dev << " " << c.type << " " << c.name.toStdString();
}

TEST_F(ViewerLogic, ReportNameAndTitle)
{
    EXPECT_EQ(ReportName(QStringLiteral("/data/3/a2_Room.rep")), QStringLiteral("a2_Room"));
    // With neither a folder nor an extension there is no report name to cut out, and the result is
    // empty.
    EXPECT_EQ(ReportName(QStringLiteral("abc")), QString());
    EXPECT_EQ(ChartTitleLines({ QStringLiteral("Head") }, QStringLiteral("a2_Room")),
        (QStringList { QStringLiteral("Head"), QStringLiteral("Sensor Name : a2_Room ") }));
}

// ---- Table layouts and text export -----------------------------------------

TEST_F(ViewerLogic, TableLayoutsForEachSlotLength)
{
    struct Case
    {
        int avr, columns;
        QStringList header;
    };
    QStringList hourly { QStringLiteral("Day\\Hour") };
    for (int h = 1; h <= 24; ++h)
        hourly << QStringLiteral("  %1").arg(h);
    hourly << QStringLiteral(" Min") << QStringLiteral(" Max");
    const Case cases[] = {
        { 24, 4,
            { QStringLiteral("Day\\Hour"), QStringLiteral("  24"), QStringLiteral(" Min"),
                QStringLiteral(" Max") } },
        { 12, 5,
            { QStringLiteral("Day\\Hour"), QStringLiteral("  12"), QStringLiteral("  24"),
                QStringLiteral(" Min"), QStringLiteral(" Max") } },
        { 1, 27, hourly },
    };
    for (const Case &c : cases) {
        const TableGrid g = PrepareTable(c.avr, 31, 6);
        // Columns are 24 / slot length plus three for the day, Min and Max: 24 hours give 4, 12
        // give 5 and 1 gives 27.
        EXPECT_EQ(g.columnCount(), c.columns);
        EXPECT_EQ(g.rowCount(), 32);
        EXPECT_EQ(g.cells[0], c.header);
        // cell() takes the column first and then the row, while cells is indexed by row. The day
        // label is month/day.
        EXPECT_EQ(g.cell(0, 31), QStringLiteral("  6/31"));
        EXPECT_EQ(g.cell(1, 31), QString());
    }
    EXPECT_EQ(PrepareTable(6, 30, 7).columnCount(), 7);
    // Month 0 is not refused here; it simply appears in the label.
    EXPECT_EQ(PrepareTable(3, 30, 0).cell(0, 1), QStringLiteral("  0/1"));
}

TEST_F(ViewerLogic, TextExportLines)
{
    load({ Header(), DayLineT(7, 5, 20.0) });
    const QStringList lines = TableTextLines(build(7, 3).table.cells);
    // Month 7 has 30 days, and the heading makes 31 lines.
    ASSERT_EQ(lines.size(), 31);
    EXPECT_EQ(
        lines[0], QStringLiteral("Day\\Hour,  3,  6,  9,  12,  15,  18,  21,  24, Min, Max,"));
    // A comma follows every cell, the last one too. After the eight slot values the two commas
    // belong to the empty Min and Max cells.
    EXPECT_EQ(lines[5],
        QStringLiteral("  7/5,") + QStringLiteral("  20.0,").repeated(8) + QStringLiteral(",,"));
    EXPECT_EQ(lines[1], QStringLiteral("  7/1,,,,,,,,,,,"));
    EXPECT_EQ(WithExtension(QStringLiteral("t"), QStringLiteral(".txt")), QStringLiteral("t.txt"));
    // An extension already there in other letter case is kept, so no "t.TXT.txt" arises.
    EXPECT_EQ(
        WithExtension(QStringLiteral("t.TXT"), QStringLiteral(".txt")), QStringLiteral("t.TXT"));
}

TEST_F(ViewerLogic, DecimalSeparatorFollowsTheLocale)
{
    // build() passes no locale, so the view has to pick up the default at the time of the call.
    // TearDown sets the default again.
    QLocale::setDefault(QLocale(QLocale::German));
    setHours(1, 1, { { 0, 20.5 } });
    const MonthView v = build(1, 24, true);
    EXPECT_EQ(v.table.cell(1, 1), QStringLiteral("  20,5"));
    EXPECT_EQ(v.table.cell(2, 1), QStringLiteral("  20,5"));
    // Only the decimal sign follows the locale: there is no thousands separator, which German
    // would write as "-1.234,5".
    EXPECT_EQ(FormatFixed(-1234.5L, 1, QLocale(QLocale::German)), QStringLiteral("-1234,5"));
}

TEST_F(ViewerLogic, InvalidMonthOrSlotLengthNeverRunsAway)
{
    EXPECT_EQ(build(0, 3).month, 0);
    EXPECT_TRUE(build(13, 3).sensor.empty());
    const MonthView v = build(1, 0); // taken as 3 hours
    // Eight 3-hour slots and the day, Min and Max columns make 11.
    EXPECT_EQ(v.table.columnCount(), 11);
}

// ---- Printed table layout --------------------------------------------------

TEST_F(ViewerLogic, PrintPageSizes)
{
    // A4 portrait at 1200 dpi is 9921 x 14031 pixels: 209.99 x 296.99 mm, cut
    // to whole millimetres. 51 rows, one page for a month.
    PrintPageSize a4 = ComputePrintPageSize(9921, 14031, 1200, 1200, 32);
    // Sizes are in tenths of a millimetre: 9921 / 1200 x 25.4 is 209.99 mm, cut to 209 mm and
    // stored as 2090.
    EXPECT_EQ(a4.W, 2090);
    EXPECT_EQ(a4.H, 2960);
    EXPECT_EQ(a4.rowsPerPage, 51);
    EXPECT_EQ(a4.pages, 1);
    // 254 dpi: one pixel is 0.1 mm. 140 mm holds 20 rows: 32 rows take 2 pages.
    const PrintPageSize small = ComputePrintPageSize(2100, 1400, 254, 254, 32);
    EXPECT_EQ(small.rowsPerPage, 20);
    EXPECT_EQ(small.pages, 2);
    // A page too low for the table still gets one row, so the page count never has to divide by
    // zero.
    EXPECT_EQ(ComputePrintPageSize(2100, 300, 254, 254, 32).rowsPerPage, 1);
    // A printer that reports no size and no resolution gets the height of A4, 297 mm, instead of a
    // division by zero.
    EXPECT_EQ(ComputePrintPageSize(0, 0, 0, 0, 32).H, 2970);
}

TEST_F(ViewerLogic, PrintStepsRepeatHeaderRulesAndFootOnEveryPage)
{
    const PrintPageSize page = ComputePrintPageSize(2100, 1400, 254, 254, 32);
    const TableGrid grid = PrepareTable(3, 31, 1);
    const QList<int> widths(11, 64);
    const auto steps
        = PrintGridSteps(page, grid.cells, widths, { QStringLiteral("One"), QStringLiteral("Two") },
            { QStringLiteral("Mean = 1"), QString(), QStringLiteral("Date"), QStringLiteral("c") });
    // Starts at 1 because NewPage steps stand only between pages; the first page has none.
    int pages = 1, headers = 0, feet = 0, dates = 0, rules = 0, cells = 0;
    int lastVertical = 0;
    for (const PrintStep &s : steps) {
        if (s.kind == PrintStep::NewPage) ++pages;
        // y runs downwards as negative tenths of a millimetre, so -130 is 13 mm below the top
        // edge.
        if (s.kind == PrintStep::CenteredText && s.y1 == -130) {
            ++headers;
            EXPECT_EQ(s.text, QStringLiteral("     One     Two"));
            EXPECT_EQ(s.fontHeight, 48);
        }
        if (s.kind == PrintStep::CenteredText && s.y1 == -1400 + 150)
            feet += s.text == QStringLiteral("Mean = 1");
        // 5 mm further down than the statistics: -1300 against -1250 on this 140 mm page.
        if (s.kind == PrintStep::CenteredText && s.y1 == -1400 + 150 - 50)
            dates += s.text == QStringLiteral("Date");
        EXPECT_NE(s.text, QStringLiteral("c")); // the comments stay on the chart
        if (s.kind == PrintStep::Line && s.penWidth == 5) ++rules;
        if (s.kind == PrintStep::Text) ++cells;
        // Keeps the x of the last vertical line seen, which is the right edge of the table.
        if (s.kind == PrintStep::Line && s.x1 == s.x2 && s.penWidth == 2) lastVertical = s.x1;
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(feet, 2);
    EXPECT_EQ(dates, 2);
    EXPECT_EQ(rules, 4);
    // Every cell gives a text step, empty ones included, and the row of column headings is among
    // the 32 rows, so it is printed once and not on each page.
    EXPECT_EQ(cells, 32 * 11);
    // "Day\Hour" widens the first column to hold it: 8 characters of 0.6 x 3 mm
    // and 1.5 mm each side. One line more than columns.
    EXPECT_EQ(lastVertical, 100 + (144 + 30) + 10 * 128);
    // First cell of page 1 1.5 mm right of its column line and 0.4 mm below
    // the row's top; the text (about 1.4 x 3 mm high) ends above the row line
    // 5 mm below the top, and the next row's text starts below that line.
    const auto first = std::find_if(
        steps.begin(), steps.end(), [](const PrintStep &s) { return s.kind == PrintStep::Text; });
    EXPECT_EQ(first->x1, 115);
    EXPECT_EQ(first->y1, -214);
    EXPECT_EQ(first->fontHeight, 30);
    // In numbers: 214 + 1.4 x 30 = 256, just above the row line, whose upper edge is taken at 258.
    EXPECT_LT(-first->y1 + 1.4 * first->fontHeight, 210 + 50 - 2);
    EXPECT_EQ(first->text, QStringLiteral("Day\\Hour"));
}

// ---- Bad input ---------------------------------------------------------------

TEST_F(ViewerLogic, BadReportsGiveAMessageAndStayInsideTheTables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = DayLineT(2, 3, 20.0);
    QStringList big { Header() };
    // Counts about 62 bytes a line, which gives some 169,000 lines. The remainders keep months in
    // 1-12 and days in 1-31, so each line is in range.
    while (big.size() * 62 < 10 * 1024 * 1024)
        big << DayLineT(1 + big.size() % 12, 1 + big.size() % 31, 20.0);
    QByteArray binary(4096, '\0');
    for (char &b : binary)
        b = char(QRandomGenerator::global()->bounded(256));

    struct Case
    {
        const char *name;
        std::optional<QStringList> lines; // nullopt: write `bytes`
        QByteArray bytes;
        bool ok;
    };
    // Lines with a month or day out of range do not stop the load, and ok stays true. A month that
    // is not a number does stop it, with a message, as does an empty file.
    const Case cases[] = {
        { "empty.rep", std::nullopt, QByteArray(), false },
        { "binary.rep", std::nullopt, binary, true },
        { "long_line.rep", QStringList { Header(), good, QString(1 << 20, QLatin1Char('7')) }, {},
            true },
        { "big.rep", big, {}, true },
        { "month_0_13.rep",
            QStringList { Header(), good, DayLineT(0, 3, 20.0), DayLineT(13, 3, 20.0) }, {}, true },
        { "day_0_32.rep",
            QStringList { Header(), good, DayLineT(2, 0, 20.0), DayLineT(2, 32, 20.0) }, {}, true },
        { "month_text.rep",
            QStringList { Header(), good, QStringLiteral("x") + DayLineT(2, 4, 20.0) }, {}, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.lines) {
            ASSERT_TRUE(writeTextFile(path, *c.lines));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        const ReportOpenResult r = ReadReportForView(path, ChartInfo, comments, Tables);
        // readFailed is about getting at the file, ok about its content: an empty report is read
        // without trouble and still refused.
        EXPECT_FALSE(r.readFailed);
        // The random bytes differ from run to run and may or may not pass as a report, so for them
        // only the table bounds and the file name are checked.
        if (std::strcmp(c.name, "binary.rep") != 0) {
            EXPECT_EQ(r.ok, c.ok);
            EXPECT_EQ(r.error.isEmpty(), c.ok);
        }
        EXPECT_TRUE(outsideUntouched());
        // The name is set even when the load is refused.
        EXPECT_EQ(ChartInfo.FileName, path);
        // Months 0 and 13 are included on purpose, one step outside the valid range at either end,
        // and the views are built even after a refused load.
        for (int m = 0; m <= 13; ++m)
            (void)build(m, 3, true); // any month, never outside the tables
    }
    const ReportOpenResult missing
        = ReadReportForView(dir.filePath(QStringLiteral("none.rep")), ChartInfo, comments, Tables);
    EXPECT_TRUE(missing.readFailed);
    EXPECT_FALSE(missing.error.isEmpty());
}

} // namespace
