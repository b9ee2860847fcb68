#include "config/SettingsLog.h"

#include "core/LogReader.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "link/DeviceJson.h"

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

using nlohmann::ordered_json;

namespace {

std::string s(const QString &q)
{
    return q.toStdString();
}

} // namespace

bool IsSecretSetting(const QString &section, const QString &key)
{
    // The Wi-Fi passwords (AP, Station) and the GSM configuration password.
    const bool wifi = (section == QLatin1String("AP") || section == QLatin1String("Station"))
        && key == QLatin1String("Password");
    const bool gsm = section == QLatin1String("GSM") && key == QLatin1String("ChangePass");
    return wifi || gsm || key.contains(QLatin1String("Pass"), Qt::CaseInsensitive);
}

QString MaskSecretsInText(const QString &text)
{
    // "key":"value" where the key holds "pass" in any case; the value may hold
    // escaped quotes. A frame's own separators (":" before the checksum) are
    // outside any quoted key and stay.
    static const QRegularExpression secret(
        QStringLiteral(R"(("[^"]*pass[^"]*"\s*:\s*")((?:[^"\\]|\\.)*)("))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(secret, QStringLiteral("\\1") + MaskedSecret + QStringLiteral("\\3"));
    return out;
}

SettingsLogRecord NewSettingsLogRecord()
{
    SettingsLogRecord r;
    r.when = Clock::now();
    r.shamsi = ShamsiDateTimeText(r.when);
    r.user = LoginName();
    return r;
}

QByteArray SettingsLogLine(const SettingsLogRecord &r)
{
    ordered_json changes = ordered_json::array();
    for (const SettingChange &c : r.changes) {
        const bool secret = IsSecretSetting(c.section, c.key);
        changes.push_back({ { "key", s(c.section + u'.' + c.key) },
            { "before", s(secret ? MaskedSecret : c.before) },
            { "after", s(secret ? MaskedSecret : c.after) } });
    }
    const ordered_json j = { { "time", s(r.when.toString(Qt::ISODateWithMs)) },
        { "shamsi", s(r.shamsi) }, { "user", s(r.user) }, { "id", s(r.deviceId) },
        { "name", s(r.deviceName) }, { "address", s(r.address) }, { "changes", changes },
        { "answer", r.accepted ? "accepted" : "not accepted" } };
    // dump() escapes line ends inside values, so a record is always one line.
    return QByteArray::fromStdString(j.dump());
}

bool AppendSettingsLog(const QString &rootDir, const SettingsLogRecord &record, QString *error)
{
    // Appending is the one exception to whole-file replacement: one write call
    // per complete line, then a flush.
    QFile file(findFileNoCase(rootDir, SettingsLogName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray line = SettingsLogLine(record) + "\r\n";
    // The ledger's record first (core/WriteRecord.h).
    const WriteAction action(QStringLiteral("settings write"));
    FileWriteRecorder *recorder = fileWriteRecorder();
    if (recorder && !recorder->recordWrite(file.fileName(), line, true, error)) return false;
    if (file.write(line) != line.size() || !file.flush()) {
        if (error) *error = file.errorString();
        return false;
    }
    if (recorder) recorder->writeDone(file.fileName());
    return true;
}

namespace {

// A record's members as UTF-8, as the line holds them once its escapes are
// read. One of these is filled again for every line of a long log, so its
// strings keep their capacity and a line allocates next to nothing.
struct RawChange
{
    std::string key, before, after;
};

struct RawRecord
{
    std::string time, shamsi, user, id, name, address, answer;
    std::vector<RawChange> changeSlots; // the first changeCount hold this record's changes
    size_t changeCount = 0;
    std::string unescaped; // the plain reader's string with escapes, decoded

    void clear()
    {
        for (std::string *m : { &time, &shamsi, &user, &id, &name, &address, &answer })
            m->clear();
        changeCount = 0;
    }
    RawChange &addChange()
    {
        if (changeCount == changeSlots.size()) changeSlots.emplace_back();
        RawChange &c = changeSlots[changeCount++];
        c.key.clear();
        c.before.clear();
        c.after.clear();
        return c;
    }
};

// The events of one line's JSON, kept as the same members of the document
// ordered_json would build from it, without building it: a member named
// twice counts as its last one, a member that is no string reads as empty,
// and "changes" lists the objects of its array (anything else in it is
// passed over). Nothing deeper is kept; nothing here recurses. nlohmann's SAX
// parser calls it, and so does the plain reader below.
class RecordEvents
{
public:
    using Json = ordered_json;

    explicit RecordEvents(RawRecord &record)
        : m_record(record)
    {
    }

    // nlohmann::json_sax's events.
    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
    bool number_float(Json::number_float_t, const Json::string_t &) { return scalar(); }
    bool binary(Json::binary_t &) { return scalar(); }
    bool string(Json::string_t &value) { return text(value); }
    bool key(Json::string_t &name) { return member(name); }
    bool start_object(std::size_t) { return startObject(); }
    bool end_object() { return endObject(); }
    bool start_array(std::size_t) { return startArray(); }
    bool end_array() { return endArray(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return false;
    }

    bool scalar()
    {
        m_target = nullptr; // a member that is no string stays empty
        m_changesNext = false;
        return true;
    }
    bool text(std::string_view value)
    {
        if (m_target) m_target->assign(value);
        m_target = nullptr;
        m_changesNext = false;
        return true;
    }
    bool member(std::string_view name)
    {
        m_target = nullptr;
        m_changesNext = false;
        if (m_depth == 1) {
            if (name == "changes") {
                m_record.changeCount = 0; // the last "changes" is the one read
                m_changesNext = true;
            } else {
                m_target = topMember(name);
            }
        } else if (m_depth == 3 && m_change) {
            m_target = name == "key" ? &m_change->key
                : name == "before"   ? &m_change->before
                : name == "after"    ? &m_change->after
                                     : nullptr;
        }
        if (m_target) m_target->clear(); // until a string arrives
        return true;
    }
    bool startObject()
    {
        if (m_depth == 2 && m_inChanges) m_change = &m_record.addChange();
        return open();
    }
    bool endObject()
    {
        if (--m_depth == 2) m_change = nullptr;
        return true;
    }
    bool startArray()
    {
        if (m_depth == 1 && m_changesNext) m_inChanges = true;
        return open();
    }
    bool endArray()
    {
        if (--m_depth == 1) m_inChanges = false;
        return true;
    }

private:
    std::string *topMember(std::string_view name) const
    {
        if (name == "time") return &m_record.time;
        if (name == "shamsi") return &m_record.shamsi;
        if (name == "user") return &m_record.user;
        if (name == "id") return &m_record.id;
        if (name == "name") return &m_record.name;
        if (name == "address") return &m_record.address;
        if (name == "answer") return &m_record.answer;
        return nullptr;
    }
    bool open()
    {
        m_target = nullptr;
        m_changesNext = false;
        ++m_depth;
        return true;
    }

    RawRecord &m_record;
    int m_depth = 0; // objects and arrays open; the record itself is 1
    std::string *m_target = nullptr; // the member whose value comes next
    bool m_changesNext = false; // the value of the top level's "changes" comes next
    bool m_inChanges = false; // inside that array (its elements are at depth 2)
    RawChange *m_change = nullptr; // the change object open at depth 3
};

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A string of the plain subset at p (its opening quote): printable ASCII,
// two-byte UTF-8 and the three-byte forms that need no range check, and the
// short escapes. `out` is the text, in place when it has no escape, else
// decoded into `buffer`. False for anything else (\u, a control character).
bool plainString(const char *&p, const char *end, std::string &buffer, std::string_view &out)
{
    const char *start = ++p;
    bool decoded = false;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            out = decoded ? std::string_view(buffer) : std::string_view(start, size_t(p - start));
            ++p;
            return true;
        }
        if (c == '\\') {
            if (!decoded) buffer.assign(start, p);
            decoded = true;
            if (end - p < 2) return false;
            switch (p[1]) {
            case '"':
                buffer += '"';
                break;
            case '\\':
                buffer += '\\';
                break;
            case '/':
                buffer += '/';
                break;
            case 'b':
                buffer += '\b';
                break;
            case 'f':
                buffer += '\f';
                break;
            case 'n':
                buffer += '\n';
                break;
            case 'r':
                buffer += '\r';
                break;
            case 't':
                buffer += '\t';
                break;
            default:
                return false;
            }
            p += 2;
            continue;
        }
        ptrdiff_t length = 0;
        if (c >= 0x20 && c < 0x7F)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && isContinuation(p[1]))
            length = 2;
        else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && end - p >= 3
            && isContinuation(p[1]) && isContinuation(p[2]))
            length = 3;
        else
            return false;
        if (decoded) buffer.append(p, size_t(length));
        p += length;
    }
    return false;
}

// A number of the plain subset: an integer or a decimal fraction, no
// exponent, at most 18 characters (so always in range).
bool plainNumber(const char *&p, const char *end)
{
    const char *start = p;
    const auto digit = [&] { return p < end && *p >= '0' && *p <= '9'; };
    if (p < end && *p == '-') ++p;
    if (!digit()) return false;
    if (*p == '0') {
        ++p;
    } else {
        while (digit())
            ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        if (!digit()) return false;
        while (digit())
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) return false;
    return p - start <= 18;
}

// The log's own lines as its writer makes them, read without nlohmann's
// parser, which is slow at this. It takes a strict subset of JSON (the plain
// strings and numbers above, true, false, null, nesting up to 8) and gives
// `events` what the parser would give them. False when the text is not of
// that subset, valid JSON or not: then nothing is decided, and the caller
// reads the line again with the parser.
bool readPlainJson(std::string_view text, RecordEvents &events, std::string &buffer)
{
    constexpr int MaxPlainDepth = 8;
    std::array<bool, MaxPlainDepth> inObject {}; // per open container: an object, or an array
    int depth = 0;
    const char *p = text.data();
    const char *const end = p + text.size();
    const auto skipSpace = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    };
    const auto literal = [&](std::string_view word) {
        if (size_t(end - p) < word.size() || std::string_view(p, word.size()) != word) return false;
        p += word.size();
        return true;
    };
    std::string_view s;
    enum class Next { Value, Member, AfterValue } next = Next::Value;
    for (;;) {
        skipSpace();
        if (p >= end) return false;
        if (next == Next::Member) {
            if (*p != '"' || !plainString(p, end, buffer, s)) return false;
            events.member(s);
            skipSpace();
            if (p >= end || *p != ':') return false;
            ++p;
            next = Next::Value;
        } else if (next == Next::Value) {
            const char c = *p;
            next = Next::AfterValue;
            if (c == '{' || c == '[') {
                if (depth == MaxPlainDepth) return false;
                inObject[size_t(depth++)] = c == '{';
                c == '{' ? events.startObject() : events.startArray();
                ++p;
                skipSpace();
                if (p < end && (*p == '}' || *p == ']')) continue; // empty: closed as a value ends
                next = c == '{' ? Next::Member : Next::Value;
            } else if (c == '"') {
                if (!plainString(p, end, buffer, s)) return false;
                events.text(s);
            } else if (literal("true") || literal("false") || literal("null")
                || plainNumber(p, end)) {
                events.scalar();
            } else {
                return false;
            }
        } else {
            const bool object = depth > 0 && inObject[size_t(depth - 1)];
            if (depth > 0 && *p == ',') {
                ++p;
                next = object ? Next::Member : Next::Value;
            } else if (depth > 0 && *p == (object ? '}' : ']')) {
                ++p;
                --depth;
                object ? events.endObject() : events.endArray();
                if (depth == 0) {
                    skipSpace();
                    return p == end;
                }
            } else {
                return false;
            }
        }
    }
}

// A line already trimmed as QString::trimmed() trims it, as a record: the
// plain reader first, then nlohmann's parser behind the nesting guard.
bool readRecordBytes(std::string_view bytes, RawRecord &record)
{
    record.clear();
    {
        RecordEvents events(record);
        if (!bytes.empty() && bytes.front() == '{'
            && readPlainJson(bytes, events, record.unescaped))
            return true;
    }
    record.clear();
    // A line of the log is flat but for its list of changes; one nested past
    // the reply guard's depth is no record of ours and never reaches the parser.
    const JsonExtent e = FindJsonObject(bytes);
    if (e.problem != JsonExtent::Problem::None || e.end != bytes.size()) return false;
    RecordEvents events(record);
    return ordered_json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &events);
}

enum class LineKind { Blank, Record, Bad };

// One line of the log as its bytes. A line that is a JSON object once its
// ASCII white space is trimmed is parsed as it stands: its bytes are then
// valid UTF-8 (the parser checks every string) and decoding it to QString,
// trimming and encoding it again would give the same bytes back. Any other
// line takes that longer way, so that invalid UTF-8 (read as U+FFFD) and
// white space beyond ASCII at its ends are read as QString reads them.
LineKind readRecordLine(QByteArrayView line, RawRecord &record, std::string &scratch)
{
    const std::string_view bytes
        = TrimAsciiSpace(std::string_view(line.data(), size_t(line.size())));
    if (bytes.empty()) return LineKind::Blank;
    if (bytes.front() == '{' && bytes.back() == '}' && readRecordBytes(bytes, record))
        return LineKind::Record;
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty()) return LineKind::Blank;
    scratch = text.toStdString();
    return readRecordBytes(scratch, record) ? LineKind::Record : LineKind::Bad;
}

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

SettingsLogRecord toRecord(const RawRecord &raw)
{
    SettingsLogRecord r;
    r.when = ParseLogTime(std::string_view(raw.time));
    r.shamsi = fromUtf8(raw.shamsi);
    r.user = fromUtf8(raw.user);
    r.deviceId = fromUtf8(raw.id);
    r.deviceName = fromUtf8(raw.name);
    r.address = fromUtf8(raw.address);
    r.accepted = raw.answer == "accepted";
    for (size_t i = 0; i < raw.changeCount; ++i) {
        const RawChange &c = raw.changeSlots[i];
        const QString key = fromUtf8(c.key);
        const qsizetype dot = key.indexOf(u'.');
        r.changes.append({ key.left(dot), dot < 0 ? QString() : key.mid(dot + 1),
            fromUtf8(c.before), fromUtf8(c.after) });
    }
    return r;
}

} // namespace

std::optional<SettingsLogRecord> ParseSettingsLogLine(const QString &line)
{
    const std::string bytes = line.trimmed().toStdString();
    RawRecord raw;
    if (!readRecordBytes(bytes, raw)) return std::nullopt;
    return toRecord(raw);
}

bool ForEachSettingsLogRecord(const QString &rootDir,
    const std::function<void(const SettingsLogRecord &)> &each, int *skipped, QString *error)
{
    int bad = 0;
    LogLineReader reader(findFileNoCase(rootDir, SettingsLogName));
    if (!reader.open(error)) {
        if (skipped) *skipped = 0;
        return false;
    }
    RawRecord raw;
    std::string scratch;
    QByteArrayView line;
    while (reader.next(line)) {
        switch (readRecordLine(line, raw, scratch)) {
        case LineKind::Blank:
            break;
        case LineKind::Record:
            each(toRecord(raw));
            break;
        case LineKind::Bad:
            ++bad;
            break;
        }
    }
    if (skipped) *skipped = bad + reader.overlong();
    return true;
}

QList<SettingsLogRecord> ReadSettingsLog(const QString &rootDir, int *skipped)
{
    QList<SettingsLogRecord> out;
    if (!ForEachSettingsLogRecord(
            rootDir, [&out](const SettingsLogRecord &r) { out.append(r); }, skipped))
        return {};
    return out;
}

namespace {

const QStringList TableHeader { QStringLiteral("time"), QStringLiteral("shamsi"),
    QStringLiteral("user"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("address"),
    QStringLiteral("answer"), QStringLiteral("key"), QStringLiteral("before"),
    QStringLiteral("after") };

// The table rows of one record: one per change, or one with empty change
// columns when it holds none.
QList<QStringList> tableRows(const SettingsLogRecord &r)
{
    const QStringList head { r.when.toString(Qt::ISODate), r.shamsi, r.user, r.deviceId,
        r.deviceName, r.address,
        r.accepted ? QStringLiteral("accepted") : QStringLiteral("not accepted") };
    QList<QStringList> rows;
    if (r.changes.isEmpty()) rows.append(head + QStringList { QString(), QString(), QString() });
    for (const SettingChange &c : r.changes)
        rows.append(head + QStringList { c.section + u'.' + c.key, c.before, c.after });
    return rows;
}

// Columns are padded to their widest cell up to this many characters: one
// long value (a name, a torn line's text) must not pad every row of the log.
constexpr qsizetype MaxColumnWidth = 64;

void widen(QList<qsizetype> &widths, const QStringList &row)
{
    for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
        widths[i] = std::max(widths[i], std::min(row[i].size(), MaxColumnWidth));
}

QString tableLine(const QList<qsizetype> &widths, const QStringList &row)
{
    QString line;
    for (qsizetype i = 0; i < row.size(); ++i)
        line += row[i].leftJustified(widths[i] + 2);
    return line.trimmed() + u'\n';
}

bool wanted(const SettingsLogRecord &r, const QString &deviceId, const ShamsiSpan &span)
{
    return (deviceId.isEmpty() || r.deviceId == deviceId) && span.contains(r.when.date());
}

} // namespace

QString SettingsLogTable(const QList<SettingsLogRecord> &records, const QString &deviceId)
{
    QList<qsizetype> widths(TableHeader.size(), 0);
    widen(widths, TableHeader);
    const ShamsiSpan all;
    for (const SettingsLogRecord &r : records) {
        if (!wanted(r, deviceId, all)) continue;
        for (const QStringList &row : tableRows(r))
            widen(widths, row);
    }
    QString out = tableLine(widths, TableHeader);
    for (const SettingsLogRecord &r : records) {
        if (!wanted(r, deviceId, all)) continue;
        for (const QStringList &row : tableRows(r))
            out += tableLine(widths, row);
    }
    return out;
}

namespace {

constexpr size_t Columns = 10;
constexpr size_t OutputBlock = 64 * 1024;

// The code point whose UTF-8 starts at bytes[i] (valid UTF-8), and its length.
char32_t codePointAt(std::string_view bytes, size_t i, size_t &length)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + length > bytes.size()) {
        length = 1;
        return b;
    }
    char32_t cp = length == 1 ? b : b & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    return cp;
}

// The table straight from bytes: the cells of a record as UTF-8, the same
// padding and trimming as tableLine() gives the QString rows, lines gathered
// into large blocks for `out`.
class ByteTable
{
public:
    ByteTable(const QString &deviceId, const ShamsiSpan &span)
        : m_deviceId(deviceId.toUtf8())
        , m_span(span)
    {
        // A device ID QString can't hold as UTF-8 (a lone surrogate) is no
        // ID a record read from UTF-8 can have.
        m_noDevice = !deviceId.isEmpty() && QString::fromUtf8(m_deviceId) != deviceId;
        // A line can hold that ID only as `"ID"` when it has no escape; the
        // one character decoding may put into a line (U+FFFD, for invalid
        // UTF-8) must then not be part of the ID.
        m_needle = '"' + m_deviceId.toStdString() + '"';
        m_screenLines = !deviceId.isEmpty() && !m_deviceId.contains("\xEF\xBF\xBD");
        for (size_t i = 0; i < Columns; ++i)
            m_widths[i] = std::min(TableHeader[qsizetype(i)].size(), MaxColumnWidth);
    }

    // Whether a line can't be a record this table shows, without reading it.
    bool cannotBeWanted(QByteArrayView line) const
    {
        if (m_noDevice) return true;
        if (!m_screenLines) return false;
        const std::string_view bytes(line.data(), size_t(line.size()));
        return bytes.find('\\') == std::string_view::npos
            && bytes.find(m_needle) == std::string_view::npos;
    }

    // The cells of a record this table shows, one row at a time through `row`.
    template <typename Row> void rows(const RawRecord &r, Row &&row)
    {
        if (m_noDevice || (!m_deviceId.isEmpty() && QByteArrayView(r.id) != m_deviceId)) return;
        const QDateTime when = ParseLogTime(std::string_view(r.time));
        if (!m_span.contains(when.date())) return;
        m_time.clear();
        if (!AppendLocalTime(m_time, when, 'T')) m_time = when.toString(Qt::ISODate).toStdString();
        static constexpr std::string_view Accepted = "accepted", NotAccepted = "not accepted";
        std::array<std::string_view, Columns> cells { m_time, r.shamsi, r.user, r.id, r.name,
            r.address, r.answer == "accepted" ? Accepted : NotAccepted, {}, {}, {} };
        if (r.changeCount == 0) row(cells);
        for (size_t i = 0; i < r.changeCount; ++i) {
            const RawChange &c = r.changeSlots[i];
            // section + "." + key: the key itself, or the key and a dot when it has none.
            if (c.key.find('.') == std::string::npos) {
                m_key.assign(c.key);
                m_key += '.';
                cells[7] = m_key;
            } else {
                cells[7] = c.key;
            }
            cells[8] = c.before;
            cells[9] = c.after;
            row(cells);
        }
    }

    void widen(const std::array<std::string_view, Columns> &cells)
    {
        for (size_t i = 0; i < Columns; ++i)
            m_widths[i] = std::max(m_widths[i], std::min(Utf16Length(cells[i]), MaxColumnWidth));
    }

    void write(const std::array<std::string_view, Columns> &cells)
    {
        m_line.clear();
        for (size_t i = 0; i < Columns; ++i) {
            m_line += cells[i];
            const qsizetype pad = m_widths[i] + 2 - Utf16Length(cells[i]);
            if (pad > 0) m_line.append(size_t(pad), ' ');
        }
        m_out += trimmed(m_line);
        m_out += '\n';
    }

    void writeHeader()
    {
        std::array<std::string, Columns> text;
        std::array<std::string_view, Columns> cells;
        for (size_t i = 0; i < Columns; ++i) {
            text[i] = TableHeader[qsizetype(i)].toStdString();
            cells[i] = text[i];
        }
        write(cells);
    }

    void flush(const std::function<void(QByteArrayView)> &out, bool all)
    {
        if (m_out.empty() || (!all && m_out.size() < OutputBlock)) return;
        out(QByteArrayView(m_out.data(), qsizetype(m_out.size())));
        m_out.clear();
    }

private:
    // What QString::trimmed() leaves of a line: white space as QChar::isSpace
    // has it, ASCII or not, dropped at both ends.
    static std::string_view trimmed(std::string_view line)
    {
        size_t begin = 0, end = line.size(), length = 0;
        while (begin < end && QChar::isSpace(codePointAt(line, begin, length)))
            begin += length;
        while (end > begin) {
            size_t start = end - 1;
            while (start > begin && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80)
                --start;
            if (!QChar::isSpace(codePointAt(line, start, length))) break;
            end = start;
        }
        return line.substr(begin, end - begin);
    }

    QByteArray m_deviceId;
    ShamsiSpan m_span;
    bool m_noDevice = false;
    bool m_screenLines = false;
    std::string m_needle;
    std::array<qsizetype, Columns> m_widths {};
    std::string m_time, m_key, m_line, m_out;
};

} // namespace

bool WriteSettingsLogTable(const QString &rootDir, const QString &deviceId, const ShamsiSpan &span,
    const std::function<void(QByteArrayView)> &out, int *skipped, QString *error)
{
    // Two passes over the file: the column widths first, then the rows. Only
    // one record is held at a time. The first pass reads every line (the
    // count of unreadable ones is part of the answer); the second passes over
    // lines that can't hold the device's ID unread.
    LogLineReader reader(findFileNoCase(rootDir, SettingsLogName));
    if (!reader.open(error)) {
        if (skipped) *skipped = 0;
        return false;
    }
    ByteTable table(deviceId, span);
    RawRecord raw;
    std::string scratch;
    QByteArrayView line;
    int bad = 0;
    const auto widen
        = [&table](const std::array<std::string_view, Columns> &cells) { table.widen(cells); };
    while (reader.next(line)) {
        const LineKind kind = readRecordLine(line, raw, scratch);
        if (kind == LineKind::Bad) ++bad;
        if (kind == LineKind::Record) table.rows(raw, widen);
    }
    if (skipped) *skipped = bad + reader.overlong();
    if (!reader.rewind()) {
        if (error) *error = QStringLiteral("cannot read the log again");
        return false;
    }
    table.writeHeader();
    const auto write
        = [&table](const std::array<std::string_view, Columns> &cells) { table.write(cells); };
    while (reader.next(line)) {
        if (table.cannotBeWanted(line)) continue;
        if (readRecordLine(line, raw, scratch) == LineKind::Record) table.rows(raw, write);
        table.flush(out, false);
    }
    table.flush(out, true);
    return true;
}
