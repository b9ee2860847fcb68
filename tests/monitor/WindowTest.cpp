// TForm_Show offscreen: the chart's lines and legend, live titles from
// simulated loggers, month browsing, printing, the click on a line, closing
// during a pass and the hourly download's redraw.
#include "monitor/AlarmTexts.h"
#include "monitor/Alarms.h"
#include "monitor/MonitorTexts.h"
#include "monitor/ui/AlarmList.h"
#include "monitor/ui/Unit_Show1.h"
#include "report/ReportFile.h"
#include "tests/monitor/MonitorFixture.h"
#include "tests/viewer/ReportFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

using namespace MonitorTexts;

namespace {

int legendCount(QCustomPlot *chart)
{
    return chart->legend->itemCount();
}

} // namespace

class WindowTest : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        form = std::make_unique<TForm_Show>(state, connection);
    }
    void TearDown() override
    {
        form.reset();
        MonitorFixture::TearDown();
    }

    // A report of this year (3) for sensor k of device slot i, every hour of
    // month 6's first days at `value`.
    void report(int i, int k, double value, int days = 3)
    {
        const Device_Rec &d = Devices[size_t(i)];
        QDir(root).mkpath(QStringLiteral("3"));
        QStringList lines { fixture::Header() };
        for (int day = 1; day <= days; ++day)
            lines.append(fixture::DayLineT(6, day, value));
        ASSERT_FALSE(fixture::WriteReport(
            root + QStringLiteral("3"), ReportFileName(d.ID, k, d.Sensor[size_t(k)].Name), lines)
                         .isEmpty());
    }

    void showForm()
    {
        // Maximised by design; a plain window here so that the sizes are the test's.
        form->setWindowState(Qt::WindowNoState);
        form->resize(1200, 800);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QTest::qWait(10); // the window's show steps run queued, inside the event loop
    }

    std::unique_ptr<TForm_Show> form;
};

TEST_F(WindowTest, LinesLegendTitleFootAndButtons)
{
    // Series looks: colour, width, style (the table's rows 1, 10, 14, 18, 19, 20, 21, 31).
    struct Look
    {
        int index;
        QColor colour;
        int width;
        Qt::PenStyle style;
    };
    const Look looks[] = {
        { 0, QColor(0xFF, 0, 0), 2, Qt::SolidLine },
        { 9, QColor(0xFF, 0x5B, 0x5B), 3, Qt::SolidLine },
        { 13, QColor(0x80, 0x40, 0), 3, Qt::DashLine },
        { 17, QColor(0xFF, 0, 0), 1, Qt::DashDotLine },
        { 18, QColor(0, 0, 0xFF), 1, Qt::DashDotDotLine },
        { 20, QColor(0, 0xFF, 0), 1, Qt::DotLine },
        { 30, QColor(0xFF, 0, 0), 1, Qt::SolidLine },
    };
    ASSERT_EQ(form->Chart2->graphCount(), 31);
    for (const Look &l : looks) {
        const QPen pen = form->Chart2->graph(l.index)->pen();
        EXPECT_EQ(pen.color(), l.colour) << l.index;
        EXPECT_EQ(pen.width(), l.width) << l.index;
        EXPECT_EQ(pen.style(), l.style) << l.index;
    }
    EXPECT_EQ(form->Chart2->graph(19)->pen().style(), Qt::DotLine);
    // Created with every line hidden, the foot reading "DATE" and the timer off.
    EXPECT_EQ(legendCount(form->Chart2), 0);
    EXPECT_EQ(form->FootText(), FootAtDesign);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 1000);
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);

    setDevice(0, QStringLiteral("a"), QStringLiteral("/dev/null-a"),
        { QStringLiteral("Store"), QStringLiteral("Hum") });
    setDevice(1, QStringLiteral("b"), QStringLiteral("/dev/null-b"), { QStringLiteral("Air") });
    report(0, 0, 4.5);
    report(1, 0, 21.0);
    int mainChartCleared = 0;
    form->clearMainChart = [&] { ++mainChartCleared; };
    int reportsRead = 0;
    form->reportRead = [&] { ++reportsRead; };
    showForm();

    EXPECT_EQ(form->ShownMonth.wYear, 3);
    EXPECT_EQ(form->ShownMonth.wMonth, 6);
    EXPECT_EQ(form->FootText(), QStringLiteral("Date: 3 / 6"));
    EXPECT_EQ(mainChartCleared, 1);
    EXPECT_GE(reportsRead, 2);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_TRUE(form->Cycle.FullPollPending);
    EXPECT_EQ(form->Chart2->yAxis->label(), LeftAxisTitle);
    EXPECT_EQ(legendCount(form->Chart2), 3);
    EXPECT_EQ(form->Chart2->graph(1)->name(), QStringLiteral("Hum"));
    EXPECT_EQ(form->Chart2->graph(0)->dataCount(), 1 + 31 * 8);
    EXPECT_EQ(form->Chart2->graph(1)->dataCount(), 0); // no report: the line stays as it was
    EXPECT_FALSE(form->Chart2->graph(3)->visible());

    // FormResize: chart = window less 10 x 50; buttons on its bottom edge.
    form->resize(1000, 700);
    QCoreApplication::processEvents();
    const QRect c = form->Chart2->geometry();
    EXPECT_EQ(c.width(), form->width() - 10);
    EXPECT_EQ(c.height(), form->height() - 50);
    for (QPushButton *b : { form->BTN_Back, form->Btn_Next, form->Btn_print })
        EXPECT_EQ(b->y(), c.height() - b->height()) << b->objectName().toStdString();
    EXPECT_EQ(form->BTN_Back->x(), c.left());
    EXPECT_EQ(form->Btn_Next->x(), c.left() + c.width() - form->Btn_Next->width());
    EXPECT_EQ(form->Btn_print->x(), (c.left() + c.width() - form->Btn_print->width()) / 2);
    EXPECT_TRUE(c.contains(form->Button1->geometry().topLeft()));
    EXPECT_LT(form->Button1->x(), c.width() / 4);
}

TEST_F(WindowTest, ThirtyOneSensorsGiveThirtyLegendEntries)
{
    for (int d = 0; d < 8; ++d) {
        QStringList names;
        for (int k = 0; k < 4 && d * 4 + k < 31; ++k)
            names.append(QStringLiteral("S%1").arg(d * 4 + k));
        setDevice(d, QString(QChar(u'a' + d)), QStringLiteral("/dev/null-x"), names);
        for (int k = 0; k < names.size(); ++k)
            report(d, k, 10.0 + k);
    }
    showForm();
    EXPECT_EQ(legendCount(form->Chart2), 30);
    EXPECT_TRUE(form->Chart2->graph(29)->visible());
    EXPECT_EQ(form->Chart2->graph(29)->name(), QStringLiteral("S29"));
    EXPECT_EQ(form->Chart2->graph(29)->dataCount(), 0);
    EXPECT_EQ(form->Chart2->graph(28)->dataCount(), 1 + 31 * 8);
    EXPECT_FALSE(form->Chart2->graph(30)->visible());
    // The 31st named channel has no line: the legend says so.
    EXPECT_EQ(form->LegendNoteText(), LegendLeftOut.arg(1));
}

// On a short screen the thirty entries don't fit beside the chart: the legend
// shows what fits, whole, and scrolls to the rest.
TEST_F(WindowTest, ALegendTallerThanTheChartScrolls)
{
    for (int d = 0; d < 8; ++d) {
        QStringList names;
        for (int k = 0; k < 4 && d * 4 + k < 30; ++k)
            names.append(QStringLiteral("S%1").arg(d * 4 + k));
        setDevice(d, QString(QChar(u'a' + d)), QStringLiteral("/dev/null-x"), names);
    }
    showForm();
    QCustomPlot *chart = form->Chart2;
    ASSERT_EQ(legendCount(chart), 30);
    EXPECT_FALSE(form->LegendScroll->isVisible());

    form->resize(1200, 500);
    QTest::qWait(10);
    chart->replot();
    const int shown = legendCount(chart);
    EXPECT_LT(shown, 30);
    EXPECT_GT(shown, 5);
    EXPECT_TRUE(form->LegendScroll->isVisible());
    EXPECT_EQ(form->LegendScroll->maximum(), 30 - shown);
    // Every entry shown lies whole inside the chart, above the foot.
    const QRect legend = chart->legend->outerRect();
    EXPECT_LE(legend.bottom(), chart->height() - 40);
    EXPECT_TRUE(chart->rect().contains(form->LegendScroll->geometry()));
    EXPECT_NE(chart->legend->itemWithPlottable(chart->graph(0)), nullptr);

    form->LegendScroll->setValue(form->LegendScroll->maximum());
    EXPECT_EQ(legendCount(chart), shown);
    EXPECT_EQ(chart->legend->itemWithPlottable(chart->graph(0)), nullptr);
    EXPECT_NE(chart->legend->itemWithPlottable(chart->graph(29)), nullptr);

    form->resize(1200, 800);
    QTest::qWait(10);
    EXPECT_EQ(legendCount(chart), 30);
    EXPECT_FALSE(form->LegendScroll->isVisible());
}

TEST_F(WindowTest, TwoDevicesLiveWithAnAlarm)
{
    QvxSim &a = addSerialDevice(
        0, QStringLiteral("a"), { QStringLiteral("Store"), QStringLiteral("Door") });
    a.config().liveValues = QStringList { QStringLiteral("21.5"), QStringLiteral("3.0") };
    a.config().alarmMask = 1;
    QvxSim &c = addNetworkDevice(1, QStringLiteral("7"), { QStringLiteral("Store") });
    c.config().liveValues = QStringList { QStringLiteral("21.5") };
    showForm();
    form->Timer1Timer(); // the full pass
    EXPECT_EQ(frames(), (std::vector<int> { 1, 1 }));
    EXPECT_EQ(form->Chart2->graph(0)->name(), QStringLiteral("a1_Store : 21.5(Alarm)"));
    EXPECT_EQ(form->Chart2->graph(1)->name(), QStringLiteral("a2_Door : 3.0"));
    EXPECT_EQ(form->Chart2->graph(2)->name(), QStringLiteral("71_Store : 21.5"));
    EXPECT_EQ(form->windowTitle(), FormCaption);
    EXPECT_TRUE(form->Timer1->isActive());
    // The alarmed line and its legend entry in the alarm colour, the others not.
    EXPECT_TRUE(form->LineAlarmed(0));
    EXPECT_FALSE(form->LineAlarmed(1));
    EXPECT_FALSE(form->LineAlarmed(2));
    EXPECT_EQ(form->Chart2->legend->itemWithPlottable(form->Chart2->graph(0))->textColor(),
        TForm_Show::AlarmColour);
    // One alarm notice, as a message-window line with the time it was seen; no
    // repeat while the bit stays.
    SYSTEMTIME now;
    DateToShamsi(now, Clock::now());
    ASSERT_EQ(form->OwnMessages().size(), 1);
    EXPECT_EQ(form->OwnMessages()[0],
        QStringLiteral("%1/%2/%3 %4:%5 هشدار: a1_Store : 21.5(Alarm)")
            .arg(now.wYear % 100)
            .arg(now.wMonth, 2, 10, QLatin1Char('0'))
            .arg(now.wDay, 2, 10, QLatin1Char('0'))
            .arg(now.wHour, 2, 10, QLatin1Char('0'))
            .arg(now.wMinute, 2, 10, QLatin1Char('0')));
    form->Cycle.FullPollPending = true;
    form->Timer1Timer();
    EXPECT_EQ(form->OwnMessages().size(), 1);
    // The message window is shown at the start of the next full pass.
    int shown = 0;
    form->showMessages = [&] { ++shown; };
    form->Cycle.FullPollPending = true;
    form->Timer1Timer();
    EXPECT_EQ(shown, 1);
}

TEST_F(WindowTest, AlarmListAcknowledgeAndTheStatusBarCount)
{
    QvxSim &a = addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("Store") });
    a.config().liveValues = QStringList { QStringLiteral("21.5") };
    a.config().alarmMask = 1;
    QStatusBar bar;
    auto *count = new QLabel;
    bar.addPermanentWidget(count);
    AlarmCountLabel counter(ProgSet, count);
    showForm();
    const int chartAlone = form->Chart2->height();
    EXPECT_FALSE(form->AlarmList->isVisible());
    form->Timer1Timer();
    QCoreApplication::processEvents();
    const AlarmEngine *engine = form->Alarms();
    ASSERT_TRUE(engine);
    const Alarm *range = engine->book().active(AlarmKind::Range, QStringLiteral("a"), 1);
    ASSERT_TRUE(range);
    const QString id = range->id;
    // The list takes room under the chart while alarms are open.
    const int row = int(form->AlarmList->rowIds().indexOf(id));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(form->AlarmList->isVisible());
    EXPECT_LT(form->Chart2->height(), chartAlone);
    QTableWidget *list = form->AlarmList->List;
    EXPECT_EQ(list->item(row, 0)->text(), QStringLiteral("a"));
    EXPECT_EQ(list->item(row, 1)->text(), QStringLiteral("1 Store"));
    EXPECT_EQ(list->item(row, 2)->text(), AlarmTexts::KindCaptions.value(QStringLiteral("range")));
    EXPECT_EQ(list->item(row, 4)->text(), QChar(0x200E) + QStringLiteral("21.5(Alarm)"));
    counter.update();
    EXPECT_TRUE(count->text().startsWith(AlarmTexts::Unacknowledged.arg(QString())));
    EXPECT_FALSE(bar.isHidden());

    // An empty reason is refused; a reason acknowledges as the login user.
    list->setCurrentCell(row, 0);
    dialog.inputAnswers = { QStringLiteral("  ") };
    QTest::mouseClick(form->AlarmList->BtnAcknowledge, Qt::LeftButton);
    EXPECT_TRUE(dialog.messages.contains(AlarmTexts::ReasonRequired));
    EXPECT_FALSE(engine->book().find(id)->acknowledged);
    list->setCurrentCell(int(form->AlarmList->rowIds().indexOf(id)), 0);
    dialog.inputAnswers = { QStringLiteral("door was open") };
    QTest::mouseClick(form->AlarmList->BtnAcknowledge, Qt::LeftButton);
    const Alarm *acked = engine->book().find(id);
    ASSERT_TRUE(acked);
    EXPECT_TRUE(acked->acknowledged);
    EXPECT_EQ(acked->reason, QStringLiteral("door was open"));
    EXPECT_EQ(acked->user, CurrentLoginName());
    const int after = int(form->AlarmList->rowIds().indexOf(id));
    ASSERT_GE(after, 0); // still raised: listed until it clears
    EXPECT_TRUE(list->item(after, 5)->text().contains(QStringLiteral("door was open")));
}

TEST_F(WindowTest, ADeepReplyIsDroppedAndTheOtherDevicesKeepBeingPolled)
{
    // Nested 50 000 deep (about 300 KB): parsed whole, such a reply crashed
    // the program while the document was walked or freed.
    const QByteArray deep = "${\"GetTemp\":" + QByteArray("{\"a\":").repeated(50000) + "1"
        + QByteArray("}").repeated(50000) + "}:1,a}#";
    QvxSim &a = addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("Store") });
    a.config().rawReplies.append({ QStringLiteral("GetTemp"), deep });
    QvxSim &b = addNetworkDevice(1, QStringLiteral("b"), { QStringLiteral("Hall") });
    b.config().liveValues = QStringList { QStringLiteral("19.5") };
    ProgSet.refresh = 1;
    showForm();
    form->Timer1Timer(); // the full pass
    EXPECT_EQ(form->Chart2->graph(0)->name(), QStringLiteral("Store")); // nothing shown for a
    EXPECT_EQ(form->Chart2->graph(1)->name(), QStringLiteral("b1_Hall : 19.5"));
    EXPECT_TRUE(form->Timer1->isActive());
    // The periodic polls go on: a, then b, whose new value shows.
    b.config().liveValues = QStringList { QStringLiteral("20.5") };
    for (int tick = 0; tick < 2; ++tick)
        form->Timer1Timer();
    // (a's 300 KB outlasts the test's 50 ms time-out: the serial link may send again.)
    EXPECT_GE(sims[0]->framesReceived(), 2);
    EXPECT_EQ(sims[1]->framesReceived(), 2);
    EXPECT_EQ(form->Chart2->graph(0)->name(), QStringLiteral("Store"));
    EXPECT_EQ(form->Chart2->graph(1)->name(), QStringLiteral("b1_Hall : 20.5"));
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(WindowTest, TwoDevicesWithOneIdShowOnTheFirst)
{
    QvxSim &a = addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("Store") });
    a.config().liveValues = QStringList { QStringLiteral("21.5") };
    QvxSim &twin = addNetworkDevice(1, QStringLiteral("a"), { QStringLiteral("Twin") });
    twin.config().liveValues = QStringList { QStringLiteral("99.0") };
    showForm();
    form->Timer1Timer();
    EXPECT_EQ(frames(), (std::vector<int> { 1, 1 }));
    // The second device's reply (ID a) lands on the first device's line.
    EXPECT_EQ(form->Chart2->graph(0)->name(), QStringLiteral("a1_Store : 99.0"));
    EXPECT_EQ(form->Chart2->graph(1)->name(), QStringLiteral("Twin"));
}

TEST_F(WindowTest, ClosingDuringAFullPassSendsNoFurtherFrame)
{
    QvxSim &a = addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("S") });
    addNetworkDevice(1, QStringLiteral("b"), { QStringLiteral("S") });
    ProgSet.TIMECHEAK = 1;
    showForm();
    QObject::connect(&a, &QvxSim::frameReceived, form.get(), [this] { form->Button1->click(); });
    form->Timer1Timer();
    EXPECT_EQ(frames(), (std::vector<int> { 1, 0 }));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(StopReading.load(), 1);
    EXPECT_TRUE(form->Cycle.FullPollPending);
    EXPECT_FALSE(form->Timer1->isActive());
    form->Timer1Timer(); // the first tick after closing sends nothing
    EXPECT_EQ(frames(), (std::vector<int> { 1, 0 }));
}

TEST_F(WindowTest, HourlyDownloadRunsOnceThenRedraws)
{
    addSerialDevice(0, QStringLiteral("a"), { QStringLiteral("Store") });
    showForm();
    EXPECT_EQ(form->Chart2->graph(0)->dataCount(), 0); // no report yet
    setNow(QDateTime(QDate(2024, 9, 15), QTime(10, 1, 0)));
    form->Timer1Timer(); // full pass, then the download at hh:01:00
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("3/a1_Store.rep")));
    EXPECT_EQ(form->Chart2->graph(0)->dataCount(), 1 + 31 * 8);
    EXPECT_TRUE(form->Cycle.FullPollPending); // FormShow asks for a full pass
    const int after = sims[0]->framesReceived();
    Clock::setFixed(QDateTime(QDate(2024, 9, 15), QTime(10, 1, 1)));
    form->Timer1Timer(); // the full pass only: no second download in this hour
    EXPECT_EQ(sims[0]->framesReceived(), after + 1);
    EXPECT_FALSE(form->Cycle.FullPollPending);
}

TEST_F(WindowTest, MonthBrowsingStaysInTheYearAndStopsPolling)
{
    setDevice(0, QStringLiteral("a"), QStringLiteral("/dev/null-a"), { QStringLiteral("Store") });
    report(0, 0, 4.5);
    showForm();
    form->Btn_Next->click();
    EXPECT_EQ(form->ShownMonth.wMonth, 7);
    EXPECT_EQ(form->FootText(), QStringLiteral("Date: 3 / 7"));
    EXPECT_EQ(form->Chart2->graph(0)->dataCount(), 1 + 30 * 8);
    EXPECT_FALSE(form->Timer1->isActive());
    form->setTimerEnabled(true); // the end of a pass under way does not restart it
    EXPECT_FALSE(form->Timer1->isActive());

    form->ShownMonth.wMonth = 1;
    form->BTN_Back->click();
    EXPECT_EQ(form->ShownMonth.wMonth, 1);
    EXPECT_EQ(form->ShownMonth.wYear, 3);
    EXPECT_EQ(form->FootText(), QStringLiteral("Date: 3 / 1"));
    form->ShownMonth.wMonth = 12;
    form->Btn_Next->click();
    EXPECT_EQ(form->ShownMonth.wMonth, 12);
    EXPECT_EQ(form->Chart2->graph(0)->dataCount(), 1 + 30 * 8);

    // Shown again: today's month and live polling.
    form->hide();
    showForm();
    EXPECT_EQ(form->ShownMonth.wMonth, 6);
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(WindowTest, ClickOnALineShowsItsTitle)
{
    setDevice(0, QStringLiteral("7"), QStringLiteral("/dev/null-a"), { QStringLiteral("Store") });
    report(0, 0, 4.5, 31);
    showForm();
    form->SetOnLineTemp(QStringLiteral("21.5"), QStringLiteral("7"), 0, 0);
    form->Chart2->replot();
    QCPGraph *g = form->Chart2->graph(0);
    const QPoint at(int(g->keyAxis()->coordToPixel(15.5)), int(g->valueAxis()->coordToPixel(4.5)));
    QTest::mouseClick(form->Chart2, Qt::LeftButton, {}, at);
    ASSERT_FALSE(dialog.messages.isEmpty());
    EXPECT_EQ(dialog.messages.last(), SensorNamePrefix + QStringLiteral("71_Store : 21.5"));
}

TEST_F(WindowTest, PrintsTheChartAfterTheSetupDialog)
{
    setDevice(0, QStringLiteral("a"), QStringLiteral("/dev/null-a"), { QStringLiteral("Store") });
    report(0, 0, 4.5);
    showForm();
    const QString pdf = root + QStringLiteral("chart.pdf");
    bool asked = false;
    form->PrinterSetupDialog1 = [&](QPrinter &p) {
        asked = true;
        EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Landscape); // the wide chart
        return false; // cancelled: nothing printed
    };
    form->Btn_print->click();
    EXPECT_TRUE(asked);
    form->PrinterSetupDialog1 = [&](QPrinter &p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    form->Btn_print->click();
    ASSERT_TRUE(QFileInfo(pdf).size() > 0);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    ASSERT_TRUE(text.waitForFinished(10000));
    const QString got = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(got.contains(QStringLiteral("Temprature"))) << got.toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("Store"))) << got.toStdString();
}

// ./run screenshots: the monitor with two simulated loggers live, one alarm
// shown, saved as docs/monitor.png (QVX_SCREENSHOT_DIR names the folder).
TEST_F(WindowTest, Screenshot)
{
    const QString out = qEnvironmentVariable("QVX_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QVX_SCREENSHOT_DIR not set";
    setNow(QDateTime(QDate(2024, 9, 15), QTime(14, 30, 0))); // 1403/6/25
    QvxSim &a = addSerialDevice(
        0, QStringLiteral("a"), { QStringLiteral("Cold store"), QStringLiteral("Door") });
    addNetworkDevice(1, QStringLiteral("b"),
        { QStringLiteral("Hall"), QStringLiteral("Humidity"), QStringLiteral("Pressure") },
        QStringLiteral("THP"));
    a.config().alarmMask = 1;
    // The month so far.
    for (int i = 0; i < 2; ++i)
        for (auto &s : Devices[size_t(i)].Sensor)
            s.Last_ref.wDay = 1;
    (void)MonitorDownloadAll(state, connection, nullptr);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->showNormal();
    form->setGeometry(0, 0, 1280, 800); // all of it on the screen that is shot
    QTest::qWait(200);
    form->Timer1Timer();
    form->Chart2->replot();
    QCoreApplication::processEvents();
    QDir().mkpath(out);
    // The screen shows the window as the user sees it (grab() would lay out its
    // left-to-right children right to left).
    ASSERT_TRUE(form->screen()
                    ->grabWindow(form->winId())
                    .save(QDir(out).filePath(QStringLiteral("monitor.png"))));
}

// The monitor of a site with more lines than its legend holds at 1366x768:
// the legend's scroll bar, for docs/ and to be looked at.
TEST_F(WindowTest, ScreenshotOfALargeSite)
{
    const QString out = qEnvironmentVariable("QVX_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QVX_SCREENSHOT_DIR not set";
    setNow(QDateTime(QDate(2024, 9, 15), QTime(14, 30, 0))); // 1403/6/25
    for (int d = 0; d < 8; ++d) {
        QStringList names;
        for (int k = 0; k < 4 && d * 4 + k < 31; ++k)
            names.append(QStringLiteral("Room %1").arg(d * 4 + k + 1));
        setDevice(d, QString(QChar(u'a' + d)), QStringLiteral("/dev/null-x"), names);
        for (int k = 0; k < names.size(); ++k)
            report(d, k, 2.0 + d * 4 + k, 24);
    }
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->showNormal();
    form->setGeometry(0, 0, 1366, 700);
    QTest::qWait(200);
    form->Chart2->replot();
    QCoreApplication::processEvents();
    QDir().mkpath(out);
    ASSERT_TRUE(form->screen()
                    ->grabWindow(form->winId())
                    .save(QDir(out).filePath(QStringLiteral("monitor-large-site.png"))));
}
