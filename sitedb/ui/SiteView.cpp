/*
 * Builds the window that shows a site database and the menu item and function that open it.
 * Choosing a tree item runs channelChosen, showChannel, loadYear and showMonth in turn. loadYear
 * puts the year's report into m_loaded, and showMonth derives m_view from it for chart, table and
 * statistics; the PDF is made from the same two. m_key names the channel and year on view. The
 * live table runs beside this path, refilled on the browser's signal. Errors of loading and
 * refreshing end in the status label.
 */
#include "sitedb/ui/SiteView.h"

#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "core/Unit_Dev.h"
#include "sitedb/SiteTexts.h"
#include "sitedb/StationPush.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/ChartDraw.h"
#include "viewer/ui/ComplianceReport.h"
#include "viewer/ui/FileMenu.h"
#include "viewer/ui/Unit1.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeZone>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace SiteTexts;

namespace {

// The tree's items carry their channel: station, device ID, channel 1..4.
constexpr int StationRole = Qt::UserRole;
// Set on device items too, where fillTree compares it; ChannelRole is on channel items alone,
// which is how channelChosen tells them apart.
constexpr int DeviceRole = Qt::UserRole + 1;
constexpr int ChannelRole = Qt::UserRole + 2;

// The first row fixes the column count, so later rows must not be longer. No rows leaves a grid of
// 0 by 0.
void fillGrid(QTableWidget *grid, const QList<QStringList> &rows)
{
    grid->clear();
    grid->setRowCount(int(rows.size()));
    grid->setColumnCount(rows.isEmpty() ? 0 : int(rows[0].size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
}

} // namespace

// set is kept by reference and must outlive the view.
SiteView::SiteView(const program_rec &set, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_set(set)
{
    setObjectName(QStringLiteral("SiteView"));
    setWindowTitle(ViewCaption);
    resize(1200, 700);

    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("SiteTree"));
    tree->setHeaderLabel(TreeHeader);
    // Fires for keyboard moves and setCurrentItem as well as clicks, and with a null item when the
    // tree loses its current one.
    connect(tree, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *item) { channelChosen(item); });

    yearBox = new QComboBox;
    yearBox->setObjectName(QStringLiteral("SiteYear"));
    // activated comes only from the user's choice, so loadYear can refill this box, and showMonth
    // can set the month box, without being called again.
    connect(yearBox, &QComboBox::activated, this,
        [this](int index) { loadYear(yearBox->itemData(index).toInt()); });
    monthBox = new QComboBox;
    monthBox->setObjectName(QStringLiteral("SiteMonth"));
    // Month m sits at index m - 1, which showMonth relies on when it selects the entry.
    for (int m = 1; m <= 12; ++m)
        monthBox->addItem(ViewerTexts::MonthNames[m - 1].trimmed(), m);
    connect(monthBox, &QComboBox::activated, this,
        [this](int index) { showMonth(monthBox->itemData(index).toInt()); });
    pdfButton = new QPushButton(SavePdf);
    pdfButton->setObjectName(QStringLiteral("SitePdf"));
    connect(pdfButton, &QPushButton::clicked, this, [this] { pdfClicked(); });

    auto *choose = new QHBoxLayout;
    choose->addWidget(new QLabel(YearLabel));
    choose->addWidget(yearBox);
    choose->addWidget(new QLabel(MonthLabel));
    choose->addWidget(monthBox);
    choose->addStretch();
    choose->addWidget(pdfButton);

    chart = new QCustomPlot;
    chart->setObjectName(QStringLiteral("SiteChart"));
    SetupChart1(chart);
    table = new QTableWidget;
    table->setObjectName(QStringLiteral("SiteTable"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pages = new QTabWidget;
    pages->addTab(chart, TabChart);
    pages->addTab(table, TabTable);
    statistics = new QLabel;
    statistics->setObjectName(QStringLiteral("SiteStatistics"));
    statistics->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *monthPane = new QWidget;
    auto *monthLayout = new QVBoxLayout(monthPane);
    monthLayout->setContentsMargins(0, 0, 0, 0);
    monthLayout->addLayout(choose);
    monthLayout->addWidget(pages, 1);
    monthLayout->addWidget(statistics);

    live = new QTableWidget(0, int(LiveHeaders.size()));
    live->setObjectName(QStringLiteral("SiteLive"));
    live->setHorizontalHeaderLabels(LiveHeaders);
    live->setEditTriggers(QAbstractItemView::NoEditTriggers);
    live->verticalHeader()->hide();
    live->horizontalHeader()->setStretchLastSection(true);
    auto *livePane = new QWidget;
    auto *liveLayout = new QVBoxLayout(livePane);
    liveLayout->setContentsMargins(0, 0, 0, 0);
    liveLayout->addWidget(new QLabel(LiveCaption));
    liveLayout->addWidget(live);

    auto *upper = new QSplitter(Qt::Horizontal);
    upper->addWidget(tree);
    upper->addWidget(monthPane);
    // Only the month pane takes up extra width; the tree keeps its own.
    upper->setStretchFactor(1, 1);
    upper->setSizes({ 260, 900 });
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(livePane);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({ 460, 200 });

    status = new QLabel;
    status->setObjectName(QStringLiteral("SiteStatus"));
    status->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(status);

    // Connected after the widgets are made, because refreshLive writes to live and status.
    connect(&m_browser, &SiteBrowser::liveChanged, this, [this] { refreshLive(); });
}

SiteView::~SiteView() = default;

// Only a failed open gives false. Errors from reading channels or live values go to the status
// line and the result stays true.
bool SiteView::connectTo(const QString &address)
{
    QString error;
    if (!m_browser.open(address, &error)) {
        status->setText(error);
        return false;
    }
    fillTree();
    refreshLive();
    // The first channel's newest month, so that the view opens with a chart.
    QTreeWidgetItem *first = tree->topLevelItem(0);
    // Goes down from station to device to channel, since only a channel item loads anything.
    while (first && first->childCount() > 0)
        first = first->child(0);
    // This alone starts the loading, through currentItemChanged. With an empty tree nothing is
    // selected and no month is drawn.
    if (first) tree->setCurrentItem(first);
    return true;
}

// Starts a new station or device item whenever the value differs from the row before, so it needs
// the rows of one station, and of one device within it, to be adjacent.
void SiteView::fillTree()
{
    tree->clear();
    QString error;
    const QList<SiteChannel> channels = m_browser.channels(&error);
    QTreeWidgetItem *station = nullptr;
    QTreeWidgetItem *device = nullptr;
    for (const SiteChannel &c : channels) {
        if (!station || station->text(0) != c.station) {
            station = new QTreeWidgetItem(tree, { c.station });
            // Two stations may have the same device ID; without this reset the second station's
            // channels would be hung under the first one's device.
            device = nullptr;
        }
        // Compares the stored ID, as the caption may also hold the device's name.
        if (!device || device->data(0, DeviceRole).toString() != c.device) {
            const QString caption = c.deviceName.isEmpty()
                ? c.device
                : c.deviceName + QStringLiteral(" (") + c.device + u')';
            device = new QTreeWidgetItem(station, { caption });
            device->setData(0, DeviceRole, c.device);
        }
        // Device D7, channel 2, name Temp gives "D72_Temp".
        auto *item = new QTreeWidgetItem(
            device, { c.device + QString::number(c.channel) + u'_' + c.name });
        item->setData(0, StationRole, c.station);
        item->setData(0, DeviceRole, c.device);
        item->setData(0, ChannelRole, c.channel);
    }
    tree->expandAll();
    int stations = tree->topLevelItemCount();
    status->setText(error.isEmpty() ? Connected.arg(stations).arg(channels.size()) : error);
}

// Both reads finish before the table is touched, so a failure leaves the earlier rows standing.
void SiteView::refreshLive()
{
    QString error;
    const QList<SiteLiveRow> rows = m_browser.liveValues(&error);
    QList<SiteOpenAlarm> alarms;
    // Skipped after a failed first read, so that the first error is the one shown.
    if (error.isEmpty()) alarms = m_browser.openAlarms(&error);
    if (!error.isEmpty()) {
        status->setText(error);
        return;
    }
    const QList<QStringList> cells = LiveTableCells(rows, alarms);
    live->setRowCount(int(cells.size()));
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < cells[r].size(); ++c)
            live->setItem(r, c, new QTableWidgetItem(cells[r][c]));
}

void SiteView::channelChosen(QTreeWidgetItem *item)
{
    // Null when the tree is cleared; station and device items have no ChannelRole and load
    // nothing.
    if (!item || !item->data(0, ChannelRole).isValid()) return;
    (void)showChannel(item->data(0, StationRole).toString(), item->data(0, DeviceRole).toString(),
        item->data(0, ChannelRole).toInt());
}

// The year 0 in the key is a placeholder that loadYear replaces at once. The result is read back
// from the report loadYear leaves in m_loaded.
bool SiteView::showChannel(const QString &station, const QString &device, int channel)
{
    m_key = { station, device, channel, 0 };
    m_deviceName = device;
    // A channel's parent is its device item, whose caption has the name. Without a current item
    // the bare ID stays.
    if (QTreeWidgetItem *d = tree->currentItem() ? tree->currentItem()->parent() : nullptr)
        m_deviceName = d->text(0);
    loadYear(NewestYear);
    return m_loaded && m_loaded->report.ok;
}

// m_loaded is replaced even when loading fails, so its users test report.ok and not just the
// pointer.
void SiteView::loadYear(int year)
{
    m_key.year = year;
    m_loaded = LoadSiteYear(m_browser.query(), m_key);
    if (!m_loaded->report.ok) {
        // A failed NewestYear request belongs to a newly chosen channel, so the old list of years
        // goes; after a failed pick from the list it stays for another choice.
        if (year == NewestYear) yearBox->clear();
        status->setText(m_loaded->report.error);
        return;
    }
    // NewestYear is only a request; the year really loaded is needed to find the entry in the box
    // below.
    m_key.year = m_loaded->report.year;
    yearBox->clear();
    // Two-digit years from 50 up belong to the 1300s, the rest to the 1400s: 99 shows as 1399 and
    // 3 as 1403. The item's data stays the short form that loadYear takes.
    for (const int y : m_loaded->report.years)
        yearBox->addItem(QString::number(y >= 50 ? 1300 + y : 1400 + y), y);
    yearBox->setCurrentIndex(int(m_loaded->report.years.indexOf(m_key.year)));
    const QList<int> months = SpanMonths(m_loaded->hours);
    showMonth(months.isEmpty() ? 1 : months.first());
}

// Does nothing for a month outside 1..12 or without a good report. m_view is kept afterwards, as
// the PDF prints that same view.
void SiteView::showMonth(int month)
{
    if (!m_loaded || !m_loaded->report.ok || month < 1 || month > 12) return;
    const Chart_rec &info = m_loaded->hours.info;
    const QString name = ReportName(m_loaded->report.fileName);
    m_view = m_loaded->monthView(month, m_options);
    DrawLimitLines(chart, info.hys1L, info.hys1H);
    DrawMonthView(chart, m_view);
    SetLeftAxisCaption(chart, LeftAxisCaption(info.Dev_Type, info.Sensor_Type, name));
    SetChartTitle(
        chart, ChartTitleLines(m_set.Comment, m_key.station + QStringLiteral(" / ") + name));
    ResetChartZoom(chart);
    // The plot repaints only here, after lines, captions and zoom are all set.
    chart->replot();
    fillGrid(table, m_view.table.cells);
    statistics->setText(m_view.foot.isEmpty() ? QString() : m_view.foot.first());
    monthBox->setCurrentIndex(month - 1);
    status->setText(m_key.station + QStringLiteral(" / ") + m_loaded->report.fileName);
}

// The figures are computed at each call, so the current MktDeltaHR counts. error may be null.
bool SiteView::saveCompliancePdf(const QString &fileName, QString *error)
{
    if (!m_loaded || !m_loaded->report.ok || m_view.month < 1) {
        if (error) *error = NoMonthShown;
        return false;
    }
    const ComplianceFigures figures
        = ComputeCompliance(m_loaded->hours, m_view.month, m_set.MktDeltaHR);
    ComplianceReportPage page;
    page.channel = ReportName(m_loaded->report.fileName);
    page.titleLines = ChartTitleLines(m_set.Comment, page.channel);
    page.device = m_key.station + QStringLiteral(" / ") + m_deviceName;
    page.info = m_loaded->hours.info;
    page.view = m_view;
    // Indexed by the month number itself, unlike monthBox: month 4 is entry 4.
    page.comments = m_loaded->hours.comments[std::size_t(m_view.month)];
    return SaveCompliancePdf(fileName, page, figures, error);
}

void SiteView::pdfClicked()
{
    if (!m_loaded || !m_loaded->report.ok) {
        dialogs().showMessage(NoMonthShown);
        return;
    }
    // Station S1, report R and month 4 propose "S1_R_4.pdf". arg() works on the last piece alone,
    // so a "%1" in a name is left as it is.
    QString name = AskSaveFileName(SavePdf,
        m_key.station + u'_' + ReportName(m_loaded->report.fileName)
            + QStringLiteral("_%1.pdf").arg(m_view.month),
        QStringLiteral("PDF (*.pdf)"));
    if (name.isEmpty()) return;
    name = WithExtension(name, QStringLiteral(".pdf"));
    QString error;
    if (!saveCompliancePdf(name, &error)) dialogs().showMessage(error);
}

void AddSiteMenuItem(const program_rec &set, TForm1 *form)
{
    QMenu *file = form->File1;
    if (!file) return;
    QAction *item = AddFileMenuItem(file, MenuSiteDatabase, QStringLiteral("SiteDatabase1"), form);
    // set is captured by reference and must live as long as form, whose end also ends the
    // connection. The address is read anew at each click.
    QObject::connect(item, &QAction::triggered, form, [&set, form] {
        QString address = ReadSiteSettings(set.RootDir).database;
        if (!dialogs().inputQuery(ViewCaption, AskAddress, address) || address.trimmed().isEmpty())
            return;
        (void)OpenSiteView(set, form, address.trimmed());
    });
}

// The view deletes itself when closed, so a caller must not use the pointer after that.
SiteView *OpenSiteView(const program_rec &set, QWidget *parent, const QString &address)
{
    auto *view = new SiteView(set, parent);
    view->setAttribute(Qt::WA_DeleteOnClose);
    if (!view->connectTo(address)) {
        dialogs().showMessage(view->status->text());
        // Deleted directly because a view that was never shown gets no close; the message above
        // has to be read from it first.
        delete view;
        return nullptr;
    }
    view->show();
    return view;
}
