// Drawing the month chart (Chart1) on a QCustomPlot: the design-time look of
// the five series, the limit lines, a built month view, title, foot and the
// left-axis caption; and saving or printing the chart. Shared by TForm1 and
// the screenless "qvx plot".
#pragma once

#include "viewer/MonthView.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QCustomPlot;
class QCPItemText;
class QPainter;
class QPrinter;

// Series positions as the code addresses them.
enum ChartSeries {
    PosLowLimit = 0,
    PosDailyMax = 1,
    PosSensor = 2,
    PosDailyMin = 3,
    PosHighLimit = 4
};

// Gives the plot its five series, title and foot elements, legend on top,
// fixed bottom axis 1..32, rectangle zoom (double-click resets). footSpace:
// pixels kept free under the foot (the window's month buttons sit there).
void SetupChart1(QCustomPlot *chart, int footSpace = 0);
// Clears all five series and draws the two limit lines from x = 0 to x = 32.
void DrawLimitLines(QCustomPlot *chart, double low, double high);
// Clears series 3, 1, 2 and 0 (with the value labels); the upper limit line stays.
void ClearChartAtShow(QCustomPlot *chart);
// Replaces series 1, 2 and 3, the value labels and the foot with the view.
void DrawMonthView(QCustomPlot *chart, const MonthView &view);
// Where a daily min/max value label is drawn, in the chart's pixels: its
// text measured with the label's font, placed by its position alignment.
// Needs a laid-out chart (after replot).
[[nodiscard]] QRectF ValueLabelRect(const QCPItemText *label);
// The daily min/max value labels of the chart, left to right.
[[nodiscard]] QList<QCPItemText *> ValueLabels(QCustomPlot *chart);
// Removes the value labels that would overlap one kept before, going left
// to right; returns how many went. Needs a laid-out chart (after replot).
int ThinValueLabels(QCustomPlot *chart);
void SetChartTitle(QCustomPlot *chart, const QStringList &lines);
void SetChartFoot(QCustomPlot *chart, const QStringList &lines);
[[nodiscard]] QStringList ChartFoot(QCustomPlot *chart);
void SetLeftAxisCaption(QCustomPlot *chart, const QString &caption);
// Bottom axis back to 1..32, left axis scaled to the data.
void ResetChartZoom(QCustomPlot *chart);

enum class PictureFormat { Png, Svg, Pdf };
// The format a name asks for by its extension; false when it names none of them.
[[nodiscard]] bool PictureFormatOf(const QString &fileName, PictureFormat &format);
// The chart rendered at width x height pixels (points for PDF); empty on failure.
[[nodiscard]] QByteArray RenderChart(
    QCustomPlot *chart, PictureFormat format, int width, int height);
// Renders and writes the picture atomically.
[[nodiscard]] bool SaveChartPicture(QCustomPlot *chart, const QString &fileName,
    PictureFormat format, int width, int height, QString *error = nullptr);
// Prints the chart on one page, stretched to the printable area less 2 % on each side.
void PrintChart(QCustomPlot *chart, QPrinter &printer);
