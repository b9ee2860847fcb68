// config: the logic of the communication window's configuration pages. The
// device's settings and status documents walked in document order into the
// controls named "LE_" + section + "_" + key, the command text that writes the
// edited keys back, the value checks, the service commands and the answer
// poll. Qt Core and nlohmann::json only: no widgets here. The window binds its
// widgets through SettingsControls; the command line and the tests use the
// plain SettingsModel over the same table.
#pragma once

#include "config/SettingsTable.h"
#include "core/Unit_Dev.h"
#include "link/DeviceJson.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// The controls of the settings pages, by name. "Edited" stands for the edited
// colour (red 255, green 100, blue 100) of the form; not edited is white.
class SettingsControls
{
public:
    virtual ~SettingsControls() = default;
    [[nodiscard]] virtual bool hasControl(const QString &name) const = 0;
    [[nodiscard]] virtual ControlKind kind(const QString &name) const = 0;
    [[nodiscard]] virtual QString text(const QString &name) const = 0;
    virtual void setText(const QString &name, const QString &text) = 0;
    [[nodiscard]] virtual int index(const QString &name) const = 0;
    // An index outside the list's items leaves it at -1, as a drop-down does.
    virtual void setIndex(const QString &name, int index) = 0;
    [[nodiscard]] virtual bool isEdited(const QString &name) const = 0;
    virtual void setEdited(const QString &name, bool edited) = 0;
    virtual void setEnabled(const QString &name, bool enabled) = 0;
    virtual void setHint(const QString &name, const QString &hint) = 0;

    // The value as the command would send it: the edit's text, or the list's
    // item index as a decimal number.
    [[nodiscard]] QString valueText(const QString &name) const;
};

// The controls without a window, one per row of SettingDefs().
class SettingsModel final : public SettingsControls
{
public:
    SettingsModel();

    bool hasControl(const QString &name) const override { return m_controls.contains(name); }
    ControlKind kind(const QString &name) const override;
    QString text(const QString &name) const override;
    void setText(const QString &name, const QString &text) override;
    int index(const QString &name) const override;
    void setIndex(const QString &name, int index) override;
    bool isEdited(const QString &name) const override;
    void setEdited(const QString &name, bool edited) override;
    void setEnabled(const QString &name, bool enabled) override;
    void setHint(const QString &name, const QString &hint) override;
    [[nodiscard]] bool isEnabled(const QString &name) const;
    [[nodiscard]] QString hint(const QString &name) const;

    // What typing VALUE into the control does once the settings were read: the
    // text (or, for a list, the item index VALUE) is set and the control
    // marked. false, with *error, for an unknown control or a list index that
    // is not one of its items.
    [[nodiscard]] bool edit(const QString &name, const QString &value, QString *error = nullptr);

private:
    struct Control
    {
        ControlKind kind = ControlKind::Text;
        QString text;
        int index = -1;
        qsizetype items = 0;
        bool edited = false;
        bool enabled = true;
        QString hint;
    };
    QHash<QString, Control> m_controls;
};

// A reply as the pages use it: a leading "$" dropped, cut before the first "#".
[[nodiscard]] QString TrimReply(const QString &reply);

// The first JSON value of a reply (the frame's tail ":" checksum "," ID "}"
// follows it), which must be an object, through the device reply guard
// (link/DeviceJson.h): refused above `cap` characters or nested too deep. The
// text is first made ASCII: characters outside it become "?". nullopt, with
// *error, when there is none or it is refused.
[[nodiscard]] std::optional<nlohmann::ordered_json> ParseReplyObject(
    const QString &reply, QString *error = nullptr, qsizetype cap = DeviceJson::DocumentCap);

// One key whose edited value was written, with the value the device reported.
struct SettingChange
{
    QString section;
    QString key;
    QString before;
    QString after;
};

// What a walk of a document did.
struct WalkResult
{
    bool ok = true; // false: unreadable reply, no such member, a list value not an integer
    QString error;
    QString body; // building: the edited members (the caller adds prefix and "})")
    QStringList memoLines; // "This ctrl not defined:" + name, in walk order
    QStringList paramNames; // every control name met, in walk order
    QList<SettingChange> changes; // building: the edited keys
};

// Walks the "Main" object of a settings document (ParseJson) or the
// "FullStat" object of a status document (ParseJsonFullStat), sections and
// keys in document order, true/false values skipped. Cmd empty fills the
// controls (hint section.key, text or item index, white); Cmd not empty builds
// the body of the write from the edited controls and turns every walked
// control white. expertMode enables every control walked.
[[nodiscard]] WalkResult ParseJson(
    const QString &text1, const QString &Cmd, SettingsControls &controls, bool expertMode = false);
[[nodiscard]] WalkResult ParseJsonFullStat(
    const QString &text1, const QString &Cmd, SettingsControls &controls, bool expertMode = false);

// "ASetFullPara(\"Main\":{" + body + "})": the outer object stays open when
// the last walked section was the last edited one.
[[nodiscard]] QString SettingsCommand(const QString &body);

// ---- Value checks ----------------------------------------------------------

enum class MinMaxResult { Ok, NotBelow, NotNumber };
// s1 and s2 are numbers in the locale's format and s1 < s2.
[[nodiscard]] MinMaxResult CheckMinMaxArea(
    const QString &s1, const QString &s2, const QLocale &locale = QLocale::system());
// Every character is ASCII and none of # ( ) { } , [ ].
[[nodiscard]] bool CheckNameChars(const QString &text);
// Runs every check; *messages gets each failure's message in check order
// (lengths, characters, each channel's limits, the corrections).
[[nodiscard]] bool CheckValidity(const SettingsControls &controls, QStringList *messages,
    const QLocale &locale = QLocale::system());

// ---- Service commands ------------------------------------------------------

// "%d/%d/%d_%d_%d:%d:%d": year, month, day, 0, hour, minute, second.
[[nodiscard]] QString ClockText(const SYSTEMTIME &t);
// The clock-set command for a Solar Hijri moment (two-digit year).
[[nodiscard]] QString ClockSetCommand(const SYSTEMTIME &t);
// The PC's Solar Hijri now (Clock::now()), two-digit year.
[[nodiscard]] SYSTEMTIME ShamsiNow();
// USSD request: every "#" of the code becomes "$" ("#" ends a frame).
[[nodiscard]] QString UssdCommand(const QString &code);
[[nodiscard]] QString CreditCommand(const QString &code);
// The operator's answer in an answer-poll reply: the text between the quotes
// of "Resp"'s value. nullopt while the reply holds no answer (no "Resp", or at
// most 15 characters after it).
[[nodiscard]] std::optional<QString> UssdAnswer(const QString &reply);

// The answer poll of a USSD or credit request: at most 10 polls per request.
class AnswerPoll
{
public:
    static constexpr int MaxTicks = 10;
    struct Step
    {
        bool polled = false; // false: skipped, an exchange was waiting
        bool stopTimer = false;
        std::optional<QString> answer;
        QString reply;
    };
    // A new request: the tick count starts again.
    void restart() { m_ticks = 0; }
    // One tick. A tick while an exchange waits is skipped and not counted;
    // otherwise the read command goes out through `exchange`, and the reset
    // command after an answer.
    Step tick(bool exchangeWaiting, const std::function<QString(const QString &)> &exchange);
    [[nodiscard]] int ticks() const { return m_ticks; }

private:
    int m_ticks = 0;
};

// The erase command goes out only for exactly "yes".
[[nodiscard]] inline bool EraseConfirmed(const QString &answer)
{
    return answer == QLatin1String("yes");
}

// ---- Device clock ----------------------------------------------------------

// Reads the year, month, day, hour and minute of a clock reply (member
// "GetTimeDate"); false, with *why, when the reply isn't one: refused by the
// reply guard, a field missing, not a number or out of range
// (DeviceClockProblem). `device` is left as it was then.
[[nodiscard]] bool ReadClockReply(const QString &reply, SYSTEMTIME &device, QString *why = nullptr);
// "Y/M/D H:M" (whether two clocks agree is the online monitor's ClocksAgree).
[[nodiscard]] QString ClockLine(const SYSTEMTIME &t);

// ---- Expert unlock ---------------------------------------------------------

// The prefix's default; DeviceStatus.txt may name another two-digit prefix
// in a line "expertprefix = NN".
inline const QString DefaultExpertPrefix = QStringLiteral("47");
[[nodiscard]] QString ExpertPrefix(const QString &rootDir);
// The prefix followed by the hour (no leading zero).
[[nodiscard]] QString ExpertUnlockCode(const QString &prefix, int hour);

// ---- Limits of this year's reports -----------------------------------------

// One channel's part of the limits rewrite: whether either limit edit is
// marked, the channel name edit and the two limit texts as typed.
struct LimitEdit
{
    bool edited = false;
    QString name;
    QString low;
    QString high;
};
// The four channels' limit edits as the controls show them now.
[[nodiscard]] std::array<LimitEdit, 4> LimitEditsFrom(const SettingsControls &controls);

// Rewrites the limit fields of the report headers of the channels whose
// limits were edited: rootDir + year + "/" + deviceId + (k+1) + "_" + name +
// ".rep", when that file exists. Stops at the first failure (false, *error).
[[nodiscard]] bool CheakAndEditFileMinMax(const QString &rootDir, int year, const QString &deviceId,
    const std::array<LimitEdit, 4> &channels, QString *error = nullptr);
