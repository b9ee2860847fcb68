/*
 * Turns device replies into readings and clock times, keeps and reports the clock log, times the
 * polls, and prepares the live chart's lines and alarm edges. ReadLiveReply() marks alarmed and
 * disconnected values in their text, and AlarmWatch later finds the edges from those same marks.
 * The clock report exists twice: ClockDriftReport() works on lines in memory,
 * WriteClockDriftReport() streams a log through temporary files, and their line formats must
 * agree. The chart model takes names and line numbers from the device table, and its shownReport
 * carries the loaded report from DrawAll() to AddSensorData().
 */
#include "monitor/Monitor.h"
#include "core/DateStamp.h"
#include "core/LogReader.h"
#include "core/TextFile.h"
#include "link/DeviceJson.h"
#include "monitor/MonitorTexts.h"
#include "report/ReportFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

using Json = nlohmann::ordered_json;
using namespace MonitorTexts;

namespace {

// A member's value as text: a string's characters, anything else as written.
QString valueText(const Json &v)
{
    // dump() would put quotes round a string, so strings are taken out directly; the number 21.5
    // becomes "21.5" and true becomes "true".
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// The inner object `name` of a reply, or nullopt with *why. The reply goes
// through the device reply guard first: nothing deeper than its depth cap or
// longer than a small reply reaches the parser.
std::optional<Json> innerObject(const QString &reply, const char *name, QString *why = nullptr)
{
    std::optional<Json> j = ParseDeviceJson(reply, DeviceJson::SmallCap, why);
    if (!j) return std::nullopt;
    const auto it = j->find(name);
    if (it == j->end() || !it->is_object()) {
        if (why) *why = QStringLiteral("the reply has no \"%1\" object").arg(QLatin1String(name));
        return std::nullopt;
    }
    // Moved out of the parsed reply, which ends with this function, instead of copying the object.
    return std::move(*it);
}

} // namespace

// ---- Replies -------------------------------------------------------------------

bool JSon2Online(const QString &sOnline, QString &st1, QString &st2, QString &st3, QString &st4,
    QString &Alarm2, QString &Memerr, QString &ID2, QString *why)
{
    // A member the reply lacks leaves its output as the caller set it; ReadLiveReply() relies on
    // this to notice a missing ID. After a false return some outputs may already have been
    // overwritten, so they are not to be used.
    const std::optional<Json> g = innerObject(sOnline, "GetTemp", why);
    if (!g) return false;
    for (const auto &[key, value] : g->items()) {
        // A reading is a string or a number; an object or array in its place
        // is not a value to show. Members of no interest are passed over.
        static const std::array<std::string_view, 7> known { "Sensor0", "Sensor1", "Sensor2",
            "Sensor3", "Alarm", "MemErr", "ID" };
        if (value.is_structured() && std::find(known.begin(), known.end(), key) != known.end()) {
            if (why)
                *why = QStringLiteral("\"%1\" is not a value").arg(QString::fromStdString(key));
            return false;
        }
        const QString text = valueText(value);
        if (key == "Sensor0")
            st1 = text;
        else if (key == "Sensor1")
            st2 = text;
        else if (key == "Sensor2")
            st3 = text;
        else if (key == "Sensor3")
            st4 = text;
        else if (key == "Alarm")
            Alarm2 = text;
        else if (key == "MemErr")
            Memerr = text;
        else if (key == "ID")
            ID2 = text;
    }
    return true;
}

bool JSon2DateTime(const QString &s1, SYSTEMTIME &t1, QString *why)
{
    const std::optional<Json> g = innerObject(s1, "GetTimeDate", why);
    if (!g) return false;
    // The fields are collected in a copy, so a refused reply leaves t1 untouched. Members that are
    // missing keep the values t1 came with.
    SYSTEMTIME t = t1;
    for (const auto &[key, value] : g->items()) {
        quint16 *field = nullptr;
        if (key == "Day")
            field = &t.wDay;
        else if (key == "Month")
            field = &t.wMonth;
        else if (key == "Year")
            field = &t.wYear;
        else if (key == "Hour")
            field = &t.wHour;
        else if (key == "Minute")
            field = &t.wMinute;
        if (!field) continue;
        bool ok = false;
        // An object or array leaves ok false and so is reported as not a number, as is text with a
        // decimal point like "5.0".
        const int n = value.is_structured() ? 0 : valueText(value).toInt(&ok);
        // A word holds the field; nothing outside it is wrapped into range.
        if (!ok || n < 0 || n >= UnsetClockField) {
            // ok is true here only when the text was a whole number, so it tells the range error
            // from the format error.
            if (why)
                *why = ok
                    ? QStringLiteral("\"%1\" %2 is out of range")
                          .arg(QString::fromStdString(key))
                          .arg(n)
                    : QStringLiteral("\"%1\" is not a number").arg(QString::fromStdString(key));
            return false;
        }
        *field = quint16(n); // a word, as the record holds it
    }
    t1 = t;
    return true;
}

std::optional<LiveReading> ReadLiveReply(const QString &str1, QString *why)
{
    auto refuse = [why](const QString &text) -> std::optional<LiveReading> {
        if (why) *why = text;
        return std::nullopt;
    };
    // Below 1 covers both "not found" (-1) and a text that starts with the word itself; in a JSON
    // reply at least a brace and a quote come before it.
    if (str1.indexOf(QLatin1String("GetTemp")) < 1)
        return refuse(QStringLiteral("the reply is not a live-value reply"));
    QString text = str1;
    // A blank in place of the "$" is skipped as JSON white space, where the sign itself would make
    // the parse fail.
    if (text.startsWith(u'$')) text[0] = u' ';
    LiveReading r;
    QString alarm, memErr;
    const QString noId = QStringLiteral("\x01"); // no device ID can be this
    // JSon2Online() overwrites this only when the reply has an ID, so finding it unchanged
    // afterwards means there was none.
    r.id = noId;
    if (!JSon2Online(
            text, r.values[0], r.values[1], r.values[2], r.values[3], alarm, memErr, r.id, why))
        return std::nullopt;
    if (r.id == noId || r.id.isEmpty())
        return refuse(QStringLiteral("the reply names no device ID"));
    for (QString &v : r.values) {
        // The test is on the text, so "150" and "150.0" both become the disconnected mark. It has
        // to run before the alarm mark is added, so that a value can start with the one and end
        // with the other, as AlarmWatch and the alarm engine expect.
        if (v.contains(QLatin1String("150"))) v = Disconnected;
    }
    bool ok = false;
    // A reply without a usable mask is refused whole, since its values could not be told from
    // alarm-free ones.
    const int mask = alarm.toInt(&ok);
    if (!ok || mask < 0)
        return refuse(alarm.isEmpty() ? QStringLiteral("the reply has no \"Alarm\"")
                                      : QStringLiteral("\"Alarm\" is not a bit mask"));
    for (int k = 0; k < 4; ++k) {
        // Bit k belongs to value k: a mask of 5 (1 + 4) marks the first and the third value.
        if (mask & (1 << k)) r.values[size_t(k)] += AlarmMark;
    }
    return r;
}

// ---- Clocks ----------------------------------------------------------------------

int ClockMinutesApart(const SYSTEMTIME &pc, const SYSTEMTIME &device)
{
    // Takes only the time of day; the dates are compared by ClocksAgree(). 10:00 against 11:29 is
    // 89 minutes and still agrees, 11:30 is 90 and does not.
    return std::abs((pc.wHour * 60 + pc.wMinute) - (device.wHour * 60 + device.wMinute));
}

bool ClocksAgree(const SYSTEMTIME &pc, const SYSTEMTIME &device)
{
    return pc.wYear == device.wYear && pc.wMonth == device.wMonth && pc.wDay == device.wDay
        && ClockMinutesApart(pc, device) < 90;
}

QStringList ClockMismatchLines(const QString &id, const SYSTEMTIME &pc, const SYSTEMTIME &device)
{
    return { ClockMismatch + ClockDeviceId.arg(id),
        ClockPcDate.arg(pc.wYear).arg(pc.wMonth).arg(pc.wDay).arg(pc.wHour).arg(pc.wMinute),
        ClockDeviceDate.arg(device.wYear)
            .arg(device.wMonth)
            .arg(device.wDay)
            .arg(device.wHour)
            .arg(device.wMinute),
        QString() };
}

QString DeviceTimeText(const SYSTEMTIME &device)
{
    return DateTimeStamp(device);
}

// Nothing is quoted, so neither the ID nor the device time may hold a comma: the readers accept
// exactly four fields.
QString ClockLogLine(const ClockLogRecord &record)
{
    return record.pcTime.toString(Qt::ISODate) + u',' + record.id + u',' + record.deviceTime + u','
        + QString::number(record.minutes);
}

std::optional<ClockLogRecord> ParseClockLogLine(const QString &line)
{
    // Trimming also removes the "\r\n" that AppendClockLog() writes, which would otherwise stick
    // to the minutes.
    const QStringList f = line.trimmed().split(u',');
    if (f.size() != 4 || f[1].isEmpty()) return std::nullopt;
    ClockLogRecord r;
    r.pcTime = ParseLogTime(f[0]);
    bool ok = false;
    r.minutes = f[3].toInt(&ok);
    if (!r.pcTime.isValid() || !ok) return std::nullopt;
    r.id = f[1];
    r.deviceTime = f[2];
    return r;
}

bool AppendClockLog(const QString &path, const ClockLogRecord &record, QString *error)
{
    // An appended log: one whole line per write, flushed, so a crash loses at
    // most the record being written (never a half line in the middle).
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = (ClockLogLine(record) + QStringLiteral("\r\n")).toUtf8();
    // A short write counts as a failure just like a failed flush, so true means the whole line was
    // handed to the system.
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    if (!ok && error) *error = file.errorString();
    return ok;
}

namespace {

// appendCheckLine() builds the same line from bytes; a change to the layout or to the 90-minute
// limit has to be made in both. The four texts go into one arg() call so that a "%" sequence
// inside a device time is not taken for a place marker.
QString checkLine(const ClockLogRecord &r)
{
    return QStringLiteral("  %1  device %2  %3 min%4")
        .arg(r.pcTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            r.deviceTime.leftJustified(14), QString::number(r.minutes),
            r.minutes >= 90 ? QStringLiteral("  (mismatch)") : QString());
}

QString summaryLine(qsizetype checks, const ClockLogRecord &first, const ClockLogRecord &last)
{
    // Going from 2 to 9 minutes over 3.5 days gives 7 / 3.5 = 2.0 min a day. The rate is left out
    // for a span under an hour, which also covers a single check (0 days, no division by zero) and
    // a log whose last time lies before its first.
    const double days = first.pcTime.secsTo(last.pcTime) / 86400.0;
    QString rate;
    if (days >= 1.0 / 24)
        rate = QStringLiteral(", %1 min a day")
                   .arg((last.minutes - first.minutes) / days, 0, 'f', 1);
    return QStringLiteral("  %1 checks, %2 -> %3 min over %4 days%5")
        .arg(checks)
        .arg(first.minutes)
        .arg(last.minutes)
        .arg(days, 0, 'f', 1)
        .arg(rate);
}

} // namespace

QStringList ClockDriftReport(const QStringList &logLines, const QString &device)
{
    // The map sorts by ID, so this list keeps the devices in the order of their first check.
    std::vector<QString> order;
    std::map<QString, std::vector<ClockLogRecord>> byDevice;
    for (const QString &line : logLines) {
        const std::optional<ClockLogRecord> r = ParseClockLogLine(line);
        // Lines that don't parse are passed over without notice. An empty `device` takes all
        // devices.
        if (!r || (!device.isEmpty() && r->id != device)) continue;
        if (!byDevice.count(r->id)) order.push_back(r->id);
        byDevice[r->id].push_back(*r);
    }
    QStringList out;
    for (const QString &id : order) {
        const std::vector<ClockLogRecord> &list = byDevice[id];
        out.append(QStringLiteral("Device %1").arg(id));
        for (const ClockLogRecord &r : list)
            out.append(checkLine(r));
        // front() and back() are there: an ID enters `order` only together with its first record.
        // They are the first and last lines in the log, whatever their times.
        out.append(summaryLine(qsizetype(list.size()), list.front(), list.back()));
    }
    return out;
}

namespace {

// A clock-log line read from its bytes; the ID and the device time as UTF-8,
// pointing into the line or into the record's own strings.
struct RawClockRecord
{
    QDateTime pcTime;
    // These stay valid only until the next line is read or the record is filled again. Whoever
    // keeps a record longer must copy the texts.
    std::string_view id, deviceTime;
    int minutes = 0;
    std::string ownId, ownDeviceTime;
};

// Which device IDs a report takes, compared as UTF-8.
struct DeviceFilter
{
    explicit DeviceFilter(const QString &device)
        : utf8(device.toUtf8())
        , all(device.isEmpty())
        // An ID QString can't hold as UTF-8 (a lone surrogate) matches no line.
        , none(!all && QString::fromUtf8(utf8) != device)
    {
    }
    bool takes(std::string_view id) const
    {
        return all || (!none && QByteArrayView(id.data(), qsizetype(id.size())) == utf8);
    }

    // `none` is worked out from the two members before it, so this order of declaration must stay.
    QByteArray utf8;
    bool all = false;
    bool none = false;
};

// "-" and up to nine digits, what QString::toInt reads the same way; false
// for anything else, which then goes to QString::toInt.
bool plainInt(std::string_view text, int &value)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    value = negative ? -n : n;
    return true;
}

// The record ParseClockLogLine reads from the line, if its device is one the
// filter takes. A line of ASCII bytes is split here (QString's trimming and
// splitting do the same to it); any other goes to ParseClockLogLine decoded.
bool readClockLine(QByteArrayView line, const DeviceFilter &filter, RawClockRecord &r)
{
    // The filter is asked before the number and the time are parsed, so lines of other devices
    // cost little. On false the record may be half filled and is not to be used.
    const std::string_view bytes(line.data(), size_t(line.size()));
    const bool ascii = std::all_of(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        const std::optional<ClockLogRecord> rec = ParseClockLogLine(QString::fromUtf8(line));
        if (!rec) return false;
        r.ownId = rec->id.toStdString();
        if (!filter.takes(r.ownId)) return false;
        r.ownDeviceTime = rec->deviceTime.toStdString();
        // The views are set only after both strings have their content, since an assignment can
        // move a string's buffer.
        r.id = r.ownId;
        r.deviceTime = r.ownDeviceTime;
        r.pcTime = rec->pcTime;
        r.minutes = rec->minutes;
        return true;
    }
    const std::string_view t = TrimAsciiSpace(bytes);
    const size_t c1 = t.find(',');
    const size_t c2 = c1 == t.npos ? t.npos : t.find(',', c1 + 1);
    const size_t c3 = c2 == t.npos ? t.npos : t.find(',', c2 + 1);
    // In "T,17,X,95" the commas are at 1, 4 and 6, giving the ID "17", the device time "X" and the
    // minutes "95". A missing third comma or a fourth one refuses the line, as the split into four
    // fields does in ParseClockLogLine().
    if (c3 == t.npos || t.find(',', c3 + 1) != t.npos) return false; // four fields
    r.id = t.substr(c1 + 1, c2 - c1 - 1);
    if (r.id.empty() || !filter.takes(r.id)) return false;
    r.deviceTime = t.substr(c2 + 1, c3 - c2 - 1);
    const std::string_view minutes = t.substr(c3 + 1);
    // Only unusual spellings, such as "+5" or ten digits, take the slower way through QString.
    if (!plainInt(minutes, r.minutes)) {
        bool ok = false;
        r.minutes = QString::fromLatin1(minutes.data(), qsizetype(minutes.size())).toInt(&ok);
        if (!ok) return false;
    }
    r.pcTime = ParseLogTime(t.substr(0, c1));
    return r.pcTime.isValid();
}

// checkLine() of the record, as UTF-8, with its line end.
void appendCheckLine(std::string &out, const RawClockRecord &r)
{
    out += "  ";
    // AppendLocalTime() may decline a time; the record is then written by way of QString in the
    // same format.
    if (!AppendLocalTime(out, r.pcTime, ' '))
        out += r.pcTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    out += "  device ";
    out += r.deviceTime;
    // Counted in UTF-16 units because leftJustified() in checkLine() counts those; counting bytes
    // would pad a non-ASCII device time too little.
    const qsizetype pad = 14 - Utf16Length(r.deviceTime);
    if (pad > 0) out.append(size_t(pad), ' ');
    out += "  ";
    // The longest int, "-2147483648", has 11 characters, so the conversion always fits.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, r.minutes).ptr;
    out.append(digits, end);
    out += " min";
    if (r.minutes >= 90) out += "  (mismatch)";
    out += '\n';
}

// std::string keys found by a string_view, without a string made per lookup.
struct ViewHash
{
    using is_transparent = void;
    // is_transparent works only together with the std::equal_to<> given to the map, and the lookup
    // relies on a view hashing like a string of the same characters, which the standard library
    // guarantees.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

} // namespace

bool WriteClockDriftReport(const QString &path, const QString &device, const ShamsiSpan &span,
    const std::function<void(QByteArrayView)> &out, ClockDriftCounts *counts, QString *error)
{
    // Memory stays bounded however long the log is, at the price of one pass over the log per 64
    // devices: 150 devices take three passes, of 64, 64 and 22. An error in a later batch returns
    // false after `out` has already received text, so the caller must drop what it got. counts is
    // filled only on success.
    ClockDriftCounts c;
    LogLineReader reader(path);
    if (!reader.open(error)) return false;
    const DeviceFilter filter(device);
    RawClockRecord record;
    // The same record is refilled for each line, so `each` must copy whatever it keeps. The span
    // is tested on the date of the PC's time.
    auto records = [&](const auto &each) {
        QByteArrayView line;
        while (reader.next(line)) {
            if (readClockLine(line, filter, record) && span.contains(record.pcTime.date()))
                each(record);
        }
    };
    struct Device
    {
        QString id;
        qsizetype checks = 0;
        // After the first check only the time and the minutes of `last` are brought up to date,
        // since summaryLine() reads nothing else from it.
        ClockLogRecord first, last;
    };
    std::vector<Device> devices;
    // Maps a device's ID to its position in `devices`, which also decides its batch.
    std::unordered_map<std::string, qsizetype, ViewHash, std::equal_to<>> index;

    // Each device's check lines of a batch of 64 devices go to a temporary
    // file of their own (through a small buffer), then out in device order.
    constexpr qsizetype Batch = 64;
    // With 64 devices in a batch the waiting text comes to about 64 * 64 KB = 4 MB at most.
    constexpr size_t SpoolBuffer = 64 * 1024;
    struct Spool
    {
        // Held by pointer because a QTemporaryFile can't be moved when the vector grows.
        // Destroying it also removes the file from disk.
        std::unique_ptr<QTemporaryFile> file;
        std::string pending;
    };
    std::vector<Spool> spools;
    qsizetype batchStart = 0;
    bool spoolFailed = false;
    const auto fail = [&](const QTemporaryFile &file) {
        // Only the first error is reported; later ones are likely to follow from it.
        if (!spoolFailed && error) *error = file.errorString();
        spoolFailed = true;
    };
    const auto openSpool = [&]() {
        spools.push_back({ std::make_unique<QTemporaryFile>(), {} });
        if (!spools.back().file->open()) fail(*spools.back().file);
    };
    // A line that cannot be spooled (a full disk) fails the report, never
    // leaves it short.
    const auto spool = [&](qsizetype k, const RawClockRecord &r) {
        // k is the position among all devices and must lie in the current batch; the second
        // batch's device 64 uses spool 0.
        Spool &s = spools[size_t(k - batchStart)];
        appendCheckLine(s.pending, r);
        if (s.pending.size() >= SpoolBuffer) {
            if (s.file->write(s.pending.data(), qint64(s.pending.size()))
                != qint64(s.pending.size()))
                fail(*s.file);
            s.pending.clear();
        }
    };

    // The first pass finds the devices in order of their first check, with
    // their first and last checks and how many there are, and spools the
    // first batch's check lines on the way.
    records([&](const RawClockRecord &r) {
        auto it = index.find(r.id);
        if (it == index.end()) {
            // Once the table is full, each check of a further device counts as ignored, while
            // devices already known go on being counted.
            if (qsizetype(devices.size()) >= ClockDriftMaxDevices) {
                ++c.ignored;
                return;
            }
            it = index.emplace(std::string(r.id), qsizetype(devices.size())).first;
            // The texts are copied here because the record's views end with this line of the log.
            const ClockLogRecord first { r.pcTime,
                QString::fromUtf8(r.id.data(), qsizetype(r.id.size())),
                QString::fromUtf8(r.deviceTime.data(), qsizetype(r.deviceTime.size())), r.minutes };
            devices.push_back({ first.id, 0, first, first });
            // New devices get rising positions, so each spool lands at the index its device has.
            if (it->second < Batch) openSpool();
        }
        Device &d = devices[size_t(it->second)];
        ++d.checks;
        d.last.pcTime = r.pcTime;
        d.last.minutes = r.minutes;
        ++c.checks;
        // After a spool error the pass runs on without writing, and the report is given up right
        // after it.
        if (it->second < Batch && !spoolFailed) spool(it->second, r);
    });
    if (spoolFailed) return false;
    c.devices = qsizetype(devices.size());

    std::string text; // output gathered into large blocks of whole lines
    const auto flush = [&](bool all) {
        if (text.empty() || (!all && text.size() < SpoolBuffer)) return;
        // A block read from a spool can end inside a line or even inside a character. Cutting
        // after the last line end keeps that rest for the next block.
        const size_t whole = all ? text.size() : text.rfind('\n') + 1;
        out(QByteArrayView(text.data(), qsizetype(whole)));
        text.erase(0, whole);
    };
    std::vector<char> block(SpoolBuffer);
    for (;;) {
        // With no devices at all this loop does nothing and the report is empty but successful.
        const qsizetype batchEnd = std::min(batchStart + Batch, qsizetype(devices.size()));
        for (qsizetype k = batchStart; k < batchEnd; ++k) {
            const Device &d = devices[size_t(k)];
            Spool &s = spools[size_t(k - batchStart)];
            text += QStringLiteral("Device %1").arg(d.id).toStdString();
            text += '\n';
            // What never filled the buffer is still in `pending` and must reach the file, and be
            // flushed, before reading starts again from its beginning.
            const bool written = s.pending.empty()
                || s.file->write(s.pending.data(), qint64(s.pending.size()))
                    == qint64(s.pending.size());
            if (!written || !s.file->flush() || !s.file->seek(0)) {
                if (error) *error = s.file->errorString();
                return false;
            }
            qint64 n = 0;
            while ((n = s.file->read(block.data(), qint64(block.size()))) > 0) {
                text.append(block.data(), size_t(n));
                flush(false);
            }
            if (n < 0) { // a spool that cannot be read back fails the report too
                if (error) *error = s.file->errorString();
                return false;
            }
            text += summaryLine(d.checks, d.first, d.last).toStdString();
            text += '\n';
            flush(false);
        }
        // Removes this batch's temporary files before the next batch opens its own, so no more
        // than 64 exist at a time.
        spools.clear();
        batchStart = batchEnd;
        if (batchStart >= qsizetype(devices.size())) break;
        // A further pass for each further batch.
        const qsizetype end = std::min(batchStart + Batch, qsizetype(devices.size()));
        for (qsizetype k = batchStart; k < end; ++k)
            openSpool();
        if (spoolFailed) return false;
        if (!reader.rewind()) {
            if (error) *error = QStringLiteral("cannot read the log again");
            return false;
        }
        records([&](const RawClockRecord &r) {
            // Devices refused by the limit in the first pass are not in the index and are passed
            // over again here.
            const auto it = index.find(r.id);
            if (it != index.end() && it->second >= batchStart && it->second < end)
                spool(it->second, r);
        });
        if (spoolFailed) return false;
    }
    // Sends out what was still too short for a full block.
    flush(true);
    if (counts) *counts = c;
    return true;
}

// ---- The cycle's timing -------------------------------------------------------------

int PeriodicPollDevice(program_rec &set)
{
    // A refresh of 0 or less turns periodic polling off. Otherwise one call in `refresh` gives a
    // device: with 5, four calls return -1 and the fifth the next index.
    if (set.refresh <= 0) return -1;
    ++set.TimeCnt;
    if (set.TimeCnt < set.refresh) return -1;
    set.TimeCnt = 0;
    // TotalDev is used as the last index, not a count: 2 cycles through devices 0, 1 and 2.
    const int count = std::clamp(set.TotalDev + 1, 1, MaxDevices);
    // Adding count before the second remainder keeps a negative CurDev in range: -3 with three
    // devices gives -2, then 1. From -1 the cycle starts at 0.
    set.CurDev = ((set.CurDev + 1) % count + count) % count;
    return set.CurDev;
}

bool HourlyDownloadDue(const QDateTime &now, const QDateTime &lastRun)
{
    const QTime t = now.time();
    // The window is two seconds wide, so a one-second tick that comes a little late still hits it.
    // The lastRun test below stops the second tick: after a run at 10:01:00, 10:01:01 is in the
    // same hour and is refused.
    if (t.minute() != 1 || t.second() >= 2) return false;
    return !(
        lastRun.isValid() && lastRun.date() == now.date() && lastRun.time().hour() == t.hour());
}

// ---- The live chart's lines -------------------------------------------------------------

std::vector<ChartPoint> MonthLinePoints(const LoadedReport &report, int Mon, int avr)
{
    if (!IsValidAvrHour(avr)) avr = 3;
    std::vector<ChartPoint> points;
    points.push_back({ 1.0, std::numeric_limits<double>::quiet_NaN() }); // the line starts at day 1
    // A month out of range gives just the starting point, and the arrays below are never indexed
    // with it.
    if (Mon < 1 || Mon > 12) return points;
    const int days = MonthDays(Mon);
    // With a step of 3 hours a day has 8 points, so 31 days reserve 1 + 31 * 8 = 249.
    points.reserve(size_t(1 + days * (24 / avr)));
    for (int d = 1; d <= days; ++d) {
        for (int h = 0; h <= 23; h += avr) {
            double sum = 0;
            int missing = 0;
            for (int i = h; i < h + avr && i < 24; ++i) {
                // Each hour is added, valid or not, so the mean holds only if a missing hour's
                // value is 0. Hours of 20, missing and 22 then give 42 / 2 = 21.
                sum += report.HourValue[Mon][d][i];
                if (report.HourValid[Mon][d][i] == 0) ++missing;
            }
            // A point stands at the end of its block: day 5, hours 6 to 8, is 5 + 9/24 = 5.375,
            // and the day's last block falls on 6.0.
            const double x = d + double(h + avr) / 24.0;
            // With no valid hour in the block the point is NaN, which leaves a gap in the line and
            // avoids a division by zero.
            if (missing >= avr)
                points.push_back({ x, std::numeric_limits<double>::quiet_NaN() });
            else
                points.push_back({ x, sum / (avr - missing) });
        }
    }
    return points;
}

void LiveChartModel::MarkSensors()
{
    for (int i = 0; i <= 30; ++i) {
        const Device_Rec &dev = m_state.Devices[size_t(i)];
        for (int k = 0; k < 4; ++k) {
            const Sensor_Rec &s = dev.Sensor[size_t(k)];
            if (s.Name.isEmpty()) continue;
            const int index = s.ChartIndex;
            if (index > 29) break;
            if (index < 0) continue;
            lines[size_t(index)].active = true;
            lines[size_t(index)].title = s.Name;
            // The plain name is kept apart because the line's title is later replaced by one with
            // the live value. If two sensors share a ChartIndex, the later one wins.
            SeriesSensorName[size_t(index)] = s.Name;
        }
    }
}

int LiveChartModel::DrawAll(const SYSTEMTIME &t1, const QString &rootDir, const DrawHooks &hooks)
{
    // Names and active lines come first, so a sensor without a report file still has its line.
    MarkSensors();
    int read = 0;
    for (int i = 0; i <= 30; ++i) {
        const Device_Rec &dev = m_state.Devices[size_t(i)];
        for (int k = 0; k < 4; ++k) {
            if (dev.Sensor[size_t(k)].Name.isEmpty()) continue;
            const QString path = SensorReportPath(rootDir, t1.wYear, dev, k);
            if (!QFileInfo(path).isFile()) continue; // the line keeps what it showed
            // Read again only when the file changed (ReportCache).
            shownReport = reports.load(path, m_state.ChartInfo);
            if (!shownReport) continue;
            // Set after the load, which is handed ChartInfo, and before AddSensorData(), which
            // reads the step from it.
            m_state.ChartInfo.Avr_Hour = 3;
            ++read;
            if (hooks.reportRead) hooks.reportRead();
            const int index = dev.Sensor[size_t(k)].ChartIndex;
            // A hook replaces the call to AddSensorData(); it must make that call itself if the
            // points are to change. shownReport holds this sensor's report at that moment.
            if (hooks.addSensorData)
                hooks.addSensorData(t1.wMonth, index);
            else
                AddSensorData(t1.wMonth, index);
        }
    }
    return read;
}

void LiveChartModel::AddSensorData(int Mon, int SenNum)
{
    if (SenNum >= 29 || SenNum < 0) return;
    // Used when no report is loaded, so the line is rebuilt from a default report and does not
    // keep old points.
    static const LoadedReport noReport;
    lines[size_t(SenNum)].points
        = MonthLinePoints(shownReport ? *shownReport : noReport, Mon, m_state.ChartInfo.Avr_Hour);
}

int ShownDeviceIndex(const std::array<Device_Rec, MaxDevices> &devices, const QString &id)
{
    // The first match decides, and one at position 30 counts as not shown. An empty ID would match
    // the first entry without one; ReadLiveReply() refuses such replies.
    for (int i = 0; i <= 30; ++i) {
        if (devices[size_t(i)].ID == id) return i < 30 ? i : -1;
    }
    return -1;
}

std::optional<LiveChartModel::OnlineTitle> LiveChartModel::OnlineTitleFor(
    const QString &data, const QString &ID, int SenNum) const
{
    if (SenNum < 0 || SenNum > 3) return std::nullopt;
    const int found = ShownDeviceIndex(m_state.Devices, ID);
    if (found < 0) return std::nullopt;
    const Sensor_Rec &s = m_state.Devices[size_t(found)].Sensor[size_t(SenNum)];
    if (s.Name.isEmpty()) return std::nullopt;
    const int k = s.ChartIndex;
    if (k < 0 || k >= LiveLineCount) return std::nullopt;
    // SenNum counts from 0 and is shown from 1: ID "12" and sensor 0 begin the title with "121_".
    // The name comes from SeriesSensorName, filled by MarkSensors(), and not from the line's
    // title, which would grow with each reading.
    return OnlineTitle { k,
        ID + QString::number(SenNum + 1) + u'_' + SeriesSensorName[size_t(k)] + TitleSeparator
            + data };
}

std::optional<int> LiveChartModel::SetOnLineTemp(
    const QString &data, const QString &ID, int /*Index2*/, int SenNum)
{
    const std::optional<OnlineTitle> t = OnlineTitleFor(data, ID, SenNum);
    // A reading that belongs to no line leaves the titles as they are.
    if (!t) return std::nullopt;
    lines[size_t(t->line)].title = t->title;
    return t->line;
}

// ---- Alarm notices ---------------------------------------------------------------

QString AlarmNotice::text() const
{
    return AlarmNoticePrefix + title;
}

bool AlarmWatch::rising(const QString &id, int sensor, const QString &value)
{
    // The state is kept per device and sensor, so one channel's alarm does not hide another's.
    State &s = m_state[{ id, sensor }];
    const State now { value.endsWith(AlarmMark), value.startsWith(Disconnected) };
    // The two conditions rise separately: a value going from plain to marked gives true, the same
    // again false, and a disconnection while still marked gives true once more. Storing the state
    // each time lets a channel that recovered report its next alarm.
    const bool rose = (now.alarm && !s.alarm) || (now.dc && !s.dc);
    s = now;
    return rose;
}
