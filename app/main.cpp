// QVX_202: the desktop program. Creates the eight windows in their fixed order
// and runs the event loop; the main window is shown when the loop starts and
// the program ends when it is closed.
#include "app/ProgramWindows.h"
#include "core/ShamsiCalendar.h"
#include "core/Unit_Dev.h"
#include "core/ui/WidgetDialogs.h"
#include "ledger/LedgerRecorder.h"
#include "sitedb/StationPush.h"
#include "sitedb/ui/SiteView.h"
#include "viewer/ui/Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// QVX202_QUIT_WHEN_SHOWN (the start-up benchmark): the program ends once the
// main window has been painted for the first time.
class QuitWhenPainted : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    Clock::keepLocalZoneLoaded();
    // Answered before the application object exists, so they need no display.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: QVX_202 [REPORT]\n"
                    "The QVX 202 desktop program: download, chart and watch the logs of\n"
                    "environmental data loggers. REPORT, a .rep file, opens on the chart page.\n\n"
                    "Options:\n"
                    "  -h, --help      display this help and exit\n"
                    "  -V, --version   output version information and exit\n\n"
                    "The program folder is $QVX202_HOME, else the program's own folder when it\n"
                    "is writable, else ~/.local/share/qvx202.\n"
                    "Full documentation: man QVX_202; the command line: qvx --help\n");
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("QVX_202 (QVX 202) %s\n", QVX_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    SetUpApplication(app);
    WidgetDialogs widgetDialogs;
    setDialogs(&widgetDialogs);
    // Every write of a report, DeviceStatus.txt, Last_refresh.txt or
    // SettingsLog.txt is recorded in its folder's Ledger.txt.
    LedgerRecorder &recorder = InstallLedgerRecorder();

    QStringList args = QApplication::arguments();
    args.removeFirst();
    // "--site URL": the site view opens beside the main window (./run demo-site).
    QString site;
    if (const qsizetype at = args.indexOf(QStringLiteral("--site"));
        at >= 0 && at + 1 < args.size()) {
        site = args[at + 1];
        args.remove(at, 2);
    }
    int rc = 0;
    {
        ProgramWindows windows(args);
        // The station key, and on a folder's first run its "adopted" records.
        QString error;
        if (!recorder.ledgerOf(windows.state().ProgSet.RootDir).open(&error))
            dialogs().showMessage(error);
        QuitWhenPainted quitWhenPainted;
        if (qEnvironmentVariableIsSet("QVX202_QUIT_WHEN_SHOWN"))
            windows.mainWindow().installEventFilter(&quitWhenPainted);
        windows.mainWindow().showMaximized();
        if (!site.isEmpty())
            (void)OpenSiteView(windows.state().ProgSet, &windows.mainWindow(), site);
        rc = QApplication::exec();
        WaitForSitePushes();
    }
    setDialogs(nullptr);
    return rc;
}
