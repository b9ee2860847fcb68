// The one table the settings pages are built from: every control bound to a
// key of the device's settings or status document, with its kind, caption,
// whether only the expert unlock enables it, and where it stands (page and
// group). The window makes its widgets from it and names them "LE_" + section
// + "_" + key; the command line builds its plain model from the same rows.
#pragma once

#include <QString>
#include <QStringList>

#include <span>

// The control's text hint in the form: "Number" and "Text" are edits, a list
// is a drop-down whose item index is the value.
enum class ControlKind { Number, Text, List };

enum class SettingsPageId { Device, Sensors, Network, Phone, Status };

struct SettingDef
{
    QString section;
    QString key;
    ControlKind kind;
    QString caption;
    bool fixed; // disabled until the expert unlock
    SettingsPageId page;
    QString group; // group box caption on the page; empty: the page itself
    QStringList items; // the drop-down's items (lists only)

    [[nodiscard]] QString name() const { return ControlName(section, key); }
    static QString ControlName(const QString &section, const QString &key)
    {
        return QStringLiteral("LE_") + section + u'_' + key;
    }
};

[[nodiscard]] std::span<const SettingDef> SettingDefs();
// The row of a control name, or null.
[[nodiscard]] const SettingDef *FindSettingDef(const QString &controlName);
// The caption of a page.
[[nodiscard]] QString PageCaption(SettingsPageId page);
// The text hint that gives a control its kind.
[[nodiscard]] QString KindHint(ControlKind kind);
