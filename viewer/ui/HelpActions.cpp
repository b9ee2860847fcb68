/*
 * Opens the maker's site, the help document, the program folder and the mail program by way of one
 * replaceable pair of functions. The help document is looked for in an ordered folder list, and
 * the first match is handed to the desktop. Where a document, folder or program is not found or
 * not opened, the user gets a message naming what was tried, or that the mail program is absent.
 */
#include "viewer/ui/HelpActions.h"

#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "core/Unit_Dev.h"
#include "viewer/MakerInfo.h"
#include "viewer/ViewerTexts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

ShellHooks &Shell()
{
    // One object for the whole process, returned by reference: a function assigned to it stays in
    // force for later calls until it is assigned again.
    static ShellHooks hooks {
        [](const QUrl &url) { return QDesktopServices::openUrl(url); },
        [](const QString &program, const QStringList &args, const QString &folder) {
            return QProcess::startDetached(program, args, folder);
        },
    };
    return hooks;
}

namespace {

// `name` in the current folder, matched without regard to letter case; empty
// when there is no such file.
QString inCurrentFolder(const QString &name)
{
    const QString path = findFileNoCase(QDir::currentPath(), name);
    // The file check keeps a folder that happens to bear the name from being taken for the
    // program.
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

void OpenMakerSite()
{
    (void)Shell().openUrl(QUrl(Maker().webAddress));
}

QStringList HelpDocumentFolders(
    const QString &currentDir, const QString &programDir, const QString &rootDir)
{
    QStringList folders;
    const auto add = [&folders](const QString &folder) {
        if (folder.isEmpty()) return;
        // Paths are cleaned before they are compared. With the program in /usr/bin,
        // "/usr/bin/../share/doc/qvx202" becomes "/usr/share/doc/qvx202", and the fixed folder
        // added next is dropped as a duplicate.
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean)) folders.append(clean);
    };
    add(currentDir);
    add(programDir);
    // An empty program folder would turn this into a path relative to the current folder, so it is
    // skipped.
    if (!programDir.isEmpty())
        add(QDir(programDir).filePath(QStringLiteral("../share/doc/qvx202")));
    add(QStringLiteral("/usr/share/doc/qvx202"));
    add(rootDir);
    return folders;
}

QString FindHelpDocument(const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString path = findFileNoCase(folder, ViewerTexts::HelpFileName);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

void OpenHelpDocument(const QString &rootDir)
{
    const QStringList folders
        = HelpDocumentFolders(QDir::currentPath(), QCoreApplication::applicationDirPath(), rootDir);
    const QString path = FindHelpDocument(folders);
    if (path.isEmpty()) {
        QStringList shown;
        for (const QString &f : folders)
            shown.append(ViewerTexts::LeftToRight(f));
        dialogs().showMessage(ViewerTexts::MsgNoHelpDocument.arg(shown.join(u'\n')));
        return;
    }
    if (!Shell().openUrl(QUrl::fromLocalFile(path)))
        dialogs().showMessage(ViewerTexts::MsgNoPdfViewer.arg(ViewerTexts::LeftToRight(path)));
}

void OpenProgramFolder(const QString &rootDir)
{
    if (!Shell().openUrl(QUrl::fromLocalFile(rootDir)))
        dialogs().showMessage(ViewerTexts::MsgNoFileManager.arg(ViewerTexts::LeftToRight(rootDir)));
}

void StartMailProgram()
{
    // The program is started by its full path, with its own folder as working folder.
    const QString program = inCurrentFolder(ViewerTexts::MailProgramName);
    if (program.isEmpty()) {
        dialogs().showMessage(ViewerTexts::MsgNoMailProgram);
        return;
    }
    (void)Shell().startDetached(program, {}, QFileInfo(program).absolutePath());
}
