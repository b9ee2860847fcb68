/*
 * Builds the month chart on a QCustomPlot, fills it, and turns it into picture bytes or a printed
 * page. SetupChart1 has to run first: the drawing functions address the series by fixed graph
 * index, and the title and foot are looked up by object name. DrawLimitLines empties all series,
 * so it comes before DrawMonthView, which adds the month's points, value labels and foot. These
 * functions only change the plot's state; the caller replots, and ThinValueLabels works on the
 * resulting pixel positions. RenderChart and PrintChart both draw through the plot itself, so they
 * show whatever state it is in.
 */
#include "viewer/ui/ChartDraw.h"
#include "core/TextFile.h"
#include "viewer/MakerInfo.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/ChartText.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QPrinter>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include <algorithm>

namespace {

// Besides being the lookup keys, the title's name tells SetupChart1 whether the extra layout rows
// already exist.
const char *const TitleName = "Chart1Title";
const char *const FootName = "Chart1Foot";

QFont chartTextFont(const QCustomPlot *chart)
{
    QFont f = chart->font();
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}

// Replaces the graph's data. The final true tells QCustomPlot that the keys are already ascending,
// so it does not sort them: points must arrive ordered by x.
void setPoints(QCPGraph *graph, const std::vector<ChartPoint> &points)
{
    QVector<double> keys;
    QVector<double> values;
    keys.reserve(qsizetype(points.size()));
    values.reserve(qsizetype(points.size()));
    for (const ChartPoint &p : points) {
        keys.append(p.x);
        values.append(p.y); // NaN breaks the line
    }
    graph->setData(keys, values, true);
}

void addValueLabels(QCustomPlot *chart, const std::vector<ChartPoint> &points, bool whiteBackground,
    Qt::Alignment alignment)
{
    QFont small = chart->font();
    small.setPixelSize(10);
    for (const ChartPoint &p : points) {
        auto *label = new QCPItemText(chart); // owned by the plot
        label->setObjectName(QStringLiteral("ValueLabel"));
        // Plot coordinates tie the label to its point, so it moves along when the axes are zoomed.
        label->position->setType(QCPItemPosition::ptPlotCoords);
        label->position->setCoords(p.x, p.y);
        label->setPositionAlignment(alignment);
        label->setFont(small);
        label->setText(FormatFixed(p.y, 1));
        label->setClipToAxisRect(true);
        // Under the series, so that a label's white box never hides its marker.
        label->setLayer(QStringLiteral("grid"));
        if (whiteBackground) label->setBrush(Qt::white);
    }
}

void removeValueLabels(QCustomPlot *chart)
{
    // Runs backwards because removing an item shifts the indices of those after it. Only items
    // with the label name go.
    for (int i = chart->itemCount() - 1; i >= 0; --i) {
        QCPAbstractItem *item = chart->item(i);
        if (item->objectName() == QLatin1String("ValueLabel")) chart->removeItem(item);
    }
}

// addGraph appends, so the order of the calls decides the index each series gets.
QCPGraph *addSeries(QCustomPlot *chart, const QString &title, const QPen &pen,
    QCPGraph::LineStyle line, const QCPScatterStyle &scatter)
{
    QCPGraph *g = chart->addGraph();
    g->setName(title);
    g->setPen(pen);
    g->setLineStyle(line);
    g->setScatterStyle(scatter);
    return g;
}

} // namespace

void SetupChart1(QCustomPlot *chart, int footSpace)
{
    using namespace ViewerTexts;
    // Without this a second setup would append five more graphs behind the old ones, and the fixed
    // positions would still point at the old ones.
    chart->clearGraphs();
    chart->clearItems();
    // The five calls follow ChartSeries: low limit 0, daily maximum 1, sensor 2, daily minimum 3,
    // high limit 4. Reordering them means changing the enum too.
    addSeries(chart, SeriesLowLimit, QPen(Qt::blue, 1, Qt::DotLine), QCPGraph::lsLine,
        QCPScatterStyle(QCPScatterStyle::ssNone));
    addSeries(chart, SeriesDailyMax, QPen(Qt::black), QCPGraph::lsNone,
        QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, 7));
    addSeries(chart, SeriesSensor, QPen(Qt::black, 2), QCPGraph::lsLine,
        QCPScatterStyle(QCPScatterStyle::ssNone));
    addSeries(chart, SeriesDailyMin, QPen(Qt::blue), QCPGraph::lsNone,
        QCPScatterStyle(QCPScatterStyle::ssDiamond, Qt::blue, 8));
    addSeries(chart, SeriesHighLimit, QPen(Qt::red, 1, Qt::DotLine), QCPGraph::lsLine,
        QCPScatterStyle(QCPScatterStyle::ssNone));

    chart->xAxis->setRange(1, 32);
    chart->xAxis->grid()->setPen(QPen(QColor(140, 140, 140), 0, Qt::DashLine));
    chart->xAxis->setLabel(BottomAxisCredit + QLatin1Char(' ') + Maker().webAddress);
    chart->yAxis->setLabelColor(Qt::red);
    chart->yAxis->setLabel(AxisTemperature);

    // Rows: title, legend, plot, foot.
    QCPLayoutGrid *layout = chart->plotLayout();
    // The rows are added once. A later setup finds the title and keeps the existing rows,
    // including the foot margin chosen the first time.
    if (!FindChartText(chart, TitleName)) {
        layout->insertRow(0);
        auto *title = new QCPTextElement(chart, QString(), chartTextFont(chart));
        title->setObjectName(QLatin1String(TitleName));
        title->setTextFlags(Qt::AlignCenter);
        layout->addElement(0, 0, title);

        layout->insertRow(1);
        // The legend starts out inside the axis rectangle's inset layout. take() releases it
        // without deleting it, so that another layout can own it.
        chart->axisRect()->insetLayout()->take(chart->legend);
        // The legend draws its border on its outer rectangle, one pixel past
        // it on the right and at the bottom: in a cell of its own with margins
        // the whole frame stays inside the chart.
        auto *legendCell = new QCPLayoutGrid;
        layout->addElement(1, 0, legendCell);
        legendCell->setMargins(QMargins(10, 2, 10, 2));
        legendCell->addElement(0, 0, chart->legend);
        // Filling columns first puts the legend entries side by side instead of below each other.
        chart->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        chart->legend->setVisible(true);
        // Tiny stretch factors hold the title, legend and foot rows near their minimum height; the
        // plot row keeps the default factor of 1 and takes the remaining space.
        layout->setRowStretchFactor(1, 0.001);
        layout->setRowStretchFactor(0, 0.001);

        // The two rows inserted above moved the plot to row 2, so row 3 lies directly below it.
        layout->insertRow(3);
        auto *foot = new QCPTextElement(chart, QString(), chartTextFont(chart));
        foot->setObjectName(QLatin1String(FootName));
        foot->setTextFlags(Qt::AlignRight | Qt::AlignVCenter);
        foot->setMargins(QMargins(5, 2, 10, 2 + footSpace));
        layout->addElement(3, 0, foot);
        layout->setRowStretchFactor(3, 0.001);
    }

    // Zoom by dragging a rectangle; no panning. A double-click shows everything again.
    chart->setInteractions(QCP::Interactions());
    chart->setSelectionRectMode(QCP::srmZoom);
    QObject::connect(chart, &QCustomPlot::mouseDoubleClick, chart, [chart](QMouseEvent *) {
        ResetChartZoom(chart);
        chart->replot();
    });
}

void DrawLimitLines(QCustomPlot *chart, double low, double high)
{
    for (int i = 0; i < chart->graphCount(); ++i)
        chart->graph(i)->data()->clear();
    // Labels are plot items, not graph data, so clearing the graphs leaves them in place.
    removeValueLabels(chart);
    // The lines start at 0 although the axis starts at 1, so they reach the left edge of the plot.
    chart->graph(PosLowLimit)->setData({ 0, 32 }, { low, low }, true);
    chart->graph(PosHighLimit)->setData({ 0, 32 }, { high, high }, true);
    ResetChartZoom(chart);
}

void ClearChartAtShow(QCustomPlot *chart)
{
    for (int position : { PosDailyMin, PosDailyMax, PosSensor, PosLowLimit })
        chart->graph(position)->data()->clear();
    removeValueLabels(chart);
}

void DrawMonthView(QCustomPlot *chart, const MonthView &view)
{
    // Labels are added anew for each view; those of the previous month would otherwise stay on the
    // chart.
    removeValueLabels(chart);
    setPoints(chart->graph(PosDailyMax), view.dailyMax);
    setPoints(chart->graph(PosSensor), view.sensor);
    setPoints(chart->graph(PosDailyMin), view.dailyMin);
    // The alignment names the label edge that sits on the point: the bottom edge for maxima, which
    // puts the text above, and the top edge for minima, which puts it below.
    addValueLabels(chart, view.dailyMax, false, Qt::AlignHCenter | Qt::AlignBottom);
    addValueLabels(chart, view.dailyMin, true, Qt::AlignHCenter | Qt::AlignTop);
    SetChartFoot(chart, view.foot);
    ResetChartZoom(chart);
}

QRectF ValueLabelRect(const QCPItemText *label)
{
    const QPointF at = label->position->pixelPosition();
    const QFontMetricsF fm(label->font());
    const QMargins pad = label->padding();
    const double w = fm.horizontalAdvance(label->text()) + pad.left() + pad.right();
    const double h = fm.height() + pad.top() + pad.bottom();
    const Qt::Alignment a = label->positionAlignment();
    // The position is the anchor and the alignment says which part of the box touches it. A box 30
    // wide, centred on x = 100, spans 85 to 115.
    const double x = a & Qt::AlignHCenter ? at.x() - w / 2
        : a & Qt::AlignRight              ? at.x() - w
                                          : at.x();
    // Pixel y grows downwards: a bottom-aligned box 16 high at y = 200 spans 184 to 200.
    const double y = a & Qt::AlignVCenter ? at.y() - h / 2
        : a & Qt::AlignBottom             ? at.y() - h
                                          : at.y();
    return { x, y, w, h };
}

QList<QCPItemText *> ValueLabels(QCustomPlot *chart)
{
    QList<QCPItemText *> labels;
    for (int i = 0; i < chart->itemCount(); ++i)
        if (auto *label = qobject_cast<QCPItemText *>(chart->item(i));
            label && label->objectName() == QLatin1String("ValueLabel"))
            labels.append(label);
    // Being stable, the sort keeps labels with equal x in item order, so a maximum added by
    // DrawMonthView comes before the minimum at the same x.
    std::stable_sort(labels.begin(), labels.end(), [](QCPItemText *a, QCPItemText *b) {
        return a->position->coords().x() < b->position->coords().x();
    });
    return labels;
}

int ThinValueLabels(QCustomPlot *chart)
{
    QList<QRectF> kept;
    int removed = 0;
    // ValueLabels returns a list of its own, so removing items from the plot does not disturb the
    // loop.
    for (QCPItemText *label : ValueLabels(chart)) {
        const QRectF r = ValueLabelRect(label);
        // Compares with all kept boxes, since maxima and minima alternate at different heights.
        // With boxes 30 wide at one height, centred on 100, 120 and 140, the second meets the
        // first and goes; the third starts at 125, clear of the first's end at 115, and stays.
        const bool overlaps = std::any_of(
            kept.cbegin(), kept.cend(), [&r](const QRectF &k) { return k.intersects(r); });
        if (overlaps) {
            chart->removeItem(label);
            ++removed;
        } else {
            kept.append(r);
        }
    }
    return removed;
}

void SetChartTitle(QCustomPlot *chart, const QStringList &lines)
{
    if (QCPTextElement *title = FindChartText(chart, TitleName))
        title->setText(lines.join(QLatin1Char('\n')));
}

void SetChartFoot(QCustomPlot *chart, const QStringList &lines)
{
    if (QCPTextElement *foot = FindChartText(chart, FootName))
        foot->setText(lines.join(QLatin1Char('\n')));
}

QStringList ChartFoot(QCustomPlot *chart)
{
    QCPTextElement *foot = FindChartText(chart, FootName);
    // Splitting an empty text would give a list with one empty line, so an empty foot is returned
    // as an empty list.
    if (!foot || foot->text().isEmpty()) return {};
    return foot->text().split(QLatin1Char('\n'));
}

void SetLeftAxisCaption(QCustomPlot *chart, const QString &caption)
{
    chart->yAxis->setLabel(caption);
}

void ResetChartZoom(QCustomPlot *chart)
{
    chart->xAxis->setRange(1, 32);
    bool found = false;
    QCPRange all;
    for (int i = 0; i < chart->graphCount(); ++i) {
        bool ok = false;
        const QCPRange r = chart->graph(i)->getValueRange(ok);
        if (!ok) continue;
        // The first range is taken as it is; merging it with the default 0..0 would always pull
        // zero into view.
        all = found ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
        found = true;
    }
    // With no data in any series the left axis keeps its present range.
    if (!found) return;
    // The padding is 8 % of the span but at least 1, which also gives a flat line some height.
    // Data from 2 to 8 gets 1 (8 % is 0.48), so the axis shows 1 to 9; data from 0 to 50 gets 4.
    const double pad = std::max(1.0, (all.upper - all.lower) * 0.08);
    chart->yAxis->setRange(all.lower - pad, all.upper + pad);
}

// On false, format is left as the caller passed it.
bool PictureFormatOf(const QString &fileName, PictureFormat &format)
{
    if (fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        format = PictureFormat::Png;
    else if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        format = PictureFormat::Svg;
    else if (fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        format = PictureFormat::Pdf;
    else
        return false;
    return true;
}

QByteArray RenderChart(QCustomPlot *chart, PictureFormat format, int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || width <= 0 || height <= 0) return {};
    switch (format) {
    case PictureFormat::Png: {
        const QPixmap pixmap = chart->toPixmap(width, height);
        if (!pixmap.save(&buffer, "PNG")) return {};
        break;
    }
    case PictureFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setResolution(96);
        svg.setSize(QSize(width, height));
        // A view box equal to the size makes one drawing unit one pixel.
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setTitle(QStringLiteral("Chart1"));
        QCPPainter painter(&svg);
        chart->toPainter(&painter, width, height);
        // The SVG is written to the buffer when painting ends, so this must come before the bytes
        // are returned.
        painter.end();
        break;
    }
    case PictureFormat::Pdf: {
        QPdfWriter pdf(&buffer);
        // Screen resolution, so that fonts keep their on-screen proportions;
        // the page is width x height pixels.
        pdf.setResolution(96);
        // One pixel at 96 dpi is 72/96 = 0.75 point, so a width of 800 gives a page 600 points
        // wide.
        pdf.setPageSize(QPageSize(QSizeF(width * 72.0 / 96, height * 72.0 / 96), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QCPPainter painter(&pdf);
        // Each call switches on one flag, so both modes are in force afterwards.
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        chart->toPainter(&painter, width, height);
        painter.end();
        break;
    }
    }
    buffer.close();
    return bytes;
}

bool SaveChartPicture(QCustomPlot *chart, const QString &fileName, PictureFormat format, int width,
    int height, QString *error)
{
    const QByteArray bytes = RenderChart(chart, format, width, height);
    // A failed rendering returns before the write, so an existing file of that name is left alone.
    if (bytes.isEmpty()) {
        if (error) *error = QStringLiteral("%1: the chart could not be rendered").arg(fileName);
        return false;
    }
    return writeFileAtomic(fileName, bytes, error);
}

void PrintChart(QCustomPlot *chart, QPrinter &printer)
{
    // At screen resolution point-sized and pixel-sized fonts keep the
    // proportions they have on screen; the output stays vector.
    const int resolution = printer.resolution();
    printer.setResolution(96);
    QCPPainter painter;
    // If painting cannot start, nothing is drawn, but the printer still gets its own resolution
    // back below.
    if (painter.begin(&printer)) {
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
        // The chart is drawn at its screen size and stretched (not
        // proportionally) to the printable area less 2 % on each side.
        const int w = chart->width() > 100 ? chart->width() : 1000;
        const int h = chart->height() > 100 ? chart->height() : 700;
        // The shift comes before the scaling, so it is in page pixels. With an area 750 wide and a
        // chart 1000 wide, the shift is 15 and the factor 0.72: the chart covers 720 and leaves 15
        // on the other side.
        painter.translate(area.width() * 0.02, area.height() * 0.02);
        painter.scale(area.width() * 0.96 / w, area.height() * 0.96 / h);
        chart->toPainter(&painter, w, h);
        painter.end();
    }
    printer.setResolution(resolution);
}

QCPTextElement *FindChartText(QCustomPlot *chart, const char *name)
{
    // Looks only at direct elements of the plot's main layout. The cast gives null for empty cells
    // and for other kinds of element, which are skipped.
    for (int i = 0; i < chart->plotLayout()->elementCount(); ++i) {
        auto *text = qobject_cast<QCPTextElement *>(chart->plotLayout()->elementAt(i));
        if (text && text->objectName() == QLatin1String(name)) return text;
    }
    return nullptr;
}
