// qvx-plot: the qvx verbs that draw (plot, report). It links the window stack (Qt Widgets
// and QCustomPlot) so that qvx itself does not: `qvx plot ARGS` runs this
// program with the same arguments (`qvx report ARGS` with "report" first), its output and exit
// status passed through.
#include "cli/Verbs.h"
#include "core/ShamsiCalendar.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Clock::keepLocalZoneLoaded();
    // Drawing needs a QApplication; without a screen it takes Qt's offscreen
    // platform before the application object exists.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (!args.isEmpty() && args.first() == u"report") return verbReport(args.mid(1));
    return verbPlot(args);
}
