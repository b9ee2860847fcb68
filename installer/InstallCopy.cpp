/*
 * Chooses which files of a program folder belong to the installation and copies them one by one.
 * FindMainProgram lets a caller refuse a wrong folder before anything is written; CopyProgramFiles
 * then applies the same two name rules while copying, so both steps agree on what counts as the
 * main program.
 */
#include "installer/InstallCopy.h"

#include "installer/InstallerTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QStringList ProgramFileList(const QString &folder)
{
    // QDir::System is left out: it would bring in devices, sockets and
    // broken links.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

bool ShouldCopy(const QString &name)
{
    return !name.contains(QLatin1String("install"), Qt::CaseSensitive);
}

bool IsMainProgramName(const QString &name, bool executable)
{
    return executable
        && (name.contains(QLatin1String("QVX_202")) || name.contains(QStringLiteral("ترم")));
}

QString FindMainProgram(const QString &sourceDir, const QStringList &names)
{
    const QDir src(sourceDir);
    for (const QString &name : names) {
        if (ShouldCopy(name)
            && IsMainProgramName(name, QFileInfo(src.filePath(name)).isExecutable()))
            return name;
    }
    return {};
}

QString InstallDirFor(const QString &parent)
{
    // Cleaning drops a trailing slash except for the root: "/home/a/" gives "/home/a/QVX202" and
    // "/" gives "/QVX202", never a double slash.
    QString p = QDir::cleanPath(parent);
    if (!p.endsWith(u'/')) p += u'/';
    return p + InstallerTexts::InstallSubFolder;
}

bool MakeInstallDir(const QString &dir, QString *error)
{
    const QFileInfo info(dir);
    if (info.isDir()) return true;
    // Tested before mkpath so that a file in the way gets its own message.
    if (info.exists()) {
        if (error) *error = QStringLiteral("%1 exists and is not a folder").arg(dir);
        return false;
    }
    if (QDir().mkpath(dir)) return true;
    if (error) *error = QStringLiteral("cannot make %1 (no permission or no such place)").arg(dir);
    return false;
}

namespace {

bool copyOne(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) return false; // the QSaveFile is discarded, the old file stays
        if (n == 0) break;
        if (out.write(buffer, n) != n) return false;
    }
    if (!out.commit()) return false;
    // Files from a read-only medium would otherwise give read-only copies, which a later
    // installation could not replace.
    const QFile::Permissions writable
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    return QFile::setPermissions(to, in.permissions() | writable);
}

} // namespace

CopyResult CopyProgramFiles(
    const QString &sourceDir, const QString &installDir, const QStringList &names)
{
    CopyResult r;
    const QDir src(sourceDir);
    const QDir dst(installDir);
    // One failed file does not stop the others; it is only listed.
    for (const QString &name : names) {
        if (!ShouldCopy(name)) {
            r.left << name;
            continue;
        }
        const QString to = dst.filePath(name);
        if (!copyOne(src.filePath(name), to)) {
            r.failed << name;
            continue;
        }
        r.copied << name;
        // The executable bit is read from the finished copy. If several names match, the last one
        // stays.
        if (IsMainProgramName(name, QFileInfo(to).isExecutable())) r.mainProgram = to;
    }
    return r;
}
