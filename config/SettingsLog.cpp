#include "config/SettingsLog.h"

#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"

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

QList<SettingsLogRecord> ReadSettingsLog(const QString &rootDir, int *skipped)
{
    QList<SettingsLogRecord> out;
    int bad = 0;
    QFile file(findFileNoCase(rootDir, SettingsLogName));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (line.isEmpty()) continue;
            const ordered_json j = ordered_json::parse(line.toStdString(), nullptr, false);
            if (j.is_discarded() || !j.is_object()) {
                ++bad;
                continue;
            }
            SettingsLogRecord r;
            r.when = QDateTime::fromString(q(j, "time"), Qt::ISODateWithMs);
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
            out.append(r);
        }
    }
    if (skipped) *skipped = bad;
    return out;
}

QString SettingsLogTable(const QList<SettingsLogRecord> &records, const QString &deviceId)
{
    QList<QStringList> rows { { QStringLiteral("time"), QStringLiteral("shamsi"),
        QStringLiteral("user"), QStringLiteral("id"), QStringLiteral("name"),
        QStringLiteral("address"), QStringLiteral("answer"), QStringLiteral("key"),
        QStringLiteral("before"), QStringLiteral("after") } };
    for (const SettingsLogRecord &r : records) {
        if (!deviceId.isEmpty() && r.deviceId != deviceId) continue;
        const QStringList head { r.when.toString(Qt::ISODate), r.shamsi, r.user, r.deviceId,
            r.deviceName, r.address,
            r.accepted ? QStringLiteral("accepted") : QStringLiteral("not accepted") };
        if (r.changes.isEmpty())
            rows.append(head + QStringList { QString(), QString(), QString() });
        for (const SettingChange &c : r.changes)
            rows.append(head + QStringList { c.section + u'.' + c.key, c.before, c.after });
    }
    QList<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i)
            line += row[i].leftJustified(widths[i] + 2);
        out += line.trimmed() + u'\n';
    }
    return out;
}
