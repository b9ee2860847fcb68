// The maker's details the program shows and opens: the only place they are
// set. The defaults name no real company; an installer or a test may change
// them through Maker() before the windows use them.
#pragma once

#include <QString>

struct MakerSettings
{
    QString name = QStringLiteral("Halvard");
    QString webAddress = QStringLiteral("https://halvard.example");
    QString mailAddress = QStringLiteral("support@halvard.example");
};

[[nodiscard]] inline MakerSettings &Maker()
{
    static MakerSettings settings;
    return settings;
}
