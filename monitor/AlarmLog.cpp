/*
 * Turns alarm events into JSON log lines and back, and folds them into alarms with their delivery
 * state. AppendAlarmEvent writes what AlarmEventLine builds; AlarmLogReader::readNew later parses
 * each finished line and passes it to AlarmBook::apply, so a new event field needs its place in
 * the writer, the parser and the fold alike. An alarm's raised event has to be applied before its
 * other events, because those are dropped while the ID is unknown. DeliveryDue reads the folded
 * alarm to tell whether a notice is owed.
 */
#include "monitor/AlarmLog.h"

#include "core/TextFile.h"

#include <QFile>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

std::string utf8(const QString &s)
{
    return s.toStdString();
}

// Tests the type first, because get throws on a value of another type. A missing key and a
// non-string both give an empty string, so the parser can ask for each field whatever the event
// is.
QString text(const Json &j, const char *key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

int number(const Json &j, const char *key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return 0;
    return int(it->get<long long>());
}

// Number part of an ID ("12", "w12"): new IDs count on from the highest.
long long idNumber(const QString &id)
{
    // Skips to the first digit; the rest must convert as a whole, so "w12" gives 12, while "w12b"
    // or an ID without digits gives 0.
    qsizetype i = 0;
    while (i < id.size() && !id[i].isDigit())
        ++i;
    bool ok = false;
    const long long n = id.mid(i).toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

QString AlarmEventLine(const AlarmEvent &e)
{
    Json j;
    j["time"] = utf8(e.time.toString(Qt::ISODateWithMs));
    j["event"] = utf8(e.event);
    j["id"] = utf8(e.id);
    if (e.event == u"raised") {
        j["kind"] = utf8(AlarmKindName(e.kind));
        j["device"] = utf8(e.device);
        j["sensor"] = e.sensor;
        j["name"] = utf8(e.name);
        j["value"] = utf8(e.value);
        j["limit"] = utf8(e.limit);
    } else if (e.event == u"notified") {
        j["channel"] = utf8(e.channel);
        j["round"] = e.round;
        j["ok"] = e.ok;
        j["result"] = utf8(e.result);
    } else if (e.event == u"repeated" || e.event == u"escalated") {
        j["round"] = e.round;
    } else if (e.event == u"acknowledged") {
        j["user"] = utf8(e.user);
        j["reason"] = utf8(e.reason);
    } else if (e.event == u"cleared") {
        j["value"] = utf8(e.value);
    }
    // ensure_ascii off, invalid UTF-8 replaced: a line is always one valid line.
    return QString::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString AlarmEventText(const AlarmEvent &e)
{
    QString t = QStringLiteral("alarm %1 %2").arg(e.id, e.event);
    if (e.event == u"raised") {
        t += u' ' + AlarmKindName(e.kind);
        if (!e.device.isEmpty()) t += u' ' + e.device;
        if (e.sensor > 0) t += QString::number(e.sensor) + u'_' + e.name;
        if (!e.value.isEmpty()) t += QStringLiteral(" value %1").arg(e.value);
        if (!e.limit.isEmpty()) t += QStringLiteral(" limit %1").arg(e.limit);
    } else if (e.event == u"notified") {
        t += QStringLiteral(" %1 %2").arg(e.channel, e.ok ? QStringLiteral("ok") : e.result);
    } else if (e.event == u"acknowledged") {
        t += QStringLiteral(" by %1: %2").arg(e.user, e.reason);
    }
    return t;
}

std::optional<AlarmEvent> ParseAlarmEventLine(const QByteArray &line)
{
    // The last argument turns exceptions off: broken JSON comes back as a discarded value.
    const Json j = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    AlarmEvent e;
    e.time = QDateTime::fromString(text(j, "time"), Qt::ISODateWithMs);
    e.event = text(j, "event");
    e.id = text(j, "id");
    if (!e.time.isValid() || e.event.isEmpty() || e.id.isEmpty()) return std::nullopt;
    if (e.event == u"raised") {
        const auto kind = AlarmKindFromName(text(j, "kind"));
        // Dropped whole, as active() matches alarms by kind; later events of this ID then find no
        // alarm.
        if (!kind) return std::nullopt;
        e.kind = *kind;
    }
    e.device = text(j, "device");
    e.sensor = number(j, "sensor");
    e.name = text(j, "name");
    e.value = text(j, "value");
    e.limit = text(j, "limit");
    e.channel = text(j, "channel");
    e.round = number(j, "round");
    const auto ok = j.find("ok");
    e.ok = ok != j.end() && ok->is_boolean() && ok->get<bool>();
    e.result = text(j, "result");
    e.user = text(j, "user");
    e.reason = text(j, "reason");
    return e;
}

bool AppendAlarmEvent(const QString &path, const AlarmEvent &e, QString *error)
{
    QString line = AlarmEventLine(e);
    line.replace(u'\n', u' ');
    // The line end goes out in the same call as the text, because readNew takes a line without it
    // as still being written.
    return appendToLog(path, (line + QStringLiteral("\r\n")).toUtf8(), error);
}

QString Alarm::state() const
{
    if (acknowledged && cleared) return QStringLiteral("cleared");
    if (acknowledged) return QStringLiteral("acknowledged");
    if (cleared) return QStringLiteral("cleared, not acknowledged");
    if (notified) return QStringLiteral("notified");
    return QStringLiteral("raised");
}

QString Alarm::deliveryText() const
{
    QStringList parts;
    for (const auto &[channel, d] : delivery) {
        if (d.ok)
            parts.append(channel + QStringLiteral(" ok"));
        else
            parts.append(
                QStringLiteral("%1 failed %2x: %3").arg(channel).arg(d.failures).arg(d.result));
    }
    return parts.join(QStringLiteral("; "));
}

void AlarmBook::apply(const AlarmEvent &e)
{
    if (e.event == u"raised") {
        // A raised line read a second time must not reset the state that later events built up.
        if (m_index.count(e.id)) return;
        Alarm a;
        a.id = e.id;
        a.kind = e.kind;
        a.device = e.device;
        a.sensor = e.sensor;
        a.name = e.name;
        a.value = e.value;
        a.limit = e.limit;
        a.since = e.time;
        a.round = 1;
        a.roundAt = e.time;
        // The index holds positions, not pointers, since growing the vector can move the alarms.
        // The book doesn't remove alarms, so a position stays valid, but a pointer from find() may
        // dangle after the next new alarm.
        m_index[e.id] = m_alarms.size();
        m_alarms.push_back(a);
        m_maxNumber = std::max(m_maxNumber, idNumber(e.id));
        return;
    }
    Alarm *a = find(e.id);
    if (!a) return;
    if (e.event == u"notified") {
        Delivery &d = a->delivery[e.channel];
        // A later round starts the count again; an older round's answer that
        // arrives late changes nothing.
        if (e.round < d.round) return;
        if (e.round > d.round) d = Delivery { e.round, 0, false, {}, {} };
        if (d.last == e.time && d.result == e.result) return; // already applied
        d.last = e.time;
        d.result = e.result;
        // Success sticks for the round: two failures and then a success leave `failures` at 2 with
        // `ok` true, and a failure logged after that isn't counted.
        if (e.ok) {
            d.ok = true;
            a->notified = true;
        } else if (!d.ok) {
            ++d.failures;
        }
    } else if (e.event == u"repeated" || e.event == u"escalated") {
        if (e.event == u"escalated") a->escalated = true;
        // Rounds only move forward. Going from 1 to 2 makes each channel's round 1 delivery out of
        // date, which is how DeliveryDue comes to owe notices again.
        if (e.round > a->round) {
            a->round = e.round;
            a->roundAt = e.time;
        }
    } else if (e.event == u"acknowledged") {
        if (a->acknowledged) return;
        a->acknowledged = true;
        a->user = e.user;
        a->reason = e.reason;
        a->ackAt = e.time;
    } else if (e.event == u"cleared") {
        if (a->cleared) return;
        a->cleared = true;
        a->clearedAt = e.time;
    }
}

Alarm *AlarmBook::find(const QString &id)
{
    const auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : &m_alarms[it->second];
}

const Alarm *AlarmBook::find(const QString &id) const
{
    const auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : &m_alarms[it->second];
}

const Alarm *AlarmBook::active(AlarmKind kind, const QString &device, int sensor) const
{
    // Newest first, as the same kind, device and sensor may have earlier alarms that are already
    // cleared.
    for (auto it = m_alarms.rbegin(); it != m_alarms.rend(); ++it) {
        if (it->kind == kind && it->device == device && it->sensor == sensor && !it->cleared)
            return &*it;
    }
    return nullptr;
}

int AlarmBook::unacknowledged() const
{
    return int(std::count_if(
        m_alarms.begin(), m_alarms.end(), [](const Alarm &a) { return !a.acknowledged; }));
}

QString AlarmBook::nextId(const QString &prefix) const
{
    // All prefixes share one count: with "12" and "w13" in the book, the next ID is "14" or "w14".
    // The same ID is returned until its raised event has been applied.
    return prefix + QString::number(m_maxNumber + 1);
}

QDate AlarmBook::lastTestDay() const
{
    for (auto it = m_alarms.rbegin(); it != m_alarms.rend(); ++it) {
        if (it->kind == AlarmKind::Test) return it->since.date();
    }
    return {};
}

// The offset and the book belong together: a later call needs the same book, or events of alarms
// read earlier find nothing to update.
bool AlarmLogReader::readNew(AlarmBook &book, const std::function<void(const AlarmEvent &)> &seen)
{
    QFile file(m_path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A log that shrank was replaced: read it again from the start.
    if (file.size() < m_offset) m_offset = 0;
    if (!file.seek(m_offset)) return false;
    // A line at a time: memory does not grow with the log.
    while (true) {
        const QByteArray line = file.readLine(1 << 16);
        if (line.isEmpty()) break;
        if (!line.endsWith('\n')) {
            // An overlong line is skipped whole; a line still being written waits.
            if (line.size() < (1 << 16) - 1) break;
            while (!file.atEnd() && !file.readLine(1 << 16).endsWith('\n')) { }
            m_offset = file.pos();
            continue;
        }
        // Moved on before parsing, so a line that isn't an event is passed once and not tried
        // again.
        m_offset = file.pos();
        if (const auto e = ParseAlarmEventLine(line.trimmed())) {
            book.apply(*e);
            if (seen) seen(*e);
        }
    }
    return true;
}

// `cleared` plays no part here: notices of a cleared alarm stay owed until someone acknowledges
// it.
bool DeliveryDue(const Alarm &a, const QString &c, const QDateTime &now)
{
    if (a.acknowledged || a.round <= 0) return false;
    if (a.kind == AlarmKind::Channel && a.device == c) return false;
    const auto it = a.delivery.find(c);
    // Due at once without an attempt in the current round: in round 2, even a successful delivery
    // of round 1 doesn't count.
    if (it == a.delivery.end() || it->second.round < a.round) return true;
    const Delivery &d = it->second;
    if (d.ok) return false;
    // After 3 failures the delay is 4 minutes, so 239 seconds after the last attempt is too early
    // and 240 is due.
    return d.last.secsTo(now) >= qint64(RetryDelayMinutes(d.failures)) * 60;
}
