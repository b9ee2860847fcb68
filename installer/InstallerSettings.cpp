/*
 * Reads the maker's details from an optional ini file and builds the window caption from them.
 */
#include "installer/InstallerSettings.h"

#include "installer/InstallerTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

MakerSettings LoadMakerSettings(const QString &folder)
{
    MakerSettings maker;
    const QString path = QDir(folder).filePath(QStringLiteral("installer.ini"));
    if (!QFileInfo(path).isFile()) return maker;
    QSettings ini(path, QSettings::IniFormat);
    // The built-in value is passed as the fallback, so a file giving only one key leaves the other
    // at its default.
    maker.name = ini.value(QStringLiteral("Maker/Name"), maker.name).toString();
    maker.telephone = ini.value(QStringLiteral("Maker/Telephone"), maker.telephone).toString();
    return maker;
}

QString InstallerCaption(const MakerSettings &maker)
{
    return InstallerTexts::CaptionPrefix + maker.name + QLatin1Char(' ') + maker.telephone;
}
