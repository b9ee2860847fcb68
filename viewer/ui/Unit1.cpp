/*
 * Builds the main window and carries a report from its file to the chart, the table, the printer
 * and the export files. OpenMyFile reads the header into the shared ChartInfo and the hours into
 * LoadedTables; BuildMonthView turns these into LastView, which the chart and the grid display.
 * Month and averaging commands change ChartInfo and rebuild from the loaded hours, without reading
 * the file again. Printing and text export take their cells from the grid, so they give what is on
 * screen. Controls must exist before menus and tiles, which attach to their pages.
 */
#include "viewer/ui/Unit1.h"

#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "viewer/PrintLayout.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/ChartDraw.h"
#include "viewer/ui/DeviceTile.h"
#include "viewer/ui/Form_Compliance.h"
#include "viewer/ui/IntegrityView.h"
#include "viewer/ui/PrintFile.h"

#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <qcustomplot.h>

#include <algorithm>

using namespace ViewerTexts;

namespace {

// The fixed row and column of the grid: sky blue.
const QColor FixedCellColor(166, 202, 240);

int avrHourOf(const QAction *item)
{
    // With no period item checked the answer is 3 hours, the same as the item that createMenus
    // checks at the start.
    return item ? item->data().toInt() : 3;
}

} // namespace

TForm1::TForm1(ProgramState &state, DeviceConnection &connection, QWidget *parent, QStringList args)
    : QMainWindow(parent)
    , m_state(state)
    , m_connection(connection)
    , m_args(std::move(args))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("Form1"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(FormCaption);
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);
    // Kept as a replaceable function that returns whether to print. The proposed name is read when
    // it is called, so it follows the report open at that time; only the last extension is cut, so
    // "a.b.dat" proposes "a.b".
    PrinterSetupDialog1 = [this](QPrinter &printer) {
        ProposePdfInDocuments(printer, QFileInfo(m_state.ChartInfo.FileName).completeBaseName());
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
    // The order matters: createMenus puts the integrity label on the chart page and createTiles
    // lays out the device page, and both pages are made by createControls.
    createControls();
    createMenus();
    createTiles();
    resize(1000, 700);
    FormCreate();
}

// Defined here, where QPrinter is a complete type; the unique_ptr member needs that to delete the
// printer.
TForm1::~TForm1() = default;

void TForm1::createControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    TabChart = new QWidget;
    TabChart->setObjectName(QStringLiteral("TabChart"));
    Chart1 = new QCustomPlot(TabChart);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setLayoutDirection(Qt::LeftToRight); // x runs from day 1 on the left
    SetupChart1(Chart1, 36);
    Btn_Back = new QPushButton(BtnBackCaption, TabChart);
    Btn_Back->setObjectName(QStringLiteral("Btn_Back"));
    Btn_Next = new QPushButton(BtnNextCaption, TabChart);
    Btn_Next->setObjectName(QStringLiteral("Btn_Next"));
    BtnShowOnline = new QPushButton(BtnShowOnlineCaption, TabChart);
    BtnShowOnline->setObjectName(QStringLiteral("BtnShowOnline"));
    PageControl1->addTab(TabChart, TabChartCaption);

    TabTable = new QWidget;
    TabTable->setObjectName(QStringLiteral("TabTable"));
    SG_Table = new QTableWidget(TabTable);
    SG_Table->setObjectName(QStringLiteral("SG_Table"));
    // Keeps column 0, which holds the row captions, on the left although the window runs from
    // right to left.
    SG_Table->setLayoutDirection(Qt::LeftToRight);
    // The grid's own row 0 and column 0 serve as headers; showTable colours them.
    SG_Table->horizontalHeader()->hide();
    SG_Table->verticalHeader()->hide();
    SG_Table->horizontalHeader()->setDefaultSectionSize(64);
    SG_Table->verticalHeader()->setDefaultSectionSize(24);
    SG_Table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    SG_Table->setShowGrid(true);
    BtnBack_table = new QPushButton(BtnBackTableCaption, TabTable);
    BtnBack_table->setObjectName(QStringLiteral("BtnBack_table"));
    Btn_NextTable = new QPushButton(BtnNextTableCaption, TabTable);
    Btn_NextTable->setObjectName(QStringLiteral("Btn_NextTable"));
    PageControl1->addTab(TabTable, TabTableCaption);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, TabDevicesCaption);
    // The program opens on the devices: one click on a sensor reaches its chart.
    PageControl1->setCurrentWidget(TabSheet1);

    // The buttons of the chart page and the table page share their handlers, so both pages always
    // move to the same month.
    connect(Btn_Back, &QPushButton::clicked, this, &TForm1::Btn_BackClick);
    connect(BtnBack_table, &QPushButton::clicked, this, &TForm1::Btn_BackClick);
    connect(Btn_Next, &QPushButton::clicked, this, &TForm1::Btn_NextClick);
    connect(Btn_NextTable, &QPushButton::clicked, this, &TForm1::Btn_NextClick);
    connect(BtnShowOnline, &QPushButton::clicked, this, &TForm1::BtnShowOnlineClick);
}

void TForm1::createTiles()
{
    // Two rows of four, devices 1 to 4 above; right to left, tile 1 on the right.
    auto *grid = new QGridLayout(TabSheet1);
    for (int n = 1; n <= 8; ++n) {
        auto *tile = new DeviceTile(n, TabSheet1);
        // Tile 6 lands in row 5 / 4 = 1 and column 5 % 4 = 1: the second row, second from the
        // right.
        grid->addWidget(tile, (n - 1) / 4, (n - 1) % 4, Qt::AlignTop);
        connect(tile, &DeviceTile::clicked, this, &TForm1::GB_DeviceName1Click);
    }
    // More than eight devices: pages of eight, reached from below the tiles.
    auto *pager = new QHBoxLayout();
    Btn_TilesBack = new QPushButton(TilesBack, TabSheet1);
    Btn_TilesBack->setObjectName(QStringLiteral("Btn_TilesBack"));
    Label_TilesPage = new QLabel(TabSheet1);
    Label_TilesPage->setObjectName(QStringLiteral("Label_TilesPage"));
    Btn_TilesNext = new QPushButton(TilesNext, TabSheet1);
    Btn_TilesNext->setObjectName(QStringLiteral("Btn_TilesNext"));
    pager->addStretch();
    pager->addWidget(Btn_TilesBack);
    pager->addWidget(Label_TilesPage);
    pager->addWidget(Btn_TilesNext);
    pager->addStretch();
    grid->addLayout(pager, 2, 0, 1, 4);
    // Row 3 is empty and takes the spare height, so the tiles and the pager stay at the top.
    grid->setRowStretch(3, 1);
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    connect(Btn_TilesBack, &QPushButton::clicked, this, [this] { ShowTilePage(TilePage - 1); });
    connect(Btn_TilesNext, &QPushButton::clicked, this, [this] { ShowTilePage(TilePage + 1); });
    // Sets the pager's first state; later each ShowTilePage call refreshes it.
    updateTilePager();
}

namespace {
int deviceCount(const program_rec &set)
{
    // TotalDev is used as the last slot's index, so 9 means ten devices and -1 means none. The
    // clamp keeps the result within the device table.
    return std::clamp(set.TotalDev + 1, 0, MaxDevices);
}
} // namespace

void TForm1::ShowTilePage(int page)
{
    const int count = deviceCount(m_state.ProgSet);
    // Rounds up to whole pages: ten devices give (10 + 7) / 8 = 2. Without devices there is still
    // one page, with its tiles hidden.
    const int pages = std::max(1, (count + 7) / 8);
    // Because the page is clamped here, the pager buttons can pass TilePage - 1 or + 1 unchecked,
    // and a device count that has shrunk falls back to the last page left.
    TilePage = std::clamp(page, 0, pages - 1);
    for (int n = 1; n <= 8; ++n) {
        DeviceTile *tile = Tile(n);
        // With ten devices, page 1 puts slots 8 and 9 on tiles 1 and 2; tiles 3 to 8 are past the
        // count and are hidden.
        const int device = TilePage * 8 + n - 1;
        if (device < count)
            tile->showDevice(device, m_state.Devices[std::size_t(device)]);
        else
            tile->hide();
    }
    updateTilePager();
}

void TForm1::updateTilePager()
{
    const int count = deviceCount(m_state.ProgSet);
    const int pages = std::max(1, (count + 7) / 8);
    // Up to eight devices fit on one page, and then the whole pager is hidden.
    const bool paged = count > 8;
    Btn_TilesBack->setVisible(paged);
    Btn_TilesNext->setVisible(paged);
    Label_TilesPage->setVisible(paged);
    Btn_TilesBack->setEnabled(TilePage > 0);
    Btn_TilesNext->setEnabled(TilePage < pages - 1);
    // First device, last device and total, counted from 1: ten devices on page 1 give 9, 10 and
    // 10. The minimum keeps a partly filled page from naming devices that do not exist.
    Label_TilesPage->setText(
        TilesPage.arg(TilePage * 8 + 1).arg(std::min(count, TilePage * 8 + 8)).arg(count));
}

DeviceTile *TForm1::Tile(int n) const
{
    // Found by the object name a tile gives itself, so the result is null before createTiles has
    // run or for a number outside 1..8.
    return TabSheet1->findChild<DeviceTile *>(QStringLiteral("GB_DeviceName%1").arg(n));
}

void TForm1::createMenus()
{
    // Creates and names the action but connects nothing; the connections follow at the end, except
    // for the period items.
    auto action = [this](QMenu *menu, const char *name, const QString &caption,
                      const QKeySequence &key = {}) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) a->setShortcut(key);
        return a;
    };

    File1 = menuBar()->addMenu(MenuFile);
    File1->setObjectName(QStringLiteral("File1"));
    Open1 = action(File1, "Open1", MenuOpen, QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveasBitmap1 = action(File1, "SaveasBitmap1", MenuSavePicture);
    SaveAsTextFile1 = action(File1, "SaveAsTextFile1", MenuSaveText);
    SaveAsTextFile1->setToolTip(MenuSaveTextHint);
    SaveAsTextFile1->setStatusTip(MenuSaveTextHint);
    Print1 = action(File1, "Print1", MenuPrint, QKeySequence(Qt::CTRL | Qt::Key_P));
    // This separator marks where AddFileMenuItem inserts. It has to exist before the compliance
    // and integrity items are added, or they would end up at the bottom of the menu instead of
    // above Exit.
    File1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Exit1 = action(File1, "Exit1", MenuExit, QKeySequence(Qt::CTRL | Qt::Key_X));
    // The File menu's own shortcut opens it from anywhere in the window.
    auto *openFileMenu = new QAction(this);
    openFileMenu->setObjectName(QStringLiteral("File1Shortcut"));
    openFileMenu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addAction(openFileMenu);
    connect(openFileMenu, &QAction::triggered, this,
        [this] { menuBar()->setActiveAction(File1->menuAction()); });

    Read1 = menuBar()->addMenu(MenuRead);
    Read1->setObjectName(QStringLiteral("Read1"));
    AllData1 = action(Read1, "AllData1", MenuAllData);
    ExtendedConfig1 = action(Read1, "ExtendedConfig1", MenuExtendedConfig);
    Showreadingreport1 = action(Read1, "Showreadingreport1", MenuShowReadingReport);
    N6 = action(Read1, "N6", MenuShowMessages);

    // The month's compliance report, the year's completeness.
    AddComplianceMenuItems(
        m_state, m_connection, File1, this,
        [this] {
            // Built anew at each save from what the window shows then. The values follow the field
            // order of ComplianceSource, and the last one points to a member of this window, so
            // the result must not outlive it.
            return ComplianceSource { m_state.ChartInfo.FileName, LastView.month,
                CurrentViewOptions(), ChartComment, m_state.ChartInfo, &LoadedTables };
        },
        [this] { return Links.refetchProgress ? Links.refetchProgress() : nullptr; });
    // Called after the compliance items, so the check and sign items come below them, still above
    // the separator.
    AddIntegrityControls(this); // the report's state against the ledger, the folder's check

    Option1 = menuBar()->addMenu(MenuOptions);
    Option1->setObjectName(QStringLiteral("Option1"));
    LastMonth1 = action(Option1, "LastMonth1", MenuLastMonth, QKeySequence(Qt::Key_F2));
    NextMonth1 = action(Option1, "NextMonth1", MenuNextMonth, QKeySequence(Qt::Key_F3));
    Option1->addSeparator()->setObjectName(QStringLiteral("N4"));
    BackSen = action(Option1, "BackSen", MenuBackSen, QKeySequence(Qt::Key_F4));
    NextSen = action(Option1, "NextSen", MenuNextSen, QKeySequence(Qt::Key_F5));
    Option1->addSeparator()->setObjectName(QStringLiteral("N3"));
    Period1 = Option1->addMenu(MenuPeriod);
    Period1->setObjectName(QStringLiteral("Period1"));
    m_periodGroup = new QActionGroup(this);
    // Checking one period item unchecks the other four, so the group's checked action is the
    // current averaging period.
    m_periodGroup->setExclusive(true);
    auto period = [&](const char *name, const QString &caption, int hours) {
        QAction *a = action(Period1, name, caption);
        a->setCheckable(true);
        // The item carries its hours with it; avrHourOf reads them back, and no lookup by name is
        // needed.
        a->setData(hours);
        m_periodGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { Avrage1hour1Click(a); });
        return a;
    };
    Avrage1hour1 = period("Avrage1hour1", MenuAvg1Hour, 1);
    Avrage3Hour1 = period("Avrage3Hour1", MenuAvg3Hour, 3);
    Avrage6Hour1 = period("Avrage6Hour1", MenuAvg6Hour, 6);
    Avrage12Hour1 = period("Avrage12Hour1", MenuAvg12Hour, 12);
    Avrage1day = period("Avrage1day", MenuAvg1Day, 24);
    // Setting a check mark from code does not emit triggered, so nothing is rebuilt before a
    // report is open. The same holds for the two view options below.
    Avrage3Hour1->setChecked(true);
    ShowMinMax1 = action(Option1, "ShowMinMax1", MenuShowMinMax);
    ShowMinMax1->setCheckable(true);
    ShowMinMax1->setChecked(false);
    ShowMeanSD1 = action(Option1, "ShowMeanSD1", MenuShowMeanSD);
    ShowMeanSD1->setCheckable(true);
    ShowMeanSD1->setChecked(true);

    Insert1 = menuBar()->addMenu(MenuInsert);
    Insert1->setObjectName(QStringLiteral("Insert1"));
    EditComment1 = action(Insert1, "EditComment1", MenuEditComment);
    backimage1 = action(Insert1, "backimage1", MenuBackImage);
    AddComment1 = action(Insert1, "AddComment1", MenuAddComment);

    Help1 = menuBar()->addMenu(MenuHelp);
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = action(Help1, "About1", MenuAbout, QKeySequence(Qt::Key_F1));
    site1 = action(Help1, "site1", MenuSite);
    pdfHelp = action(Help1, "pdfHelp", MenuPdfHelp);
    openfolder1 = action(Help1, "openfolder1", MenuOpenFolder);
    mailto1 = action(Help1, "mailto1", MenuMailTo);

    // The shortcuts work wherever the focus is in the window, menus closed.
    for (QAction *a : { Open1, Print1, Exit1, LastMonth1, NextMonth1, BackSen, NextSen, About1 })
        addAction(a);

    connect(AllData1, &QAction::triggered, this, &TForm1::AllData1Click);
    connect(ExtendedConfig1, &QAction::triggered, this, &TForm1::ExtendedConfig1Click);
    connect(Showreadingreport1, &QAction::triggered, this, &TForm1::Showreadingreport1Click);
    connect(N6, &QAction::triggered, this, &TForm1::N6Click);
    connect(BackSen, &QAction::triggered, this, &TForm1::BackSenClick);
    connect(NextSen, &QAction::triggered, this, &TForm1::NextSenClick);
    connect(EditComment1, &QAction::triggered, this, &TForm1::EditComment1Click);
    connect(backimage1, &QAction::triggered, this, &TForm1::backimage1Click);
    connect(AddComment1, &QAction::triggered, this, &TForm1::AddComment1Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(site1, &QAction::triggered, this, &TForm1::site1Click);
    connect(pdfHelp, &QAction::triggered, this, &TForm1::pdfHelpClick);
    connect(openfolder1, &QAction::triggered, this, &TForm1::openfolder1Click);
    connect(mailto1, &QAction::triggered, this, &TForm1::mailto1Click);

    connect(Open1, &QAction::triggered, this, &TForm1::Open1Click);
    connect(SaveasBitmap1, &QAction::triggered, this, &TForm1::SaveasBitmap1Click);
    connect(SaveAsTextFile1, &QAction::triggered, this, &TForm1::SaveAsTextFile1Click);
    connect(Print1, &QAction::triggered, this, &TForm1::Print1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    // The month items call the same handlers as the buttons, so the keys F2 and F3 keep to the
    // same month limits.
    connect(LastMonth1, &QAction::triggered, this, &TForm1::Btn_BackClick);
    connect(NextMonth1, &QAction::triggered, this, &TForm1::Btn_NextClick);
    // A checkable item inverts its own check mark before these run.
    connect(ShowMinMax1, &QAction::triggered, this, &TForm1::ShowMinMax1Click);
    connect(ShowMeanSD1, &QAction::triggered, this, &TForm1::ShowMeanSD1Click);
}

ViewOptions TForm1::CurrentViewOptions() const
{
    ViewOptions options;
    // The averaging period comes from ChartInfo, which OpenMyFile and Avrage1hour1Click fill from
    // the menu. The other two options are read straight from their check marks.
    options.avrHour = m_state.ChartInfo.Avr_Hour;
    options.showMinMax = ShowMinMax1->isChecked();
    options.showMeanSD = ShowMeanSD1->isChecked();
    return options;
}

// ---- Report loading and the month chart -----------------------------------

void TForm1::ClearChartSeries()
{
    ClearChartAtShow(Chart1);
    Chart1->replot();
}

void TForm1::RedrawLimitLines()
{
    DrawLimitLines(Chart1, m_state.ChartInfo.hys1L, m_state.ChartInfo.hys1H);
    Chart1->replot();
}

void TForm1::ShowChartHeader()
{
    // Without a report the title is only the settings' comment; OpenMyFile later adds the report's
    // name. The copy in ChartTitle also heads the printed table.
    ChartTitle = m_state.ProgSet.Comment;
    SetChartTitle(Chart1, ChartTitle);
    Chart1->replot();
}

void TForm1::OpenMyFile(const QString &str1)
{
    // Put into ChartInfo first, because the view built further down takes its averaging period
    // from there.
    m_state.ChartInfo.Avr_Hour = avrHourOf(m_periodGroup->checkedAction());
    const ReportOpenResult result
        = ReadReportForView(str1, m_state.ChartInfo, ChartComment, LoadedTables);
    // A file that could not be read ends here with its message: the chart, the captions and
    // m_shownReport stay as they were.
    if (result.readFailed) {
        dialogs().showMessage(result.error);
        return;
    }
    // The limits come from the header, so they are drawn even when the rows after it turn out to
    // be unreadable.
    if (result.headerRead) DrawLimitLines(Chart1, m_state.ChartInfo.hys1L, m_state.ChartInfo.hys1H);
    if (result.headerConversionFailed) dialogs().showMessage(MsgHeaderUnreadable);
    if (!result.ok) {
        // The lines read so far stay in the tables; the view keeps its month,
        // captions and title.
        Chart1->replot();
        dialogs().showMessage(result.error);
        return;
    }
    // Starts with the month that reading left in Curr_Mon. A value outside 1..12 leaves the chart
    // and the table unchanged.
    BuildMonthView(Chart1, m_state.ChartInfo.Curr_Mon);
    // Set only once the report has been read in full, so a failed opening keeps the name of the
    // earlier report.
    m_shownReport = str1;

    const QString name = ReportName(str1);
    PageControl1->setTabText(PageControl1->indexOf(TabChart), TabChartPrefix + name);
    PageControl1->setTabText(PageControl1->indexOf(TabTable), TabTablePrefix + name);
    SetLeftAxisCaption(
        Chart1, LeftAxisCaption(m_state.ChartInfo.Dev_Type, m_state.ChartInfo.Sensor_Type, name));
    ChartTitle = ChartTitleLines(m_state.ProgSet.Comment, name);
    SetChartTitle(Chart1, ChartTitle);
    // BuildMonthView has already drawn the chart, but the axis caption and the title were set
    // after that, so it needs drawing once more.
    Chart1->replot();
    ShowReportIntegrity(this, str1);
}

void TForm1::RestoreReport(const QString &report, int month)
{
    // A report that has since been moved or deleted is passed over without a message.
    if (report.isEmpty() || !QFileInfo::exists(report)) return;
    OpenMyFile(report);
    // The month range is known only after the report has been opened. For a report of months 2 to
    // 5, a remembered month 7 is ignored and the month chosen by OpenMyFile stays; the month
    // already shown is not built twice.
    if (month >= m_state.ChartInfo.StMon && month <= m_state.ChartInfo.EndMon
        && month != m_state.ChartInfo.Curr_Mon) {
        m_state.ChartInfo.Curr_Mon = month;
        BuildMonthView(Chart1, month);
        Chart1->replot();
    }
}

void TForm1::Open1Click()
{
    const QString path = dialogs().openFileName(MenuOpen, OpenDialogChart.FileName, ReportFilter);
    if (path.isEmpty()) return;
    // Stored before the file is read, so the next dialog proposes it even if opening fails.
    // ShowMeanSD1Click also tests this name.
    OpenDialogChart.FileName = path;
    OpenMyFile(path);
    PageControl1->setCurrentWidget(TabChart);
}

void TForm1::AcceptFiles(const QStringList &paths)
{
    // Two or more files are refused together; the first one is not opened either.
    if (paths.size() >= 2) {
        dialogs().showMessage(MsgOneFileOnly);
        return;
    }
    if (paths.isEmpty()) return;
    // A dropped file is remembered like one chosen in the dialog, so it becomes the dialog's next
    // proposal.
    OpenDialogChart.FileName = paths.first();
    OpenMyFile(paths.first());
    PageControl1->setCurrentWidget(TabChart);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    // Anything carrying URLs is accepted here; dropEvent then picks out the local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        // Web links are left out. If nothing remains, AcceptFiles gets an empty list and does
        // nothing.
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    AcceptFiles(paths);
}

void TForm1::BuildMonthView(QCustomPlot *chart, int month)
{
    if (month < 1 || month > 12) return; // nothing read yet: chart and table stay as they are
    // The leading :: calls the free function of the same name, which works from the hours in
    // memory. The result is kept in LastView because the compliance report takes its month from
    // there.
    LastView = ::BuildMonthView(month, m_state.ChartInfo, CurrentViewOptions(),
        LoadedTables.HourValue, LoadedTables.HourValid, ChartComment);
    DrawMonthView(chart, LastView);
    // The grid is filled from the same view as the chart, so the two cannot show different months
    // or options.
    showTable(LastView.table);
    chart->replot();
}

void TForm1::rebuildShownMonth()
{
    BuildMonthView(Chart1, m_state.ChartInfo.Curr_Mon);
}

void TForm1::Btn_BackClick()
{
    // Stops at the report's first month: for months 4 to 6, going back from 4 stays at 4 and
    // merely draws it again.
    if (m_state.ChartInfo.Curr_Mon > m_state.ChartInfo.StMon) --m_state.ChartInfo.Curr_Mon;
    rebuildShownMonth();
}

void TForm1::Btn_NextClick()
{
    // The counterpart of Btn_BackClick, held at the report's last month.
    if (m_state.ChartInfo.Curr_Mon < m_state.ChartInfo.EndMon) ++m_state.ChartInfo.Curr_Mon;
    rebuildShownMonth();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    const int w = width();
    const int h = height();
    // Positions are computed by hand from the window size. At 1000 x 700 the tab control gets 990
    // x 600, the grid 980 x 500 and the chart 950 x 550 at x = 10. The lower bound of 0 keeps a
    // very small window from giving negative sizes.
    PageControl1->setGeometry(0, 0, std::max(0, w - 10), std::max(0, h - 100));
    SG_Table->setGeometry(
        0, 0, std::max(0, PageControl1->width() - 10), std::max(0, PageControl1->height() - 100));
    Chart1->setGeometry(10, 0, std::max(0, w - 50), std::max(0, h - 150));
    const int bh = Btn_Back->sizeHint().height();
    const int bw = std::max(Btn_Back->sizeHint().width(), 90);
    const QRect c = Chart1->geometry();
    // The chart starts at y = 0, so its height is also its lower edge and the buttons sit on its
    // bottom line. With a width of 90 the back button covers 10..99, and the next button starts at
    // 10 + 950 - 90 = 870.
    Btn_Back->setGeometry(c.left(), c.height() - bh, bw, bh);
    Btn_Next->setGeometry(c.left() + c.width() - bw, c.height() - bh, bw, bh);
    // The buttons are siblings of the chart and lie over it, so they have to be on top to be seen
    // and clicked.
    Btn_Back->raise();
    Btn_Next->raise();
    // The online button between the month buttons.
    const int ow = std::max(BtnShowOnline->sizeHint().width(), 200);
    // Centred on the chart: at 950 wide and a button of 200, it starts at 10 + 750 / 2 = 385.
    BtnShowOnline->setGeometry(c.left() + (c.width() - ow) / 2, c.height() - bh, ow, bh);
    BtnShowOnline->raise();
    // Must follow the placing of the back and online buttons, since the label is fitted into the
    // gap between them.
    PlaceIntegrityLabel(this);
    // The table's buttons copy the chart's positions, so they stay under the pointer when the user
    // changes tabs.
    BtnBack_table->setGeometry(Btn_Back->geometry());
    Btn_NextTable->setGeometry(Btn_Next->geometry());
}

// ---- Table and options -----------------------------------------------------

void TForm1::PrepareTable(int avr, int days)
{
    // The free function makes the grid for the current month; this method only displays it.
    showTable(::PrepareTable(avr, days, m_state.ChartInfo.Curr_Mon));
}

void TForm1::showTable(const TableGrid &grid)
{
    // Every cell is replaced, so nothing of an earlier, larger layout survives.
    SG_Table->clearContents();
    SG_Table->setRowCount(grid.rowCount());
    SG_Table->setColumnCount(grid.columnCount());
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            // The grid model takes the column first, while setItem below takes the row first.
            auto *item = new QTableWidgetItem(grid.cell(c, r));
            if (r == 0 || c == 0) {
                item->setBackground(FixedCellColor);
                // Header cells are enabled but neither selectable nor editable, which keeps them
                // out of a selection.
                item->setFlags(Qt::ItemIsEnabled);
            }
            // The table takes ownership of the item and deletes the one that was there.
            SG_Table->setItem(r, c, item);
        }
    }
}

QList<QStringList> TForm1::GridCells() const
{
    return GridCells(SG_Table);
}

QList<QStringList> TForm1::GridCells(const QTableWidget *grid)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QTableWidgetItem *item = grid->item(r, c);
            // A cell without an item becomes an empty text, so each row has as many entries as the
            // grid has columns and later columns do not shift.
            row.append(item ? item->text() : QString());
        }
        rows.append(row);
    }
    return rows;
}

void TForm1::Avrage1hour1Click(QAction *sender)
{
    // Keeps the menu right when this is called with an action that was not clicked. It cannot call
    // itself again, since setChecked does not emit triggered.
    sender->setChecked(true);
    m_state.ChartInfo.Avr_Hour = avrHourOf(sender);
    rebuildShownMonth();
}

void TForm1::ShowMinMax1Click()
{
    rebuildShownMonth();
}

void TForm1::ShowMeanSD1Click()
{
    // Only a report chosen in the dialog, dropped or named on the command line
    // rebuilds at once; otherwise the option shows at the next rebuild.
    if (!OpenDialogChart.FileName.isEmpty()) rebuildShownMonth();
}

// ---- Printing and export ---------------------------------------------------

void TForm1::Print1Click()
{
    PrintActivePage();
}

void TForm1::PrintActivePage()
{
    QWidget *page = PageControl1->currentWidget();
    // Set before the dialog, so the dialog opens in landscape for the chart. The table's
    // orientation is set in PrintGrid, after the dialog.
    if (page == TabChart) m_printer->setPageOrientation(QPageLayout::Landscape);
    // A cancelled dialog, or no function assigned, ends printing before anything reaches the
    // printer.
    if (!PrinterSetupDialog1 || !PrinterSetupDialog1(*m_printer)) return;
    if (page == TabChart)
        PrintChart(Chart1, *m_printer);
    else if (page == TabTable)
        PrintGrid(SG_Table, ChartTitle, QPageLayout::Portrait);
}

void TForm1::PrintGrid(QTableWidget *grid, const QStringList &titleLines, int orientation)
{
    QPrinter &printer = *m_printer;
    // The orientation has to be set before painting begins, and the printable area measured below
    // depends on it.
    printer.setPageOrientation(QPageLayout::Orientation(orientation));
    // value(0) gives an empty name when there are no title lines, where an index would fail.
    printer.setDocName(titleLines.value(0));

    const QList<QStringList> rows = GridCells(grid);
    // The columns' widths on screen go into the layout together with the texts.
    QList<int> widths;
    for (int c = 0; c < grid->columnCount(); ++c)
        widths.append(grid->columnWidth(c));

    QPainter painter;
    // Fails when the printer or its output file cannot be opened; nothing is drawn then.
    if (!painter.begin(&printer)) return;
    const double dpiX = printer.resolution();
    const double dpiY = printer.resolution();
    // The printable area: the painter's origin is its corner, and the bottom
    // rule and the foot must land on the paper.
    const QRectF full = printer.pageLayout().paintRectPixels(printer.resolution());
    const PrintPageSize page
        = ComputePrintPageSize(full.width(), full.height(), dpiX, dpiY, int(rows.size()));
    // The whole layout is worked out first as a list of steps, page breaks included. The loop
    // below only converts units and draws, so changes to the layout belong in PrintGridSteps.
    const std::vector<PrintStep> steps
        = PrintGridSteps(page, rows, widths, titleLines, ChartFoot(Chart1));

    // 0.1 mm with y up → device pixels with y down, from the printable area's corner.
    const auto px = [dpiX](int x) { return x * dpiX / 254.0; };
    // One inch is 254 units. At 600 dpi, x = 254 becomes 600 pixels and y = -127 becomes 300
    // pixels down; the minus sign turns the axis round.
    const auto py = [dpiY](int y) { return -y * dpiY / 254.0; };
    const double pageWidthPx = px(page.W);
    for (const PrintStep &step : steps) {
        switch (step.kind) {
        case PrintStep::NewPage:
            printer.newPage();
            break;
        case PrintStep::Line:
            // The pen width is in tenths of a millimetre too, so rules keep their thickness at
            // each resolution.
            painter.setPen(QPen(Qt::black, step.penWidth * dpiX / 254.0));
            painter.drawLine(QPointF(px(step.x1), py(step.y1)), QPointF(px(step.x2), py(step.y2)));
            break;
        case PrintStep::Text:
        case PrintStep::CenteredText: {
            QFont f = font();
            // A height of 40 at 600 dpi is 40 * 600 / 254 = 94.5, rounded to 94 pixels. The lower
            // bound is there because Qt rejects a pixel size of 0.
            f.setPixelSize(std::max(1, int(std::lround(step.fontHeight * dpiY / 254.0))));
            painter.setFont(f);
            painter.setPen(Qt::black);
            // Measured for the printer and not the screen, so that the widths are in the same
            // pixels as the page.
            const QFontMetricsF fm(f, &printer);
            // Centred text is placed from the page width and its own width; its x1 is not used.
            const double x = step.kind == PrintStep::CenteredText
                ? (pageWidthPx - fm.horizontalAdvance(step.text)) / 2
                : px(step.x1);
            // drawText expects the baseline, while y1 is the top of the text, so the ascent is
            // added.
            painter.drawText(QPointF(x, py(step.y1) + fm.ascent()), step.text);
            break;
        }
        }
    }
    painter.end();
}

void TForm1::SaveasBitmap1Click()
{
    QString name = AskSaveFileName(MenuSavePicture, QString(), PictureFilter);
    if (name.isEmpty()) return;
    PictureFormat format = PictureFormat::Png;
    // The name's own extension decides; a name without one becomes a PNG.
    if (!PictureFormatOf(name, format)) name += QStringLiteral(".png");
    // Each side is judged alone: a chart of 150 x 600, as before a proper layout, is saved as 1200
    // x 600.
    const int w = Chart1->width() >= 200 ? Chart1->width() : 1200;
    const int h = Chart1->height() >= 150 ? Chart1->height() : 800;
    QString error;
    if (!SaveChartPicture(Chart1, name, format, w, h, &error)) dialogs().showMessage(error);
}

void TForm1::SaveAsTextFile1Click()
{
    // The lines are taken before the dialog opens, as the grid shows them.
    const QStringList lines = TableTextLines(GridCells());
    QString name = AskSaveFileName(MenuSaveText, QString(), TextFilter);
    if (name.isEmpty()) return;
    // The extension is settled before writing, so the name in an error message is that of the file
    // really tried.
    name = WithExtension(name, QStringLiteral(".txt"));
    QString error;
    if (!writeTextFile(name, lines, TextEncoding::Utf8, &error))
        dialogs().showMessage(QStringLiteral("%1: %2").arg(name, error));
}

bool SaveComplianceReport1Click(TForm1 *form)
{
    QString pdf;
    // The values follow the field order of ComplianceSource, as in the File menu's callback in
    // createMenus.
    if (!SaveComplianceReport(form->state(),
            { form->state().ChartInfo.FileName, form->LastView.month, form->CurrentViewOptions(),
                form->ChartComment, form->state().ChartInfo, &form->LoadedTables },
            &pdf))
        return false;
    // Set only after a successful save; a cancelled or failed one leaves the earlier PDF as the
    // one to sign.
    form->setProperty(LastCompliancePdf, pdf); // what File → sign signs
    return true;
}
