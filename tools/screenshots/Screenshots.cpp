// qvx-screenshots [FOLDER]: starts the program's windows on the folder QVX202_HOME names
// (tools/screenshots/screenshots.sh makes it as the demo does) and saves into FOLDER (else
// $QVX_SCREENSHOTS_DIR, else docs/) PNGs of the main
// window on each page at 1366x768 and 1920x1080, every menu open, the about
// box, the header editor, the message window, a save dialog and the tiles' second
// page of a 20-logger site. Needs a real screen (Xvfb):
// open menus are separate windows and are taken from the screen.
#include "app/ProgramWindows.h"
#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "core/ui/WidgetDialogs.h"
#include "download/DownloadTexts.h"
#include "download/ui/Unit_wait2.h"
#include "link/Wait.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/HelpActions.h"
#include "viewer/ui/Unit1.h"
#include "viewer/ui/Unit_MyHelp.h"
#include "viewer/ui/Unit_comment.h"
#include "viewer/ui/Unit_message.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void settle(int ms = 400)
{
    (void)PauseFor(ms);
}

bool save(const QPixmap &picture, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = !picture.isNull() && picture.save(path, "PNG");
    std::fprintf(stderr, "%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// A window as the screen shows it. QWidget::grab() renders the children of a
// right-to-left window through the window's own painter, which lays out a
// left-to-right edit's "-10" as "10-": the screen shows what the user sees.
QPixmap onScreen(const QWidget &window)
{
    return window.screen()->grabWindow(window.winId());
}

// The screen around the main window: open menus are windows of their own.
QPixmap screenAround(const QWidget &form)
{
    const QRect r = form.frameGeometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SetUpApplication(app);
    QString out = qEnvironmentVariable("QVX_SCREENSHOTS_DIR", QStringLiteral("docs"));
    if (argc > 1) out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    // Nothing may wait for an answer or leave the program.
    ScriptedDialogs answers;
    setDialogs(&answers);
    Shell().openUrl = [](const QUrl &) { return true; };
    Shell().startDetached
        = [](const QString &, const QStringList &, const QString &) { return true; };

    int failures = 0;
    {
        ProgramWindows windows({});
        TForm1 &form = windows.mainWindow();
        const QSize sizes[] = { { 1366, 768 }, { 1920, 1080 } };
        for (const QSize &size : sizes) {
            const QString tag = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
            form.setGeometry(QRect(QPoint(0, 0), size));
            form.show();
            form.PageControl1->setCurrentWidget(form.TabSheet1);
            settle(800);
            failures += !save(onScreen(form), out, QStringLiteral("main-devices") + tag);

            // One click on the first sensor of the first tile reaches its chart.
            if (auto *sensor = form.findChild<QLineEdit *>(QStringLiteral("LE_D1_S1")))
                form.GB_DeviceName1Click(sensor);
            form.ShowMinMax1->setChecked(true);
            form.ShowMinMax1Click();
            settle();
            failures += !save(onScreen(form), out, QStringLiteral("main-chart") + tag);
            form.PageControl1->setCurrentWidget(form.TabTable);
            settle();
            failures += !save(onScreen(form), out, QStringLiteral("main-table") + tag);
            form.PageControl1->setCurrentWidget(form.TabChart);
        }

        // The menus, at the smaller size, over the chart.
        form.setGeometry(QRect(QPoint(0, 0), sizes[0]));
        settle();
        for (QMenu *menu : { form.File1, form.Read1, form.Option1, form.Insert1, form.Help1 }) {
            form.activateWindow();
            form.menuBar()->setActiveAction(menu->menuAction());
            settle();
            failures
                += !save(screenAround(form), out, QStringLiteral("menu-") + menu->objectName());
            menu->close();
            settle(200);
        }

        windows.aboutBox().show();
        settle();
        failures += !save(onScreen(windows.aboutBox()), out, QStringLiteral("about"));
        windows.aboutBox().hide();

        windows.headerEditor().show();
        settle();
        failures += !save(onScreen(windows.headerEditor()), out, QStringLiteral("header-editor"));
        windows.headerEditor().hide();

        windows.messages().addLine(DownloadTexts::DeviceUnreachable + QStringLiteral("c"));
        windows.messages().addLine(DownloadTexts::DeviceUnreachable + QStringLiteral("d"));
        windows.messages().showInFront();
        settle();
        failures += !save(onScreen(windows.messages()), out, QStringLiteral("messages"));
        windows.messages().hide();

        // The progress window of a download with devices side by side.
        {
            RunOverview o;
            o.devicesDone = 3;
            o.devicesTotal = 8;
            o.channelsDone = 13;
            o.channelsTotal = 30;
            for (const char *name : { "Cold store", "Hall", "Pharmacy 2" })
                o.underWay.append(DownloadTexts::OverviewRow.arg(QString::fromUtf8(name))
                                      .arg(2)
                                      .arg(4)
                                      .arg(17)
                                      .arg(30));
            windows.progress().setRunMaximum(o.channelsTotal);
            windows.progress().setRunPosition(o.channelsDone);
            windows.progress().setOverview(o);
            windows.progress().addStep(QStringLiteral("Cold store: reading Air a1 data ..."));
            windows.progress().addStep(QStringLiteral("Hall: reading Temp b1 data ..."));
            windows.progress().addStep(QStringLiteral("Hall: OK"));
            windows.progress().show();
            settle();
            failures += !save(
                onScreen(windows.progress()), out, QStringLiteral("download-side-by-side"));
            windows.progress().closeProgress();
        }
        // A save dialog as the program opens it: Persian, paths left to right,
        // in the documents folder, listing only the target's type.
        {
            QFileDialog dialog(
                &form, ViewerTexts::MenuSaveText, DocumentsFolder(), ViewerTexts::TextFilter);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            KeepPathsLeftToRight(dialog);
            dialog.selectFile(QStringLiteral("a1_Air.txt"));
            dialog.show();
            settle();
            failures += !save(onScreen(dialog), out, QStringLiteral("save-dialog"));
            dialog.hide();
        }

        // A site of 20 loggers: the tiles' second page and its pager.
        QTemporaryDir site;
        QStringList status { QStringLiteral("timeout = 500,300,1000") };
        for (int d = 1; d <= 20; ++d)
            status << QStringLiteral("device  =Logger %1,127.0.0.%1,Air,Door,,,%2,T,LAN,")
                          .arg(d)
                          .arg(QChar(u'a' + d - 1));
        if (site.isValid()
            && writeTextFile(site.filePath(QStringLiteral("DeviceStatus.txt")), status)) {
            const QByteArray home = qgetenv("QVX202_HOME");
            qputenv("QVX202_HOME", site.path().toLocal8Bit());
            form.FormCreate();
            form.PageControl1->setCurrentWidget(form.TabSheet1);
            form.ShowTilePage(1);
            settle();
            failures += !save(onScreen(form), out, QStringLiteral("main-devices-page2"));
            qputenv("QVX202_HOME", home);
        }
        form.close();
    }
    setDialogs(nullptr);
    return failures == 0 ? 0 : 1;
}
