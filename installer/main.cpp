// Installer: copies the folder it is started from into a chosen folder's
// QVX202 sub-folder and makes the menu and desktop entries and the report-file
// association for the user. `Installer --to FOLDER` does the same without
// windows.
#include "installer/InstallRun.h"
#include "installer/ui/InstallerApp.h"
#include "installer/ui/Unit1.h"
#include "installer/ui/Unit2.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], "--to") == 0) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (argc != 3 || argv[2][0] == '\0') {
            err << "usage: Installer [--to FOLDER]" << Qt::endl;
            return 2;
        }
        return InstallTo(QDir::currentPath(), QString::fromLocal8Bit(argv[2]), out, err);
    }
    if (argc >= 2) {
        std::fprintf(stderr, "usage: Installer [--to FOLDER]\n");
        return 2;
    }
    QApplication app(argc, argv);
    SetUpInstallerApplication(app);
    BoxMessages boxes;
    setMessageDoor(&boxes);
    int rc = 0;
    {
        TForm2 help;
        TForm1 form(&help, QDir::currentPath());
        form.show();
        rc = QApplication::exec();
    }
    setMessageDoor(nullptr);
    return rc;
}
