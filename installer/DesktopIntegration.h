// The installer's desktop steps in their freedesktop form, all per user and
// without root: shortcuts are .desktop entries, the report extension is a
// shared-mime-info type made the default for our entry with xdg-mime, and
// registering the serial control becomes a check that the user may open
// serial ports. Outside tools run through QProcess with argument lists, never
// through a shell. Qt Core only.
#pragma once

#include <QString>
#include <QStringList>

namespace Xdg {
// The MIME type of a report file ("rep" gives application/x-qvx202-rep).
[[nodiscard]] QString MimeTypeFor(const QString &ext);
// $XDG_DATA_HOME, or $HOME/.local/share when unset or empty.
[[nodiscard]] QString DataHome();
// The name the icon is installed under in the hicolor theme.
inline const QString IconName = QStringLiteral("qvx202");
} // namespace Xdg

// Shortcut locations; the Windows build's Quick Launch and Send To have no
// freedesktop counterpart and are skipped as unnamed locations are.
enum ShortcutKind {
    ShortcutDesktop = 0,
    ShortcutQuickLaunch = 1,
    ShortcutSendTo = 2,
    ShortcutStartMenu = 3,
    ShortcutGivenFolder = 4,
};

// The desktop folder from `xdg-user-dir DESKTOP`; empty when the tool is
// missing, names the home folder itself (no desktop) or the folder is absent.
[[nodiscard]] QString DesktopFolder();

// The applications menu folder, $XDG_DATA_HOME/applications (made when missing).
[[nodiscard]] QString GetProgramsFolder();

// One Exec argument quoted as the desktop entry format asks (quotes when
// needed, \ " ` $ escaped inside them, % doubled), then escaped as a string
// value (\ doubled).
[[nodiscard]] QString ExecArgument(const QString &arg);

// The text of a desktop entry that starts `target` with the opened file.
[[nodiscard]] QString DesktopEntryText(const QString &target, const QString &workDir,
    const QString &args, const QString &description, const QString &mimeType);

// Writes the desktop entry for `target` ("<target's base name>.desktop") into
// the folder of `kind`; returns its path, empty when none was written.
QString MakeShellLink(const QString &target, int kind, const QString &subFolder,
    const QString &workDir, const QString &args, const QString &description);

// The menu and desktop entries for the program; returns the paths written.
QStringList CreateShorcut(const QString &programPath);

// The shared-mime-info document of the type: glob *.ext, a text sub-class.
[[nodiscard]] QString MimeInfoXml(const QString &ext);

// Writes the MIME type into $XDG_DATA_HOME/mime/packages, runs
// update-mime-database, installs the icon, and makes the program's entry the
// default for the type with xdg-mime. False with `error` when a step fails.
[[nodiscard]] bool RegisterFileType(const QString &ext, const QString &programPath, QString *error);

// The group a user must be in to open serial ports: the group owning the
// first port in `portGroups` that is not root's, else "dialout".
[[nodiscard]] QString SerialPortGroup(const QStringList &portGroups);

struct SerialAccess
{
    bool ok = false;
    QString group; // the serial-port group
    QString user;
};

// Looks at /dev/ttyS*, ttyUSB*, ttyACM* and this process's groups.
[[nodiscard]] SerialAccess CheckSerialAccess();

// The advice shown when the user can't open serial ports.
[[nodiscard]] QString SerialAccessMessage(const SerialAccess &access);
