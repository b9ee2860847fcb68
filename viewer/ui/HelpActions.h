// The Help menu's reach outside the program: the maker's web site, the help
// document, the program folder and the e-mail program. Everything opened goes
// through Shell(), so tests record it instead of starting a browser; programs
// start with an argument list, never through a shell.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

struct ShellHooks
{
    // The desktop's "open" (default browser, PDF viewer, file manager).
    std::function<bool(const QUrl &)> openUrl;
    // Starts a program without waiting; arguments as a list.
    std::function<bool(const QString &program, const QStringList &args, const QString &folder)>
        startDetached;
};
// QDesktopServices::openUrl and QProcess::startDetached unless replaced.
[[nodiscard]] ShellHooks &Shell();

// The maker's web address in the default browser (site1Click, Label_siteClick).
void OpenMakerSite();
// The folders searched for the help document, in order: the current folder,
// the program's own folder (a build tree, a copied program folder), the
// package's doc folder beside an installed program and /usr/share/doc/qvx202,
// then the program folder (RootDir). No folder twice.
[[nodiscard]] QStringList HelpDocumentFolders(
    const QString &currentDir, const QString &programDir, const QString &rootDir);
// The first "Software Help.pdf" in `folders` (letter case ignored); empty when none.
[[nodiscard]] QString FindHelpDocument(const QStringList &folders);
// Opens the help document in the desktop's PDF viewer (pdfHelpClick); rootDir:
// the program folder, searched last. Says so when no document is found (naming
// the folders searched) or nothing opens it.
void OpenHelpDocument(const QString &rootDir);
// The program folder rootDir in the file manager (openfolder1Click); says so,
// naming the folder, when no file manager opens it.
void OpenProgramFolder(const QString &rootDir);
// "Postbox.exe" of the current folder, started without arguments; without it the
// not-found message (Label_mailClick, mailto1Click).
void StartMailProgram();
