// TForm1 driven offscreen: opening and dropping reports, month buttons, the
// option items, printing to PDF (read back with pdftotext), picture and text
// export. The qvx view / plot verbs are tested in tests/cli.
#include "core/Dialogs.h"
#include "link/DeviceConnection.h"
#include "tests/TestProgramState.h"
#include "tests/viewer/ReportFixture.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/ChartDraw.h"
#include "viewer/ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace fixture;
using namespace ViewerTexts;

namespace {

// The window with its drop handler reachable: offscreen there is no drag
// manager to deliver a drop through the event loop.
class DropForm : public TForm1
{
public:
    using TForm1::dropEvent;
    using TForm1::TForm1;
};

// Each test starts with a shown but empty window and a report on disk; the test opens the report
// itself, by dialog, drop or OpenMyFile. Dialog answers are queued in scripted before the action
// that asks for them, and messages are collected there.
class ViewerWindow : public ::testing::Test, public TestProgramState
{
protected:
    void SetUp() override
    {
        ResetModuleState();
        // Three-hour slots give a table of 11 columns: the day label, eight slots, minimum and
        // maximum.
        ChartInfo.Avr_Hour = 3;
        QLocale::setDefault(QLocale::c());
        setDialogs(&scripted);
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<DropForm>(state, connection);
        form->resize(1200, 800);
        form->show();
        // Months 2..6, the last day line in month 4.
        QStringList lines { Header() };
        // Month 4 is written after month 6, so the month of the last day line (4) differs from the
        // highest month (6). The tests can then tell the month shown on opening from the bounds of
        // the month buttons.
        for (int m : { 2, 3, 5, 6 })
            lines << DayLineT(m, 1, 15.0 + m);
        for (int d = 1; d <= 30; ++d) {
            std::vector<std::optional<double>> hours;
            for (int h = 0; h < 24; ++h)
                hours.push_back(
                    d == 10 ? std::nullopt : std::optional<double>(18 + (h % 6) + d * 0.1));
            lines << DayLineT(4, d, hours);
        }
        // A remark for month 4, expected as the last line of the chart's foot.
        lines << QStringLiteral("Comment,4,calibrated");
        report = WriteReport(dir.path(), QStringLiteral("a2_Room.rep"), lines);
        ASSERT_FALSE(report.isEmpty());
    }
    void TearDown() override
    {
        form.reset();
        setDialogs(nullptr);
    }
    // Takes the column first, while QTableWidget::item takes the row first. A cell without an item
    // reads as empty text, the same as an item with no text.
    QString cell(int c, int r) const
    {
        const QTableWidgetItem *item = form->SG_Table->item(r, c);
        return item ? item->text() : QString();
    }
    // Calls the drop handler directly, so the drag-enter step is not exercised. QDropEvent does
    // not own its mime data, hence the delete once the handler has returned.
    void drop(const QStringList &paths)
    {
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        mime->setUrls(urls);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        form->dropEvent(&event);
        delete mime;
    }
    // Returns empty text and leaves pages untouched when pdftotext does not finish in time.
    // pdftotext ends each page with a form feed, so counting those counts the pages.
    static QString pdfText(const QString &pdf, int *pages = nullptr)
    {
        QProcess p;
        p.start(
            QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        if (!p.waitForFinished(20000)) return {};
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        if (pages) *pages = int(text.count(QLatin1Char('\f')));
        return text;
    }
    void printTo(const QString &pdf, int *setupCalls = nullptr)
    {
        // Stands in for the printer setup dialog and accepts it by returning true. It stays
        // installed after printTo returns, so pdf is captured by value, and the counter behind
        // setupCalls must outlive any further printing.
        form->PrinterSetupDialog1 = [pdf, setupCalls](QPrinter &printer) {
            if (setupCalls) ++*setupCalls;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            return true;
        };
        // What gets printed depends on the current tab, which the caller selects beforehand.
        form->Print1->trigger();
    }

    DeviceConnection connection;
    ScriptedDialogs scripted;
    QTemporaryDir dir;
    QString report;
    // Declared last, so it is destroyed before the connection it was built with, even without the
    // reset in TearDown.
    std::unique_ptr<DropForm> form;
};

TEST_F(ViewerWindow, OpenShowsTheLastMonthWithCaptionsAndTitle)
{
    // Set before opening, since the title lines are expected to include it.
    ProgSet.Comment = QStringList { QStringLiteral("Lab A") };
    scripted.fileAnswers.push_back(report);
    form->Open1->trigger();
    EXPECT_EQ(form->OpenDialogChart.FileName, report);
    EXPECT_EQ(ChartInfo.Curr_Mon, 4);
    EXPECT_EQ(form->windowTitle(), FormCaption);
    EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral(" منحنی : a2_Room"));
    EXPECT_EQ(form->PageControl1->tabText(1), QStringLiteral(" جدول : a2_Room"));
    EXPECT_EQ(form->ChartTitle,
        (QStringList { QStringLiteral("Lab A"), QStringLiteral("Sensor Name : a2_Room ") }));
    EXPECT_EQ(form->Chart1->yAxis->label(), AxisTemperature);
    // Row 0 holds the headings, so the row number equals the day.
    EXPECT_EQ(cell(0, 30), QStringLiteral("  4/30"));
    EXPECT_EQ(form->SG_Table->columnCount(), 11);
    const QStringList foot = ChartFoot(form->Chart1);
    ASSERT_GE(foot.size(), 4);
    EXPECT_TRUE(foot[0].startsWith(QStringLiteral("Mean = ")));
    EXPECT_EQ(foot.last(), QStringLiteral("calibrated"));
    // Five series in their order, the limit lines from 0 to 32.
    ASSERT_EQ(form->Chart1->graphCount(), 5);
    EXPECT_EQ(form->Chart1->graph(0)->name(), SeriesLowLimit);
    EXPECT_EQ(form->Chart1->graph(4)->name(), SeriesHighLimit);
    // Two points are enough for a straight limit line; the second one carries the 30 from the
    // report's header.
    EXPECT_EQ(form->Chart1->graph(0)->data()->size(), 2);
    EXPECT_DOUBLE_EQ(form->Chart1->graph(4)->data()->at(1)->value, 30.0);
    EXPECT_DOUBLE_EQ(form->Chart1->xAxis->range().lower, 1.0);
    EXPECT_DOUBLE_EQ(form->Chart1->xAxis->range().upper, 32.0);
    EXPECT_TRUE(scripted.messages.isEmpty())
        << scripted.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(ViewerWindow, DropOfOneFileOpensItTwoFilesShowTheMessage)
{
    // Its only day line is in month 8, so opening it by mistake would change the month and the tab
    // captions.
    const QString other = WriteReport(
        dir.path(), QStringLiteral("b1_Hall.rep"), { Header(), DayLineT(8, 2, 25.0) });
    drop({ report });
    EXPECT_EQ(ChartInfo.Curr_Mon, 4);
    EXPECT_EQ(form->OpenDialogChart.FileName, report);
    drop({ report, other });
    EXPECT_EQ(scripted.messages, QStringList { MsgOneFileOnly });
    EXPECT_EQ(ChartInfo.FileName, report);
    EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral(" منحنی : a2_Room"));
}

// The chart page's buttons, the table page's button and the menu items all move the same Curr_Mon.
TEST_F(ViewerWindow, MonthButtonsStopAtTheFirstAndLastMonth)
{
    form->OpenMyFile(report);
    QTest::mouseClick(form->Btn_Next, Qt::LeftButton);
    EXPECT_EQ(ChartInfo.Curr_Mon, 5);
    EXPECT_EQ(cell(0, 1), QStringLiteral("  5/1"));
    // The first click goes from 5 to 6 and the other two have no effect. Likewise, of the six
    // clicks back, four lead to month 2 and two do nothing.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(form->Btn_NextTable, Qt::LeftButton);
    EXPECT_EQ(ChartInfo.Curr_Mon, 6);
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(form->Btn_Back, Qt::LeftButton);
    EXPECT_EQ(ChartInfo.Curr_Mon, 2);
    // One heading row and 31 day rows, although month 2 has a single day line.
    EXPECT_EQ(form->SG_Table->rowCount(), 32);
    form->NextMonth1->trigger();
    EXPECT_EQ(ChartInfo.Curr_Mon, 3);
    // A month without day lines between the bounds is shown empty.
    form->NextMonth1->trigger();
    // From 3, the two steps lead through 4 to 5, and the step back returns to 4.
    form->NextMonth1->trigger();
    EXPECT_EQ(ChartInfo.Curr_Mon, 5);
    form->LastMonth1->trigger();
    EXPECT_EQ(ChartInfo.Curr_Mon, 4);
}

TEST_F(ViewerWindow, OptionItemsRebuildTheShownMonth)
{
    EXPECT_TRUE(form->Avrage3Hour1->isChecked());
    EXPECT_FALSE(form->ShowMinMax1->isChecked());
    EXPECT_TRUE(form->ShowMeanSD1->isChecked());
    // Before a report: only the check marks and the slot length change.
    form->Avrage1hour1->trigger();
    EXPECT_EQ(ChartInfo.Avr_Hour, 1);
    // With no report loaded the table keeps its 11 columns, and the day labels show month 0.
    EXPECT_EQ(form->SG_Table->columnCount(), 11);
    EXPECT_EQ(cell(0, 1), QStringLiteral("  0/1"));

    form->OpenMyFile(report); // takes 1 hour from the checked item
    EXPECT_EQ(form->SG_Table->columnCount(), 27);
    // The minimum and maximum columns keep their headings while the option is off; their cells
    // stay empty.
    EXPECT_EQ(cell(26, 0), TableMax);
    EXPECT_EQ(cell(25, 1), QString());
    // A typed text marks the old table: if the rebuild kept any old cell, the loop below could
    // find it.
    form->SG_Table->item(5, 20)->setText(QStringLiteral("typed"));
    form->Avrage6Hour1->trigger();
    EXPECT_FALSE(form->Avrage1hour1->isChecked());
    // The day label, four six-hour slots, minimum and maximum. Slots are headed by the hour they
    // end at: 6, 12, 18, 24.
    EXPECT_EQ(form->SG_Table->columnCount(), 7);
    for (int r = 0; r < form->SG_Table->rowCount(); ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_NE(cell(c, r), QStringLiteral("typed"));
    EXPECT_EQ(form->GridCells()[0],
        (QStringList { QStringLiteral("Day\\Hour"), QStringLiteral("  6"), QStringLiteral("  12"),
            QStringLiteral("  18"), QStringLiteral("  24"), TableMin, TableMax }));

    form->ShowMinMax1->trigger();
    EXPECT_TRUE(form->ShowMinMax1->isChecked());
    // With six-hour slots the minimum is column 5, after the label and columns 1 to 4.
    EXPECT_FALSE(cell(5, 1).isEmpty());
    EXPECT_EQ(form->Chart1->graph(3)->data()->size(), 29); // day 10 has no reading
    form->ShowMinMax1->trigger();
    EXPECT_TRUE(cell(5, 1).isEmpty());
    EXPECT_EQ(form->Chart1->graph(3)->data()->size(), 0);

    // Opened without the dialog: the statistics option waits for the next rebuild.
    form->ShowMeanSD1->trigger();
    // The option has just been switched off, but the foot still shows the statistics, because
    // OpenMyFile was called directly. The step back rebuilds the foot without them. Once
    // OpenDialogChart.FileName is set, switching the option on takes effect at once.
    EXPECT_TRUE(ChartFoot(form->Chart1).value(0).startsWith(QStringLiteral("Mean")));
    form->Btn_BackClick();
    EXPECT_TRUE(ChartFoot(form->Chart1).value(0).startsWith(DateLinePrefix));
    form->OpenDialogChart.FileName = report;
    form->ShowMeanSD1->trigger();
    EXPECT_TRUE(ChartFoot(form->Chart1).value(0).startsWith(QStringLiteral("Mean")));
}

TEST_F(ViewerWindow, BadFilesGiveAMessageAndKeepTheWindow)
{
    form->OpenMyFile(report);
    const QString bad = WriteReport(dir.path(), QStringLiteral("bad.rep"),
        { Header(), DayLineT(7, 1, 20.0), QStringLiteral("x") + DayLineT(7, 2, 20.0) });
    form->OpenMyFile(bad);
    ASSERT_EQ(scripted.messages.size(), 1);
    EXPECT_TRUE(scripted.messages[0].contains(QStringLiteral("line 3")));
    EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral(" منحنی : a2_Room")); // not updated
    form->OpenMyFile(dir.filePath(QStringLiteral("missing.rep")));
    EXPECT_EQ(scripted.messages.size(), 2);
    // The low limit is not a number, which makes the header unreadable although the day line is
    // well formed.
    const QString header = WriteReport(dir.path(), QStringLiteral("hdr.rep"),
        { Header(QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("low")),
            DayLineT(1, 1, 20.0) });
    form->OpenMyFile(header);
    EXPECT_EQ(scripted.messages.last(), MsgHeaderUnreadable);
    // The month has already moved to that of the refused file's day line.
    EXPECT_EQ(ChartInfo.Curr_Mon, 1);
}

TEST_F(ViewerWindow, PrintedTableReadsBackFromPdf)
{
    ProgSet.Comment = QStringList { QStringLiteral("Header one"), QStringLiteral("Header two") };
    form->OpenMyFile(report);
    form->PageControl1->setCurrentWidget(form->TabTable);
    const QString pdf = dir.filePath(QStringLiteral("table.pdf"));
    printTo(pdf);
    if (const QString keep = qEnvironmentVariable("QVX_SCREENSHOT_DIR"); !keep.isEmpty()) {
        // ./run screenshots turns the printed table into docs/printed-table.png.
        QFile::remove(QDir(keep).filePath(QStringLiteral("printed-table.pdf")));
        // QFile::copy does not overwrite an existing file, so the old one is removed first.
        QFile::copy(pdf, QDir(keep).filePath(QStringLiteral("printed-table.pdf")));
    }
    int pages = 0;
    const QString text = pdfText(pdf, &pages);
    EXPECT_EQ(pages, 1);
    // pdftotext -layout pads with spaces to keep positions; simplified() reduces each run to one
    // space, so both comment lines and the sensor name can be compared as one line.
    const QString header = text.section(QLatin1Char('\n'), 0, 0).simplified();
    EXPECT_EQ(header, QStringLiteral("Header one Header two Sensor Name : a2_Room"))
        << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mean = "))) << text.toStdString();
    // The statistics and, below them, the date line of the foot.
    EXPECT_EQ(text.count(QStringLiteral("Mean = ")), 1);
    // Takes the line directly after the one with the statistics.
    const QString afterMean
        = text.mid(text.indexOf(QStringLiteral("Mean = "))).section(u'\n', 1, 1).trimmed();
    EXPECT_FALSE(afterMean.isEmpty()) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Day\\Hour")));
    EXPECT_TRUE(text.contains(QStringLiteral("4/30")));
    // The table prints upright, while the chart in the next test prints in landscape.
    EXPECT_EQ(form->Printer().pageLayout().orientation(), QPageLayout::Portrait);
}

TEST_F(ViewerWindow, PrintingTheChartAndTheDevicePage)
{
    form->OpenMyFile(report);
    form->PageControl1->setCurrentWidget(form->TabChart);
    int calls = 0;
    const QString chartPdf = dir.filePath(QStringLiteral("chart.pdf"));
    printTo(chartPdf, &calls);
    EXPECT_EQ(form->Printer().pageLayout().orientation(), QPageLayout::Landscape);
    int pages = 0;
    const QString text = pdfText(chartPdf, &pages);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Sensor Name : a2_Room")));
    EXPECT_TRUE(text.contains(QStringLiteral("Mean = "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("calibrated")));

    form->PageControl1->setCurrentWidget(form->TabSheet1);
    const QString nothing = dir.filePath(QStringLiteral("nothing.pdf"));
    printTo(nothing, &calls);
    // The counter runs over both printouts: the device page also asks for the printer setup, but
    // then writes no file.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(QFile::exists(nothing));
}

TEST_F(ViewerWindow, PictureAndTextExport)
{
    form->OpenMyFile(report);
    // Each trigger takes the next answer: a name with .png is kept, a name without an extension
    // gets .png, and .svg selects the vector format.
    scripted.fileAnswers = { dir.filePath(QStringLiteral("chart.png")),
        dir.filePath(QStringLiteral("plain")), dir.filePath(QStringLiteral("c.svg")) };
    form->SaveasBitmap1->trigger();
    form->SaveasBitmap1->trigger();
    form->SaveasBitmap1->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("chart.png"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chart.png.png"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("plain.png"))));
    QFile svg(dir.filePath(QStringLiteral("c.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
    const QImage image(dir.filePath(QStringLiteral("chart.png")));
    ASSERT_FALSE(image.isNull());
    // Sampling every seventh pixel is enough to tell a drawn chart from a blank or nearly plain
    // picture.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3u);

    // Row 3 is day 3 and column 2 the slot ending at hour 6. The export must take its text from
    // the grid as shown, typed changes included.
    form->SG_Table->item(3, 2)->setText(QStringLiteral("typed"));
    scripted.fileAnswers = { dir.filePath(QStringLiteral("table.txt")) };
    form->SaveAsTextFile1->trigger();
    QFile txt(dir.filePath(QStringLiteral("table.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return at the end of each line, which shows
    // that lines end in CRLF.
    const QList<QByteArray> lines = txt.readAll().split('\n');
    EXPECT_EQ(lines[0], QByteArray("Day\\Hour,  3,  6,  9,  12,  15,  18,  21,  24, Min, Max,\r"));
    EXPECT_TRUE(lines[3].startsWith("  4/3,  ")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(",typed,"));
    // A comma follows every cell, so the last slot's comma and those of the empty minimum and
    // maximum make three in a row.
    EXPECT_TRUE(lines[3].endsWith(",,,\r"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("table.txt.txt"))));
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this must come first. A
    // value already set is kept, which lets the tests run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
