// QVX_202: the desktop program. Creates the eight windows in their fixed order
// and runs the event loop; the main window is shown when the loop starts and
// the program ends when it is closed.
#include "app/ProgramWindows.h"
#include "core/Unit_Dev.h"
#include "core/ui/WidgetDialogs.h"
#include "ledger/LedgerRecorder.h"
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
    int rc = 0;
    {
        ProgramWindows windows(args);
        // The station key, and on a folder's first run its "adopted" records.
        QString error;
        if (!recorder.ledgerOf(ProgSet.RootDir).open(&error)) dialogs().showMessage(error);
        windows.mainWindow().showMaximized();
        rc = QApplication::exec();
    }
    setDialogs(nullptr);
    return rc;
}
