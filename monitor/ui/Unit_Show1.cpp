#include "monitor/ui/Unit_Show1.h"

#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "monitor/Alarms.h"
#include "monitor/MonitorTexts.h"
#include "monitor/ui/AlarmList.h"
#include "sitedb/MonitorFeed.h"
#include "sitedb/StationPush.h"
#include "viewer/MakerInfo.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/ChartDraw.h"
#include "viewer/ui/ChartText.h"
#include "viewer/ui/PrintFile.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWheelEvent>
#include <qcustomplot.h>

using namespace MonitorTexts;

namespace {

const char *const TitleName = "Chart2Title";
const char *const FootName = "Chart2Foot";

// Series1..Series31: colour (0: the chart's default pen), width, pen style.
struct LineLook
{
    QRgb rgb;
    int width;
    Qt::PenStyle style;
};
constexpr int LegendScrollWidth = 14;

// The height a layout element asks for (its text and margins).
int heightOf(QCPLayoutElement *element)
{
    return element->minimumOuterSizeHint().height();
}

constexpr QRgb ChartDefault = 0xFFFFFFFFu; // no table colour: keep the graph's own
const LineLook LineLooks[LiveLineCount] = {
    { 0xFF0000, 2, Qt::SolidLine },
    { 0x008000, 2, Qt::SolidLine },
    { 0x800000, 2, Qt::SolidLine },
    { 0x3C3CFF, 2, Qt::SolidLine },
    { 0x00FF00, 2, Qt::SolidLine },
    { 0x000000, 2, Qt::SolidLine },
    { 0xFF00FF, 2, Qt::SolidLine },
    { 0x008080, 2, Qt::SolidLine },
    { 0x5151FF, 2, Qt::SolidLine },
    { 0xFF5B5B, 3, Qt::SolidLine },
    { 0x800040, 2, Qt::SolidLine },
    { 0x6C6C00, 3, Qt::SolidLine },
    { 0x800080, 2, Qt::SolidLine },
    { 0x804000, 3, Qt::DashLine },
    { 0x00FFFF, 2, Qt::SolidLine },
    { 0xFF8000, 2, Qt::SolidLine },
    { 0x6FD52B, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::DashDotLine },
    { 0x0000FF, 1, Qt::DashDotDotLine },
    { ChartDefault, 1, Qt::DotLine },
    { 0x00FF00, 1, Qt::DotLine },
    { 0xFF0000, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::SolidLine },
    { 0xFF0000, 1, Qt::SolidLine },
};

QFont boldPixels(const QFont &base, int pixels)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

} // namespace

TForm_Show::TForm_Show(ProgramState &state, DeviceConnection &connection, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_connection(connection)
    , m_ownPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("Form_Show"));
    setLayoutDirection(Qt::RightToLeft);
    // Only the system menu, the maximise button and the close box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(FormCaption + QStringLiteral("  ") + Maker().webAddress);
    setSizeGripEnabled(false);
    Printer = m_ownPrinter.get();
    PrinterSetupDialog1 = [this](QPrinter &printer) {
        ProposePdfInDocuments(printer, QStringLiteral("monitor"));
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };

    Chart2 = new QCustomPlot(this);
    Chart2->setObjectName(QStringLiteral("Chart2"));
    Chart2->setLayoutDirection(Qt::LeftToRight); // day 1 on the left
    for (int i = 0; i < LiveLineCount; ++i) {
        QCPGraph *g = Chart2->addGraph();
        g->setObjectName(QStringLiteral("Series%1").arg(i + 1));
        const LineLook &look = LineLooks[i];
        QPen pen = g->pen(); // the chart's default colour where the table gives none
        if (look.rgb != ChartDefault) pen.setColor(QColor::fromRgb(look.rgb));
        pen.setWidth(look.width);
        pen.setStyle(look.style);
        g->setPen(pen);
        m_pens[size_t(i)] = pen;
        g->setLineStyle(QCPGraph::lsLine);
        // A dashed or dotted line is drawn segment by segment; smoothing each
        // segment made one full paint of a month cost a quarter of a second.
        if (look.style != Qt::SolidLine) g->setAntialiased(false);
    }
    // Thick lines as one polyline each, not segment by segment: a full month of
    // 30 lines otherwise takes seconds to paint.
    Chart2->setPlottingHint(QCP::phFastPolylines, true);
    Chart2->xAxis->setRange(1, 32);
    Chart2->xAxis->grid()->setPen(QPen(QColor(160, 160, 160), 0, Qt::DashLine));
    Chart2->yAxis->setLabel(LeftAxisTitle);
    Chart2->yAxis->setLabelFont(boldPixels(font(), 13));
    Chart2->yAxis->setLabelColor(QColor(0x00, 0x80, 0x00));
    Chart2->setInteractions(QCP::Interactions()); // no panning; a click on a line still reports it

    // Rows: title, plot (with the legend at its right), foot.
    QCPLayoutGrid *layout = Chart2->plotLayout();
    layout->insertRow(0);
    auto *title = new QCPTextElement(Chart2, ChartTitle, boldPixels(font(), 16));
    title->setObjectName(QLatin1String(TitleName));
    title->setTextColor(Qt::red);
    layout->addElement(0, 0, title);
    layout->setRowStretchFactor(0, 0.001);

    // The legend stands at the top of a column right of the plot; the empty
    // element under it takes the rest of the height.
    Chart2->axisRect()->insetLayout()->take(Chart2->legend);
    auto *legendColumn = new QCPLayoutGrid;
    layout->addElement(1, 1, legendColumn);
    legendColumn->addElement(0, 0, Chart2->legend);
    m_legendNote = new QCPTextElement(Chart2, QString(), boldPixels(font(), 12));
    m_legendNote->setTextColor(Qt::red);
    legendColumn->addElement(1, 0, m_legendNote);
    legendColumn->setRowStretchFactor(1, 0.001);
    legendColumn->addElement(2, 0, new QCPLayoutElement(Chart2));
    legendColumn->setRowStretchFactor(0, 0.001);
    // Room on the right for the legend's scroll bar.
    legendColumn->setMargins(QMargins(0, 0, 8 + LegendScrollWidth, 0));
    layout->setColumnStretchFactor(1, 0.001);
    Chart2->legend->setVisible(true);
    QFont legendFont = font();
    legendFont.setPixelSize(12);
    Chart2->legend->setFont(legendFont);
    Chart2->legend->setRowSpacing(0);
    Chart2->legend->setLayer(QStringLiteral("legend"));

    layout->insertRow(2);
    auto *foot = new QCPTextElement(Chart2, FootAtDesign, boldPixels(font(), 16));
    foot->setObjectName(QLatin1String(FootName));
    foot->setTextColor(Qt::black);
    // Room under the foot for the month and print buttons on the chart's bottom edge.
    foot->setMargins(QMargins(5, 2, 5, 40));
    layout->addElement(2, 0, foot);
    layout->setRowStretchFactor(2, 0.001);

    LegendScroll = new QScrollBar(Qt::Vertical, Chart2);
    LegendScroll->setObjectName(QStringLiteral("LegendScroll"));
    LegendScroll->setVisible(false);
    connect(LegendScroll, &QScrollBar::valueChanged, this, [this] {
        rebuildLegend();
        Chart2->replot(QCustomPlot::rpQueuedReplot);
    });
    connect(Chart2, &QCustomPlot::mouseWheel, this, [this](QWheelEvent *event) {
        if (!LegendScroll->isVisible()) return;
        if (!Chart2->legend->outerRect().contains(event->position().toPoint())) return;
        // Three entries a wheel step, down when the wheel turns towards the user.
        LegendScroll->setValue(LegendScroll->value() - event->angleDelta().y() / 120 * 3);
    });

    connect(Chart2, &QCustomPlot::plottableClick, this,
        [this](QCPAbstractPlottable *p, int, QMouseEvent *) { Chart2ClickSeries(p); });

    Button1 = new QPushButton(Button1Caption, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Btn_print = new QPushButton(BtnPrintCaption, this);
    Btn_print->setObjectName(QStringLiteral("Btn_print"));
    BTN_Back = new QPushButton(BtnBackCaption, this);
    BTN_Back->setObjectName(QStringLiteral("BTN_Back"));
    Btn_Next = new QPushButton(BtnNextCaption, this);
    Btn_Next->setObjectName(QStringLiteral("Btn_Next"));
    for (QPushButton *b : { Button1, Btn_print, BTN_Back, Btn_Next }) {
        b->setAutoDefault(false);
        b->resize(b->sizeHint().expandedTo(QSize(90, 30)));
    }
    connect(Button1, &QPushButton::clicked, this, &TForm_Show::Button1Click);
    connect(Btn_print, &QPushButton::clicked, this, &TForm_Show::Btn_printClick);
    connect(BTN_Back, &QPushButton::clicked, this, &TForm_Show::BTN_BackClick);
    connect(Btn_Next, &QPushButton::clicked, this, &TForm_Show::Btn_NextClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm_Show::Timer1Timer);

    AlarmList = new AlarmListWidget(this);
    AlarmList->setVisible(false);

    resize(1000, 700);
    setWindowState(Qt::WindowMaximized); // opens maximised
    FormCreate();
}

TForm_Show::~TForm_Show()
{
    // The cycle may be waiting inside an exchange when the program ends.
    StopReading = 1;
    Timer1->stop();
    Cycle.alarmEngine = nullptr;
}

void TForm_Show::FormCreate()
{
    for (int i = 0; i < LiveLineCount; ++i) {
        Lines.lines[size_t(i)].active = false;
        applyLine(i);
    }
    rebuildLegend();
}

void TForm_Show::FormShow()
{
    startAlarms();
    DateToShamsi(ShownMonth, Clock::now());
    FormResize();
    if (clearMainChart) clearMainChart();
    setFoot(FootDate.arg(ShownMonth.wYear).arg(ShownMonth.wMonth));
    m_liveStopped = false;
    // DeviceStatus.txt is read again at each opening: its site database may have changed.
    m_siteFeed = AttachSiteLiveFeed(Cycle, m_state, m_state.ProgSet.RootDir, nullptr,
        [this](const QString &line) { addMessage(line); });
    setTimerEnabled(true);
    Cycle.FullPollPending = true;
}

void TForm_Show::FormResize()
{
    placeControls();
    DrawALLChart(ShownMonth);
}

void TForm_Show::placeControls()
{
    const int chartLeft = 0;
    const int listHeight = alarmListHeight();
    Chart2->setGeometry(
        chartLeft, 0, std::max(0, width() - 10), std::max(0, height() - 50 - listHeight));
    AlarmList->setGeometry(chartLeft, Chart2->height(), Chart2->width(), listHeight);
    AlarmList->setVisible(listHeight > 0);
    const int cw = Chart2->width();
    const int ch = Chart2->height();
    for (QPushButton *b : { Btn_Next, BTN_Back, Btn_print })
        b->move(b->x(), ch - b->height());
    BTN_Back->move(chartLeft, BTN_Back->y());
    Btn_Next->move(chartLeft + cw - Btn_Next->width(), Btn_Next->y());
    Btn_print->move((chartLeft + cw - Btn_print->width()) / 2, Btn_print->y());
    Button1->move(chartLeft + 5, 5);
    for (QPushButton *b : { Button1, Btn_print, BTN_Back, Btn_Next })
        b->raise();
    rebuildLegend(); // as many entries as the new height holds
}

void TForm_Show::DrawALLChart(const SYSTEMTIME &t1)
{
    LiveChartModel::DrawHooks hooks;
    hooks.reportRead = reportRead;
    hooks.addSensorData
        = [this](int Mon, int SenNum) { AddSensorDataToChart(Chart2, Mon, SenNum); };
    Lines.DrawAll(t1, m_state.ProgSet.RootDir, hooks);
    for (int i = 0; i < LiveLineCount; ++i)
        applyLine(i);
    rebuildLegend();
    Chart2->yAxis->rescale(true);
    Chart2->replot();
}

void TForm_Show::AddSensorDataToChart(QCustomPlot *ChartShow, int Mon, int SenNum)
{
    if (SenNum >= 29 || SenNum < 0 || !ChartShow || SenNum >= ChartShow->graphCount()) return;
    Lines.AddSensorData(Mon, SenNum);
    QVector<double> keys, values;
    for (const ChartPoint &p : Lines.lines[size_t(SenNum)].points) {
        keys.append(p.x);
        values.append(p.y); // NaN: a gap
    }
    ChartShow->graph(SenNum)->setData(keys, values, true);
}

void TForm_Show::SetOnLineTemp(const QString &value, const QString &ID, int Index2, int SenNum)
{
    const std::optional<int> line = Lines.SetOnLineTemp(value, ID, Index2, SenNum);
    if (!line) return;
    applyLine(*line);
    Chart2->replot(QCustomPlot::rpQueuedReplot);
}

void TForm_Show::applyLine(int index)
{
    const LiveLine &line = Lines.lines[size_t(index)];
    QCPGraph *g = Chart2->graph(index);
    g->setName(line.title);
    g->setVisible(line.active);
    // A line whose live value carries an alarm or reads "D.C." is drawn in the
    // alarm colour, thicker, with its legend text in that colour, until its
    // value is clear again.
    const bool alarmed = line.title.endsWith(AlarmMark) || line.title.endsWith(Disconnected);
    QPen pen = m_pens[size_t(index)];
    if (alarmed) {
        pen.setColor(AlarmColour);
        pen.setWidthF(pen.widthF() + 2);
    }
    g->setPen(pen);
    if (auto *item = Chart2->legend->itemWithPlottable(g))
        item->setTextColor(alarmed ? AlarmColour : QColor(Qt::black));
}

bool TForm_Show::LineAlarmed(int index) const
{
    return index >= 0 && index < LiveLineCount
        && Chart2->graph(index)->pen().color() == AlarmColour;
}

void TForm_Show::rebuildLegend()
{
    // One entry per active line, in series order; when they don't all fit,
    // the ones from the scroll bar's value on.
    Chart2->legend->clearItems();
    std::vector<int> active;
    for (int i = 0; i < LiveLineCount; ++i)
        if (Lines.lines[size_t(i)].active) active.push_back(i);
    // Every named channel of the list beyond the chart's lines is said, not dropped silently.
    int named = 0;
    for (int d = 0; d <= m_state.ProgSet.TotalDev && d < MaxDevices; ++d)
        for (const auto &sensor : m_state.Devices[std::size_t(d)].Sensor)
            named += sensor.Name.isEmpty() ? 0 : 1;
    const int shown = int(active.size());
    if (m_legendNote)
        m_legendNote->setText(named > shown ? LegendLeftOut.arg(named - shown) : QString());

    const int fit = std::max(1, legendCapacity());
    const int hidden = std::max(0, shown - fit);
    {
        const QSignalBlocker quiet(LegendScroll);
        LegendScroll->setRange(0, hidden);
        LegendScroll->setPageStep(fit);
    }
    LegendScroll->setVisible(hidden > 0);
    const int first = LegendScroll->value();
    for (int n = first; n < shown && n < first + fit; ++n) {
        Chart2->graph(active[size_t(n)])->addToLegend();
        applyLine(active[size_t(n)]); // the entry's alarm colour
    }
    placeLegendScroll();
}

int TForm_Show::legendCapacity() const
{
    // The legend's column is as tall as the chart less the title and foot rows
    // and the note under the legend.
    int height = Chart2->height();
    for (const char *name : { TitleName, FootName })
        if (QCPTextElement *t = FindChartText(Chart2, name)) height -= heightOf(t);
    if (m_legendNote && !m_legendNote->text().isEmpty()) height -= heightOf(m_legendNote);
    const QMargins m = Chart2->legend->margins();
    height -= m.top() + m.bottom() + 2 * Chart2->plotLayout()->rowSpacing();
    // An entry: the taller of icon and text, and the item's own margins.
    QCPPlottableLegendItem probe(Chart2->legend, Chart2->graph(0));
    const int entry = std::max(1, heightOf(&probe));
    return height / entry;
}

void TForm_Show::placeLegendScroll()
{
    int top = 0;
    if (QCPTextElement *t = FindChartText(Chart2, TitleName)) top = heightOf(t);
    int bottom = Chart2->height();
    if (QCPTextElement *f = FindChartText(Chart2, FootName)) bottom -= heightOf(f);
    LegendScroll->setGeometry(
        Chart2->width() - LegendScrollWidth - 4, top, LegendScrollWidth, std::max(0, bottom - top));
}

void TForm_Show::setFoot(const QString &text)
{
    if (QCPTextElement *foot = FindChartText(Chart2, FootName)) foot->setText(text);
    Chart2->replot(QCustomPlot::rpQueuedReplot);
}

QString TForm_Show::LegendNoteText() const
{
    return m_legendNote ? m_legendNote->text() : QString();
}

QString TForm_Show::FootText() const
{
    QCPTextElement *foot = FindChartText(Chart2, FootName);
    return foot ? foot->text() : QString();
}

void TForm_Show::stopLivePolling()
{
    m_liveStopped = true;
    Timer1->stop();
}

int TForm_Show::alarmListHeight() const
{
    // Room for the header, up to four rows and the button; none without open alarms.
    if (!AlarmList || AlarmList->rowIds().isEmpty()) return 0;
    return std::min(height() / 3, 190);
}

void TForm_Show::startAlarms()
{
    if (m_alarms) return;
    m_alarms = std::make_unique<AlarmEngine>(m_state, m_state.ProgSet.RootDir);
    const AlarmSettingsLoad load = LoadAlarmSettings(m_state.ProgSet.RootDir);
    for (const QString &e : load.errors)
        addMessage(e);
    m_alarms->settings = load.settings;
    if (DesktopChannel *desktop = AddNoticeChannels(*m_alarms, {}, true)) {
        // Without a notification service: the tray.
        desktop->fallback = [this](const QString &title, const QString &text) {
            if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
            showTray(title, text);
            return true;
        };
    }
    m_alarms->load();
    Cycle.alarmEngine = m_alarms.get();
    AlarmList->setEngine(m_alarms.get());
    connect(m_alarms.get(), &AlarmEngine::changed, this, [this] {
        const bool shown = AlarmList->isVisible();
        // Only the room changes: the lines keep their live titles.
        if (shown != (alarmListHeight() > 0)) placeControls();
    });
    m_alarms->start();
    m_alarms->deliver(); // notices owed from before a restart
    if (alarmListHeight() > 0) placeControls();
}

void TForm_Show::BTN_BackClick()
{
    if (ShownMonth.wMonth > 1) --ShownMonth.wMonth;
    FormResize();
    setFoot(FootDate.arg(ShownMonth.wYear).arg(ShownMonth.wMonth));
    stopLivePolling();
}

void TForm_Show::Btn_NextClick()
{
    if (ShownMonth.wMonth < 12) ++ShownMonth.wMonth;
    FormResize();
    setFoot(FootDate.arg(ShownMonth.wYear).arg(ShownMonth.wMonth));
    stopLivePolling();
}

void TForm_Show::Btn_printClick()
{
    if (!Printer || !PrinterSetupDialog1) return;
    // The chart is wide: the dialog opens on landscape, so its text is not
    // squeezed into a portrait page (the user may still turn it).
    Printer->setPageOrientation(QPageLayout::Landscape);
    if (!PrinterSetupDialog1(*Printer)) return;
    PrintChart(Chart2, *Printer);
}

void TForm_Show::Chart2ClickSeries(QCPAbstractPlottable *series)
{
    if (!series) return;
    dialogs().showMessage(SensorNamePrefix + series->name());
}

void TForm_Show::Button1Click()
{
    StopReading = 1;
    close();
}

void TForm_Show::FormClose()
{
    StopReading = 1;
    Cycle.liveRead = nullptr;
    m_siteFeed.reset();
    Cycle.FullPollPending = true;
}

void TForm_Show::reject()
{
    FormClose();
    QDialog::reject();
}

void TForm_Show::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Queued: the show steps run once the window is up, from the event loop,
    // and not at all when it was closed before they came.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible()) FormShow();
            },
            Qt::QueuedConnection);
}

void TForm_Show::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (isVisible()) FormResize();
}

// ---- MonitorHost ------------------------------------------------------------------

void TForm_Show::setTimerEnabled(bool on)
{
    if (on && !m_liveStopped)
        Timer1->start();
    else if (!on)
        Timer1->stop();
}

bool TForm_Show::showing() const
{
    return isVisible();
}

int TForm_Show::messageLineCount() const
{
    return messageCount ? messageCount() : int(m_messages.size());
}

void TForm_Show::showMessageWindow()
{
    if (showMessages) showMessages();
}

void TForm_Show::addMessage(const QString &line)
{
    if (messageSink)
        messageSink(line);
    else
        m_messages.append(line);
}

void TForm_Show::showTray(const QString &title, const QString &text)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
        m_tray->setIcon(icon);
        m_tray->show();
    }
    m_tray->showMessage(title, text, QSystemTrayIcon::Warning);
}

void TForm_Show::alarmNotice(const AlarmNotice &notice)
{
    showTray(AlarmNoticeTitle, notice.title);
    SYSTEMTIME t;
    DateToShamsi(t, Clock::now());
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    addMessage(AlarmTimeFormat.arg(t.wYear % 100)
                   .arg(two(t.wMonth), two(t.wDay), two(t.wHour), two(t.wMinute))
        + notice.text());
}

bool TForm_Show::downloadAll()
{
    bool refused = false;
    (void)MonitorDownloadAll(m_state, m_connection, progress, &refused);
    // The site database named in DeviceStatus.txt, on a thread of its own.
    PushAfterRunInBackground(
        m_state, m_state.ProgSet.RootDir, this, [this](const QString &line) { addMessage(line); });
    return !refused;
}

void TForm_Show::setCaption(const QString &text)
{
    setWindowTitle(text);
}
