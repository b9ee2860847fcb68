// bench-table: reads Google Benchmark JSON results and bench/goals.tsv and
// prints one table: each figure, its goal and the ratio (figure over goal for
// "at most" goals, goal over figure for "at least" goals, so a ratio up to 1
// meets the goal). Benchmarks no goal names are listed without one.
// usage: bench-table GOALS.tsv RESULT.json...
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

// One line of goals.tsv. `figure` names the JSON field to read from each benchmark whose name
// matches the pattern, and `value` is given in `unit`.
struct Goal
{
    QString name;
    QRegularExpression benchmark;
    QString figure;
    bool atMost = true;
    double value = 0;
    QString unit;
};

// One printed line, kept as finished text because the column widths are known only after all rows
// have been collected.
struct Row
{
    QString goal, benchmark, figure, target, ratio, verdict;
};

// Converts by way of seconds: 2500 us to ms is 2500 * 1e-6 / 1e-3 = 2.5. A unit other than ns, us
// or ms has the scale 1, as seconds do.
double toUnit(double value, const QString &from, const QString &to)
{
    const auto scale = [](const QString &u) {
        if (u == u"ns") return 1e-9;
        if (u == u"us") return 1e-6;
        if (u == u"ms") return 1e-3;
        return 1.0;
    };
    return value * scale(from) / scale(to);
}

std::vector<Goal> readGoals(const QString &path)
{
    std::vector<Goal> goals;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "bench-table: cannot read %s\n", qPrintable(path));
        return goals;
    }
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // Trimming also removes tabs at the end of the line, so the sixth column, the unit, must
        // not be empty or the line is refused below.
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList c = line.split(u'\t');
        if (c.size() < 6) {
            std::fprintf(
                stderr, "bench-table: goal line without six columns: %s\n", qPrintable(line));
            continue;
        }
        // The columns are name, pattern, figure, direction, value and unit. Only ">=" makes an "at
        // least" goal; any other text in the fourth means "at most".
        goals.push_back(
            { c[0], QRegularExpression(c[1]), c[2], c[3] != u">=", c[4].toDouble(), c[5] });
    }
    return goals;
}

// Four significant digits, with an exponent for large values: 0.123456 gives 0.1235, and 12346
// gives 1.235e+04.
QString number(double v)
{
    return QString::number(v, 'g', 4);
}

// Fills up with spaces on the right; text already wider than the column is kept whole.
QString pad(const QString &s, qsizetype width)
{
    return s + QString(std::max<qsizetype>(0, width - s.size()), u' ');
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-table GOALS.tsv RESULT.json...\n");
        return 2;
    }
    const std::vector<Goal> goals = readGoals(QString::fromLocal8Bit(argv[1]));
    std::vector<Row> rows;
    int errors = 0, missed = 0;
    for (int i = 2; i < argc; ++i) {
        QFile f(QString::fromLocal8Bit(argv[i]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench-table: cannot read %s\n", argv[i]);
            ++errors;
            continue;
        }
        const QJsonArray benchmarks
            = QJsonDocument::fromJson(f.readAll()).object().value(u"benchmarks").toArray();
        for (const QJsonValue &v : benchmarks) {
            const QJsonObject b = v.toObject();
            const QString name = b.value(u"name").toString();
            // A failed run gets one error row and is not compared with the goals.
            if (b.value(u"error_occurred").toBool()) {
                rows.push_back({ QStringLiteral("-"), name,
                    QStringLiteral("error: ") + b.value(u"error_message").toString(), QString(),
                    QString(), QStringLiteral("ERROR") });
                ++errors;
                continue;
            }
            bool matched = false;
            for (const Goal &g : goals) {
                // The pattern may match anywhere in the name unless it is anchored. One benchmark
                // can match several goals and then gets a row for each.
                if (!g.benchmark.match(name).hasMatch()) continue;
                matched = true;
                double figure = 0;
                // Only the two times are converted to the goal's unit. Any other figure is taken
                // as it stands, so the goal must be written in the unit the benchmark reports.
                if (g.figure == u"real_time" || g.figure == u"cpu_time")
                    figure = toUnit(
                        b.value(g.figure).toDouble(), b.value(u"time_unit").toString(), g.unit);
                else if (b.contains(g.figure))
                    figure = b.value(g.figure).toDouble();
                else {
                    rows.push_back({ g.name, name, QStringLiteral("no figure ") + g.figure,
                        QString(), QString(), QStringLiteral("ERROR") });
                    ++errors;
                    // Goes on to the next goal. `matched` is already set, so the benchmark is not
                    // listed again as having no goal.
                    continue;
                }
                // At most 1000 with a figure of 250 gives 0.25; at least 50 with a figure of 40
                // gives 50 / 40 = 1.25, a miss. For an "at least" goal, a figure of zero or less
                // gets 1e9, which avoids the division and counts as missed.
                const double ratio
                    = g.atMost ? figure / g.value : (figure > 0 ? g.value / figure : 1e9);
                const bool met = ratio <= 1.0;
                missed += met ? 0 : 1;
                rows.push_back({ g.name, name, number(figure) + u' ' + g.unit,
                    (g.atMost ? QStringLiteral("<= ") : QStringLiteral(">= ")) + number(g.value)
                        + u' ' + g.unit,
                    QString::number(ratio, 'f', 3),
                    met ? QStringLiteral("ok") : QStringLiteral("MISSED") });
            }
            if (!matched) {
                const QString unit = b.value(u"time_unit").toString();
                rows.push_back({ QStringLiteral("-"), name,
                    number(b.value(u"real_time").toDouble()) + u' ' + unit,
                    QStringLiteral("(no goal)"), QString(), QString() });
            }
        }
    }

    const Row header { QStringLiteral("goal"), QStringLiteral("benchmark"),
        QStringLiteral("figure"), QStringLiteral("goal value"), QStringLiteral("ratio"),
        QString() };
    // Six is the number of cells in a Row; the loops below and the cells lambda must change
    // together with it.
    std::vector<qsizetype> width(6, 0);
    const auto cells = [](const Row &r) {
        return QStringList { r.goal, r.benchmark, r.figure, r.target, r.ratio, r.verdict };
    };
    for (const Row &r : rows) {
        const QStringList c = cells(r);
        for (int k = 0; k < 6; ++k)
            width[k] = std::max(width[k], c[k].size());
    }
    // The header is measured too, so a column is never narrower than its title.
    const QStringList hc = cells(header);
    for (int k = 0; k < 6; ++k)
        width[k] = std::max(width[k], hc[k].size());
    const auto print = [&](const QStringList &c) {
        QString line;
        for (int k = 0; k < 6; ++k)
            line += pad(c[k], width[k]) + QStringLiteral("  ");
        // Trimming drops the padding after the last filled cell.
        std::printf("%s\n", qPrintable(line.trimmed()));
    };
    print(hc);
    QStringList rule;
    for (int k = 0; k < 6; ++k)
        rule << QString(width[k], u'-');
    print(rule);
    for (const Row &r : rows)
        print(cells(r));
    // The first number counts table rows, so a benchmark with two goals counts twice and error
    // rows are included. A result file that cannot be opened adds an error but no row.
    std::printf("\n%zu figures, %d goals missed, %d errors\n", rows.size(), missed, errors);
    // Missed goals are only reported in the table and leave the exit code at 0; errors make it 1,
    // and wrong usage ends with 2 above.
    return errors > 0 ? 1 : 0;
}
