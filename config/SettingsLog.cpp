#include "config/SettingsLog.h"

#include "core/LogReader.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "link/DeviceJson.h"

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

std::string s(const QString &q)
{
    return q.toStdString();
}

QString q(const ordered_json &j, const char *key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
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

std::optional<SettingsLogRecord> ParseSettingsLogLine(const QString &line)
{
    const std::string bytes = line.trimmed().toStdString();
    // A line of the log is flat but for its list of changes; one nested past
    // the reply guard's depth is no record of ours and never reaches the parser.
    const JsonExtent e = FindJsonObject(bytes);
    if (e.problem != JsonExtent::Problem::None || e.end != bytes.size()) return std::nullopt;
    const ordered_json j = ordered_json::parse(bytes, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    SettingsLogRecord r;
    r.when = ParseLogTime(q(j, "time"));
    r.shamsi = q(j, "shamsi");
    r.user = q(j, "user");
    r.deviceId = q(j, "id");
    r.deviceName = q(j, "name");
    r.address = q(j, "address");
    r.accepted = q(j, "answer") == QLatin1String("accepted");
    if (const auto it = j.find("changes"); it != j.end() && it->is_array()) {
        for (const ordered_json &c : *it) {
            if (!c.is_object()) continue;
            const QString key = q(c, "key");
            const qsizetype dot = key.indexOf(u'.');
            r.changes.append({ key.left(dot), dot < 0 ? QString() : key.mid(dot + 1),
                q(c, "before"), q(c, "after") });
        }
    }
    return r;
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
    QString line;
    while (reader.next(line)) {
        if (line.trimmed().isEmpty()) continue;
        if (const auto r = ParseSettingsLogLine(line))
            each(*r);
        else
            ++bad;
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

bool WriteSettingsLogTable(const QString &rootDir, const QString &deviceId, const ShamsiSpan &span,
    const std::function<void(const QString &)> &out, int *skipped, QString *error)
{
    // Two passes over the file: the column widths first, then the rows. Only
    // one record is held at a time.
    QList<qsizetype> widths(TableHeader.size(), 0);
    widen(widths, TableHeader);
    if (!ForEachSettingsLogRecord(
            rootDir,
            [&](const SettingsLogRecord &r) {
                if (!wanted(r, deviceId, span)) return;
                for (const QStringList &row : tableRows(r))
                    widen(widths, row);
            },
            skipped, error))
        return false;
    out(tableLine(widths, TableHeader));
    return ForEachSettingsLogRecord(
        rootDir,
        [&](const SettingsLogRecord &r) {
            if (!wanted(r, deviceId, span)) return;
            for (const QStringList &row : tableRows(r))
                out(tableLine(widths, row));
        },
        nullptr, error);
}
