// The installation without windows (`Installer --to FOLDER`): the same steps
// as the Install button, in the same order, reported line by line.
#pragma once

#include <QString>
#include <QTextStream>

// Installs the files of `sourceDir` into `parent`/QVX202. Writes what it did
// to `out` and the reason of a failure to `err`. Returns the exit status:
// 0 installed, 1 the folder can't be made, no main program was found or the
// association failed.
[[nodiscard]] int InstallTo(
    const QString &sourceDir, const QString &parent, QTextStream &out, QTextStream &err);
