/*
 * Gathers a month's report data into a page structure and draws it, together with the computed
 * figures, as a PDF in memory. CompliancePageFromLoaded fills the structure; RenderCompliancePdf
 * then passes it down the page block by block. PageWriter holds the vertical position that the
 * blocks share: each drawing call starts where the previous one stopped, so the order of the calls
 * is the order on paper. The chart is drawn on a temporary plot with the ChartDraw functions and
 * then painted into the page as vectors. SaveCompliancePdf writes the file only when rendering
 * produced bytes.
 */
#include "viewer/ui/ComplianceReport.h"

#include "core/TextFile.h"
#include "ledger/Verify.h"
#include "viewer/ComplianceTexts.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/ChartDraw.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextOption>

#include <qcustomplot.h>

namespace {

using namespace ComplianceTexts;

// Page in pixels at 96 dpi: A4 is 794 x 1123.
constexpr int Dpi = 96;
constexpr int Margin = 48;

// The second family is returned without checking that it is installed; if it is absent, Qt's font
// matching picks a substitute.
QString fontFamily()
{
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("Vazirmatn"))) return QStringLiteral("Vazirmatn");
    return QStringLiteral("Noto Sans Arabic");
}

// A number kept left to right inside the Persian line (a leading minus would
// otherwise move behind it).
QString number(double v, int decimals, const QLocale &locale)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it. They must stay a pair, or the
    // isolate would run on into the text that follows.
    return QChar(0x2066) + FormatFixed(v, decimals, locale) + QChar(0x2069);
}

QString moment(const DayHour &at)
{
    return AtDayHour.arg(at.day).arg(at.hour);
}

// Draws pages top to bottom; starts a new page when a block does not fit.
class PageWriter
{
public:
    // Keeps references only, so the PDF writer and the painter have to outlive this object.
    PageWriter(QPdfWriter &pdf, QCPPainter &painter)
        : m_pdf(pdf)
        , m_painter(painter)
    {
        const QRect area = pdf.pageLayout().paintRectPixels(Dpi);
        m_width = area.width() - 2 * Margin;
        // This is the lowest y a block may reach, measured from the top of the page, not the
        // height between the margins. For A4 it is 1123 - 48 = 1075, while the usable width is 794
        // - 2 * 48 = 698.
        m_height = area.height() - Margin;
        m_y = Margin;
    }

    int width() const { return m_width; }
    int y() const { return m_y; }
    // Moves on without a page check; the next block that calls ensure() notices when the page is
    // full.
    void skip(int h) { m_y += h; }

    // Call before drawing, with the block's full height. At y = 1060 a block of 20 would end at
    // 1080, past 1075, and goes to a new page; one ending exactly at 1075 still fits.
    void ensure(int h)
    {
        if (m_y + h <= m_height) return;
        m_pdf.newPage();
        m_y = Margin;
    }

    // One line of right-to-left text across the page (or in the column x..x+w).
    void text(const QString &line, int size, bool bold = false,
        Qt::Alignment align = Qt::AlignRight, int x = -1, int w = -1, bool advance = true)
    {
        QFont font(fontFamily());
        font.setPixelSize(size);
        font.setBold(bold);
        m_painter.setFont(font);
        const int h = QFontMetrics(font).height() + 2;
        // With advance off, the page is not checked and the position stays, so that several cells
        // can share a line. The caller then has to do both, as row() does.
        if (advance) ensure(h);
        // Absolute: a right-to-left text would otherwise mirror "right" to the left.
        QTextOption option(align | Qt::AlignAbsolute | Qt::AlignVCenter);
        option.setTextDirection(Qt::RightToLeft);
        // Without wrapping, a call takes exactly one line height, which the page-break sums rely
        // on.
        option.setWrapMode(QTextOption::NoWrap);
        // Negative x or w stand for the left margin and the full width; a given x counts from the
        // margin, not from the page edge.
        const QRectF box(Margin + (x < 0 ? 0 : x), m_y, w < 0 ? m_width : w, h);
        m_painter.drawText(box, line, option);
        if (advance) m_y += h;
    }

    int lineHeight(int size) const
    {
        QFont font(fontFamily());
        font.setPixelSize(size);
        return QFontMetrics(font).height() + 2;
    }

    void rule(int pen = 1)
    {
        // The pen stays black afterwards, and the text that follows is drawn with it.
        m_painter.setPen(QPen(Qt::black, pen));
        m_painter.drawLine(QPointF(Margin, m_y), QPointF(Margin + m_width, m_y));
        // The heading check in RenderCompliancePdf counts these 4 pixels too; keep the two equal.
        m_y += 4;
    }

    // A row of cells from right to left: widths are fractions of the page width.
    void row(const QStringList &cells, const QList<double> &widths, int size, bool bold = false)
    {
        const int h = lineHeight(size);
        ensure(h);
        // Starts at the right edge and moves left, so the first cell is the rightmost. With a
        // width of 698 and a fraction of 0.35 the first cell takes 244.3: its text box starts at
        // 453 and is 238 wide, the 6 pixels taken off being the gap between columns.
        double right = m_width;
        for (qsizetype i = 0; i < cells.size() && i < widths.size(); ++i) {
            const double w = widths[i] * m_width;
            text(cells[i], size, bold, Qt::AlignRight, int(right - w) + 0, int(w) - 6, false);
            right -= w;
        }
        m_painter.setPen(QPen(Qt::lightGray, 0.5));
        m_painter.drawLine(QPointF(Margin, m_y + h), QPointF(Margin + m_width, m_y + h));
        // Text takes its colour from the pen, so the grey of the separator must not remain set.
        m_painter.setPen(QPen(Qt::black));
        m_y += h;
    }

    void chart(QCustomPlot &plot, int h)
    {
        ensure(h);
        // Saving and restoring confines the shift to the plot; later text is placed from the page
        // origin again.
        m_painter.save();
        m_painter.translate(Margin, m_y);
        plot.toPainter(&m_painter, m_width, h);
        m_painter.restore();
        m_y += h;
    }

private:
    QPdfWriter &m_pdf;
    QCPPainter &m_painter;
    int m_width = 0;
    int m_height = 0;
    int m_y = 0;
};

} // namespace

QString ComplianceMonthText(int month, int year2)
{
    QString name = month >= 1 && month <= 12 ? ViewerTexts::MonthNames[month - 1] : QString();
    // "(1) فروردین": the number in brackets belongs to the month boxes.
    const qsizetype close = name.indexOf(u')');
    // Keeps what follows the closing bracket; a name without one is used whole, and a month
    // outside 1..12 leaves the name empty.
    if (close >= 0) name = name.mid(close + 1);
    // Two-digit years from 50 up belong to the 1300s and the others to the 1400s: 99 becomes 1399
    // and 3 becomes 1403.
    const int year = year2 >= 50 ? 1300 + year2 : 1400 + year2;
    return name.trimmed() + YearWord + QString::number(year);
}

QList<QPair<QString, QString>> ComplianceSummaryRows(
    const ComplianceFigures &f, const QLocale &locale)
{
    QList<QPair<QString, QString>> rows;
    rows.append({ Completeness, number(f.completenessPercent, 1, locale) + QStringLiteral(" %") });
    rows.append({ ExpectedHours, QString::number(f.expectedHours) });
    rows.append({ PresentHours, QString::number(f.presentHours) });
    // One run a row, so that a long list never runs off the page.
    rows.append({ Gaps, f.gaps.isEmpty() ? NoGap : QString::number(f.gaps.size()) });
    // Further gaps are summed up in one row: with 8 gaps, six are listed and the last row counts
    // the other 2. Rows with an empty label continue the one above.
    constexpr int shownGaps = 6;
    for (qsizetype i = 0; i < f.gaps.size() && i < shownGaps; ++i) {
        const HourRun &g = f.gaps[i];
        rows.append({ QString(),
            Hours.arg(g.hours) + QStringLiteral("  ") + FromTo.arg(moment(g.from), moment(g.to)) });
    }
    if (f.gaps.size() > shownGaps)
        rows.append({ QString(), MoreGaps.arg(f.gaps.size() - shownGaps) });
    rows.append({ HoursAbove, QString::number(f.hoursAbove) });
    rows.append({ HoursBelow, QString::number(f.hoursBelow) });
    rows.append({ Excursions, QString::number(f.excursions) });
    rows.append({ LongestExcursion,
        f.longestExcursion ? Hours.arg(f.longestExcursion->hours) + QStringLiteral("  ")
                + FromTo.arg(moment(f.longestExcursion->from), moment(f.longestExcursion->to))
                           : NoValue });
    // Left out altogether when the figures are not temperatures; for temperatures without a result
    // the row stays and shows the no-value text.
    if (f.temperature) rows.append({ Mkt, f.mktC ? number(*f.mktC, 2, locale) : NoValue });
    rows.append({ Minimum,
        f.min ? number(f.min->value, 1, locale) + QStringLiteral("  ") + moment(f.min->at)
              : NoValue });
    rows.append({ Maximum,
        f.max ? number(f.max->value, 1, locale) + QStringLiteral("  ") + moment(f.max->at)
              : NoValue });
    rows.append({ Mean, f.mean ? number(*f.mean, 2, locale) : NoValue });
    rows.append({ Sd, f.sd ? number(*f.sd, 2, locale) : NoValue });
    return rows;
}

void DrawComplianceChart(
    QCustomPlot *chart, const ComplianceReportPage &page, int width, int height)
{
    // The size has to equal the one later passed to PageWriter::chart, because the labels are
    // thinned by their pixel positions at this size.
    chart->resize(width, height);
    SetupChart1(chart);
    // Empties all series before drawing the limits, so it has to come before DrawMonthView.
    DrawLimitLines(chart, page.info.hys1L, page.info.hys1H);
    DrawMonthView(chart, page.view);
    SetLeftAxisCaption(
        chart, LeftAxisCaption(page.info.Dev_Type, page.info.Sensor_Type, page.channel));
    // No title inside the chart: RenderCompliancePdf prints the title lines as page text.
    SetChartTitle(chart, {});
    ResetChartZoom(chart);
    // The labels' places on paper are known once the chart is laid out.
    chart->replot();
    // Removing labels changes only the plot's items; the second replot is needed only when some
    // went.
    if (ThinValueLabels(chart) > 0) chart->replot();
}

QByteArray RenderCompliancePdf(const ComplianceReportPage &page, const ComplianceFigures &f)
{
    const QLocale locale;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(Dpi);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(Title);
        pdf.setCreator(QStringLiteral("qvx"));
        QCPPainter painter;
        if (!painter.begin(&pdf)) return {};
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        painter.setLayoutDirection(Qt::RightToLeft);
        PageWriter w(pdf, painter);

        for (const QString &line : page.titleLines)
            w.text(line, 13, true, Qt::AlignHCenter);
        w.text(Title, 18, true, Qt::AlignHCenter);
        w.skip(4);
        w.text(Device + page.device + QStringLiteral("          ") + Channel + page.channel, 12);
        w.text(LowLimit + number(f.low, 1, locale) + QStringLiteral("          ") + HighLimit
                + number(f.high, 1, locale),
            12);
        w.text(Month + ComplianceMonthText(f.month, f.year), 12, true);
        w.skip(4);

        QCustomPlot chart;
        const int chartH = 400;
        DrawComplianceChart(&chart, page, w.width(), chartH);
        // Axis numbers read left to right ("-10", not "10-").
        painter.setLayoutDirection(Qt::LeftToRight);
        w.chart(chart, chartH);
        painter.setLayoutDirection(Qt::RightToLeft);
        w.skip(8);

        w.text(Summary, 14, true);
        w.rule();
        for (const auto &[label, value] : ComplianceSummaryRows(f, locale))
            w.row({ label, value }, { 0.35, 0.65 }, 11);
        w.skip(10);

        const QList<double> widths { 0.16, 0.21, 0.21, 0.21, 0.21 };
        // Keeps the heading together with the start of its table: the title line, the rule's 4
        // pixels and three rows, that is the column heads and two days. Otherwise the heading
        // could stand alone at the foot of a page.
        w.ensure(w.lineHeight(14) + 4 + 3 * w.lineHeight(10));
        w.text(DailyTable, 14, true);
        w.rule();
        w.row({ ColumnDay, ColumnHoursPresent, Minimum, Maximum, Mean }, widths, 10, true);
        for (const DayFigures &d : f.days) {
            const auto cell = [&](const std::optional<double> &v) {
                return v ? number(*v, 1, locale) : NoValue;
            };
            // Each row checks the page for itself, so a long table can continue on the next page
            // between two days.
            w.row({ QString::number(d.day), QString::number(d.hoursPresent), cell(d.min),
                      cell(d.max), cell(d.mean) },
                widths, 10);
        }
        w.skip(10);
        if (!page.comments.isEmpty()) {
            w.text(Comments, 14, true);
            w.rule();
            for (const QString &c : page.comments)
                w.text(c, 11);
            w.skip(10);
        }
        w.skip(30);
        w.text(Signature, 12);
        w.skip(6);
        for (const QString &line : page.integrity)
            w.text(line, 8);
        // Ending the painter completes the PDF in the buffer; only then do the bytes form a whole
        // document.
        painter.end();
    }
    buffer.close();
    return bytes;
}

bool SaveCompliancePdf(const QString &fileName, const ComplianceReportPage &page,
    const ComplianceFigures &figures, QString *error)
{
    const QByteArray bytes = RenderCompliancePdf(page, figures);
    if (bytes.isEmpty()) {
        if (error) *error = QStringLiteral("%1: the report could not be drawn").arg(fileName);
        return false;
    }
    return writeFileAtomic(fileName, bytes, error);
}

ComplianceReportPage CompliancePageFromLoaded(const ProgramState &state, const QString &reportPath,
    int month, const ViewOptions &options, const Chart_rec &info, const LoadedReport &report,
    const MonthComments &comments, const QStringList &headerLines)
{
    ComplianceReportPage page;
    page.channel = ReportName(reportPath);
    page.titleLines = ChartTitleLines(headerLines, page.channel);
    page.info = info;
    page.view = BuildMonthView(month, info, options, report.HourValue, report.HourValid, comments);
    // The comments are indexed by the month number itself, not by month - 1. Outside 1..12 the
    // page has no comments.
    if (month >= 1 && month <= 12) page.comments = comments[std::size_t(month)];
    // The device ID is the file name's first character.
    const int d = page.channel.isEmpty() ? -1 : FindDeviceByID(state, page.channel.left(1));
    // Without a match in the device table the ID character itself is shown; an empty channel gives
    // an empty device.
    page.device = d >= 0 ? state.Devices[std::size_t(d)].Name : page.channel.left(1);
    page.integrity = ComplianceIntegrityLines(reportPath);
    return page;
}

QStringList ComplianceIntegrityLines(const QString &path)
{
    const FileIntegrity f = IntegrityOfFile(path);
    QStringList lines;
    if (!f.sha256.isEmpty()) lines << FileHashLine.arg(f.sha256);
    // This line is present in either case, while the hash and key lines appear only when there is
    // a value, so the result is never empty.
    lines << (f.lastRecord ? LedgerRecordLine.arg(HeadText(*f.lastRecord)) : NotInLedger);
    if (!f.keyFingerprint.isEmpty()) lines << StationKeyLine.arg(f.keyFingerprint);
    return lines;
}
