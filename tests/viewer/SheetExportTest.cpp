// The month table as a spreadsheet: `qvx export` and the File-menu item write
// CSV and XLSX files whose values, read back (the XLSX with Debian's
// xlsx2csv), are the cells of the month view's one-hour table, with missing
// hours as empty cells.
#include "viewer/SheetExport.h"
#include "core/Dialogs.h"
#include "link/DeviceConnection.h"
#include "tests/BuildTree.h"
#include "tests/QvxProcess.h"
#include "tests/TestProgramState.h"
#include "tests/viewer/ReportFixture.h"
#include "viewer/ui/Unit1.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using fixture::DayLineT;
using fixture::Header;

namespace {

// Splits at CRLF or LF, so text that ends in a line break yields one extra last row holding a
// single empty cell. Callers therefore check for a least number of rows, not an exact one.
QList<QStringList> csvRows(const QString &text)
{
    QList<QStringList> rows;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r?\n"))))
        rows << line.split(u','); // the fixture's cells hold no comma or quote
    return rows;
}

// Picks the sheet by its name. A failed run is recorded by the EXPECTs but does not stop the
// caller, which then gets whatever text was printed.
QString xlsxSheet(const QString &file, const QString &sheet)
{
    QProcess p;
    p.start(QStringLiteral("xlsx2csv"), { QStringLiteral("-n"), sheet, file });
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The exit code is not checked: if Python cannot read the member, the result is empty and the
// caller's content check fails instead.
QByteArray zipMember(const QString &file, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sys, zipfile; sys.stdout.buffer.write("
                           "zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
            file, member });
    EXPECT_TRUE(p.waitForFinished(30000));
    return p.readAllStandardOutput();
}

// Writes one report and opens it in a real window, whose LastView.table is the reference that each
// exported file is compared with. The settings made in SetUp decide the columns of that reference:
// hours, minimum and maximum.
class SheetExportTest : public ::testing::Test, public TestProgramState
{
protected:
    void SetUp() override
    {
        ResetModuleState();
        QLocale::setDefault(QLocale::c());
        setDialogs(&scripted);
        ASSERT_TRUE(dir.isValid());
        ProgSet.RootDir = dir.path() + u'/';
        // Month 4 (Tir): a daily wave, day 10 missing, day 12 without hours 5-7 ("??").
        QStringList lines { Header() };
        for (int d = 1; d <= 30; ++d) {
            if (d == 10) continue;
            std::vector<std::optional<double>> h;
            // Values run from 15.1 (day 1, hour 0) to 23.5 (day 30, hour 11) in steps of a tenth,
            // which the hour code holds exactly. 15.1 becomes (15.1 + 100) * 10 = 1151, coded as
            // digits 19 and 11.
            for (int hour = 0; hour < 24; ++hour)
                h.push_back(15.0 + d * 0.1 + (hour % 12) * 0.5);
            if (d == 12) h[5] = h[6] = h[7] = std::nullopt;
            lines << DayLineT(4, d, h);
        }
        report = fixture::WriteReport(dir.path(), QStringLiteral("a1_Room.rep"), lines);
        ASSERT_FALSE(report.isEmpty());

        // The month view's table at one-hour slots with the day's minimum and maximum.
        form = std::make_unique<TForm1>(state, connection);
        // The slot item is chosen before the file is opened, because opening takes the slot length
        // from the checked item.
        form->findChild<QAction *>(QStringLiteral("Avrage1hour1"))->trigger();
        form->ShowMinMax1->setChecked(true);
        form->OpenMyFile(report);
        form->findChild<QAction *>(QStringLiteral("Avrage1hour1"))->trigger();
        ASSERT_EQ(form->LastView.month, 4);
        // The day label, 24 hours, minimum and maximum make 27 columns.
        ASSERT_EQ(form->LastView.table.columnCount(), 27);
    }
    void TearDown() override
    {
        // The window goes first, while the scripted dialogs are still installed. If SetUp stopped
        // early, form is null and the reset does nothing.
        form.reset();
        setDialogs(nullptr);
    }

    // Day rows start at `first`; each holds Solar Hijri date, ISO date, 24
    // hours, minimum, maximum, mean.
    void expectTheViewsTable(const QList<QStringList> &rows, int first)
    {
        const TableGrid &table = form->LastView.table;
        // An ASSERT here leaves this helper, not the calling test.
        ASSERT_GE(rows.size(), first + 31);
        for (int d = 1; d <= 31; ++d) {
            SCOPED_TRACE(d);
            const QStringList &row = rows[first + d - 1];
            // Two dates, 24 hours, minimum, maximum and mean make 29 cells.
            ASSERT_EQ(row.size(), 29) << row.join(u',').toStdString();
            EXPECT_EQ(row[0], QStringLiteral("1403/04/%1").arg(d, 2, 10, QLatin1Char('0')));
            // The export has one more leading column than the view, the ISO date, so view column c
            // matches row[c + 1]: the first hour (1) is in row[2] and the maximum (26) in row[27].
            // The mean in row[28] has no counterpart in the view and is checked below.
            for (int c = 1; c <= 26; ++c) {
                const QString view = table.cell(c, d).trimmed();
                const QString cell = row[c + 1];
                if (view.isEmpty())
                    EXPECT_TRUE(cell.isEmpty()) << c << " " << cell.toStdString();
                else
                    EXPECT_DOUBLE_EQ(cell.toDouble(), view.toDouble()) << c;
            }
        }
        EXPECT_EQ(rows[first][1], QStringLiteral("2024-06-21")); // 1 Tir 1403
        EXPECT_EQ(rows[first + 30][1], QStringLiteral("2024-07-21")); // Tir has 31 days
        EXPECT_TRUE(rows[first + 9][28].isEmpty()); // day 10: no mean
        // Day 12 lacks three hours but still has a mean from the other 21.
        EXPECT_FALSE(rows[first + 11][28].isEmpty());
    }

    DeviceConnection connection;
    ScriptedDialogs scripted;
    QTemporaryDir dir;
    QString report;
    // Declared last and so destroyed first, before the connection handed to its constructor.
    std::unique_ptr<TForm1> form;
};

TEST_F(SheetExportTest, QvxExportCsvAndXlsxHoldTheMonthViewsTable)
{
    const QString csv = dir.filePath(QStringLiteral("tir.csv"));
    // The command runs as its own process and is given no slot length or minimum and maximum
    // option, yet it must produce the table the window was set up to show.
    CliRun r = RunHeadless(QvxProgram(),
        { QStringLiteral("export"), report, QStringLiteral("--month"), QStringLiteral("4"),
            QStringLiteral("--csv"), QStringLiteral("--out"), csv });
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8 with a mark
    // The three bytes of the mark are cut off before decoding.
    const QList<QStringList> rows = csvRows(QString::fromUtf8(bytes.mid(3)));
    EXPECT_EQ(rows[0].value(0), SheetTexts::Device);
    EXPECT_EQ(rows[0].value(5), QStringLiteral("10")); // the header's limits
    EXPECT_EQ(rows[0].value(7), QStringLiteral("30"));
    EXPECT_TRUE(rows[0].value(9).contains(QStringLiteral("1403")));
    // Two rows come before day 1 in the CSV, three in the XLSX sheet.
    expectTheViewsTable(rows, 2);

    const QString xlsx = dir.filePath(QStringLiteral("tir.xlsx"));
    r = RunHeadless(QvxProgram(),
        { QStringLiteral("export"), report, QStringLiteral("--month"), QStringLiteral("4"),
            QStringLiteral("--xlsx"), QStringLiteral("--out"), xlsx });
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QList<QStringList> sheet = csvRows(xlsxSheet(xlsx, QStringLiteral("(4) تیر")));
    EXPECT_EQ(sheet[0].value(1), QStringLiteral("a (T)"));
    EXPECT_EQ(sheet[0].value(3), QStringLiteral("a1_Room"));
    expectTheViewsTable(sheet, 3);
    EXPECT_TRUE(
        zipMember(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")).contains("rightToLeft=\"1\""));
    // The second sheet: the month's compliance figures (29 of 31 days' hours less 3).
    const QString figures = xlsxSheet(xlsx, SheetTexts::ComplianceSheet);
    // 29 day lines of 24 hours are 696, less the three missing hours of day 12: 693. The comma is
    // the cell border between label and figure.
    EXPECT_TRUE(figures.contains(SheetTexts::PresentHours + QStringLiteral(",693")))
        << figures.toStdString();

    // Bad calls write nothing; the files written stay as they are.
    for (const QStringList &bad : { QStringList { QStringLiteral("--csv") },
             QStringList { QStringLiteral("--month"), QStringLiteral("4"), QStringLiteral("--year"),
                 QStringLiteral("--csv") },
             QStringList {
                 QStringLiteral("--month"), QStringLiteral("13"), QStringLiteral("--csv") },
             QStringList { QStringLiteral("--month"), QStringLiteral("4"), QStringLiteral("--csv"),
                 QStringLiteral("--xlsx") } }) {
        // The cases are no period, both periods, a month out of range and both formats. Each one
        // names the existing CSV as its target, so an early truncation would show in the size
        // check below.
        r = RunHeadless(QvxProgram(),
            QStringList { QStringLiteral("export"), report } + bad
                + QStringList { QStringLiteral("--out"), csv });
        EXPECT_EQ(r.rc, 2) << bad.join(u' ').toStdString();
    }
    r = RunHeadless(QvxProgram(),
        { QStringLiteral("export"), dir.filePath(QStringLiteral("none.rep")),
            QStringLiteral("--year"), QStringLiteral("--csv"), QStringLiteral("--out"), csv });
    // The arguments are valid here and the report is absent, which gives 1 rather than the 2 of a
    // bad call.
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(QFile(csv).size(), bytes.size());
    // Nothing but the two files: no temporary file is left beside them.
    EXPECT_EQ(QDir(dir.path()).entryList({ QStringLiteral("tir.*") }).size(), 2);
}

TEST_F(SheetExportTest, FileMenuExportsTheShownMonth)
{
    auto *item = form->findChild<QAction *>(QStringLiteral("ExportMonthTable1"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(form->File1->actions().contains(item));
    // A name without an extension is saved as XLSX; the .csv ending further down selects the other
    // format.
    scripted.fileAnswers.push_back(dir.filePath(QStringLiteral("shown")));
    item->trigger();
    const QString xlsx = dir.filePath(QStringLiteral("shown.xlsx"));
    ASSERT_TRUE(QFileInfo::exists(xlsx)) << scripted.messages.join(u'\n').toStdString();
    expectTheViewsTable(csvRows(xlsxSheet(xlsx, QStringLiteral("(4) تیر"))), 3);

    scripted.fileAnswers.push_back(dir.filePath(QStringLiteral("shown.csv")));
    item->trigger();
    QFile csv(dir.filePath(QStringLiteral("shown.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    expectTheViewsTable(csvRows(QString::fromUtf8(csv.readAll().mid(3))), 2);
}

} // namespace
