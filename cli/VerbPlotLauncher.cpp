// qvx plot and qvx report: run qvx-plot from qvx's own folder with the same
// arguments. The chart code needs Qt Widgets; keeping it in its own program spares every other
// verb the loading of the window stack at process start.
#include "cli/Verbs.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cstdio>

namespace {
int runPlotter(const QStringList &args)
{
    const QString program
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qvx-plot"));
    QProcess plot;
    plot.setProcessChannelMode(QProcess::ForwardedChannels);
    plot.setInputChannelMode(QProcess::ForwardedInputChannel);
    std::fflush(stdout);
    std::fflush(stderr);
    plot.start(program, args);
    if (!plot.waitForStarted(-1)) {
        std::fprintf(stderr, "qvx: cannot run %s: %s\n", program.toLocal8Bit().constData(),
            plot.errorString().toLocal8Bit().constData());
        return 1;
    }
    plot.waitForFinished(-1);
    if (plot.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "qvx: %s ended abnormally\n", program.toLocal8Bit().constData());
        return 1;
    }
    return plot.exitCode();
}
} // namespace

int verbPlotLauncher(const QStringList &args)
{
    return runPlotter(args);
}

int verbReportLauncher(const QStringList &args)
{
    return runPlotter(QStringList { QStringLiteral("report") } + args);
}
