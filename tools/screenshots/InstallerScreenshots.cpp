// Saves pictures of the installer window and its help window for docs/
// (run under Xvfb: xvfb-run build/tools/installer-screenshots docs).
#include "installer/ui/InstallerApp.h"
#include "installer/ui/Unit1.h"
#include "installer/ui/Unit2.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SetUpInstallerApplication(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir disc;
    for (const char *name : { "QVX_202", "DeviceStatus.txt", "Installer" }) {
        QFile f(disc.filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::WriteOnly)) return 1;
    }
    TForm2 help;
    TForm1 form(&help, disc.path());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    QTest::qWait(500); // the folder tree fills in the background
    form.SelectFolder(QDir::homePath());
    QTest::qWait(300);
    if (!form.grab().save(out + QStringLiteral("/installer.png"))) return 1;
    form.Button1Click();
    if (!QTest::qWaitForWindowExposed(&help)) return 1;
    QTest::qWait(200);
    return help.grab().save(out + QStringLiteral("/installer-help.png")) ? 0 : 1;
}
