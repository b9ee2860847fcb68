/*
 * Turns a device's text reply into checked JSON and tests the shape and clock values of what it
 * holds. ParseDeviceJson() limits the length, reduces the text to ASCII and has FindJsonObject()
 * mark the object's extent before the parser sees it, so nesting is bounded first.
 * IsSectionDocument() then suits documents built of sections with plain values, while
 * DeviceClockProblem() works on a clock already read into a SYSTEMTIME. Failures come back as a
 * short reason, not as exceptions.
 */
#include "link/DeviceJson.h"

// Gives a half-open range and ignores what follows the object: for a space and then {"a":1}# begin
// is 1 and end is 8, which leaves out the "#". Only white space may come before the brace.
JsonExtent FindJsonObject(std::string_view bytes, int maxDepth)
{
    JsonExtent r;
    size_t i = 0;
    while (i < bytes.size()
        && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i >= bytes.size() || bytes[i] != '{') {
        r.problem = JsonExtent::Problem::NoObject;
        return r;
    }
    r.begin = i;
    int depth = 0;
    bool inString = false;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            // Without this skip an escaped quote would end the string early, and a brace after it
            // would be counted as structure.
            if (c == '\\')
                ++i; // the escaped character, whatever it is
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) {
                r.problem = JsonExtent::Problem::TooDeep;
                r.depth = depth;
                return r;
            }
            r.depth = std::max(r.depth, depth);
        } else if (c == '}' || c == ']') {
            // Both kinds of bracket share one counter, so a mismatched pair such as {] passes here
            // and is left for the parser to refuse.
            if (--depth == 0) {
                r.end = i + 1;
                return r;
            }
        }
    }
    // Also reached when a string never ends, since the braces after its opening quote aren't
    // counted.
    r.problem = JsonExtent::Problem::Unclosed;
    return r;
}

std::optional<nlohmann::ordered_json> ParseDeviceJson(
    const QString &reply, qsizetype cap, QString *why)
{
    auto refuse = [why](const QString &text) -> std::optional<nlohmann::ordered_json> {
        if (why) *why = text;
        return std::nullopt;
    };
    QStringView text(reply);
    if (text.startsWith(u'$')) text = text.mid(1);
    // Counted after the leading "$" is taken off; a reply of exactly cap characters is accepted.
    if (text.size() > cap)
        return refuse(QStringLiteral("the reply is %1 characters long, more than the %2 allowed")
                          .arg(text.size())
                          .arg(cap));
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    // Swaps one character for one, so a non-ASCII letter in a string reads as "?" and the brackets
    // around it stay as they were.
    for (const QChar c : text)
        ascii.push_back(c.unicode() < 128 ? char(c.unicode()) : '?');
    const JsonExtent e = FindJsonObject(ascii);
    switch (e.problem) {
    case JsonExtent::Problem::None:
        break;
    case JsonExtent::Problem::NoObject:
        return refuse(QStringLiteral("the reply holds no JSON object"));
    case JsonExtent::Problem::Unclosed:
        return refuse(QStringLiteral("the reply's JSON object does not close"));
    case JsonExtent::Problem::TooDeep:
        return refuse(
            QStringLiteral("the reply nests deeper than %1 levels").arg(DeviceJson::MaxDepth));
    }
    // The last argument turns exceptions off; bad JSON gives a discarded value, which the next
    // test catches.
    nlohmann::ordered_json j
        = nlohmann::ordered_json::parse(ascii.begin() + std::ptrdiff_t(e.begin),
            ascii.begin() + std::ptrdiff_t(e.end), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return refuse(QStringLiteral("the reply's JSON object is not valid JSON"));
    return j;
}

// Accepts {"member":{"s":{"k":1}}} but not an array or object in place of the 1. An empty member
// object passes, null counts as a plain value, and other top-level members aren't looked at.
bool IsSectionDocument(const nlohmann::ordered_json &doc, const char *member, QString *why)
{
    auto refuse = [why](const QString &text) {
        if (why) *why = text;
        return false;
    };
    const auto it = doc.find(member);
    if (it == doc.end() || !it->is_object())
        return refuse(QStringLiteral("the reply has no \"%1\" object").arg(QLatin1String(member)));
    for (const auto &[section, keys] : it->items()) {
        if (!keys.is_object())
            return refuse(QStringLiteral("\"%1\" is not a section of keys")
                              .arg(QString::fromStdString(section)));
        for (const auto &[key, value] : keys.items()) {
            if (value.is_structured())
                return refuse(
                    QStringLiteral("\"%1.%2\" is not a plain value")
                        .arg(QString::fromStdString(section), QString::fromStdString(key)));
        }
    }
    return true;
}

// Returns the first problem in table order, or an empty string. The year has two digits, so 24
// passes and 2024 is out of range; the day's limit is 31 in any month.
QString DeviceClockProblem(const SYSTEMTIME &t)
{
    const struct
    {
        const char *name;
        quint16 value;
        int low, high;
    } fields[] = { { "Year", t.wYear, 0, 99 }, { "Month", t.wMonth, 1, 12 },
        { "Day", t.wDay, 1, 31 }, { "Hour", t.wHour, 0, 23 }, { "Minute", t.wMinute, 0, 59 } };
    for (const auto &f : fields) {
        // Tested before the range, so a field the device left out is reported as absent and not as
        // a strange number.
        if (f.value == UnsetClockField)
            return QStringLiteral("no \"%1\"").arg(QLatin1String(f.name));
        if (f.value < f.low || f.value > f.high)
            return QStringLiteral("\"%1\" %2 is out of range")
                .arg(QLatin1String(f.name))
                .arg(f.value);
    }
    return {};
}
