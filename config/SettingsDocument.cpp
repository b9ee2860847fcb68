/*
 * Moves settings between the device's JSON documents and the named controls, and builds the
 * commands sent to the device. One walk() serves both directions: a filling walk stores the
 * reported values and clears the edited marks, edits set marks again, and a building walk over a
 * document turns the marked controls into command text. Building clears the marks too, so
 * LimitEditsFrom, which depends on them, has to run before it. The USSD, clock, unlock code and
 * report limit functions stand apart from the walk, though the clock reader shares its JSON
 * parsing.
 */
#include "config/SettingsDocument.h"

#include "config/ConfigTexts.h"
#include "core/CoreTexts.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "report/ReportFile.h"

#include <QFileInfo>

#include <cmath>
#include <cstdlib>

using nlohmann::ordered_json;

// ---- SettingsControls / SettingsModel ---------------------------------------

QString SettingsControls::valueText(const QString &name) const
{
    // A list with nothing selected yields "-1".
    return kind(name) == ControlKind::List ? QString::number(index(name)) : text(name);
}

SettingsModel::SettingsModel()
{
    // The only place where controls are inserted. The setters look a name up and do nothing when
    // it is unknown, so a mistyped name can't create a control.
    for (const SettingDef &d : SettingDefs()) {
        Control c;
        c.kind = d.kind;
        c.items = d.items.size();
        // A fixed setting starts disabled; a walk in expert mode enables it if the document holds
        // its key.
        c.enabled = !d.fixed;
        c.hint = KindHint(d.kind);
        m_controls.insert(d.name(), c);
    }
}

ControlKind SettingsModel::kind(const QString &name) const
{
    // For an unknown name value() returns a default Control, so the getters report a text control
    // with empty text, index -1, not edited and enabled. Use hasControl to tell the difference.
    return m_controls.value(name).kind;
}

QString SettingsModel::text(const QString &name) const
{
    return m_controls.value(name).text;
}

void SettingsModel::setText(const QString &name, const QString &text)
{
    if (auto it = m_controls.find(name); it != m_controls.end()) it->text = text;
}

int SettingsModel::index(const QString &name) const
{
    return m_controls.value(name).index;
}

void SettingsModel::setIndex(const QString &name, int index)
{
    if (auto it = m_controls.find(name); it != m_controls.end())
        it->index = index >= 0 && index < it->items ? index : -1;
}

bool SettingsModel::isEdited(const QString &name) const
{
    return m_controls.value(name).edited;
}

void SettingsModel::setEdited(const QString &name, bool edited)
{
    if (auto it = m_controls.find(name); it != m_controls.end()) it->edited = edited;
}

void SettingsModel::setEnabled(const QString &name, bool enabled)
{
    if (auto it = m_controls.find(name); it != m_controls.end()) it->enabled = enabled;
}

void SettingsModel::setHint(const QString &name, const QString &hint)
{
    if (auto it = m_controls.find(name); it != m_controls.end()) it->hint = hint;
}

bool SettingsModel::isEnabled(const QString &name) const
{
    return m_controls.value(name).enabled;
}

QString SettingsModel::hint(const QString &name) const
{
    return m_controls.value(name).hint;
}

// Checks before it changes anything: a refused edit leaves the value and the mark as they were.
// The enabled flag isn't consulted, so a disabled control can be edited through here.
bool SettingsModel::edit(const QString &name, const QString &value, QString *error)
{
    auto it = m_controls.find(name);
    if (it == m_controls.end()) {
        if (error) *error = QStringLiteral("no control %1").arg(name);
        return false;
    }
    if (it->kind == ControlKind::List) {
        bool ok = false;
        const int i = value.trimmed().toInt(&ok);
        if (!ok || i < 0 || i >= it->items) {
            if (error)
                *error = QStringLiteral("%1 is a list: the value must be an item index 0..%2")
                             .arg(name)
                             .arg(it->items - 1);
            return false;
        }
        it->index = i;
    } else {
        it->text = value;
    }
    it->edited = true;
    return true;
}

// ---- Documents --------------------------------------------------------------

QString TrimReply(const QString &reply)
{
    // "$ab#9" becomes "ab"; without a "#" the rest of the text is kept whole.
    QString r = reply;
    if (r.startsWith(u'$')) r.remove(0, 1);
    const qsizetype hash = r.indexOf(u'#');
    if (hash >= 0) r.truncate(hash);
    return r;
}

namespace {

// Length of the JSON object or array at the start of s (after white space),
// or 0 when it doesn't close: strings and their escapes are stepped over.
size_t firstValueEnd(const std::string &s)
{
    size_t i = s.find_first_not_of(" \t\r\n");
    if (i == std::string::npos || (s[i] != '{' && s[i] != '[')) return 0;
    // Both bracket kinds share one counter, so a mismatched pair such as "{]" closes here and is
    // left for the JSON parser to reject. For {"a":"}"}:12,5} the result is 9: the brace inside
    // the string isn't counted.
    int depth = 0;
    bool inString = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            // Steps over the escaped character, so that an escaped quote doesn't end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return 0;
}

QString jsonText(const ordered_json &v)
{
    // A string comes out without its quotes; other values come out as JSON text, so 2.0 stays
    // "2.0".
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

std::optional<int> jsonIndex(const ordered_json &v)
{
    if (v.is_number_integer()) {
        const auto n = v.get<long long>();
        if (n >= INT_MIN && n <= INT_MAX) return static_cast<int>(n);
        return std::nullopt;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The 1e9 bound lies below INT_MAX, which keeps the cast to int defined.
        if (d == std::floor(d) && std::abs(d) < 1e9) return static_cast<int>(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v.get<std::string>()).trimmed().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// The document drives the walk, not the control table: an edited control whose key isn't in text1
// is neither written nor unmarked. When building, the document's values serve only as the "before"
// side of the changes.
WalkResult walk(const QString &text1, const char *member, bool building, SettingsControls &controls,
    bool expertMode)
{
    WalkResult r;
    const auto doc = ParseReplyObject(text1, &r.error);
    if (!doc) {
        r.ok = false;
        return r;
    }
    if (!doc->contains(member) || !(*doc)[member].is_object()) {
        r.ok = false;
        r.error = QStringLiteral("the reply has no \"%1\" object").arg(QLatin1String(member));
        return r;
    }
    // 0: no section met yet; 1: in a section that has written nothing; 2: the section's opening
    // brace is in the body and still needs closing.
    int state = 0;
    for (const auto &[sectionName, section] : (*doc)[member].items()) {
        const QString sectionText = QString::fromStdString(sectionName);
        // An edited section is closed only when the next one begins. With an edit in the first of
        // two sections the body ends in "},"; with an edit in the last one it ends in a comma, and
        // the brace in SettingsCommand's ending closes the section. This comes before the object
        // test, so a following section that isn't an object still closes the earlier one.
        if (state == 2) r.body += QStringLiteral("},");
        state = 1;
        if (!section.is_object()) continue;
        for (const auto &[keyName, value] : section.items()) {
            // Skipped before the name is recorded, so a true/false key shows up in neither
            // paramNames nor memoLines.
            if (value.is_boolean()) continue;
            const QString key = QString::fromStdString(keyName);
            const QString name = SettingDef::ControlName(sectionText, key);
            r.paramNames.append(name);
            // A key without a control is noted and the walk goes on; it can't be edited and so is
            // never written back.
            if (!controls.hasControl(name)) {
                r.memoLines.append(ConfigTexts::NotDefined + name);
                continue;
            }
            // Only ever enables: a later walk without expertMode leaves the control enabled.
            if (expertMode) controls.setEnabled(name, true);
            const ControlKind kind = controls.kind(name);
            if (!building) {
                controls.setHint(name, sectionText + u'.' + key);
                if (kind == ControlKind::List) {
                    const auto i = jsonIndex(value);
                    if (!i) {
                        // Ends the walk halfway: the controls met before this key already hold the
                        // new values, the later ones keep their old content and marks.
                        r.ok = false;
                        r.error = QStringLiteral("'%1' is not a valid integer value (%2)")
                                      .arg(jsonText(value), name);
                        return r;
                    }
                    // An integer that isn't one of the list's items is no error here; the list is
                    // left without a selection and the walk continues.
                    controls.setIndex(name, *i);
                } else {
                    controls.setText(name, jsonText(value));
                }
                controls.setEdited(name, false);
                continue;
            }
            if (controls.isEdited(name)) {
                // The section's name is written at its first edited key, so a section without
                // edits adds nothing to the body.
                if (state == 1) {
                    r.body += u'"' + sectionText + QStringLiteral("\":{");
                    state = 2;
                }
                const QString v = controls.valueText(name);
                // Text goes out in quotes and other kinds bare: a text edit gives "Name":"abc",
                // and a list at item 2 gives the key followed by :2, with a comma after each.
                if (kind == ControlKind::Text)
                    r.body += u'"' + key + QStringLiteral("\":\"") + v + QStringLiteral("\",");
                else
                    r.body += u'"' + key + QStringLiteral("\":") + v + u',';
                // The mark alone decides: a control edited back to the device's own value is still
                // sent and listed as a change.
                r.changes.append({ sectionText, key, jsonText(value), v });
            }
            // The marks go when the body is built, not when the device accepts it. A second build
            // without new edits therefore gives an empty body, even if the first command was never
            // sent.
            controls.setEdited(name, false);
        }
    }
    return r;
}

} // namespace

std::optional<ordered_json> ParseReplyObject(const QString &reply, QString *error)
{
    QString t = TrimReply(reply);
    // Each UTF-16 unit becomes one byte, with "?" for those outside ASCII, so the parser can't
    // meet invalid UTF-8.
    std::string ascii;
    ascii.reserve(static_cast<size_t>(t.size()));
    for (const QChar c : t)
        ascii += c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?';
    // The parser rejects text after a value, so the frame's tail has to be cut off first.
    const size_t end = firstValueEnd(ascii);
    if (end == 0) {
        if (error) *error = QStringLiteral("the reply holds no JSON object");
        return std::nullopt;
    }
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw. The
    // object test then turns away arrays, which firstValueEnd lets through. The ordered type keeps
    // the keys in document order, which walk() needs to produce its body in that order.
    ordered_json j = ordered_json::parse(ascii.substr(0, end), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = QStringLiteral("the reply holds no JSON object");
        return std::nullopt;
    }
    return j;
}

WalkResult ParseJson(
    const QString &text1, const QString &Cmd, SettingsControls &controls, bool expertMode)
{
    // Only whether Cmd is empty matters; its text isn't used.
    return walk(text1, "Main", !Cmd.isEmpty(), controls, expertMode);
}

WalkResult ParseJsonFullStat(
    const QString &text1, const QString &Cmd, SettingsControls &controls, bool expertMode)
{
    return walk(text1, "FullStat", !Cmd.isEmpty(), controls, expertMode);
}

QString SettingsCommand(const QString &body)
{
    return ConfigCmd::MainPrefix + body + ConfigCmd::Close;
}

// ---- Value checks -------------------------------------------------------------

MinMaxResult CheckMinMaxArea(const QString &s1, const QString &s2, const QLocale &locale)
{
    bool ok1 = false, ok2 = false;
    const double a = locale.toDouble(s1.trimmed(), &ok1);
    const double b = locale.toDouble(s2.trimmed(), &ok2);
    // An empty text isn't a number either. The locale decides which decimal separator is accepted.
    if (!ok1 || !ok2) return MinMaxResult::NotNumber;
    // Strict: two equal limits give NotBelow.
    return b > a ? MinMaxResult::Ok : MinMaxResult::NotBelow;
}

bool CheckNameChars(const QString &text)
{
    // An empty text passes, as there is no character to refuse.
    static const QString forbidden = QStringLiteral("#(){},[]");
    for (const QChar c : text) {
        if (c.unicode() > 127 || forbidden.contains(c)) return false;
    }
    return true;
}

bool CheckValidity(const SettingsControls &c, QStringList *messages, const QLocale &locale)
{
    // Failures are collected rather than stopping at the first one, and *messages is replaced, not
    // appended to. With SettingsModel a missing control reads as empty text: it passes the length
    // and character checks but fails a limit check as not a number.
    QStringList out;
    // The maximum itself is allowed: a device name of 19 characters passes, one of 20 doesn't.
    auto maxLen = [&](const QString &name, int max, const QString &message) {
        if (c.text(name).size() > max) out.append(message);
    };
    const QString sensors[4] = { QStringLiteral("S0"), QStringLiteral("S1"), QStringLiteral("S2"),
        QStringLiteral("S3") };
    maxLen(QStringLiteral("LE_BaseParam_Name"), 19, ConfigTexts::DeviceNameTooLong);
    for (const QString &s : sensors)
        maxLen(QStringLiteral("LE_") + s + QStringLiteral("_Name"), 16,
            ConfigTexts::SensorNameTooLong);
    maxLen(QStringLiteral("LE_GSM_IDS"), 14, ConfigTexts::IdsTooLong);
    maxLen(QStringLiteral("LE_GSM_ChangePass"), 9, ConfigTexts::PassTooLong);
    for (const char *n :
        { "LE_AP_Name", "LE_AP_Password", "LE_Station_Name", "LE_Station_Password" })
        maxLen(QString::fromLatin1(n), 29, ConfigTexts::WifiTooLong);

    QStringList named { QStringLiteral("LE_BaseParam_Name") };
    for (const QString &s : sensors)
        named << QStringLiteral("LE_") + s + QStringLiteral("_Name");
    named << QStringLiteral("LE_GSM_IDS") << QStringLiteral("LE_GSM_ChangePass")
          << QStringLiteral("LE_AP_Password") << QStringLiteral("LE_Station_Name")
          << QStringLiteral("LE_Station_Password");
    // One message per failing control, so the same text may appear several times.
    for (const QString &n : named) {
        if (!CheckNameChars(c.text(n))) out.append(ConfigTexts::BadNameChars);
    }

    auto range = [&](const QString &low, const QString &high) {
        switch (CheckMinMaxArea(low, high, locale)) {
        case MinMaxResult::Ok:
            break;
        case MinMaxResult::NotBelow:
            out.append(ConfigTexts::MinNotBelowMax);
            break;
        case MinMaxResult::NotNumber:
            out.append(ConfigTexts::NotANumber);
            break;
        }
    };
    // Each channel has two independent pairs, Min1/Max1 and MinP/MaxP, and so can add two
    // messages.
    for (const QString &s : sensors) {
        const QString p = QStringLiteral("LE_") + s + u'_';
        range(c.text(p + QStringLiteral("Min1")), c.text(p + QStringLiteral("Max1")));
        range(c.text(p + QStringLiteral("MinP")), c.text(p + QStringLiteral("MaxP")));
    }
    // Reuses the pair check with a fixed upper side: a correction of 99 passes, 100 doesn't, and
    // there is no lower bound.
    for (const QString &s : sensors)
        range(c.text(QStringLiteral("LE_") + s + QStringLiteral("_Calibrate")),
            QStringLiteral("100"));
    if (messages) *messages = out;
    return out.isEmpty();
}

// ---- Service commands ----------------------------------------------------------

QString ClockText(const SYSTEMTIME &t)
{
    // Numbers aren't padded: 3/7/9 at 08:05:00 gives "3/7/9_0_8:5:0".
    return QStringLiteral("%1/%2/%3_%4_%5:%6:%7")
        .arg(t.wYear)
        .arg(t.wMonth)
        .arg(t.wDay)
        .arg(0)
        .arg(t.wHour)
        .arg(t.wMinute)
        .arg(t.wSecond);
}

QString ClockSetCommand(const SYSTEMTIME &t)
{
    const QString numbers = QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                                .arg(t.wYear)
                                .arg(t.wMonth)
                                .arg(t.wDay)
                                .arg(0)
                                .arg(t.wHour)
                                .arg(t.wMinute)
                                .arg(t.wSecond);
    return QStringLiteral("ASetFullPara(\"TimeDate\":{\"Set\":\"") + numbers
        + QStringLiteral("\"})");
}

SYSTEMTIME ShamsiNow()
{
    SYSTEMTIME t;
    DateToShamsi(t, Clock::now().date());
    return t;
}

QString UssdCommand(const QString &code)
{
    QString c = code;
    // "*123#" goes out as "*123$".
    c.replace(u'#', u'$');
    return QStringLiteral("ASetFullPara(\"USSDResp\":{\"Code\":\"") + c + QStringLiteral("\"})");
}

QString CreditCommand(const QString &code)
{
    return QStringLiteral("ASetFullPara(\"USSDResp\":{\"Charge\":\"") + code
        + QStringLiteral("\"})");
}

std::optional<QString> UssdAnswer(const QString &reply)
{
    // Positions counted from 1, as the device's documentation gives them.
    const qsizetype a = reply.indexOf(QLatin1String("\"Resp\"")) + 1;
    // a is the 1-based position of the quote that opens "Resp", or 0 when it is absent. The
    // value's text starts 8 characters further on, past the six of "Resp" with its quotes, the
    // colon and the opening quote.
    if (a <= 0 || reply.size() - a <= 15) return std::nullopt;
    const qsizetype b = reply.indexOf(QLatin1String("}}")) + 1;
    // b is the position of the first "}}", with the value's closing quote just before it. In
    // {"USSDResp":{"Resp":"Credit 500"}} a is 14 and b is 33, so count is 10, the length of
    // "Credit 500".
    const qsizetype count = b - a - 9;
    // An empty string still counts as an answer and ends the polling in tick(); only nullopt keeps
    // it going.
    if (count <= 0) return QString();
    return reply.mid(a + 8 - 1, count);
}

AnswerPoll::Step AnswerPoll::tick(
    bool exchangeWaiting, const std::function<QString(const QString &)> &exchange)
{
    Step s;
    if (exchangeWaiting) return s; // never a second exchange inside a waiting one
    ++m_ticks;
    s.polled = true;
    // The tenth poll asks for the timer to stop whatever its reply holds. This is a request to the
    // caller: tick() itself would go on polling if called again.
    s.stopTimer = m_ticks >= MaxTicks;
    s.reply = exchange(ConfigCmd::UssdRead);
    s.answer = UssdAnswer(s.reply);
    if (s.answer) {
        // Sent only once the answer has been taken from the read reply. Its own reply is ignored,
        // so s.reply still holds the one with the answer.
        exchange(ConfigCmd::UssdReset);
        s.stopTimer = true;
    }
    return s;
}

// ---- Device clock ------------------------------------------------------------

bool ReadClockReply(const QString &reply, SYSTEMTIME &device)
{
    const auto doc = ParseReplyObject(reply);
    if (!doc || !doc->contains("GetTimeDate") || !(*doc)["GetTimeDate"].is_object()) return false;
    // Works on a copy, so a bad value found halfway leaves the caller's clock untouched. Fields
    // outside the table, such as the seconds, keep what the caller had in them.
    SYSTEMTIME t = device;
    const struct
    {
        const char *key;
        quint16 SYSTEMTIME::*field;
    } keys[] = { { "Day", &SYSTEMTIME::wDay }, { "Month", &SYSTEMTIME::wMonth },
        { "Year", &SYSTEMTIME::wYear }, { "Hour", &SYSTEMTIME::wHour },
        { "Minute", &SYSTEMTIME::wMinute } };
    for (const auto &[name, value] : (*doc)["GetTimeDate"].items()) {
        for (const auto &k : keys) {
            if (name != k.key) continue;
            bool ok = false;
            // Going through jsonText lets 14 and "14" both be read.
            const int n = jsonText(value).trimmed().toInt(&ok);
            // The bounds are those of the 16-bit field, so the cast below can't wrap.
            if (!ok || n < 0 || n > 65535) return false;
            t.*k.field = static_cast<quint16>(n);
        }
    }
    device = t;
    return true;
}

QString ClockLine(const SYSTEMTIME &t)
{
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(t.wYear)
        .arg(t.wMonth)
        .arg(t.wDay)
        .arg(t.wHour)
        .arg(t.wMinute);
}

// ---- Expert unlock ------------------------------------------------------------

QString ExpertPrefix(const QString &rootDir)
{
    QString prefix = DefaultExpertPrefix;
    const auto file = readTextFile(findFileNoCase(rootDir, CoreTexts::DeviceStatusName));
    // An unreadable or missing file isn't reported; the default prefix applies.
    if (!file) return prefix;
    // The loop doesn't stop at a match, so the last line with a valid prefix wins, and an invalid
    // one leaves the earlier value in place.
    for (const QString &line : file->lines) {
        // Keeps a device line from being taken for the setting when one of its cells contains the
        // keyword.
        if (line.toLower().contains(u"device")) continue;
        const QStringList f = SplitPara1(line, u"=,()");
        if (f.size() < 2 || !f[0].toLower().contains(u"expertprefix")) continue;
        const QString v = f[1].trimmed();
        // isDigit also accepts the digits of other scripts, such as Persian ones, so the ASCII
        // test is needed as well.
        if (v.size() == 2 && v[0].isDigit() && v[1].isDigit() && v[0].unicode() < 128
            && v[1].unicode() < 128)
            prefix = v;
    }
    return prefix;
}

QString ExpertUnlockCode(const QString &prefix, int hour)
{
    // The length varies with the hour: prefix "12" gives "129" at 9 and "1214" at 14.
    return prefix + QString::number(hour);
}

// ---- Limits rewrite ------------------------------------------------------------

std::array<LimitEdit, 4> LimitEditsFrom(const SettingsControls &c)
{
    std::array<LimitEdit, 4> out;
    for (int k = 0; k < 4; ++k) {
        const QString p = QStringLiteral("LE_S%1_").arg(k);
        const QString low = p + QStringLiteral("Min1"), high = p + QStringLiteral("Max1");
        // One marked limit is enough, and both texts are taken, because the rewrite sets the low
        // and high limits together.
        out[k] = { c.isEdited(low) || c.isEdited(high), c.text(p + QStringLiteral("Name")),
            c.text(low), c.text(high) };
    }
    return out;
}

bool CheakAndEditFileMinMax(const QString &rootDir, int year, const QString &deviceId,
    const std::array<LimitEdit, 4> &channels, QString *error)
{
    for (int k = 0; k < 4; ++k) {
        const LimitEdit &c = channels[k];
        if (!c.edited) continue;
        // The file is looked up under the channel name as given in the edit, so a report stored
        // under a different name isn't found and is skipped.
        const QString path
            = ReportYearFolder(rootDir, year) + u'/' + ReportFileName(deviceId, k, c.name);
        // A channel without a report for that year is no failure.
        if (!QFileInfo::exists(path)) continue;
        // Files of earlier channels stay rewritten when a later one fails; nothing is rolled back.
        if (!RewriteReportLimits(path, c.low, c.high, error)) return false;
    }
    return true;
}
