// The installer's settings: the maker's name and telephone shown in the
// window's caption. The defaults live here and nowhere else; a file
// "installer.ini" in the start-up folder may replace them (its name holds
// "install", so it is never copied into the installation).
#pragma once

#include <QString>

struct MakerSettings
{
    QString name = QStringLiteral("Halvard Instruments");
    QString telephone = QStringLiteral("021-555-0142"); // 555: a number no one answers
};

// The defaults, with [Maker] Name / Telephone of `folder`/installer.ini when
// that file exists and gives them.
[[nodiscard]] MakerSettings LoadMakerSettings(const QString &folder);

// "Setup  ver 3.0  " followed by the maker's name and telephone.
[[nodiscard]] QString InstallerCaption(const MakerSettings &maker);
