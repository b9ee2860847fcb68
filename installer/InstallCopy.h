// Copying the start-up folder into the installation folder. Qt Core only; the
// window and the headless run both call these.
#pragma once

#include <QString>
#include <QStringList>

// The ordinary files of `folder` (no folders, no hidden files, no devices or
// broken links), sorted by name: the window's hidden file list.
[[nodiscard]] QStringList ProgramFileList(const QString &folder);

// A name holding the lower-case text "install" is never copied ("Install" is).
[[nodiscard]] bool ShouldCopy(const QString &name);

// The main program is an executable file (the ".exe" of the Windows build)
// whose name holds "QVX_202" or "ترم".
[[nodiscard]] bool IsMainProgramName(const QString &name, bool executable);

// The name of the main program among the files of `sourceDir` that would be
// copied; empty when there is none: the folder is not a program folder, and
// nothing should be copied from it.
[[nodiscard]] QString FindMainProgram(const QString &sourceDir, const QStringList &names);

// `parent` + "/QVX202"; a root folder gives "/QVX202".
[[nodiscard]] QString InstallDirFor(const QString &parent);

// Makes `dir` (and missing parents) unless it exists; on failure `error`
// says why.
[[nodiscard]] bool MakeInstallDir(const QString &dir, QString *error);

struct CopyResult
{
    QStringList copied; // names, in copy order
    QStringList failed; // could not be read or written: skipped silently
    QStringList left; // names holding "install"
    QString mainProgram; // full path in the installation folder; empty: none
};

// Copies each of `names` that ShouldCopy allows from sourceDir into
// installDir, replacing a file of that name (through a temporary file in the
// same folder, so a failed copy leaves the old file), and makes each copy
// writable by its owner, keeping its other permissions (the executable bit).
// The first name is copied too.
[[nodiscard]] CopyResult CopyProgramFiles(
    const QString &sourceDir, const QString &installDir, const QStringList &names);
