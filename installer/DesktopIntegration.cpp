/*
 * Writes the launcher, MIME definition and icon into the user's own folders, and works out whether
 * the process may open serial ports. A launcher's text is built first, then stored whole by
 * writeWhole; the desktop database tools are run one at a time through runTool, which turns their
 * failures into text. Launcher and file association are tied together only by entryFileName and
 * Xdg::MimeTypeFor, so both sides must keep using these. CreateShorcut has to run before
 * RegisterFileType, which names the launcher but does not write it.
 */
#include "installer/DesktopIntegration.h"

#include "installer/InstallerTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// Outside tools are quick; a tool that hangs must not hang the installer.
constexpr int ToolTimeoutMs = 30000;

// When ok is false, error holds a text fit to show; output is filled only once the tool has ended
// by itself.
struct ToolResult
{
    bool ok = false;
    QString output;
    QString error;
};

ToolResult runTool(const QString &program, const QStringList &args)
{
    ToolResult r;
    const QString exe = QStandardPaths::findExecutable(program);
    // Looking the tool up first lets a missing tool be told apart from one that ran and failed.
    if (exe.isEmpty()) {
        r.error = QStringLiteral("%1 not found").arg(program);
        return r;
    }
    QProcess p;
    p.start(exe, args);
    // A tool that could not be started also ends up here and gets the same message. After the
    // kill, one more second lets the process end before p is destroyed.
    if (!p.waitForFinished(ToolTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        r.error = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    r.output = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // The exit code means something only after a normal exit, so a crashed tool fails whatever its
    // code is.
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!r.ok)
        r.error = QStringLiteral("%1 failed (%2)")
                      .arg(program, err.isEmpty() ? QString::number(p.exitCode()) : err);
    return r;
}

// QSaveFile writes to a temporary file and puts it in place on commit, so each early return leaves
// an older file at path untouched.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) return false;
    return f.commit();
}

// A desktop entry string value: backslash, new line, tab escaped.
QString stringValue(const QString &s)
{
    QString out;
    for (const QChar c : s) {
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

// Only the last suffix is cut: "/opt/QVX_202" gives "QVX_202.desktop", "/opt/a.b.bin" gives
// "a.b.desktop".
QString entryFileName(const QString &target)
{
    return QFileInfo(target).completeBaseName() + QLatin1String(".desktop");
}

QString homeDir()
{
    return qEnvironmentVariable("HOME", QDir::homePath());
}

} // namespace

namespace Xdg {

// Lower-casing makes "REP" and "rep" the same type.
QString MimeTypeFor(const QString &ext)
{
    return QLatin1String("application/x-qvx202-") + ext.toLower();
}

QString DataHome()
{
    // A relative value is ignored like an empty one, since it would depend on the current folder.
    const QString d = qEnvironmentVariable("XDG_DATA_HOME");
    if (!d.isEmpty() && QDir::isAbsolutePath(d)) return QDir::cleanPath(d);
    return QDir::cleanPath(homeDir() + QLatin1String("/.local/share"));
}

} // namespace Xdg

QString DesktopFolder()
{
    const ToolResult r = runTool(QStringLiteral("xdg-user-dir"), { QStringLiteral("DESKTOP") });
    if (!r.ok) return {};
    // The tool's output ends in a new line, hence the trim. Both paths are cleaned before
    // comparing, so a trailing slash does not hide that the answer is the home folder.
    const QString dir = QDir::cleanPath(r.output.trimmed());
    if (dir.isEmpty() || dir == QDir::cleanPath(homeDir()) || !QFileInfo(dir).isDir()) return {};
    return dir;
}

QString GetProgramsFolder()
{
    const QString dir = Xdg::DataHome() + QLatin1String("/applications");
    // The result of mkpath is not reported; if the folder can't be made, the later write into it
    // fails instead.
    QDir().mkpath(dir);
    return dir;
}

QString ExecArgument(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument must be quoted, or it would vanish from the command line.
    bool quote = arg.isEmpty();
    QString inner;
    for (const QChar c : arg) {
        if (reserved.contains(c)) quote = true;
        // These four characters are all in reserved too, so a backslash is added only where quotes
        // will surround it.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') inner += u'\\';
        inner += c;
        // A lone % starts a field code such as %f; doubled, it stands for itself and needs no
        // quotes.
        if (c == u'%') inner += u'%';
    }
    const QString exec = quote ? u'"' + inner + u'"' : inner;
    // The Exec value is itself a string value: its backslashes are doubled.
    QString out;
    // For example a$b becomes "a\$b" in quotes above and "a\\$b" here; a single backslash in the
    // argument ends up as four.
    for (const QChar c : exec) {
        if (c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

QString DesktopEntryText(const QString &target, const QString &workDir, const QString &args,
    const QString &description, const QString &mimeType)
{
    using namespace InstallerTexts;
    QString exec = ExecArgument(target);
    // args goes in as it is, so the caller must already have quoted and escaped it, with
    // ExecArgument for instance.
    if (!args.isEmpty()) exec += u' ' + args;
    // Added after the escaping so that its % stays single and the desktop puts the opened file's
    // path here.
    exec += QLatin1String(" %f");
    QStringList lines {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Version=1.0"),
        QStringLiteral("Name=") + EntryName,
        QStringLiteral("Name[fa]=") + EntryNameFa,
        QStringLiteral("GenericName=") + EntryGenericName,
        QStringLiteral("GenericName[fa]=") + EntryGenericNameFa,
        QStringLiteral("Comment=") + stringValue(description),
        QStringLiteral("Comment[fa]=") + EntryCommentFa,
        QStringLiteral("Exec=") + exec,
        QStringLiteral("Icon=") + Xdg::IconName,
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=Utility;"),
        QStringLiteral("MimeType=") + mimeType + u';',
    };
    // Index 10 is the place just after Exec and before Icon; adding or removing a line above Icon
    // means changing this number.
    if (!workDir.isEmpty()) lines.insert(10, QStringLiteral("Path=") + stringValue(workDir));
    return lines.join(u'\n') + u'\n';
}

QString MakeShellLink(const QString &target, int kind, const QString &subFolder,
    const QString &workDir, const QString &args, const QString &description)
{
    QString folder;
    switch (kind) {
    case ShortcutDesktop:
        folder = DesktopFolder();
        break;
    case ShortcutStartMenu:
        folder = GetProgramsFolder();
        break;
    case ShortcutGivenFolder:
        folder = subFolder;
        break;
    default:
        break; // no such place here
    }
    if (folder.isEmpty()) return {};
    QString path = folder + u'/';
    // For the given folder, subFolder is already the whole destination; for the other kinds it is
    // a level below the resolved folder.
    if (!subFolder.isEmpty() && kind != ShortcutGivenFolder) path += subFolder + u'/';
    path += entryFileName(target);
    const QString work = workDir.isEmpty() ? QFileInfo(target).absolutePath() : workDir;
    // Each launcher declares the "rep" type, whatever file type is registered later.
    const QString text = DesktopEntryText(
        target, work, args, description, Xdg::MimeTypeFor(QStringLiteral("rep")));
    if (!writeWhole(path, text.toUtf8())) return {};
    // A launcher on the desktop is started only when it is executable.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    return QDir::cleanPath(path);
}

// The Quick Launch call returns an empty path and is dropped, so at most two paths come back: the
// desktop entry, then the menu entry. The menu entry goes through the given-folder kind with the
// applications folder.
QStringList CreateShorcut(const QString &programPath)
{
    const QString work = QFileInfo(programPath).absolutePath();
    const QString description = InstallerTexts::EntryComment;
    QStringList written;
    for (const QString &p :
        { MakeShellLink(programPath, ShortcutQuickLaunch, {}, work, {}, description),
            MakeShellLink(programPath, ShortcutDesktop, {}, work, {}, description),
            MakeShellLink(
                programPath, ShortcutGivenFolder, GetProgramsFolder(), work, {}, description) }) {
        if (!p.isEmpty()) written << p;
    }
    return written;
}

QString MimeInfoXml(const QString &ext)
{
    const QString e = ext.toHtmlEscaped();
    // The four values are filled in by one arg call, so a % sequence inside a value is not taken
    // for a placeholder. The type name is lower-cased while the glob keeps the case of ext.
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"%1\">\n"
        "    <comment>%2</comment>\n"
        "    <comment xml:lang=\"fa\">%3</comment>\n"
        "    <sub-class-of type=\"text/plain\"/>\n"
        "    <generic-icon name=\"text-x-generic\"/>\n"
        "    <glob pattern=\"*.%4\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n")
        .arg(Xdg::MimeTypeFor(ext).toHtmlEscaped(), InstallerTexts::MimeComment.toHtmlEscaped(),
            InstallerTexts::MimeCommentFa.toHtmlEscaped(), e);
}

namespace {

// The icon of the menu entry, from the installer's own resources.
bool installIcon()
{
    QFile icon(QStringLiteral(":/installer/qvx202.svg"));
    if (!icon.open(QIODevice::ReadOnly)) return false;
    // The file name must equal the Icon value in the launcher, since the theme is searched by that
    // name.
    return writeWhole(Xdg::DataHome() + QLatin1String("/icons/hicolor/scalable/apps/")
            + Xdg::IconName + QLatin1String(".svg"),
        icon.readAll());
}

} // namespace

// Stops at the first required step that fails and leaves what earlier steps wrote in place. The
// XML must be on disk before update-mime-database runs, because that tool builds its database from
// the packages folder.
bool RegisterFileType(const QString &ext, const QString &programPath, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    const QString mimeDir = Xdg::DataHome() + QLatin1String("/mime");
    const QString xml
        = mimeDir + QLatin1String("/packages/qvx202-") + ext.toLower() + QLatin1String(".xml");
    if (!writeWhole(xml, MimeInfoXml(ext).toUtf8()))
        return fail(QStringLiteral("cannot write %1").arg(xml));
    ToolResult r = runTool(QStringLiteral("update-mime-database"), { mimeDir });
    if (!r.ok) return fail(r.error);
    (void)installIcon(); // without it the entry shows a generic icon
    // The menus' cache of MIME types; not every system has the tool.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
        (void)runTool(QStringLiteral("update-desktop-database"), { GetProgramsFolder() });
    // xdg-mime takes the launcher's file name, not its path, and the name must match the one
    // MakeShellLink wrote.
    r = runTool(QStringLiteral("xdg-mime"),
        { QStringLiteral("default"), entryFileName(programPath), Xdg::MimeTypeFor(ext) });
    if (!r.ok) return fail(r.error);
    return true;
}

QString SerialPortGroup(const QStringList &portGroups)
{
    // Empty names are passed over as well: {"root", "", "uucp"} gives "uucp".
    for (const QString &g : portGroups) {
        if (!g.isEmpty() && g != QLatin1String("root")) return g;
    }
    return QStringLiteral("dialout");
}

SerialAccess CheckSerialAccess()
{
    SerialAccess a;
    QStringList groups;
    // Device nodes are listed only with QDir::System. Sorting by name puts ttyACM before ttyS
    // before ttyUSB, which decides whose group SerialPortGroup meets first.
    const QFileInfoList ports
        = QDir(QStringLiteral("/dev"))
              .entryInfoList(
                  { QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*") },
                  QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &p : ports)
        groups << p.group();
    a.group = SerialPortGroup(groups);
    if (const passwd *pw = ::getpwuid(::geteuid())) a.user = QString::fromLocal8Bit(pw->pw_name);
    // Root opens the ports without being in the group, so membership is not looked at.
    if (::geteuid() == 0) {
        a.ok = true;
        return a;
    }
    const group *gr = ::getgrnam(a.group.toLocal8Bit().constData());
    if (!gr) return a; // no such group: nobody but root opens the ports
    // The effective group is compared separately because getgroups need not include it.
    if (::getegid() == gr->gr_gid) {
        a.ok = true;
        return a;
    }
    // Called with size 0, getgroups only returns the count, which sizes the buffer for the second
    // call. These are the groups the process got at login, so a fresh usermod does not show until
    // the user logs in again.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> mine(n > 0 ? n : 0);
    if (n > 0 && ::getgroups(n, mine.data()) == n) {
        for (const gid_t g : mine) {
            if (g == gr->gr_gid) a.ok = true;
        }
    }
    return a;
}

QString SerialAccessMessage(const SerialAccess &access)
{
    // With no known name, the literal $USER stays in the command for the user's shell to expand.
    const QString user = access.user.isEmpty() ? QStringLiteral("$USER") : access.user;
    return InstallerTexts::SerialGroupAdvice.arg(access.group, user);
}
