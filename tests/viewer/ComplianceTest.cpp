// The month compliance figures over small reports whose answers were worked
// out by hand, and their JSON.
#include "viewer/Compliance.h"
#include "tests/viewer/ReportFixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

using fixture::CodeT;
using fixture::DayLineCodes;
using fixture::DayLineT;
using fixture::Header;

namespace {

using Hours = std::vector<std::optional<double>>;

Hours constant(std::optional<double> v)
{
    return Hours(24, v);
}

// Header for a "T" sensor with limits 10 and 30; days of `month` with `perDay`.
QStringList temperatureMonth(int month, int days, double value)
{
    QStringList lines { Header() };
    for (int d = 1; d <= days; ++d)
        lines.append(DayLineT(month, d, value));
    return lines;
}

} // namespace

TEST(Mkt, OfAConstantMonthIsThatConstant)
{
    for (const double v : { -20.0, 0.0, 5.0, 25.3, 59.9 }) {
        const ComplianceFigures f
            = ComputeCompliance(ReadReportHours(temperatureMonth(7, 30, v)), 7);
        ASSERT_TRUE(f.mktC) << v;
        EXPECT_NEAR(*f.mktC, v, 1e-6) << v;
        EXPECT_EQ(f.expectedHours, 720);
        EXPECT_EQ(f.presentHours, 720);
        EXPECT_DOUBLE_EQ(f.completenessPercent, 100);
    }
}

TEST(Mkt, OfTwentyAndThirtyForEqualTimesIs26_26)
{
    EXPECT_NEAR(*MeanKineticTemperature({ 20, 30 }), 26.26, 0.05);
    // The same from a month: day 1 at 20 °C, day 2 at 30 °C.
    const QStringList lines { Header(), DayLineT(1, 1, 20.0), DayLineT(1, 2, 30.0) };
    const ComplianceFigures f = ComputeCompliance(ReadReportHours(lines), 1);
    ASSERT_TRUE(f.mktC);
    EXPECT_NEAR(*f.mktC, 26.26, 0.05);
    // ΔH/R comes from the settings: a smaller one weighs the warm hours less.
    const ComplianceFigures g = ComputeCompliance(ReadReportHours(lines), 1, 5000);
    EXPECT_LT(*g.mktC, *f.mktC);
    EXPECT_GT(*g.mktC, 25.0);
}

TEST(Mkt, OnlyForTemperatureChannels)
{
    QStringList lines = temperatureMonth(2, 3, 50);
    lines[0] = Header(QStringLiteral("H"), QStringLiteral("H"));
    const ComplianceFigures f = ComputeCompliance(ReadReportHours(lines), 2);
    EXPECT_FALSE(f.temperature);
    EXPECT_FALSE(f.mktC);
    ASSERT_TRUE(f.mean);
    EXPECT_DOUBLE_EQ(*f.mean, 50);
}

TEST(Limits, ExcursionCrossingMidnightIsOneAndAMissingHourEndsARun)
{
    // Limits 10..30, every hour 20 except:
    //  A: day 1 h22-23 and day 2 h0-1 at 35 (4 hours above, across midnight)
    //  B: day 3 h5 at 5 (below)
    //  C, D: day 3 h10 and h12 at 35 with h11 missing between them
    //  E, F: day 3 h20 at 35 then h21 at 5 (a change of side ends a run)
    Hours d1 = constant(20.0), d2 = constant(20.0), d3 = constant(20.0);
    d1[22] = d1[23] = d2[0] = d2[1] = 35.0;
    d3[5] = 5.0;
    d3[10] = 35.0;
    d3[11] = std::nullopt;
    d3[12] = 35.0;
    d3[20] = 35.0;
    d3[21] = 5.0;
    const QStringList lines { Header(), DayLineT(1, 1, d1), DayLineT(1, 2, d2),
        DayLineT(1, 3, d3) };
    const ComplianceFigures f = ComputeCompliance(ReadReportHours(lines), 1);
    EXPECT_EQ(f.hoursAbove, 7);
    EXPECT_EQ(f.hoursBelow, 2);
    EXPECT_EQ(f.excursions, 6);
    ASSERT_TRUE(f.longestExcursion);
    EXPECT_EQ(*f.longestExcursion, (HourRun { { 1, 22 }, { 2, 1 }, 4 }));
    EXPECT_EQ(f.expectedHours, 72);
    EXPECT_EQ(f.presentHours, 71);
    ASSERT_EQ(f.gaps.size(), 1);
    EXPECT_EQ(f.gaps[0], (HourRun { { 3, 11 }, { 3, 11 }, 1 }));
    // A reading on a limit is inside it.
    const QStringList onLimits { Header(), DayLineT(1, 1, 10.0), DayLineT(1, 2, 30.0) };
    const ComplianceFigures g = ComputeCompliance(ReadReportHours(onLimits), 1);
    EXPECT_EQ(g.hoursAbove + g.hoursBelow + g.excursions, 0);
    EXPECT_FALSE(g.longestExcursion);
}

TEST(Completeness, MissingDayAndUnreadHours)
{
    // Month 2: lines for days 1..10 without day 4, day 5 written before day 1;
    // day 6 hours 5-7 "??", day 8 h22 to day 9 h1 "??", day 10 read up to h14.
    QStringList lines { Header(), DayLineT(2, 5, 15.0) };
    for (int d = 1; d <= 10; ++d) {
        if (d == 4 || d == 5) continue;
        Hours h = constant(15.0 + d);
        if (d == 2) h[3] = 5.0; // the minimum, tied by day 7 h9
        if (d == 7) h[9] = 5.0;
        if (d == 9) h[4] = h[6] = 40.0; // the maximum, twice
        if (d == 6) h[5] = h[6] = h[7] = std::nullopt;
        if (d == 8) h[22] = h[23] = std::nullopt;
        if (d == 9) h[0] = h[1] = std::nullopt;
        if (d == 10)
            for (int k = 15; k < 24; ++k)
                h[std::size_t(k)] = std::nullopt;
        lines.append(DayLineT(2, d, h));
    }
    const ReportHours report = ReadReportHours(lines);
    const ComplianceFigures f = ComputeCompliance(report, 2);
    EXPECT_EQ(f.expectedHours, 9 * 24 + 15);
    EXPECT_EQ(f.presentHours, 231 - 24 - 3 - 4);
    EXPECT_NEAR(f.completenessPercent, 200.0 * 100 / 231, 1e-9);
    ASSERT_EQ(f.gaps.size(), 3);
    EXPECT_EQ(f.gaps[0], (HourRun { { 4, 0 }, { 4, 23 }, 24 }));
    EXPECT_EQ(f.gaps[1], (HourRun { { 6, 5 }, { 6, 7 }, 3 }));
    EXPECT_EQ(f.gaps[2], (HourRun { { 8, 22 }, { 9, 1 }, 4 }));

    ASSERT_TRUE(f.min && f.max);
    EXPECT_DOUBLE_EQ(f.min->value, 5.0);
    EXPECT_EQ(f.min->at, (DayHour { 2, 3 }));
    EXPECT_DOUBLE_EQ(f.max->value, 40.0);
    EXPECT_EQ(f.max->at, (DayHour { 9, 4 }));

    // Mean and SD (n - 1) of the same readings, taken from the lines.
    std::vector<double> values;
    for (int d = 1; d <= 31; ++d)
        for (int h = 0; h < 24; ++h)
            if (report.valid[2][d][h]) values.push_back(report.value[2][d][h]);
    ASSERT_EQ(values.size(), 200u);
    double sum = 0;
    for (const double v : values)
        sum += v;
    const double mean = sum / 200;
    double sq = 0;
    for (const double v : values)
        sq += (v - mean) * (v - mean);
    EXPECT_NEAR(*f.mean, mean, 1e-9);
    EXPECT_NEAR(*f.sd, std::sqrt(sq / 199), 1e-9);

    ASSERT_EQ(f.days.size(), 31u);
    EXPECT_EQ(f.days[3].hoursPresent, 0);
    EXPECT_FALSE(f.days[3].min);
    EXPECT_EQ(f.days[5].hoursPresent, 21);
    EXPECT_EQ(f.days[9].hoursPresent, 15);
    EXPECT_DOUBLE_EQ(*f.days[1].min, 5.0);
    EXPECT_DOUBLE_EQ(*f.days[1].max, 17.0);
    EXPECT_NEAR(*f.days[1].mean, (23 * 17.0 + 5) / 24, 1e-9);

    // Outside the span nothing is expected.
    const ComplianceFigures before = ComputeCompliance(report, 1);
    EXPECT_EQ(before.expectedHours, 0);
    EXPECT_DOUBLE_EQ(before.completenessPercent, 100);
    EXPECT_TRUE(before.gaps.isEmpty());
    EXPECT_EQ(SpanMonths(report), QList<int> { 2 });
    EXPECT_EQ(GapDays(report), (QList<MonthDay> { { 2, 4 }, { 2, 6 }, { 2, 8 }, { 2, 9 } }));
}

TEST(Completeness, MonthWithoutAValidHour)
{
    // Month 3 holds only "??" lines for days 1..5, month 4 day 1 is read: the
    // whole of month 3 is expected and missing.
    QStringList lines { Header() };
    for (int d = 1; d <= 5; ++d)
        lines.append(DayLineT(3, d, std::nullopt));
    lines.append(DayLineT(4, 1, 20.0));
    const ComplianceFigures f = ComputeCompliance(ReadReportHours(lines), 3);
    EXPECT_EQ(f.expectedHours, 31 * 24);
    EXPECT_EQ(f.presentHours, 0);
    EXPECT_DOUBLE_EQ(f.completenessPercent, 0);
    ASSERT_EQ(f.gaps.size(), 1);
    EXPECT_EQ(f.gaps[0], (HourRun { { 1, 0 }, { 31, 23 }, 744 }));
    EXPECT_FALSE(f.min || f.max || f.mean || f.sd || f.mktC);
    EXPECT_EQ(f.excursions, 0);

    const auto j = nlohmann::json::parse(ComplianceJson(f).toStdString());
    EXPECT_TRUE(j["mkt_c"].is_null());
    EXPECT_TRUE(
        j["min"].is_null() && j["max"].is_null() && j["mean"].is_null() && j["sd"].is_null());
    EXPECT_EQ(j["longest_excursion_hours"], 0);

    // A report whose only line has no reading expects nothing at all.
    const ComplianceFigures g
        = ComputeCompliance(ReadReportHours({ Header(), DayLineT(3, 1, std::nullopt) }), 3);
    EXPECT_EQ(g.expectedHours, 0);
    EXPECT_DOUBLE_EQ(g.completenessPercent, 100);
}

TEST(Completeness, ReadingMatchesTheViewersRules)
{
    // A later line of a day replaces it; short lines and comments are no day lines.
    const QStringList lines { Header(), DayLineT(5, 1, std::nullopt), DayLineT(5, 1, 12.0),
        QStringLiteral("5,2,short"), QStringLiteral("Comment,5,checked by A"),
        QStringLiteral("Comment,x") };
    const ReportHours r = ReadReportHours(lines);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.hasLine[5][1]);
    EXPECT_FALSE(r.hasLine[5][2]);
    EXPECT_EQ(r.comments[5], QStringList { QStringLiteral("checked by A") });
    const ComplianceFigures f = ComputeCompliance(r, 5);
    EXPECT_EQ(f.presentHours, 24);
    // A day line outside the tables is left out rather than written anywhere.
    const ReportHours bad
        = ReadReportHours({ Header(), DayLineT(13, 1, 12.0), DayLineT(1, 32, 1.0) });
    EXPECT_TRUE(ExpectedHoursSpan(bad).empty);
}

TEST(Json, HasTheKeysAndTheFigures)
{
    Hours d1 = constant(20.0);
    d1[3] = 35.0;
    d1[4] = std::nullopt;
    const QStringList lines { Header(), DayLineT(6, 1, d1), DayLineT(6, 3, 22.0) };
    const ComplianceFigures f = ComputeCompliance(ReadReportHours(lines), 6);
    const auto j = nlohmann::json::parse(ComplianceJson(f).toStdString());
    const std::vector<std::string> keys { "month", "year", "completeness_percent", "expected_hours",
        "present_hours", "gaps", "hours_above", "hours_below", "excursions",
        "longest_excursion_hours", "mkt_c", "min", "max", "mean", "sd" };
    EXPECT_EQ(j.size(), keys.size());
    for (const auto &k : keys)
        EXPECT_TRUE(j.contains(k)) << k;
    EXPECT_EQ(j["month"], 6);
    EXPECT_EQ(j["year"], 3);
    EXPECT_EQ(j["expected_hours"], f.expectedHours);
    EXPECT_EQ(j["present_hours"], f.presentHours);
    EXPECT_DOUBLE_EQ(j["completeness_percent"].get<double>(), f.completenessPercent);
    ASSERT_EQ(j["gaps"].size(), 2u);
    EXPECT_EQ(j["gaps"][1],
        nlohmann::json(
            { { "from_day", 2 }, { "from_hour", 0 }, { "to_day", 2 }, { "to_hour", 23 } }));
    EXPECT_EQ(j["hours_above"], 1);
    EXPECT_EQ(j["excursions"], 1);
    EXPECT_EQ(j["longest_excursion_hours"], 1);
    EXPECT_DOUBLE_EQ(j["mkt_c"].get<double>(), *f.mktC);
    EXPECT_DOUBLE_EQ(j["min"].get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(j["max"].get<double>(), 35.0);
    EXPECT_DOUBLE_EQ(j["mean"].get<double>(), *f.mean);
    EXPECT_DOUBLE_EQ(j["sd"].get<double>(), *f.sd);
}
