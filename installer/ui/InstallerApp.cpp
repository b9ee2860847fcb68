/*
 * Sets the look shared by the installer's windows and shows each message in a box with an OK
 * button.
 */
#include "installer/ui/InstallerApp.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>

void SetUpInstallerApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Installer"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QString family = QStringLiteral("Noto Sans Arabic");
    if (QFontDatabase::families().contains(QStringLiteral("Vazirmatn")))
        family = QStringLiteral("Vazirmatn");
    QFont font = app.font();
    font.setFamilies({ family, QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") });
    QApplication::setFont(font);
}

void BoxMessages::showMessage(const QString &text)
{
    QMessageBox box(
        QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok);
    // exec() runs its own event loop, so the caller goes on only after the box is closed.
    box.exec();
}
