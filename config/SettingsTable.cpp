/*
 * Builds the rows that describe the settings controls once, on the first use of SettingDefs(), and
 * hands out read-only access to them. buildTable() goes through the document section by section
 * with a small `add` helper, and the network sections use a more compact row form on top of it.
 * Row order matters: the window lays out ungrouped controls in this order and creates a group box
 * when it meets the group's first row. FindSettingDef() searches the same rows by control name, so
 * each pair of section and key must stay unique.
 */
#include "config/SettingsTable.h"

#include "config/ConfigTexts.h"

#include <vector>

namespace {

using K = ControlKind;
using P = SettingsPageId;

// An item's position is the value the control carries, so reordering or dropping items changes
// what existing numbers mean: index 0 is one minute, index 10 is one day.
QStringList alarmPeriods()
{
    return { QStringLiteral(u"1 دقیقه "), QStringLiteral(u"2 دقیقه "), QStringLiteral(u"5 دقیقه"),
        QStringLiteral(u"10 دقیقه"), QStringLiteral(u" 15 دقیقه"), QStringLiteral(u"30 دقیقه"),
        QStringLiteral(u"1 ساعت "), QStringLiteral(u"3 ساعت"), QStringLiteral(u"6 ساعت "),
        QStringLiteral(u"12 ساعت "), QStringLiteral(u"1 روز") };
}

std::vector<SettingDef> buildTable()
{
    std::vector<SettingDef> t;
    // The braces fill SettingDef by position, so the argument order here has to follow the field
    // order of the struct.
    auto add = [&t](const QString &section, const QString &key, K kind, const QString &caption,
                   bool fixed, P page, const QString &group = {}, const QStringList &items = {}) {
        t.push_back({ section, key, kind, caption, fixed, page, group, items });
    };
    const QString base = QStringLiteral("BaseParam");
    add(base, QStringLiteral("Name"), K::Text, QStringLiteral(u"نام دستگاه "), false, P::Device);
    add(base, QStringLiteral("ID"), K::Text, QStringLiteral(u"آی دی دستگاه"), true, P::Device);
    add(base, QStringLiteral("SMS_ID"), K::Text, QStringLiteral(u" GSMآی دی   "), true, P::Device);
    add(base, QStringLiteral("AlarmActiveX"), K::Number, QStringLiteral(u"فعالیت بوق"), false,
        P::Device);
    add(base, QStringLiteral("AlarmPeriodx"), K::Number, QStringLiteral(u"انتظار برای هشدار"),
        false, P::Device);
    add(base, QStringLiteral("BuzzerPeriod"), K::Number, QStringLiteral(u"شدت صدای بوق"), false,
        P::Device);
    add(base, QStringLiteral("Battery"), K::Number, QStringLiteral(u"باطری "), true, P::Device);
    // AlarmPeriod and AlarmActive are drop-downs; AlarmPeriodx and AlarmActiveX above are separate
    // numeric keys, and the extra last letter is what keeps the control names apart.
    add(base, QStringLiteral("AlarmPeriod"), K::List, QStringLiteral("AlarmPeriod"), false,
        P::Device, {}, alarmPeriods());
    add(base, QStringLiteral("AlarmActive"), K::List, QStringLiteral("AlarmActive"), false,
        P::Device, {}, { QStringLiteral(u"غیر فعال "), QStringLiteral(u"فعال ") });
    add(base, QStringLiteral("Wireless_Mode"), K::Number, QStringLiteral(u"نوع ارتباط "), true,
        P::Device);
    // The same text as the section, but used as the caption of a box on the status page.
    const QString baseGroup = QStringLiteral("BaseParam");
    add(base, QStringLiteral("ChipID"), K::Number, QStringLiteral("ChipID"), true, P::Status,
        baseGroup);
    add(base, QStringLiteral("HWVersion"), K::Number, QStringLiteral("HW Version"), true, P::Status,
        baseGroup);
    add(base, QStringLiteral("ChipSize"), K::Number, QStringLiteral("ChipSize"), true, P::Status,
        baseGroup);
    add(base, QStringLiteral("Model"), K::Number, QStringLiteral("Model"), true, P::Status,
        baseGroup);
    add(base, QStringLiteral("Calender"), K::Text, QStringLiteral(u"نوع تقویم"), true, P::Status,
        baseGroup);
    add(base, QStringLiteral("DayLightEnable"), K::Number, QStringLiteral("DayLigthSaving"), true,
        P::Status, baseGroup);
    add(base, QStringLiteral("Standby"), K::Number, QStringLiteral(u"آماده به کار"), true,
        P::Status, baseGroup);
    add(base, QStringLiteral("Version"), K::Text, QStringLiteral(u"نسخه برنامه"), true, P::Status,
        baseGroup);
    // Checksum and Tag are not fixed, unlike the other BaseParam rows of the status page, so they
    // are enabled without the expert unlock.
    add(base, QStringLiteral("Checksum"), K::Number, QStringLiteral("checksum"), false, P::Status,
        baseGroup);
    add(base, QStringLiteral("Tag"), K::Number, QStringLiteral("tag"), false, P::Status, baseGroup);

    // Sections count from 0 and box captions from 1: k = 0 gives section "S0" in box "Sensor1", k
    // = 3 gives "S3" in "Sensor4". The window later reads LE_S0_Name to LE_S3_Name to fill the
    // sensor columns of its device grid.
    for (int k = 0; k < 4; ++k) {
        const QString s = QStringLiteral("S%1").arg(k);
        const QString g = QStringLiteral("Sensor%1").arg(k + 1);
        add(s, QStringLiteral("Min1"), K::Number, QStringLiteral(u"حداقل مجاز"), false, P::Sensors,
            g);
        add(s, QStringLiteral("Max1"), K::Number, QStringLiteral(u"حداکثر مجاز"), false, P::Sensors,
            g);
        add(s, QStringLiteral("MinP"), K::Number, QStringLiteral(u"حداقل مجاز تلفن"), false,
            P::Sensors, g);
        add(s, QStringLiteral("MaxP"), K::Number, QStringLiteral(u"حداکثر مجاز تلفن"), false,
            P::Sensors, g);
        add(s, QStringLiteral("Calibrate"), K::Number, QStringLiteral(u"اصلاحیه"), false,
            P::Sensors, g);
        add(s, QStringLiteral("Name"), K::Text, QStringLiteral(u"نام سنسور"), false, P::Sensors, g);
        add(s, QStringLiteral("Type"), K::Text, QStringLiteral(u"نوع سنسور "), true, P::Sensors, g);
        add(s, QStringLiteral("AlarmPeriod"), K::Number, QStringLiteral("AlarmPeriod"), false,
            P::Sensors, g);
        add(s, QStringLiteral("AlarmActive1"), K::Number, QStringLiteral("AlarmActive"), false,
            P::Sensors, g);
        add(s, QStringLiteral("Period"), K::Number, QStringLiteral("Period"), false, P::Sensors, g);
        add(s, QStringLiteral("Com_Mode"), K::Text, QStringLiteral(u"نوع اتصال "), true, P::Sensors,
            g);
    }

    struct Net
    {
        // Key and caption are converted with fromLatin1, so Persian text can't be given in this
        // compact form.
        const char *key;
        K kind;
        bool fixed;
        // Null means that the key itself is the caption.
        const char *caption;
    };
    // Expands compact rows through `add`, in list order and always onto the network page; a row
    // for another page has to call `add` directly.
    auto addNet
        = [&](const QString &section, const QString &group, std::initializer_list<Net> keys) {
              for (const Net &n : keys) {
                  const QString key = QString::fromLatin1(n.key);
                  add(section, key, n.kind, n.caption ? QString::fromLatin1(n.caption) : key,
                      n.fixed, P::Network, group);
              }
          };
    // The address has the key "SIP" here but is captioned "IP", so its control is named
    // LE_LAN_SIP, while the two wireless sections use the key "IP".
    addNet(QStringLiteral("LAN"), QStringLiteral("LAN"),
        { { "MAC", K::Text, true, nullptr }, { "Subnet", K::Text, false, nullptr },
            { "DHCP", K::Number, true, nullptr }, { "Gateway", K::Text, false, nullptr },
            { "SIP", K::Text, false, "IP" }, { "Port", K::Number, true, nullptr },
            { "Enable", K::Number, true, nullptr }, { "TRMS_IP", K::Text, true, nullptr } });
    addNet(QStringLiteral("AP"), QStringLiteral("Access Point"),
        { { "Name", K::Text, true, nullptr }, { "Subnet", K::Text, false, nullptr },
            { "DHCP", K::Number, true, nullptr }, { "Gateway", K::Text, false, nullptr },
            { "IP", K::Text, false, nullptr }, { "Password", K::Text, true, nullptr },
            { "Status", K::Number, true, nullptr }, { "MAC", K::Text, true, nullptr } });
    addNet(QStringLiteral("Station"), QStringLiteral("Station"),
        { { "Name", K::Text, false, nullptr }, { "Subnet", K::Text, false, nullptr },
            { "DHCP", K::Number, true, nullptr }, { "Gateway", K::Text, false, nullptr },
            { "IP", K::Text, false, nullptr }, { "Password", K::Text, false, nullptr },
            { "Status", K::Number, true, nullptr }, { "MAC", K::Text, true, nullptr } });
    // Part of the Station section but shown on the status page, which addNet can't express.
    add(QStringLiteral("Station"), QStringLiteral("Signal"), K::Text,
        QStringLiteral("WiFi Signal "), true, P::Status, QStringLiteral("Station"));

    const QString gsm = QStringLiteral("GSM");
    const QString phones = ConfigTexts::PhoneNumbersGroup;
    // Persian digits one to five; each is a single UTF-16 unit, so digits[n] is a whole character.
    static const char16_t digits[] = u"۱۲۳۴۵";
    // Keys count from 0 and captions from 1: Number0 is captioned with the digit one. The fifth
    // number (n = 4) is fixed and waits for the expert unlock.
    for (int n = 0; n < 5; ++n)
        add(gsm, QStringLiteral("Number%1").arg(n), K::Text,
            QStringLiteral(u"شماره تلفن") + QChar(digits[n]), n == 4, P::Phone, phones);
    add(gsm, QStringLiteral("Wait4ConX"), K::Number, QStringLiteral(u"دوره اتصال به سایت"), true,
        P::Phone);
    add(gsm, QStringLiteral("Delay2Con"), K::Number, QStringLiteral(u"تاخیر اتصال"), true,
        P::Phone);
    add(gsm, QStringLiteral("AlarmTypeX"), K::Number, QStringLiteral(u"نوع هشدار"), false,
        P::Phone);
    add(gsm, QStringLiteral("IDS"), K::Text, QStringLiteral("IDS"), true, P::Phone);
    add(gsm, QStringLiteral("ChangePass"), K::Text, QStringLiteral("Pass"), true, P::Phone);
    add(gsm, QStringLiteral("GSMEnable"), K::Number, QStringLiteral("GSM.Enable"), true, P::Phone);
    // "Never" stands in front of the shared periods and shifts them by one: one minute is index 1
    // here but index 0 in BaseParam's AlarmPeriod, and one day is index 11 instead of 10.
    add(gsm, QStringLiteral("Wait4Con"), K::List, QStringLiteral(u"دوره اتصال به سایت"), false,
        P::Phone, {}, QStringList { QStringLiteral(u"هرگز") } + alarmPeriods());
    // The index is the value: 0 none, 1 SMS, 2 ring, 3 ring and SMS.
    add(gsm, QStringLiteral("AlarmType"), K::List, QStringLiteral(u"نوع هشدار"), false, P::Phone,
        {},
        { QStringLiteral(u"هیچکدام "), QStringLiteral(u"پیامک"), QStringLiteral(u"زنگ "),
            QStringLiteral(u"زنگ و پیامک") });
    add(gsm, QStringLiteral("Etebar"), K::Text, QStringLiteral(u"اعتبار سیم کارت"), true, P::Phone);
    add(gsm, QStringLiteral("MyNumber"), K::Text, QStringLiteral(u"شماره تلفن دستگاه"), true,
        P::Phone);
    add(gsm, QStringLiteral("ChCode_Num"), K::Text, QStringLiteral("USSD.Charge"), true, P::Phone);
    add(gsm, QStringLiteral("ChCode_Stop"), K::Text, QStringLiteral("Stop.Tag"), true, P::Phone);
    add(gsm, QStringLiteral("ChCode_Start"), K::Text, QStringLiteral("Start.Tag"), true, P::Phone);
    for (const char *k : { "Anten", "IMEI", "Operator", "Level", "Volt" })
        add(gsm, QString::fromLatin1(k), K::Text, QString::fromLatin1(k), true, P::Status,
            QStringLiteral("GSM"));
    return t;
}

} // namespace

std::span<const SettingDef> SettingDefs()
{
    // Built on the first call and not changed afterwards, so the span and the row pointers from
    // FindSettingDef() stay valid while the program runs.
    static const std::vector<SettingDef> table = buildTable();
    return table;
}

// A linear search that composes each row's name and compares it exactly, case included. A window
// field that has no row, such as LE_BaseParam_TimeDate, gives null.
const SettingDef *FindSettingDef(const QString &controlName)
{
    for (const SettingDef &d : SettingDefs()) {
        if (d.name() == controlName) return &d;
    }
    return nullptr;
}

QString PageCaption(SettingsPageId page)
{
    switch (page) {
    case SettingsPageId::Device:
        return ConfigTexts::DevicePage;
    case SettingsPageId::Sensors:
        return ConfigTexts::SensorPage;
    case SettingsPageId::Network:
        return ConfigTexts::NetworkPage;
    case SettingsPageId::Phone:
        return ConfigTexts::PhonePage;
    case SettingsPageId::Status:
        return ConfigTexts::StatusPage;
    }
    // Reached only by a value without a case above; a new page needs its own case, or its tab gets
    // an empty caption.
    return {};
}

// The window shows this as the placeholder of its line edits. A list answers "Index" because its
// value is the position of the chosen item, not its text.
QString KindHint(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Number:
        return QStringLiteral("Number");
    case ControlKind::Text:
        return QStringLiteral("Text");
    case ControlKind::List:
        return QStringLiteral("Index");
    }
    return {};
}
