// qvx plot and qvx report: run qvx-plot with the same arguments, from qvx's own
// folder (a build tree, a copied program folder) or, installed, from the
// package's private program folder ../libexec/qvx202. The chart code needs Qt Widgets; keeping it
// in its own program spares every other verb the loading of the window stack at process start.
#include "cli/Verbs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {
QString plotterPath()
{
    const QDir own(QCoreApplication::applicationDirPath());
    const QString beside = own.filePath(QStringLiteral("qvx-plot"));
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString installed
        = QDir::cleanPath(own.filePath(QStringLiteral("../libexec/qvx202/qvx-plot")));
    return QFileInfo(installed).isExecutable() ? installed : beside;
}

int runPlotter(const QStringList &args)
{
    const QString program = plotterPath();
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
