// qvx plot REPORT [--month M] [--avg H] [--minmax] [--no-stats] --out FILE [--size WxH]
// Renders the month chart as the main window draws it, without a display;
// the file's extension (.png, .svg, .pdf) chooses the format.
#include "cli/VerbView.h"
#include "cli/Verbs.h"
#include "viewer/ui/ChartDraw.h"

#include <qcustomplot.h>

#include <cstdio>

int verbPlot(const QStringList &args)
{
    ViewRequest request;
    QString error;
    PictureFormat format = PictureFormat::Png;
    const bool parsed = ParseViewRequest(args, true, request, &error);
    if (parsed && !PictureFormatOf(request.out, format))
        error = QStringLiteral("--out must end in .png, .svg or .pdf");
    if (!parsed || !error.isEmpty()) {
        std::fprintf(stderr,
            "%s\nusage: qvx plot REPORT [--month M] [--avg H] [--minmax] "
            "[--no-stats] --out FILE [--size WxH]\n",
            error.toUtf8().constData());
        return 2;
    }
    Chart_rec ChartInfo;
    MonthComments comments;
    MonthView view;
    const auto report = std::make_unique<LoadedReport>();
    if (const int rc = LoadViewForCli(request, ChartInfo, comments, view, *report)) return rc;

    QCustomPlot chart;
    chart.resize(request.width, request.height);
    SetupChart1(&chart);
    DrawLimitLines(&chart, ChartInfo.hys1L, ChartInfo.hys1H);
    DrawMonthView(&chart, view);
    const QString name = ReportName(request.report);
    SetLeftAxisCaption(&chart, LeftAxisCaption(ChartInfo.Dev_Type, ChartInfo.Sensor_Type, name));
    // No program folder is read here, so no header lines above the sensor's name.
    SetChartTitle(&chart, ChartTitleLines(QStringList(), name));
    chart.replot();
    if (!SaveChartPicture(&chart, request.out, format, request.width, request.height, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    return 0;
}
