// QVX_202: the desktop program. Creates the eight windows in their fixed order
// and runs the event loop; the main window is shown when the loop starts and
// the program ends when it is closed.
#include "app/ProgramWindows.h"
#include "core/Unit_Dev.h"
#include "core/ui/WidgetDialogs.h"
#include "ledger/LedgerRecorder.h"
#include "sitedb/StationPush.h"
#include "sitedb/ui/SiteView.h"
#include "viewer/ui/Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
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
        if (!recorder.ledgerOf(ProgSet.RootDir).open(&error)) dialogs().showMessage(error);
        windows.mainWindow().showMaximized();
        if (!site.isEmpty()) (void)OpenSiteView(&windows.mainWindow(), site);
        rc = QApplication::exec();
        WaitForSitePushes();
    }
    setDialogs(nullptr);
    return rc;
}
