/*
 * Runs the whole installation in one pass and reports each step to the streams. The source is
 * checked before the destination is made, so a wrong folder changes nothing on disk. Later
 * failures return 1 but leave the files already copied.
 */
#include "installer/InstallRun.h"

#include "installer/DesktopIntegration.h"
#include "installer/InstallCopy.h"
#include "installer/InstallerTexts.h"

#include <QDir>
#include <QFileInfo>

int InstallTo(const QString &sourceDir, const QString &parent, QTextStream &out, QTextStream &err)
{
    // Absolute paths are needed because the launcher written later must work from any current
    // folder.
    const QString source = QDir::cleanPath(QFileInfo(sourceDir).absoluteFilePath());
    const QString installDir = InstallDirFor(QFileInfo(parent).absoluteFilePath());
    const QStringList names = ProgramFileList(source);
    if (FindMainProgram(source, names).isEmpty()) {
        err << "Installer: " << source
            << " is not a program folder: no main program (an executable named QVX_202) in it; "
               "nothing was copied"
            << Qt::endl;
        return 1;
    }
    QString why;
    if (!MakeInstallDir(installDir, &why)) {
        err << "Installer: " << why << Qt::endl;
        return 1;
    }
    out << "installing " << source << " into " << installDir << Qt::endl;
    const CopyResult copied = CopyProgramFiles(source, installDir, names);
    for (const QString &n : copied.copied)
        out << "copied " << n << Qt::endl;
    for (const QString &n : copied.left)
        out << "left out " << n << " (its name holds \"install\")" << Qt::endl;
    // A file that could not be copied is reported here but does not change the exit status by
    // itself.
    for (const QString &n : copied.failed)
        out << "could not copy " << n << Qt::endl;

    // Only advice: missing access to the ports does not make the installation fail.
    const SerialAccess access = CheckSerialAccess();
    if (access.ok)
        out << "serial ports: usable (group " << access.group << ")" << Qt::endl;
    else
        out << SerialAccessMessage(access) << Qt::endl;

    // The check above saw the main program in the source, but its copy may have failed.
    if (copied.mainProgram.isEmpty()) {
        err << "Installer: no main program (an executable named QVX_202) in " << source
            << "; no menu entry and no file type made" << Qt::endl;
        return 1;
    }
    out << "main program " << copied.mainProgram << Qt::endl;
    // The launchers come first, since RegisterFileType makes one of them the default by name.
    for (const QString &entry : CreateShorcut(copied.mainProgram))
        out << "menu entry " << entry << Qt::endl;
    if (!RegisterFileType(QStringLiteral("rep"), copied.mainProgram, &why)) {
        err << "Installer: " << why << Qt::endl;
        return 1;
    }
    out << "file type *.rep: " << Xdg::MimeTypeFor(QStringLiteral("rep")) << " opens with "
        << QFileInfo(copied.mainProgram).completeBaseName() << ".desktop" << Qt::endl;
    out << InstallerTexts::Installed << Qt::endl;
    return 0;
}
