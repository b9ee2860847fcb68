// The printed month table (PrintGrid) as plain drawing steps in 0.1 mm units,
// y pointing up from the top-left corner of the printable area (so every y
// below the top is negative). viewer_ui replays the steps on a printer.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace PrintUnits {
constexpr int TopMargin = 200;
constexpr int BottomMargin = 200;
constexpr int RowHeight = 50;
constexpr int FirstRowTop = 210;
constexpr int LeftEdge = 100;
constexpr int HeaderTop = -130;
constexpr int FootAboveBottom = 150;
constexpr int HeaderFontHeight = 48;
// A cell's font: its line (about 1.4 times the height) fits inside a row with
// room above and below, so the row lines run between the numbers, not through them.
constexpr int CellFontHeight = 30;
constexpr int CellTextTop = 4; // below the row's top
constexpr int CellPad = 15; // the text's distance from its column's left line
// A column is at least as wide as its longest text (a character is taken as
// 0.6 of the font height) and its padding on both sides.
constexpr double CharWidth = 0.6;
constexpr int FootLineGap = 50; // the date line below the statistics line
constexpr int RulePen = 5;
constexpr int GridPen = 2;
}

struct PrintPageSize
{
    int W = 0; // page width, 0.1 mm
    int H = 0; // page height, 0.1 mm
    int rowsPerPage = 0; // R
    int pages = 0;
};

// Page size from the physical page in device pixels and the resolution: whole
// millimetres, times 10. A printer that reports no size is taken as A4
// portrait; a page too small for one row still prints one row per page.
[[nodiscard]] PrintPageSize ComputePrintPageSize(
    double physWidthPx, double physHeightPx, double dpiX, double dpiY, int gridRows);

struct PrintStep
{
    enum Kind { Text, CenteredText, Line, NewPage };
    Kind kind = Text;
    int fontHeight = 0; // text steps
    int penWidth = 0; // line steps
    int x1 = 0, y1 = 0, x2 = 0,
        y2 = 0; // Text: top-left (x1, y1); CenteredText: top y1, centred on W
    QString text;
};

// The whole print job of a grid: rows[r][c] the cell texts, columnWidthsPx the
// grid's column widths on screen (a column prints twice as wide in 0.1 mm),
// titleLines the chart title, footLines the chart's foot: its first two
// non-empty lines (the statistics and the date) print below the bottom rule.
[[nodiscard]] std::vector<PrintStep> PrintGridSteps(const PrintPageSize &page,
    const QList<QStringList> &rows, const QList<int> &columnWidthsPx, const QStringList &titleLines,
    const QStringList &footLines);

// The printed header: every title line after five spaces, all in one text.
[[nodiscard]] QString PrintHeaderText(const QStringList &titleLines);
