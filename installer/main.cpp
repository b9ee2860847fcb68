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

namespace {

const char *const Usage = "usage: Installer [--to FOLDER]\n";

// Answered before any application object exists: no display is needed.
void printHelp()
{
    std::printf("Usage: Installer [--to FOLDER]\n"
                "Copy the program folder it is started from into FOLDER/QVX202 for this user,\n"
                "with menu and desktop entries and the *.rep file type.\n\n"
                "Without options it opens its window. It refuses, copying nothing, when the\n"
                "folder it is started from holds no QVX_202 program.\n\n"
                "Options:\n"
                "  --to FOLDER     install into FOLDER/QVX202 without windows, printing each step\n"
                "  -h, --help      display this help and exit\n"
                "  -V, --version   output version information and exit\n\n"
                "Exit status: 0 installed, 1 not installed (the reason on stderr), 2 wrong usage.\n"
                "Full documentation: man qvx202-installer\n");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printHelp();
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("Installer (QVX 202) %s\n", QVX_VERSION);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--to") == 0) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (argc != 3 || argv[2][0] == '\0') {
            err << Usage;
            return 2;
        }
        return InstallTo(QDir::currentPath(), QString::fromLocal8Bit(argv[2]), out, err);
    }
    if (argc >= 2) {
        std::fputs(Usage, stderr);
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
