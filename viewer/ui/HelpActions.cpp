#include "viewer/ui/HelpActions.h"

#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "core/Unit_Dev.h"
#include "viewer/MakerInfo.h"
#include "viewer/ViewerTexts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

ShellHooks &Shell()
{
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
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

void OpenMakerSite()
{
    (void)Shell().openUrl(QUrl(Maker().webAddress));
}

void OpenHelpDocument()
{
    // A missing document is left to the desktop, as the shell's answer is ignored.
    const QString path = findFileNoCase(QDir::currentPath(), ViewerTexts::HelpFileName);
    (void)Shell().openUrl(QUrl::fromLocalFile(path));
}

void OpenProgramFolder()
{
    (void)Shell().openUrl(QUrl::fromLocalFile(ProgSet.RootDir));
}

void StartMailProgram()
{
    const QString program = inCurrentFolder(ViewerTexts::MailProgramName);
    if (program.isEmpty()) {
        dialogs().showMessage(ViewerTexts::MsgNoMailProgram);
        return;
    }
    (void)Shell().startDetached(program, {}, QFileInfo(program).absolutePath());
}
