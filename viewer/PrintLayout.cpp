/*
 * Works out how a table is spread over printed pages and lists the drawing steps for it, without
 * drawing anything. ComputePrintPageSize gives the page size and page count, and PrintGridSteps
 * turns them, the rows and the texts into an ordered list of texts, lines and page breaks. The row
 * count given to the first must match the rows given to the second, because the page count is not
 * worked out again.
 */
#include "viewer/PrintLayout.h"

#include <algorithm>
#include <cmath>

PrintPageSize ComputePrintPageSize(
    double physWidthPx, double physHeightPx, double dpiX, double dpiY, int gridRows)
{
    using namespace PrintUnits;
    PrintPageSize page;
    if (physWidthPx > 0 && physHeightPx > 0 && dpiX > 0 && dpiY > 0) {
        // Sizes are in tenths of a millimetre, cut to whole millimetres: 4960 pixels at 600 dpi
        // are 209.97 mm, which gives 2090.
        page.W = int(std::trunc(physWidthPx / dpiX * 25.4)) * 10;
        page.H = int(std::trunc(physHeightPx / dpiY * 25.4)) * 10;
    } else {
        // A4 in the same unit, used when the printer reports no usable size or resolution.
        page.W = 2100;
        page.H = 2970;
    }
    // At least one row, since the next step divides by this number.
    page.rowsPerPage = std::max(1, (page.H - TopMargin - BottomMargin) / RowHeight);
    gridRows = std::max(0, gridRows);
    // Rounds up: 32 rows at 15 a page need 3 pages. An empty grid still gets one page.
    page.pages = gridRows / page.rowsPerPage + (gridRows % page.rowsPerPage ? 1 : 0);
    page.pages = std::max(1, page.pages);
    return page;
}

QString PrintHeaderText(const QStringList &titleLines)
{
    QString header;
    for (const QString &line : titleLines)
        header += QStringLiteral("     ") + line;
    return header;
}

std::vector<PrintStep> PrintGridSteps(const PrintPageSize &page, const QList<QStringList> &rows,
    const QList<int> &columnWidthsPx, const QStringList &titleLines, const QStringList &footLines)
{
    using namespace PrintUnits;
    std::vector<PrintStep> steps;
    const int rowCount = int(rows.size());
    int columnCount = 0;
    for (const QStringList &row : rows)
        columnCount = std::max(columnCount, int(row.size()));
    // One spare entry, because the loop over the vertical lines also asks for the width after the
    // last column.
    std::vector<int> widths(size_t(columnCount) + 1, 0);
    for (int c = 0; c <= columnCount; ++c) {
        qsizetype longest = 0;
        for (const QStringList &row : rows)
            if (c < row.size()) longest = std::max(longest, row[c].size());
        const int screen = 2 * (c < columnWidthsPx.size() ? columnWidthsPx[c] : 64);
        const int text = int(std::ceil(double(longest) * CharWidth * CellFontHeight)) + 2 * CellPad;
        // The wider of the doubled screen width and the estimated text width wins, so long cells
        // get more room than they had on screen.
        widths[size_t(c)] = std::max(screen, text);
    }
    auto width = [&](int c) { return widths[size_t(c)]; };
    QStringList foot;
    // Blank lines don't use up one of the two places; a third line with text is dropped.
    for (const QString &line : footLines)
        if (!line.trimmed().isEmpty() && foot.size() < 2) foot.append(line);
    const QString header = PrintHeaderText(titleLines);
    const int R = page.rowsPerPage;

    for (int p = 1; p <= page.pages; ++p) {
        steps.push_back(
            { PrintStep::CenteredText, HeaderFontHeight, 0, 0, HeaderTop, 0, 0, header });
        // Heights are negative going down the page, while y below counts downwards as a positive
        // number and is negated when used.
        steps.push_back({ PrintStep::Line, 0, RulePen, 0, -TopMargin, page.W, -TopMargin, {} });
        steps.push_back({ PrintStep::Line, 0, RulePen, 0, -page.H + BottomMargin, page.W,
            -page.H + BottomMargin, {} });
        for (int i = 0; i < foot.size(); ++i)
            steps.push_back({ PrintStep::CenteredText, CellFontHeight, 0, 0,
                -page.H + FootAboveBottom - i * FootLineGap, 0, 0, foot[i] });
        int y = FirstRowTop;
        for (int k = 1; k <= R; ++k) {
            const int r = (p - 1) * R + k - 1;
            // On a short last page y stops under the last row, and the vertical lines end there
            // too.
            if (r >= rowCount) break;
            int x = LeftEdge;
            for (int c = 0; c < columnCount; ++c) {
                const QString text = c < rows[r].size() ? rows[r][c] : QString();
                steps.push_back({ PrintStep::Text, CellFontHeight, 0, x + CellPad,
                    -(y + CellTextTop), 0, 0, text });
                x += width(c);
            }
            y += RowHeight;
            // By now x has passed all columns, so the line under the row reaches the table's right
            // edge.
            steps.push_back({ PrintStep::Line, 0, GridPen, LeftEdge, -y + 2, x, -y + 2, {} });
        }
        // One line more than there are columns: the right edge of the last one.
        int x = LeftEdge;
        for (int c = 0; c <= columnCount; ++c) {
            steps.push_back({ PrintStep::Line, 0, GridPen, x, -TopMargin, x, -y, {} });
            x += width(c);
        }
        // A break goes between pages only; one after the last would add an empty sheet.
        if (p != page.pages) steps.push_back({ PrintStep::NewPage, 0, 0, 0, 0, 0, 0, {} });
    }
    return steps;
}
